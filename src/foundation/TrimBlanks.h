#pragma once

#include <QString>

namespace Quarn {

// The text without leading and trailing blanks. Only the blank (character 32)
// is trimmed: tabs and line ends stay, unlike QString::trimmed.
QString TrimBlanks(const QString &text);

} // namespace Quarn
