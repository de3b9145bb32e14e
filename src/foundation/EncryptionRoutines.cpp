#include "foundation/EncryptionRoutines.h"

#include "foundation/AppError.h"
#include "foundation/VCipher.h"

#include <array>
#include <cstdint>
#include <optional>

namespace Quarn {

namespace {
constexpr std::array<std::uint8_t, 16> ScrambleKeyCodes{
    44, 63, 73, 77, 89, 92, 81, 39, 42, 69, 61, 53, 96, 111, 121, 85};

// The characters of the Windows-1252 codes 0x80 to 0x9F; the five codes it
// leaves unassigned keep their Latin-1 character. Every other code is its
// Latin-1 character.
constexpr std::array<char16_t, 32> Windows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

QChar FromWindows1252(std::uint8_t code)
{
    return (code >= 0x80 && code <= 0x9F) ? QChar(Windows1252High[code - 0x80])
                                          : QChar(char16_t{code});
}

// The ANSI code of a character, as the system's ANSI conversion gives it: a
// character the code page lacks becomes "?".
std::uint8_t Windows1252Code(QChar character)
{
    const char16_t unit = character.unicode();
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<std::uint8_t>(unit);
    for (std::size_t index = 0; index < Windows1252High.size(); ++index) {
        if (Windows1252High[index] == unit)
            return static_cast<std::uint8_t>(0x80 + index);
    }
    return '?';
}

} // namespace

QString DefaultScrambleKey()
{
    QString key;
    for (const std::uint8_t code : ScrambleKeyCodes)
        key.append(QChar::fromLatin1(static_cast<char>(code)));
    return key;
}

QString ScrambleText(const QString &text, const std::optional<QString> &key)
{
    QString workingKey = key.value_or(DefaultScrambleKey());
    if (workingKey.isEmpty())
        throw AppError(VCipher::InvalidArgument,
                       QStringLiteral("The scramble key is empty"),
                       QStringLiteral("ScrambleText"));
    QString result = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const std::uint8_t code =
            Windows1252Code(text.at(i)) ^ Windows1252Code(workingKey.at(i % workingKey.size()));
        result[i] = FromWindows1252(code);
    }
    workingKey.fill(QLatin1Char(' '));
    return result;
}

} // namespace Quarn
