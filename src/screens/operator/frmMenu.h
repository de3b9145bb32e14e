#pragma once

#include "foundation/FormRegistry.h"
#include "screens/operator/ShutDownModeDialog.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QIcon;
class QLabel;
class QPushButton;

namespace Ui {
class frmMenu;
}

namespace Quarn {

// The main menu, home of interactive work. Its buttons open the work screens
// by name, as the logged-on user's roles allow; a modeless screen hides the
// menu while it is open and shows it again when it closes (ShowMainMenu).
// Leaving it asks, through the close dialog, whether to shut down, log off
// or return to the unattended run.
class frmMenu : public QWidget, public NamedForm
{
    Q_OBJECT

public:
    explicit frmMenu(QWidget *owner = nullptr);
    ~frmMenu() override;

    // Fills the welcome line and enables the buttons for the current user.
    void InitialiseForm() override;

    // Leaves the menu as Exit does; returns the choice (Cancel when the menu
    // stays).
    ShutDownChoice ShutDown();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void SetMenuButton(QPushButton *button, QLabel *picture, QLabel *disabledPicture, bool enable);
    // Opens a screen by name: loaded, initialised, then shown modal over the
    // menu or modeless in its place. Gives the screen, or nothing when it
    // could not be opened (the user has been told).
    QPointer<QWidget> OpenChildForm(const QString &formName, bool modal);
    void ShowTestModeBanner();

    void cmdEnq_Click();
    void cmdResp_Click();
    void cmdDebit_Click();
    void cmdSend_Click();
    void cmdStatus_Click();
    void cmdMaint_Click();
    void cmdAbout_Click();
    void cmdExit_Click();
    void cmdMoreInformation_Click();

    std::unique_ptr<Ui::frmMenu> ui;
};

// The icon of the program's main windows, which the menu carries.
QIcon MainWindowIcon();

// Shows the main menu again, when it is loaded; the modeless screens the menu
// opens call it when they close.
void ShowMainMenu();

// Unloads the main menu when it is loaded: for windows that live without it
// (the unattended-run screen, the set-up wizard).
void UnloadMainMenu();

} // namespace Quarn
