/*
 * Drives single UnitTest objects and the UnitTests collection that holds them. Assertion rows each
 * carry a function that is run on a fresh test, after which the pass flag and the message are
 * compared. The collection slots then follow tests made by AddATest or handed over with Add: how
 * sub-tests change their parent's outcome, how keys and positions find a test, how unsaved changes
 * show through the collection, and which lines the final report holds.
 */
#include "ExpectAppError.h"
#include "TestMain.h"
#include "foundation/UnitTests.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

class tst_UnitTests : public QObject
{
    Q_OBJECT

private slots:
    // A test that has asserted nothing counts as passed, so only a failing assertion, a failing
    // sub-test or a setter can turn it.
    void newTestHasPassed()
    {
        UnitTest test;
        QVERIFY(test.HasPassed());
        QCOMPARE(test.ResultText(), QString());
        QVERIFY(!test.IsDirty());
    }

    // Qt Test calls this before assertions() and then runs that slot once for each row.
    void assertions_data()
    {
        // The column holds exactly std::function, and QFETCH must name the same type. The lambdas
        // are therefore wrapped in F, as a bare lambda has a type of its own that would not match
        // the column.
        QTest::addColumn<std::function<void(UnitTest &)>>("assertion");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<QString>("resultText");
        using F = std::function<void(UnitTest &)>;
        // The actual value comes first and the expected one second: (2, 3) reads "Expected: 3 got:
        // 2".
        QTest::newRow("long-differs")
            << F([](UnitTest &t) { t.AssertEqualLong(2, 3); }) << false << "Expected: 3 got: 2";
        QTest::newRow("long-equal")
            << F([](UnitTest &t) { t.AssertEqualLong(-7, -7); }) << true << "";
        // The same pair of texts passes here and fails in the next row; only the compare mode
        // differs, and TextCompare ignores case.
        QTest::newRow("string-text-compare") << F([](UnitTest &t) {
            t.AssertEqualString(u"abc"_s, u"ABC"_s, UnitTest::TextCompare);
        }) << true << "";
        QTest::newRow("string-binary-compare") << F([](UnitTest &t) {
            t.AssertEqualString(u"abc"_s, u"ABC"_s, UnitTest::BinaryCompare);
        }) << false << "Expected: 'ABC' got: 'abc'";
        QTest::newRow("not-equal-passes") << F([](UnitTest &t) {
            t.AssertNotEqualString(u"abc"_s, u"ABD"_s, UnitTest::TextCompare);
        }) << true << "";
        // Equal under TextCompare, so the assertion fails, yet the message has the same wording as
        // a failed equality check and shows both texts as they were typed.
        QTest::newRow("not-equal-fails") << F([](UnitTest &t) {
            t.AssertNotEqualString(u"abc"_s, u"ABC"_s, UnitTest::TextCompare);
        }) << false << "Expected: 'ABC' got: 'abc'";
        QTest::newRow("boolean") << F([](UnitTest &t) { t.AssertEqualBoolean(false, true); })
                                 << false << "Expected: True got: False";
        // A later pass passes the test again; the failure's text stays.
        QTest::newRow("pass-after-fail") << F([](UnitTest &t) {
            t.AssertEqualLong(1, 2);
            t.AssertEqualBoolean(true, true);
        }) << true << "Expected: 2 got: 1";
    }
    void assertions()
    {
        QFETCH(std::function<void(UnitTest &)>, assertion);
        QFETCH(bool, passed);
        QFETCH(QString, resultText);
        // A new test for every row, so a failure text left by one row cannot reach the next.
        UnitTest test;
        assertion(test);
        QCOMPARE(test.HasPassed(), passed);
        QCOMPARE(test.ResultText(), resultText);
    }

    void failedSubTestFailsTheParent()
    {
        UnitTests tests;
        // Sub-tests take the parent's module and its method name with a running number from 1, so
        // the third one is "ParseDate-3" in basDates.
        auto test = tests.AddATest(u"basDates"_s, u"ParseDate"_s);
        auto first = test->AddSubTest(u"leap day"_s);
        auto second = test->AddSubTest(u"month end"_s);
        auto third = test->AddSubTest(u"blank"_s);
        QCOMPARE((QStringList{first->Method(), second->Method(), third->Method()}),
                 (QStringList{u"ParseDate-1"_s, u"ParseDate-2"_s, u"ParseDate-3"_s}));
        QCOMPARE(third->Module(), QStringLiteral("basDates"));
        first->AssertEqualLong(1, 1);
        second->AssertEqualLong(2, 3);
        third->AssertEqualBoolean(true, true);
        QVERIFY(!test->HasPassed());
        // The parent's text counts failed sub-tests against all of them: only the second (2
        // against 3) fails, which gives 1 out of 3.
        QCOMPARE(test->ResultText(), QStringLiteral("1 out of 3 tests failed."));
        // For good: mending the sub-test does not pass the parent again.
        second->AssertEqualLong(3, 3);
        QVERIFY(!test->HasPassed());
    }

    void keysAndErrors()
    {
        UnitTests tests;
        tests.AddATest(u"ModA"_s, u"Run"_s);
        tests.AddATest(u"ModB"_s, u"Run"_s);
        // The key is module, hyphen, method, compared without regard to case, so "moda-RUN"
        // collides with "ModA-Run" while "ModB-Run" does not. The refused add leaves the count at
        // 2.
        ExpectAppError([&tests] { tests.AddATest(u"moda"_s, u"RUN"_s); },
                       457,
                       QString(),
                       u"This key is already associated with an element of this collection"_s);
        QCOMPARE(tests.Count(), 2);
        QCOMPARE(tests.Item(u"modb-run"_s)->Module(), QStringLiteral("ModB"));
        // Positions start at 1 in order of adding. With two tests, position 3 raises error 9,
        // whereas an unknown key raises error 5.
        QCOMPARE(tests.Item(1)->Module(), QStringLiteral("ModA"));
        ExpectAppError([&tests] { tests.Item(3); }, 9, u"Item"_s, u"Subscript out of range"_s);
        ExpectAppError([&tests] { tests.Item(u"ModC-Run"_s); },
                       5,
                       u"Item"_s,
                       u"Invalid procedure call or argument"_s);
        // Removing an unknown key or position does nothing and raises no error, unlike Item. Only
        // the third call takes a test out, so the count goes from 2 to 1.
        tests.Remove(u"nothing-here"_s);
        tests.Remove(7);
        tests.Remove(1);
        QCOMPARE(tests.Count(), 1);
        tests.Clear();
        QCOMPARE(tests.Count(), 0);
    }

    void dirtyAndCancelEdit()
    {
        UnitTests tests;
        auto test = std::make_shared<UnitTest>();
        // The collection shares this object with the caller: edits made through the local pointer
        // show up in tests.IsDirty(). Adding alone does not make the collection dirty.
        tests.Add(test);
        QVERIFY(!tests.IsDirty());
        test->SetDescription(u"Reads a date"_s);
        test->AssertEqualLong(1, 2);
        QVERIFY(test->IsDirty() && tests.IsDirty());
        // One call puts back the description, the pass flag and the result text together, which
        // also clears the collection's dirty state.
        test->CancelEdit();
        QCOMPARE(test->Description(), QString());
        QVERIFY(test->HasPassed() && test->ResultText().isEmpty());
        QVERIFY(!test->IsDirty() && !tests.IsDirty());
        // Back to the values it was created with: no change.
        test->SetDescription(QString());
        test->SetHasPassed(true);
        QVERIFY(!test->IsDirty());
    }

    void resultLines()
    {
        UnitTests tests;
        auto dates = tests.AddATest(u"basDates"_s, u"ParseDate"_s);
        dates->SetDescription(u"Parses typed dates"_s);
        auto leap = dates->AddSubTest(u"leap day"_s);
        leap->AssertEqualLong(29, 29);
        auto end = dates->AddSubTest(u"month end"_s);
        end->AssertEqualLong(30, 31);
        auto names = tests.AddATest(u"basNames"_s, u"Trim"_s);
        names->SetDescription(u"Trims names"_s);
        names->AssertEqualString(u"a"_s, u"a"_s, UnitTest::BinaryCompare);

        // Each test gives a module line and a description line with its outcome, then its
        // sub-tests behind a tab. The closing totals count only the two tests added to the
        // collection, not the two sub-tests.
        QCOMPARE(tests.TestResultLines(),
                 (QStringList{u"Module: basDates, method: ParseDate"_s,
                              u"Parses typed dates (Fail: 1 out of 2 tests failed.)"_s,
                              u"\tleap day (Pass)"_s,
                              u"\tmonth end (Fail: Expected: 31 got: 30)"_s,
                              u"Module: basNames, method: Trim"_s,
                              u"Trims names (Pass)"_s,
                              u"Passed: 1, failed: 1, tests: 2"_s}));
        QCOMPARE(tests.PassedCount(), 1);
        QCOMPARE(tests.FailedCount(), 1);
        tests.PrintTestResultsToConsole();
    }
};

// The class with Q_OBJECT lives in a .cpp, so its moc output has to be included below; without it
// the meta-object code would be missing at link time.
QUARN_TEST_GUILESS_MAIN(tst_UnitTests)
#include "tst_UnitTests.moc"
