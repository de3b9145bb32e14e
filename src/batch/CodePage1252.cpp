/*
 * Converts between UTF-16 text and single bytes through one constant table, which decoding indexes
 * by byte and encoding searches by character. Encoding yields at most one byte per UTF-16 unit, so
 * the output buffer can be sized once and cut afterwards. AsWrittenCharacters pairs surrogates by
 * the same rule as the encoder, which keeps the length it gives equal to the number of bytes
 * written.
 */
#include "batch/CodePage1252.h"

#include <algorithm>
#include <array>

namespace Quarn {

namespace {

// Bytes 0x80 to 0x9F.
constexpr std::array<char16_t, 32> HighControlRange{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// The units of a run of plain ASCII checked and copied together.
constexpr qsizetype AsciiRun = 8;

char ByteOf(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<char>(unit);
    // The position found gives the byte: 0x2014 stands at index 23, so it becomes 0x97. Unassigned
    // values such as 0x0081 stand in the table as themselves and so survive a round trip.
    for (std::size_t index = 0; index < HighControlRange.size(); ++index) {
        if (HighControlRange[index] == unit)
            return static_cast<char>(0x80 + index);
    }
    // Surrogates end here too, being in neither the direct ranges nor the table.
    return '?';
}

} // namespace

QString DecodeWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and miss the range test.
        const auto value = static_cast<unsigned char>(byte);
        *out++ = (value >= 0x80 && value <= 0x9F) ? QChar(HighControlRange[value - 0x80])
                                                  : QChar(char16_t{value});
    }
    return text;
}

QString AsWrittenCharacters(const QString &text)
{
    const auto surrogate = [](QChar unit) {
        return unit.isSurrogate();
    };
    if (std::none_of(text.cbegin(), text.cend(), surrogate))
        return text;
    QString written;
    written.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar unit = text.at(index);
        if (!unit.isSurrogate()) {
            written.append(unit);
            continue;
        }
        // A pair is consumed whole: "a", 0xD83D, 0xDE00, "b" becomes "a?b".
        if (unit.isHighSurrogate() && index + 1 < text.size()
            && text.at(index + 1).isLowSurrogate())
            ++index;
        written.append(QLatin1Char('?'));
    }
    return written;
}

QByteArray EncodeWindows1252(const QString &text)
{
    QByteArray bytes;
    AppendWindows1252(bytes, text);
    return bytes;
}

void AppendWindows1252(QByteArray &bytes, QStringView text)
{
    // Every line of every export comes through here: written straight into
    // room made for it, a unit at a time.
    const qsizetype start = bytes.size();
    // Resizing may move the buffer, so the write pointer is taken only afterwards.
    bytes.resize(start + text.size());
    char *out = bytes.data() + start;
    const QChar *units = text.data();
    const qsizetype size = text.size();
    for (qsizetype index = 0; index < size; ++index) {
        // Nearly every character is plain ASCII: eight at a time while they are.
        while (index + AsciiRun <= size) {
            // The combined bits stay below 0x80 only if all eight units do.
            char16_t any = 0;
            for (qsizetype offset = 0; offset < AsciiRun; ++offset)
                any |= units[index + offset].unicode();
            if (any >= 0x80)
                break;
            for (qsizetype offset = 0; offset < AsciiRun; ++offset)
                out[offset] = static_cast<char>(units[index + offset].unicode());
            out += AsciiRun;
            index += AsciiRun;
        }
        // The runs may have used up the text, as with exactly 16 ASCII units.
        if (index >= size)
            break;
        const char16_t unit = units[index].unicode();
        if (unit < 0x80) {
            *out++ = static_cast<char>(unit);
            continue;
        }
        // Skips the low half while unit keeps the high one, so the pair yields a single "?".
        if (QChar::isHighSurrogate(unit) && index + 1 < size && units[index + 1].isLowSurrogate())
            ++index;
        *out++ = ByteOf(unit);
    }
    // Drops the byte left over for each surrogate pair.
    bytes.truncate(out - bytes.constData());
}

} // namespace Quarn
