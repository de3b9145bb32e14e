#include "ImportedEnquiries.h"
#include "LineWriter.h"
#include "NumberedVrm.h"
#include "ProgramCopy.h"
#include "TestMain.h"
#include "WaitingAppender.h"

#include <QDate>
#include <QFile>
#include <QProcessEnvironment>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <optional>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

// Import files that another program is still writing, or was writing when
// an import stored their enquiries, imported by the program itself: by
// /immediate and by the enquiry screen's Import button.

namespace {

// The date of event of the enquiries of these files: three days ago.
QByteArray EventDate()
{
    return QDate::currentDate().addDays(-3).toString(u"yyyyMMdd"_s).toLatin1();
}

// Line number of an import file of many lines, with a mark of its own.
QByteArray NumberedLine(int number)
{
    return NumberedVrm(number).toLatin1() + ',' + EventDate() + ",PCN" + QByteArray::number(number)
           + "\r\n";
}

// The size of the blocks the import reads its file in.
constexpr qsizetype ReadBlockBytes = 1024 * 1024;

// An enquirer's file of six comma-separated enquiries of three days ago, in
// Windows-1252 or, after the byte order mark, in UTF-8: the second with a
// description of a run of non-ASCII characters, the third of an enquirer the
// installation does not know (an enquiry with errors), then comments that
// make the CR of the fourth line's end the last byte of the import's first
// block and its LF the first of the second, the fifth with its first comma
// after its 16th character, and the last without a line break.
QByteArray FileOfSixEnquiries(bool utf8)
{
    const QByteArray event = EventDate();
    QByteArray file = utf8 ? QByteArray("\xef\xbb\xbf") : QByteArray();
    file += "AB12CDE," + event + ",PCN1\r\n";
    file += "XY12CDE," + event + ",PCN2,,,,,AB123,01PK,,"
            + (utf8 ? QByteArray("Caf\xc3\xa9\xe2\x80\x9c"
                                 "car\xe2\x80\x9d park")
                    : QByteArray("Caf\xe9\x93"
                                 "car\x94 park"))
            + "\r\n";
    file += "GH03JKL," + event + ",PCN3,,,,,ZZ999\r\n";
    const QByteArray atTheBlockEnd = "CD12EFG," + event + ",PCN4";
    // Comment lines of 3 to 202 bytes (200 characters and CR LF).
    qsizetype padding = ReadBlockBytes - 1 - file.size() - atTheBlockEnd.size();
    while (padding > 0) {
        const qsizetype line = padding <= 202 ? padding : (padding - 202 >= 3 ? 202 : padding - 3);
        file += '#' + QByteArray(line - 3, 'x') + "\r\n";
        padding -= line;
    }
    file += atTheBlockEnd + "\r\n";
    file += "JK12LMN         ," + event + ",PCN5\r\n";
    file += "NP12RST," + event + ",PCN6";
    return file;
}

// Where a file of six enquiries is cut: what its producer had written when
// an import stored its enquiries.
qsizetype CutOf(const QByteArray &file, const QString &cut)
{
    if (cut == u"clean-end"_s)
        return file.indexOf("GH03JKL");
    if (cut == u"between-cr-and-lf"_s)
        return file.indexOf("\r\n") + 1;
    if (cut == u"cr-and-lf-in-two-blocks"_s)
        return ReadBlockBytes;
    if (cut == u"inside-reference"_s)
        return file.indexOf(",PCN2") + 3;
    if (cut == u"inside-description"_s)
        return file.indexOf(" park") + 3;
    if (cut == u"inside-windows-1252-run"_s)
        return file.indexOf('\x93');
    if (cut == u"inside-utf8-character"_s)
        return file.indexOf('\xa9');
    if (cut == u"in-last-line-without-break"_s)
        return file.indexOf(",PCN6") + 3;
    if (cut == u"before-line-without-early-comma"_s)
        return file.indexOf("JK12LMN");
    return -1;
}

// An installation whose import keeps enquiries with errors, or refuses them.
void KeepEnquiriesWithErrors(const Installation &installation, bool keep)
{
    installation.folder.Connect()->Execute(
        "UPDATE System_Parameters SET ImportAutoExecuteVQ3Errors=" + Sql::Integer(keep ? 1 : 0));
}

// An unattended run started as if long after its file was last written:
// a last line without its line end then counts as finished.
int RunLater(const Installation &installation, Outputs &outputs)
{
    QProcessEnvironment later;
    later.insert(u"LD_PRELOAD"_s, QString::fromUtf8(QUARN_CLOCK_AHEAD_LIBRARY));
    later.insert(u"QUARN_CLOCK_AHEAD_SECONDS"_s, u"600"_s);
    ProgramCopy copy(installation.folder.Path(), {u"/immediate"_s}, later);
    return copy.WaitForEnd(outputs);
}

// What an unattended run, started long after the file was written, imports
// and sends of the whole file at once.
const ImportedAndSent &OneShotImport(bool utf8, bool keepErrors)
{
    static std::map<std::pair<bool, bool>, ImportedAndSent> done;
    const auto known = done.find({utf8, keepErrors});
    if (known != done.end())
        return known->second;
    QuarnServerDouble server;
    StartAnswering(server);
    Installation installation(server.Address());
    KeepEnquiriesWithErrors(installation, keepErrors);
    WriteFileContents(installation.importFolder + u"/VQ3ACME.IMP"_s, FileOfSixEnquiries(utf8));
    Outputs outputs;
    const int status = RunLater(installation, outputs);
    ImportedAndSent imported = EnquiriesOf(installation, server);
    if (status != 0 || imported.stored.size() < 5)
        imported.stored << u"one-shot import failed: "_s + outputs.errors;
    return done.emplace(std::pair{utf8, keepErrors}, imported).first->second;
}

// Whether the process stopped itself where QUARN_PAUSE_AT asked it to.
bool StoppedItself(qint64 process)
{
    QFile stat(u"/proc/"_s + QString::number(process) + u"/stat"_s);
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray state = stat.readAll();
    const qsizetype nameEnd = state.lastIndexOf(')');
    return nameEnd > 0 && state.mid(nameEnd + 2, 1) == "T";
}

void AppendTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The clerk imports the file with the Import button and answers the
// warning about the first enquiry with errors for that and every further
// one: include them, or skip them.
QByteArray ImportButtonAnsweringScript(const QString &file, bool includeErrors)
{
    return ImportButtonScript(file)
           + (includeErrors ? "frmMessage.optAction(1)\n" : "frmMessage.optAction(2)\n")
           + "frmMessage.chkApply\nfrmMessage.cmdContinue\n";
}

} // namespace

class tst_ImportWhileWritten : public QObject
{
    Q_OBJECT

private slots:
    // The file an import stored the enquiries of was cut where its producer
    // had got to: a run stopped (killed) after storing them, by /immediate
    // or by the Import button, before the file left its folder. The producer
    // then wrote the rest, and the next unattended run, once the file is
    // quiet, stores and sends the same enquiries as an import of the whole
    // file at once, with enquiries with errors refused or kept. A line cut
    // inside was not finished, so the stopped run did not store it: none is
    // stored cut, or named as imported before it was complete.
    void fileCutWhereItsProducerGotTo_data()
    {
        QTest::addColumn<QString>("cut");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<bool>("keepErrors");
        QTest::addColumn<bool>("byHand");
        const struct
        {
            const char *cut;
            bool utf8;
        } cuts[] = {
            {"clean-end", false},
            {"between-cr-and-lf", false},
            {"cr-and-lf-in-two-blocks", false},
            {"inside-reference", false},
            {"inside-description", false},
            {"inside-windows-1252-run", false},
            {"inside-utf8-character", true},
            {"in-last-line-without-break", false},
            {"before-line-without-early-comma", false},
        };
        for (const auto &row : cuts) {
            for (const bool keepErrors : {false, true}) {
                for (const bool byHand : {false, true}) {
                    const QString name = QString::fromLatin1(row.cut)
                                         + (keepErrors ? u"/errors-kept"_s : u"/errors-refused"_s)
                                         + (byHand ? u"/import-button"_s : u"/immediate"_s);
                    QTest::newRow(qPrintable(name))
                        << QString::fromLatin1(row.cut) << row.utf8 << keepErrors << byHand;
                }
            }
        }
    }
    void fileCutWhereItsProducerGotTo()
    {
        QFETCH(QString, cut);
        QFETCH(bool, utf8);
        QFETCH(bool, keepErrors);
        QFETCH(bool, byHand);
        const ImportedAndSent oneShot = OneShotImport(utf8, keepErrors);
        QVERIFY2(oneShot.stored.size() >= 5, qPrintable(oneShot.stored.join(u'\n')));

        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        KeepEnquiriesWithErrors(installation, keepErrors);
        const QString file = installation.importFolder + u"/VQ3ACME.IMP"_s;
        const QByteArray whole = FileOfSixEnquiries(utf8);
        const qsizetype at = CutOf(whole, cut);
        QVERIFY(at > 0);
        WriteFileContents(file, whole.left(at));

        QProcessEnvironment stopped =
            byHand ? ByHand(installation, ImportButtonAnsweringScript(file, keepErrors))
                   : QProcessEnvironment();
        stopped.insert(u"QUARN_STOP_AT"_s, u"import-committed"_s);
        {
            // Killed once the whole lines are stored, before the file leaves;
            // a file whose last line waits stays by itself, and the run ends
            // (or the Import button's box shows) without reaching that step.
            ProgramCopy copy(installation.folder.Path(),
                             byHand ? QStringList() : QStringList{u"/immediate"_s},
                             stopped);
            QVERIFY(QTest::qWaitFor(
                [&copy] {
                    return !copy.IsRunning() || !Boxes({copy.OutputSoFar(), QString()}).isEmpty();
                },
                EndWithinMilliseconds));
        }
        QCOMPARE(installation.Files(installation.importFolder), QStringList{u"VQ3ACME.IMP"_s});
        QCOMPARE(installation.Stored("SELECT COUNT(*) FROM IMPORTED_FILES").toInt(), 1);
        // Only whole lines were stored: the first ones of the whole file;
        // a run that went on sent those it sends of them.
        const ImportedAndSent storedCut = EnquiriesOf(installation, server);
        QCOMPARE(storedCut.stored, oneShot.stored.mid(0, storedCut.stored.size()));
        for (const QString &sent : storedCut.sent)
            QVERIFY2(oneShot.sent.contains(sent), qPrintable(sent));

        AppendTo(file, whole.mid(at));
        Outputs completed;
        QCOMPARE(RunLater(installation, completed), 0);

        // Shown in full where they differ.
        const QString fault = DifferenceFromOneShot(installation, server, oneShot);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Another program writes two more lines at each step between the
    // import's last read and the moment its file leaves the folder (the run
    // paused there): after the last read, after the commit, after the
    // archive's write test and after the file's flush (the last two by hand
    // only; an unattended run deletes the file). It appends as ">>" does,
    // or writes the file anew under another name and renames it over the
    // name. The file stays, named in a warning, and the next run stores and
    // sends the two lines: none is archived or deleted unread, and none is
    // sent twice. The run holds no lease on the file meanwhile: the writer's
    // open neither waits nor, opened without blocking, fails with EAGAIN.
    void linesAppendedBeforeTheFileLeaves_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("byHand");
        QTest::addColumn<bool>("renamedOver");
        QTest::addColumn<bool>("nonBlocking");
        for (const char *step : {"import-read", "import-committed"}) {
            QTest::newRow(qPrintable(QString::fromLatin1(step) + u"/immediate"_s))
                << QString::fromLatin1(step) << false << false << false;
        }
        for (const char *step :
             {"import-read", "import-committed", "import-archive-tested", "import-flushed"}) {
            QTest::newRow(qPrintable(QString::fromLatin1(step) + u"/import-button"_s))
                << QString::fromLatin1(step) << true << false << false;
        }
        QTest::newRow("renamed-over/import-committed/immediate")
            << u"import-committed"_s << false << true << false;
        QTest::newRow("renamed-over/import-flushed/import-button")
            << u"import-flushed"_s << true << true << false;
        QTest::newRow("opened-without-blocking/import-read/immediate")
            << u"import-read"_s << false << false << true;
        QTest::newRow("opened-without-blocking/import-flushed/import-button")
            << u"import-flushed"_s << true << false << true;
    }
    void linesAppendedBeforeTheFileLeaves()
    {
        QFETCH(QString, step);
        QFETCH(bool, byHand);
        QFETCH(bool, renamedOver);
        QFETCH(bool, nonBlocking);
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        const QString file = installation.importFolder + u"/VQ3ACME.IMP"_s;
        const QByteArray event = EventDate();
        const QByteArray appended =
            "CD12EFG," + event + ",PCNCD12\r\nLM12NPR," + event + ",PCNLM12\r\n";

        QProcessEnvironment paused =
            byHand ? ByHand(installation, ImportButtonScript(file)) : QProcessEnvironment();
        paused.insert(u"QUARN_PAUSE_AT"_s, step);
        {
            ProgramCopy copy(installation.folder.Path(),
                             byHand ? QStringList() : QStringList{u"/immediate"_s},
                             paused);
            QTRY_VERIFY_WITH_TIMEOUT(StoppedItself(copy.ProcessId()), EndWithinMilliseconds);
            std::optional<WaitingAppender> appender;
            if (renamedOver) {
                const QString written = installation.importFolder + u"/VQ3ACME.new"_s;
                WriteFileContents(written, FileContents(file) + appended);
                QCOMPARE(::rename(QFile::encodeName(written).constData(),
                                  QFile::encodeName(file).constData()),
                         0);
            } else if (nonBlocking) {
                // Not refused, nor held: it writes while the run is stopped.
                appender.emplace(file, appended, O_NONBLOCK);
                QTRY_VERIFY_WITH_TIMEOUT(appender->Done(), EndWithinMilliseconds);
                QVERIFY(appender->Written());
            } else {
                appender.emplace(file, appended);
                QTRY_VERIFY_WITH_TIMEOUT(appender->Done(), EndWithinMilliseconds);
            }
            QCOMPARE(::kill(pid_t(copy.ProcessId()), SIGCONT), 0);
            const QStringList stays{
                u"VQ3ACME.IMP was written to after its enquiries were stored"_s,
                u"VQ3ACME.IMP grew while it was imported"_s,
                u"VQ3ACME.IMP was opened for writing by another program"_s,
                u"VQ3ACME.IMP is no longer the file imported: another file took its name"_s};
            const auto namedOnce = [&stays](const QStringList &lines) {
                qsizetype named = 0;
                for (const QString &text : stays)
                    named += lines.filter(text).size();
                return named == 1;
            };
            if (byHand) {
                QTRY_VERIFY2_WITH_TIMEOUT(Boxes({copy.OutputSoFar(), QString()}).size() == 1,
                                          qPrintable(copy.OutputSoFar()),
                                          EndWithinMilliseconds);
                const QString box = Boxes({copy.OutputSoFar(), QString()}).first();
                QVERIFY2(box.startsWith(u"3 Enquiries imported\\r"_s) && namedOnce({box}),
                         qPrintable(box));
            } else {
                Outputs unattended;
                QCOMPARE(copy.WaitForEnd(unattended), 0);
                QVERIFY2(namedOnce(unattended.errors.split(u'\n').filter(u" W: "_s)),
                         qPrintable(unattended.errors));
                QCOMPARE(server.State().EnquiriesReceived().size(), 3);
            }
            if (appender)
                QTRY_VERIFY_WITH_TIMEOUT(appender->Done(), EndWithinMilliseconds);
            QVERIFY(!appender || appender->Written());
        }
        QCOMPARE(installation.Files(installation.importFolder), QStringList{u"VQ3ACME.IMP"_s});
        QCOMPARE(installation.Files(installation.importFolder + u"/Archive"_s), QStringList());
        QCOMPARE(installation.Stored("SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), 3);

        Outputs next;
        QCOMPARE(RunImmediate(installation, next), 0);
        QCOMPARE(installation.Files(installation.importFolder), QStringList());
        QStringList sent;
        for (const ReceivedEnquiry &enquiry : server.State().EnquiriesReceived())
            sent << enquiry.vrm;
        sent.sort();
        QCOMPARE(
            sent,
            (QStringList{u"AB12CDE"_s, u"CD12EFG"_s, u"GH03JKL"_s, u"LM12NPR"_s, u"XY51ZZZ"_s}));
        QCOMPARE(installation.Stored("SELECT COUNT(*) FROM IMPORTED_FILES").toInt(), 0);
    }

    // A producer adds a line every second to a file of 20,000 lines while
    // three unattended runs follow one another, each held after its last
    // read until the producer's next line has come (as a slower computer
    // would be) or not held at all: each run stores the whole lines it read,
    // in order and once, and a file still being written stays (a producer
    // that makes its file afresh when it has gone goes on in a new one).
    // Once the producer stops, the next run stores the rest: every line is
    // stored and sent exactly once.
    void fileWrittenEverySecondIsImportedInParts_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("held-after-the-last-read") << true;
        QTest::newRow("not-held") << false;
    }
    void fileWrittenEverySecondIsImportedInParts()
    {
        QFETCH(bool, held);
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        const QString file = installation.importFolder + u"/VQ3ACME.IMP"_s;
        constexpr int Start = 20000;
        QByteArray start;
        for (int line = 0; line < Start; ++line)
            start += NumberedLine(line);
        WriteFileContents(file, start);

        LineWriter producer(file, std::chrono::seconds(1), Start, NumberedLine);
        // The enquiries stored are the file's first lines, each once, in order.
        const auto storedInOrder = [&installation] {
            QStringList expected;
            const int count = installation.Stored("SELECT COUNT(*) FROM VQ3_Enquiries").toInt();
            for (int line = 0; line < count; ++line)
                expected << NumberedVrm(line);
            return installation
                       .Stored("SELECT group_concat(VRM, ',') FROM (SELECT VRM FROM "
                               "VQ3_Enquiries ORDER BY VQ3ID)")
                       .toString()
                   == expected.join(u',');
        };

        int stored = 0;
        for (int run = 0; run < 3; ++run) {
            Outputs outputs;
            if (held) {
                QProcessEnvironment paused;
                paused.insert(u"QUARN_PAUSE_AT"_s, u"import-read"_s);
                ProgramCopy copy(installation.folder.Path(), {u"/immediate"_s}, paused);
                QTRY_VERIFY_WITH_TIMEOUT(StoppedItself(copy.ProcessId()), EndWithinMilliseconds);
                // The producer's next line has come.
                const int before = producer.Written();
                QTRY_VERIFY_WITH_TIMEOUT(producer.Written() > before, EndWithinMilliseconds);
                QCOMPARE(::kill(pid_t(copy.ProcessId()), SIGCONT), 0);
                QCOMPARE(copy.WaitForEnd(outputs), 0);
                QCOMPARE(installation.Files(installation.importFolder),
                         QStringList{u"VQ3ACME.IMP"_s});
                QVERIFY2(outputs.errors.contains(u"VQ3ACME.IMP grew while it was imported"_s)
                             || outputs.errors.contains(
                                 u"VQ3ACME.IMP was opened for writing by another program while "
                                 "it was imported"_s),
                         qPrintable(outputs.errors));
            } else {
                QCOMPARE(RunImmediate(installation, outputs), 0);
            }
            const int now = installation.Stored("SELECT COUNT(*) FROM VQ3_Enquiries").toInt();
            QVERIFY2(now > stored || !held, qPrintable(outputs.errors));
            QVERIFY(storedInOrder());
            stored = now;
        }
        // Never held up by the writing.
        QVERIFY(stored > Start);
        producer.Stop();

        Outputs last;
        QCOMPARE(RunImmediate(installation, last), 0);
        QCOMPARE(installation.Files(installation.importFolder), QStringList());
        QCOMPARE(installation.Stored("SELECT COUNT(*) FROM VQ3_Enquiries").toInt(),
                 producer.Written());
        QVERIFY(storedInOrder());
        QStringList sent;
        for (const ReceivedEnquiry &enquiry : server.State().EnquiriesReceived())
            sent << enquiry.vrm;
        QStringList every;
        for (int line = 0; line < producer.Written(); ++line)
            every << NumberedVrm(line);
        sent.sort();
        every.sort();
        QCOMPARE(sent, every);
    }

    // Another program holds a write lease on the file, as one that means to
    // change it does: the run's open does not wait for it, and the run
    // names the file as held, and when it is taken, on standard error
    // (status 0) and leaves it; the next run after the lease is let go
    // takes it.
    void fileUnderAnotherProgramsLeaseIsHeld()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        const QString file = installation.importFolder + u"/VQ3ACME.IMP"_s;
        // The break of the lease is told by SIGIO, which would end the test.
        const auto told = std::signal(SIGIO, SIG_IGN);
        const auto restore = qScopeGuard([told] { std::signal(SIGIO, told); });
        const int holder = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        const auto close = qScopeGuard([holder] { ::close(holder); });
        QCOMPARE(::fcntl(holder, F_SETLEASE, F_WRLCK), 0);

        Outputs held;
        QCOMPARE(RunImmediate(installation, held), 0);
        QVERIFY2(held.errors.contains(
                     u" W: VQ3ACME.IMP is not accessible and has not been imported (could not "
                     "open with file lock). It stays in its folder; the next run takes it once "
                     "no other program holds it or has it open for writing. File: "_s
                     + file),
                 qPrintable(held.errors));
        QCOMPARE(installation.Files(installation.importFolder), QStringList{u"VQ3ACME.IMP"_s});
        QCOMPARE(server.State().EnquiriesReceived().size(), 0);

        QCOMPARE(::fcntl(holder, F_SETLEASE, F_UNLCK), 0);
        Outputs next;
        QVERIFY2(RunImmediate(installation, next) == 0, qPrintable(next.errors));
        QCOMPARE(installation.Files(installation.importFolder), QStringList());
        QCOMPARE(server.State().EnquiriesReceived().size(), 3);
    }
};

QUARN_TEST_MAIN(tst_ImportWhileWritten)
#include "tst_ImportWhileWritten.moc"
