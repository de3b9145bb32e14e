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

} // namespace Quarn
