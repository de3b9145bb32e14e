#pragma once

#include "foundation/FormRegistry.h"
#include "screens/control/LogLists.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmTransmissionHistory;
}

namespace Quarn {

class LogLines;

// The full log ("QUARN - FULL LOG"): every line of the transmission log of
// the last three calendar months, run by run, of the levels that the setting
// LogFilter chooses. The lines are read when the screen is first laid out
// on being shown, and kept until it closes.
class frmTransmissionHistory : public QDialog, public NamedForm
{
    Q_OBJECT

public:
    explicit frmTransmissionHistory(QWidget *owner = nullptr);
    ~frmTransmissionHistory() override;

    void InitialiseForm() override {}
    // Fills the list, loading the log the first time; a failure is shown
    // and goes no further.
    void LoadLog();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void chkShowDetail_Click();
    void cmdPrint_Click();
    void cmdSave_Click();
    void RefillList();

    std::unique_ptr<Ui::frmTransmissionHistory> ui;
    std::shared_ptr<LogLines> m_log;
    LogListFiller m_filler;
};

} // namespace Quarn
