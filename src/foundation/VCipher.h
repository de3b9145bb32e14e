#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace Quarn {

// The reversible substitution through which stored passwords are kept: each
// character is shifted along the alphabet by the position of the key
// character at the same place, the key repeating. The alphabet and the key
// are deployment values; the defaults below are the shipped ones, and the
// settings (CipherAlphabet, CipherKey) may replace them for an installation.
class VCipher
{
public:
    // Number of the error raised for a text or a set-up the cipher cannot take.
    static constexpr std::int32_t InvalidArgument = 5;

    // Raises InvalidArgument when the alphabet is empty or holds a character
    // twice (Decipher could not undo Encipher), or when the key is empty or
    // holds a character outside the alphabet.
    explicit VCipher(const QString &alphabet = DefaultAlphabet(),
                     const QString &key = DefaultKey());

    // Raises InvalidArgument when the text holds a character outside the
    // alphabet; the result always has the length of the text.
    QString Encipher(const QString &text) const;
    // A character outside the alphabet is left as it is.
    QString Decipher(const QString &text) const;

    QString CipherAlphabet() const { return m_alphabet; }

    static QString DefaultAlphabet();
    static QString DefaultKey();

private:
    using CodeGroup = std::array<std::uint8_t, 13>;

    static QString CharactersFromCodes(const CodeGroup &codes);
    static QString BuildAlphabet();
    static QString BuildKey();
    QString RotatedAlphabet(QChar keyCharacter) const;

    QString m_alphabet;
    QString m_key;
};

} // namespace Quarn
