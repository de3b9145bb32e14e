/*
 * Runs DoImportTransmissionAndExport and DoTransmissionAndExport against a server double and a
 * test database, then checks what was sent, stored, logged and locked. Each test sets up a
 * TransmissionFixture, usually adds waiting enquiries or scripted answers, and puts a Timeline on
 * it before starting the run. The Timeline merges two sources, the installed import and export
 * steps and the messages reaching the server, into one ordered list of events. Tests compare that
 * list with the expected story and then read the communications lock, which must be free after a
 * run that took it and untouched after one that was refused.
 */
#include "FreshDatabase.h"
#include "LinkTestText.h"
#include "QuarnServerDouble.h"
#include "TestMain.h"
#include "TestRows.h"
#include "TransmissionFixture.h"
#include "foundation/AppError.h"
#include "foundation/Utils.h"
#include "link/ImportExportSteps.h"
#include "link/QuarnTransport.h"
#include "link/TransmissionRun.h"
#include "platform/Clock.h"
#include "platform/ProcessMark.h"
#include "records/ListFilters.h"
#include "records/VQ3.h"
#include "records/VQ3Enquiries.h"
#include "records/VQ7Responses.h"
#include "reference/Enquirers.h"
#include "store/CDataBase.h"
#include "store/CommsLock.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <QTimer>

using namespace Qt::StringLiterals;

using namespace Quarn;

Q_DECLARE_METATYPE(Quarn::ScriptedAnswer)

namespace {

// The run's name as the lock warning quotes it. The run without import is named "Transmission and
// Export" instead, so the expected text depends on which entry point was called.
const QString WithImport = QStringLiteral("Import, Transmission and Export");

// Who holds the communications lock now; empty when it is free.
QString LockHolder()
{
    // A new object is loaded on every call, so the answer is the lock as stored at that moment and
    // not what an earlier call saw.
    CommsLock lock;
    lock.SetDataSource(CurrentDatabase);
    lock.Load(CommsLockType::Communications);
    return lock.LockedBy();
}

// One run's story: the steps the program installs and the messages the
// server receives, in the order they happen. A step named in failing
// records a fatal text of its stage; "ExportDebs" in raising raises.
class Timeline
{
public:
    // The installed steps keep a pointer to this object and the server connection keeps a
    // reference to the fixture, so the Timeline must be built after its fixture and stay alive
    // until the run has returned.
    explicit Timeline(TransmissionFixture &run, const QString &failing = QString())
    {
        // A message is noted when it arrives, before its outcome is known. A request that is
        // answered with an error therefore still appears in events as the last thing its stage
        // did.
        QObject::connect(&run.Server(),
                         &QuarnServerDouble::RequestReceived,
                         &m_context,
                         [&](int i) { events.append(run.Server().Requests().at(i).messageType); });
        ImportExportSteps steps;
        steps.RunEnquiryFileImport = [this, failing](LogLines &, TransmissionResults &results) {
            events.append(QStringLiteral("import"));
            // Sampled inside the step, because this is the only point where a test can see that
            // the lock is already held while the import runs. Afterwards the run has freed it
            // again.
            lockHolderDuringImport = LockHolder();
            // Only step names are matched here. A message type such as "DEBRequest" passed as
            // failing matches none of the three steps, and the test has to script the server's
            // error itself.
            if (failing == QLatin1String("import"))
                results.AppendFatalVQ3ImportErrorMessage(QStringLiteral("Import failed"));
        };
        steps.ExportVQ7s = [this, failing](LogLines &, TransmissionResults &results) {
            events.append(QStringLiteral("ExportVQ7s"));
            if (failing == QLatin1String("ExportVQ7s"))
                results.AppendFatalVQ7ExportErrorMessage(QStringLiteral("Export failed"));
        };
        // Unlike the other two steps this one throws instead of recording a fatal text, which
        // exercises the path where an exception leaves a step and the run itself has to turn it
        // into an error.
        steps.ExportDebs = [this, failing](LogLines &, TransmissionResults &) {
            events.append(QStringLiteral("ExportDebs"));
            if (failing == QLatin1String("ExportDebs"))
                throw AppError(AppErrorOffset::General,
                               QStringLiteral("Disk full"),
                               QStringLiteral("Export DebitStatements"));
        };
        ImportExportSteps::Install(steps);
    }

    QStringList events;
    // Stays empty when the import step does not run.
    QString lockHolderDuringImport;

private:
    // Receiver of the server's signal. It is declared last and so destroyed first, which cuts the
    // connection before events goes away, while the server in the fixture lives on.
    QObject m_context;
};

} // namespace

// The class has no fields: every test builds its own fixture and Timeline, so tests can be run
// singly or in another order.
class TestTransmissionRun : public QObject
{
    Q_OBJECT

private slots:
    void wholeRunInOrder()
    {
        TransmissionFixture run;
        // Three enquiries in batches of two make two VQ3Enquiry messages, of 2 and 1. The three
        // responses likewise take two VQ7Request and VQ7Complete pairs in the expected list.
        run.SetBatchSize(2);
        for (int i = 0; i < 3; ++i)
            run.AddWaitingEnquiry(QStringLiteral("AB%1CDE").arg(10 + i),
                                  QStringLiteral("R%1").arg(i));
        // No response is queued by hand; the three that are later counted as received come from
        // the server answering the enquiries it was sent.
        run.Server().State().SetAutoRespond(true);
        run.Server().State().QueueStatements(
            70, {ServerStatement::Make(u"ENQ01234"_s, QDate(2024, 2, 26))});
        Timeline timeline(run);

        DoImportTransmissionAndExport(run.Log(), run.Results());

        // The exact list fixes the order as well as the content: each collected batch is confirmed
        // before the next is requested, and the responses are exported before any statement is
        // requested.
        QCOMPARE(timeline.events,
                 QStringList({u"import"_s,
                              u"VQ3Enquiry"_s,
                              u"VQ3Enquiry"_s,
                              u"VQ7AvailableRequest"_s,
                              u"VQ7Request"_s,
                              u"VQ7Complete"_s,
                              u"VQ7Request"_s,
                              u"VQ7Complete"_s,
                              u"ExportVQ7s"_s,
                              u"DEBRequest"_s,
                              u"DEBComplete"_s,
                              u"ExportDebs"_s}));
        QVERIFY2(run.Server().Violations().isEmpty(),
                 qPrintable(run.Server().Violations().join(QLatin1Char('\n'))));
        QCOMPARE(timeline.lockHolderDuringImport, TransmissionFixture::UserName);
        QVERIFY(LockHolder().isEmpty());
        QVERIFY(!run.Results().HaveFatalErrors());
        QCOMPARE(run.Results().VQ3sSent(), 3);
        QCOMPARE(run.Results().VQ7sReceived(), 3);
        QCOMPARE(run.Results().DebsReceived(), 1);
        // The log must hold these lines and no others at 32. The two checks below keep 128, where
        // a refused run is reported, and 256, where a raised error is reported, empty.
        QCOMPARE(run.Lines(32),
                 QStringList({u"DoTransmissionAndExportInt DoTransmissionProcess1"_s,
                              u"Checking for Vehicle Enquiries to send to QUARN service"_s,
                              u"3 Vehicle Enquiries ready for sending"_s,
                              u"3 Vehicle Enquiries sent"_s,
                              u"No Vehicle Enquiries returned from server with warnings"_s,
                              u"Requesting Vehicle Responses"_s,
                              u"3 Vehicle Responses received"_s,
                              u"DoTransmissionAndExportInt exporting any VQ7"_s,
                              u"DoTransmissionAndExportInt DoTransmissionProcess2"_s,
                              u"Requesting Debit Statements"_s,
                              u"1 Debit Statement received"_s}));
        QVERIFY(run.Lines(128).isEmpty());
        QVERIFY(run.Lines(256).isEmpty());
        QVERIFY(!IsTransmissionRunInProgress());
    }

    // Only the batch being sent is held: a run of more enquiries than one
    // batch sends each once, in the order the whole waiting list was read
    // in, cut into the same batches, and stores each one's results.
    void runLongerThanABatch_data()
    {
        // The stored control reference of each waiting enquiry, in the order they are added; 0 is
        // an enquiry that has none yet. Each expected batch is written "reference:count".
        QTest::addColumn<QList<int>>("storedReferences");
        QTest::addColumn<int>("batchSize");
        QTest::addColumn<QStringList>("batches");
        AddRow("ten-new-in-threes",
               QList<int>(10, 0),
               3,
               QStringList{u"1:3"_s, u"2:3"_s, u"3:3"_s, u"4:1"_s});
        // Shows that a batch never mixes references. The five enquiries with 0 go first under new
        // references as 2, 2 and 1, and the third batch stays short instead of taking in a 7. The
        // two 7s and the two 9s then go under the references they already had.
        AddRow("waiting-again-among-new",
               QList<int>{9, 0, 7, 0, 7, 0, 0, 9, 0},
               2,
               QStringList{u"1:2"_s, u"2:2"_s, u"3:1"_s, u"7:2"_s, u"9:2"_s});
        // One reference can cover only one batch. The first two enquiries keep 7, and the
        // remaining three are cut into 2 and 1 and get the new references 1 and 2.
        AddRow("a-reference-cut-in-three",
               QList<int>{7, 7, 7, 7, 7},
               2,
               QStringList{u"7:2"_s, u"1:2"_s, u"2:1"_s});
    }

    void runLongerThanABatch()
    {
        QFETCH(QList<int>, storedReferences);
        QFETCH(int, batchSize);
        QFETCH(QStringList, batches);
        TransmissionFixture run;
        run.SetBatchSize(static_cast<qint16>(batchSize));
        // The number in the VRM makes each one distinct, AB10CDE, AB11CDE and so on, which the
        // lookups by VRM further down depend on.
        for (int i = 0; i < storedReferences.size(); ++i)
            run.AddWaitingEnquiry(QStringLiteral("AB%1CDE").arg(10 + i),
                                  QStringLiteral("R%1").arg(i),
                                  QDate(2024, 3, 14),
                                  storedReferences.at(i));
        run.Server().State().SetAutoRespond(true);
        // The order of the whole list, as it is read for sending.
        Enquirers enquirers;
        enquirers.SetDataSource(CurrentDatabase);
        enquirers.Load();
        // Must be read before the run, which stamps the enquiries as prepared and sent. The same
        // list afterwards supplies the IDs for reading each enquiry again.
        VQ3Enquiries waiting;
        waiting.SetDataSource(CurrentDatabase, false);
        waiting.LoadForSending(EnquirerIdsFromText(enquirers.GetEnquirerIdsAsString()));
        QStringList expectedOrder;
        for (const auto &enquiry : waiting)
            expectedOrder.append(enquiry->VRM());

        DoTransmissionAndExport(run.Log(), run.Results());

        QVERIFY(!run.Results().HaveFatalErrors());
        QVERIFY2(run.Server().Violations().isEmpty(),
                 qPrintable(run.Server().Violations().join(QLatin1Char('\n'))));
        QStringList sentOrder;
        QStringList sentBatches;
        QHash<QString, qint32> sentUnder;
        for (const ReceivedRequest &request : run.Server().RequestsOf(u"VQ3Enquiry"_s)) {
            // Built in the same "reference:count" form as the batches column, for example "3:1"
            // for one enquiry sent under reference 3.
            sentBatches.append(QStringLiteral("%1:%2")
                                   .arg(request.controlReference)
                                   .arg(request.enquiries.size()));
            for (const ReceivedEnquiry &enquiry : request.enquiries) {
                sentOrder.append(enquiry.vrm);
                sentUnder.insert(enquiry.vrm, request.controlReference);
            }
        }
        // Comparing whole lists also proves that nothing was left out or sent twice, since a
        // repeated VRM would make sentOrder longer.
        QCOMPARE(sentOrder, expectedOrder);
        QCOMPARE(sentBatches, batches);
        QCOMPARE(run.Results().VQ3sSent(), storedReferences.size());
        QCOMPARE(run.Results().VQ7sReceived(), storedReferences.size());
        // Each enquiry is read again from the database, because the objects in waiting still hold
        // the values from before the run. In the row of five 7s, the last three must now be stored
        // with 1, 1 and 2, the references they were really sent under.
        for (const auto &loaded : waiting) {
            const auto enquiry = run.Enquiry(loaded->ID());
            QCOMPARE(enquiry->ControlReference(), sentUnder.value(enquiry->VRM()));
            // Holds only while Clock::Now() gives the same value here as it gave during the run.
            QCOMPARE(enquiry->WhenPrepared().toDateTime(), Clock::Now());
            QCOMPARE(enquiry->WhenSent().toDateTime(), Clock::Now());
            QCOMPARE(enquiry->ResponseReceived(), 1);
            QCOMPARE(enquiry->Errors().Count(), 0);
        }
        VQ7Responses responses;
        responses.SetDataSource(CurrentDatabase, false);
        responses.Load(
            std::nullopt, QString(), std::nullopt, QString(), VQ7Responses::SortOrder::Vrm);
        QStringList answered;
        for (const auto &response : responses)
            answered.append(response->VRM());
        // The responses are loaded in VRM order, so the sent VRMs are sorted before comparing;
        // sending order does not matter here.
        QStringList sent = expectedOrder;
        sent.sort();
        QCOMPARE(answered, sent);
        const QString count = QString::number(storedReferences.size());
        QVERIFY(run.Lines(32).contains(count + u" Vehicle Enquiries ready for sending"_s));
        QVERIFY(run.Lines(32).contains(count + u" Vehicle Enquiries sent"_s));
    }

    void stepsByRunningMode_data()
    {
        // The rows together give the rule: automatic mode runs the steps without needing
        // automateImport, interactive mode runs import and ExportVQ7s only when it is set, and
        // ExportDebs does not run in interactive mode. Starting without import drops the import
        // step and changes nothing else.
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<bool>("automateImport");
        QTest::addColumn<bool>("withImport");
        QTest::addColumn<QStringList>("steps");
        AddRow("interactive", true, false, true, QStringList());
        AddRow(
            "interactive-automated", true, true, true, QStringList({u"import"_s, u"ExportVQ7s"_s}));
        AddRow("automatic",
               false,
               false,
               true,
               QStringList({u"import"_s, u"ExportVQ7s"_s, u"ExportDebs"_s}));
        AddRow("automatic-without-import",
               false,
               false,
               false,
               QStringList({u"ExportVQ7s"_s, u"ExportDebs"_s}));
        AddRow("interactive-automated-without-import",
               true,
               true,
               false,
               QStringList(u"ExportVQ7s"_s));
    }

    void stepsByRunningMode()
    {
        QFETCH(bool, interactive);
        QFETCH(bool, automateImport);
        QFETCH(bool, withImport);
        QFETCH(QStringList, steps);
        TransmissionFixture run(interactive ? RunningMode::Interactive : RunningMode::Automatic,
                                LinkSettings{.automateImport = automateImport});
        Timeline timeline(run);

        if (withImport)
            DoImportTransmissionAndExport(run.Log(), run.Results());
        else
            DoTransmissionAndExport(run.Log(), run.Results());

        // Filters a copy, since the checks below still need the server messages in the full list.
        QStringList stepsRun = timeline.events;
        stepsRun.removeIf([](const QString &event) {
            return event != u"import"_s && event != u"ExportVQ7s"_s && event != u"ExportDebs"_s;
        });
        QCOMPARE(stepsRun, steps);
        // Sending and both collections happen in every mode.
        QVERIFY(timeline.events.contains(u"VQ7AvailableRequest"_s));
        QVERIFY(timeline.events.contains(u"DEBRequest"_s));
        QVERIFY(!run.Results().HaveFatalErrors());
    }

    // Each step runs only while no earlier step left a fatal text; only the
    // statement export follows a failed statement collection.
    void fatalErrorsSkipLaterSteps_data()
    {
        // Holds either an installed step, which fails inside the Timeline, or a message type,
        // which the server answers with an error. The expected events end where the run stopped,
        // except after a failed DEBRequest: DEBComplete is missing there, but ExportDebs still
        // follows.
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("events");
        AddRow("import", "import", QStringList(u"import"_s));
        AddRow("sending", "VQ3Enquiry", QStringList({u"import"_s, u"VQ3Enquiry"_s}));
        AddRow("response-collection",
               "VQ7AvailableRequest",
               QStringList({u"import"_s, u"VQ3Enquiry"_s, u"VQ7AvailableRequest"_s}));
        AddRow("response-export",
               u"ExportVQ7s"_s,
               QStringList({u"import"_s,
                            u"VQ3Enquiry"_s,
                            u"VQ7AvailableRequest"_s,
                            u"VQ7Request"_s,
                            u"VQ7Complete"_s,
                            u"ExportVQ7s"_s}));
        AddRow("statement-collection",
               u"DEBRequest"_s,
               QStringList({u"import"_s,
                            u"VQ3Enquiry"_s,
                            u"VQ7AvailableRequest"_s,
                            u"VQ7Request"_s,
                            u"VQ7Complete"_s,
                            u"ExportVQ7s"_s,
                            u"DEBRequest"_s,
                            u"ExportDebs"_s}));
    }

    void fatalErrorsSkipLaterSteps()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, events);
        TransmissionFixture run;
        run.AddWaitingEnquiry(u"AB10CDE"_s, u"R1"_s);
        run.Server().State().SetAutoRespond(true);
        // Separates the two kinds of failure by prefix. "ExportVQ7s" contains "VQ" but does not
        // start with it, so it is left to the Timeline.
        if (failing.startsWith(u"VQ"_s) || failing.startsWith(u"DEB"_s))
            run.Server().Script(ScriptedAnswer::Error({{u"QS100"_s, u"Busy"_s}}), failing);
        Timeline timeline(run, failing);

        DoImportTransmissionAndExport(run.Log(), run.Results());

        QCOMPARE(timeline.events, events);
        QVERIFY(run.Results().HaveFatalErrors());
        // A run that stops early must still free the lock, or every later run would be refused.
        QVERIFY(LockHolder().isEmpty());
    }

    void statementExportErrorIsTheRunsError()
    {
        TransmissionFixture run;
        Timeline timeline(run, QStringLiteral("ExportDebs"));

        DoImportTransmissionAndExport(run.Log(), run.Results());

        // Made of the run's name and the error's message; the third argument of the AppError,
        // "Export DebitStatements", does not appear. The text goes to the VQ3 fatal message
        // although a statement step failed, because it is the error of the run as a whole.
        const QString text =
            QStringLiteral("Error running Import, Transmission and Export:Disk full");
        QCOMPARE(timeline.events.last(), QStringLiteral("ExportDebs"));
        QCOMPARE(run.Lines(256), QStringList(text));
        QCOMPARE(run.Results().FatalVQ3ErrorMessage(), text);
        QVERIFY(LockHolder().isEmpty());
    }

    // The lock held by another: the run does nothing, and its one warning,
    // the run's failure, says who holds the lock, where and since when,
    // what its holder's copy is known to be doing and how to free it. Only
    // a copy on this computer whose every process is known to have ended is
    // called ended; one that runs is waited for; another computer's copy,
    // or one that left no record of its processes, cannot be told from here.
    void lockHeldElsewhere_data()
    {
        QTest::addColumn<bool>("withImport");
        QTest::addColumn<QString>("holder");
        // Gives ten rows, five kinds of holder for each of the two entry points, since both must
        // refuse in the same way and differ only in the name they quote.
        for (const bool withImport : {true, false}) {
            const char *run = withImport ? "with-import" : "without-import";
            for (const char *holder : {"another-computer",
                                       "running-here",
                                       "ended-here",
                                       "ended-before-this-boot",
                                       "no-record-here"})
                QTest::addRow("%s, %s", run, holder) << withImport << QString::fromLatin1(holder);
        }
    }
    void lockHeldElsewhere()
    {
        QFETCH(bool, withImport);
        QFETCH(QString, holder);
        TransmissionFixture run;
        run.AddWaitingEnquiry(u"AB10CDE"_s, u"R1"_s);
        auto database = run.File().Connect();
        CommsLock elsewhere;
        // The lock is really taken by this test process under the name OTHER, so the stored
        // computer and processes are its own. "running-here" needs no change for that reason; the
        // other cases edit the stored row.
        elsewhere.AquireCommsLock(QStringLiteral("OTHER"), database);
        const QString computer = holder == u"another-computer"_s ? u"OTHER-PC"_s : ComputerName();
        if (holder == u"another-computer"_s)
            database->Execute("UPDATE COMMSLOCK SET ComputerName='OTHER-PC'");
        // This process's mark, as one that started at another moment, or in
        // another boot of the computer.
        const QStringList mark = ThisProcessMark().split(u':');
        // Checked first because the edits below pick parts of the mark by position.
        QCOMPARE(mark.size(), 5);
        // Changes only the fifth part of the mark, so a:b:c:d:e becomes a:b:c:d:1. The process
        // number stays that of this live test, and the run must still report it as ended: a number
        // in use again by another process does not count as the holder.
        if (holder == u"ended-here"_s)
            database->Execute("UPDATE COMMSLOCK SET HolderProcesses="
                              "replace(HolderProcesses, "
                              + Sql::Text(mark.join(u':')) + ", "
                              + Sql::Text(QStringList(mark.mid(0, 4)).join(u':') + u":1"_s) + ")");
        // Swaps the second part of the mark, which makes the record one of another boot. The
        // expected text then names no process number.
        if (holder == u"ended-before-this-boot"_s)
            database->Execute("UPDATE COMMSLOCK SET HolderProcesses=replace(HolderProcesses, "
                              + Sql::Text(mark.at(1)) + ", 'another-boot')");
        if (holder == u"no-record-here"_s)
            database->Execute("UPDATE COMMSLOCK SET HolderProcesses=NULL");
        Timeline timeline(run);

        if (withImport)
            DoImportTransmissionAndExport(run.Log(), run.Results());
        else
            DoTransmissionAndExport(run.Log(), run.Results());

        // Shared by the ended and the undecided cases. The text for a running copy leaves it out,
        // because that lock is expected to be freed by its holder.
        const QString freeIt =
            u"free the lock with \"Unlock now\" under Communications Lock on the Quarn Service "
            "tab of Admin Functions, or have OTHER run Send & Receive on "_s
            + computer + u", which frees it at its end."_s;
        QString text = u"Could not lock the communications to run "_s
                       + (withImport ? WithImport : QStringLiteral("Transmission and Export"))
                       + u": OTHER on "_s
                       + (holder == u"another-computer"_s ? u"the computer OTHER-PC"_s
                                                          : u"this computer ("_s + computer + u')')
                       + u" has held them since "_s
                       + elsewhere.LockedOn().toDateTime().toString(u"dd MMM yyyy HH:mm:ss"_s)
                       + u", so this run sent and received nothing. "_s;
        // "ended-" covers both ended cases, and the last branch takes "another-computer" and
        // "no-record-here", where nothing can be said about the holder's processes.
        if (holder == u"running-here"_s)
            text += u"The copy of Quarn that holds them still runs (process "_s
                    + QString::number(QCoreApplication::applicationPid())
                    + u" on this computer): the next run tries again, and goes on once that copy "
                      "has freed the lock."_s;
        else if (holder.startsWith(u"ended-"_s))
            text += u"The copy of Quarn that took the lock has ended without freeing it ("_s
                    + (holder == u"ended-here"_s
                           ? u"process "_s + QString::number(QCoreApplication::applicationPid())
                                 + u" no longer runs"_s
                           : u"it ran before this computer last started"_s)
                    + u"), and a lock has no time-out: every run stops here until it is freed. "
                      "To go on, "_s
                    + freeIt;
        else
            text += u"Every run stops here while the lock is held. If no copy of Quarn on "_s
                    + computer
                    + u" is exchanging with the Quarn service for OTHER now (a copy stopped by a "
                      "crash or a power cut leaves its lock behind), "_s
                    + freeIt;
        QCOMPARE(run.Lines(128), QStringList(text));
        QCOMPARE(run.Results().FatalVQ3ErrorMessage(), text);
        // No step ran and no message reached the server, so the lock is tried before the import
        // and not just before sending.
        QVERIFY(timeline.events.isEmpty());
        QCOMPARE(LockHolder(), QStringLiteral("OTHER"));
        // The waiting enquiry is still unprepared, so a later run can send it.
        QCOMPARE(QueryValue(run.Database(),
                            "SELECT COUNT(*) FROM VQ3_Enquiries WHERE When_Prepared IS NULL")
                     .toInt(),
                 1);
    }

    // While one run waits for the server, a second one (a schedule's timer)
    // is refused and leaves the first one's lock alone.
    void secondRunIsRefusedWhileOneWaits()
    {
        TransmissionFixture run;
        run.AddWaitingEnquiry(u"AB10CDE"_s, u"R1"_s);
        // The unanswered request keeps the first run waiting in its event loop, which is what lets
        // the timer below fire in the middle of that run.
        run.Server().Script(ScriptedAnswer::Hold(), u"VQ3Enquiry"_s);
        LogLines secondLog;
        TransmissionResults secondResults;
        QString holderAfterRefusal;
        bool inProgress = false;
        connect(&run.Server(), &QuarnServerDouble::RequestReceived, this, [&](int index) {
            // Only the enquiry message starts the second run. The messages that follow once the
            // answer is released must not start another.
            if (run.Server().Requests().at(index).messageType != QLatin1String("VQ3Enquiry"))
                return;
            // Deferred to the event loop, so that the second run starts after the server has
            // finished announcing the request and not inside its signal. The locals are captured
            // by reference, which works because the first run is still on the stack of this test.
            QTimer::singleShot(0, this, [&] {
                inProgress = IsTransmissionRunInProgress();
                secondLog.BeginLogging(
                    QStringLiteral("AUTOEXEC"), QStringLiteral("Run"), u"OPERATOR"_s);
                // Has to return without waiting for the server, since the held answer is released
                // only two lines later.
                DoTransmissionAndExport(secondLog, secondResults);
                // Read before the release, while the first run must still own the lock; once
                // answered, that run goes on to its end and frees it.
                holderAfterRefusal = LockHolder();
                run.Server().ReleaseHeld();
            });
        });

        DoImportTransmissionAndExport(run.Log(), run.Results());

        // Also proves that the timer's code ran at all; without it the values compared below would
        // never have been set.
        QVERIFY(inProgress);
        const QString refusal =
            QStringLiteral("Could not run Transmission and Export: ") + RunRefusedText;
        QCOMPARE(secondResults.FatalVQ3ErrorMessage(), refusal);
        QCOMPARE(LogTexts(secondLog, 128), QStringList(refusal));
        QCOMPARE(holderAfterRefusal, TransmissionFixture::UserName);
        QVERIFY(!run.Results().HaveFatalErrors());
        QCOMPARE(run.Results().VQ3sSent(), 1);
        // One message in all: the refused run sent nothing, and the first run did not send its
        // enquiry again after the wait.
        QCOMPARE(run.Server().RequestsOf(u"VQ3Enquiry"_s).size(), 1);
        QVERIFY(LockHolder().isEmpty());
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated .moc has to be included
// after the definition.
QUARN_TEST_GUILESS_MAIN(TestTransmissionRun)
#include "tst_TransmissionRun.moc"
