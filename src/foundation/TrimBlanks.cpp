/*
 * Narrows a half-open range from both ends past blanks; for an all-blank text it shrinks to
 * nothing.
 */
#include "foundation/TrimBlanks.h"

namespace Quarn {

QString TrimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

} // namespace Quarn
