#include "AdminFixture.h"
#include "FileContents.h"
#include "ModalDriver.h"
#include "ParametersFixture.h"
#include "PasswordLengths.h"
#include "RecordingHelpViewer.h"
#include "ScriptedMessagePresenter.h"
#include "ServerLinkFixture.h"
#include "TestMain.h"
#include "foundation/FormRegistry.h"
#include "foundation/IProperty.h"
#include "link/QuarnParameters.h"
#include "platform/ProgramFolder.h"
#include "printing/HHelper.h"
#include "printing/HelpConstants.h"
#include "screens/admin/frmEditUser.h"
#include "screens/admin/frmSetup.h"
#include "upgrade/UpgradeFixture.h"

#include <QRadioButton>
#include <QStyle>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

const QString PartyId = u"QUARN-PARTY"_s;
const QString PartyPassword = u"Secret2016"_s;
const QString ShippedPassword = u"QuarnAdmin1"_s;

const QString PartyIdRule = u"Party ID must be between 5 and 40 characters long and can contain "
                            "a combination of digits, letters and : -/_#@"_s;
const QString PasswordRule = u"Password must be between 8 and 15 characters long and contain at "
                             "least 1 digit, 1 capital letter and 1 small letter"_s;
// The box of a refused log-on: the server's refusal is its cause.
const QString NotConnected = u"Unable connect to or log-on to, the QUARN service.\rQS050:Log-on "
                             "refused: unknown user name or wrong password\nYou can view the "
                             "full log by clicking the Show Log button."_s;

QStringList Texts(const ScriptedMessagePresenter &boxes)
{
    QStringList texts;
    for (const auto &box : boxes.Boxes())
        texts.append(box.text);
    return texts;
}

// The wizard as the log-on screen opens it: the first administrator logged
// on, the program in its set-up mode, the server double holding the party's
// account and one enquirer with two reasons.
struct SetupFixture
{
    SetupFixture()
    {
        link.UseStoredAccount();
        link.Server().State().SetAccount(PartyId, PartyPassword);
        link.Server().State().AddEnquirer(
            ServerEnquirer::Make(u"AB123"_s,
                                 u"Acme Parking"_s,
                                 {ServerEnquiryReason::Make(u"01PK"_s, u"Parking"_s),
                                  ServerEnquiryReason::Make(u"02TR"_s, u"Trespass"_s)},
                                 u"INT1"_s));
        ApplicationSettings &settings = ApplicationSettings::Instance();
        settings.SetV2UpgradeResult(1);
        settings.SetProgramRunningMode(RunningMode::Setup);
        QWidget *form = LoadForm(u"frmSetup"_s);
        InitialiseLoadedForm(form);
        form->show();
        wizard = qobject_cast<frmSetup *>(form);
    }
    ~SetupFixture()
    {
        if (wizard)
            UnloadForm(wizard);
        if (QWidget *menu = FindLoadedForm(u"frmMenu"_s))
            UnloadForm(menu);
    }

    QWidget *Frame(int step) const { return wizard->findChild<QWidget *>(ArrayElementName(step)); }
    static QString ArrayElementName(int step)
    {
        return u"fraStepFrame("_s + QString::number(step) + u")"_s;
    }
    QStringList Progress() const { return Lines(Find<QListWidget>(wizard, u"lstCommsProgress"_s)); }
    QStringList SentTypes()
    {
        QStringList types;
        for (const auto &request : link.Server().Requests())
            types.append(request.messageType);
        return types;
    }
    // Next from the introduction, then the party's credentials and Next.
    void Connect(const QString &partyId = PartyId, const QString &password = PartyPassword)
    {
        if (wizard->CurrentStep() == frmSetup::IntroductionStep)
            Click(wizard, u"cmdNextFinsh"_s);
        Box(wizard, u"txtIEUserID"_s)->setText(partyId);
        Box(wizard, u"txtIEPassword"_s)->setText(password);
        Click(wizard, u"cmdNextFinsh"_s);
    }
    // On to the users step, the enquirer's folders typed in on the way.
    void ReachUsers()
    {
        Connect();
        QTest::keyClicks(Box(wizard, u"txtEnqFolder(0)"_s), folders.filePath(u"in"_s));
        QTest::keyClicks(Box(wizard, u"txtEnqFolder(1)"_s), folders.filePath(u"out"_s));
        Click(wizard, u"cmdNextFinsh"_s);
    }
    bool SetupComplete() const
    {
        return QueryValue(*screen.database, "SELECT SetupComplete FROM System_Parameters").toBool();
    }

    AdminFixture screen;
    ServerLinkFixture link;
    QTemporaryDir folders;
    QPointer<frmSetup> wizard;
};

} // namespace

class tst_frmSetup : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_fixture = std::make_unique<SetupFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // The introduction first: only its frame shown, no way back, the rules
    // of the party's credentials already written on the next step.
    void opensOnTheIntroduction()
    {
        frmSetup *wizard = m_fixture->wizard;
        QCOMPARE(wizard->windowTitle(), u"QUARN - SETUP"_s);
        QCOMPARE(wizard->CurrentStep(), 0);
        for (int step = 0; step < frmSetup::StepCount; ++step) {
            QCOMPARE(m_fixture->Frame(step)->isVisible(), step == 0);
            QCOMPARE(Find<QLabel>(wizard, u"lblProgress("_s + QString::number(step) + u")"_s)
                         ->isEnabled(),
                     step == 0);
        }
        QVERIFY(Find<QPushButton>(wizard, u"cmdBack"_s)->isHidden());
        QCOMPARE(Find<QPushButton>(wizard, u"cmdNextFinsh"_s)->text(), u"&Next"_s);
        QCOMPARE(Find<QLabel>(wizard, u"lblQuarnUsernameRules"_s)->text(), PartyIdRule);
        QCOMPARE(Find<QLabel>(wizard, u"lblPasswordRule"_s)->text(), PasswordRule);
    }

    // Help and F1 open the set-up page at the step's section; without a
    // help file Help stays disabled through the exchanges.
    void helpFollowsTheStep()
    {
        const QTemporaryDir helpFolder;
        const QString helpFile = helpFolder.filePath(u"Quarn.qch"_s);
        WriteFileContents(helpFile, "help");
        RecordingHelpViewer viewer;
        SetProgramHelpFile(helpFile);
        m_fixture.reset();
        m_fixture = std::make_unique<SetupFixture>();
        frmSetup *wizard = m_fixture->wizard;
        QVERIFY(Find<QPushButton>(wizard, u"cmdHelp"_s)->isEnabled());
        Click(wizard, u"cmdHelp"_s);
        m_fixture->Connect();
        QCOMPARE(wizard->CurrentStep(), int(frmSetup::EnquirersStep));
        QVERIFY(Find<QPushButton>(wizard, u"cmdHelp"_s)->isEnabled());
        QTest::keyClick(Box(wizard, u"txtEnqFolder(0)"_s), Qt::Key_F1);
        SetProgramHelpFile(QString());
        QCOMPARE(viewer.TopicsShown(),
                 (QList<qint32>{HelpContext::SetupIntroduction, HelpContext::SetupEnquirers}));

        m_fixture.reset();
        m_fixture = std::make_unique<SetupFixture>();
        m_fixture->Connect();
        QCOMPARE(m_fixture->wizard->CurrentStep(), int(frmSetup::EnquirersStep));
        QVERIFY(!Find<QPushButton>(m_fixture->wizard, u"cmdHelp"_s)->isEnabled());
    }

    // Long enquirer names and reasons are cut inside their boxes: the
    // wizard keeps its size from step to step.
    void keepsItsSizeWithLongValues()
    {
        const QString longReason =
            u"Contravention of the terms and conditions of parking on private land at site 01"_s;
        m_fixture->link.Server().State().AddEnquirer(
            ServerEnquirer::Make(u"ZZ999"_s,
                                 u"NORTHAMPTONSHIRE COUNTY COUNCIL PARKING "_s,
                                 {ServerEnquiryReason::Make(u"01PK"_s, longReason),
                                  ServerEnquiryReason::Make(u"02TR"_s, longReason)},
                                 u"INT2"_s));
        frmSetup *wizard = m_fixture->wizard;
        const QSize opened = wizard->size();
        m_fixture->Connect();
        QCOMPARE(wizard->CurrentStep(), int(frmSetup::EnquirersStep));
        QApplication::processEvents();
        QCOMPARE(wizard->size(), opened);
    }

    // The box and the log line of a connection that cannot be made name
    // the cause.
    void causeOfAFailedConnection()
    {
        ApplicationSettings::Instance().SetQuarnHost(QString());
        ScriptedMessagePresenter boxes;
        m_fixture->Connect();
        QCOMPARE(m_fixture->wizard->CurrentStep(), int(frmSetup::ConnectStep));
        const QString failure = u"OX001:Connection to QUARN service failed (No address of the "
                                "QUARN service is set (QuarnHost))"_s;
        QCOMPARE(Texts(boxes),
                 QStringList{u"Unable connect to or log-on to, the QUARN service.\r"_s + failure
                             + u"\nYou can view the full log by clicking the Show Log button."_s});
        QVERIFY(QueryColumn(*m_fixture->screen.database,
                            "SELECT Event_Text FROM Transmission_Log WHERE Event_Code=256")
                    .contains(failure));
    }

    // Credentials that break the rules: one box with the broken rules, the
    // party ID's first, the focus on the first wrong box, nothing sent.
    void credentialsOffTheRules_data()
    {
        QTest::addColumn<QString>("partyId");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("short-party-id")
            << u"ABCD"_s << PartyPassword << PartyIdRule << u"txtIEUserID"_s;
        QTest::newRow("both") << u"ABCD"_s << u"secret"_s << PartyIdRule + u"\r\n"_s + PasswordRule
                              << u"txtIEUserID"_s;
        QTest::newRow("password") << PartyId << u"secretpassword"_s << PasswordRule
                                  << u"txtIEPassword"_s;
    }
    void credentialsOffTheRules()
    {
        QFETCH(QString, partyId);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        ScriptedMessagePresenter boxes;
        m_fixture->Connect(partyId, password);
        QCOMPARE(Texts(boxes), QStringList{message});
        QCOMPARE(m_fixture->wizard->CurrentStep(), 1);
        QCOMPARE(m_fixture->wizard->focusWidget(), Box(m_fixture->wizard, focus));
        QVERIFY(m_fixture->link.Server().Requests().isEmpty());
    }

    // The server refuses the password: its lines explain, the password is
    // masked, the log is offered; going back hides the offer again and
    // neither checks nor sends.
    void serverRefusesThePassword()
    {
        frmSetup *wizard = m_fixture->wizard;
        ScriptedMessagePresenter boxes;
        m_fixture->Connect(PartyId, u"Wrong2016"_s);
        QCOMPARE(Texts(boxes), QStringList{NotConnected});
        QCOMPARE(wizard->CurrentStep(), 1);
        QCOMPARE(
            m_fixture->Progress(),
            (QStringList{u"Begining communication test with QUARN service"_s,
                         u"The user name or password could not be matched on the QUARN "
                         "service"_s,
                         u"Check that the user name and password that you entered is the one "
                         "we supplied you with"_s,
                         u"The user name & password being used are: QUARN-PARTY, **********"_s}));
        QVERIFY(Find<QPushButton>(wizard, u"cmdShowLog"_s)->isVisible());
        QVERIFY(Find<QPushButton>(wizard, u"cmdNextFinsh"_s)->isEnabled());
        // The account is kept as typed, for the next attempt.
        QuarnParameters account;
        account.SetDataSource(m_fixture->screen.database);
        account.Load();
        QCOMPARE(account.UserName(), PartyId);

        // The right password, typed over the wrong one, goes on.
        QLineEdit *password = Box(wizard, u"txtIEPassword"_s);
        password->selectAll();
        password->insert(PartyPassword);
        Click(wizard, u"cmdNextFinsh"_s);
        QCOMPARE(Texts(boxes), QStringList{NotConnected});
        QCOMPARE(wizard->CurrentStep(), 2);
        Click(wizard, u"cmdBack"_s);

        m_fixture->link.Server().ClearRequests();
        Box(wizard, u"txtIEUserID"_s)->clear();
        Click(wizard, u"cmdBack"_s);
        QCOMPARE(wizard->CurrentStep(), 0);
        QVERIFY(Find<QPushButton>(wizard, u"cmdShowLog"_s)->isHidden());
        QVERIFY(m_fixture->link.Server().Requests().isEmpty());
        QCOMPARE(boxes.Boxes().size(), 1);
    }

    // The right credentials: the three exchanges, each told in the list,
    // and the downloaded enquirer on the next step; its name becomes the
    // company name at once.
    void rightCredentialsReachTheEnquirers()
    {
        frmSetup *wizard = m_fixture->wizard;
        ScriptedMessagePresenter boxes;
        m_fixture->Connect();
        QCOMPARE(Texts(boxes), QStringList());
        QCOMPARE(wizard->CurrentStep(), 2);
        QCOMPARE(
            m_fixture->SentTypes(),
            (QStringList{
                u"CommsTest"_s, u"SeedVQ7CtrlRef"_s, u"SeedDebCtrlRef"_s, u"EnquirerRequest"_s}));
        const QStringList progress = m_fixture->Progress();
        QCOMPARE(progress.mid(0, 5),
                 (QStringList{u"Begining communication test with QUARN service"_s,
                              u"Communication test completed"_s,
                              QString(),
                              u"Seeding control reference"_s,
                              u"Control references seeded successfully"_s}));
        QCOMPARE(progress.constLast(), u"1 Enquirers obtained"_s);
        // Lines of the start, end and detail levels stay out of the list.
        QVERIFY(!progress.contains(u"Seeding Control References"_s));
        QVERIFY(!progress.contains(u"Quarn Communication Test"_s));

        QCOMPARE(Find<QLabel>(wizard, u"lblEnquirerName"_s)->text(), u"Acme Parking"_s);
        QCOMPARE(Find<QLabel>(wizard, u"lblEnquirerId"_s)->text(), u"AB123"_s);
        QCOMPARE(Find<QLabel>(wizard, u"lblIntermediaryId"_s)->text(), u"INT1"_s);
        QVERIFY(Find<QComboBox>(wizard, u"cboReasonForEnquiry"_s)->isVisible());
        QCOMPARE(QueryValue(*m_fixture->screen.database, "SELECT Party_Name FROM System_Parameters")
                     .toString(),
                 u"Acme Parking"_s);

        // Back checks nothing and sends nothing; Next sends all three again.
        Click(wizard, u"cmdBack"_s);
        QCOMPARE(wizard->CurrentStep(), 1);
        QCOMPARE(m_fixture->link.Server().Requests().size(), 4);
        Click(wizard, u"cmdNextFinsh"_s);
        QCOMPARE(wizard->CurrentStep(), 2);
        QCOMPARE(m_fixture->link.Server().Requests().size(), 8);
    }

    // The enquirers step keeps its place until the folders are given, then
    // saves them and the chosen default reason.
    void enquirerSettingsAreCheckedAndSaved()
    {
        frmSetup *wizard = m_fixture->wizard;
        m_fixture->Connect();
        ScriptedMessagePresenter boxes;
        Click(wizard, u"cmdNextFinsh"_s);
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(wizard->CurrentStep(), 2);

        QComboBox *reasons = List(wizard, u"cboReasonForEnquiry"_s);
        reasons->setFocus();
        Choose(reasons, 1);
        QTest::keyClicks(Box(wizard, u"txtEnqFolder(0)"_s), m_fixture->folders.filePath(u"in"_s));
        QTest::keyClicks(Box(wizard, u"txtEnqFolder(1)"_s), m_fixture->folders.filePath(u"out"_s));
        boxes.Clear();
        Click(wizard, u"cmdNextFinsh"_s);
        QCOMPARE(Texts(boxes), QStringList());
        QCOMPARE(wizard->CurrentStep(), 3);
        auto &database = *m_fixture->screen.database;
        QCOMPARE(QueryColumn(database, "SELECT ImportFolder || '|' || ExportFolder FROM ENQUIRER"),
                 QStringList{m_fixture->folders.filePath(u"in"_s) + u"|"_s
                             + m_fixture->folders.filePath(u"out"_s)});
        QCOMPARE(
            QueryColumn(database, "SELECT EnquiryCode FROM ENQUIRY_REASON WHERE IsDefault <> 0"),
            QStringList{u"02TR"_s});
    }

    // The users step: the shipped administrator is pointed out and can be
    // given a new password there; the users are listed and added through
    // the user editor.
    void usersStep()
    {
        frmSetup *wizard = m_fixture->wizard;
        m_fixture->ReachUsers();
        QCOMPARE(wizard->CurrentStep(), 3);
        QVERIFY(Find<QLabel>(wizard, u"lblAddUsersNewInstall"_s)->isVisible());
        QVERIFY(Find<QLabel>(wizard, u"lblAddUserUpgrade"_s)->isHidden());
        QVERIFY(Find<QWidget>(wizard, u"fraAdminPassword"_s)->isVisible());
        QListWidget *users = Find<QListWidget>(wizard, u"lstUsers"_s);
        QCOMPARE(Lines(users).size(), 2);

        WhenModalShown<frmEditUser>([](frmEditUser *editor) {
            Box(editor, u"txtUserName"_s)->setText(u"CLERK"_s);
            Box(editor, u"txtPassword"_s)->setText(u"Clerk2016"_s);
            Box(editor, u"txtConfirmPassword"_s)->setText(u"Clerk2016"_s);
            Box(editor, u"txtDescription"_s)->setText(u"Counter"_s);
            auto *enquirers = Find<QListWidget>(editor, u"lstEnquirers"_s);
            enquirers->item(0)->setCheckState(Qt::Checked);
            Click(editor, u"cmdOk"_s);
        });
        Click(wizard, u"cmdAddUser"_s);
        QCOMPARE(Lines(users).size(), 3);
        QVERIFY(m_fixture->screen.Reloaded(u"CLERK"_s));

        // Unmatched new passwords keep the step.
        ScriptedMessagePresenter boxes;
        Box(wizard, u"txtAdminPassword"_s)->setText(u"Admin2016"_s);
        Box(wizard, u"txtAdminConfirmPassword"_s)->setText(u"Admin2017"_s);
        Click(wizard, u"cmdNextFinsh"_s);
        QCOMPARE(Texts(boxes), QStringList{u"Password does not match the confirmed password"_s});
        QCOMPARE(wizard->CurrentStep(), 3);
    }

    // The new password of the shipped administrator, however many keys are
    // typed, is one the log-on takes whole, or the step refuses it. The
    // boxes show an asterisk for each character, as the log-on's does.
    void shippedUserPasswordLengths_data() { AddPasswordLengthRows(); }
    void shippedUserPasswordLengths()
    {
        QFETCH(int, length);
        const QString keys = PasswordKeys(length);
        frmSetup *wizard = m_fixture->wizard;
        m_fixture->ReachUsers();
        for (const QString &name :
             {u"txtIEPassword"_s, u"txtAdminPassword"_s, u"txtAdminConfirmPassword"_s}) {
            QLineEdit *box = Box(wizard, name);
            QCOMPARE(box->echoMode(), QLineEdit::Password);
            QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box),
                     int(u'*'));
        }
        QTest::keyClicks(Box(wizard, u"txtAdminPassword"_s), keys);
        QTest::keyClicks(Box(wizard, u"txtAdminConfirmPassword"_s), keys);
        ScriptedMessagePresenter boxes;
        Click(wizard, u"cmdNextFinsh"_s);
        if (wizard->CurrentStep() == frmSetup::UsersStep) {
            QVERIFY(!boxes.Boxes().isEmpty());
            QVERIFY(m_fixture->screen.Reloaded(AdminName)->CheckPassword(ShippedPassword));
            return;
        }
        QCOMPARE(Texts(boxes), QStringList());
        QVERIFY(LogonAccepts(m_fixture->screen.database, AdminName, keys));
    }

    // Finish: the company name is required; while the administrator has the
    // shipped password setup does not end and the users step is shown
    // again; with a new one, set-up is complete, the install mode and the
    // interactive mode are saved, and the main menu opens.
    void finish()
    {
        SetupFixture &f = *m_fixture;
        f.ReachUsers();
        Click(f.wizard, u"cmdNextFinsh"_s); // without a new password
        QCOMPARE(f.wizard->CurrentStep(), 4);
        QCOMPARE(Find<QPushButton>(f.wizard, u"cmdNextFinsh"_s)->text(), u"&Finish"_s);
        QCOMPARE(Box(f.wizard, u"txtPartyName"_s)->text(), u"Acme Parking"_s);

        ScriptedMessagePresenter boxes;
        Box(f.wizard, u"txtPartyName"_s)->clear();
        Click(f.wizard, u"cmdNextFinsh"_s);
        QCOMPARE(Texts(boxes), QStringList{u"You must have a Company Name"_s});
        QCOMPARE(f.wizard->CurrentStep(), 4);

        boxes.Clear();
        Box(f.wizard, u"txtPartyName"_s)->setText(u"Acme Group"_s);
        Click(f.wizard, u"cmdNextFinsh"_s);
        QCOMPARE(Texts(boxes),
                 QStringList{u"The user Admin still has the password this program was shipped "
                             "with.\rGive it a new password in the Add Users step before you "
                             "finish the setup."_s});
        QCOMPARE(f.wizard->CurrentStep(), 3);
        QVERIFY(!f.SetupComplete());

        Box(f.wizard, u"txtAdminPassword"_s)->setText(u"Admin2016"_s);
        Box(f.wizard, u"txtAdminConfirmPassword"_s)->setText(u"Admin2016"_s);
        Click(f.wizard, u"cmdNextFinsh"_s);
        QVERIFY(f.wizard->findChild<QWidget *>(u"fraAdminPassword"_s)->isHidden());
        const auto admin = f.screen.Reloaded(AdminName);
        QVERIFY(admin->CheckPassword(u"Admin2016"_s));
        QVERIFY(!admin->CheckPassword(ShippedPassword));
        QVERIFY(CurrentUser->CheckPassword(u"Admin2016"_s));

        Box(f.wizard, u"txtPartyName"_s)->setText(u"Acme Group"_s);
        Find<QRadioButton>(f.wizard, u"optInstalMode(1)"_s)->setChecked(true);
        boxes.Clear();
        Click(f.wizard, u"cmdNextFinsh"_s);
        QCOMPARE(Texts(boxes), QStringList());
        QVERIFY(!f.wizard || !IsFormLoaded(u"frmSetup"_s));
        QVERIFY(IsFormLoaded(u"frmMenu"_s));
        QVERIFY(f.SetupComplete());
        QCOMPARE(
            QueryValue(*f.screen.database, "SELECT Party_Name FROM System_Parameters").toString(),
            u"Acme Group"_s);
        const ApplicationSettings &settings = ApplicationSettings::Instance();
        QCOMPARE(settings.ProgramInstallMode(), InstallMode::Server);
        QCOMPARE(settings.ProgramRunningMode(), RunningMode::Interactive);
        QVERIFY(!CurrentDatabase->IsSingleUserConnection());
        QVERIFY(FileContents(ProgramSettingsFile()).contains("ProgramInstallMode=2"));
        // Unattended runs log on with a new password that only the settings
        // file holds, enciphered.
        const QString scheduler = settings.AutoExecutePassword();
        QCOMPARE(scheduler.size(), 15);
        QVERIFY(f.screen.Reloaded(u"AUTOEXECUTE"_s)->CheckPassword(scheduler));
        QVERIFY(!FileContents(ProgramSettingsFile()).contains(scheduler.toUtf8()));
    }

    // Several copies may run on one folder: once another has completed the
    // set-up, Finish says so and writes nothing, the second time too.
    void finishAfterAnotherCopyCompletedTheSetUpIsRefused()
    {
        SetupFixture &f = *m_fixture;
        f.ReachUsers();
        Box(f.wizard, u"txtAdminPassword"_s)->setText(u"Admin2016"_s);
        Box(f.wizard, u"txtAdminConfirmPassword"_s)->setText(u"Admin2016"_s);
        Click(f.wizard, u"cmdNextFinsh"_s);
        QCOMPARE(f.wizard->CurrentStep(), 4);
        Box(f.wizard, u"txtPartyName"_s)->setText(u"Acme Group"_s);
        f.screen.database->Execute("UPDATE System_Parameters SET SetupComplete = 1, "
                                   "Party_Name = 'Set Up Elsewhere'");
        const QStringList rows = DatabaseDump(*f.screen.database);
        const QByteArray settings = FileContents(ProgramSettingsFile());

        ScriptedMessagePresenter boxes;
        for (int finish = 0; finish < 2; ++finish) {
            Click(f.wizard, u"cmdNextFinsh"_s);
            QCOMPARE(f.wizard->CurrentStep(), 4);
        }
        const QString refusal = u"Cannot complete setup because:\rAnother copy of Quarn has "
                                "completed the set-up since this one began it. This copy has "
                                "changed nothing: close its set-up (Cancel, then Yes) and start "
                                "Quarn again, which opens Quarn as that copy set it up."_s;
        QCOMPARE(Texts(boxes), (QStringList{refusal, refusal}));
        QCOMPARE(DatabaseDump(*f.screen.database), rows);
        QCOMPARE(FileContents(ProgramSettingsFile()), settings);
        QVERIFY(!IsFormLoaded(u"frmMenu"_s));
    }

    // On an installation taken over from the predecessor, Finish converts
    // its schedules; when set-up cannot be saved, the take-over stays
    // waiting with its backups, and the next Finish completes it.
    void finishSettlesTheTakeOverOnlyWithSetup()
    {
        SetupFixture &f = *m_fixture;
        ApplicationSettings &settings = ApplicationSettings::Instance();
        settings.SetV2UpgradeResult(2);
        settings.Apply();
        const QString settingsBackup = ProgramSettingsFile() + u".V3BAK"_s;
        const QString databaseBackup = ProgramFolderFile(u"Quarn.MDB.V3BAK"_s);
        WriteFileContents(settingsBackup, "settings backup");
        WriteFileContents(databaseBackup, "database backup");
        f.ReachUsers();
        QVERIFY(Find<QLabel>(f.wizard, u"lblAddUserUpgrade"_s)->isVisible());
        QVERIFY(Find<QLabel>(f.wizard, u"lblAddUsersNewInstall"_s)->isHidden());
        Box(f.wizard, u"txtAdminPassword"_s)->setText(u"Admin2016"_s);
        Box(f.wizard, u"txtAdminConfirmPassword"_s)->setText(u"Admin2016"_s);
        Click(f.wizard, u"cmdNextFinsh"_s);

        f.screen.database->Execute("CREATE TRIGGER refuse BEFORE UPDATE ON System_Parameters "
                                   "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
        ScriptedMessagePresenter boxes;
        Click(f.wizard, u"cmdNextFinsh"_s);
        QCOMPARE(boxes.Boxes().size(), 1);
        QVERIFY(boxes.Boxes().at(0).text.startsWith(u"Cannot complete setup because:\r"_s));
        QCOMPARE(f.wizard->CurrentStep(), 4);
        QVERIFY(!f.SetupComplete());
        QCOMPARE(settings.V2UpgradeResult(), 2);
        QVERIFY(QFile::exists(settingsBackup));
        QVERIFY(QFile::exists(databaseBackup));

        f.screen.database->Execute("DROP TRIGGER refuse");
        boxes.Clear();
        Click(f.wizard, u"cmdNextFinsh"_s);
        QCOMPARE(Texts(boxes), QStringList());
        QVERIFY(f.SetupComplete());
        QVERIFY(FileContents(ProgramSettingsFile()).contains("V2UpgradeResult=1"));
        QVERIFY(!QFile::exists(settingsBackup));
        QVERIFY(!QFile::exists(databaseBackup));
        QCOMPARE(QueryValue(*f.screen.database,
                            "SELECT RunAtID FROM SCHEDULER WHERE "
                            "ScheduleID='HCOMMS'")
                     .toInt(),
                 2);
    }

    // Cancel asks first; the way back to the predecessor is offered only
    // while a take-over waits. The close box ends at once.
    void cancel_data()
    {
        QTest::addColumn<int>("upgradeResult");
        QTest::addColumn<QStringList>("questions");
        const QString stop = u"Quarn Client cannot be run until the setup has been completed.\rDo "
                             "you want to stop now?"_s;
        QTest::newRow("settled") << 1 << QStringList{stop};
        QTest::newRow("take-over-waiting")
            << 2 << QStringList{stop, u"Do you want to return to the previous version?"_s};
    }
    void cancel()
    {
        QFETCH(int, upgradeResult);
        QFETCH(QStringList, questions);
        ApplicationSettings::Instance().SetV2UpgradeResult(
            static_cast<std::int16_t>(upgradeResult));
        ScriptedMessagePresenter boxes;
        Click(m_fixture->wizard, u"cmdCancel"_s);
        QCOMPARE(Texts(boxes), QStringList{questions.at(0)});
        QVERIFY(IsFormLoaded(u"frmSetup"_s));

        boxes.Clear();
        boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        boxes.ScriptAnswer(MsgBoxAnswer::No);
        Click(m_fixture->wizard, u"cmdCancel"_s);
        QCOMPARE(Texts(boxes), questions);
        QVERIFY(!IsFormLoaded(u"frmSetup"_s));
        QVERIFY(!m_fixture->SetupComplete());
    }
    void closeBoxEndsAtOnce()
    {
        ScriptedMessagePresenter boxes;
        QVERIFY(m_fixture->wizard->close());
        QCOMPARE(boxes.Boxes().size(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!IsFormLoaded(u"frmSetup"_s));
    }

private:
    std::unique_ptr<SetupFixture> m_fixture;
};

QUARN_TEST_MAIN(tst_frmSetup)
#include "tst_frmSetup.moc"
