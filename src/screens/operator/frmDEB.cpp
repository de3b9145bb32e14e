/*
 * Lists the debit statements of the user's enquirers, shows the selected one in full, and prints
 * them or exports them to a file. InitialiseForm loads the list and must run before the first
 * show, which selects a row and fills the detail boxes once; after that each change of row reads
 * its statement again from the database. The grid's model is filled from m_statements, and
 * m_shownStatement holds the statement last loaded for display, which printing receives. While
 * m_filling is set, changes of row made by the code itself are ignored.
 */
#include "screens/operator/frmDEB.h"

#include "batch/DebitStatementExport.h"
#include "batch/ExportFields.h"
#include "batch/ImportWindows.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/DateText.h"
#include "foundation/FormUtilities.h"
#include "foundation/LoggingGlobals.h"
#include "foundation/MoneyText.h"
#include "foundation/PreservePointer.h"
#include "foundation/ScreenAtWork.h"
#include "foundation/basDiskFunctions1.h"
#include "printing/HelpConstants.h"
#include "printing/PrintTypeChooser.h"
#include "records/DebitStatement.h"
#include "records/ListFilters.h"
#include "records/VQ3Enquiries.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "screens/operator/EnquirerPicker.h"
#include "screens/operator/ExportToChosenFile.h"
#include "screens/operator/ScreenWindow.h"
#include "screens/operator/StatementDisplay.h"
#include "screens/operator/StatementListModel.h"
#include "screens/operator/StoredLengths.h"
#include "screens/operator/frmMenu.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"
#include "ui_frmDEB.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

QString DateBox(const QDate &date)
{
    return date.isValid() ? GeneralDateText(QDateTime(date, QTime(0, 0))) : QString();
}

QString DateTimeBox(const QDateTime &moment)
{
    return moment.isValid() ? GeneralDateText(moment) : QString();
}

// An invalid QDate put into a QVariant would still make a valid variant, so a missing end of the
// period is passed as an empty one.
QVariant PeriodDay(const QDate &date)
{
    return date.isValid() ? QVariant(date) : QVariant();
}

} // namespace

frmDEB::frmDEB(QWidget *owner)
    : QDialog(owner, ScreenWindowFlags())
    , ui(std::make_unique<Ui::frmDEB>())
    , m_model(new StatementListModel(this))
    , m_fileDialog(std::make_unique<CommonDialog>(this))
{
    ui->setupUi(this);
    setObjectName(u"frmDEB"_s);
    setModal(false);
    setWindowIcon(MainWindowIcon());
    StyleBanner(ui->imgBanner);

    QTableView *grid = ui->grdDEB;
    grid->setModel(m_model);
    ConfigureListGrid(grid);
    grid->setColumnHidden(StatementListModel::KeyColumn, true);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Gives the empty grid its headings before anything has been loaded.
    m_model->Replace(StatementListHeadings(QString()), m_statements);

    connect(
        grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &frmDEB::grdDEB_HeadingClick);
    // Has to come after setModel, which gives the view a new selection model; a connection made
    // earlier would be to the wrong object.
    connect(grid->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            this,
            &frmDEB::grdDEB_SelChange);
    connect(ui->cmdPrint, &QPushButton::clicked, this, &frmDEB::cmdPrint_Click);
    connect(ui->cmdExport, &QPushButton::clicked, this, &frmDEB::cmdExport_Click);
    connect(ui->cmdReturn, &QPushButton::clicked, this, &QWidget::close);
    // Both buttons stay off until InitialiseForm has counted the statements, and remain off if its
    // loading fails before that.
    ui->cmdPrint->setEnabled(false);
    ui->cmdExport->setEnabled(false);
}

frmDEB::~frmDEB() = default;

// Replaces the dialog made in the constructor and takes ownership of the new one. It must not be
// null, because ChooseAndExportFile dereferences it without a test.
void frmDEB::SetFileDialog(std::unique_ptr<CommonDialog> dialog)
{
    m_fileDialog = std::move(dialog);
}

void frmDEB::InitialiseForm()
{
    LockDisplayFields(this);
    namespace Length = StoredLength;
    const std::initializer_list<std::pair<QLineEdit *, int>> boxes{
        {ui->txtWhenPrepared, Length::DateAndTime},
        {ui->txtWhenReceived, Length::DateAndTime},
        {ui->txtDEBSTAReference, Length::DebstaReference},
        {ui->txtEnquirerName, Length::EnquirerName},
        {ui->txtIssueDate, Length::Date},
        {ui->txtTransactionDate, Length::Date},
        {ui->txtPeriodStart, Length::Date},
        {ui->txtPeriodEnd, Length::Date},
        {ui->txtTPAccountNumber, Length::BankAccountNumber},
        {ui->txtTORVAccountNumber, Length::BankAccountNumber},
        {ui->txtTPAccountName, Length::BankAccountName},
        {ui->txtTORVAccountName, Length::BankAccountName},
        {ui->txtTPAccountSortCode, Length::BankSortCode},
        {ui->txtTORVAccountSortCode, Length::BankSortCode}};
    for (const auto &[box, length] : boxes)
        FitToStoredLength(box, length);
    StartAtSize(this, size());
    try {
        // The order matters: the permitted ids are read from the user once loaded, and FillUpGrid
        // needs both them and the data source. The buttons come last because they depend on the
        // filled list. A failure in any step is reported and the screen stays open.
        CurrentUser->Load();
        m_permittedIds = EnquirerIdsFromText(CurrentUser->Enquirers()->GetEnquirerIdsAsString());
        m_statements.SetDataSource(CurrentDatabase,
                                   ApplicationSettings::Instance().RunInTestMode());
        FillUpGrid(QString());
        ui->cmdPrint->setEnabled(m_statements.Count() > 0);
        UpdateExportButton();
    } catch (...) {
        TellUserError(u"Error reported loading the Debit Statements screen"_s,
                      CurrentAppError().Description());
    }
    SetFormHelpContext(this, HelpContext::DebitStatements);
}

// Counts the exportable statements rather than the listed ones, so a list can be printable with
// nothing to export. It is called again after an export, which may have changed the count.
void frmDEB::UpdateExportButton()
{
    ui->cmdExport->setEnabled(m_statements.CountExportable(m_permittedIds) > 0);
}

void frmDEB::FillUpGrid(const QString &sortOrder)
{
    PreservePointer pointer;
    pointer.SetHourGlass(this);
    const StatementHeadings headings = StatementListHeadings(sortOrder);
    m_filling = true;
    // Clears the flag even when the load throws; left set, it would make grdDEB_SelChange ignore
    // every later selection.
    const auto filled = qScopeGuard([this] { m_filling = false; });
    // The grid is emptied before the load, so it doesn't go on showing rows whose statements have
    // been cleared. If the load throws, it stays empty under the new headings.
    m_statements.Clear();
    m_model->Replace(headings, m_statements);
    m_statements.Load(m_permittedIds, sortOrder);
    m_model->Replace(headings, m_statements);
    ui->grdDEB->setCurrentIndex(m_model->index(0, StatementListModel::FromColumn));
}

// Gives row 0 when no row is current, even in an empty grid, so the result alone doesn't prove
// that there is a statement.
int frmDEB::SelectedRow() const
{
    const QModelIndex current = ui->grdDEB->currentIndex();
    return current.isValid() ? current.row() : 0;
}

// Goes from the current row to its key, from the key to the statement in the list, and then loads
// that statement afresh. Each failure is told to the operator here and returned as null, so the
// caller need not report it again.
std::shared_ptr<DebitStatement> frmDEB::GetSelectedStatement()
{
    const QString key = m_model->KeyAt(SelectedRow());
    const std::shared_ptr<DebitStatement> statement = m_statements.Find(key);
    if (!statement) {
        TellUserWarning(u"Cannot find the selected Debit Statement ("_s + key + u")"_s);
        return nullptr;
    }
    PreservePointer pointer;
    pointer.SetHourGlass(this);
    try {
        statement->SetDataSource(CurrentDatabase);
        statement->Load();
    } catch (...) {
        const AppError error = CurrentAppError();
        // The hourglass is taken off before the message, or it would stay up while the operator
        // has to answer the box.
        pointer.Reset();
        TellUserError(u"Could not connect to the database:"_s, error.Description());
        return nullptr;
    }
    // Removed since the list was filled: nothing of it is left to show.
    if (statement->IsNew()) {
        pointer.Reset();
        TellUserWarning(u"Cannot find the selected Debit Statement ("_s + key + u")"_s);
        return nullptr;
    }
    return statement;
}

void frmDEB::ShowDEBDetails()
{
    if (m_statements.Count() == 0)
        return;
    // Assigned even when the result is null, so after a failed load cmdPrint_Click passes on no
    // statement instead of the one shown before.
    m_shownStatement = GetSelectedStatement();
    if (m_shownStatement)
        ShowStatement(*m_shownStatement);
}

void frmDEB::ShowStatement(const DebitStatement &statement)
{
    ui->txtWhenPrepared->setText(DateTimeBox(statement.WhenPrepared()));
    ui->txtWhenReceived->setText(DateTimeBox(statement.WhenReceived()));
    ui->txtDEBSTAReference->setText(statement.DEBSTAReference());
    ui->txtEnquirerName->setText(statement.EnquirerName());
    ui->txtIssueDate->setText(DateBox(statement.IssueDate()));
    ui->txtTransactionDate->setText(DateBox(statement.TransactionDate()));
    ui->txtPeriodStart->setText(DateBox(statement.ChargePeriodStart()));
    ui->txtPeriodEnd->setText(DateBox(statement.ChargePeriodEnd()));
    ui->txtCharges->setText(QString::number(statement.NumberOfCharges()));
    ui->txtTotalAmount->setText(PoundsText(statement.TotalAmountOfDebit()));
    ui->txtRateOfCharge->setText(PoundsText(statement.RateOfCharge()));
    ui->txtTPAccountNumber->setText(statement.TPBankAccountNumber());
    ui->txtTPAccountName->setText(statement.TPBankAccountName());
    ui->txtTPAccountSortCode->setText(statement.TPBankSortCode());
    ui->txtTORVAccountNumber->setText(statement.TORVBankAccountNumber());
    ui->txtTORVAccountName->setText(statement.TORVBankAccountName());
    ui->txtTORVAccountSortCode->setText(statement.TORVBankSortCode());

    // The enquiry count is not part of the statement: it is counted anew for the charge period on
    // each display. The variance sets that count against the charges the statement claims, with
    // the count as first argument.
    const qint32 enquiries = CountEnquiriesSentInPeriod(PeriodDay(statement.ChargePeriodStart()),
                                                        PeriodDay(statement.ChargePeriodEnd()));
    ui->txtEnquiries->setText(QString::number(enquiries));
    ui->txtVariance->setText(StatementVariance(enquiries, statement.NumberOfCharges()));
}

void frmDEB::FocusGrid()
{
    try {
        const int row = SelectedRow();
        // Moving the current row could raise the selection signal and load the statement, and the
        // call below would then load it a second time. The flag leaves that one call to do it.
        m_filling = true;
        ui->grdDEB->setCurrentIndex(m_model->index(row, StatementListModel::FromColumn));
        ui->grdDEB->selectRow(row);
        m_filling = false;
        ui->grdDEB->setFocus();
        ShowDEBDetails();
    } catch (...) {
        // The error is dropped without a message, but the flag still has to be cleared or the grid
        // would stop answering to selections.
        m_filling = false;
    }
}

// By the time the signal arrives the current index has already moved, so SelectedRow gives the new
// row. Selecting that same row again doesn't change the current row and so doesn't call this
// method once more.
void frmDEB::grdDEB_SelChange()
{
    if (m_filling)
        return;
    Trapped(u"Error showing the Debit Statement"_s, [this] {
        ui->grdDEB->selectRow(SelectedRow());
        ShowDEBDetails();
    });
}

// Every column but the period end sorts by period start.
void frmDEB::grdDEB_HeadingClick(int column)
{
    if (column == StatementListModel::ToColumn)
        SortByPeriodEnd();
    else
        SortByPeriodStart();
}

void frmDEB::SortByPeriodStart()
{
    Trapped(u"Error sorting the Debit Statements"_s, [this] {
        FillUpGrid(m_sortStartAscending ? u"Charge_Period_Start asc"_s
                                        : u"Charge_Period_Start desc"_s);
        // Turned only after the list has been filled, so a sort that fails is tried in the same
        // direction at the next click. The two columns keep separate directions.
        m_sortStartAscending = !m_sortStartAscending;
    });
}

void frmDEB::SortByPeriodEnd()
{
    Trapped(u"Error sorting the Debit Statements"_s, [this] {
        FillUpGrid(m_sortEndAscending ? u"Charge_Period_End asc"_s : u"Charge_Period_End desc"_s);
        m_sortEndAscending = !m_sortEndAscending;
    });
}

void frmDEB::cmdPrint_Click()
{
    const ScreenAtWork atWork(this);
    if (m_statements.Count() == 0) {
        TellUser(u"There are no statements to be printed."_s, QString(), MsgBoxStyle::Information);
        return;
    }
    try {
        ChoosePrintForDebs(this, m_shownStatement, m_statements);
    } catch (...) {
        TellUserWarning(u"Could not setup printing:"_s, CurrentAppError().Description());
    }
}

void frmDEB::cmdExport_Click()
{
    const ScreenAtWork atWork(this);
    // Declared outside the try block so that the handler can still end a log that was begun before
    // the failure.
    LogLines log;
    try {
        // Counted again because the number may have changed since the button was last enabled.
        if (m_statements.CountExportable(m_permittedIds) == 0) {
            TellUser(u"There are no Debit Statments to be exported"_s,
                     QString(),
                     MsgBoxStyle::Information);
            return;
        }
        const std::shared_ptr<Enquirer> enquirer = ChooseExportEnquirer(this);
        if (!enquirer)
            return;

        TransmissionResults results;
        log.SetDataSource(CurrentDatabase);
        qint32 sequence = 0;
        // The name is settled before logging begins, so a folder with no free name, like a
        // cancelled choice of enquirer, ends the export without a log being started.
        const QString fileName = MakeExportFileName(enquirer->ExportFolder(), u"DEB"_s, sequence);
        if (fileName.isEmpty()) {
            TellUserWarning(NoFreeExportFileNameText(enquirer->ExportFolder()));
            return;
        }
        log.BeginLogging(u"DEBEXP"_s, ProcessDescription(u"DEBEXP"_s), CurrentUser->UserName());
        ChooseAndExportFile(
            log, results, enquirer->ExportFolder(), fileName, enquirer->EnquirerId());
        if (log.GetLogHeader()) {
            log.EndLogging();
            ReportFileExport(results.FatalDebExportErrorMessage(),
                             results.DebsExported(),
                             results.UserCancelled(),
                             u"No Debit Statements were exported."_s,
                             u" Debit Statements exported successfuly."_s);
            // The file dialog and message boxes let other events run, so the screen may have been
            // closed in the meantime; its widgets are touched only if it still exists.
            if (atWork.ScreenStillThere())
                UpdateExportButton();
        }
    } catch (...) {
        // Taken before the log is ended, so that a second failure there, which is swallowed, can't
        // replace the first one in the message.
        const AppError error = CurrentAppError();
        try {
            if (log.GetLogHeader())
                log.EndLogging();
        } catch (...) {
        }
        TellUserError(u"Error doing export:"_s, error.Description());
    }
}

// Returns nothing: cancellation, fatal errors and the number exported all travel in the results,
// from which the caller makes its report. It can therefore leave early without exporting, and the
// caller still ends the log.
void frmDEB::ChooseAndExportFile(LogLines &log,
                                 TransmissionResults &results,
                                 const QString &exportFolder,
                                 const QString &fileName,
                                 const QString &enquirerId)
{
    const QString path = ChooseExportFile(
        *m_fileDialog,
        u"Export Debit Statements"_s,
        exportFolder,
        fileName,
        results,
        [&results](const QString &text) { results.AppendFatalDebExportErrorMessage(text); });
    if (path.isEmpty() || results.HaveFatalErrors())
        return;
    ExportDebsToFile(path, MakeProgressWindow(), log, results, enquirerId);
}

// Qt sends this event each time the window is shown, but only the first may move to the grid and
// load a statement; later ones leave the operator's place alone.
void frmDEB::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    FocusGrid();
}

void frmDEB::closeEvent(QCloseEvent *event)
{
    // A window can be closed more than once. The flag makes the release of the statements and the
    // return to the main menu happen a single time, while each close is still accepted.
    if (!m_unloaded) {
        m_unloaded = true;
        m_shownStatement.reset();
        m_statements.Clear();
        ShowMainMenu();
    }
    event->accept();
}

} // namespace Quarn
