#pragma once

#include "records/VQ7Responses.h"

#include <QString>
#include <QStringList>

namespace Quarn {

class VQ7;

// How the keeper boxes of the response screen are laid out for a response.
enum class KeeperLayout {
    Person,    // title, surname and forename
    Company,   // one wide box labelled "Company"
    Other,     // one wide box labelled "Other"
    Unchanged, // no name at all: the previous layout stays, its boxes empty
};

// What the keeper boxes show for one response.
struct KeeperNames
{
    KeeperLayout layout = KeeperLayout::Unchanged;
    QString titleLabel; // "Title", "Company" or "Other"; empty when unchanged
    QString title;      // the title box (the company or other name when wide)
    QString surname;
    QString forename;
};

// A surname makes a person, else a company name a company, else another
// name the other layout.
KeeperNames KeeperNamesOf(const VQ7 &response);

// The title box of a person: the title as given (nothing for "other" in any
// letter case), else the title code's words ("1" "Mr." and so on), else the
// code itself.
QString KeeperTitleText(const QString &title, const QString &titleCode);

// The lines of the response's messages list: nothing without the agency
// error marker; with it, each stored error's description, or the marker's
// own description when no error is stored.
QStringList ResponseMessageLines(const VQ7 &response);

// The VRM search box's text as searched for: without any blank, in capitals.
QString VrmSearchText(const QString &typed);

// The heading of the response list's mark column in a sort order: "VRM",
// "VRM (A to Z)" or "VRM (Z to A)".
QString ResponseListHeading(VQ7Responses::SortOrder order);

} // namespace Quarn
