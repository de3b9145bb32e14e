#pragma once

#include "store/Sql.h"

#include <QString>

namespace Quarn {

// A Jet column type ("Integer", "Bit", "Varchar(255)", "DateTime"...) as
// this database stores it. Texts compare without regard to case, as they did
// in the original database. An unknown type raises an AppError.
Sql StoredColumnType(const QString &jetType);

// The storage form SQLite gives a column of the declared type (INTEGER,
// TEXT, BLOB, REAL or NUMERIC): two types of one form hold the same values.
QString ColumnAffinity(const QString &declaredType);

} // namespace Quarn
