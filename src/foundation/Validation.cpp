/*
 * Checks identifiers, passwords and marks against format rules and answers with a text. The
 * character tests at the top wrap the key filters of FormUtilities, and the validators build on
 * them, either through MatchesPattern for fixed layouts or by a length test and a loop over the
 * characters. ValidateVRM instead passes the mark to the shared checker. No validator hands back a
 * trimmed value except ValidateVRM, so a caller that accepts blanks around a text must trim it
 * itself.
 */
#include "foundation/Validation.h"

#include "foundation/FormUtilities.h"
#include "foundation/TrimBlanks.h"
#include "foundation/VRM.h"

namespace Quarn {

namespace {

// The characters an enquiry reference and a party ID may hold besides letters
// and digits.
const QString ReferenceCharacters = QStringLiteral(": -._#@/*;");

// Codes below 32 are refused before a key filter is asked, so the filter's answer for them never
// counts.
bool IsControl(QChar character)
{
    return character.unicode() < 32;
}

bool IsLetter(QChar character)
{
    return !IsControl(character) && FilterKeyLetters(character.unicode(), Qt::CaseInsensitive) != 0;
}

bool IsDigit(QChar character)
{
    return !IsControl(character) && FilterKeyDigits(character.unicode(), false) != 0;
}

bool IsReferenceCharacter(QChar character)
{
    return !IsControl(character)
           && FilterKeyAlphanumeric(character.unicode(), ReferenceCharacters) != 0;
}

// A fixed pattern of 'L' (letter) and 'D' (digit) positions. The length is
// taken after trimming but the positions are read from the text as given, so
// leading blanks fail while trailing blanks are tolerated.
bool MatchesPattern(const QString &text, QLatin1String pattern)
{
    // Trimming only shortens, so when the trimmed length equals the pattern's, the text has at
    // least that many characters and text.at(index) stays in range.
    if (TrimBlanks(text).size() != pattern.size())
        return false;
    for (qsizetype index = 0; index < pattern.size(); ++index) {
        const QChar character = text.at(index);
        const bool fits =
            pattern.at(index) == QLatin1Char('L') ? IsLetter(character) : IsDigit(character);
        if (!fits)
            return false;
    }
    return true;
}

} // namespace

QString ValidateEnquirerId(const QString &text)
{
    if (MatchesPattern(text, QLatin1String("LLDDD")))
        return QString();
    return QStringLiteral("The Enquirer Id must be 2 characters followed by 3 numbers");
}

QString ValidateEnquiryCode(const QString &text)
{
    if (MatchesPattern(text, QLatin1String("DDLL")))
        return QString();
    return QStringLiteral("The EnquiryCode Id must be 2 numbers followed by 2 characters");
}

QString ValidateEnquiryReference(const QString &text)
{
    // The length is that of the trimmed text, so a reference of blanks alone counts 0 and is
    // refused, while the loop below reads the text untrimmed.
    const qsizetype length = TrimBlanks(text).size();
    if (length < 1 || length > 20)
        return QStringLiteral("Enquiry reference must be 1 to 20 characters");
    for (QChar character : text) {
        if (!IsReferenceCharacter(character))
            return QStringLiteral("Enquiry reference can only contain A-Z, 0-9 and ")
                   + ReferenceCharacters;
    }
    return QString();
}

QString ValidateIntermediaryId(const QString &text)
{
    // The empty text is valid, as the ID may be left out; blanks alone are not, since their
    // trimmed length of 0 differs from 3.
    if (text.isEmpty() || MatchesPattern(text, QLatin1String("LDD")))
        return QString();
    return QStringLiteral("The Intermediary Id must be 1 character followed by 2 numbers");
}

QString ValidateQuarnPassword(const QString &text)
{
    const QString message = QStringLiteral(
        "Password must be between 8 and 15 characters long and contain at least 1 digit, 1 "
        "capital letter and 1 small letter");
    if (text.size() < 8 || text.size() > 15)
        return message;
    int digits = 0;
    int capitals = 0;
    int smalls = 0;
    int others = 0;
    for (QChar character : text) {
        // Digits must be sorted out before the case tests: a digit equals both its upper and its
        // lower form and would count as a capital and a small letter.
        if (IsDigit(character)) {
            ++digits;
        } else if (IsLetter(character)) {
            if (character == character.toUpper())
                ++capitals;
            if (character == character.toLower())
                ++smalls;
        } else {
            ++others;
        }
    }
    // One character that is neither digit nor letter refuses the password. "Abcdefg1" passes with
    // 8 characters: 1 digit, 1 capital and 6 small letters.
    if (others == 0 && digits >= 1 && capitals >= 1 && smalls >= 1)
        return QString();
    return message;
}

QString ValidateQuarnUsername(const QString &text)
{
    const QString message = QStringLiteral(
        "Party ID must be between 5 and 40 characters long and can contain a combination of "
        "digits, letters and : -/_#@");
    if (text.size() < 5 || text.size() > 40)
        return message;
    for (QChar character : text) {
        // The set is shared with ValidateEnquiryReference, so a change to ReferenceCharacters
        // alters both rules.
        if (!IsReferenceCharacter(character))
            return message;
    }
    return QString();
}

// Unlike the other validators, success gives a text that is not empty. Callers must test for a
// leading ":", which a valid mark of digits and capitals cannot have.
QString ValidateVRM(const QString &mark)
{
    return GlobalVRM().Validate(mark);
}

} // namespace Quarn
