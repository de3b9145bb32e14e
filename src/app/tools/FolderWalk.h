#pragma once

#include "platform/FolderEntries.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/types.h>

// How the folder tool reaches the folders it works in: from the root, one
// folder at a time through the descriptor of the one above, so that nothing
// put at a name on the way since it was passed can send the tool elsewhere.

namespace Quarn {

// Given when what stands in a folder is not the tool's to act on (another
// account's link, a folder others may swap, a pipe where a file should be):
// the tool stops with status 2, having changed nothing.
struct Refusal
{
    QString description;
};

// Owner: everything; group and others: read and enter.
constexpr mode_t FolderMode = 0755;

QByteArray Native(const QString &name);

QString Joined(const QString &folder, const QString &name);

// The account's name, or its number when it has none.
QString AccountNameOrNumber(uid_t account);

// Whether a link in the folder is the administrator's own: the folder
// belongs to root or to the account running the tool, and no other account
// may write it (and so may have left the link there).
bool OnlyTrustedWrite(int folder);

struct WalkRules
{
    // A missing folder on the way is made (FolderMode, whatever the umask);
    // else it is a failure.
    bool makeMissing = true;
    // A link given as the folder itself is refused; else it is followed by
    // the same rule as a link on the way.
    bool refuseLinkAsFolder = true;
    // Looks at each folder opened on the way, the last included, and throws
    // a Refusal for one the tool may not work through.
    std::function<void(int folder, const QString &path)> check;
};

// Opens the folder from the root. A link on the way is followed only where
// it is the administrator's own (OnlyTrustedWrite), and its target is walked
// by the same rule; a link elsewhere is refused.
Descriptor WalkToFolder(const QString &folder, const WalkRules &rules);

} // namespace Quarn
