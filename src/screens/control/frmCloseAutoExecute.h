#pragma once

#include <QDialog>
#include <QList>

class QPushButton;
class QRadioButton;

namespace Quarn {

// What the unattended-run screen does when it is closed.
enum class CloseAutoExecuteAction : qint16 {
    ShutDown = 0,
    // Stop the scheduled connections and go to manual (interactive) work.
    ManualMode = 1,
    // Go on with the scheduled connections.
    Cancel = 2,
};

// The unattended-run screen's close dialog. It only records the choice and
// hides; the screen reads it (CloseAction) and unloads the dialog. Its
// window's close control means Cancel; Esc does nothing.
class frmCloseAutoExecute : public QDialog
{
    Q_OBJECT

public:
    explicit frmCloseAutoExecute(QWidget *owner = nullptr);
    ~frmCloseAutoExecute() override;

    // The selected option.
    CloseAutoExecuteAction CloseAction() const;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void optClose_Click(qsizetype index);
    void cmdClose_Click();

    QList<QRadioButton *> m_optClose;
    QPushButton *m_cmdClose;
};

} // namespace Quarn
