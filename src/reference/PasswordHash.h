#pragma once

#include <QString>

namespace Quarn::PasswordHash {

// Log-on passwords are kept only as salted PBKDF2-HMAC-SHA256 digests, so
// that nobody who reads the database can recover them. The stored text
// names its scheme and round count, "PBKDF2-SHA256$<rounds>$<salt>$<digest>"
// (salt and digest in base64), so a later change of rounds leaves older
// digests readable.
inline constexpr int Rounds = 100000;
inline constexpr int SaltBytes = 16;

// A new digest of the password under a random salt.
QString Make(const QString &password);

// True when the password gives the stored digest. The empty password, an
// empty stored text and a stored text that is no digest of ours match
// nothing.
bool Matches(const QString &password, const QString &stored);

} // namespace Quarn::PasswordHash
