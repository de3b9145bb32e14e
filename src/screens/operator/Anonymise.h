#pragma once

#include <QDate>
#include <QString>

namespace Quarn {

class VQ7;

// "{Anonymised 05-Mar-16}": what takes the place of a keeper's names and
// address for good.
QString AnonymisedMarker(const QDate &today);

// "Made anonymous by USER on 05-Mar-16, Reason: ...": the audit line that
// says who removed the keeper's details, when and why.
QString AnonymisedAuditLine(const QString &userName, const QDate &today, const QString &reason);

// The longest comment a response keeps.
inline constexpr qsizetype ResponseCommentLength = 255;

// Overwrites the keeper's personal details of the response in memory with
// the marker (a name only where there was one, every address line and the
// town always), empties the title, its code and the post code, and appends
// the audit line to the comment, of which the last 255 characters are kept.
// Everything else of the response stays. The reason is trimmed.
void AnonymiseResponse(VQ7 &response,
                       const QString &userName,
                       const QDate &today,
                       const QString &reason);

} // namespace Quarn
