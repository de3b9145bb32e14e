#pragma once

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

namespace Quarn {

// A window that carries the enquirer panel and the user panel (Admin
// Functions and the set-up wizard). The panel routines of OxaUtils reach the
// panels' controls only through this, so both hosts offer the same set.
class IAdminPanelHost
{
public:
    virtual ~IAdminPanelHost();

    // Owner of the folder browser and of the user editor.
    virtual QWidget *HostWindow() = 0;

    // The enquirer panel.
    virtual QComboBox *cboEnquirer() = 0;
    virtual QLabel *lblEnquirerName() = 0;
    virtual QCheckBox *chkIsDefaultEnquirer() = 0;
    virtual QLabel *lblEnquirerId() = 0;
    virtual QLabel *lblIntermediaryId() = 0;
    virtual QComboBox *cboReasonForEnquiry() = 0;
    virtual QLabel *lblDefaultReason() = 0;
    // 0: the import folder box, 1: the export folder box.
    virtual QLineEdit *txtEnqFolder(int index) = 0;

    // The user panel.
    virtual QListWidget *lstUsers() = 0;
};

// A host whose panel controls carry their own names as object names, the
// folder boxes "txtEnqFolder(0)" and "txtEnqFolder(1)", finds them by name
// in its window; a control it lacks is raised as an error.
class NamedPanelHost : public IAdminPanelHost
{
public:
    QComboBox *cboEnquirer() override;
    QLabel *lblEnquirerName() override;
    QCheckBox *chkIsDefaultEnquirer() override;
    QLabel *lblEnquirerId() override;
    QLabel *lblIntermediaryId() override;
    QComboBox *cboReasonForEnquiry() override;
    QLabel *lblDefaultReason() override;
    QLineEdit *txtEnqFolder(int index) override;
    QListWidget *lstUsers() override;
};

} // namespace Quarn
