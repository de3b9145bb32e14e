#include "FreshDatabase.h"
#include "LinkTestText.h"
#include "QuarnServerDouble.h"
#include "TestMain.h"
#include "TestRows.h"
#include "TransmissionFixture.h"
#include "foundation/AppError.h"
#include "link/ImportExportSteps.h"
#include "link/QuarnTransport.h"
#include "link/TransmissionRun.h"
#include "platform/Clock.h"
#include "store/CDataBase.h"
#include "store/CommsLock.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <QTimer>

using namespace Quarn;

Q_DECLARE_METATYPE(Quarn::ScriptedAnswer)

namespace {

const QString WithImport = QStringLiteral("Import, Transmission and Export");

// Who holds the communications lock now; empty when it is free.
QString LockHolder()
{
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
    explicit Timeline(TransmissionFixture &run, const QString &failing = QString())
    {
        QObject::connect(&run.Server(),
                         &QuarnServerDouble::RequestReceived,
                         &m_context,
                         [&](int i) { events.append(run.Server().Requests().at(i).messageType); });
        ImportExportSteps steps;
        steps.RunEnquiryFileImport = [this, failing](LogLines &, TransmissionResults &results) {
            events.append(QStringLiteral("import"));
            lockHolderDuringImport = LockHolder();
            if (failing == QLatin1String("import"))
                results.AppendFatalVQ3ImportErrorMessage(QStringLiteral("Import failed"));
        };
        steps.ExportVQ7s = [this, failing](LogLines &, TransmissionResults &results) {
            events.append(QStringLiteral("ExportVQ7s"));
            if (failing == QLatin1String("ExportVQ7s"))
                results.AppendFatalVQ7ExportErrorMessage(QStringLiteral("Export failed"));
        };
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
    QString lockHolderDuringImport;

private:
    QObject m_context;
};

} // namespace

class TestTransmissionRun : public QObject
{
    Q_OBJECT

private slots:
    void wholeRunInOrder()
    {
        TransmissionFixture run;
        run.SetBatchSize(2);
        for (int i = 0; i < 3; ++i)
            run.AddWaitingEnquiry(QStringLiteral("AB%1CDE").arg(10 + i),
                                  QStringLiteral("R%1").arg(i));
        run.Server().State().SetAutoRespond(true);
        run.Server().State().QueueStatements(
            70, {ServerStatement::Make("ENQ01234", QDate(2024, 2, 26))});
        Timeline timeline(run);

        DoImportTransmissionAndExport(run.Log(), run.Results());

        QCOMPARE(timeline.events,
                 QStringList({"import",
                              "VQ3Enquiry",
                              "VQ3Enquiry",
                              "VQ7AvailableRequest",
                              "VQ7Request",
                              "VQ7Complete",
                              "VQ7Request",
                              "VQ7Complete",
                              "ExportVQ7s",
                              "DEBRequest",
                              "DEBComplete",
                              "ExportDebs"}));
        QVERIFY2(run.Server().Violations().isEmpty(),
                 qPrintable(run.Server().Violations().join('\n')));
        QCOMPARE(timeline.lockHolderDuringImport, TransmissionFixture::UserName);
        QVERIFY(LockHolder().isEmpty());
        QVERIFY(!run.Results().HaveFatalErrors());
        QCOMPARE(run.Results().VQ3sSent(), 3);
        QCOMPARE(run.Results().VQ7sReceived(), 3);
        QCOMPARE(run.Results().DebsReceived(), 1);
        QCOMPARE(run.Lines(32),
                 QStringList({"DoTransmissionAndExportInt DoTransmissionProcess1",
                              "Checking for Vehicle Enquiries to send to QUARN service",
                              "3 Vehicle Enquiries ready for sending",
                              "3 Vehicle Enquiries sent",
                              "No Vehicle Enquiries returned from server with warnings",
                              "Requesting Vehicle Responses",
                              "3 Vehicle Responses received",
                              "DoTransmissionAndExportInt exporting any VQ7",
                              "DoTransmissionAndExportInt DoTransmissionProcess2",
                              "Requesting Debit Statements",
                              "1 Debit Statement received"}));
        QVERIFY(run.Lines(128).isEmpty());
        QVERIFY(run.Lines(256).isEmpty());
        QVERIFY(!IsTransmissionRunInProgress());
    }

    void stepsByRunningMode_data()
    {
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<bool>("automateImport");
        QTest::addColumn<bool>("withImport");
        QTest::addColumn<QStringList>("steps");
        AddRow("interactive", true, false, true, QStringList());
        AddRow("interactive-automated", true, true, true, QStringList({"import", "ExportVQ7s"}));
        AddRow(
            "automatic", false, false, true, QStringList({"import", "ExportVQ7s", "ExportDebs"}));
        AddRow("automatic-without-import",
               false,
               false,
               false,
               QStringList({"ExportVQ7s", "ExportDebs"}));
        AddRow(
            "interactive-automated-without-import", true, true, false, QStringList("ExportVQ7s"));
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

        QStringList stepsRun = timeline.events;
        stepsRun.removeIf([](const QString &event) {
            return event != "import" && event != "ExportVQ7s" && event != "ExportDebs";
        });
        QCOMPARE(stepsRun, steps);
        // Sending and both collections happen in every mode.
        QVERIFY(timeline.events.contains("VQ7AvailableRequest"));
        QVERIFY(timeline.events.contains("DEBRequest"));
        QVERIFY(!run.Results().HaveFatalErrors());
    }

    // Each step runs only while no earlier step left a fatal text; only the
    // statement export follows a failed statement collection.
    void fatalErrorsSkipLaterSteps_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("events");
        AddRow("import", "import", QStringList("import"));
        AddRow("sending", "VQ3Enquiry", QStringList({"import", "VQ3Enquiry"}));
        AddRow("response-collection",
               "VQ7AvailableRequest",
               QStringList({"import", "VQ3Enquiry", "VQ7AvailableRequest"}));
        AddRow("response-export",
               "ExportVQ7s",
               QStringList({"import",
                            "VQ3Enquiry",
                            "VQ7AvailableRequest",
                            "VQ7Request",
                            "VQ7Complete",
                            "ExportVQ7s"}));
        AddRow("statement-collection",
               "DEBRequest",
               QStringList({"import",
                            "VQ3Enquiry",
                            "VQ7AvailableRequest",
                            "VQ7Request",
                            "VQ7Complete",
                            "ExportVQ7s",
                            "DEBRequest",
                            "ExportDebs"}));
    }

    void fatalErrorsSkipLaterSteps()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, events);
        TransmissionFixture run;
        run.AddWaitingEnquiry("AB10CDE", "R1");
        run.Server().State().SetAutoRespond(true);
        if (failing.startsWith("VQ") || failing.startsWith("DEB"))
            run.Server().Script(ScriptedAnswer::Error({{"QS100", "Busy"}}), failing);
        Timeline timeline(run, failing);

        DoImportTransmissionAndExport(run.Log(), run.Results());

        QCOMPARE(timeline.events, events);
        QVERIFY(run.Results().HaveFatalErrors());
        QVERIFY(LockHolder().isEmpty());
    }

    void statementExportErrorIsTheRunsError()
    {
        TransmissionFixture run;
        Timeline timeline(run, QStringLiteral("ExportDebs"));

        DoImportTransmissionAndExport(run.Log(), run.Results());

        const QString text =
            QStringLiteral("Error running Import, Transmission and Export:Disk full");
        QCOMPARE(timeline.events.last(), QStringLiteral("ExportDebs"));
        QCOMPARE(run.Lines(256), QStringList(text));
        QCOMPARE(run.Results().FatalVQ3ErrorMessage(), text);
        QVERIFY(LockHolder().isEmpty());
    }

    void lockHeldElsewhere_data()
    {
        QTest::addColumn<bool>("withImport");
        AddRow("with-import", true);
        AddRow("without-import", false);
    }

    void lockHeldElsewhere()
    {
        QFETCH(bool, withImport);
        TransmissionFixture run;
        run.AddWaitingEnquiry("AB10CDE", "R1");
        CommsLock elsewhere;
        elsewhere.AquireCommsLock(QStringLiteral("OTHER"), run.File().Connect());
        Timeline timeline(run);

        if (withImport)
            DoImportTransmissionAndExport(run.Log(), run.Results());
        else
            DoTransmissionAndExport(run.Log(), run.Results());

        const QString text =
            QStringLiteral("Could not lock the communications to run ")
            + (withImport ? WithImport : QStringLiteral("Transmission and Export"));
        QCOMPARE(run.Lines(128), QStringList(text));
        QCOMPARE(run.Results().FatalVQ3ErrorMessage(), text);
        QVERIFY(timeline.events.isEmpty());
        QCOMPARE(LockHolder(), QStringLiteral("OTHER"));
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
        run.AddWaitingEnquiry("AB10CDE", "R1");
        run.Server().Script(ScriptedAnswer::Hold(), "VQ3Enquiry");
        LogLines secondLog;
        TransmissionResults secondResults;
        QString holderAfterRefusal;
        bool inProgress = false;
        connect(&run.Server(), &QuarnServerDouble::RequestReceived, this, [&](int index) {
            if (run.Server().Requests().at(index).messageType != QLatin1String("VQ3Enquiry"))
                return;
            QTimer::singleShot(0, this, [&] {
                inProgress = IsTransmissionRunInProgress();
                secondLog.BeginLogging(
                    QStringLiteral("AUTOEXEC"), QStringLiteral("Run"), "OPERATOR");
                DoTransmissionAndExport(secondLog, secondResults);
                holderAfterRefusal = LockHolder();
                run.Server().ReleaseHeld();
            });
        });

        DoImportTransmissionAndExport(run.Log(), run.Results());

        QVERIFY(inProgress);
        const QString refusal =
            QStringLiteral("Could not run Transmission and Export: ") + RunRefusedText;
        QCOMPARE(secondResults.FatalVQ3ErrorMessage(), refusal);
        QCOMPARE(LogTexts(secondLog, 128), QStringList(refusal));
        QCOMPARE(holderAfterRefusal, TransmissionFixture::UserName);
        QVERIFY(!run.Results().HaveFatalErrors());
        QCOMPARE(run.Results().VQ3sSent(), 1);
        QCOMPARE(run.Server().RequestsOf("VQ3Enquiry").size(), 1);
        QVERIFY(LockHolder().isEmpty());
    }
};

QUARN_TEST_GUILESS_MAIN(TestTransmissionRun)
#include "tst_TransmissionRun.moc"
