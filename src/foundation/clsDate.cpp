/*
 * Turns typed text into a date and remembers the pattern it was typed in. Parse sends the text to
 * the slash reader or the digit reader, then stores the date and pattern, or the no-date mark and
 * an empty pattern. The setters and the MakeDate methods all go through Parse, so they replace the
 * date that strDate and sysDate report. SetfDate also maintains a second date, which fDate
 * reports.
 */
#include "foundation/clsDate.h"

#include "foundation/DateText.h"
#include "platform/Clock.h"

#include <optional>

namespace Quarn {

namespace {

// A date equal to this means that no date was recognised.
QDateTime NoDateMark()
{
    return QDateTime(QDate(1000, 1, 1), QTime(0, 0));
}

// Spaces around the number are allowed; empty text, other characters or a value too large for int
// give no number.
std::optional<int> WholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The date-time of a digit reading, without roll-over: any field out of its
// range means no date.
std::optional<QDateTime> ExactDateTime(int year, int month, int day, int hour = 0, int minute = 0)
{
    year = CompleteTwoDigitYear(year);
    // The range is tested after the year was completed, so a year still below 100 is refused. A
    // day such as 31 February makes the QDate invalid, and the date-time with it.
    if (year < 100 || year > 9999 || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    const QDate date(year, month, day);
    const QDateTime dateTime(date, QTime(hour, minute));
    // A time that the local clock skips when summer time starts is no date either.
    if (!dateTime.isValid())
        return std::nullopt;
    return dateTime;
}

struct Reading
{
    QDateTime date;
    QString format;
};

// "13/6/16", "2016/6/13": day first unless the first part cannot be a day.
std::optional<Reading> ReadSlashForm(const QString &text)
{
    const qsizetype first = text.indexOf(u'/');
    const qsizetype second = text.indexOf(u'/', first + 1);
    if (second < 0)
        return std::nullopt;
    const QString a = text.left(first);
    const QString b = text.mid(first + 1, second - first - 1);
    // The last part runs to the end of the text, so a third slash ends up in it and makes the
    // conversion fail.
    const QString c = text.mid(second + 1);
    const auto numberA = WholeNumber(a);
    const auto numberB = WholeNumber(b);
    const auto numberC = WholeNumber(c);
    if (a.isEmpty() || b.isEmpty() || c.isEmpty() || !numberA || !numberB || !numberC)
        return std::nullopt;

    std::optional<QDate> date;
    QString format;
    // Only a first part above 31 is read as a year: "2016/6/13" is year first, "13/6/16" is day
    // 13. The pattern's year letters follow the typed length, and a length other than 2 counts as
    // a full year.
    if (*numberA > 31) {
        date = DateSerial(*numberA, *numberB, *numberC);
        format = a.size() == 2 ? QStringLiteral("yy/mm/dd") : QStringLiteral("yyyy/mm/dd");
    } else {
        date = DateSerial(*numberC, *numberB, *numberA);
        format = c.size() == 2 ? QStringLiteral("dd/mm/yy") : QStringLiteral("dd/mm/yyyy");
    }
    if (!date)
        return std::nullopt;
    return Reading{QDateTime(*date, QTime(0, 0)), format};
}

// "130616", "20160613", "201606131045": the number of digits decides the reading.
std::optional<Reading> ReadDigitForm(const QString &text)
{
    QString digits = text;
    // Other separators stay and are refused by the loop below, so "13.06.16" is read but
    // "13-06-16" is not. Slashes can still occur here in texts of more than 10 characters, such as
    // "2016/06/13 10:45".
    digits.remove(u' ').remove(u'/').remove(u':').remove(u'.');
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : std::as_const(digits)) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const qsizetype n = digits.size();
    // Digits from a 0-based position; a reading of nine digits or more fails to convert.
    const auto part = [&digits](qsizetype from, qsizetype length = -1) {
        return WholeNumber(digits.mid(from, length));
    };

    // Read once, so that a month and year filled in from today belong to the same day.
    const QDate today = Clock::Today();
    std::optional<int> year, month, day;
    int hour = 0;
    int minute = 0;
    QString format = QStringLiteral("ddmmyy");
    if (n <= 2) {
        day = part(0);
        month = today.month();
        year = today.year();
    } else if (n <= 4) {
        // The last two digits are the month: "106" is 1 June and "1306" is 13 June.
        day = part(0, n - 2);
        month = part(n - 2);
        year = today.year();
    } else if (n <= 6) {
        day = part(0, n - 4);
        month = part(n - 4, 2);
        year = part(n - 2);
        // Day first wins whenever it gives a real date. "991231" has no day 99, so it is read
        // again as year 99, month 12, day 31.
        if (!day || !month || !year || !ExactDateTime(*year, *month, *day)) {
            year = part(0, 2);
            month = part(2, 2);
            day = part(4);
            format = QStringLiteral("yymmdd");
        }
    } else if (n <= 8) {
        const auto testYear = part(0, n - 4);
        const auto testMonth = part(n - 4, 2);
        const auto testDay = part(n - 2);
        // Here the year-first reading is tried first. "20160613" passes; "13062016" would have
        // month 20, so it is read as day 13, month 06, year 2016.
        if (testYear && testMonth && testDay && ExactDateTime(*testYear, *testMonth, *testDay)) {
            year = part(0, 4);
            month = part(4, 2);
            day = part(6);
            format = QStringLiteral("yyyymmdd");
        } else {
            day = part(0, n - 6);
            month = part(n - 6, 2);
            year = part(n - 4);
            format = QStringLiteral("ddmmyyyy");
        }
    } else if (n == 10 || n == 12) {
        const qsizetype yearLength = n == 10 ? 2 : 4;
        year = part(0, yearLength);
        month = part(yearLength, 2);
        day = part(yearLength + 2, 2);
        const auto hourPart = part(yearLength + 4, 2);
        const auto minutePart = part(yearLength + 6, 2);
        if (!hourPart || !minutePart)
            return std::nullopt;
        hour = *hourPart;
        minute = *minutePart;
        format = n == 10 ? QStringLiteral("yymmddhhnn") : QStringLiteral("yyyymmddhhnn");
    } else {
        // Lengths of 9, 11 and more than 12 digits have no reading.
        return std::nullopt;
    }

    if (!year || !month || !day || *year + *month + *day == 0)
        return std::nullopt;
    // The shorter forms get their first calendar check here: "3102" is split without trouble, but
    // 31 February is no date.
    const auto date = ExactDateTime(*year, *month, *day, hour, minute);
    if (!date)
        return std::nullopt;
    return Reading{*date, format};
}

} // namespace

clsDate::clsDate()
    : m_date(ZeroDateTime())
    , m_format(QStringLiteral("ddmmyy"))
    , m_secondDate(ZeroDateTime())
{}

QString clsDate::strDate(const QString &dateFormat) const
{
    if (m_date == NoDateMark())
        return QString();
    const QString format = dateFormat.isEmpty() ? m_format : dateFormat;
    // Both patterns are empty when a failed parse cleared the remembered one and SetsysDate then
    // stored a date.
    if (format.isEmpty())
        return GeneralDateText(m_date);
    return FormatDateText(m_date, format);
}

QString clsDate::fDate() const
{
    return GeneralDateText(m_secondDate);
}

void clsDate::SetfDate(const QString &text)
{
    switch (Parse(text)) {
    case Shape::Digits:
        m_secondDate = m_date;
        break;
    case Shape::None:
        m_secondDate = NoDateMark();
        break;
    // The earlier second date survives: after "130616" and then "14/6/16", fDate still gives 13
    // June while sysDate gives 14 June.
    case Shape::Slash:
        break;
    }
}

void clsDate::SetsDate(const QString &text)
{
    Parse(text);
}

// The substitute is returned but not stored: after text that is no date, strDate gives an empty
// text although this method returned the present time.
QDateTime clsDate::MakeDateOrNow(const QString &dateAsString)
{
    if (Parse(dateAsString) != Shape::None)
        return m_date;
    const QDateTime now = Clock::Now();
    // Rebuilding the time from its parts drops the milliseconds. Date and time come from one clock
    // reading, so they cannot straddle midnight.
    return QDateTime(now.date(),
                     QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

QDateTime clsDate::MakeDateOrToday(const QString &dateAsString)
{
    if (Parse(dateAsString) != Shape::None)
        return m_date;
    return QDateTime(Clock::Today(), QTime(0, 0));
}

QDateTime clsDate::sysDate() const
{
    return m_date == NoDateMark() ? ZeroDateTime() : m_date;
}

void clsDate::SetsysDate(const QDateTime &date)
{
    m_date = date;
}

clsDate::Shape clsDate::Parse(const QString &text)
{
    // Ten characters just hold "13/06/2016". Longer text with slashes may carry a time, which only
    // the digit reader understands.
    const bool slashForm = text.size() <= 10 && text.contains(u'/');
    const auto reading = slashForm ? ReadSlashForm(text) : ReadDigitForm(text);
    if (!reading) {
        m_date = NoDateMark();
        m_format.clear();
        return Shape::None;
    }
    m_date = reading->date;
    m_format = reading->format;
    return slashForm ? Shape::Slash : Shape::Digits;
}

} // namespace Quarn
