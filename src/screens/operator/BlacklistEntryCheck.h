#pragma once

#include <QString>

namespace Quarn {

// Why a blacklist entry cannot be saved, one reason a line (CR LF between):
// a mark shorter than two characters, or one the registration-mark check
// refuses, then an empty reason (already cleaned of blanks and control
// characters). Empty when the entry can be saved.
QString BlacklistSaveProblems(const QString &vrm, const QString &cleanedReason);

} // namespace Quarn
