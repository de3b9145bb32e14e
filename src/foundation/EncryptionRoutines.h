#pragma once

#include <QString>

#include <optional>

namespace Quarn {

// The scrambler's shipped default key, sixteen characters; the setting
// ScrambleKey may replace it for an installation.
QString DefaultScrambleKey();

// Combines each character's Windows-1252 (ANSI) code with the code of the
// key character at the same place (the key repeating) by exclusive or, and
// gives the character of the result's code in Windows-1252: the form the
// predecessor stored its passwords in. A character outside the code page
// counts as "?". Scrambling twice with the same key gives the text back. Without a key the default key is used. An
// empty key raises an invalid-argument error (VCipher::InvalidArgument).
QString ScrambleText(const QString &text, const std::optional<QString> &key = std::nullopt);

} // namespace Quarn
