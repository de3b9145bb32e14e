#pragma once

#include <QByteArray>
#include <QString>

namespace Quarn {

// Text files exchanged with the enquirers' systems are in Windows-1252, the
// 8-bit code page of the Windows installations that write them. Bytes
// 0x80-0x9F carry the code page's own characters (the euro sign, curly
// quotes, dashes); the five bytes the code page leaves unassigned keep
// their Latin-1 value, so no byte is ever lost. Every other byte is Latin-1.
// Qt decodes this code page only when it is built with ICU, so the program
// keeps its own table.
QString DecodeWindows1252(const QByteArray &bytes);

// Text for the files written for the enquirers' systems (the exports), in
// the same code page; a character it lacks becomes "?" (one for a character
// beyond the first plane too).
QByteArray EncodeWindows1252(const QString &text);
// The same, appended to the bytes given.
void AppendWindows1252(QByteArray &bytes, QStringView text);

// The text with one unit for each character the file will hold: a character
// beyond the first plane (two UTF-16 units, one "?" in the file) becomes "?",
// as does a lone surrogate. Fixed-width fields measure and cut this form,
// so that every record keeps its length in the file.
QString AsWrittenCharacters(const QString &text);

} // namespace Quarn
