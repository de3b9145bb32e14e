#pragma once

#include "foundation/ApplicationSettings.h"
#include "foundation/FormRegistry.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmOxaClient;
}

namespace Quarn {

// The client-database dialog: attaches a new installation to the shared
// database of a server installation, making it a client. Start-up opens it
// (AskClientInstallMode) when the user says that this is not the first
// installation on the network. Continue saves the install mode and, for a
// client, the shared database's path into the settings file and hides the
// dialog; closing it by its close box (after a confirmation) chooses
// nothing.
class frmOxaClient : public QDialog, public NamedForm
{
    Q_OBJECT

public:
    explicit frmOxaClient(QWidget *owner = nullptr);
    ~frmOxaClient() override;

    // All three options, standalone selected.
    void InitialiseForm() override { InitialiseForm(false); }
    // With allowClientConfigOnly, standalone and server are disabled and
    // client is selected, which shows the path row.
    void InitialiseForm(bool allowClientConfigOnly);

    // The mode chosen by Continue; NotChosen until then, and after the close
    // box. (The type is named in full: inside the class the name is this.)
    Quarn::InstallMode InstallMode() const { return m_installMode; }

public slots:
    // Escape asks as the close box does: there is no Cancel button.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void optInstalMode_Click(int index);
    void cmdBrowse_Click();
    void cmdTestConnection_Click();
    void cmdOk_Click();
    // Trims the path box and tests the database it names (TestDatabase).
    bool TestDatabaseInBox(bool showSuccess);

    std::unique_ptr<Ui::frmOxaClient> ui;
    Quarn::InstallMode m_installMode = Quarn::InstallMode::NotChosen;
};

// Tests that the path names a readable database of this program, other than
// the one in use (the settings' Database), whose set-up is complete; each
// failure is told to the user. With showSuccess, "Connected successfully."
// follows once the database could be read, also when its set-up is not
// complete. The test's connection is closed before it returns.
bool TestDatabase(const QString &path, bool showSuccess);

// Start-up's question for a client installation: loads the dialog over the
// owner, prepares it, shows it modal and returns the mode chosen.
InstallMode AskClientInstallMode(bool allowClientConfigOnly, QWidget *owner = nullptr);

} // namespace Quarn
