/*
 * Replaces a keeper's details in a VQ7 held in memory and records the act in its comment; nothing
 * is saved here. Marker and audit line take the same date argument, so both show the same day.
 */
#include "screens/operator/Anonymise.h"

#include "foundation/DateText.h"
#include "foundation/TrimBlanks.h"
#include "records/VQ7.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

QString MarkerDate(const QDate &today)
{
    return FormatDateText(QDateTime(today, QTime(0, 0)), u"dd-mmm-yy"_s);
}

} // namespace

QString AnonymisedMarker(const QDate &today)
{
    return u"{Anonymised "_s + MarkerDate(today) + u"}"_s;
}

QString AnonymisedAuditLine(const QString &userName, const QDate &today, const QString &reason)
{
    return u"Made anonymous by "_s + userName + u" on "_s + MarkerDate(today) + u", Reason: "_s
           + TrimBlanks(reason);
}

void AnonymiseResponse(VQ7 &response,
                       const QString &userName,
                       const QDate &today,
                       const QString &reason)
{
    const QString marker = AnonymisedMarker(today);
    // An empty name stays empty, so the marker never suggests a name that was not there. The
    // address lines below are marked without this test.
    const auto markWhereGiven = [&marker](const QString &value) {
        return value.isEmpty() ? value : marker;
    };
    response.SetTitle(QString());
    response.SetCompanyName(markWhereGiven(response.CompanyName()));
    response.SetOtherName(markWhereGiven(response.OtherName()));
    response.SetKeeperTitleCode(QString());
    response.SetKeeperName1(markWhereGiven(response.KeeperName1()));
    response.SetKeeperName2(markWhereGiven(response.KeeperName2()));
    response.SetKeeperAddress1(marker);
    response.SetKeeperAddress2(marker);
    response.SetKeeperAddress3(marker);
    response.SetKeeperAddress4(marker);
    response.SetKeeperPostCode(QString());
    response.SetKeeperPostTown(marker);

    QString comment = response.Comment();
    if (!comment.isEmpty())
        comment += u"\r\n"_s;
    comment += AnonymisedAuditLine(userName, today, reason);
    // Keeping the right-hand end protects the new audit line at the cost of the oldest text: a
    // 230-character comment, CR LF and a 60-character audit line make 292, so the first 37
    // characters go.
    response.SetComment(comment.right(ResponseCommentLength));
}

} // namespace Quarn
