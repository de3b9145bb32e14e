#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace Quarn {

class UnitTests;

// One development test case inside the program: the outcome of its last
// assertion, the message of its last failure, and sub-tests. Its values are
// kept twice, current and saved, as the program's records are; a change to
// a text that differs only in letter case is no change.
//
// Every assertion sets HasPassed to its own outcome, so a passing assertion
// after a failed one passes the test again (the failure's text stays): one
// check a case, with sub-tests for more.
class UnitTest
{
public:
    // How AssertEqualString and AssertNotEqualString compare.
    enum CompareMethod : std::int32_t { BinaryCompare = 0, TextCompare = 1 };

    UnitTest();
    ~UnitTest();
    UnitTest(const UnitTest &) = delete;
    UnitTest &operator=(const UnitTest &) = delete;

    // A sub-test of this test's module, its method this test's method, "-"
    // and its number (1 for the first).
    std::shared_ptr<UnitTest> AddSubTest(const QString &sTestDescription);
    UnitTests &SubTests() const { return *m_subTests; }

    QString Module() const { return m_current.module; }
    void SetModule(const QString &value);
    QString Method() const { return m_current.method; }
    void SetMethod(const QString &value);
    QString Description() const { return m_current.description; }
    void SetDescription(const QString &value);
    // The own result text, or for a test with failed sub-tests
    // "<n> out of <m> tests failed.".
    QString ResultText();
    void SetResultText(const QString &value);
    // A test whose sub-test has not passed has not passed either, from then on.
    bool HasPassed();
    void SetHasPassed(bool value);
    bool IsDirty() const { return m_isDirty; }
    void CancelEdit();

    void AssertNotEqualString(const QString &ResultString,
                              const QString &ExpectedString,
                              std::int32_t compareMethod);
    void AssertEqualString(const QString &ResultString,
                           const QString &ExpectedString,
                           std::int32_t compareMethod);
    void AssertEqualBoolean(bool ResultBoolean, bool ExpectedBoolean);
    void AssertEqualLong(std::int32_t ResultLong, std::int32_t ExpectedLong);

private:
    struct Values
    {
        QString module;
        QString method;
        QString description;
        QString resultText;
        bool hasPassed = true;
    };

    void SetText(QString Values::*member, const QString &value);
    void FailWithStrings(const QString &result, const QString &expected);

    Values m_current;
    Values m_saved;
    bool m_isDirty = false;
    std::unique_ptr<UnitTests> m_subTests;
};

} // namespace Quarn
