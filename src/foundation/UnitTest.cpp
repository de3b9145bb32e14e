/*
 * Each assertion compares a result with its expectation, stores the outcome and, on failure, a
 * message naming both. Assertions and property setters go through SetText or SetHasPassed, which
 * write the current values and mark the test dirty when they differ from the saved ones. Asking a
 * test whether it passed pulls failures of its sub-tests up into it, so reading a result can
 * change the test.
 */
#include "foundation/UnitTest.h"

#include "foundation/UnitTests.h"

namespace Quarn {

namespace {

bool SameText(const QString &left, const QString &right)
{
    return left.compare(right, Qt::CaseInsensitive) == 0;
}

QString TrueFalse(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Any method value other than TextCompare compares case-sensitively.
bool StringsEqual(const QString &left, const QString &right, std::int32_t compareMethod)
{
    return left.compare(right,
                        compareMethod == UnitTest::TextCompare ? Qt::CaseInsensitive
                                                               : Qt::CaseSensitive)
           == 0;
}

} // namespace

UnitTest::UnitTest()
    : m_subTests(std::make_unique<UnitTests>())
{}

// Defined here, where UnitTests is complete: the header only declares it, and the unique_ptr needs
// the full type to delete the list.
UnitTest::~UnitTest() = default;

std::shared_ptr<UnitTest> UnitTest::AddSubTest(const QString &sTestDescription)
{
    auto subTest = std::make_shared<UnitTest>();
    // Module and method must be set before Add, which builds the key from them. Under method
    // "Parse" with two sub-tests, the next becomes "Parse-3".
    subTest->SetModule(Module());
    subTest->SetMethod(Method() + QLatin1Char('-') + QString::number(m_subTests->Count() + 1));
    subTest->SetDescription(sTestDescription);
    m_subTests->Add(subTest);
    return subTest;
}

void UnitTest::SetText(QString Values::*member, const QString &value)
{
    // The value is stored even when only its letter case differs. Setting the saved text again
    // does not clear the dirty flag.
    m_current.*member = value;
    if (!SameText(value, m_saved.*member))
        m_isDirty = true;
}

void UnitTest::SetModule(const QString &value)
{
    SetText(&Values::module, value);
}

void UnitTest::SetMethod(const QString &value)
{
    SetText(&Values::method, value);
}

void UnitTest::SetDescription(const QString &value)
{
    SetText(&Values::description, value);
}

QString UnitTest::ResultText()
{
    if (HasPassed() || m_subTests->Count() == 0)
        return m_current.resultText;
    qsizetype failed = 0;
    for (const auto &subTest : *m_subTests) {
        if (!subTest->HasPassed())
            ++failed;
    }
    // With one of three sub-tests failed this gives "1 out of 3 tests failed."
    return QString::number(failed) + QStringLiteral(" out of ")
           + QString::number(m_subTests->Count()) + QStringLiteral(" tests failed.");
}

void UnitTest::SetResultText(const QString &value)
{
    SetText(&Values::resultText, value);
}

bool UnitTest::HasPassed()
{
    if (m_current.hasPassed) {
        // No early exit: every sub-test is asked, so each takes over failures from its own
        // sub-tests too. Once this test has failed, they are not asked here until it is set to
        // passed again.
        for (const auto &subTest : *m_subTests) {
            if (!subTest->HasPassed())
                SetHasPassed(false);
        }
    }
    return m_current.hasPassed;
}

void UnitTest::SetHasPassed(bool value)
{
    m_current.hasPassed = value;
    if (value != m_saved.hasPassed)
        m_isDirty = true;
}

void UnitTest::CancelEdit()
{
    // Only this test's own values go back; its sub-tests keep theirs.
    m_current = m_saved;
    m_isDirty = false;
}

void UnitTest::FailWithStrings(const QString &result, const QString &expected)
{
    // The quotes make empty strings and outer blanks visible in the message.
    SetResultText(QStringLiteral("Expected: '") + expected + QStringLiteral("' got: '") + result
                  + QLatin1Char('\''));
}

void UnitTest::AssertNotEqualString(const QString &ResultString,
                                    const QString &ExpectedString,
                                    std::int32_t compareMethod)
{
    const bool passed = !StringsEqual(ResultString, ExpectedString, compareMethod);
    SetHasPassed(passed);
    if (!passed)
        FailWithStrings(ResultString, ExpectedString);
}

void UnitTest::AssertEqualString(const QString &ResultString,
                                 const QString &ExpectedString,
                                 std::int32_t compareMethod)
{
    const bool passed = StringsEqual(ResultString, ExpectedString, compareMethod);
    SetHasPassed(passed);
    if (!passed)
        FailWithStrings(ResultString, ExpectedString);
}

void UnitTest::AssertEqualBoolean(bool ResultBoolean, bool ExpectedBoolean)
{
    const bool passed = ResultBoolean == ExpectedBoolean;
    SetHasPassed(passed);
    if (!passed)
        SetResultText(QStringLiteral("Expected: ") + TrueFalse(ExpectedBoolean)
                      + QStringLiteral(" got: ") + TrueFalse(ResultBoolean));
}

void UnitTest::AssertEqualLong(std::int32_t ResultLong, std::int32_t ExpectedLong)
{
    const bool passed = ResultLong == ExpectedLong;
    SetHasPassed(passed);
    if (!passed)
        SetResultText(QStringLiteral("Expected: ") + QString::number(ExpectedLong)
                      + QStringLiteral(" got: ") + QString::number(ResultLong));
}

} // namespace Quarn
