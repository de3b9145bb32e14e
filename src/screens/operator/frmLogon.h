#pragma once

#include "foundation/FormRegistry.h"
#include "screens/operator/LogonRouting.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmLogon;
}

namespace Quarn {

// The log-on screen. Each opening routes afresh (InitialiseForm): to the
// set-up wizard while set-up is not complete, to the unattended-run screen in
// an unattended start, otherwise to the main menu once an operator has logged
// on. Three failed attempts end the program; so does Cancel, which first
// releases the program-wide objects.
class frmLogon : public QDialog, public NamedForm
{
    Q_OBJECT

public:
    explicit frmLogon(QWidget *owner = nullptr);
    ~frmLogon() override;

    void InitialiseForm() override;

    // What a client installation asked for an unattended run is told.
    static QString ClientRefusedText();

    // The attempts that reached the user check since the screen was last
    // left waiting for an operator.
    qint16 Attempts() const { return m_attempts; }

public slots:
    void reject() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void Route();
    void cmdOK_Click();
    void cmdCancel_Click();
    // The user check: the user of that name whose password it is, enabled,
    // becomes the current user. A check that could not be made (the
    // database unreadable or held past the wait) has been told in a box.
    enum class LogonCheck { Accepted, Refused, NotChecked };
    LogonCheck CheckLogon(const QString &userName, const QString &password);
    void LogOnAsScheduler();
    void OpenSetupWizard();
    // Loads and initialises the unattended-run screen; shows it unless the
    // start asked for one run at once (the initialisation has done it).
    void OpenUnattendedRun();
    void OpenMainMenu();
    void CloseLogon();

    std::unique_ptr<Ui::frmLogon> ui;
    LogonRoute m_route;
    qint16 m_attempts = 0;
};

// Loads the log-on screen and initialises it, which routes; shows it when it
// is still loaded then and show is set.
void OpenLogonScreen(bool show = true);

} // namespace Quarn
