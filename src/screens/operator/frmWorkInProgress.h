#pragma once

#include "foundation/PreservePointer.h"
#include "foundation/WorkInProgress.h"

#include <QDialog>
#include <QPointer>

class QLabel;

namespace Quarn {

// The "Database Work in Progress" window that the work-in-progress counter
// shows while the database is being worked on. It keeps the hourglass up for
// as long as it is loaded, and the operator cannot close it: only the
// counter, by destroying it, takes it down.
class frmWorkInProgress : public QDialog, public IWorkInProgressWindow
{
    Q_OBJECT

public:
    explicit frmWorkInProgress(QWidget *owner = nullptr);
    ~frmWorkInProgress() override;

    void SetMessage(const QString &message) override;
    void SetCaption(const QString &caption) override;
    void RepaintMessage() override;
    void ShowModeless() override;
    bool IsShown() const override;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_lblWIP;
    QLabel *m_lblWait;
    QPointer<QWidget> m_owner;
    PreservePointer m_pointer;
};

// Makes frmWorkInProgress the window of every work-in-progress counter.
void InstallWorkInProgressWindow();

} // namespace Quarn
