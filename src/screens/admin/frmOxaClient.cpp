/*
 * Asks how this installation is to run and, for a client, which shared database it uses.
 * AskClientInstallMode loads the form, prepares it, shows it modal and reads the mode afterwards.
 * The OK handler turns the checked option into a mode, tests the database for a client and saves
 * the settings; only then does it set m_installMode, so the opener gets NotChosen unless the save
 * succeeded. Escape and the close box both pass through closeEvent, which asks before giving up.
 * TestDatabase does not depend on the form and tells the user about each failure itself.
 */
#include "screens/admin/frmOxaClient.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "foundation/FormUtilities.h"
#include "foundation/Utils.h"
#include "foundation/basCommonDlg.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/ProgramFolder.h"
#include "screens/control/ControlArrays.h"
#include "screens/operator/CentreOnOwner.h"
#include "store/CDataBase.h"
#include "store/DatabaseInitialisation.h"
#include "store/SysParameters.h"
#include "ui_frmOxaClient.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QPointer>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// The values follow the numbers in the names of the option buttons and so start at 1.
enum OptionIndex { StandaloneOption = 1, ServerOption = 2, ClientOption = 3 };

// True when the two paths name one file: the same file once links and
// relative parts are resolved, or, for a file that cannot be resolved, the
// same text without regard to case.
bool SameDatabaseFile(const QString &first, const QString &second)
{
    const QFileInfo firstFile(first);
    const QFileInfo secondFile(second);
    const QString firstCanonical = firstFile.canonicalFilePath();
    const QString secondCanonical = secondFile.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so one missing file is enough to
    // fall back to comparing the absolute paths as text. There, /data/Quarn.MDB and
    // /data/quarn.mdb count as the same file.
    if (!firstCanonical.isEmpty() && !secondCanonical.isEmpty())
        return firstCanonical == secondCanonical;
    return firstFile.absoluteFilePath().compare(secondFile.absoluteFilePath(), Qt::CaseInsensitive)
           == 0;
}

} // namespace

frmOxaClient::frmOxaClient(QWidget *owner)
    : QDialog(owner,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
    , ui(std::make_unique<Ui::frmOxaClient>())
{
    ui->setupUi(this);
    // Listed in the order of OptionIndex; option 1 stands at position 0, hence the index - 1
    // below.
    const QList<QRadioButton *> options{
        ui->optInstalMode_1, ui->optInstalMode_2, ui->optInstalMode_3};
    NameControlArrays(this);
    setObjectName(u"frmOxaClient"_s);
    // A fixed dialog of the size its texts need at this width; the path row
    // keeps its room while hidden, so choosing CLIENT moves nothing.
    for (QWidget *control : {static_cast<QWidget *>(ui->lblServerLocation),
                             static_cast<QWidget *>(ui->txtDatabaseLocation),
                             static_cast<QWidget *>(ui->cmdBrowse),
                             static_cast<QWidget *>(ui->cmdTestConnection)}) {
        QSizePolicy policy = control->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        control->setSizePolicy(policy);
    }
    constexpr int DialogWidth = 588;
    // The height is what the layout needs at a width of 588. It is taken after the path row has
    // been told to keep its room, and before that row is hidden at the end of the constructor.
    setFixedSize(DialogWidth, layout()->totalHeightForWidth(DialogWidth));

    // The index is captured by value because each handler runs long after the loop has ended.
    for (int index = StandaloneOption; index <= ClientOption; ++index)
        connect(options.at(index - 1), &QRadioButton::clicked, this, [this, index] {
            optInstalMode_Click(index);
        });
    // The box selects its whole text on the focus, whatever the settings say.
    ui->txtDatabaseLocation->installEventFilter(this);
    connect(ui->cmdBrowse, &QPushButton::clicked, this, &frmOxaClient::cmdBrowse_Click);
    connect(
        ui->cmdTestConnection, &QPushButton::clicked, this, &frmOxaClient::cmdTestConnection_Click);
    connect(ui->cmdOk, &QPushButton::clicked, this, &frmOxaClient::cmdOk_Click);
    // Hides the path row to begin with. It sets only what is visible and does not check an option.
    optInstalMode_Click(StandaloneOption);
}

// Defined where Ui::frmOxaClient is complete, as the unique_ptr needs it to delete the object.
frmOxaClient::~frmOxaClient() = default;

// With false there is nothing to do, since the constructor has already put the form in that state.
void frmOxaClient::InitialiseForm(bool allowClientConfigOnly)
{
    if (!allowClientConfigOnly)
        return;
    ui->optInstalMode_1->setEnabled(false);
    ui->optInstalMode_2->setEnabled(false);
    ui->optInstalMode_3->setChecked(true);
    // setChecked does not send clicked, so the handler has to be called by hand to show the path
    // row.
    optInstalMode_Click(ClientOption);
}

// The focus event is only observed and still goes on to the box. The selection waits in the event
// queue, and the QPointer covers a box that is destroyed before its turn comes.
bool frmOxaClient::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->txtDatabaseLocation && event->type() == QEvent::FocusIn) {
        // After the click that gave the focus has placed the caret.
        QPointer<QLineEdit> box = ui->txtDatabaseLocation;
        QMetaObject::invokeMethod(
            this,
            [box] {
                if (box)
                    SelectText(box, true, false);
            },
            Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void frmOxaClient::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    CentreOnOwner(this, parentWidget());
}

// The argument decides, not the state of the buttons, so the caller must check the matching button
// itself where no click did so.
void frmOxaClient::optInstalMode_Click(int index)
{
    const bool client = index == ClientOption;
    ui->lblServerLocation->setVisible(client);
    ui->txtDatabaseLocation->setVisible(client);
    ui->cmdBrowse->setVisible(client);
    ui->cmdTestConnection->setVisible(client);
}

void frmOxaClient::cmdBrowse_Click()
{
    try {
        const QString chosen =
            ShowOpenFile(windowTitle(),
                         u"Browse for database"_s,
                         ui->txtDatabaseLocation->text(),
                         {{u"Quarn Database"_s, u"Quarn.MDB"_s}, {u"All databases"_s, u"*.mdb"_s}});
        // An empty result leaves the path that was there.
        if (!chosen.isEmpty())
            ui->txtDatabaseLocation->setText(chosen);
    } catch (...) {
        TellUserWarning(u"Unable to browse for the database:"_s, CurrentAppError().Description());
    }
}

void frmOxaClient::cmdTestConnection_Click()
{
    TestDatabaseInBox(true);
}

// The trimmed text is written back to the box, so the path that cmdOk_Click later saves from the
// box is exactly the one tested.
bool frmOxaClient::TestDatabaseInBox(bool showSuccess)
{
    ui->txtDatabaseLocation->setText(ui->txtDatabaseLocation->text().trimmed());
    return TestDatabase(ui->txtDatabaseLocation->text(), showSuccess);
}

// For a client the database is tested before any setting is touched. A refusal returns with the
// dialog still open and m_installMode unchanged.
void frmOxaClient::cmdOk_Click()
{
    try {
        // The choice counts once it is saved; the opener reads it then.
        Quarn::InstallMode chosen = InstallMode::NotChosen;
        if (ui->optInstalMode_1->isChecked())
            chosen = InstallMode::Standalone;
        else if (ui->optInstalMode_2->isChecked())
            chosen = InstallMode::Server;
        else if (ui->optInstalMode_3->isChecked())
            chosen = InstallMode::Client;

        ApplicationSettings &settings = ApplicationSettings::Instance();
        if (chosen == InstallMode::Client) {
            // Tests the text before trimming. A path of blanks only gets past this point and is
            // refused by TestDatabase once it has been trimmed to nothing.
            if (ui->txtDatabaseLocation->text().isEmpty()) {
                TellUser(u"You must enter the path and filename of the database this program is "
                         "going to share"_s,
                         QString(),
                         MsgBoxStyle::Information);
                return;
            }
            // TestDatabase has already told the user the reason, so nothing is added here.
            if (!TestDatabaseInBox(false))
                return;
            settings.SetDatabase(ui->txtDatabaseLocation->text());
        }
        settings.SetProgramInstallMode(chosen);
        settings.Apply();
        // Set after Apply, so a failed save leaves the mode at NotChosen and the dialog open.
        m_installMode = chosen;
        accept();
    } catch (...) {
        TellUserError(u"Unable to save the install mode:"_s, CurrentAppError().Description());
    }
}

// QDialog would hide the dialog at once on Escape; going through close brings up the question in
// closeEvent.
void frmOxaClient::reject()
{
    close();
}

void frmOxaClient::closeEvent(QCloseEvent *event)
{
    // Unloading by the program hides the window without a close event; only
    // the user's closing asks.
    const MsgBoxAnswer answer = AskUser(u"If you do not select a type of install the setup "
                                        "process will end"_s,
                                        u"Do you want to end the setup?"_s,
                                        MsgBoxStyle::YesNo,
                                        MsgBoxAnswer::No);
    if (answer != MsgBoxAnswer::Yes) {
        event->ignore();
        return;
    }
    // Ends the modal loop through done instead of the base closeEvent, which would call reject and
    // so lead back to close.
    m_installMode = InstallMode::NotChosen;
    event->accept();
    done(QDialog::Rejected);
}

// Goes from cheap checks to costly ones: a path is given, the file exists, it is not the database
// in use, it can be opened, its system information can be read. The result is true only if the
// set-up is complete as well.
bool TestDatabase(const QString &path, bool showSuccess)
{
    if (path.isEmpty()) {
        TellUser(u"You must specify a database."_s, QString(), MsgBoxStyle::Information);
        return false;
    }
    // Found as start-up finds the database the settings name.
    QString file = ResolveAppPath(path);
    // Where file names are case-sensitive, a typed quarn.mdb misses a file called Quarn.MDB, so
    // the folder is searched for the name in any letter case. A path that ends in a separator has
    // no file name and skips the search.
    if (const QFileInfo named(file); !named.exists() && !named.fileName().isEmpty()) {
        const QString anyCase = FileInFolderAnyCase(named.path(), named.fileName());
        if (QFileInfo::exists(anyCase))
            file = anyCase;
    }
    if (!FileExists(file, true)) {
        TellUser(
            u"You must specify a valid QUARN database."_s, QString(), MsgBoxStyle::Information);
        return false;
    }
    // Compared after the path has been resolved, so another spelling of the current database is
    // recognised too.
    if (SameDatabaseFile(file, DatabasePath())) {
        TellUser(u"You cannot connect to the database you are already using."_s,
                 QString(),
                 MsgBoxStyle::Information);
        return false;
    }

    // The test uses a connection of its own, which leaves CurrentDatabase out of it.
    auto database = std::make_shared<CDataBase>();
    database->SetConnectionParams(
        file, u"Microsoft.Jet.OLEDB.4.0"_s, QString(), QString(), QString());
    SysParameters parameters;
    // Connecting and reading are tried separately because they fail with different messages: the
    // first means that the file could not be opened, the second that its contents could not be
    // understood.
    try {
        parameters.SetDataSource(database);
    } catch (...) {
        TellUserWarning(u"Unable to connect to the database that you specified."_s,
                        CurrentAppError().Description());
        return false;
    }
    try {
        parameters.Load();
    } catch (...) {
        TellUserWarning(u"Unable to read database system information - is this an older version "
                        "of the database ?."_s,
                        CurrentAppError().Description());
        return false;
    }
    // Read while the connection is still open.
    const bool setUp = parameters.IsSetupComplete();
    if (!setUp)
        TellUser(u"The database has not been setup yet."_s,
                 u"Install this program as a SERVER first and then add the CLIENT programs"_s,
                 MsgBoxStyle::Exclamation);
    database->Disconnect();
    // Success is told only of a database that can be used.
    if (showSuccess && setUp)
        TellUser(u"Connected successfully."_s, QString(), MsgBoxStyle::Information);
    return setUp;
}

InstallMode AskClientInstallMode(bool allowClientConfigOnly, QWidget *owner)
{
    QPointer<QWidget> loaded = LoadForm(u"frmOxaClient"_s, owner);
    auto *dialog = qobject_cast<frmOxaClient *>(loaded.data());
    // Covers both no form and a form of another class; it is unloaded before the error is raised,
    // so none is left behind.
    if (!dialog) {
        UnloadForm(loaded);
        throw AppError(AppErrorBase, u"The client-database dialog could not be opened."_s);
    }
    dialog->InitialiseForm(allowClientConfigOnly);
    ShowFormModal(dialog);
    // The form may be destroyed while it is shown. The QPointer is tested before the plain dialog
    // pointer is used, and a form that is gone counts as NotChosen.
    const InstallMode chosen = loaded ? dialog->InstallMode() : InstallMode::NotChosen;
    UnloadForm(loaded);
    return chosen;
}

} // namespace Quarn
