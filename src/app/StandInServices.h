#pragma once

#include <QString>

namespace Quarn {

// Opens the text file in the desktop's viewer without waiting for it; an
// empty text when that worked, else why not.
QString ViewTextFile(const QString &path);

} // namespace Quarn
