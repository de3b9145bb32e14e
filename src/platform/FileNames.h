#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace Quarn {

// A file name on Linux is bytes, which need not be valid in the locale's
// encoding (UTF-8): a file from an older system may be named in Latin-1
// ("VQ3Z\xDCRICH.IMP"). A name read from a folder becomes a text that gives
// back exactly its bytes: what is valid UTF-8 is read as such, and each
// other byte (0x80 to 0xFF) becomes a character of its own in a private
// block, U+F780 to U+F7FF. A valid UTF-8 character of that block is itself
// taken as its bytes, so that no two names share one text. Such a text is
// stored, compared and put together as any other; it is turned back into
// bytes only by FileNameBytes, and shown only through LegibleFileNames.

// The text of the name (or path) of those bytes.
QString FileNameFromBytes(QByteArrayView bytes);

// The bytes of a name (or path) as FileNameFromBytes gives it, or as a person
// typed it (UTF-8).
QByteArray FileNameBytes(QStringView name);

// The text with every byte of a name that is not valid UTF-8 shown as a
// backslash, "x" and two hexadecimal digits ("VQ3Z\xDCRICH.IMP"): for the
// log and the screen.
QString LegibleFileNames(const QString &text);

} // namespace Quarn
