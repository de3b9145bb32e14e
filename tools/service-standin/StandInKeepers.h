#pragma once

#include "QuarnServerTypes.h"

#include <QDateTime>
#include <QList>

namespace Quarn {

// The keeper records the stand-in answers from. Enquiries are answered in
// turn, so that a handful of them shows each kind of answer the service
// gives: a private keeper, a company, a keeper with a notice from Torv (the
// vehicle scrapped, exported), and no keeper found.
class StandInKeepers
{
public:
    // The answer to the next enquiry received, dated at the time given.
    QList<ServerKeeperResponse> AnswerTo(const ReceivedEnquiry &enquiry,
                                         const QDateTime &dateOfResponseUtc);

private:
    int m_answered = 0;
    int m_privateKeepers = 0;
};

} // namespace Quarn
