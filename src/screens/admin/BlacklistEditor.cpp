/*
 * Routes each request to edit a blacklist entry to the installed editor function, or to the
 * program's own dialog while that function is empty.
 */
#include "screens/admin/BlacklistEditor.h"

#include "screens/operator/frmEditBlackListVrm.h"

namespace Quarn {

namespace {

BlacklistEditor &InstalledEditor()
{
    // Built on first use, so it exists however early an editor is set.
    static BlacklistEditor editor;
    return editor;
}

} // namespace

void SetBlacklistEditor(BlacklistEditor editor)
{
    InstalledEditor() = std::move(editor);
}

void EditBlacklistedVRM(QWidget *owner, BlackListedVRM &entry, bool lockVrm, bool allowDelete)
{
    if (InstalledEditor()) {
        InstalledEditor()(owner, entry, lockVrm, allowDelete);
        return;
    }
    EditBlacklistEntry(owner, entry, lockVrm, allowDelete);
}

} // namespace Quarn
