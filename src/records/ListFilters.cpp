/*
 * Builds the SQL conditions by which record lists are narrowed, and reads the typed values that go
 * into them. Conditions are put together as Sql pieces whose values are bound, so a caller can
 * append them to a longer query. EnquirerCondition rests on TextIn, while PaddedTextIn falls back
 * to it for sizes it does not pad. WithinLastDays takes its count from LeadingWholeNumber, whose
 * overflow error passes through to the caller.
 */
#include "records/ListFilters.h"

#include "foundation/AppError.h"
#include "foundation/DateText.h"
#include "platform/Clock.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace Quarn {

// Empty parts are skipped, so "A,,B" gives two ids; blanks around an id are kept as part of it.
QStringList EnquirerIdsFromText(const QString &ids)
{
    return ids.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

Sql TextIn(const QStringList &values)
{
    Sql list;
    for (const QString &value : values) {
        if (!list.IsEmpty())
            list += ",";
        list += Sql::Text(value);
    }
    return " IN (" + list + ")";
}

Sql PaddedTextIn(const QStringList &values)
{
    // An empty list has no last value to copy, and one longer than InListLimit fits none of the
    // padded lengths, so both go out unpadded.
    if (values.isEmpty() || values.size() > InListLimit)
        return TextIn(values);
    // Doubles up to the first power of two that holds all the values: 5 values give 8 places, 8
    // values stay at 8.
    qsizetype length = 1;
    while (length < values.size())
        length *= 2;
    // 257 to 500 values double to 512 and are cut back to 500, which still holds them because
    // longer lists returned above.
    length = std::min(length, InListLimit);
    // The placeholders of each length, made once.
    thread_local std::map<qsizetype, Sql> lists;
    // A reference into the map, so filling it below keeps the text for the next call. Each thread
    // has its own map, hence no lock; the first use of a length creates an empty entry.
    Sql &list = lists[length];
    if (list.IsEmpty()) {
        Sql placeholders = Sql::Placeholder();
        for (qsizetype place = 1; place < length; ++place)
            placeholders += "," + Sql::Placeholder();
        list = " IN (" + placeholders + ")";
    }
    QVariantList bound;
    bound.reserve(length);
    for (const QString &value : values)
        bound.append(value);
    // The bound values must come to exactly as many as the placeholders. With 5 values and 8
    // places, the fifth is bound four times in all, which leaves the selection unchanged.
    while (bound.size() < length)
        bound.append(values.constLast());
    return list.WithValues(std::move(bound));
}

Sql EnquirerCondition(const QStringList &ids)
{
    if (ids.isEmpty())
        return "EnquirerId IS NULL";
    // The parentheses keep the OR together when the caller joins this to other conditions with
    // AND.
    return "(EnquirerId IS NULL OR EnquirerId" + TextIn(ids) + ")";
}

qint64 LeadingWholeNumber(const QString &text, qint64 lowest, qint64 highest)
{
    qsizetype position = 0;
    while (position < text.size() && text.at(position).isSpace())
        ++position;
    const qsizetype start = position;
    if (position < text.size()
        && (text.at(position) == QLatin1Char('-') || text.at(position) == QLatin1Char('+')))
        ++position;
    const qsizetype digitsStart = position;
    while (position < text.size() && text.at(position).isDigit())
        ++position;
    // Digits on either side of the point are enough: "5." and ".5" are numbers, "." alone is not.
    bool anyDigit = position > digitsStart;
    if (position < text.size() && text.at(position) == QLatin1Char('.')) {
        const qsizetype fractionStart = ++position;
        while (position < text.size() && text.at(position).isDigit())
            ++position;
        anyDigit = anyDigit || position > fractionStart;
    }
    if (!anyDigit)
        return 0;
    QString numberText = text.mid(start, position - start);
    // An exponent, as "1e3" or the older "1d3", belongs to the number too.
    if (position < text.size() && QStringLiteral("eEdD").contains(text.at(position))) {
        qsizetype end = position + 1;
        if (end < text.size() && (text.at(end) == u'-' || text.at(end) == u'+'))
            ++end;
        const qsizetype exponentStart = end;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        if (end > exponentStart)
            numberText += u'e' + text.mid(position + 1, end - position - 1);
    }
    bool ok = false;
    const double number = numberText.toDouble(&ok);
    const double rounded = ok ? std::nearbyint(number) : 0.0; // half to even by default
    // The limits apply to the rounded value: with a highest of 10, "10.5" becomes 10 and passes,
    // while "10.6" becomes 11 and raises. A number too large for a double, such as "1e999", fails
    // the conversion and raises the same error.
    if (!ok || rounded < double(lowest) || rounded > double(highest))
        throw AppError(6, QStringLiteral("Overflow"));
    return static_cast<qint64>(rounded);
}

QDate RequiredDate(const QVariant &value)
{
    const auto date = DateFromValue(value);
    if (!date)
        throw AppError(13, QStringLiteral("Type mismatch"));
    // The time of day, if the value had one, is dropped here.
    return date->date();
}

Sql WithinLastDays(const Sql &column, const QString &daysText, qint64 highest)
{
    // The lowest value is one further from zero than the highest, as in a signed integer type:
    // 32767 allows down to -32768.
    const qint64 days = LeadingWholeNumber(daysText, -highest - 1, highest);
    // Today is itself one of the days, so 7 goes back 6: on 10 March the range is 4 to 10 March.
    // Zero, negative numbers and text without a number all go back 0.
    const qint64 back = std::max<qint64>(days - 1, 0);
    // Read once, so that both ends of the range come from the same day even when midnight passes
    // during the call.
    const QDate today = Clock::Today();
    return column + " " + Sql::BetweenDates(today.addDays(-back), today);
}

} // namespace Quarn
