#pragma once

#include <QString>
#include <QVariant>

namespace Quarn {

class Enquirers;
class OxaMessageErrors;
class StoredVrms;
class VQ3;
class VQ3Enquiries;
class VRMBlackList;

// The one set of rules every vehicle enquiry passes, keyed in or imported.
//
// Each failed check appends one client error ("OX500" to "OX509") to the
// list given, in the order of the checks; the result is the name of the
// field of the last check that failed ("VRM", "EnquirerId", "EnquiryCode",
// "IntermediaryId", "DateOfEvent", "DateOfEnquiry", "EnquiryReference",
// "ExactDuplicateEnquiry", "WhenEntered"), or the empty text when all passed.
//
// The enquiry is changed in place: its date of event always takes its date
// form (1 April 2000 when unreadable); the dates of enquiry and of entry
// take theirs (Null when unreadable) once the enquirer, reason, intermediary
// and date-of-event format have passed, since only then are the remaining
// checks made; a VRM longer than 10 characters is cut to 10.
//
// enquirers: the ids, codes, intermediaries and date-of-event cut-offs are
// looked up in this list alone. blacklist: nothing skips the blacklist rule.
// errors: empty at the call (the early stop looks at its count). pending:
// enquiries about to be stored, searched for exact duplicates with the
// database; nothing for none. stored: when given, the database is searched
// only for a VRM it may hold. Errors of collaborators are raised.
QString ValidateVQ3(VQ3 &enquiry,
                    const Enquirers &enquirers,
                    const VRMBlackList *blacklist,
                    OxaMessageErrors &errors,
                    const VQ3Enquiries *pending,
                    const StoredVrms *stored = nullptr);

// The value becomes its date form (ParseCompactDate); the message for a
// date that is unreadable, later than today, or earlier than the lower bound
// (a Null bound: "which must be set"); empty when it is acceptable. Today
// and the bound themselves pass.
QString CheckDateInRange(QVariant &value,
                         const QVariant &lowerBound,
                         const QString &name,
                         const QString &lowerName);

// The message for the enquiry's enquirer id, enquiry code or intermediary
// id against the enquirers given, or the empty text.
QString CheckEnquirerId(const VQ3 &enquiry, const Enquirers &enquirers);
QString CheckEnquiryCode(const VQ3 &enquiry, const Enquirers &enquirers);
QString CheckIntermediaryId(const VQ3 &enquiry, const Enquirers &enquirers);

} // namespace Quarn
