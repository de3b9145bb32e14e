#include "ExpectAppError.h"
#include "TestMain.h"
#include "foundation/UnitTests.h"

using namespace Quarn;

class tst_UnitTests : public QObject
{
    Q_OBJECT

private slots:
    void newTestHasPassed()
    {
        UnitTest test;
        QVERIFY(test.HasPassed());
        QCOMPARE(test.ResultText(), QString());
        QVERIFY(!test.IsDirty());
    }

    void assertions_data()
    {
        QTest::addColumn<std::function<void(UnitTest &)>>("assertion");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<QString>("resultText");
        using F = std::function<void(UnitTest &)>;
        QTest::newRow("long-differs")
            << F([](UnitTest &t) { t.AssertEqualLong(2, 3); }) << false << "Expected: 3 got: 2";
        QTest::newRow("long-equal")
            << F([](UnitTest &t) { t.AssertEqualLong(-7, -7); }) << true << "";
        QTest::newRow("string-text-compare")
            << F([](UnitTest &t) { t.AssertEqualString("abc", "ABC", UnitTest::TextCompare); })
            << true << "";
        QTest::newRow("string-binary-compare")
            << F([](UnitTest &t) { t.AssertEqualString("abc", "ABC", UnitTest::BinaryCompare); })
            << false << "Expected: 'ABC' got: 'abc'";
        QTest::newRow("not-equal-passes")
            << F([](UnitTest &t) { t.AssertNotEqualString("abc", "ABD", UnitTest::TextCompare); })
            << true << "";
        QTest::newRow("not-equal-fails")
            << F([](UnitTest &t) { t.AssertNotEqualString("abc", "ABC", UnitTest::TextCompare); })
            << false << "Expected: 'ABC' got: 'abc'";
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
        UnitTest test;
        assertion(test);
        QCOMPARE(test.HasPassed(), passed);
        QCOMPARE(test.ResultText(), resultText);
    }

    void failedSubTestFailsTheParent()
    {
        UnitTests tests;
        auto test = tests.AddATest("basDates", "ParseDate");
        auto first = test->AddSubTest("leap day");
        auto second = test->AddSubTest("month end");
        auto third = test->AddSubTest("blank");
        QCOMPARE((QStringList{first->Method(), second->Method(), third->Method()}),
                 (QStringList{"ParseDate-1", "ParseDate-2", "ParseDate-3"}));
        QCOMPARE(third->Module(), QStringLiteral("basDates"));
        first->AssertEqualLong(1, 1);
        second->AssertEqualLong(2, 3);
        third->AssertEqualBoolean(true, true);
        QVERIFY(!test->HasPassed());
        QCOMPARE(test->ResultText(), QStringLiteral("1 out of 3 tests failed."));
        // For good: mending the sub-test does not pass the parent again.
        second->AssertEqualLong(3, 3);
        QVERIFY(!test->HasPassed());
    }

    void keysAndErrors()
    {
        UnitTests tests;
        tests.AddATest("ModA", "Run");
        tests.AddATest("ModB", "Run");
        ExpectAppError([&tests] { tests.AddATest("moda", "RUN"); },
                       457,
                       QString(),
                       "This key is already associated with an element of this collection");
        QCOMPARE(tests.Count(), 2);
        QCOMPARE(tests.Item("modb-run")->Module(), QStringLiteral("ModB"));
        QCOMPARE(tests.Item(1)->Module(), QStringLiteral("ModA"));
        ExpectAppError([&tests] { tests.Item(3); }, 9, "Item", "Subscript out of range");
        ExpectAppError(
            [&tests] { tests.Item("ModC-Run"); }, 5, "Item", "Invalid procedure call or argument");
        tests.Remove("nothing-here");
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
        tests.Add(test);
        QVERIFY(!tests.IsDirty());
        test->SetDescription("Reads a date");
        test->AssertEqualLong(1, 2);
        QVERIFY(test->IsDirty() && tests.IsDirty());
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
        auto dates = tests.AddATest("basDates", "ParseDate");
        dates->SetDescription("Parses typed dates");
        auto leap = dates->AddSubTest("leap day");
        leap->AssertEqualLong(29, 29);
        auto end = dates->AddSubTest("month end");
        end->AssertEqualLong(30, 31);
        auto names = tests.AddATest("basNames", "Trim");
        names->SetDescription("Trims names");
        names->AssertEqualString("a", "a", UnitTest::BinaryCompare);

        QCOMPARE(tests.TestResultLines(),
                 (QStringList{"Module: basDates, method: ParseDate",
                              "Parses typed dates (Fail: 1 out of 2 tests failed.)",
                              "\tleap day (Pass)",
                              "\tmonth end (Fail: Expected: 31 got: 30)",
                              "Module: basNames, method: Trim",
                              "Trims names (Pass)",
                              "Passed: 1, failed: 1, tests: 2"}));
        QCOMPARE(tests.PassedCount(), 1);
        QCOMPARE(tests.FailedCount(), 1);
        tests.PrintTestResultsToConsole();
    }
};

QUARN_TEST_GUILESS_MAIN(tst_UnitTests)
#include "tst_UnitTests.moc"
