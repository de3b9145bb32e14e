/*
 * Enciphers and deciphers text by substitution over an alphabet that is rotated anew for each
 * character. The constructor checks the alphabet first and then the key against it, and the two
 * conversions rely on those checks without repeating them. Both walk the text by index, take the
 * key character at that index modulo the key length, and look the text character up in the plain
 * or the rotated alphabet. Nothing changes the object's alphabet or key after construction.
 */
#include "foundation/VCipher.h"

#include "foundation/AppError.h"

#include <QSet>

namespace Quarn {

namespace {

// The shipped alphabet: every printable ASCII character but the blank, in a
// fixed shuffled order. The blank is left out so that an enciphered text never
// begins or ends with one (settings files trim values).
constexpr std::array<std::array<std::uint8_t, 13>, 8> AlphabetCodes{{
    {119, 88, 40, 55, 37, 45, 89, 118, 53, 94, 44, 65, 98},
    {41, 77, 95, 103, 82, 83, 102, 96, 104, 70, 38, 123, 51},
    {73, 100, 64, 68, 116, 61, 90, 114, 81, 105, 124, 54, 34},
    {93, 113, 60, 42, 67, 46, 47, 57, 50, 91, 49, 69, 121},
    {106, 112, 87, 107, 99, 97, 108, 120, 122, 125, 72, 92, 59},
    {84, 86, 101, 111, 63, 33, 74, 58, 36, 115, 56, 43, 126},
    {117, 78, 85, 39, 48, 109, 71, 62, 35, 75, 80, 79, 52},
    {66, 76, 110, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
}};

// Each code here must also occur in AlphabetCodes, or constructing a VCipher with the default
// arguments raises an error.
constexpr std::array<std::uint8_t, 13> KeyCodes{
    75, 48, 117, 78, 73, 119, 120, 74, 49, 79, 110, 85, 77};

// The default for where is evaluated at the call, so the error carries the place of the throw and
// not of this helper.
AppError InvalidArgumentError(const QString &description,
                              const QString &source,
                              std::source_location where = std::source_location::current())
{
    return AppError(VCipher::InvalidArgument, description, source, where);
}

} // namespace

VCipher::VCipher(const QString &alphabet, const QString &key)
    : m_alphabet(alphabet)
    , m_key(key)
{
    const QString source = QStringLiteral("VCipher");
    if (m_alphabet.isEmpty())
        throw InvalidArgumentError(QStringLiteral("The cipher alphabet is empty"), source);
    QSet<QChar> seen;
    for (const QChar character : std::as_const(m_alphabet)) {
        if (seen.contains(character))
            throw InvalidArgumentError(
                QStringLiteral("The cipher alphabet holds a character twice"), source);
        seen.insert(character);
    }
    // An empty key would make the index modulo the key size a division by zero in Encipher and
    // Decipher.
    if (m_key.isEmpty())
        throw InvalidArgumentError(QStringLiteral("The cipher key is empty"), source);
    for (const QChar character : std::as_const(m_key)) {
        if (!seen.contains(character))
            throw InvalidArgumentError(
                QStringLiteral("The cipher key holds a character outside the cipher alphabet"),
                source);
    }
}

QString VCipher::DefaultAlphabet()
{
    return BuildAlphabet();
}

QString VCipher::DefaultKey()
{
    return BuildKey();
}

QString VCipher::CharactersFromCodes(const CodeGroup &codes)
{
    QString text;
    for (const std::uint8_t code : codes) {
        // A 0 pads a group that is not full, so the last alphabet group adds 3 characters and the
        // whole comes to 7 * 13 + 3 = 94.
        if (code == 0)
            break;
        text.append(QChar::fromLatin1(static_cast<char>(code)));
    }
    return text;
}

QString VCipher::BuildAlphabet()
{
    QString alphabet;
    for (const CodeGroup &group : AlphabetCodes)
        alphabet += CharactersFromCodes(group);
    return alphabet;
}

QString VCipher::BuildKey()
{
    return CharactersFromCodes(KeyCodes);
}

// With the alphabet "ABCD", the key character C gives "CDAB". The length stays the same, so a
// position found in one alphabet is valid in the other.
QString VCipher::RotatedAlphabet(QChar keyCharacter) const
{
    const qsizetype start = m_alphabet.indexOf(keyCharacter);
    return m_alphabet.mid(start) + m_alphabet.left(start);
}

// With the alphabet "ABCD" and the key "BC", "AD" becomes "BB": A is at 0 in the alphabet and
// "BCDA" has B there, D is at 3 and "CDAB" has B there.
QString VCipher::Encipher(const QString &text) const
{
    QString result = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString rotated = RotatedAlphabet(m_key.at(i % m_key.size()));
        const qsizetype position = m_alphabet.indexOf(text.at(i));
        if (position < 0)
            throw InvalidArgumentError(
                QStringLiteral("The text holds a character that cannot be enciphered"),
                QStringLiteral("VCipher.Encipher"));
        result[i] = rotated.at(position);
    }
    return result;
}

QString VCipher::Decipher(const QString &text) const
{
    QString result = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString rotated = RotatedAlphabet(m_key.at(i % m_key.size()));
        const qsizetype position = rotated.indexOf(text.at(i));
        // A character that is not found stays as it is but still uses up its key position, so
        // those after it keep their alignment.
        if (position >= 0)
            result[i] = m_alphabet.at(position);
    }
    return result;
}

} // namespace Quarn
