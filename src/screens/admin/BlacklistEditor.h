#pragma once

#include <functional>

class QWidget;

namespace Quarn {

class BlackListedVRM;

// The blacklist entry editor, modal over the owner: OK puts the typed values
// into the entry and marks it applied (BeenApplied), Cancel leaves the entry
// as it was. The mark can be typed only for a new entry that is not locked;
// the Delete button is offered only when allowed.
using BlacklistEditor =
    std::function<void(QWidget *owner, BlackListedVRM &entry, bool lockVrm, bool allowDelete)>;

// Tests answer the editor without a window; an empty function puts back the
// program's own dialog.
void SetBlacklistEditor(BlacklistEditor editor);
void EditBlacklistedVRM(QWidget *owner, BlackListedVRM &entry, bool lockVrm, bool allowDelete);

} // namespace Quarn
