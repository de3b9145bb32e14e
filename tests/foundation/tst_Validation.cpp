/*
 * Runs six validators for identifiers, references, passwords and party names through a single
 * table of inputs. Qt Test calls rules_data first to build the table, then calls rules once for
 * each row. A row carries the validator itself, the text to check and the message it must return,
 * where an empty message means the text is accepted. The expected wording is spelled out here, so
 * changing a message in the validators breaks these rows until both sides agree.
 */
#include "TestMain.h"
#include "foundation/Validation.h"

#include <functional>

using namespace Quarn;

namespace {

const QString EnquirerMessage =
    QStringLiteral("The Enquirer Id must be 2 characters followed by 3 numbers");
const QString CodeMessage =
    QStringLiteral("The EnquiryCode Id must be 2 numbers followed by 2 characters");
// References have two messages, so a row proves not just that a text is refused but which check
// refused it.
const QString ReferenceLengthMessage =
    QStringLiteral("Enquiry reference must be 1 to 20 characters");
const QString ReferenceCharacterMessage =
    QStringLiteral("Enquiry reference can only contain A-Z, 0-9 and : -._#@/*;");
const QString IntermediaryMessage =
    QStringLiteral("The Intermediary Id must be 1 character followed by 2 numbers");
const QString PasswordMessage = QStringLiteral(
    "Password must be between 8 and 15 characters long and contain at least 1 digit, 1 capital "
    "letter and 1 small letter");
const QString PartyMessage = QStringLiteral(
    "Party ID must be between 5 and 40 characters long and can contain a combination of digits, "
    "letters and : -/_#@");

using Rule = std::function<QString(const QString &)>;

} // namespace

// The table stores column values by meta type, so the function type needs a declaration. The macro
// specialises a Qt template and therefore has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Rule)

class tst_Validation : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
};

void tst_Validation::rules_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // The plain functions are wrapped as Rule first because a value streamed into a row must have
    // exactly the type of its column.
    const Rule enquirer = ValidateEnquirerId;
    const Rule code = ValidateEnquiryCode;
    const Rule reference = ValidateEnquiryReference;
    const Rule intermediary = ValidateIntermediaryId;
    const Rule password = ValidateQuarnPassword;
    const Rule party = ValidateQuarnUsername;
    // A null string compares equal to an empty one in QCOMPARE, so a validator may return either
    // to accept a text.
    const QString valid;

    QTest::newRow("enquirer-capitals") << enquirer << QStringLiteral("AB123") << valid;
    QTest::newRow("enquirer-small") << enquirer << QStringLiteral("ab123") << valid;
    // Blanks are forgiven at the end but not at the start: "AB123 " passes while " AB123", with
    // the same six characters, is refused.
    QTest::newRow("enquirer-trailing-blank") << enquirer << QStringLiteral("AB123 ") << valid;
    QTest::newRow("enquirer-leading-blank")
        << enquirer << QStringLiteral(" AB123") << EnquirerMessage;
    QTest::newRow("enquirer-one-letter") << enquirer << QStringLiteral("A1234") << EnquirerMessage;
    QTest::newRow("enquirer-too-long") << enquirer << QStringLiteral("AB1234") << EnquirerMessage;
    QTest::newRow("enquirer-empty") << enquirer << QString() << EnquirerMessage;
    // The accented capital is a letter to Unicode but not one of A-Z, so a check built on
    // QChar::isLetter would wrongly let it through.
    QTest::newRow("enquirer-accented")
        << enquirer << QStringLiteral("\u00C9B123") << EnquirerMessage;

    QTest::newRow("code-valid") << code << QStringLiteral("12AB") << valid;
    QTest::newRow("code-small-letters") << code << QStringLiteral("12ab") << valid;
    // Two digits and two letters are present, but in the wrong order, so counting them is not
    // enough.
    QTest::newRow("code-mixed") << code << QStringLiteral("1AB2") << CodeMessage;
    QTest::newRow("code-too-long") << code << QStringLiteral("12ABC") << CodeMessage;

    QTest::newRow("reference-20") << reference << QString(20, QLatin1Char('R')) << valid;
    QTest::newRow("reference-21") << reference << QString(21, QLatin1Char('R'))
                                  << ReferenceLengthMessage;
    // A blank is an allowed character in a reference, yet blanks alone are answered with the
    // length message, just like an empty text.
    QTest::newRow("reference-blanks")
        << reference << QStringLiteral("   ") << ReferenceLengthMessage;
    QTest::newRow("reference-empty") << reference << QString() << ReferenceLengthMessage;
    QTest::newRow("reference-slash") << reference << QStringLiteral("REF/01") << valid;
    // Holds the ten extra characters the message names, the blank among them, within 14 characters
    // so that the length check cannot interfere.
    QTest::newRow("reference-every-extra")
        << reference << QStringLiteral("A-B.C_#@* D:;/") << valid;
    QTest::newRow("reference-plus")
        << reference << QStringLiteral("REF+1") << ReferenceCharacterMessage;
    // A tab is not taken for a blank, even though both are white space.
    QTest::newRow("reference-tab")
        << reference << QStringLiteral("REF\t1") << ReferenceCharacterMessage;

    // An empty intermediary is accepted, unlike an empty enquirer or reference. Three blanks are
    // still refused, so blank text must not be reduced to empty before this check.
    QTest::newRow("intermediary-empty") << intermediary << QString() << valid;
    QTest::newRow("intermediary-capital") << intermediary << QStringLiteral("A12") << valid;
    QTest::newRow("intermediary-small") << intermediary << QStringLiteral("a12") << valid;
    QTest::newRow("intermediary-blanks")
        << intermediary << QStringLiteral("   ") << IntermediaryMessage;
    QTest::newRow("intermediary-two-letters")
        << intermediary << QStringLiteral("AB1") << IntermediaryMessage;

    // The lengths step over both limits: 8 and 15 characters pass, 7 and 16 fail, and all four
    // texts have a digit, a capital and a small letter.
    QTest::newRow("password-8") << password << QStringLiteral("Abcdefg1") << valid;
    QTest::newRow("password-15") << password << QStringLiteral("Abcdefghijklmn1") << valid;
    QTest::newRow("password-16") << password << QStringLiteral("Abcdefghijklmno1")
                                 << PasswordMessage;
    QTest::newRow("password-7") << password << QStringLiteral("Abcdef1") << PasswordMessage;
    // This row and the next two have a valid length of 8 and lack exactly one required kind of
    // character, so each requirement is tested alone.
    QTest::newRow("password-no-digit") << password << QStringLiteral("Abcdefgh") << PasswordMessage;
    QTest::newRow("password-no-capital")
        << password << QStringLiteral("abcdefg1") << PasswordMessage;
    QTest::newRow("password-no-small") << password << QStringLiteral("ABCDEFG1") << PasswordMessage;
    // From here to the tab row the passwords are 9 characters long and meet the stated
    // requirements. They fail because of one character that is neither an unaccented letter nor a
    // digit, which the message does not mention.
    QTest::newRow("password-blank") << password << QStringLiteral("Abcd efg1") << PasswordMessage;
    QTest::newRow("password-punctuation")
        << password << QStringLiteral("Abcdefg1!") << PasswordMessage;
    QTest::newRow("password-accented")
        << password << QStringLiteral("Abcdefg1\u00E9") << PasswordMessage;
    QTest::newRow("password-tab") << password << QStringLiteral("Abcdefg1\t") << PasswordMessage;

    QTest::newRow("party-4") << party << QStringLiteral("ABCD") << PartyMessage;
    QTest::newRow("party-5") << party << QStringLiteral("ABCD1") << valid;
    QTest::newRow("party-40") << party << QString(40, QLatin1Char('p')) << valid;
    QTest::newRow("party-41") << party << QString(41, QLatin1Char('p')) << PartyMessage;
    // Full stop, asterisk and semicolon are accepted although the message leaves them out.
    // Tightening the check to match the message would break this row.
    QTest::newRow("party-unnamed-characters") << party << QStringLiteral("ab.c*d;e") << valid;
    QTest::newRow("party-named-characters") << party << QStringLiteral("a: -/_#@") << valid;
    QTest::newRow("party-plus") << party << QStringLiteral("abc+de") << PartyMessage;
    QTest::newRow("party-tab") << party << QStringLiteral("abc\tde") << PartyMessage;
}

void tst_Validation::rules()
{
    // The name and type given to QFETCH must match a column declared in rules_data, otherwise the
    // test stops at run time.
    QFETCH(Rule, rule);
    QFETCH(QString, text);
    QFETCH(QString, message);

    QCOMPARE(rule(text), message);
}

QUARN_TEST_GUILESS_MAIN(tst_Validation)
#include "tst_Validation.moc"
