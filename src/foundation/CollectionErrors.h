#pragma once

#include "foundation/AppError.h"

namespace Quarn {

// The errors every keyed list raises.
inline AppError CollectionKeyError()
{
    return AppError(
        5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("Item"));
}

inline AppError CollectionPositionError()
{
    return AppError(9, QStringLiteral("Subscript out of range"), QStringLiteral("Item"));
}

inline AppError CollectionDuplicateKeyError()
{
    return AppError(457,
                    QStringLiteral("This key is already associated with an element of this "
                                   "collection"));
}

} // namespace Quarn
