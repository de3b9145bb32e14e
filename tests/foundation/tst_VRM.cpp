/*
 * Runs vehicle marks through the checker and compares the whole text it returns: the mark in
 * capitals without blanks when it is accepted, or a message starting with a colon when it is not.
 * Each row goes through a new VRM object and also through ValidateVRM, which relies on one
 * program-wide checker. The remaining slots show that a checker carries nothing over from one mark
 * to the next, and that the program-wide one can be released and comes back with the next call.
 */
#include "TestMain.h"
#include "foundation/GlobalDeclarations.h"
#include "foundation/VRM.h"
#include "foundation/Validation.h"

using namespace Quarn;

class tst_VRM : public QObject
{
    Q_OBJECT

private slots:
    void validate_data();
    void validate();
    void checksLeaveNothingBehind();
    void programWideCheckerIsReleasedAndRecreated();
};

void tst_VRM::validate_data()
{
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("result");

    const QString man = QStringLiteral(":Isle of Man VRMs cannot be checked");
    // Takes plain Latin-1 literals to keep the rows short. Messages are compared letter for
    // letter, spelling included, so any rewording in the checker has to be repeated here.
    auto row = [](const char *name, const char *mark, const char *result) {
        QTest::newRow(name) << QString::fromLatin1(mark) << QString::fromLatin1(result);
    };

    // Current form: two letters, two digits, three letters.
    row("current-normalised", "  ab12 cde ", "AB12CDE");
    // Z is accepted in the last group of a current mark, though the prefix and suffix forms refuse
    // it in their letter groups.
    row("current-z-in-last-group", "AB12CDZ", "AB12CDZ");
    // The digits 01 and 00 do not make a current mark as 12 does. The answer is then the rule for
    // other three-group marks, where one end must be a single letter; AB and CDE are both longer.
    row("current-age-01",
        "AB01CDE",
        ":{007}Either first group or final group of a VRM must be a single letter");
    row("current-age-00",
        "AB00CDE",
        ":{007}Either first group or final group of a VRM must be a single letter");
    row("current-i-in-area",
        "AI12CDE",
        ":{007}Either first group or final group of a VRM must be a single letter");
    // Eight characters, yet the grouping rule is reported and not the length. ABC1234D below
    // satisfies that rule and so does get the length message.
    row("eight-characters-both-long",
        "AB12CDEF",
        ":{007}Either first group or final group of a VRM must be a single letter");

    // Prefix and suffix forms.
    row("prefix", "A123BCD", "A123BCD");
    row("suffix", "ABC123D", "ABC123D");
    row("prefix-o", "O123BCD", ":{011}VRM prefix cannot be O or U");
    row("prefix-u", "U1ABC", ":{011}VRM prefix cannot be O or U");
    row("suffix-q", "ABC123Q", ":{012}VRM suffix cannot be Q");
    // Q may stand as a prefix but not as a suffix, and O and U are refused as prefixes.
    row("prefix-q", "Q123ABC", "Q123ABC");
    row("prefix-letters-with-i", "A123BIC", ":{010}VRM letter groups cannot contain I, Q or Z");
    row("suffix-letters-with-q", "AQC123D", ":{010}VRM letter groups cannot contain I, Q or Z");
    row("prefix-leading-zero", "A012BCD", ":{009}Numeric VRM groups cannot start with a zero");
    row("both-single-letters",
        "A123B",
        ":{006}First group and thrid group in a VRM cannot both be single letters");
    row("letters-in-middle", "1AB2", ":{005}Second group in VRM must be digits");
    row("suffix-eight-characters", "ABC1234D", ":VRM must be 2 to 7 characters");

    // Two groups.
    row("dateless-letters-first", "ABC123", "ABC123");
    row("two-and-two", "AB12", "AB12");
    row("shortest", "A1", "A1");
    // Four digits may be followed by two letters but not by three, as 1234ABC shows.
    row("digits-first-two-letters", "1234AB", "1234AB");
    // QNI is accepted as a whole although it contains both Q and I; QAB gets no such exception.
    row("northern-ireland-qni", "QNI1234", "QNI1234");
    row("four-digits-three-letters",
        "1234ABC",
        ":{004}4 digits followed by letters is not allowed in a VRM");
    row("five-digits", "12345AB", ":{002}There cannot be more than 4 digits in a VRM group");
    row("four-letters", "ABCD12", ":{003}There cannot be more than 3 letters in a VRM group");
    row("listed-pair", "AZ123", "AZ123");
    row("listed-pair-of-three", "BIA12", "BIA12");
    row("unlisted-pair", "ZZ123", ":{013}VRM letter group cannot contain Q, I or Z");
    row("q-in-letters", "QAB12", ":{013}VRM letter group cannot contain Q, I or Z");
    row("three-letters-after-digits-with-i",
        "123ABI",
        ":{014}VRM letter group cannot contain I, Q or Z");
    row("single-o", "O1", ":{015}VRM single letter group cannot be O or U");
    row("single-u-after-digits", "12U", ":{015}VRM single letter group cannot be O or U");
    row("single-i", "I1", ":{014}VRM letter group cannot contain I, Q or Z");
    row("leading-zero", "0A", ":{009}Numeric VRM groups cannot start with a zero");
    row("jersey", "JSY123", ":Jersey VRMs cannot be checked");

    // Isle of Man.
    QTest::newRow("man") << QStringLiteral("MAN123") << man;
    QTest::newRow("mn") << QStringLiteral("MN12") << man;
    QTest::newRow("ends-mn") << QStringLiteral("BMN12") << man;
    // A and Z are exceptions to the Isle of Man ending: AMN is an ordinary mark, while ZMN goes on
    // to the letter rule and fails there for its Z.
    row("ends-mn-after-a", "AMN12", "AMN12");
    row("ends-mn-after-z", "ZMN12", ":{013}VRM letter group cannot contain Q, I or Z");

    // Blank, length, characters, grouping.
    row("blank", "    ", ":VRM cannot be blank");
    row("empty", "", ":VRM cannot be blank");
    // One character is reported as bad grouping, not as a wrong length.
    row("single-character", "A", ":{001}VRM contains invalid grouping");
    row("single-group", "ABCDEFGH", ":{001}VRM contains invalid grouping");
    row("four-groups", "A1B2", ":{001}VRM contains invalid grouping");
    row("hyphen", "AB-12", ":VRM must only contain numbers and letters");
    row("tab", "AB\t12", ":VRM must only contain numbers and letters");
    // Only blanks are removed; a tab is refused even at the very start.
    row("tab-outside", "\tAB12", ":VRM must only contain numbers and letters");
    row("lower-case-prefix", "a123bcd", "A123BCD");
    row("blanks-inside-two-groups", "AB 12", "AB12");
    row("lower-case-rule-broken",
        "ab12cdef",
        ":{007}Either first group or final group of a VRM must be a single letter");
    // Upper-casing turns this letter into "SS", which would look like two valid letters, so the
    // row makes sure it is refused all the same. It is added directly because the helper takes
    // Latin-1 literals.
    QTest::newRow("sharp-s") << QStringLiteral("A1\u00DF")
                             << QStringLiteral(":VRM must only contain numbers and letters");
}

void tst_VRM::validate()
{
    QFETCH(QString, mark);
    QFETCH(QString, result);

    VRM checker;
    QCOMPARE(checker.Validate(mark), result);
    // The program-wide checker stays alive between rows, so this line also meets whatever earlier
    // marks might have left in it.
    QCOMPARE(ValidateVRM(mark), result);
}

void tst_VRM::checksLeaveNothingBehind()
{
    // One checker takes a refused mark and an accepted one in turn, so a message or letter group
    // left over from the mark before would show in the next result.
    VRM checker;
    QCOMPARE(checker.Validate(QStringLiteral("O123BCD")),
             QStringLiteral(":{011}VRM prefix cannot be O or U"));
    QCOMPARE(checker.Validate(QStringLiteral("AB12")), QStringLiteral("AB12"));
    QCOMPARE(checker.Validate(QStringLiteral("1234ABC")),
             QStringLiteral(":{004}4 digits followed by letters is not allowed in a VRM"));
    QCOMPARE(checker.Validate(QStringLiteral("ABC123D")), QStringLiteral("ABC123D"));
}

void tst_VRM::programWideCheckerIsReleasedAndRecreated()
{
    // The result does not matter here; the call is made because it creates the program-wide
    // checker if there is none.
    ValidateVRM(QStringLiteral("AB12"));
    QVERIFY(GlobalVRMExists());
    ReleaseGlobalVRM();
    QVERIFY(!GlobalVRMExists());
    // Checking again after the release builds a new checker without any set-up by the caller.
    QCOMPARE(ValidateVRM(QStringLiteral("ab12")), QStringLiteral("AB12"));
    QVERIFY(GlobalVRMExists());

    // The general release must include the checker too, and the next call has to bring it back
    // with its rules working.
    ReleaseGlobals();
    QVERIFY(!GlobalVRMExists());
    QCOMPARE(ValidateVRM(QStringLiteral("O1")),
             QStringLiteral(":{015}VRM single letter group cannot be O or U"));
    QVERIFY(GlobalVRMExists());
}

QUARN_TEST_GUILESS_MAIN(tst_VRM)
#include "tst_VRM.moc"
