#pragma once

#include "foundation/FormRegistry.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmEditBlackListVrm;
}

namespace Quarn {

class BlackListedVRM;

// The blacklist entry dialog: one entry of the VRM blacklist with its mark,
// reason, who added it and when. The operator saves it, deletes it (when the
// caller allows) or cancels. The dialog edits the entry in memory only and
// never touches the database: it ends by accepting the entry (BeenApplied
// true, IsDeleted true for a delete) or by cancelling its edit (BeenApplied
// false, its values as they were), and unloads itself. The caller saves an
// applied entry.
//
// Callers open it through EditBlacklistEntry below.
class frmEditBlackListVrm : public QDialog, public NamedForm
{
    Q_OBJECT

public:
    explicit frmEditBlackListVrm(QWidget *owner = nullptr);
    ~frmEditBlackListVrm() override;

    void InitialiseForm() override {}

    // Binds the entry and fills the boxes. The mark is read-only when
    // DisableVrm is set or the entry is stored; Delete is offered (and Esc
    // deletes) only when AllowDelete is set. The entry outlives the dialog.
    void SetBlacklistedVRM(BlackListedVRM &oBLVrm, bool DisableVrm, bool AllowDelete);

public slots:
    // Esc: the Delete button's action while it is offered, else nothing.
    void reject() override;

protected:
    // The close box cancels the entry's edit.
    void closeEvent(QCloseEvent *event) override;

private:
    void cmdOk_Click();
    void cmdDelete_Click();
    void cmdCancel_Click();
    void txtVRM_Change(const QString &text);
    void txtReason_Change(const QString &text);

    std::unique_ptr<Ui::frmEditBlackListVrm> ui;
    BlackListedVRM *m_entry = nullptr;
    bool m_deleteOffered = false;
};

// Shows the blacklist entry dialog for the entry, modal over the owner (the
// keeper responses screen, Admin Functions), and returns the entry's
// BeenApplied: true when the operator saved or deleted it, and the caller is
// to save it (BlackListedVRM::Apply, or through the list that holds it).
bool EditBlacklistEntry(QWidget *owner, BlackListedVRM &oBLVrm, bool DisableVrm, bool AllowDelete);

} // namespace Quarn
