#include "platform/FileNames.h"

namespace Quarn {

namespace {

// The block that stands for the bytes of a name that are not valid UTF-8.
constexpr char32_t FirstByteMark = 0xF780;
constexpr char32_t LastByteMark = 0xF7FF;

bool IsByteMark(char32_t character)
{
    return character >= FirstByteMark && character <= LastByteMark;
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The character of the valid UTF-8 sequence at the start of the bytes, and
// its length; 0 where none starts there (a stray or cut byte, an overlong
// form, a surrogate, beyond U+10FFFF).
qsizetype DecodeOne(QByteArrayView bytes, char32_t &character)
{
    const auto byte = [&](qsizetype index) {
        return static_cast<unsigned char>(bytes[index]);
    };
    const unsigned char lead = byte(0);
    qsizetype length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        character = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        least = 0x80;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = 0x800;
        character = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = 0x10000;
        character = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (qsizetype index = 1; index < length; ++index) {
        if (!IsContinuation(byte(index)))
            return 0;
        character = (character << 6) | (byte(index) & 0x3F);
    }
    if (character < least || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString FileNameFromBytes(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t character = 0;
        const qsizetype length = DecodeOne(bytes.sliced(at), character);
        if (length > 0 && !IsByteMark(character)) {
            name.append(QStringView(QChar::fromUcs4(character)));
            at += length;
            continue;
        }
        // Each byte of what is not read as UTF-8, one by one.
        const qsizetype taken = length > 0 ? length : 1;
        for (qsizetype index = 0; index < taken; ++index) {
            const auto byte = static_cast<unsigned char>(bytes[at + index]);
            name.append(QChar(char16_t(0xF700 + byte)));
        }
        at += taken;
    }
    return name;
}

QByteArray FileNameBytes(QStringView name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype plain = 0;
    for (qsizetype at = 0; at <= name.size(); ++at) {
        if (at < name.size() && !IsByteMark(name[at].unicode()))
            continue;
        bytes.append(name.sliced(plain, at - plain).toUtf8());
        if (at < name.size())
            bytes.append(char(name[at].unicode() - 0xF700));
        plain = at + 1;
    }
    return bytes;
}

QString LegibleFileNames(const QString &text)
{
    QString legible;
    legible.reserve(text.size());
    for (const QChar character : text) {
        if (IsByteMark(character.unicode()))
            legible +=
                QLatin1String("\\x") + QString::number(character.unicode() - 0xF700, 16).toUpper();
        else
            legible += character;
    }
    return legible;
}

} // namespace Quarn
