#pragma once

#include "batch/ImportWindows.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Quarn {

// The progress window of the enquiry import and of the response and
// statement exports: a title and an information line set by the run, a bar
// of the percentage done, and a Cancel button that writes "CANCEL" into the
// hidden StatusLbl, which the run reads after each unit of work. The run
// destroys the window when it ends; the operator cannot close it, so the
// run's later updates always reach a live window. While it shows, it holds
// the input of every other window.
class frmProgress : public QDialog, public IProgressWindow
{
    Q_OBJECT

public:
    explicit frmProgress(QWidget *owner = nullptr);
    ~frmProgress() override;

    void SetCaption(const QString &caption) override;
    void SetInfo(const QString &information) override;
    QString Status() const override;
    void SetStatus(const QString &status) override;
    void SetProgress(double percent) override;
    void ShowModeless() override;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void CancelBtn_Click();

    QLabel *m_infoLbl;
    QProgressBar *m_statusPnl;
    QLabel *m_statusLbl;
    QPushButton *m_cancelBtn;
    QPointer<QWidget> m_owner;
};

// Makes frmProgress the window of every run that shows its progress.
void InstallProgressWindow();

} // namespace Quarn
