/*
 * Loads enquirers by name order, either all, by a list of ids or by user, and converts between
 * held enquirers and comma-separated id lists.
 */
#include "reference/Enquirers.h"

#include "reference/DefaultChoice.h"

#include <QStringList>

namespace Quarn {

Enquirers::Pointer Enquirers::Find(const QString &enquirerId) const
{
    return FindFirst([&](const Enquirer &item) { return item.EnquirerId() == enquirerId; });
}

Enquirers::Pointer Enquirers::DefaultEnquirer() const
{
    return DefaultChoice(*this);
}

QString Enquirers::GetEnquirerIdsAsString() const
{
    QStringList ids;
    for (const auto &enquirer : *this)
        ids << enquirer->EnquirerId();
    return ids.join(QLatin1Char(','));
}

void Enquirers::Load()
{
    LoadBySQL("SELECT * FROM ENQUIRER ORDER BY EnqName");
}

void Enquirers::LoadByIds(const QString &enquirerIds)
{
    // The condition brings its own leading space, so the column name stands directly before it.
    LoadBySQL("SELECT * FROM ENQUIRER WHERE EnquirerId" + EnquirerIdIn(enquirerIds)
              + " ORDER BY EnqName");
}

void Enquirers::LoadByUserId(const QString &userId)
{
    LoadBySQL("SELECT ENQUIRER.* FROM ENQUIRER INNER JOIN USER_ENQUIRER_LINK"
              " ON ENQUIRER.EnquirerId = USER_ENQUIRER_LINK.EnquirerId"
              " WHERE USER_ENQUIRER_LINK.UserId="
              + Sql::Text(userId) + " ORDER BY ENQUIRER.EnqName");
}

Sql EnquirerIdIn(const QString &enquirerIds)
{
    // The comma goes in before each id but the first. Empty parts are skipped, so "A1,,B2" binds
    // two ids, but blanks are not trimmed: "A1, B2" looks for " B2".
    Sql list;
    const QStringList ids = enquirerIds.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        if (!list.IsEmpty())
            list += ",";
        list += Sql::Text(id);
    }
    return " IN (" + list + ")";
}

} // namespace Quarn
