#pragma once

#include "foundation/DelimitedString.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace Quarn {

// Reading and writing the server's XML as text. Replies are searched, never
// parsed: an element is found by its local name, either as the exact plain
// start tag <Name> or, when that occurs nowhere in the text, as the first start
// tag that carries a namespace prefix (attributes allowed). Tag searches ignore
// letter case and the first occurrence wins.

// The start and end tags to search for.
void GetElementTags(const QString &name, const QString &text, QString &startTag, QString &endTag);

// The first occurrence from its start tag through its end tag; empty when absent.
QString GetElementXml(const QString &name, const QString &text);
// Whether GetElementXml finds the element, without copying it out: a whole
// reply is checked for its root this way.
bool HasElement(const QString &name, const QString &text);

// The inner text of the first occurrence with the five predefined entity
// references decoded (no others), or the default when it is empty or absent.
// With applyAsteriskOption set, asterisks are removed when removeAsterisks is.
QString GetElementValue(const QString &name,
                        const QString &text,
                        const QString &defaultValue = QString(),
                        bool applyAsteriskOption = false,
                        bool removeAsterisks = false);

void RemoveAsterisks(QString &value, bool remove);

// The value as a 16-bit integer, rounded half to even; anything that is not a
// number in range gives the default.
std::int16_t GetElementInteger(const QString &name, const QString &text, std::int16_t defaultValue);

// True when the value holds "1" or the letter t in either case; the default
// when it is empty or absent.
bool GetElementBoolean(const QString &name, const QString &text, bool defaultValue);
// The same reading of a value already taken from its element.
bool ReadElementBoolean(const QString &value, bool defaultValue);

// The value as a local date-time: a date alone or a date-time without a zone as
// written; a "Z" or a +hh:mm / -hh:mm offset converted from UTC. An invalid
// QDateTime when absent or unreadable.
QDateTime GetElementDate(const QString &name, const QString &text);
// The same reading of a value already taken from its element.
QDateTime ReadElementDate(const QString &value);
// ReadElementDate of a value that is a date in digits ("yyyy-MM-dd", and
// after it anything but a time), read where it stands; nothing for any
// other value, which takes ReadElementDate.
std::optional<QDateTime> ReadDigitElementDate(QStringView value);
// The day of the same value, invalid for a date not in the calendar, without
// the local date-time made for it; nothing for any other value.
std::optional<QDate> ReadDigitElementDay(QStringView value);

// The outer text of every occurrence in document order, as the fields of a
// list delimited by "~#~"; an element without its end tag ends the list.
DelimitedString GetElementList(const QString &name, const QString &text);

// The text with & " ' < > written as their predefined entity references, for
// every value placed in a request.
QString EscapeXmlText(const QString &text);

// Whether every character of the text may stand in an XML 1.0 document: none
// of the C0 control characters but TAB, LF and CR, no U+FFFE or U+FFFF, no
// lone surrogate. No escape can write the others, so a value holding one can
// never be sent.
bool IsXmlText(const QString &text);
// The text with each character that XML 1.0 forbids shown as "?", for logs.
QString ShowingXmlForbiddenAsQuestionMarks(const QString &text);

// A copy for logs and debug files: the content of every Password, NewPassword
// and ConfirmedPassword element, prefixed or not, replaced by asterisks; an
// element left open is masked to the end of the text.
QString MaskPasswordElements(const QString &text);

} // namespace Quarn
