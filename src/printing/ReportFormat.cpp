#include "printing/ReportFormat.h"

#include "foundation/DateText.h"
#include "foundation/MoneyText.h"

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

std::int64_t PowerOfTen(int exponent)
{
    std::int64_t power = 1;
    for (int i = 0; i < exponent; ++i)
        power *= 10;
    return power;
}

// The value scaled from `from` to `to` decimal places, rounded half away from
// zero when places are dropped.
std::int64_t Rescale(std::int64_t value, int from, int to)
{
    if (to >= from)
        return value * PowerOfTen(to - from);
    const std::int64_t divisor = PowerOfTen(from - to);
    const std::int64_t half = divisor / 2;
    return value >= 0 ? (value + half) / divisor : -((-value + half) / divisor);
}

// Counts print beside amounts, which are pounds with the UK's separators in
// every locale (PoundsText): numbers take the same separators, so that
// "1,000" never stands above "£2,500.00" as "1.000".
constexpr char16_t ThousandsSeparator = u',';
constexpr char16_t DecimalPoint = u'.';

QString GroupThousands(const QString &digits)
{
    const QChar separator = ThousandsSeparator;
    QString grouped;
    const qsizetype length = digits.size();
    for (qsizetype i = 0; i < length; ++i) {
        if (i > 0 && (length - i) % 3 == 0)
            grouped += separator;
        grouped += digits.at(i);
    }
    return grouped;
}

// The pattern's shape: decimal places, required digits before the point, and
// whether thousands are grouped.
struct NumberPattern
{
    int decimals = 0;
    int requiredDigits = 0;
    bool grouped = false;
};

NumberPattern ReadPattern(const QString &pattern)
{
    NumberPattern shape;
    const qsizetype point = pattern.indexOf(u'.');
    const QString whole = point < 0 ? pattern : pattern.left(point);
    shape.grouped = whole.contains(u',');
    shape.requiredDigits = static_cast<int>(whole.count(u'0'));
    if (point >= 0)
        shape.decimals = static_cast<int>(pattern.size() - point - 1);
    return shape;
}

} // namespace

QString FormatNumberText(std::int64_t value, int valueDecimals, const QString &pattern)
{
    if (pattern.compare(u"currency"_s, Qt::CaseInsensitive) == 0)
        return PoundsText(Rescale(value, valueDecimals, 4));
    const NumberPattern shape = ReadPattern(pattern);
    const std::int64_t scaled = Rescale(value, valueDecimals, shape.decimals);
    const bool negative = scaled < 0;
    const QString digits = QString::number(negative ? -scaled : scaled);
    const QString padded = digits.rightJustified(
        std::max(shape.decimals + std::max(shape.requiredDigits, 0), 1), u'0');
    QString wholePart = padded.left(padded.size() - shape.decimals);
    const QString fraction = padded.right(shape.decimals);
    // Leading zeros beyond the required digits are not printed.
    while (wholePart.size() > std::max(shape.requiredDigits, 0) && wholePart.startsWith(u'0'))
        wholePart.remove(0, 1);
    QString text = shape.grouped ? GroupThousands(wholePart) : wholePart;
    if (shape.decimals > 0)
        text += DecimalPoint + fraction;
    return negative && scaled != 0 ? u"-"_s + text : text;
}

QString FormatReportDate(const QVariant &value, const QString &pattern)
{
    if (value.isNull())
        return QString();
    const auto date = DateFromValue(value);
    return date ? FormatDateText(*date, pattern) : QString();
}

QString GeneralReportDate(const QVariant &value)
{
    if (value.isNull())
        return QString();
    const auto date = DateFromValue(value);
    return date ? GeneralDateText(*date) : QString();
}

} // namespace Quarn
