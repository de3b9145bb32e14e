#pragma once

#include "foundation/FormRegistry.h"
#include "screens/admin/AdminChecks.h"
#include "screens/admin/AdminPanelHost.h"

#include <QDialog>
#include <QList>

#include <memory>

class QTimer;

namespace Ui {
class frmParameters;
}

namespace Quarn {

class BlackListedVRM;
class CommsLock;
class Enquirer;
class Enquirers;
class QuarnParameters;
class SysParameters;
class Users;
class VRMBlackList;

// Admin Functions: the installation's settings and upkeep on six tabs (data
// maintenance, the server account and communications lock, enquirers, the
// vehicle blacklist, users, client settings). The main menu opens it
// modeless under the administration lock, which it releases when it
// closes. Only the system parameters and the enquirers' defaults and
// folders wait for OK; everything else on it takes effect at once.
//
// Control arrays: "fraParams(0)" to "fraParams(5)" (the tab pages),
// "txtEnqFolder(0)" and "txtEnqFolder(1)" (import and export folder),
// "cmdBrowse(0)" to "cmdBrowse(2)" (their browse buttons and the duplicate
// report folder's).
class frmParameters : public QDialog, public NamedForm, public NamedPanelHost
{
    Q_OBJECT

public:
    enum Tab {
        DataMaintenanceTab = 0,
        QuarnServiceTab = 1,
        EnquirersTab = 2,
        VehicleBlacklistTab = 3,
        UsersTab = 4,
        QuarnClientTab = 5,
    };
    static constexpr int TabCount = 6;

    explicit frmParameters(QWidget *owner = nullptr);
    ~frmParameters() override;

    void InitialiseForm() override;
    void PopulateDataMaintenance();

    // The window that carries the panels.
    QWidget *HostWindow() override { return this; }

public slots:
    // Esc and Cancel close the screen without saving.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Opening and closing.
    void cmdOk_Click();
    void cmdCancel_Click();
    bool ConfirmCancel() const { return true; }
    // The screen's closing work: the lock released, the menu shown again.
    void FormUnload();
    void CloseScreen();
    void sstParameters_Click(int previousTab);
    void tmrForCaps_Timer();

    // Data Maintenance tab.
    void SetPeriodCombo(QComboBox *list, const QString &storedPeriod, const QString &defaultPeriod);
    RetentionEntries RetentionOnScreen() const;
    bool ValidateMaintenancePeriods();
    void cmdMaintenance_Click();
    void cmdSaveFiles_Click();

    // Quarn Service tab.
    void ShowCommsLockState();
    void cmdChangePasswordOnServer_Click();
    void cmdUnlockComms_Click();

    // Enquirers tab.
    void cboEnquirer_Click();
    void chkIsDefaultEnquirer_Click();
    void cboReasonForEnquiry_Click();
    void cmdBrowse_Click(int index);
    void cmdShowDoeCutOff_Click();
    void cmdGetEnquirersFromQuarn_Click();

    // Vehicle Blacklist tab.
    void FillBlacklist();
    void TellBlacklistFailure(const QString &prompt);
    void AddBlacklistLine(const BlackListedVRM &entry);
    std::shared_ptr<BlackListedVRM> SelectedBlacklistedVRM() const;
    void cmdAdd2BL_Click();
    void cmdEditBL_Click();
    void cmdRemoveBL_Click();

    // Users tab.
    void cmdAddUser_Click();
    void cmdEditUser_Click();
    void cmdRemoveUser_Click();

    // Quarn Client tab and the save.
    void chkDuplicatesToFile_Click();
    bool ValidateClientSettings();
    bool RunTabCheck(int tab);
    // Brings the tab to the front and the focus to the control refused.
    void ShowRefused(int tab, QWidget *control);
    bool SaveSettings();
    void StoreSettings();
    void ReloadAfterFailedSave();
    void ReadListsAgain();

    std::unique_ptr<Ui::frmParameters> ui;
    QList<QWidget *> m_pages;
    QTimer *m_tmrForCaps;
    int m_currentTab = DataMaintenanceTab;
    bool m_unloaded = false;
    // The enquirers and users could not be read again after a failed save:
    // what they hold is not what is stored, and the next save reads them
    // first.
    bool m_listsToReadAgain = false;

    std::shared_ptr<SysParameters> m_sysParameters;
    std::shared_ptr<QuarnParameters> m_quarnParameters;
    std::shared_ptr<Enquirers> m_enquirers;
    std::shared_ptr<VRMBlackList> m_blacklist;
    std::shared_ptr<CommsLock> m_lock;
    std::shared_ptr<Users> m_users;
    QString m_openingUser;
};

} // namespace Quarn
