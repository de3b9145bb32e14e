#pragma once

#include "ProgramCopy.h"

#include <QStringList>

namespace Quarn {

// The enquiries an installation stored, in the order stored, and those the
// server double received, sorted: VRM, reference, description (stored
// only), enquirer, reason and date of event, "|" between them.
struct ImportedAndSent
{
    QStringList stored;
    QStringList sent;
};

inline ImportedAndSent EnquiriesOf(const Installation &installation,
                                   const QuarnServerDouble &server)
{
    ImportedAndSent enquiries;
    const QString stored =
        installation
            .Stored("SELECT group_concat(Row, char(10)) FROM (SELECT VRM||'|'||"
                    "IFNULL(Enquiry_Reference,'')||'|'||IFNULL(EnquiryCodeDesc,'')||'|'||"
                    "IFNULL(EnquirerId,'')||'|'||IFNULL(EnquiryCode,'')||'|'||"
                    "IFNULL(substr(Date_Of_Event,1,10),'') AS Row FROM VQ3_Enquiries "
                    "ORDER BY VQ3ID)")
            .toString();
    if (!stored.isEmpty())
        enquiries.stored = stored.split(u'\n');
    for (const ReceivedEnquiry &enquiry : server.State().EnquiriesReceived())
        enquiries.sent << enquiry.vrm + u'|' + enquiry.enquiryReference + u'|' + enquiry.enquirerId
                              + u'|' + enquiry.enquiryCode + u'|' + enquiry.dateOfEvent;
    enquiries.sent.sort();
    return enquiries;
}

// What keeps the installation from being as an import of the finished file
// at once left it: each enquiry stored and sent once, no file left in the
// import folder or in the record of files read in part, and no line the
// run took for a cut or a repeat. Empty when nothing does.
inline QString DifferenceFromOneShot(const Installation &installation,
                                     const QuarnServerDouble &server,
                                     const ImportedAndSent &oneShot)
{
    const ImportedAndSent imported = EnquiriesOf(installation, server);
    const auto differ =
        [](const char *what, const QStringList &actual, const QStringList &expected) {
            return QString::fromLatin1(what) + QStringLiteral(":\n") + actual.join(u'\n')
                   + QStringLiteral("\nexpected\n") + expected.join(u'\n');
        };
    if (imported.stored != oneShot.stored)
        return differ("stored", imported.stored, oneShot.stored);
    if (imported.sent != oneShot.sent)
        return differ("sent", imported.sent, oneShot.sent);
    const QStringList left = installation.Files(installation.importFolder);
    if (!left.isEmpty())
        return QStringLiteral("left in the import folder: ") + left.join(QStringLiteral(", "));
    if (installation.Stored("SELECT COUNT(*) FROM IMPORTED_FILES").toInt() != 0)
        return QStringLiteral("a file is still recorded as read in part");
    if (installation
            .Stored("SELECT COUNT(*) FROM Transmission_Log WHERE Event_Text LIKE "
                    "'%imported before it was complete%' OR Event_Text LIKE "
                    "'%Exact duplicate%'")
            .toInt()
        != 0)
        return QStringLiteral("a line was taken for a cut or a repeat");
    return QString();
}

} // namespace Quarn
