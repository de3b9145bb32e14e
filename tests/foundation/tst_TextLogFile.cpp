/*
 * Runs a buffered text log against real files in a temporary folder, with the clock held still so
 * that whole files can be compared byte for byte. Lines gather in memory and reach the disk with
 * the tenth line, on close or on destruction, and the target path is settled only at that write.
 * The tests therefore close the log, or let it go out of scope, before they read the file. Two
 * lookup functions, for process codes and level numbers, are checked at the end.
 */
#include "FileContents.h"
#include "TestMain.h"
#include "foundation/LoggingGlobals.h"
#include "foundation/TextLogFile.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Quarn;

namespace {
// Year and month are fixed, so a test varies just the day and the time.
QDateTime At(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2016, 6, day), QTime(hour, minute, second));
}
} // namespace

class tst_TextLogFile : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Assigning a new folder destroys the one from the test before, which deletes its files.
        // No test sees another's log.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // This only builds the name; the file does not exist until a log writes it.
        m_path = m_dir->filePath(QStringLiteral("upgrade.log"));
        // Gives the stamp "13/06/2016 14:05:09" that the expected contents below start with.
        Clock::SetNow(At(13, 14, 5, 9));
    }

    // The clock is set through a static call and would otherwise stay fixed beyond this test.
    void cleanup() { Clock::Reset(); }

    void writesInBatchesOfTen()
    {
        TextLogFile log;
        log.OpenLogFile(m_path);
        for (int line = 1; line <= 9; ++line)
            log.WriteToLog(QStringLiteral("line %1").arg(line));
        QVERIFY(!QFile::exists(m_path));
        // While nothing has been written the log reports no path, even though one was passed to
        // OpenLogFile.
        QCOMPARE(log.GetPathAndName(), QString());

        // The tenth line completes the batch, and all ten lines are written at once.
        log.WriteToLog(QStringLiteral("line 10"));
        QCOMPARE(FileContents(m_path).count("\r\n"), 10);
        QCOMPARE(log.GetPathAndName(), m_path);

        log.WriteToLog(QStringLiteral("line 11"));
        QCOMPARE(FileContents(m_path).count("\r\n"), 10);
        log.CloseLogFile();
        const QByteArray written = FileContents(m_path);
        QCOMPARE(written.count("\r\n"), 11);
        QVERIFY(written.startsWith("13/06/2016 14:05:09\tline 1\r\n"));
        QVERIFY(written.endsWith("13/06/2016 14:05:09\tline 11\r\n"));
    }

    void closedLogDropsLines()
    {
        TextLogFile log;
        log.SetPathAndName(m_path);
        log.WriteToLog(QStringLiteral("before open"));
        log.OpenLogFile();
        log.WriteToLog(QStringLiteral("kept"));
        log.CloseLogFile();
        log.WriteToLog(QStringLiteral("after close"));
        // Closing a log that is already closed adds nothing and does no harm.
        log.CloseLogFile();
        QCOMPARE(FileContents(m_path), QByteArray("13/06/2016 14:05:09\tkept\r\n"));

        // Opened again, it appends to the same file.
        log.OpenLogFile();
        log.WriteToLog(QStringLiteral("again"));
        log.CloseLogFile();
        QCOMPARE(FileContents(m_path).count("\r\n"), 2);
    }

    void textHoldingSeparatorIsQuoted()
    {
        TextLogFile log;
        log.OpenLogFile(m_path);
        // Quote marks alone do not cause quoting. Only text containing the separator, here a tab
        // as in the next line, is wrapped in quotes.
        log.WriteToLog(QStringLiteral("bare \"text\""));
        log.WriteToLog(QStringLiteral("a\tb"));
        log.CloseLogFile();
        // With a null format both the stamp and the separator after it are left out, so the line
        // is the bare text.
        log.SetTimeStampFormat(QString());
        log.OpenLogFile();
        log.WriteToLog(QStringLiteral("no stamp"));
        log.CloseLogFile();
        QCOMPARE(FileContents(m_path),
                 QByteArray("13/06/2016 14:05:09\tbare \"text\"\r\n"
                            "13/06/2016 14:05:09\t\"a\tb\"\r\n"
                            "no stamp\r\n"));

        TextLogFile unescaped;
        const QString other = m_dir->filePath(QStringLiteral("other.log"));
        // Passing false turns quoting off: "a;b" is written as it stands, and the line then reads
        // as three fields instead of two.
        unescaped.SetSeparator(QStringLiteral(";"), false);
        unescaped.OpenLogFile(other);
        unescaped.WriteToLog(QStringLiteral("a;b"));
        unescaped.CloseLogFile();
        QCOMPARE(FileContents(other), QByteArray("13/06/2016 14:05:09;a;b\r\n"));
    }

    // The whole batch goes to the file of the day its first line was written.
    void datedFileFollowsFirstLineOfBatch()
    {
        TextLogFile log;
        log.SetDatedPathAndName(m_dir->path(), QStringLiteral("QuarnUpgradeLog1.27"));
        log.OpenLogFile();
        Clock::SetNow(At(13, 23, 59, 58));
        log.WriteToLog(QStringLiteral("before midnight"));
        Clock::SetNow(At(14, 0, 0, 1));
        for (int line = 2; line <= 10; ++line)
            log.WriteToLog(QStringLiteral("after midnight"));
        // The file name is the prefix, the date as yyMMdd and ".LOG", so 13 June 2016 gives
        // 160613.
        const QString first = m_dir->filePath(QStringLiteral("QuarnUpgradeLog1.27160613.LOG"));
        QCOMPARE(log.GetPathAndName(), first);
        QCOMPARE(FileContents(first).count("\r\n"), 10);

        // This line starts a batch of its own on the 14th, so it goes to a second file, and the
        // reported path moves with it.
        log.WriteToLog(QStringLiteral("next batch"));
        log.CloseLogFile();
        const QString second = m_dir->filePath(QStringLiteral("QuarnUpgradeLog1.27160614.LOG"));
        QCOMPARE(log.GetPathAndName(), second);
        QCOMPARE(FileContents(second), QByteArray("14/06/2016 00:00:01\tnext batch\r\n"));
    }

    void datedFileFoundWhateverItsCase()
    {
        const QString existing = m_dir->filePath(QStringLiteral("quarnupgradelog1.27160613.log"));
        WriteFileContents(existing, "earlier\r\n");

        TextLogFile log;
        // Two differences are tried together: a folder with a trailing slash, and a prefix whose
        // case differs from the file on disk. The reported path must be the existing spelling.
        log.SetDatedPathAndName(m_dir->path() + u'/', QStringLiteral("QuarnUpgradeLog1.27"));
        log.OpenLogFile();
        log.WriteToLog(QStringLiteral("later"));
        log.CloseLogFile();
        QCOMPARE(log.GetPathAndName(), existing);
        QCOMPARE(FileContents(existing).count("\r\n"), 2);
        // On a case-sensitive file system a second file would show up here if the existing one had
        // not been matched.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 1);
    }

    void unwritableFileLosesBatchQuietly()
    {
        // A plain file takes the place of the folder in the next path, so that log file can't be
        // created.
        WriteFileContents(m_dir->filePath(QStringLiteral("blocker")), QByteArray());

        TextLogFile log;
        log.OpenLogFile(m_dir->filePath(QStringLiteral("blocker/upgrade.log")));
        log.WriteToLog(QStringLiteral("lost"));
        log.CloseLogFile();
        // The same object is reused to show that the failed batch is discarded: "lost" must not
        // turn up in the next file, and later writes still work.
        log.SetPathAndName(m_path);
        log.OpenLogFile();
        log.WriteToLog(QStringLiteral("kept"));
        log.CloseLogFile();
        QCOMPARE(FileContents(m_path), QByteArray("13/06/2016 14:05:09\tkept\r\n"));
    }

    void eraseDeletesUndatedLogOnly()
    {
        TextLogFile log;
        log.OpenLogFile(m_path);
        log.WriteToLog(QStringLiteral("gone soon"));
        // The line is still buffered at this point. Erasing closes the log and leaves no file
        // behind.
        log.EraseLogFile();
        QVERIFY(!log.IsOpen());
        QVERIFY(!QFile::exists(m_path));

        TextLogFile dated;
        dated.SetDatedPathAndName(m_dir->path(), QStringLiteral("P"));
        dated.OpenLogFile();
        dated.WriteToLog(QStringLiteral("stays"));
        // For a dated log the call changes nothing: the log stays open, and the buffered line is
        // written by the close that follows.
        dated.EraseLogFile();
        QVERIFY(dated.IsOpen());
        dated.CloseLogFile();
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("P160613.LOG"))));
    }

    void releaseWritesWhatIsBuffered()
    {
        {
            // The inner scope destroys the log without a close, so the destructor has to write the
            // batch.
            TextLogFile log;
            log.OpenLogFile(m_path);
            log.WriteToLog(QStringLiteral("buffered"));
        }
        QCOMPARE(FileContents(m_path), QByteArray("13/06/2016 14:05:09\tbuffered\r\n"));
    }

    void announcesEveryLine()
    {
        TextLogFile log;
        log.SetID(QStringLiteral("upgrade"));
        log.OpenLogFile(m_path);
        // The signal comes with each line, not with each batch: one buffered line already gives
        // one signal, carrying the text, the stamp and the log's ID in that order.
        QSignalSpy spy(&log, &TextLogFile::MessageWritten);
        log.WriteToLog(QStringLiteral("step one"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("step one"));
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("13/06/2016 14:05:09"));
        QCOMPARE(spy.at(0).at(2).toString(), QStringLiteral("upgrade"));
        log.CloseLogFile();
    }

    // A handler that writes again cannot finish before the line it handles:
    // its line waits, letting events run, then is dropped.
    void lineFromHandlerIsDroppedAfterWaiting()
    {
        TextLogFile log;
        log.SetBusyWait(3, 1);
        log.OpenLogFile(m_path);
        int timerTicks = 0;
        QTimer timer;
        // A zero-interval timer fires whenever events are processed. Nothing else here runs an
        // event loop, so a tick proves that the waiting write let events through.
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, [&timerTicks] { ++timerTicks; });
        timer.start();
        // The handler runs directly inside the outer WriteToLog, so the inner call arrives before
        // the outer one has returned. The test on the text keeps it from answering any other line.
        connect(&log, &TextLogFile::MessageWritten, this, [&log](const QString &text) {
            if (text == QLatin1String("outer"))
                log.WriteToLog(QStringLiteral("inner"));
        });
        log.WriteToLog(QStringLiteral("outer"));
        log.CloseLogFile();
        QCOMPARE(FileContents(m_path), QByteArray("13/06/2016 14:05:09\touter\r\n"));
        QVERIFY(timerTicks > 0);
    }

    void processDescriptions_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");

        QTest::newRow("QVQ3") << "QVQ3"
                              << "Quarn Vehicle Keeper Request";
        // The double blank belongs to the expected text; normalising spaces would break this row.
        QTest::newRow("VQ7AEX-two-blanks") << "VQ7AEX"
                                           << "Keeper Response  Admin Export";
        QTest::newRow("VQ3AEX") << "VQ3AEX"
                                << "Keeper Response Admin Export";
        QTest::newRow("DEB") << "DEB"
                             << "Quarn Debit Statement Request";
        QTest::newRow("EDIOUT") << "EDIOUT"
                                << "EDI Export (VQ7 and DEB)";
        // Codes are matched with their case, and one that is not found gives an empty name, not an
        // error.
        QTest::newRow("lower-case") << "qvq3"
                                    << "";
        QTest::newRow("unknown") << "NOPE"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void processDescriptions()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(ProcessDescription(code), name);
    }

    void levelNames()
    {
        QCOMPARE(LogLevelName(8), QStringLiteral("Start"));
        QCOMPARE(LogLevelName(16), QStringLiteral("End"));
        QCOMPARE(LogLevelName(128), QStringLiteral("W"));
        QCOMPARE(LogLevelName(256), QStringLiteral("E"));
        QCOMPARE(LogLevelName(512), QStringLiteral("F"));
        // 32 and 64 lie between named values but have no name, so the result is empty.
        QCOMPARE(LogLevelName(32), QString());
        QCOMPARE(LogLevelName(64), QString());
    }

private:
    // Owns the folder of the current test; init() replaces it each time.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

QUARN_TEST_GUILESS_MAIN(tst_TextLogFile)
#include "tst_TextLogFile.moc"
