/*
 * Pins down the two lookups that turn an error code into a short response code and a response code
 * into its description. Both are plain table checks, except that QS601 depends on the hard copy
 * setting held by the ApplicationSettings singleton, which is why that instance is released after
 * each test.
 */
#include "TestMain.h"
#include "TestRows.h"
#include "foundation/ApplicationSettings.h"
#include "link/TorvUtils.h"

using namespace Quarn;

class TestTorvUtils : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every row, so a setting made in one row cannot reach the next.
    void cleanup() { ApplicationSettings::ReleaseInstance(); }

    void errorCodeToResponseCode_data()
    {
        QTest::addColumn<QString>("errorCode");
        QTest::addColumn<QString>("responseCode");
        AddRow("no-trace", "E2200", "A");
        AddRow("scrapped", "E2201", "B");
        AddRow("exported", "E2202", "C");
        AddRow("void", "E2203", "D");
        AddRow("mod", "E2204", "E");
        AddRow("bfg", "E2205", "F");
        AddRow("invalid-vrm", "E2206", "G");
        AddRow("invalid-vrm-client", "QS500", "G");
        AddRow("invalid-event-date", "E2207", "H");
        AddRow("invalid-event-date-client", "QS504", "H");
        AddRow("invalid-enquiry-date", "E2208", "J");
        AddRow("qs505", "QS505", "J");
        AddRow("e2209", "E2209", "J");
        AddRow("qs400", "QS400", "J");
        // J is the answer for any code without an entry of its own. The next rows show that
        // matching is exact: a lower-case letter or a trailing blank is enough to end up here.
        AddRow("unlisted", "E9999", "J");
        AddRow("lower-case-code", "qs500", "J");
        AddRow("padded-code", "E2200 ", "J");
        AddRow("empty", "", "J");
        // No setting is made in this test, so this is the response code that applies by default.
        AddRow("paper-default-setting", "QS601", "1");
    }

    void errorCodeToResponseCode()
    {
        QFETCH(QString, errorCode);
        QFETCH(QString, responseCode);
        QCOMPARE(ErrorCodeToResponseCode(errorCode), responseCode);
    }

    void paperResponseFollowsTheSettingAtTheTimeOfTheCall_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("responseCode");
        AddRow("k", "K", "K");
        AddRow("longer-text", "XY", "XY");
        AddRow("none", "NONE", "");
        AddRow("none-lower-case", "none", "");
        // NONE counts wherever it stands in the setting and in any mix of case, so xNoNe2 also
        // gives an empty response code.
        AddRow("none-with-more", "xNoNe2", "");
        AddRow("empty", "", "");
    }

    void paperResponseFollowsTheSettingAtTheTimeOfTheCall()
    {
        QFETCH(QString, setting);
        QFETCH(QString, responseCode);
        ApplicationSettings::Instance().SetHardCopyResponseCode(setting);
        QCOMPARE(ErrorCodeToResponseCode(QStringLiteral("QS601")), responseCode);
        // Passing the setting as an argument must give the same result as having it looked up.
        QCOMPARE(ErrorCodeToResponseCode(QStringLiteral("QS601"), setting), responseCode);
        // Other codes never read the setting.
        QCOMPARE(ErrorCodeToResponseCode(QStringLiteral("E2200")), QStringLiteral("A"));
    }

    void responseCodeDescription_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("description");
        AddRow("1", "1", "Hardcopy response to follow");
        AddRow("A", "A", "No trace of VRM at TORV");
        AddRow("B", "B", "Scrapped");
        AddRow("C", "C", "Exported");
        AddRow("D", "D", "Void record");
        AddRow("E", "E", "MOD vehicle");
        AddRow("F", "F", "BFG vehicle");
        AddRow("G", "G", "Invalid VRM");
        AddRow("H", "H", "Invalid date of event");
        AddRow("J", "J", "Invalid date of enquiry");
        AddRow("K", "K", "Hardcopy response to follow");
        // A code without a description is returned as it came, so the caller still has something
        // to show.
        AddRow("I-unused", "I", "I");
        AddRow("unknown", "X", "X");
        AddRow("lower-case", "a", "a");
        AddRow("empty", "", "");
    }

    void responseCodeDescription()
    {
        QFETCH(QString, code);
        QFETCH(QString, description);
        QCOMPARE(ResponseCodeDescription(code), description);
    }
};

QUARN_TEST_GUILESS_MAIN(TestTorvUtils)
#include "tst_TorvUtils.moc"
