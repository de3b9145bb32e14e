/*
 * Turns a response record, a typed VRM or a sort order into the texts the response screen shows.
 * The functions are free of state and touch no widget, so each result depends on its arguments
 * alone. KeeperNamesOf settles the layout first and hands the title of a person, and of nobody
 * else, on to KeeperTitleText.
 */
#include "screens/operator/ResponseDisplay.h"

#include "link/TorvUtils.h"
#include "records/OxaMessageErrors.h"
#include "records/VQ7.h"

using namespace Qt::StringLiterals;

namespace Quarn {

KeeperNames KeeperNamesOf(const VQ7 &response)
{
    // With no name at all these defaults go back as they are: layout Unchanged and every text
    // empty.
    KeeperNames names;
    if (!response.KeeperName1().isEmpty()) {
        names.layout = KeeperLayout::Person;
        names.titleLabel = u"Title"_s;
        names.title = KeeperTitleText(response.Title(), response.KeeperTitleCode());
        names.surname = response.KeeperName1();
        names.forename = response.KeeperName2();
    } else if (!response.CompanyName().isEmpty()) {
        names.layout = KeeperLayout::Company;
        names.titleLabel = u"Company"_s;
        names.title = response.CompanyName();
    } else if (!response.OtherName().isEmpty()) {
        names.layout = KeeperLayout::Other;
        names.titleLabel = u"Other"_s;
        names.title = response.OtherName();
    }
    return names;
}

QString KeeperTitleText(const QString &title, const QString &titleCode)
{
    // A title given wins over the code even when it shows as nothing: "OTHER" with code "1" gives
    // an empty box, not "Mr.".
    if (!title.isEmpty())
        return title.compare(u"other"_s, Qt::CaseInsensitive) == 0 ? QString() : title;
    if (titleCode == u"1"_s)
        return u"Mr."_s;
    if (titleCode == u"2"_s)
        return u"Mrs."_s;
    if (titleCode == u"3"_s)
        return u"Miss"_s;
    if (titleCode == u"5"_s)
        return u"Official name"_s;
    if (titleCode == u"7"_s)
        return u"Pseudo name"_s;
    // A code without words here shows as itself, so "4" gives "4" and an empty code an empty box.
    return titleCode;
}

QStringList ResponseMessageLines(const VQ7 &response)
{
    QStringList lines;
    if (response.TORVERRCode().isEmpty())
        return lines;
    // Stored errors count only once the marker is set, so this is read after the check above.
    const OxaMessageErrors &errors = response.GetErrors();
    if (errors.Count() == 0) {
        lines << ResponseCodeDescription(response.TORVERRCode());
        return lines;
    }
    for (const auto &error : errors)
        lines << error->Description();
    return lines;
}

QString VrmSearchText(const QString &typed)
{
    // "ab12 cde" becomes "AB12CDE".
    QString text = typed.toUpper();
    text.remove(QLatin1Char(' '));
    return text;
}

QString ResponseListHeading(VQ7Responses::SortOrder order)
{
    switch (order) {
    case VQ7Responses::SortOrder::VrmAscending:
        return u"VRM (A to Z)"_s;
    case VQ7Responses::SortOrder::VrmDescending:
        return u"VRM (Z to A)"_s;
    case VQ7Responses::SortOrder::Vrm:
    case VQ7Responses::SortOrder::DateOfResponse:
        // These two orders show no direction and share the plain heading below.
        break;
    }
    return u"VRM"_s;
}

} // namespace Quarn
