/*
 * Translates Jet column type names into SQLite column declarations, and works out the affinity
 * SQLite derives from a declared type. The two functions are independent of each other: the first
 * accepts a fixed set of names and throws for the rest, the second has an answer for every string.
 */
#include "store/ColumnTypes.h"

#include "foundation/AppError.h"

#include <QRegularExpression>
#include <QStringList>

namespace Quarn {

Sql StoredColumnType(const QString &jetType)
{
    // One word with an optional single size is accepted, and the size is dropped: "Varchar(255)"
    // yields "varchar", while "Decimal(10,2)" does not match. Without a match kind is empty, which
    // is in none of the lists, so the call ends in the exception.
    static const QRegularExpression form(QStringLiteral("^([A-Za-z]+)\\s*(\\(\\s*\\d+\\s*\\))?$"));
    const auto match = form.match(jetType.trimmed());
    const QString kind = match.hasMatch() ? match.captured(1).toLower() : QString();
    static const QStringList texts{QStringLiteral("text"),
                                   QStringLiteral("varchar"),
                                   QStringLiteral("char"),
                                   QStringLiteral("memo"),
                                   QStringLiteral("longtext"),
                                   QStringLiteral("string")};
    static const QStringList integers{QStringLiteral("bit"),
                                      QStringLiteral("yesno"),
                                      QStringLiteral("logical"),
                                      QStringLiteral("integer"),
                                      QStringLiteral("int"),
                                      QStringLiteral("long"),
                                      QStringLiteral("short"),
                                      QStringLiteral("smallint"),
                                      QStringLiteral("byte"),
                                      QStringLiteral("counter"),
                                      QStringLiteral("currency"),
                                      QStringLiteral("money")};
    static const QStringList dates{
        QStringLiteral("datetime"), QStringLiteral("date"), QStringLiteral("time")};
    static const QStringList reals{QStringLiteral("double"),
                                   QStringLiteral("single"),
                                   QStringLiteral("float"),
                                   QStringLiteral("real")};
    // No name stands in two lists, so the order of these checks does not matter, unlike in
    // ColumnAffinity.
    if (texts.contains(kind))
        return Sql("TEXT COLLATE NOCASE");
    if (integers.contains(kind))
        return Sql("INTEGER");
    if (dates.contains(kind))
        return Sql("TEXT");
    if (reals.contains(kind))
        return Sql("REAL");
    throw AppError(AppErrorBase,
                   QStringLiteral("Unknown column type: ") + jetType,
                   QStringLiteral("CDataBase"));
}

QString ColumnAffinity(const QString &declaredType)
{
    const QString type = declaredType.toUpper();
    // The order of the tests decides when a name fits several, as in SQLite's own rule: "FLOATING
    // POINT" contains INT and gives INTEGER before FLOA is looked for. "DATETIME" fits no test and
    // falls to NUMERIC.
    if (type.contains(QLatin1String("INT")))
        return QStringLiteral("INTEGER");
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB"))
        || type.contains(QLatin1String("TEXT")))
        return QStringLiteral("TEXT");
    if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
        return QStringLiteral("BLOB");
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA"))
        || type.contains(QLatin1String("DOUB")))
        return QStringLiteral("REAL");
    return QStringLiteral("NUMERIC");
}

} // namespace Quarn
