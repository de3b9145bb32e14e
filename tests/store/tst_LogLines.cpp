/*
 * Drives LogLines through whole runs and checks both what the object holds and what reaches the
 * Transmission_Log table. BeginLogging stores the start line at once, AddToLog keeps lines in
 * memory and counts them by level, and EndLogging adds the end line and saves the rest; a second
 * LogLines then reads the rows back. Other tests cover runs without a database, single records,
 * removal by date, a failing save and the text file. The clock is fixed before each test, which
 * makes stored times and file names exact.
 */
#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "foundation/Utils.h"
#include "platform/Clock.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/Transaction.h"

#include <QDir>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// The half second shows that the stored time drops fractions: the row holds 13:00:00.
const QDateTime RunStart(QDate(2016, 5, 20), QTime(13, 0, 0, 500));

struct Event
{
    int addedWhen;
    qint16 level;
    bool saved;
};

// Records what LogLineAdded reported, and whether the line was saved by then.
struct EventLog
{
    // The connection has no context object and lasts as long as the log, while the lambda keeps
    // this object's address: nothing may be logged once the EventLog is gone.
    explicit EventLog(LogLines &log)
    {
        QObject::connect(&log,
                         &LogLines::LogLineAdded,
                         [this](const std::shared_ptr<LogLine> &line, int addedWhen) {
                             events.append({addedWhen, line->EventCode(), !line->IsNew()});
                         });
    }
    QList<Event> events;
};

// Keys are padded with zeros to one length, so sorting them as text gives the order of the lines.
QStringList StoredColumn(CDataBase &database, const Sql &column)
{
    return QueryColumn(database, "SELECT " + column + " FROM Transmission_Log ORDER BY LogId");
}

QStringList Keys(const LogLines &log)
{
    QStringList keys;
    for (const auto &line : log)
        keys << line->LogId();
    return keys;
}

void AddStoredLine(CDataBase &database, const QString &id, const QString &time, int run)
{
    database.Execute("INSERT INTO Transmission_Log (LogId, Time_Of_Event, Run_Number, Event_Code) "
                     "VALUES ("
                     + Sql::Text(id) + ", " + Sql::Text(time) + ", " + Sql::Integer(run) + ", 32)");
}

} // namespace

class tst_LogLines : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::SetNow(RunStart); }
    void cleanup() { Clock::Reset(); }

    void runIsSavedAndCounted()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        LogLines log;
        log.SetDataSource(database);
        EventLog added(log);
        log.BeginLogging(u"QVQ3"_s, u"Quarn Vehicle Keeper Request"_s, u"smith"_s);
        const qint32 run = log.GetLogHeader()->RunNumber();
        QCOMPARE(log.GetLogHeader()->LogId(), QStringLiteral("L000000001"));
        QCOMPARE(run, 1);
        // 384 is 128 + 256 but counts as neither a warning nor an error: the totals compare whole
        // codes. That leaves one warning, two errors (both 256) and one fatal, three in
        // AllErrorsCount.
        for (const int level : {128, 256, 512, 384, 32, 64, 256})
            log.AddToLog(level, QStringLiteral("level %1").arg(level));
        // Logging a line costs no database access until the run ends.
        QCOMPARE(StoredColumn(*database, "LogId"), QStringList{u"L000000001"_s});
        log.EndLogging();

        QCOMPARE(log.WarningCount(), 1);
        QCOMPARE(log.ErrorCount(), 2);
        QCOMPARE(log.FatalCount(), 1);
        QCOMPARE(log.AllErrorsCount(), 3);
        // The start line, seven levels and the end line. The start line is already stored when it
        // is reported, the end line not yet.
        QCOMPARE(added.events.size(), 9);
        QCOMPARE(added.events.first().addedWhen, int(LogLines::StartLine));
        QVERIFY(added.events.first().saved);
        QCOMPARE(added.events.last().addedWhen, int(LogLines::EndLine));
        QVERIFY(!added.events.last().saved);
        QCOMPARE(added.events.at(3).level, 512);

        QCOMPARE(StoredColumn(*database, "Run_Number"), QStringList(9, u"1"_s));
        QCOMPARE(StoredColumn(*database, "Event_Code"),
                 QStringList({u"8"_s,
                              u"128"_s,
                              u"256"_s,
                              u"512"_s,
                              u"384"_s,
                              u"32"_s,
                              u"64"_s,
                              u"256"_s,
                              u"16"_s}));
        QCOMPARE(StoredColumn(*database, "UserName"), QStringList(9, u"smith"_s));
        QCOMPARE(StoredColumn(*database, "ComputerName"), QStringList(9, ComputerName()));
        QCOMPARE(StoredColumn(*database, "Time_Of_Event").first(),
                 QStringLiteral("2016-05-20 13:00:00"));

        // The next run, on the same object, starts afresh under a higher number.
        log.BeginLogging(u"TBLMAINT"_s, u"Table maintenance"_s, u"smith"_s);
        QCOMPARE(log.Count(), 1);
        QCOMPARE(log.ErrorCount(), 0);
        log.AddToLog(256, u"failed"_s);
        log.EndLogging();
        // The first run took nine rows, and the next run's number is 10, not 2: run numbers rise
        // but leave gaps.
        QCOMPARE(log.GetLogHeader()->RunNumber(), 10);

        LogLines viewer;
        viewer.SetDataSource(database);
        QCOMPARE(viewer.GetLastRunNumber(), 10);
        viewer.LoadMostRecent();
        // Only the last run is loaded: start line, "failed" and end line, with Item counting from
        // 1. CountWithoutLoading below reports the whole table instead, 9 + 3 = 12 rows.
        QCOMPARE(viewer.Count(), 3);
        QCOMPARE(viewer.GetLogHeader()->EventText(), QStringLiteral("Table maintenance"));
        QCOMPARE(viewer.Item(2)->EventText(), QStringLiteral("failed"));
        QCOMPARE(viewer.CountWithoutLoading(), 12);
    }

    // A long run lets its saved lines go, a chunk at a time, but only
    // between transactions: a rollback of the transaction lines were logged
    // in loses none of them, and the database keeps them in order.
    void longRunLetsSavedLinesGoBetweenTransactions()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        LogLines log;
        log.SetDataSource(database);
        log.BeginLogging(u"QVQ7"_s, u"Long run"_s, u"smith"_s);
        QStringList expected{u"Long run"_s};
        {
            Transaction transaction(*database);
            // Five lines more than a chunk, so the limit is passed while the transaction is still
            // open and the lines must be held.
            for (qsizetype line = 1; line <= LogLines::HeldLinesChunk + 5; ++line) {
                expected << u"inside %1"_s.arg(line);
                log.AddToLog(LogLines::DetailLevel, expected.constLast());
            }
            QVERIFY(!log.LetSavedLinesGo());
            // Undoes whatever was written inside the transaction; the lines survive because the
            // log still holds them.
            transaction.Rollback();
        }
        expected << u"after the rollback"_s;
        log.AddToLog(LogLines::ErrorLevel, expected.constLast());
        QVERIFY(log.LetSavedLinesGo());
        QCOMPARE(log.Count(), 0);
        for (qsizetype line = 1; line <= 2 * LogLines::HeldLinesChunk; ++line) {
            expected << u"outside %1"_s.arg(line);
            log.AddToLog(LogLines::DetailLevel, expected.constLast());
        }
        // AddToLog lets chunks go by itself here: two chunks of lines were added with no call to
        // LetSavedLinesGo.
        QVERIFY(log.Count() < LogLines::HeldLinesChunk);
        log.EndLogging();
        // The end line repeats the text of the start line.
        expected << u"Long run"_s;
        QCOMPARE(StoredColumn(*database, "Event_Text"), expected);
        // The error line has long left memory, so the count must be kept apart from the lines
        // held.
        QCOMPARE(log.ErrorCount(), 1);

        // What a viewer of the run reads: every line once, in order.
        LogLines whole;
        whole.SetDataSource(database);
        whole.LoadWholeRun(log);
        QStringList read;
        for (const auto &line : whole)
            read << line->EventText();
        QCOMPARE(read, expected);
        QCOMPARE(whole.GetLogHeader()->EventText(), u"Long run"_s);
    }

    void withoutDataSourceTheRunStaysInMemory()
    {
        LogLines log;
        EventLog added(log);
        // Before a run has begun, AddToLog and EndLogging do nothing: no event and no count.
        log.AddToLog(256, u"before any run"_s);
        log.EndLogging();
        QVERIFY(added.events.isEmpty());
        QCOMPARE(log.ErrorCount(), 0);

        log.BeginLogging(u"QVQ3"_s, u"Quarn Vehicle Keeper Request"_s, u"smith"_s);
        log.AddToLog(128, u"warned"_s);
        log.EndLogging();
        // Without a database the run number stays 0, and the lines get temporary keys counted from
        // NW1.
        QCOMPARE(log.GetLogHeader()->RunNumber(), 0);
        QCOMPARE(Keys(log), QStringList({u"NW1"_s, u"NW2"_s, u"NW3"_s}));
        QVERIFY(log.IsDirty());
        // Exists ignores letter case, Find does not.
        QVERIFY(log.Exists(u"nw2"_s) && log.Find(u"nw2"_s) == nullptr
                && log.Find(u"NW2"_s) != nullptr);
        // Event codes are 16-bit, at most 32767: 40000 is refused rather than wrapped to -25536.
        QVERIFY_THROWS_EXCEPTION(AppError, log.AddToLog(40000, u"too high a level"_s));
    }

    void linesAreStoredAsTheTableHoldsThem()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        LogLines log;
        log.SetDataSource(database);
        log.BeginLogging(u""_s, u"No process"_s, u""_s);
        // 297 characters: the table keeps the first 255, all of them x, while the object in memory
        // keeps the full text.
        const QString longText = QString(290, QLatin1Char('x')) + QStringLiteral("O'Neill");
        log.AddToLog(32, longText);
        log.AddToLog(32, u"It's 100%_done"_s);
        // This line's row was already stored by BeginLogging, so EndLogging must also write
        // changes to saved lines.
        log.GetLogHeader()->SetComputerName(u""_s);
        log.EndLogging();
        QCOMPARE(log.Item(2)->EventText(), longText);
        QVERIFY(log.Item(2)->ToString(u"\t"_s).endsWith(longText));

        LogLines loaded;
        loaded.SetDataSource(database);
        loaded.Load();
        QCOMPARE(loaded.Count(), 4);
        QCOMPARE(loaded.Item(2)->EventText(), longText.left(255));
        QCOMPARE(loaded.Item(3)->EventText(), QStringLiteral("It's 100%_done"));
        // An empty process code or user name is stored as NULL, not as an empty string.
        QCOMPARE(StoredColumn(*database, "ProcessCode"), QStringList(4, u"<null>"_s));
        QCOMPARE(StoredColumn(*database, "UserName"), QStringList(4, u"<null>"_s));
        QCOMPARE(loaded.Item(1)->ComputerName(), QString());
        QCOMPARE(loaded.Item(1)->UserName(), QString());

        // A change of letter case alone is no change.
        auto line = loaded.Item(3);
        line->SetEventText(u"IT'S 100%_DONE"_s);
        // The row holds NULL here, and setting an empty string over it is no change either.
        line->SetUserName(u""_s);
        QVERIFY(!line->IsDirty());
        QVERIFY_THROWS_EXCEPTION(AppError, loaded.Add(loaded.Item(1)));
    }

    void predecessorNumbersBecomeKeys()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        LogLine line;
        line.SetDataSource(database);
        // The carried number 57 becomes the key and moves the counter to 58; otherwise keys
        // counted up from the start would in time collide with it.
        line.SetV2AutoIncrementValue(57);
        line.SetEventText(u"carried over"_s);
        line.Apply();
        QCOMPARE(line.LogId(), QStringLiteral("L000000057"));
        LogLine next;
        next.SetDataSource(database);
        next.SetEventText(u"new"_s);
        next.Apply();
        QCOMPARE(next.LogId(), QStringLiteral("L000000058"));
    }

    void textForm()
    {
        LogLine line;
        line.SetEventCode(512);
        line.SetProcessCode(u"QVQ3"_s);
        line.SetRunNumber(12);
        line.SetUserName(u"smith"_s);
        line.SetEventText(u"it failed"_s);
        // An unset time gives an empty first field. 512 is written as F; 64, below, has no letter,
        // but its empty field stays so that the columns keep their places.
        QCOMPARE(line.ToString(u";"_s), QStringLiteral(";QVQ3;12;smith;F;it failed"));
        line.SetTimeOfEvent(QDateTime(QDate(2016, 5, 20), QTime(9, 5, 7)));
        line.SetEventCode(64);
        QCOMPARE(line.ToString(u"\t"_s),
                 QStringLiteral("2016-05-20 09:05:07\tQVQ3\t12\tsmith\t\tit failed"));
    }

    void removalAndLoadingByDate()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        AddStoredLine(*database, u"L1"_s, u"2016-05-18 10:00:00"_s, 1);
        AddStoredLine(*database, u"L2"_s, u"2016-05-19 23:59:59"_s, 1);
        AddStoredLine(*database, u"L3"_s, u"2016-05-20 00:00:00"_s, 2);
        AddStoredLine(*database, u"L4"_s, u"2016-05-21 08:00:00"_s, 2);
        LogLines log;
        log.SetDataSource(database);

        // The given moment is included: L3 lies exactly on it.
        log.LoadFromDate(QDateTime(QDate(2016, 5, 20), QTime(0, 0)));
        QCOMPARE(Keys(log), QStringList({u"L3"_s, u"L4"_s}));

        // Removes the lines before that day: L2, one second short of it, goes and L3 stays. The
        // second call finds nothing left.
        QCOMPARE(log.RemoveLogLines(QDate(2016, 5, 20)), 2);
        QCOMPARE(log.RemoveLogLines(QDate(2016, 5, 20)), 0);
        QCOMPARE(StoredColumn(*database, "LogId"), QStringList({u"L3"_s, u"L4"_s}));

        database->Execute("DELETE FROM Transmission_Log");
        log.LoadMostRecent();
        QCOMPARE(log.Count(), 0);
        QCOMPARE(log.GetLastRunNumber(), 0);
    }

    void failedSaveOfARunLeavesNoLine()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        LogLines log;
        log.SetDataSource(database);
        log.BeginLogging(u"QVQ3"_s, u"Quarn Vehicle Keeper Request"_s, u"smith"_s);
        log.AddToLog(32, u"one"_s);
        log.AddToLog(32, u"two"_s);
        // The key table loses its row for the log: the second insert fails.
        database->Execute("UPDATE TKEYS SET KEYLENGTH=0 WHERE TABLENAME='Transmission_Log'");
        QVERIFY_THROWS_EXCEPTION(AppError, log.EndLogging());
        QVERIFY(!database->IsInTransaction());
        // The start line was stored by BeginLogging and stays. With a key length of 0, too short
        // for the prefix, no further key can be made, and EndLogging must undo and close its
        // transaction before the error leaves it.
        QCOMPARE(StoredColumn(*database, "LogId"), QStringList{u"L000000001"_s});
    }

    void savedLogFile()
    {
        QTemporaryDir folder;
        qputenv("QUARN_PROGRAM_FOLDER", folder.path().toUtf8());
        ScriptedMessagePresenter boxes;
        LogLines log;
        log.BeginLogging(u"QVQ3"_s, u"Quarn Vehicle Keeper Request"_s, u"smith"_s);
        log.AddToLog(256, u"it failed"_s);
        // Only the file name takes this later time; the lines keep the time at which they were
        // logged.
        Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(14, 3, 4)));
        SaveLogToFile(log);
        const QString path = folder.filePath(u"Log-20160520140304.log"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // EndLogging was not called, so there are just the start line and the error line, whose
        // 256 is written as E.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(1), QStringLiteral("2016-05-20 13:00:00\tQVQ3\t0\tsmith\tE\tit failed"));
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().first().text, u"Log saved to: \r"_s + path);
        QCOMPARE(boxes.Boxes().first().style, MsgBoxStyle::Information);

        // The same second again replaces the file; an empty list writes an empty one.
        SaveLogToFile(LogLines());
        QCOMPARE(QFileInfo(path).size(), 0);

        // The file makes way for a folder of the same name, which makes the write fail; the
        // failure is shown in a box, not thrown.
        QFile::remove(path);
        QVERIFY(QDir(folder.path()).mkdir(u"Log-20160520140304.log"_s));
        boxes.Clear();
        SaveLogToFile(log);
        QCOMPARE(boxes.Boxes().size(), 1);
        QVERIFY(boxes.Boxes().first().text.startsWith(u"Error saving log file\r"_s));

        // A named pipe at the name is named, never replaced or waited on.
        QVERIFY(QDir(folder.path()).rmdir(u"Log-20160520140304.log"_s));
        // Opening a pipe for writing normally waits until someone reads from it, so a plain open
        // would hang the test here.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        boxes.Clear();
        SaveLogToFile(log);
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().first().text,
                 u"Error saving log file\r"_s + path
                     + u" is a named pipe, not a plain file; it is not written over."_s);
        QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
        qunsetenv("QUARN_PROGRAM_FOLDER");
    }
};

QUARN_TEST_GUILESS_MAIN(tst_LogLines)
#include "tst_LogLines.moc"
