#pragma once

#include "foundation/FormRegistry.h"
#include "screens/control/LogLists.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmTransmissionStatus;
}

namespace Quarn {

class LogLines;

// The log screen ("QUARN - LOG"): one run of the transmission log, either a
// run handed over by the process that has just written it or the most
// recent run in the database; a long run handed over that has let its saved
// lines go is read back whole from the database. The upper list holds the
// run's lines of the levels that the setting LogFilter chooses (never
// warnings or errors), the lower list its warnings, errors and fatal errors.
// The database is read once; resizing and the detail box refill the lists
// from memory.
class frmTransmissionStatus : public QDialog, public NamedForm
{
    Q_OBJECT

public:
    explicit frmTransmissionStatus(QWidget *owner = nullptr);
    ~frmTransmissionStatus() override;

    // The run to show instead of the most recent one; before InitialiseForm.
    void SetLog(std::shared_ptr<LogLines> log);
    // Loads and shows the log; a failure is shown, then raised again.
    void InitialiseForm() override;
    // Fills the lists, loading the log from the database the first time.
    void LoadLog();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void chkShowDetail_Click();
    void cmdPrint_Click();
    void cmdSave_Click();
    void cmdHistory_Click();
    // Refills the lists keeping the selected lines; errors were shown.
    void RefillLists();

    std::unique_ptr<Ui::frmTransmissionStatus> ui;
    std::shared_ptr<LogLines> m_log;
    std::shared_ptr<LogLines> m_errors;
    LogListFiller m_detailsFiller;
    LogListFiller m_problemsFiller;
    bool m_initialised = false;
};

// Opens the log screen modal over the owner on the run given (the most
// recent run in the database when none), and unloads it when it closes.
// A failure is shown as "Unable to view the log because:".
void ShowTransmissionLog(const std::shared_ptr<LogLines> &log, QWidget *owner);

} // namespace Quarn
