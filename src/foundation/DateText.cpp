/*
 * Converts between dates and their texts. FormatDateText walks a pattern of d, m, y, h, n and s
 * and serves GeneralDateText, while LongDateText leaves the wording to the locale. In the other
 * direction DateFromValue tries a fixed list of forms on a text, and DateSerial builds a date from
 * numbers that may overflow their fields. Both complete short years through CompleteTwoDigitYear,
 * so they agree on the century.
 */
#include "foundation/DateText.h"

#include <QHash>
#include <QLocale>

#include <array>

namespace Quarn {

QDateTime ZeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

// Keeps the local midnight of each day already asked for, keyed by Julian day, so a repeated day
// needs no new conversion from local time. An invalid date is answered before the store is touched
// and never gets a key.
QDateTime LocalMidnight(const QDate &date)
{
    if (!date.isValid())
        return QDateTime(date, QTime(0, 0));
    // Enough for the days of several years; past it the store starts afresh.
    constexpr qsizetype MaximumKeptDays = 4096;
    // One store per thread, so no lock is needed.
    thread_local QHash<qint64, QDateTime> kept;
    const qint64 day = date.toJulianDay();
    if (const auto found = kept.constFind(day); found != kept.constEnd())
        return *found;
    // Emptied before the insert, so the new entry survives. Results are returned by value, and
    // clearing leaves those handed out earlier intact.
    if (kept.size() >= MaximumKeptDays)
        kept.clear();
    return *kept.insert(day, QDateTime(date, QTime(0, 0)));
}

// The window turns at 30: 29 gives 2029, 30 gives 1930. Negative years and years from 100 up come
// back unchanged.
int CompleteTwoDigitYear(int year)
{
    if (year >= 0 && year <= 29)
        return 2000 + year;
    if (year >= 30 && year <= 99)
        return 1900 + year;
    return year;
}

std::optional<QDate> DateSerial(int year, int month, int day)
{
    if (year < 0)
        return std::nullopt;
    // Month and day may be far out of range; work in 64 bits so nothing overflows.
    const qint64 monthIndex = qint64(CompleteTwoDigitYear(year)) * 12 + (qint64(month) - 1);
    // Division in C++ rounds toward zero, so a negative index is shifted by 11 to round down; this
    // keeps monthOfYear within 1 to 12. For year 2024 and month 14 the index is 24301, which gives
    // year 2025 and month 2.
    const qint64 fullYear = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
    const int monthOfYear = int(monthIndex - fullYear * 12) + 1;
    // Tested before the cast to int below, which a huge year or month could otherwise overflow.
    if (fullYear < 100 || fullYear > 9999)
        return std::nullopt;
    // Counting from the first of the month lets the day run over either end: 2024, 3, 0 gives 29
    // February 2024.
    const QDate date = QDate(int(fullYear), monthOfYear, 1).addDays(qint64(day) - 1);
    // The range is tested again because the days added may have carried the date past either
    // limit.
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        return std::nullopt;
    return date;
}

namespace {

// Length of the run of `letter` (either case) starting at `from`.
qsizetype RunLength(const QString &pattern, qsizetype from, QChar letter)
{
    // The pattern's characters are lowered for the comparison but `letter` is not, so it must be
    // passed in lower case.
    qsizetype end = from;
    while (end < pattern.size() && pattern.at(end).toLower() == letter)
        ++end;
    return end - from;
}

// The month names of every text the program writes: fixed English ones, so
// that logs, messages and files read alike whatever the locale, and whatever
// abbreviations a Qt version's locale data holds ("Sept" in some).
QString EnglishMonthName(int month, bool abbreviated)
{
    static const std::array<const char16_t *, 12> names{u"January",
                                                        u"February",
                                                        u"March",
                                                        u"April",
                                                        u"May",
                                                        u"June",
                                                        u"July",
                                                        u"August",
                                                        u"September",
                                                        u"October",
                                                        u"November",
                                                        u"December"};
    // An invalid QDate reports month 0, which ends here as an empty text.
    if (month < 1 || month > 12)
        return QString();
    const QString name = QString::fromUtf16(names.at(static_cast<std::size_t>(month - 1)));
    return abbreviated ? name.left(3) : name;
}

QString TwoDigits(int value)
{
    // Every date field of every exported line comes through here.
    if (value >= 0 && value <= 99) {
        const QChar digits[2] = {QChar(u'0' + value / 10), QChar(u'0' + value % 10)};
        return QString(digits, 2);
    }
    // Two is a minimum width, so a number above 99 keeps all its digits.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// The pattern has no quoting: the letters d, m, y, h, n and s are read as fields wherever they
// stand, in either case. The length of a run picks the form, so 5 March 2024 under "d mmm yy"
// gives "5 Mar 24".
QString FormatDateText(const QDateTime &value, const QString &pattern)
{
    const QDate date = value.date();
    const QTime time = value.time();
    QString text;
    // Tells minutes from months for "m" and "mm". An hour sets it, the next field clears it and
    // separators leave it alone: in "dd/mm/yyyy hh:mm" the first "mm" is the month, the second the
    // minutes. Three or more letters mean a month name even after an hour.
    bool afterHour = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar letter = pattern.at(i).toLower();
        // At least 1, because `letter` is the lowered character at i itself; the loop therefore
        // moves on at every step.
        const qsizetype run = RunLength(pattern, i, letter);
        if (letter == u'd') {
            text += run >= 2 ? TwoDigits(date.day()) : QString::number(date.day());
            afterHour = false;
        } else if (letter == u'm' && afterHour && run <= 2) {
            text += run == 2 ? TwoDigits(time.minute()) : QString::number(time.minute());
            afterHour = false;
        } else if (letter == u'm') {
            if (run >= 3)
                text += EnglishMonthName(date.month(), run == 3);
            else
                text += run == 2 ? TwoDigits(date.month()) : QString::number(date.month());
            afterHour = false;
        } else if (letter == u'y') {
            text += run >= 3 ? QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'))
                             : TwoDigits(date.year() % 100);
            afterHour = false;
        } else if (letter == u'h') {
            text += run >= 2 ? TwoDigits(time.hour()) : QString::number(time.hour());
            afterHour = true;
        } else if (letter == u'n') {
            text += run >= 2 ? TwoDigits(time.minute()) : QString::number(time.minute());
            afterHour = false;
        } else if (letter == u's') {
            text += run >= 2 ? TwoDigits(time.second()) : QString::number(time.second());
            afterHour = false;
        } else {
            // Separators and literal characters; "hh:mm" keeps reading "mm" as minutes.
            text += pattern.mid(i, run);
        }
        i += run;
    }
    return text;
}

QString GeneralDateText(const QDateTime &value)
{
    // Exact midnight counts as a date without a time, so one second past it already brings the
    // time into the text.
    if (value.time() == QTime(0, 0))
        return FormatDateText(value, QStringLiteral("dd/mm/yyyy"));
    return FormatDateText(value, QStringLiteral("dd/mm/yyyy hh:nn:ss"));
}

QString LongDateText(const QDate &value)
{
    // Follows the default locale, unlike the fixed English month names of FormatDateText.
    return QLocale().toString(value, QLocale::LongFormat);
}

std::optional<QDateTime> DateFromValue(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        return dateTime.isValid() ? std::optional(dateTime) : std::nullopt;
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        return date.isValid() ? std::optional(LocalMidnight(date)) : std::nullopt;
    }
    case QMetaType::QString:
        break;
    // Numbers and other types are refused, not converted.
    default:
        return std::nullopt;
    }

    struct Form
    {
        QString format;
        bool twoDigitYear;
    };
    // The first form that fits the whole text wins. In the slash forms the day comes before the
    // month, so "3/4/2024" is 3 April.
    static const std::array forms{
        Form{QStringLiteral("d/M/yyyy H:mm:ss"), false},
        Form{QStringLiteral("d/M/yyyy H:mm"), false},
        Form{QStringLiteral("d/M/yyyy"), false},
        Form{QStringLiteral("d/M/yy H:mm:ss"), true},
        Form{QStringLiteral("d/M/yy H:mm"), true},
        Form{QStringLiteral("d/M/yy"), true},
        Form{QStringLiteral("yyyy-MM-dd HH:mm:ss"), false},
        Form{QStringLiteral("yyyy-MM-ddTHH:mm:ss"), false},
        Form{QStringLiteral("yyyy-MM-dd HH:mm"), false},
        Form{QStringLiteral("yyyy-MM-dd"), false},
        Form{QStringLiteral("d MMMM yyyy H:mm:ss"), false},
        Form{QStringLiteral("d MMMM yyyy"), false},
        Form{QStringLiteral("d MMM yyyy H:mm:ss"), false},
        Form{QStringLiteral("d MMM yyyy"), false},
    };
    const QString text = value.toString().trimmed();
    // The month names in the "MMMM" and "MMM" forms are matched in the default locale's language.
    const QLocale locale;
    for (const Form &form : forms) {
        QDateTime parsed = locale.toDateTime(text, form.format);
        if (!parsed.isValid())
            continue;
        if (form.twoDigitYear) {
            // Qt reads "yy" as 19yy; the program's window reads 00-29 as 20yy.
            const QDate date = parsed.date();
            // Only the last two digits are kept before the window is applied: "15/6/24", read as
            // 1924, becomes 15 June 2024, while "15/6/85" stays in 1985. The time of day is
            // untouched.
            parsed.setDate(
                QDate(CompleteTwoDigitYear(date.year() % 100), date.month(), date.day()));
            if (!parsed.isValid())
                continue;
        }
        return parsed;
    }
    return std::nullopt;
}

} // namespace Quarn
