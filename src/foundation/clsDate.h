#pragma once

#include <QDateTime>
#include <QString>

namespace Quarn {

// A date typed in free form, day first, with or without separators
// ("13/6/16", "130616", "20160613", "201606131045", ...). It remembers the
// shape it was typed in as a pattern in the program's date letters, so the
// date can be given back in the same shape. Nothing here raises or shows
// anything: text that is no date leaves the no-date mark.
class clsDate
{
public:
    clsDate();

    // The date formatted with dateFormat, or with the remembered pattern when
    // dateFormat is empty (the general date text when that is empty too);
    // the empty text when no date was recognised.
    QString strDate(const QString &dateFormat = QString()) const;

    // The date last recognised by SetfDate in the general date text.
    QString fDate() const;
    // Parses like SetsDate; a date read from digits is also kept as the
    // second date (a slash form leaves it), and text that is no date clears both.
    void SetfDate(const QString &text);

    // Parses the text and keeps the date and the pattern it was typed in.
    void SetsDate(const QString &text);

    // Parses like SetsDate; the present (or today at 00:00) when no date was recognised.
    QDateTime MakeDateOrNow(const QString &dateAsString);
    QDateTime MakeDateOrToday(const QString &dateAsString);

    // The date recognised; the zero date-time when none was.
    QDateTime sysDate() const;
    // Stores the date unchanged; the remembered pattern stays.
    void SetsysDate(const QDateTime &date);

private:
    enum class Shape { None, Slash, Digits };
    Shape Parse(const QString &text);

    QDateTime m_date;
    QString m_format;
    QDateTime m_secondDate;
};

} // namespace Quarn
