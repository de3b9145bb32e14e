#pragma once

#include "foundation/UnitTest.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Quarn {

// Development test cases in the order they were added, each under the key
// "<module>-<method>" (letter case not counting), reached by key or 1-based
// position with the errors every keyed list raises.
class UnitTests
{
public:
    using Pointer = std::shared_ptr<UnitTest>;

    bool IsDirty() const;

    // NewEnum: for (const auto &test : tests).
    auto begin() const { return m_tests.cbegin(); }
    auto end() const { return m_tests.cend(); }

    Pointer Item(qsizetype position) const;
    Pointer Item(const QString &key) const;
    qsizetype Count() const { return static_cast<qsizetype>(m_tests.size()); }
    void Clear();
    // Removing a test that is not there does nothing.
    void Remove(qsizetype position);
    void Remove(const QString &key);
    // Raises the duplicate-key error for a module and method already held.
    void Add(const Pointer &oUnitTest);
    Pointer AddATest(const QString &sModule, const QString &sMethod);

    // Counts the tests of this list (a test whose sub-test failed counts as
    // failed) and writes the results to the debugging output: for each test
    // a heading naming its module and method, then its result line, its
    // sub-tests' lines indented by a tab more each level, and a summary.
    void PrintTestResultsToConsole();
    // The lines PrintTestResultsToConsole writes.
    QStringList TestResultLines();
    qsizetype PassedCount() const { return m_passed; }
    qsizetype FailedCount() const { return m_failed; }

private:
    static QString KeyOf(const UnitTest &test);
    std::vector<Pointer>::const_iterator Find(const QString &key) const;
    void AppendLines(QStringList &lines, const QString &indentation);

    std::vector<Pointer> m_tests;
    qsizetype m_passed = 0;
    qsizetype m_failed = 0;
};

} // namespace Quarn
