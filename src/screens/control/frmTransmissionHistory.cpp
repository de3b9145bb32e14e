/*
 * Shows the recent transmission log in a list that can be filtered, printed and saved. Showing,
 * resizing and the detail box all lead to RefillList, which calls LoadLog and puts the selection
 * back. The database is read only while m_log is empty; later refills work from the lines already
 * held.
 */
#include "screens/control/frmTransmissionHistory.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "platform/Clock.h"
#include "printing/HelpConstants.h"
#include "printing/ShowPrinters.h"
#include "screens/control/LogLists.h"
#include "screens/control/LogPrinting.h"
#include "screens/operator/CentreOnOwner.h"
#include "screens/operator/frmMenu.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "ui_frmTransmissionHistory.h"

#include <QShowEvent>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

constexpr int MonthsShown = 3;

} // namespace

frmTransmissionHistory::frmTransmissionHistory(QWidget *owner)
    : QDialog(owner,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::frmTransmissionHistory>())
{
    ui->setupUi(this);
    setObjectName(u"frmTransmissionHistory"_s);
    setWindowIcon(MainWindowIcon());
    setModal(true);
    // Set before the signal is connected and before the first fill, so the box starts out as the
    // stored filter has it.
    ui->chkShowDetail->setChecked(
        (ApplicationSettings::Instance().LogFilter() & LogListMask::Detail) != 0);
    SetFormHelpContext(this, HelpContext::TransmissionLog);
    connect(
        ui->chkShowDetail, &QCheckBox::clicked, this, &frmTransmissionHistory::chkShowDetail_Click);
    connect(ui->cmdPrint, &QPushButton::clicked, this, &frmTransmissionHistory::cmdPrint_Click);
    connect(ui->cmdSave, &QPushButton::clicked, this, &frmTransmissionHistory::cmdSave_Click);
    connect(ui->cmdReturn, &QPushButton::clicked, this, &QDialog::reject);
}

frmTransmissionHistory::~frmTransmissionHistory() = default;

void frmTransmissionHistory::LoadLog()
{
    try {
        if (!m_log) {
            auto log = std::make_shared<LogLines>();
            log->SetDataSource(CurrentDatabase);
            // Starts at midnight three calendar months back: on 15 May it reads from 15 February
            // 00:00.
            log->LoadFromDate(Clock::Today().addMonths(-MonthsShown).startOfDay());
            // Assigned only after loading has succeeded, so a failed load leaves m_log empty and
            // the next refill tries again.
            m_log = log;
        }
        m_filler.Fill(ui->lstTransmissionLog,
                      m_log.get(),
                      true,
                      LogListMask::FullLog(ApplicationSettings::Instance().LogFilter(),
                                           ui->chkShowDetail->isChecked()));
    } catch (...) {
        TellUserWarning(u"Error loading log"_s, CurrentAppError().Description());
        // Log, filler and list are reset together, so that no row is left referring to lines that
        // have gone.
        m_log.reset();
        m_filler.Forget();
        ui->lstTransmissionLog->clear();
    }
}

void frmTransmissionHistory::showEvent(QShowEvent *event)
{
    // The first layout on being shown reads the log.
    if (!m_log)
        CentreOnOwner(this, parentWidget());
    QDialog::showEvent(event);
    RefillList();
}

// A resize that arrives before the dialog is visible is ignored; it would read the log too early,
// and showEvent would then skip the centring.
void frmTransmissionHistory::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (isVisible())
        RefillList();
}

// The selection is kept by row number, not by line: after the detail box changes the filter, the
// same row may hold another line.
void frmTransmissionHistory::RefillList()
{
    const int selected = ui->lstTransmissionLog->currentRow();
    LoadLog();
    if (selected >= 0 && selected < ui->lstTransmissionLog->count())
        ui->lstTransmissionLog->setCurrentRow(selected);
}

void frmTransmissionHistory::chkShowDetail_Click()
{
    RefillList();
}

// Prints from the list, so the output follows the current filter. A false result from ShowPrinter
// ends it without a message.
void frmTransmissionHistory::cmdPrint_Click()
{
    try {
        if (!ShowPrinter(this))
            return;
        PrintLog(u"Log "_s, {PrintedList(u"Log"_s, ui->lstTransmissionLog)});
    } catch (...) {
        TellUserWarning(u"Unable to print the log because:"_s, CurrentAppError().Description());
    }
}

// Works from the loaded log instead of the list, and does nothing when loading failed.
void frmTransmissionHistory::cmdSave_Click()
{
    if (m_log)
        SaveLogToFile(*m_log);
}

} // namespace Quarn
