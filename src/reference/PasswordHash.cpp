/*
 * Turns a password into a digest text and tests a typed password against such a text. Make draws a
 * fresh salt, so two calls with one password give different texts, and only Matches can compare.
 * Matches takes the text apart, checks its parts and derives the digest again with the stored salt
 * and rounds. Both go through Digest, so a change there stops stored passwords from matching.
 */
#include "reference/PasswordHash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <array>

namespace Quarn::PasswordHash {

namespace {

const QLatin1StringView Scheme("PBKDF2-SHA256");
constexpr int DigestBytes = 32;
// A stored round count above this is taken as damage, not as a digest that
// would keep the log-on screen busy for minutes.
constexpr int MaximumRounds = 10000000;

QByteArray Digest(const QString &password, const QByteArray &salt, int rounds)
{
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, rounds, DigestBytes);
}

// Compares every byte, so the time taken tells nothing of where they differ.
bool SameBytes(const QByteArray &left, const QByteArray &right)
{
    if (left.size() != right.size())
        return false;
    // Differences are gathered by OR, so one unequal bit anywhere leaves this nonzero to the end.
    unsigned char difference = 0;
    for (qsizetype index = 0; index < left.size(); ++index)
        difference |= static_cast<unsigned char>(left[index] ^ right[index]);
    return difference == 0;
}

QByteArray FromBase64(const QString &text)
{
    // Bad base64 gives an empty array, which Matches turns down when it checks the sizes.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

} // namespace

QString Make(const QString &password)
{
    // The 16 salt bytes are drawn as 4 words, the unit fillRange writes.
    std::array<quint32, SaltBytes / sizeof(quint32)> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray salt(reinterpret_cast<const char *>(words.data()), SaltBytes);
    return Scheme + QLatin1Char('$') + QString::number(Rounds) + QLatin1Char('$')
           + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$')
           + QString::fromLatin1(Digest(password, salt, Rounds).toBase64());
}

bool Matches(const QString &password, const QString &stored)
{
    if (password.isEmpty())
        return false;
    const QStringList parts = stored.split(QLatin1Char('$'));
    // Neither base64 nor a decimal number contains a $, so a text from Make splits into exactly
    // four parts.
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    bool ok = false;
    const int rounds = parts[1].toInt(&ok);
    if (!ok || rounds < 1 || rounds > MaximumRounds)
        return false;
    const QByteArray salt = FromBase64(parts[2]);
    const QByteArray expected = FromBase64(parts[3]);
    if (salt.isEmpty() || expected.size() != DigestBytes)
        return false;
    return SameBytes(Digest(password, salt, rounds), expected);
}

} // namespace Quarn::PasswordHash
