#include "foundation/EncryptionRoutines.h"

#include "foundation/AppError.h"
#include "foundation/VCipher.h"

#include <array>
#include <cstdint>

namespace Quarn {

namespace {
constexpr std::array<std::uint8_t, 16> ScrambleKeyCodes{
    44, 63, 73, 77, 89, 92, 81, 39, 42, 69, 61, 53, 96, 111, 121, 85};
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
    for (qsizetype i = 0; i < text.size(); ++i)
        result[i] = QChar(text.at(i).unicode() ^ workingKey.at(i % workingKey.size()).unicode());
    workingKey.fill(QLatin1Char(' '));
    return result;
}

} // namespace Quarn
