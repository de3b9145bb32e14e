/*
 * Keeps shared pointers to tests in a vector and finds them by a key worked out afresh from module
 * and method, so a lookup by key walks the list. A report first counts the passes, then writes the
 * lines of each test, descending into its sub-tests, and ends with the counts. Asking for an
 * outcome can turn a test failed, so reporting may change the tests.
 */
#include "foundation/UnitTests.h"

#include "foundation/CollectionErrors.h"

#include <QDebug>

#include <algorithm>

namespace Quarn {

// Looks only at the tests held directly; a change in a sub-test does not show here.
bool UnitTests::IsDirty() const
{
    return std::any_of(
        m_tests.begin(), m_tests.end(), [](const Pointer &test) { return test->IsDirty(); });
}

// As keys are not stored, renaming a held test changes the key that finds it, with no check for
// duplicates.
QString UnitTests::KeyOf(const UnitTest &test)
{
    return test.Module() + QLatin1Char('-') + test.Method();
}

std::vector<UnitTests::Pointer>::const_iterator UnitTests::Find(const QString &key) const
{
    return std::find_if(m_tests.begin(), m_tests.end(), [&key](const Pointer &test) {
        return KeyOf(*test).compare(key, Qt::CaseInsensitive) == 0;
    });
}

UnitTests::Pointer UnitTests::Item(qsizetype position) const
{
    if (position < 1 || position > Count())
        throw CollectionPositionError();
    return m_tests[static_cast<std::size_t>(position - 1)];
}

UnitTests::Pointer UnitTests::Item(const QString &key) const
{
    const auto found = Find(key);
    if (found == m_tests.end())
        throw CollectionKeyError();
    return *found;
}

void UnitTests::Clear()
{
    m_tests.clear();
}

void UnitTests::Remove(qsizetype position)
{
    if (position >= 1 && position <= Count())
        m_tests.erase(m_tests.begin() + (position - 1));
}

void UnitTests::Remove(const QString &key)
{
    const auto found = Find(key);
    if (found != m_tests.end())
        m_tests.erase(found);
}

// The pointer must not be null: its key is read at once.
void UnitTests::Add(const Pointer &oUnitTest)
{
    if (Find(KeyOf(*oUnitTest)) != m_tests.end())
        throw CollectionDuplicateKeyError();
    m_tests.push_back(oUnitTest);
}

UnitTests::Pointer UnitTests::AddATest(const QString &sModule, const QString &sMethod)
{
    auto test = std::make_shared<UnitTest>();
    test->SetModule(sModule);
    test->SetMethod(sMethod);
    Add(test);
    return test;
}

void UnitTests::AppendLines(QStringList &lines, const QString &indentation)
{
    for (const auto &test : m_tests) {
        // Only the outermost call has no indentation, so sub-tests get no heading.
        if (indentation.isEmpty())
            lines << QStringLiteral("Module: ") + test->Module() + QStringLiteral(", method: ")
                         + test->Method();
        QString result = indentation + test->Description();
        if (test->HasPassed())
            result += QStringLiteral(" (Pass)");
        else
            result += QStringLiteral(" (Fail: ") + test->ResultText() + QLatin1Char(')');
        lines << result;
        test->SubTests().AppendLines(lines, indentation + QLatin1Char('\t'));
    }
}

QStringList UnitTests::TestResultLines()
{
    // Only tests of this list count: one with three failed sub-tests adds one to the failures. The
    // counts stay until the next report, even after Clear.
    m_passed = std::count_if(
        m_tests.begin(), m_tests.end(), [](const Pointer &test) { return test->HasPassed(); });
    m_failed = Count() - m_passed;
    QStringList lines;
    AppendLines(lines, QString());
    lines << QStringLiteral("Passed: ") + QString::number(m_passed) + QStringLiteral(", failed: ")
                 + QString::number(m_failed) + QStringLiteral(", tests: ")
                 + QString::number(Count());
    return lines;
}

void UnitTests::PrintTestResultsToConsole()
{
    const QStringList lines = TestResultLines();
    for (const QString &line : lines)
        qDebug().noquote() << line;
}

} // namespace Quarn
