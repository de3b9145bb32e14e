#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "foundation/Utils.h"
#include "platform/Clock.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"

using namespace Quarn;

namespace {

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
        log.BeginLogging("QVQ3", "Quarn Vehicle Keeper Request", "smith");
        const qint32 run = log.GetLogHeader()->RunNumber();
        QCOMPARE(log.GetLogHeader()->LogId(), QStringLiteral("L000000001"));
        QCOMPARE(run, 1);
        for (const int level : {128, 256, 512, 384, 32, 64, 256})
            log.AddToLog(level, QStringLiteral("level %1").arg(level));
        // Logging a line costs no database access until the run ends.
        QCOMPARE(StoredColumn(*database, "LogId"), QStringList{"L000000001"});
        log.EndLogging();

        QCOMPARE(log.WarningCount(), 1);
        QCOMPARE(log.ErrorCount(), 2);
        QCOMPARE(log.FatalCount(), 1);
        QCOMPARE(log.AllErrorsCount(), 3);
        QCOMPARE(added.events.size(), 9);
        QCOMPARE(added.events.first().addedWhen, int(LogLines::StartLine));
        QVERIFY(added.events.first().saved);
        QCOMPARE(added.events.last().addedWhen, int(LogLines::EndLine));
        QVERIFY(!added.events.last().saved);
        QCOMPARE(added.events.at(3).level, 512);

        QCOMPARE(StoredColumn(*database, "Run_Number"), QStringList(9, "1"));
        QCOMPARE(StoredColumn(*database, "Event_Code"),
                 QStringList({"8", "128", "256", "512", "384", "32", "64", "256", "16"}));
        QCOMPARE(StoredColumn(*database, "UserName"), QStringList(9, "smith"));
        QCOMPARE(StoredColumn(*database, "ComputerName"), QStringList(9, ComputerName()));
        QCOMPARE(StoredColumn(*database, "Time_Of_Event").first(),
                 QStringLiteral("2016-05-20 13:00:00"));

        // The next run, on the same object, starts afresh under a higher number.
        log.BeginLogging("TBLMAINT", "Table maintenance", "smith");
        QCOMPARE(log.Count(), 1);
        QCOMPARE(log.ErrorCount(), 0);
        log.AddToLog(256, "failed");
        log.EndLogging();
        QCOMPARE(log.GetLogHeader()->RunNumber(), 10);

        LogLines viewer;
        viewer.SetDataSource(database);
        QCOMPARE(viewer.GetLastRunNumber(), 10);
        viewer.LoadMostRecent();
        QCOMPARE(viewer.Count(), 3);
        QCOMPARE(viewer.GetLogHeader()->EventText(), QStringLiteral("Table maintenance"));
        QCOMPARE(viewer.Item(2)->EventText(), QStringLiteral("failed"));
        QCOMPARE(viewer.CountWithoutLoading(), 12);
    }

    void withoutDataSourceTheRunStaysInMemory()
    {
        LogLines log;
        EventLog added(log);
        log.AddToLog(256, "before any run");
        log.EndLogging();
        QVERIFY(added.events.isEmpty());
        QCOMPARE(log.ErrorCount(), 0);

        log.BeginLogging("QVQ3", "Quarn Vehicle Keeper Request", "smith");
        log.AddToLog(128, "warned");
        log.EndLogging();
        QCOMPARE(log.GetLogHeader()->RunNumber(), 0);
        QCOMPARE(Keys(log), QStringList({"NW1", "NW2", "NW3"}));
        QVERIFY(log.IsDirty());
        QVERIFY(log.Exists("nw2") && log.Find("nw2") == nullptr && log.Find("NW2") != nullptr);
        QVERIFY_THROWS_EXCEPTION(AppError, log.AddToLog(40000, "too high a level"));
    }

    void linesAreStoredAsTheTableHoldsThem()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        LogLines log;
        log.SetDataSource(database);
        log.BeginLogging("", "No process", "");
        const QString longText = QString(290, QLatin1Char('x')) + QStringLiteral("O'Neill");
        log.AddToLog(32, longText);
        log.AddToLog(32, "It's 100%_done");
        log.GetLogHeader()->SetComputerName("");
        log.EndLogging();
        QCOMPARE(log.Item(2)->EventText(), longText);
        QVERIFY(log.Item(2)->ToString("\t").endsWith(longText));

        LogLines loaded;
        loaded.SetDataSource(database);
        loaded.Load();
        QCOMPARE(loaded.Count(), 4);
        QCOMPARE(loaded.Item(2)->EventText(), longText.left(255));
        QCOMPARE(loaded.Item(3)->EventText(), QStringLiteral("It's 100%_done"));
        QCOMPARE(StoredColumn(*database, "ProcessCode"), QStringList(4, "<null>"));
        QCOMPARE(StoredColumn(*database, "UserName"), QStringList(4, "<null>"));
        QCOMPARE(loaded.Item(1)->ComputerName(), QString());
        QCOMPARE(loaded.Item(1)->UserName(), QString());

        // A change of letter case alone is no change.
        auto line = loaded.Item(3);
        line->SetEventText("IT'S 100%_DONE");
        line->SetUserName("");
        QVERIFY(!line->IsDirty());
        QVERIFY_THROWS_EXCEPTION(AppError, loaded.Add(loaded.Item(1)));
    }

    void predecessorNumbersBecomeKeys()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        LogLine line;
        line.SetDataSource(database);
        line.SetV2AutoIncrementValue(57);
        line.SetEventText("carried over");
        line.Apply();
        QCOMPARE(line.LogId(), QStringLiteral("L000000057"));
        LogLine next;
        next.SetDataSource(database);
        next.SetEventText("new");
        next.Apply();
        QCOMPARE(next.LogId(), QStringLiteral("L000000058"));
    }

    void textForm()
    {
        LogLine line;
        line.SetEventCode(512);
        line.SetProcessCode("QVQ3");
        line.SetRunNumber(12);
        line.SetUserName("smith");
        line.SetEventText("it failed");
        QCOMPARE(line.ToString(";"), QStringLiteral(";QVQ3;12;smith;F;it failed"));
        line.SetTimeOfEvent(QDateTime(QDate(2016, 5, 20), QTime(9, 5, 7)));
        line.SetEventCode(64);
        QCOMPARE(line.ToString("\t"),
                 QStringLiteral("2016-05-20 09:05:07\tQVQ3\t12\tsmith\t\tit failed"));
    }

    void removalAndLoadingByDate()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        AddStoredLine(*database, "L1", "2016-05-18 10:00:00", 1);
        AddStoredLine(*database, "L2", "2016-05-19 23:59:59", 1);
        AddStoredLine(*database, "L3", "2016-05-20 00:00:00", 2);
        AddStoredLine(*database, "L4", "2016-05-21 08:00:00", 2);
        LogLines log;
        log.SetDataSource(database);

        log.LoadFromDate(QDateTime(QDate(2016, 5, 20), QTime(0, 0)));
        QCOMPARE(Keys(log), QStringList({"L3", "L4"}));

        QCOMPARE(log.RemoveLogLines(QDate(2016, 5, 20)), 2);
        QCOMPARE(log.RemoveLogLines(QDate(2016, 5, 20)), 0);
        QCOMPARE(StoredColumn(*database, "LogId"), QStringList({"L3", "L4"}));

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
        log.BeginLogging("QVQ3", "Quarn Vehicle Keeper Request", "smith");
        log.AddToLog(32, "one");
        log.AddToLog(32, "two");
        // The key table loses its row for the log: the second insert fails.
        database->Execute("UPDATE TKEYS SET KEYLENGTH=0 WHERE TABLENAME='Transmission_Log'");
        QVERIFY_THROWS_EXCEPTION(AppError, log.EndLogging());
        QVERIFY(!database->IsInTransaction());
        QCOMPARE(StoredColumn(*database, "LogId"), QStringList{"L000000001"});
    }

    void savedLogFile()
    {
        QTemporaryDir folder;
        qputenv("QUARN_PROGRAM_FOLDER", folder.path().toUtf8());
        ScriptedMessagePresenter boxes;
        LogLines log;
        log.BeginLogging("QVQ3", "Quarn Vehicle Keeper Request", "smith");
        log.AddToLog(256, "it failed");
        Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(14, 3, 4)));
        SaveLogToFile(log);
        const QString path = folder.filePath("Log-20160520140304.log");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(1), QStringLiteral("2016-05-20 13:00:00\tQVQ3\t0\tsmith\tE\tit failed"));
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().first().text, "Log saved to: \r" + path);
        QCOMPARE(boxes.Boxes().first().style, MsgBoxStyle::Information);

        // The same second again replaces the file; an empty list writes an empty one.
        SaveLogToFile(LogLines());
        QCOMPARE(QFileInfo(path).size(), 0);

        QFile::remove(path);
        QVERIFY(QDir(folder.path()).mkdir("Log-20160520140304.log"));
        boxes.Clear();
        SaveLogToFile(log);
        QCOMPARE(boxes.Boxes().size(), 1);
        QVERIFY(boxes.Boxes().first().text.startsWith("Error saving log file\r"));
        qunsetenv("QUARN_PROGRAM_FOLDER");
    }
};

QUARN_TEST_GUILESS_MAIN(tst_LogLines)
#include "tst_LogLines.moc"
