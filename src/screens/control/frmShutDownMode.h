#pragma once

#include "screens/operator/ShutDownModeDialog.h"

#include <QDialog>
#include <QList>

class QPushButton;
class QRadioButton;

namespace Quarn {

// The main menu's close dialog: shut down, log off or return to the
// unattended run. It only records the choice and hides; the menu reads it
// (ShutDownMode) and unloads the dialog.
class frmShutDownMode : public QDialog, public IShutDownModeDialog
{
    Q_OBJECT

public:
    explicit frmShutDownMode(QWidget *owner = nullptr);
    ~frmShutDownMode() override;

    void InitialiseForm(bool offerLogOff, bool offerReturnToAutoExecute) override;
    ShutDownChoice ShutDownMode() const override { return m_choice; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void optCloseDown_Click(qsizetype index);
    void cmdOk_Click();
    void cmdCancel_Click();

    QList<QRadioButton *> m_optCloseDown;
    QPushButton *m_cmdOk;
    QPushButton *m_cmdCancel;
    ShutDownChoice m_choice = ShutDownChoice::Cancel;
};

} // namespace Quarn
