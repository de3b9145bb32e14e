/*
 * Drives a whole unattended run of the program against a server double and a temporary program
 * folder, then compares the files, database rows and log lines it leaves with fixed expectations.
 * The helpers set the scene: scripted answers by registration mark, enquirers with their folders,
 * outdated rows, and guards that watch message boxes and take installed services back. The first
 * test prepares settings and database, starts the program, logs the scheduler user on, and then
 * performs import, transmission, export and maintenance under one log. The second starts the
 * program with differing options and switches and checks whether its maintenance asks a question.
 * Both rest on the clock being fixed first, because file names, stored dates and message texts are
 * derived from it.
 */
#include "FileContents.h"
#include "FreshDatabase.h"
#include "LinkTestText.h"
#include "ProgramFolderFixture.h"
#include "QuarnServerDouble.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "app/ProgramRun.h"
#include "batch/DatabaseRoutines.h"
#include "batch/ImportWindows.h"
#include "foundation/AskTellUser.h"
#include "foundation/WorkInProgress.h"
#include "link/ImportExportSteps.h"
#include "link/LinkEnvironment.h"
#include "link/QuarnParameters.h"
#include "link/QuarnTransport.h"
#include "link/TransmissionRun.h"
#include "platform/Clock.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReason.h"
#include "reference/EnquiryReasons.h"
#include "reference/User.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/StartUp.h"
#include "store/TransmissionResults.h"

#include <QDir>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// Summer time: the server's clock (UTC) is an hour behind the program's.
const QDateTime Now{QDate(2024, 6, 12), QTime(14, 5, 30)};
// Goes both into the settings and onto the AUTOEXECUTE user. The log-on in the first test takes it
// from the settings, so the two must stay the same.
const QString AutoExecutePassword = QStringLiteral("Sch3duled-Run");
// This name and the password after it are given to the server double and to the program's own
// account parameters; a change to one side alone would have the server refuse the run.
const QString ServerUser = QStringLiteral("QUARNPARTY");
const QString ServerPassword = QStringLiteral("s3rver&pass");
// The macro has to expand to a string literal, because it is joined to the text after it at
// compile time.
const QString RunData = QStringLiteral(QUARN_TEST_DATA_DIR "/unattended-run/");

// The keeper responses the server gives, by registration mark: a private
// keeper, a married keeper with four address lines and a theft, a mark the
// agency does not know, a company, a paper response, a doctor (no title
// code) of a scrapped vehicle.
QList<ServerKeeperResponse> Answer(const ReceivedEnquiry &enquiry)
{
    // Each branch below changes a ready-made answer to this enquiry and does not build one from
    // nothing. Whatever a branch leaves alone keeps the value AnswerTo gave it, and a mark that no
    // branch names gets that answer unchanged.
    ServerKeeperResponse r = ServerKeeperResponse::AnswerTo(enquiry, QuarnServerState::NowUtc());
    const auto noKeeper = [&r] {
        r.title = r.surname = r.forename = std::nullopt;
        r.addressLine1 = r.addressLine2 = r.city = r.postCode = std::nullopt;
    };
    // Clears the vehicle's description and its registration dates, while the dates of theft,
    // scrapping and export stay as they were.
    const auto noVehicle = [&r] {
        r.make = r.model = r.engine = r.vin = r.colour = r.taxClass = std::nullopt;
        r.seatingCapacity = r.dateOfFirstRegistration = r.dateOfChangeOfKeeper = std::nullopt;
        r.numberOfPreviousKeepers = std::nullopt;
    };
    if (enquiry.vrm == QLatin1String("AB12CDE")) {
        r.dateOfLicenceExpiry = QStringLiteral("2024-11-30");
    } else if (enquiry.vrm == QLatin1String("XY51ZZZ")) {
        r.title = QStringLiteral("MRS");
        r.surname = QStringLiteral("JONES");
        // The one letter outside ASCII in these answers. The export files are compared byte by
        // byte, so the encoding of any text written there counts.
        r.forename = QStringLiteral("SIÂN");
        r.addressLine1 = QStringLiteral("FLAT 2");
        r.addressLine2 = QStringLiteral("3 STATION ROAD");
        r.addressLine3 = QStringLiteral("OLD TOWN");
        r.addressLine4 = QStringLiteral("WEST END");
        r.city = QStringLiteral("CARDIFF");
        r.postCode = QStringLiteral("CF10 1AA");
        r.make = QStringLiteral("VOLKSWAGEN");
        r.model = QStringLiteral("GOLF GTI");
        r.colour = QStringLiteral("RED");
        r.engine = QStringLiteral("1984");
        r.vin = QStringLiteral("WVWZZZ1KZAW000001");
        r.taxClass = QStringLiteral("PETROL CAR");
        r.dateOfFirstRegistration = QStringLiteral("2009-05-01");
        r.dateOfChangeOfKeeper = QStringLiteral("2019-01-15");
        r.dateOfTheft = QStringLiteral("2024-05-20");
        r.dateOfRecovery = QStringLiteral("2024-05-28");
        r.numberOfPreviousKeepers = QStringLiteral("3");
    } else if (enquiry.vrm == QLatin1String("GH03JKL")) {
        noKeeper();
        noVehicle();
        // This error is expected back twice: as a row in OXA_MSG_ERROR with this code and text,
        // and as an X in the TORV_ERR_Code of the stored response.
        r.errors = {{QStringLiteral("E2200"), QStringLiteral("No trace of VRM at TORV")}};
    } else if (enquiry.vrm == QLatin1String("MN14OPX")) {
        noKeeper();
        r.companyName = QStringLiteral("NORTHERN HAULAGE AND DISTRIBUTION SERVICES LIMITED");
        r.addressLine1 = QStringLiteral("UNIT 7 RIVERSIDE PARK");
        r.city = QStringLiteral("NEWCASTLE UPON TYNE");
        r.postCode = QStringLiteral("NE1 2AB");
        r.make = QStringLiteral("MERCEDES-BENZ");
        r.model = QStringLiteral("SPRINTER 316 CDI");
        r.colour = QStringLiteral("WHITE");
        r.engine = QStringLiteral("2143");
        r.vin = QStringLiteral("WDB9066331S123456");
        r.taxClass = QStringLiteral("LGV");
        r.seatingCapacity = QStringLiteral("3");
        r.dateOfFirstRegistration = QStringLiteral("2015-02-01");
        r.dateOfChangeOfKeeper = QStringLiteral("2015-02-01");
        r.numberOfPreviousKeepers = QStringLiteral("1");
    } else if (enquiry.vrm == QLatin1String("RS15TUV")) {
        noKeeper();
        noVehicle();
        // No error is set here, yet the test expects a QS601 row and an X for this response as
        // well as its hard copy code of 1.
        r.hardCopyIndicator = QStringLiteral("true");
    } else if (enquiry.vrm == QLatin1String("TW16XYA")) {
        r.title = QStringLiteral("DR");
        r.surname = QStringLiteral("PATEL");
        r.forename = QStringLiteral("ANIL");
        r.addressLine1 = QStringLiteral("12 ELM GROVE");
        // Cleared explicitly so that no second address line from the ready-made answer ends up
        // under this keeper's new address. The vehicle fields are left as AnswerTo gave them.
        r.addressLine2 = std::nullopt;
        r.city = QStringLiteral("BRISTOL");
        r.postCode = QStringLiteral("BS1 5QA");
        r.dateOfScrapping = QStringLiteral("2024-06-01");
    }
    // One response for each enquiry, so the six enquiries sent bring six responses; the queued
    // unmatched one makes seven.
    return {r};
}

// A response waiting from an earlier day for an enquiry this installation
// does not hold: it is stored without an enquirer.
ServerKeeperResponse UnmatchedResponse()
{
    // Built from an empty response, since there is no received enquiry to answer. Every field the
    // test relies on has to be set here.
    ServerKeeperResponse r;
    r.controlReference = QStringLiteral("77");
    r.dateOfResponse = QStringLiteral("2024-06-11T09:00:00Z");
    r.hardCopyIndicator = QStringLiteral("false");
    r.dateOfEvent = QStringLiteral("2024-05-30");
    // Neither this reference nor the mark ZZ99ZZZ occurs among the enquiries of the test. The run
    // logs the failed match with the mark, this reference and the control reference 77.
    r.enquiryReference = QStringLiteral("UNKNOWN1");
    r.vrm = QStringLiteral("ZZ99ZZZ");
    // The keeper is given in this field alone, with no personal name and no company name.
    r.other = QStringLiteral("THE TRUSTEES OF THE LATE ALBERT ERNEST WHITTINGTON");
    r.addressLine1 = QStringLiteral("PO BOX 12");
    r.city = QStringLiteral("LEEDS");
    r.postCode = QStringLiteral("LS1 4AP");
    r.make = QStringLiteral("VAUXHALL");
    r.model = QStringLiteral("ASTRA");
    r.colour = QStringLiteral("SILVER");
    r.engine = QStringLiteral("1364");
    r.vin = QStringLiteral("W0L0AHL3555123456");
    r.taxClass = QStringLiteral("PLG");
    r.seatingCapacity = QStringLiteral("5");
    r.dateOfFirstRegistration = QStringLiteral("2005-09-01");
    r.dateOfExport = QStringLiteral("2023-12-01");
    r.numberOfPreviousKeepers = QStringLiteral("4");
    return r;
}

// Builds an enabled default reason in memory. It has no data source and is not applied here;
// AddEnquirer puts it into the enquirer's collection and applies the enquirer.
std::shared_ptr<EnquiryReason>
Reason(const QString &enquirerId, const QString &code, const QString &description, qint16 cutOff)
{
    auto reason = std::make_shared<EnquiryReason>();
    reason->SetEnquirerId(enquirerId);
    reason->SetEnquiryCode(code);
    reason->SetDescription(description);
    reason->SetDateOfEventCutOff(cutOff);
    reason->SetIsDefault(true);
    reason->SetIsEnabled(true);
    return reason;
}

// Stores one enabled enquirer with its single reason. The reason is added before Apply, so that it
// belongs to the enquirer by the time that is saved; the run later finds the reason's description
// on the stored enquiries.
void AddEnquirer(const std::shared_ptr<CDataBase> &database,
                 const QString &id,
                 const QString &name,
                 const QString &intermediaryId,
                 const QString &importFolder,
                 const QString &exportFolder,
                 const std::shared_ptr<EnquiryReason> &reason)
{
    Enquirer enquirer;
    enquirer.SetDataSource(database);
    enquirer.SetEnquirerId(id);
    enquirer.SetName(name);
    enquirer.SetIntermediaryId(intermediaryId);
    enquirer.SetImportFolder(importFolder);
    enquirer.SetExportFolder(exportFolder);
    enquirer.SetIsEnabled(true);
    enquirer.EnquiryReasons()->Add(reason);
    enquirer.Apply();
}

// Rows older than every retention, which the maintenance after the run
// removes, and one enquiry that never had an answer, which it keeps.
void AddOldRows(CDataBase &database)
{
    // Two years before the fixed clock of June 2024, with the export two days after the sending.
    // Moving the clock back towards these dates would bring the rows inside their retention.
    const Sql sent = Sql::DateTime(QDateTime(QDate(2022, 6, 1), QTime(10, 0)));
    const Sql exported = Sql::Date(QDate(2022, 6, 3));
    // Response_Received is 1, so this enquiry counts as complete and goes without a question. Its
    // OxaMsgReference is the one the old error row points to.
    database.Execute("INSERT INTO VQ3_Enquiries (VQ3ID, VRM, When_Prepared, When_Sent, "
                     "Response_Received, OxaMsgReference, EnquirerId, IsTest) VALUES ('OLDDONE', "
                     "'OLD1AAA', "
                     + sent + ", " + sent + ", 1, 'OLDDONE', 'AB123', 1)");
    // Same dates as OLDDONE, but with Response_Received 0. That makes it the enquiry the
    // maintenance asks about, and the one kept when nobody is asked.
    database.Execute("INSERT INTO VQ3_Enquiries (VQ3ID, VRM, When_Prepared, When_Sent, "
                     "Response_Received, OxaMsgReference, EnquirerId, IsTest) VALUES ('OLDOPEN', "
                     "'OLD2BBB', "
                     + sent + ", " + sent + ", 0, 'OLDOPEN', 'AB123', 1)");
    database.Execute("INSERT INTO OXA_MSG_ERROR (ID, OxaMsgReference, ErrorCode) VALUES "
                     "('OLDERR', 'OLDDONE', 'QS500')");
    database.Execute("INSERT INTO VQ7_Responses (VQ7ID, VRM, When_Received, OxaExportedDate, "
                     "EnquirerId, IsTest) VALUES ('OLDRESP', 'OLD1AAA', "
                     + sent + ", " + exported + ", 'AB123', 1)");
    database.Execute("INSERT INTO Debit_Statements (DebId, When_Received, OxaExportedDate, "
                     "EnquirerId, IsTest) VALUES ('OLDDEB', "
                     + sent + ", " + exported + ", 'AB123', 1)");
    // This row has no process code or user name. Left in place, it would upset the later check
    // that the log holds a single AUTOEXEC run.
    database.Execute("INSERT INTO Transmission_Log (LogId, Time_Of_Event, Run_Number, Event_Code, "
                     "Event_Text) VALUES ('OLDLOG', "
                     + sent + ", 1, 32, 'An old line')");
}

// The files of a folder, by name.
QStringList FilesIn(const QString &folder)
{
    // Subfolders are listed too, so a stray folder fails a comparison just as a stray file does.
    // Sorting by name puts the DEB file ahead of the VQ7 file.
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Reads through the program's own connection, which the tests never set themselves. It can
// therefore be called only once StartUnattended has succeeded.
QStringList Column(const Sql &query)
{
    return QueryColumn(*CurrentDatabase, query);
}

// What the boxes of the automatic running mode wrote, and every other box.
struct BoxWatch
{
    // Shown boxes are kept by the presenter, while texts that go to the message log are collected
    // in the list below. A test has to look at both to know that nobody was asked or told
    // anything.
    ScriptedMessagePresenter boxes;
    QStringList logged;
    BoxWatch()
    {
        // The sink holds a pointer to this object, so a BoxWatch must stay where it was made: a
        // copy would not receive the texts, and the sink must not outlive the original.
        SetMessageLogSink(
            [this](const MessageBoxRequest &box, MsgBoxAnswer) { logged.append(box.text); });
    }
    // Takes the sink away before the list it appends to is destroyed.
    ~BoxWatch() { SetMessageLogSink({}); }
    QStringList All() const
    {
        // Logged texts come first and shown boxes after them, so the order does not tell which
        // came first in time.
        QStringList texts = logged;
        for (const auto &box : boxes.Boxes())
            texts.append(box.text);
        return texts;
    }
};

// The program's start as the operating system's scheduler makes it: the
// start-up services of the program without the splash, whose timer would
// route to the log-on screen.
StartOutcome StartUnattended(const QStringList &arguments)
{
    // The services are a local copy, so the entries emptied here affect this start alone. The
    // interactive row of the second test uses this helper too, with no arguments.
    StartupServices services = MakeStartupServices();
    services.ShowSplash = {};
    services.SplashGoAway = {};
    // These follow the run an installation set up makes; the refusal before
    // set-up has tests of its own, which start the executable.
    services.RefuseStartNobodyCanAnswer = {};
    return Main(services, arguments);
}

// What the program installed for its runs, taken back.
struct InstalledServices
{
    // Failed QVERIFY and QCOMPARE checks return from the test function at once. Undoing the
    // installation in a destructor means that it happens on those paths as well, so that one
    // test's services do not reach the next. Both tests create this after the BoxWatch, so it is
    // destroyed while the boxes are still being watched.
    InstalledServices() { InstallProgramServices(); }
    ~InstalledServices()
    {
        ImportExportSteps::Reset();
        LinkEnvironment::Reset();
        SetProgressWindowFactory({});
        SetImportWarningDialogFactory({});
        SetWorkInProgressWindowFactory({});
        UnloadHttpComms();
        CurrentUser.reset();
    }
};

} // namespace

class tst_UnattendedRun : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test and every data row, and cleanup after each, so no row
    // sees the real date.
    void init() { Clock::SetNow(Now); }
    void cleanup() { Clock::Reset(); }

    // One immediate run, as a scheduled start of the program makes it: the
    // enquiry files of two enquirers come back as response and statement
    // files, the database tells what was sent, answered and exported, and
    // the maintenance after the run clears what outlived its retention.
    void immediateRunFromImportFilesToExportFiles()
    {
        // The server has to be running before the settings are written, because they take its
        // address.
        QuarnServerDouble server;
        server.Start();
        server.State().SetAccount(ServerUser, ServerPassword);
        // Waits on the server under reference 500 before the run sends anything. The answers to
        // the run's own enquiries then come under 501, as the acknowledgements show.
        server.QueueResponsesFor(500, {UnmatchedResponse()});
        server.State().SetAutoRespond(true, &Answer);
        // One batch, reference 900, holds a statement for each enquirer. The export has to split
        // it into one file each.
        server.State().QueueStatements(
            900,
            {ServerStatement::Make(u"AB123-0001"_s, QDate(2024, 6, 10), 3, u"2.7500"_s),
             ServerStatement::Make(u"CD456-0001"_s, QDate(2024, 6, 10), 40, u"2.5000"_s)},
            QDateTime(QDate(2024, 6, 11), QTime(23, 30), Qt::UTC));

        ProgramFolderFixture folder;
        folder.CreateDatabase();
        // These are the full forms of the relative folders given to Acme's enquirer below, so the
        // import file copied here lies where the program will look for it.
        const QString acmeIn = folder.FilePath(u"Acme/Import"_s);
        const QString acmeOut = folder.FilePath(u"Acme/Export"_s);
        const QString boroughIn = folder.FilePath(u"borough/in"_s);
        const QString boroughOut = folder.FilePath(u"borough/out"_s);
        for (const QString &path : {acmeIn, acmeOut, boroughIn, boroughOut})
            QVERIFY(QDir().mkpath(path));
        // The run removes the files it imports, so it is given copies and the test data stays
        // whole.
        QVERIFY(QFile::copy(RunData + u"import/acme/VQ3ACME.IMP"_s, acmeIn + u"/VQ3ACME.IMP"_s));
        QVERIFY(
            QFile::copy(RunData + u"import/borough/VQ3BORO.IMP"_s, boroughIn + u"/VQ3BORO.IMP"_s));
        folder.WriteSettings([&server](ApplicationSettings &settings) {
            settings.SetV2UpgradeResult(1);
            settings.SetProgramInstallMode(InstallMode::Standalone);
            settings.SetQuarnHost(server.Address());
            settings.SaveAutoExecutePassword(AutoExecutePassword);
        });
        {
            // This connection lives only in this block and is let go before the program starts and
            // opens its own.
            auto database = folder.Connect();
            // Acme's folders are set as an administrator on the old system
            // would: inside the program folder, with backslashes.
            AddEnquirer(database,
                        u"AB123"_s,
                        u"Acme Parking"_s,
                        QString(),
                        u"+Acme\\Import"_s,
                        u"+Acme\\Export"_s,
                        Reason(u"AB123"_s, u"01PK"_s, u"Parking contravention"_s, 180));
            // Differs from Acme in having an intermediary and full folder paths. B01 is expected
            // on the stored enquiries of this enquirer, and an empty value on Acme's.
            AddEnquirer(database,
                        u"CD456"_s,
                        u"Borough Council"_s,
                        u"B01"_s,
                        boroughIn,
                        boroughOut,
                        Reason(u"CD456"_s, u"02BL"_s, u"Bus lane contravention"_s, 28));
            User scheduler;
            scheduler.SetDataSource(database);
            scheduler.LoadByUserName(u"AUTOEXECUTE"_s);
            // Loaded after both enquirers have been added, so that the scheduler user is permitted
            // to work for both. Loading it earlier would leave out the ones still to come.
            auto permitted = std::make_shared<Enquirers>();
            permitted->SetDataSource(database);
            permitted->Load();
            scheduler.ReplaceEnquirers(permitted);
            scheduler.SetPassword(AutoExecutePassword);
            scheduler.Apply();
            QuarnParameters account;
            account.SetDataSource(database);
            account.Load();
            account.SetUserName(ServerUser);
            account.SetPassword(ServerPassword);
            account.Apply();
            AddOldRows(*database);
        }

        // Made before the start, so that a failed start can report the texts of its boxes in the
        // message of the check below.
        BoxWatch boxes;
        InstalledServices installed;
        const StartOutcome start = StartUnattended({u"/autostart"_s, u"/immediate"_s});
        QVERIFY2(!start.Failed, qPrintable(boxes.All().join(QLatin1Char('\n'))));

        // The log-on screen's unattended route: the automatic running mode
        // and the scheduler user, logged on with the password of the settings.
        ApplicationSettings &settings = ApplicationSettings::Instance();
        // Both flags come from the two switches passed to the start; the settings written above
        // name no run options.
        QVERIFY(settings.IsInAutoExecuteMode() && settings.IsInAutoExecuteModeImmediateExecute());
        QVERIFY(settings.BypassLogonSecurity());
        // Set before the run, so that its boxes go to the message log and do not wait for an
        // answer.
        settings.SetProgramRunningMode(RunningMode::Automatic);
        CurrentUser = std::make_shared<User>();
        CurrentUser->SetDataSource(CurrentDatabase);
        CurrentUser->LoadByUserNameAndPassword(u"AUTOEXECUTE"_s, settings.AutoExecutePassword());
        // A user that is still new was not found under this name and password, so this check
        // covers the log-on itself.
        QVERIFY(!CurrentUser->IsNew() && CurrentUser->Enabled());

        // The unattended screen's immediate task: one "AUTOEXEC" run holding
        // the import, the transmission and the exports, then the maintenance.
        auto log = std::make_shared<LogLines>();
        log->SetDataSource(CurrentDatabase);
        log->BeginLogging(
            u"AUTOEXEC"_s, u"Immediate execution in AutoExecute"_s, CurrentUser->UserName());
        TransmissionResults results;
        // Fills the results with counts and with a fatal message for each stage, which the checks
        // below read.
        DoImportTransmissionAndExport(*log, results);
        QVERIFY2(!results.HaveFatalErrors(),
                 qPrintable(results.FatalVQ3ImportErrorMessage() + results.FatalVQ3ErrorMessage()
                            + results.FatalVQ7ErrorMessage() + results.FatalVQ7ExportErrorMessage()
                            + results.FatalDebErrorMessage()
                            + results.FatalDebExportErrorMessage()));
        // Uses the same log before EndLogging, so the lines about removed rows fall inside the one
        // AUTOEXEC run.
        QVERIFY(RunTableMaintenance(MaintenanceRetention(), log, false));
        log->EndLogging();

        QCOMPARE(boxes.All(), QStringList());
        QVERIFY2(server.Violations().isEmpty(),
                 qPrintable(server.Violations().join(QLatin1Char('\n'))));
        // The acknowledgements checked next show that there were requests for this loop to look
        // at.
        for (const auto &request : server.Requests())
            QVERIFY2(request.softwareClient.endsWith(QLatin1String("(A)")),
                     qPrintable(request.softwareClient));
        QCOMPARE(server.State().AcknowledgedResponseReferences(), (QList<qint32>{500, 501}));
        QCOMPARE(server.State().AcknowledgedStatementReferences(), QList<qint32>{900});

        // The import files are gone; the export files are those laid out by
        // hand from the record layouts.
        QCOMPARE(FilesIn(acmeIn), QStringList());
        QCOMPARE(FilesIn(boroughIn), QStringList());
        // The 1206 in the names is the day and month of the fixed clock, 12 June. Both enquirers
        // get the same names, kept apart by their folders.
        const QStringList exportFiles{u"DEB1206000.EXP"_s, u"VQ71206000.EXP"_s};
        QCOMPARE(FilesIn(acmeOut), exportFiles);
        QCOMPARE(FilesIn(boroughOut), exportFiles);
        for (const auto &[out, expected] : {std::pair{acmeOut, QStringLiteral("acme")},
                                            std::pair{boroughOut, QStringLiteral("borough")}}) {
            for (const QString &name : exportFiles) {
                const QByteArray golden =
                    FileContents(RunData + u"expected/"_s + expected + u"/"_s + name);
                // An empty expected file fails here and cannot pass by matching an empty export.
                QVERIFY2(!golden.isEmpty(), qPrintable(expected + u"/"_s + name));
                QCOMPARE(FileContents(out + u"/"_s + name), golden);
            }
        }

        // Two files of three good lines make 6 enquiries sent. Six answers and the unmatched
        // response make 7 received, exported as 4 for Acme and 3 for the borough: the response
        // without an enquirer goes into Acme's file.
        QCOMPARE(results.VQ3FilesImported(), 2);
        QCOMPARE(results.VQ3sImported(), 6);
        // Stays at 0 although one line was refused; that line shows up as a warning in the log
        // instead.
        QCOMPARE(results.VQ3ImportWarnings(), 0);
        QCOMPARE(results.VQ3sSent(), 6);
        QCOMPARE(results.VQ7sReceived(), 7);
        QCOMPARE(results.VQ7sExported(), 7);
        QCOMPARE(results.VQ7FilesExported(), 2);
        QCOMPARE(results.DebsReceived(), 2);
        QCOMPARE(results.DebsExported(), 2);
        QCOMPARE(results.DebFilesExported(), 2);

        // The enquiries as imported, sent in one batch and answered.
        const QString today = QStringLiteral("2024-06-12 00:00:00");
        const QString sent = QStringLiteral("2024-06-12 14:05:30");
        // Puts together one expected row. For the first enquiry it gives the fields, then
        // 2024-06-01 00:00:00, today twice, control reference 1, the sending time, 1 for answered
        // and 0 for Auto_Import. The shared control reference and time are what show a single
        // batch.
        const auto enquiry = [&](const QString &fields,
                                 const QString &event,
                                 const QString &enquired,
                                 const QString &entered) {
            return fields + QLatin1Char('|') + event + u" 00:00:00|"_s + enquired + QLatin1Char('|')
                   + entered + u"|1|"_s + sent + u"|1|0"_s;
        };
        // In SQLite, joining text with NULL gives NULL, so a column that may be empty is wrapped
        // in ifnull; otherwise the whole row would be lost. OLDOPEN is left out because the
        // maintenance keeps it. The expected rows follow the order of import, so the ids must sort
        // that way.
        QCOMPARE(Column("SELECT VRM || '|' || Enquiry_Reference || '|' || EnquirerId || '|' || "
                        "EnquiryCode || '|' || ifnull(IntermediaryId, '') || '|' || "
                        "Hardcopy_Response || '|' || Date_Of_Event || '|' || Date_Of_Enquiry || "
                        "'|' || When_Entered || '|' || Control_Reference || '|' || When_Sent || "
                        "'|' || Response_Received || '|' || Auto_Import FROM VQ3_Enquiries WHERE "
                        "VQ3ID <> 'OLDOPEN' ORDER BY VQ3ID"),
                 (QStringList{
                     enquiry(u"AB12CDE|PCN0001|AB123|01PK||0"_s, u"2024-06-01"_s, today, today),
                     enquiry(u"XY51ZZZ|PCN0002|AB123|01PK||1"_s, u"2024-06-02"_s, today, today),
                     enquiry(u"GH03JKL|PCN0003|AB123|01PK||0"_s,
                             u"2024-06-03"_s,
                             u"2024-06-04 00:00:00"_s,
                             u"2024-06-05 00:00:00"_s),
                     enquiry(u"MN14OPX|BL/0001|CD456|02BL|B01|0"_s, u"2024-06-05"_s, today, today),
                     enquiry(u"RS15TUV|BL/0002|CD456|02BL|B01|1"_s,
                             u"2024-06-06"_s,
                             u"2024-06-07 00:00:00"_s,
                             u"2024-06-07 00:00:00"_s),
                     enquiry(u"TW16XYA|BL/0003|CD456|02BL|B01|0"_s,
                             u"2024-06-07"_s,
                             u"2024-06-08 00:00:00"_s,
                             u"2024-06-08 00:00:00"_s),
                 }));
        QCOMPARE(Column("SELECT EnquiryCodeDesc FROM VQ3_Enquiries WHERE VRM = 'RS15TUV'"),
                 QStringList{u"Bus lane contravention"_s});

        // Every response stored and marked exported today; the server's
        // errors kept under the responses that carry them.
        const auto response = [&today](const QString &fields) {
            // Adds what all the stored responses share after the run: ForAutoExport is 0 and the
            // export date is today at midnight.
            return fields + u"|0|"_s + today;
        };
        QCOMPARE(Column("SELECT VRM || '|' || ifnull(EnquirerId, '') || '|' || "
                        "Control_Reference || '|' || ifnull(TORV_ERR_Code, '') || '|' || "
                        "ifnull(Hardcopy_Code, '') || '|' || ForAutoExport || '|' || "
                        "ifnull(OxaExportedDate, '') FROM VQ7_Responses ORDER BY VQ7ID"),
                 (QStringList{response(u"ZZ99ZZZ||500||"_s),
                              response(u"AB12CDE|AB123|501||"_s),
                              response(u"XY51ZZZ|AB123|501||"_s),
                              response(u"GH03JKL|AB123|501|X|"_s),
                              response(u"MN14OPX|CD456|501||"_s),
                              response(u"RS15TUV|CD456|501|X|1"_s),
                              response(u"TW16XYA|CD456|501||"_s)}));
        // The left join keeps an error that has no response, which would then appear as an extra
        // empty entry and fail the comparison.
        QCOMPARE(Column("SELECT r.VRM || '|' || e.ErrorCode || '|' || e.Description FROM "
                        "OXA_MSG_ERROR e LEFT JOIN VQ7_Responses r ON r.OxaMsgReference = "
                        "e.OxaMsgReference ORDER BY r.VQ7ID"),
                 (QStringList{u"GH03JKL|E2200|No trace of VRM at TORV"_s,
                              u"RS15TUV|QS601|No keeper details can be generated but a paper "
                              u"response will be printed and sent"_s}));
        QCOMPARE(Column("SELECT DEBSTA_Reference || '|' || EnquirerId || '|' || EnquirerName || "
                        "'|' || Control_Reference || '|' || ifnull(OxaExportedDate, '') FROM "
                        "Debit_Statements ORDER BY DEBSTA_Reference"),
                 (QStringList{u"AB123-0001|AB123|Acme Parking|900|"_s + today,
                              u"CD456-0001|CD456|Borough Council|900|"_s + today}));

        // The maintenance after the run: old rows gone, except the enquiry
        // that never had an answer, which nobody was there to be asked about.
        QCOMPARE(Column("SELECT VQ3ID || '|' || Response_Received FROM VQ3_Enquiries WHERE "
                        "VQ3ID LIKE 'OLD%'"),
                 QStringList{u"OLDOPEN|0"_s});
        // Each part looks for one old row in its own table, so an empty result means that all four
        // are gone.
        QCOMPARE(Column("SELECT VQ7ID FROM VQ7_Responses WHERE VQ7ID = 'OLDRESP' UNION ALL "
                        "SELECT DebId FROM Debit_Statements WHERE DebId = 'OLDDEB' UNION ALL "
                        "SELECT ID FROM OXA_MSG_ERROR WHERE ID = 'OLDERR' UNION ALL SELECT LogId "
                        "FROM Transmission_Log WHERE LogId = 'OLDLOG'"),
                 QStringList());

        // One run in the log: its start and end lines, every line under its
        // process code, user and number, one warning for the line not imported.
        QCOMPARE(Column("SELECT DISTINCT ProcessCode || '|' || UserName FROM Transmission_Log"),
                 QStringList{u"AUTOEXEC|AUTOEXECUTE"_s});
        // The log object's count must equal the rows in the table, which also shows that every
        // line was written out and that no older line is left.
        QCOMPARE(Column("SELECT count(DISTINCT Run_Number) || '|' || count(*) FROM "
                        "Transmission_Log"),
                 QStringList{u"1|"_s + QString::number(log->Count())});
        QCOMPARE(Column("SELECT Event_Code || '|' || Event_Text FROM Transmission_Log WHERE "
                        "Event_Code IN (8, 16) ORDER BY LogId"),
                 (QStringList{u"8|Immediate execution in AutoExecute"_s,
                              u"16|Immediate execution in AutoExecute"_s}));
        QCOMPARE(log->WarningCount(), 1);
        QCOMPARE(log->AllErrorsCount(), 0);
        // AB12CDEFG has nine characters, two more than allowed. The rest of its file is still
        // imported.
        QCOMPARE(LogTexts(*log, LogLines::WarningLevel),
                 QStringList{u"VRM must be between 2 and 7 characters (Line:5, field:VRM VRM: "
                             u"AB12CDEFG ). Line not imported"_s});
        const QString acmeImport = QDir(acmeIn).absolutePath() + QLatin1Char('/');
        const QString boroughImport = QDir(boroughIn).absolutePath() + QLatin1Char('/');
        // Compared in full and in order, so a new or moved information line has to be entered
        // here. The order also shows the course of the run: responses are exported before the
        // debit statements are requested.
        QCOMPARE(
            LogTexts(*log, LogLines::InformationLevel),
            (QStringList{u"1 import files using "_s + acmeImport + u"VQ3*.IMP"_s,
                         u"Importing from: "_s + acmeImport + u"VQ3ACME.IMP"_s,
                         u"3 enquiries imported"_s,
                         u"1 import files using "_s + boroughImport + u"VQ3*.IMP"_s,
                         u"Importing from: "_s + boroughImport + u"VQ3BORO.IMP"_s,
                         u"3 enquiries imported"_s,
                         u"DoTransmissionAndExportInt DoTransmissionProcess1"_s,
                         u"Checking for Vehicle Enquiries to send to QUARN service"_s,
                         u"6 Vehicle Enquiries ready for sending"_s,
                         u"6 Vehicle Enquiries sent"_s,
                         u"No Vehicle Enquiries returned from server with warnings"_s,
                         u"Requesting Vehicle Responses"_s,
                         u"7 Vehicle Responses received"_s,
                         u"DoTransmissionAndExportInt exporting any VQ7"_s,
                         u"DoTransmissionAndExportInt DoTransmissionProcess2"_s,
                         u"Requesting Debit Statements"_s,
                         u"2 Debit Statements received"_s,
                         u"Exporting Debit Statements to "_s + acmeOut + u"/DEB1206000.EXP"_s,
                         u"Exporting Debit Statements to "_s + boroughOut + u"/DEB1206000.EXP"_s,
                         u"1 complete Enquiries removed"_s,
                         u"1 Enquiries removed"_s,
                         u"1 Responses (VQ7) removed"_s,
                         u"1 Debit statements removed"_s,
                         u"1 Log lines removed"_s}));
        // Unlike the information lines, these are merely looked for one by one, so further detail
        // lines or another order do no harm.
        const QStringList details = LogTexts(*log, LogLines::DetailLevel);
        const QStringList someDetails{u"Format established as type: CSV"_s,
                                      u"Format established as type: Fixed length fields"_s,
                                      u"Could not find a matched VQ3 for ZZ99ZZZ,UNKNOWN1,77"_s,
                                      u"Exporting responses to "_s + acmeOut + u"/VQ71206000.EXP"_s,
                                      u"4VQ7 responses were exported"_s,
                                      u"Exporting responses to "_s + boroughOut
                                          + u"/VQ71206000.EXP"_s,
                                      u"3VQ7 responses were exported"_s,
                                      u"User elected to remove: NO"_s,
                                      u"Compacting done"_s};
        for (const QString &line : someDetails)
            QVERIFY2(details.contains(line), qPrintable(line));
    }

    // The daily maintenance of a start asks whether to remove old enquiries
    // that never had an answer; a start for an unattended run, by the
    // settings or by a switch alone, asks nobody and keeps them.
    void startUpMaintenanceAsksNobodyInAnUnattendedStart_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("asked");
        QTest::newRow("interactive") << QString() << QStringList{} << true;
        // The option in the settings is enough by itself, with no switch on the command line.
        QTest::newRow("settings-option") << "AutoExecute" << QStringList{} << false;
        QTest::newRow("autostart") << QString() << QStringList{u"/autostart"_s} << false;
        // Written with a capital, unlike the switch in the first test, and without /autostart
        // beside it.
        QTest::newRow("immediate-alone") << QString() << QStringList{u"/Immediate"_s} << false;
    }
    void startUpMaintenanceAsksNobodyInAnUnattendedStart()
    {
        QFETCH(QString, options);
        QFETCH(QStringList, arguments);
        QFETCH(bool, asked);
        ProgramFolderFixture folder;
        folder.CreateDatabase();
        folder.WriteSettings([&options](ApplicationSettings &settings) {
            settings.SetV2UpgradeResult(1);
            settings.SetProgramInstallMode(InstallMode::Standalone);
            settings.SetRunOptions(options);
        });
        {
            // Set up: the settings' Options count only once it is.
            auto database = folder.Connect();
            // The last maintenance is dated one day before the fixed clock, 11 June 2024, so the
            // daily one is due at this start.
            database->Execute("UPDATE System_Parameters SET AutoMaintenanceAtStartUp=1, "
                              "SetupComplete=1, LastAutoCompactDate="
                              + Sql::Date(Now.date().addDays(-1)));
            AddOldRows(*database);
        }

        BoxWatch boxes;
        // Yes is the answer that would remove the enquiry. If an unattended start did ask, OLDOPEN
        // would be gone and the check on the table would fail too.
        boxes.boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        InstalledServices installed;
        const StartOutcome start = StartUnattended(arguments);
        QVERIFY(!start.Failed);

        // The date is three calendar months before the fixed 12 June, and the one enquiry counted
        // is OLDOPEN. OLDDONE is removed in every row without being mentioned here.
        const QString question = u"1 enquiries with no TORV response and an entry date prior to "
                                 u"12-Mar-2024\rhave been found. Do you want to remove these?"_s;
        QCOMPARE(boxes.All(), asked ? QStringList{question} : QStringList{});
        QCOMPARE(Column("SELECT VQ3ID FROM VQ3_Enquiries"),
                 asked ? QStringList{} : QStringList{u"OLDOPEN"_s});
        // The choice is logged even when nobody was asked, as NO. At start-up the maintenance logs
        // under its own process code, not under AUTOEXEC.
        QCOMPARE(Column("SELECT Event_Text FROM Transmission_Log WHERE ProcessCode='TBLMAINT' "
                        "AND Event_Text LIKE 'User elected%'"),
                 QStringList{asked ? u"User elected to remove: YES"_s
                                   : u"User elected to remove: NO"_s});
    }
};

// The class with Q_OBJECT is declared in this source file, so the generated moc code has to be
// included here, after the class is complete.
QUARN_TEST_MAIN(tst_UnattendedRun)
#include "tst_UnattendedRun.moc"
