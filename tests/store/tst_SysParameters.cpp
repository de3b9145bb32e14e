/*
 * Runs SysParameters, the one row of System_Parameters held as an object, against a fresh database
 * for each case. Loaded fills an object through the database layer, the setters change it and
 * Apply saves it. Stored, or a second Loaded, then shows what really reached the table rather than
 * what the object remembers. Cases about competing programs open further connections to the same
 * file. The control reference counter gets the closest attention, since a number handed out twice
 * is what its rules exclude.
 */
#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "TestMain.h"
#include "platform/Clock.h"
#include "store/CDataBase.h"
#include "store/SysParameters.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// The data source has to be set before Load, which takes no argument and reads through it. When
// the table has no row, Load does not throw: the object comes back with IsNew still true.
std::shared_ptr<SysParameters> Loaded(const std::shared_ptr<CDataBase> &database)
{
    auto parameters = std::make_shared<SysParameters>();
    parameters->SetDataSource(database);
    parameters->Load();
    return parameters;
}

// Reads past the object, straight from the table. The column name is joined into the statement as
// SQL text, and there is no WHERE clause because the table is expected to hold one row. A NULL
// column comes back as a null QVariant.
QVariant Stored(CDataBase &database, const Sql &column)
{
    return QueryValue(database, "SELECT " + column + " FROM System_Parameters");
}

// Another program reading the file: its shared lock lets others begin a
// write but keeps any of them from committing until it lets go.
class ReaderHoldingTheFile
{
public:
    explicit ReaderHoldingTheFile(const QString &path)
    {
        sqlite3_open_v2(
            QFile::encodeName(path).constData(), &m_handle, SQLITE_OPEN_READONLY, nullptr);
        // BEGIN alone takes no lock in SQLite; the first SELECT takes the shared lock, and the
        // open transaction keeps it after the statement has ended. Without BEGIN the lock would be
        // gone as soon as the count was read.
        sqlite3_exec(m_handle, "BEGIN; SELECT count(*) FROM TKEYS;", nullptr, nullptr, nullptr);
    }
    // Closing the connection ends its open transaction and with it the shared lock, so the scope
    // of the object is the time the file is held.
    ~ReaderHoldingTheFile() { sqlite3_close_v2(m_handle); }
    // A copy would close the same handle a second time.
    ReaderHoldingTheFile(const ReaderHoldingTheFile &) = delete;
    ReaderHoldingTheFile &operator=(const ReaderHoldingTheFile &) = delete;

private:
    sqlite3 *m_handle = nullptr;
};

} // namespace

class tst_SysParameters : public QObject
{
    Q_OBJECT

private slots:
    // Pins the time that Clock gives, so that it does not move between two saves within a case.
    void init() { Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0, 0, 500))); }
    // Qt Test calls this after a failed case too, so the pinned time does not reach the next one.
    void cleanup() { Clock::Reset(); }

    void nullColumnsReadAsDefaults()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // TransLog_Maintenance_Term and the two dates are not among the columns cleared; what is
        // expected of them below rests on the row as a fresh database has it.
        database->Execute(
            "UPDATE System_Parameters SET Party_Name=NULL, VQ3_Maintenance_Term=NULL, "
            "VQ7_Maintenance_Period=NULL, RunningInTestMode=NULL, ExportFormat=NULL, "
            "BatchSize=NULL, TrimAsterisk=NULL");
        auto parameters = Loaded(database);
        QVERIFY(!parameters->IsNew() && !parameters->IsDirty());
        QCOMPARE(parameters->ID(), QStringLiteral("SYS1"));
        QCOMPARE(parameters->PartyName(), QString());
        QCOMPARE(parameters->VQ3MaintenanceTerm(), 3);
        QCOMPARE(parameters->VQ7MaintenancePeriod(), QStringLiteral("Month"));
        QCOMPARE(parameters->TransLogMaintenanceTerm(), 1);
        QCOMPARE(parameters->ExportFormat(), 3);
        QCOMPARE(parameters->BatchSize(), 0);
        // NULL reads as test mode, not live: a missing value must not switch the program to live
        // work.
        QVERIFY(parameters->RunningInTestMode());
        QVERIFY(parameters->TimeOfLastDuplicate().isNull());
        QVERIFY(parameters->LastAutoCompactDate().isNull());
    }

    void everyColumnRoundTrips()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto parameters = Loaded(database);
        // The quote, the percent sign and the underscore have a meaning in SQL text or patterns;
        // they have to come back as plain characters.
        parameters->SetPartyName(u"O'Neill & 50%_Co"_s);
        parameters->SetVQ3Controlreference(77);
        parameters->SetVQ3MaintenanceTerm(6);
        parameters->SetVQ3MaintenancePeriod(u"Week"_s);
        // An empty period is stored as NULL, which the next Load reads as the default: "" goes in,
        // NULL lies in the table, "Month" comes out.
        parameters->SetDEBMaintenancePeriod(u""_s);
        parameters->SetIsSetupComplete(true);
        parameters->SetDuplicateNumberOfDays(14);
        parameters->SetDuplicateReportPath(u"/data/dup_reports/50%"_s);
        parameters->SetTimeOfLastDuplicate(QDateTime(QDate(2016, 5, 19), QTime(17, 45, 2)));
        parameters->SetLastAutoCompactDate(QDate(2016, 5, 18));
        parameters->SetRunningInTestMode(false);
        parameters->SetBatchSize(25);
        parameters->SetTrimAsterisk(true);
        parameters->Apply();
        QVERIFY(parameters->BeenApplied() && !parameters->IsDirty());
        QCOMPARE(Stored(*database, "DEB_Maintenance_Period"), QVariant());
        // A date without a time is stored with midnight added, in the same text form as a date
        // with time.
        QCOMPARE(Stored(*database, "LastAutoCompactDate").toString(),
                 QStringLiteral("2016-05-18 00:00:00"));

        // A second object has nothing but the table to take its values from, so a setter that only
        // changed memory would show here.
        auto again = Loaded(database);
        QCOMPARE(again->PartyName(), QStringLiteral("O'Neill & 50%_Co"));
        QCOMPARE(again->VQ3Controlreference(), 77);
        QCOMPARE(again->VQ3MaintenanceTerm(), 6);
        QCOMPARE(again->VQ3MaintenancePeriod(), QStringLiteral("Week"));
        QCOMPARE(again->DEBMaintenancePeriod(), QStringLiteral("Month"));
        QVERIFY(again->IsSetupComplete());
        QCOMPARE(again->DuplicateNumberOfDays(), 14);
        QCOMPARE(again->DuplicateReportPath(), QStringLiteral("/data/dup_reports/50%"));
        QCOMPARE(again->TimeOfLastDuplicate().toDateTime(),
                 QDateTime(QDate(2016, 5, 19), QTime(17, 45, 2)));
        QCOMPARE(again->LastAutoCompactDate().toDate(), QDate(2016, 5, 18));
        QVERIFY(!again->RunningInTestMode());
        QCOMPARE(again->BatchSize(), 25);
        QVERIFY(again->TrimAsterisk());
        // After Apply the saving object holds the same time stamp that a new Load finds in the
        // row.
        QCOMPARE(again->OldTimeStamp(), parameters->OldTimeStamp());
    }

    // The change column picks the branch of the switch in setterRules. Periods are compared
    // without regard to case, the party name with regard to it, and a new key does not count as a
    // change.
    void setterRules_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("dirty");
        QTest::newRow("period-in-other-case") << 0 << false;
        QTest::newRow("company-in-other-case") << 1 << true;
        QTest::newRow("same-control-reference") << 2 << false;
        QTest::newRow("key") << 3 << false;
        QTest::newRow("null-date-stays-null") << 4 << false;
    }
    void setterRules()
    {
        QFETCH(int, change);
        QFETCH(bool, dirty);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // Gives the rows a known value to differ from: "ACME" against "Acme" is a change, 41
        // against 41 is none.
        database->Execute(
            "UPDATE System_Parameters SET Party_Name='Acme', VQ3_Control_Reference=41");
        auto parameters = Loaded(database);
        switch (change) {
        case 0:
            parameters->SetTransLogMaintenancePeriod(u"month"_s);
            break;
        case 1:
            parameters->SetPartyName(u"ACME"_s);
            break;
        case 2:
            parameters->SetVQ3Controlreference(41);
            break;
        case 3:
            parameters->SetID(u"OTHER"_s);
            break;
        default:
            parameters->SetLastAutoCompactDate(QVariant());
            break;
        }
        QCOMPARE(parameters->IsDirty(), dirty);
    }

    void savingWithoutTheRowIsAnError()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->Execute("DELETE FROM System_Parameters");
        auto parameters = Loaded(database);
        QVERIFY(parameters->IsNew());
        // With nothing changed, Apply returns without an error even though the row is missing, and
        // reports that nothing was applied.
        parameters->Apply();
        QVERIFY(!parameters->BeenApplied());

        parameters->SetPartyName(u"Acme"_s);
        QVERIFY_THROWS_EXCEPTION(AppError, parameters->Apply());
        // A failed save keeps the change pending, so the object does not pass for saved.
        QVERIFY(parameters->IsDirty() && !parameters->BeenApplied());
        QVERIFY_THROWS_EXCEPTION(AppError, parameters->GetNextVQ3ControlReference());
    }

    void rowChangedElsewhereIsNotOverwritten()
    {
        FreshDatabase fresh;
        // Both objects must load before either saves; only then does the second hold a state of
        // the row that has become stale.
        auto here = Loaded(fresh.Connect());
        auto there = Loaded(fresh.Connect());
        there->SetPartyName(u"Theirs"_s);
        there->Apply();
        here->SetPartyName(u"Ours"_s);
        ExpectAppError([&] { here->Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       u"Concurrency prevented update."_s);
        // The refused save leaves the operator's value in the object, still marked as unsaved.
        QVERIFY(here->IsDirty());
        QCOMPARE(Loaded(fresh.Connect())->PartyName(), QStringLiteral("Theirs"));
    }

    // A reference is spent in a step of its own that is stored before the
    // number is handed out: no rollback of the caller's work, and no other
    // program holding the file at that moment, can bring the counter back.
    void spentReferenceOutlivesARollbackWhileTheFileIsHeld()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->Execute("UPDATE System_Parameters SET VQ3_Control_Reference=41");
        SysParameters parameters;
        parameters.SetDataSource(database);
        QList<qint32> handedOut;

        // The caller's own transaction is open when the number is asked for, so a counter merely
        // raised inside it would be undone by the rollback below.
        database->BeginTrans();
        try {
            handedOut << parameters.GetNextVQ3ControlReference();
        } catch (const AppError &) {
            // Refusing to hand one out is as good as keeping it spent.
        }
        {
            // The reader lives only for this block. If it still held the file afterwards, the two
            // requests that follow could not commit their new counter.
            ReaderHoldingTheFile reader(fresh.Path());
            database->RollbackAll();
        }
        handedOut << parameters.GetNextVQ3ControlReference();
        handedOut << parameters.GetNextVQ3ControlReference();

        // A set drops duplicates, so equal sizes mean that no number came twice. If the first
        // request is refused, the list is 42, 43 and the counter ends at 43.
        QCOMPARE(QSet<qint32>(handedOut.cbegin(), handedOut.cend()).size(), handedOut.size());
        QCOMPARE(Stored(*database, "VQ3_Control_Reference").toInt(), handedOut.last());
    }

    void controlReferencesAreNeverHandedOutTwice()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->Execute("UPDATE System_Parameters SET VQ3_Control_Reference=41");
        SysParameters parameters;
        parameters.SetDataSource(database);
        // The counter holds the last number spent, not the next one free: 41 is raised to 42, and
        // 42 is both stored and returned.
        QCOMPARE(parameters.GetNextVQ3ControlReference(), 42);
        QCOMPARE(Stored(*database, "VQ3_Control_Reference").toInt(), 42);

        // Inside a caller's transaction, whose rollback could take the
        // counter back after the batch left, no reference is handed out.
        database->BeginTrans();
        QVERIFY_THROWS_EXCEPTION(AppError, parameters.GetNextVQ3ControlReference());
        database->RollbackAll();
        QCOMPARE(Stored(*database, "VQ3_Control_Reference").toInt(), 42);
        // The refused request spent nothing, so the series goes on without a gap: 42, then 43.
        QCOMPARE(parameters.GetNextVQ3ControlReference(), 43);
        // Read through another connection, which sees only committed data.
        QCOMPARE(Stored(*fresh.Connect(), "VQ3_Control_Reference").toInt(), 43);

        // Two computers that read the same counter: the later save is refused.
        auto here = Loaded(database);
        auto there = Loaded(fresh.Connect());
        // Both objects read 43 and both want to store 44. Without the refusal two computers would
        // use 44.
        here->SetVQ3Controlreference(here->VQ3Controlreference() + 1);
        there->SetVQ3Controlreference(there->VQ3Controlreference() + 1);
        here->Apply();
        QVERIFY_THROWS_EXCEPTION(AppError, there->Apply());
    }

    // A run numbers all its batches in one step of the counter.
    void severalReferencesInOneStep()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->Execute("UPDATE System_Parameters SET VQ3_Control_Reference=41");
        SysParameters parameters;
        parameters.SetDataSource(database);
        // The first number of the block is returned and the last one stored: from 41, three
        // references are 42, 43 and 44, and the next single one is 45.
        QCOMPARE(parameters.GetNextVQ3ControlReferences(3), 42);
        QCOMPARE(Stored(*database, "VQ3_Control_Reference").toInt(), 44);
        QCOMPARE(parameters.GetNextVQ3ControlReference(), 45);

        // Past the largest reference none is spent.
        database->Execute("UPDATE System_Parameters SET VQ3_Control_Reference=2147483646");
        // 2147483646 plus 2 would pass 2147483647, the largest qint32. The whole block is refused
        // and the counter stays, so the single number still left can be handed out next.
        QVERIFY_THROWS_EXCEPTION(AppError, parameters.GetNextVQ3ControlReferences(2));
        QCOMPARE(Stored(*database, "VQ3_Control_Reference").toInt(), 2147483646);
        QCOMPARE(parameters.GetNextVQ3ControlReferences(1), 2147483647);
    }

    // Only a stored 0 means live; a NULL and a missing row both count as test mode.
    void storedTestMode_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<bool>("testMode");
        QTest::newRow("live") << "UPDATE System_Parameters SET RunningInTestMode=0" << false;
        QTest::newRow("test") << "UPDATE System_Parameters SET RunningInTestMode=1" << true;
        QTest::newRow("null") << "UPDATE System_Parameters SET RunningInTestMode=NULL" << true;
        QTest::newRow("no-row") << "DELETE FROM System_Parameters" << true;
    }
    void storedTestMode()
    {
        QFETCH(QString, setUp);
        QFETCH(bool, testMode);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->RunScript(setUp);
        SysParameters parameters;
        parameters.SetDataSource(database);
        QCOMPARE(parameters.GetInTestModeFromDB(), testMode);
        // Asking for the mode reads the database without loading the object, which stays new and
        // unchanged.
        QVERIFY(parameters.IsNew() && !parameters.IsDirty());
        parameters.Apply();
        // Apply on an object without changes must not leave a transaction open on the shared
        // connection.
        QVERIFY(!database->IsInTransaction());
    }
};

// A class with Q_OBJECT in a .cpp file needs its moc code included after the class definition,
// hence the include at the very end.
QUARN_TEST_GUILESS_MAIN(tst_SysParameters)
#include "tst_SysParameters.moc"
