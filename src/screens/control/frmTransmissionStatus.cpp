/*
 * Shows one run of the log in two lists and lets the user print it, save it or open the history.
 * ShowTransmissionLog drives the form's life: load by name, SetLog, InitialiseForm, modal display,
 * unload. LoadLog does all the filling: its first successful pass settles m_log and derives
 * m_errors from it, and later passes, reached through RefillLists from a resize, a show or the
 * detail box, reuse both. A failed pass drops both, so the next one starts with the most recent
 * run in the database.
 */
#include "screens/control/frmTransmissionStatus.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/DateText.h"
#include "printing/HelpConstants.h"
#include "printing/ShowPrinters.h"
#include "screens/control/LogLists.h"
#include "screens/control/LogPrinting.h"
#include "screens/operator/CentreOnOwner.h"
#include "screens/operator/frmMenu.h"
#include "store/CDataBase.h"
#include "store/DatabaseError.h"
#include "store/LogLines.h"
#include "ui_frmTransmissionStatus.h"

#include <QPointer>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

const QString FormName = u"frmTransmissionStatus"_s;

bool DetailInLogFilter()
{
    // LogFilter is a bit mask, so the Detail bit is tested whatever other levels are set.
    return (ApplicationSettings::Instance().LogFilter() & LogListMask::Detail) != 0;
}

int SelectedRow(const LogListView *list)
{
    return list->currentRow();
}

void SelectRow(LogListView *list, int row)
{
    // A refill can leave fewer lines than before: row 12 remembered for a list that now holds 8
    // selects nothing, and neither does a negative row.
    if (row >= 0 && row < list->count())
        list->setCurrentRow(row);
}

} // namespace

frmTransmissionStatus::frmTransmissionStatus(QWidget *owner)
    : QDialog(owner,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::frmTransmissionStatus>())
{
    ui->setupUi(this);
    setObjectName(FormName);
    setWindowIcon(MainWindowIcon());
    setModal(true);
    // Setting the box from code does not refill the lists, because clicked, unlike toggled, is
    // emitted only for user action.
    ui->chkShowDetail->setChecked(DetailInLogFilter());
    SetFormHelpContext(this, HelpContext::TransmissionLog);
    connect(
        ui->chkShowDetail, &QCheckBox::clicked, this, &frmTransmissionStatus::chkShowDetail_Click);
    connect(ui->cmdPrint, &QPushButton::clicked, this, &frmTransmissionStatus::cmdPrint_Click);
    connect(ui->cmdSave, &QPushButton::clicked, this, &frmTransmissionStatus::cmdSave_Click);
    connect(ui->cmdHistory, &QPushButton::clicked, this, &frmTransmissionStatus::cmdHistory_Click);
    connect(ui->cmdReturn, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where the Ui class is complete; the header only forward-declares it, and
// unique_ptr could not delete it there.
frmTransmissionStatus::~frmTransmissionStatus() = default;

void frmTransmissionStatus::SetLog(std::shared_ptr<LogLines> log)
{
    // m_errors is left alone, and LoadLog skips its loading step while m_errors is set; a run
    // given after that would not be processed. A null log selects the most recent run.
    m_log = std::move(log);
}

void frmTransmissionStatus::InitialiseForm()
{
    // The lists wrap to their width: lay the window out before filling them.
    CentreOnOwner(this, parentWidget());
    layout()->activate();
    try {
        LoadLog();
    } catch (const DatabaseError &error) {
        // Another program held the database past the wait: LoadLog's box
        // has said so, who holds it and what to do, and the opener's box
        // would only say it again. The screen opens with empty lists, as
        // after a refill that fails.
        if (!error.IsBusy())
            throw;
    }
    // Set last, so that resize and show events arriving during construction or layout do not start
    // a load of their own.
    m_initialised = true;
}

void frmTransmissionStatus::LoadLog()
{
    try {
        // m_errors doubles as the "already loaded" mark: it is assigned last and is non-null even
        // for a run without problems.
        if (!m_errors) {
            if (!m_log) {
                auto mostRecent = std::make_shared<LogLines>();
                mostRecent->SetDataSource(CurrentDatabase);
                mostRecent->LoadMostRecent();
                m_log = mostRecent;
            } else if (m_log->LetSavedLinesGo()) {
                // The whole run is read from the data source of the log handed over, not from
                // CurrentDatabase, and replaces m_log only once the read has succeeded.
                auto wholeRun = std::make_shared<LogLines>();
                wholeRun->SetDataSource(m_log->DataSource());
                wholeRun->LoadWholeRun(*m_log);
                m_log = wholeRun;
            }
            auto errors = std::make_shared<LogLines>();
            for (const auto &line : *m_log) {
                // One matching bit is enough. The line is copied, so m_errors holds objects of its
                // own.
                if ((line->EventCode() & LogListMask::Problems) != 0)
                    errors->Add(std::make_shared<LogLine>(*line));
            }
            m_errors = errors;
        }
        if (const auto header = m_log->GetLogHeader()) {
            ui->lblLogTitle->setText(header->EventText() + QLatin1Char(' ')
                                     + GeneralDateText(header->TimeOfEvent().toDateTime()));
        }
        // The setting is read afresh at each fill, while the box's state counts only for this
        // window and is not written back here.
        m_detailsFiller.Fill(ui->lstTransmissionLog,
                             m_log.get(),
                             true,
                             LogListMask::RunDetails(ApplicationSettings::Instance().LogFilter(),
                                                     ui->chkShowDetail->isChecked()));
        m_problemsFiller.Fill(ui->lstNetwork, m_errors.get(), false, LogListMask::Problems);
    } catch (...) {
        const AppError error = CurrentAppError();
        TellUserWarning(u"Error loading logs"_s, error.Description());
        // Logs, fillers and lists are emptied together, so no list shows lines of a log that is
        // gone. The bare throw keeps the exception's type, which InitialiseForm needs to recognise
        // a busy database.
        m_log.reset();
        m_errors.reset();
        m_detailsFiller.Forget();
        m_problemsFiller.Forget();
        ui->lstTransmissionLog->clear();
        ui->lstNetwork->clear();
        throw;
    }
}

void frmTransmissionStatus::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_initialised)
        RefillLists();
}

void frmTransmissionStatus::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_initialised)
        RefillLists();
}

void frmTransmissionStatus::RefillLists()
{
    // Rows are remembered by position and must be read before LoadLog refills the lists.
    const int upper = SelectedRow(ui->lstTransmissionLog);
    const int lower = SelectedRow(ui->lstNetwork);
    try {
        LoadLog();
    } catch (...) {
        // LoadLog has shown why; the screen stays open with empty lists.
        return;
    }
    SelectRow(ui->lstTransmissionLog, upper);
    SelectRow(ui->lstNetwork, lower);
}

void frmTransmissionStatus::chkShowDetail_Click()
{
    RefillLists();
}

void frmTransmissionStatus::cmdPrint_Click()
{
    try {
        if (!ShowPrinter(this))
            return;
        // The lists are passed as they stand on the screen, so the level filter and the detail box
        // decide what is printed.
        PrintLog(ui->lblLogTitle->text(),
                 {PrintedList(u"Log details"_s, ui->lstTransmissionLog),
                  PrintedList(u"Errors and Warnings"_s, ui->lstNetwork)});
    } catch (...) {
        TellUserWarning(u"Unable to print the log because:"_s, CurrentAppError().Description());
    }
}

void frmTransmissionStatus::cmdSave_Click()
{
    // Takes the loaded run itself, not the filtered lists. After a failed load m_log is null and
    // nothing is saved.
    if (m_log)
        SaveLogToFile(*m_log);
}

void frmTransmissionStatus::cmdHistory_Click()
{
    try {
        // QPointer turns null if the window is deleted meanwhile, hence the check before each
        // further use.
        QPointer<QWidget> history = LoadForm(u"frmTransmissionHistory"_s, this);
        InitialiseLoadedForm(history);
        if (history)
            ShowFormModal(history);
        if (history)
            UnloadForm(history);
    } catch (...) {
        TellUserError(u"Could not load log form:"_s, CurrentAppError().Description());
    }
}

void ShowTransmissionLog(const std::shared_ptr<LogLines> &log, QWidget *owner)
{
    // Declared outside the try so that a form which loaded but failed later is still unloaded
    // below.
    QPointer<QWidget> form;
    try {
        form = LoadForm(FormName, owner);
        auto *status = dynamic_cast<frmTransmissionStatus *>(form.data());
        if (!status)
            throw AppError(AppErrorBase, u"Could not load "_s + FormName);
        status->SetLog(log);
        status->InitialiseForm();
        ShowFormModal(status);
    } catch (...) {
        TellUserWarning(u"Unable to view the log because:"_s, CurrentAppError().Description());
    }
    if (form)
        UnloadForm(form);
}

} // namespace Quarn
