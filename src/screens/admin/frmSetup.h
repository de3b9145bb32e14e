#pragma once

#include "foundation/FormRegistry.h"
#include "screens/admin/AdminPanelHost.h"

#include <QDialog>
#include <QList>

#include <memory>

class QTimer;

namespace Ui {
class frmSetup;
}

namespace Quarn {

class Enquirers;
class LogLine;
class LogLines;
class QuarnParameters;
class SysParameters;
class User;
class Users;

// The first-run set-up wizard. The log-on screen opens it, modeless, while
// the installation's set-up is not complete, with the first administrator
// logged on. Five steps: an introduction; the server account, proved by the
// communications test, the control-reference seeding and the enquirer
// download; the enquirers' defaults and folders; the users; the company name
// and how the program is installed. Finish marks set-up complete and opens
// the main menu; Cancel and the close box end the program with set-up still
// incomplete. What each step saved stays saved.
//
// Control arrays: "fraStepFrame(0)" to "fraStepFrame(4)" (the steps),
// "lblProgress(0)" to "lblProgress(4)" (their names above them),
// "txtEnqFolder(0)", "txtEnqFolder(1)" and "cmdBrowse(0)", "cmdBrowse(1)"
// (import and export folder), "optInstalMode(0)" STANDALONE and
// "optInstalMode(1)" SERVER.
class frmSetup : public QDialog, public NamedForm, public NamedPanelHost
{
    Q_OBJECT

public:
    enum Step {
        IntroductionStep = 0,
        ConnectStep = 1,
        EnquirersStep = 2,
        UsersStep = 3,
        FinishStep = 4,
    };
    static constexpr int StepCount = 5;

    explicit frmSetup(QWidget *owner = nullptr);
    ~frmSetup() override;

    void InitialiseForm() override;
    int CurrentStep() const { return m_currentStep; }

    // The window that carries the panels.
    QWidget *HostWindow() override { return this; }

public slots:
    // Esc is the Cancel button, with its questions.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Moving between the steps.
    void cmdNextFinsh_Click();
    void cmdBack_Click();
    void MoveToStep(int target);
    bool LeaveStep(int target);
    bool LeaveConnectStepForward();
    bool
    RunServerExchange(bool (*exchange)(LogLines &), const QString &failure, const QString &success);
    void EnterStep(int step);
    void EnterEnquirersStep();
    void EnterUsersStep();
    void EnableWizardButtons(bool enabled);

    // Step 1.
    bool ValidatePartyCredentials();
    void mobjLog_LogLineAdded(const std::shared_ptr<LogLine> &logLine, int addedWhen);
    void tmrForCapsLocck_Timer();

    // Step 2.
    void cboEnquirer_Click();
    void cmdBrowse_Click(int index);

    // Step 3: the users, and the new password of a user who still has the
    // password the program was shipped with.
    std::shared_ptr<User> UserWithShippedPassword(Users &users) const;
    void ShowShippedPasswordNotice();
    bool StoreNewShippedUserPassword();

    // Finish and the end of the wizard.
    void Finish();
    bool ShippedPasswordStillInUse();
    bool SetupStillThisCopys();
    bool CompleteSetup();
    bool ConfirmCancelSetup();
    void cmdCancel_Click();
    // The wizard's closing work: the hidden HTTP form and the main menu go.
    void FormUnload();

    std::unique_ptr<Ui::frmSetup> ui;
    QList<QWidget *> m_frames;
    QList<QWidget *> m_progress;
    QTimer *m_tmrForCapsLocck;
    int m_currentStep = IntroductionStep;
    bool m_unloaded = false;
    // A Finish of this wizard met a take-over waiting for set-up: every
    // later Finish settles it only as the copy that holds it, also once
    // the result read again says it was settled elsewhere.
    bool m_takeOverMet = false;
    // This copy's own Finish left set-up marked complete in the database
    // (its undo failed): no other copy completed it.
    bool m_completeStoredHere = false;

    std::shared_ptr<Enquirers> m_enquirers;
    std::shared_ptr<QuarnParameters> m_quarnParameters;
    std::shared_ptr<LogLines> mobjLog;
    std::shared_ptr<SysParameters> m_sysParameters;
    std::shared_ptr<Users> m_users;
};

} // namespace Quarn
