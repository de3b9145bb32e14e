/*
 * Builds the AppError values for an invalid key, a position out of range and a key that is already
 * taken. The functions only return the error; raising it is left to the caller.
 */
#pragma once

#include "foundation/AppError.h"

#include <source_location>

namespace Quarn {

// The errors every keyed list raises, made where the list raises them.
inline AppError CollectionKeyError(std::source_location where = std::source_location::current())
{
    // The default argument is evaluated at the call, so `where` names the caller's line.
    return AppError(
        5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("Item"), where);
}

inline AppError
CollectionPositionError(std::source_location where = std::source_location::current())
{
    return AppError(9, QStringLiteral("Subscript out of range"), QStringLiteral("Item"), where);
}

inline AppError
CollectionDuplicateKeyError(std::source_location where = std::source_location::current())
{
    return AppError(457,
                    QStringLiteral("This key is already associated with an element of this "
                                   "collection"),
                    QString(),
                    where);
}

} // namespace Quarn
