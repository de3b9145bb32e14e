/*
 * Both public functions round to whole pence first, then format the magnitude and put the sign in
 * front.
 */
#include "foundation/MoneyText.h"

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

// Whole pence, rounded half away from zero.
std::int64_t Pence(std::int64_t tenThousandths)
{
    constexpr std::int64_t PerPenny = 100;
    const std::int64_t magnitude = tenThousandths < 0 ? -tenThousandths : tenThousandths;
    // Adding half a penny before the truncating division rounds the magnitude: 50 gives 1, 49
    // gives 0, and -50 becomes -1.
    const std::int64_t pence = (magnitude + PerPenny / 2) / PerPenny;
    return tenThousandths < 0 ? -pence : pence;
}

QString UnsignedFigures(std::int64_t pence)
{
    const QString pounds = QString::number(pence / 100);
    QString grouped;
    const qsizetype length = pounds.size();
    for (qsizetype i = 0; i < length; ++i) {
        // A comma goes in where a multiple of three digits remains: in "1234" at i = 1, with three
        // left.
        if (i > 0 && (length - i) % 3 == 0)
            grouped += u',';
        grouped += pounds.at(i);
    }
    return grouped + u'.' + QString::number(pence % 100).rightJustified(2, u'0');
}

} // namespace

QString PoundsText(std::int64_t tenThousandths)
{
    const std::int64_t pence = Pence(tenThousandths);
    // The sign before the symbol: "-£0.50".
    const QString text = u"£"_s + UnsignedFigures(pence < 0 ? -pence : pence);
    // The sign follows the rounded pence, so -49 shows as "£0.00" without a minus.
    return pence < 0 ? u"-"_s + text : text;
}

QString PoundsFigures(std::int64_t tenThousandths)
{
    const std::int64_t pence = Pence(tenThousandths);
    const QString text = UnsignedFigures(pence < 0 ? -pence : pence);
    return pence < 0 ? u"-"_s + text : text;
}

} // namespace Quarn
