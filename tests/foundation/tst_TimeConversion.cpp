/*
 * Checks conversions between local time and UTC, the parsing of compact dates, and the midnights
 * kept for reuse. The tables pair each input with its expected result, and an empty text or an
 * invalid date stands for a null result. Expected hours follow London's clock changes, so the time
 * zone is verified before anything else runs. Conversions are compared as printed fields, because
 * two date-times naming the same instant count as equal even when their clock readings differ.
 */
#include "TestMain.h"
#include "foundation/DateText.h"
#include "foundation/TimeConversion.h"

using namespace Quarn;

namespace {
// Qt::LocalTime takes its offset from the time zone of the process, which is why the tests depend
// on TZ.
QDateTime Local(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

QDateTime Utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// The date and time fields, local or UTC alike, so a comparison shows the wall time.
QString Fields(const QVariant &value)
{
    // Milliseconds are printed too, so a fraction that survives a conversion shows up. A null
    // value gives an empty text.
    return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}
} // namespace

// Tests run with TZ=Europe/London: GMT in winter, BST (UTC+1) in summer; in 2016
// summer time began on 27 March at 01:00 UTC and ended on 30 October at 01:00 UTC.
class tst_TimeConversion : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test skips all the test functions when initTestCase fails, so a wrong time zone gives one
    // clear failure instead of many misleading ones.
    void initTestCase() { QCOMPARE(qgetenv("TZ"), QByteArray("Europe/London")); }

    // Each moment is converted with the offset in force at that moment, not today's.
    void convertsWithOffsetOfTheMoment_data()
    {
        QTest::addColumn<QDateTime>("local");
        QTest::addColumn<QDateTime>("utc");

        QTest::newRow("summer") << Local(2016, 6, 13, 10, 30, 15) << Utc(2016, 6, 13, 9, 30, 15);
        QTest::newRow("winter") << Local(2016, 1, 13, 10, 30, 15) << Utc(2016, 1, 13, 10, 30, 15);
        // Half past midnight in summer is 23:30 UTC on the day before, so the date has to change
        // along with the hour.
        QTest::newRow("summer-to-previous-day")
            << Local(2016, 6, 13, 0, 30) << Utc(2016, 6, 12, 23, 30);
        QTest::newRow("last-winter-minute")
            << Local(2016, 3, 27, 0, 59, 59) << Utc(2016, 3, 27, 0, 59, 59);
        // The local clock jumps from 01:00 to 02:00, so 02:00 is only one second after the row
        // above: 01:00 UTC against 00:59:59.
        QTest::newRow("first-summer-minute") << Local(2016, 3, 27, 2, 0) << Utc(2016, 3, 27, 1, 0);
        QTest::newRow("morning-after-spring-change")
            << Local(2016, 3, 27, 10, 30) << Utc(2016, 3, 27, 9, 30);
        // Summer time still holds here, so the result falls on 29 October. By 10:30 the same
        // morning the offset is zero.
        QTest::newRow("last-summer-minute")
            << Local(2016, 10, 30, 0, 59, 59) << Utc(2016, 10, 29, 23, 59, 59);
        QTest::newRow("morning-after-autumn-change")
            << Local(2016, 10, 30, 10, 30) << Utc(2016, 10, 30, 10, 30);
        QTest::newRow("new-year") << Local(2017, 1, 1, 0, 0) << Utc(2017, 1, 1, 0, 0);
    }

    void convertsWithOffsetOfTheMoment()
    {
        QFETCH(QDateTime, local);
        QFETCH(QDateTime, utc);

        const QVariant toUtc = LocalToUtcDate(local);
        QCOMPARE(Fields(toUtc), Fields(utc));
        // Fields hides whether a value is UTC or local, so the time spec is checked separately in
        // each direction.
        QCOMPARE(toUtc.toDateTime().timeSpec(), Qt::UTC);

        const QVariant back = UtcToLocalDate(utc);
        QCOMPARE(Fields(back), Fields(local));
        QCOMPARE(back.toDateTime().timeSpec(), Qt::LocalTime);

        // A UTC wall time handed over as a plain local-time value reads as UTC.
        const QDateTime plain(utc.date(), utc.time(), Qt::LocalTime);
        // In the first-summer-minute row the UTC time 01:00 falls in the local hour that is
        // skipped on 27 March. Such a value may be invalid and then can't be passed on.
        if (plain.isValid())
            QCOMPARE(Fields(UtcToLocalDate(plain)), Fields(local));
        // The result of the first conversion goes straight back in and must give the starting
        // time.
        QCOMPARE(Fields(UtcToLocalDate(toUtc)), Fields(local));
    }

    // When the clocks go back, 01:00-02:00 local happens twice; it reads as the first time.
    void repeatedHourReadsAsSummerTime()
    {
        // 01:30 could mean 00:30 or 01:30 UTC; the earlier one, with the summer offset, is
        // expected.
        QCOMPARE(Fields(LocalToUtcDate(Local(2016, 10, 30, 1, 30))),
                 Fields(Utc(2016, 10, 30, 0, 30)));
        QCOMPARE(Fields(UtcToLocalDate(Utc(2016, 10, 30, 0, 30))),
                 Fields(Local(2016, 10, 30, 1, 30)));
        // Both UTC times show as 01:30 local, so the later one doesn't survive a round trip: 01:30
        // UTC becomes 01:30 local, which converts to 00:30 UTC.
        QCOMPARE(Fields(UtcToLocalDate(Utc(2016, 10, 30, 1, 30))),
                 Fields(Local(2016, 10, 30, 1, 30)));
    }

    void keepsWholeSeconds()
    {
        // The 750 milliseconds are cut off, not rounded: the result ends in 15 seconds, not 16.
        const QDateTime withFraction(QDate(2016, 6, 13), QTime(10, 30, 15, 750));
        QCOMPARE(Fields(LocalToUtcDate(withFraction)), Fields(Utc(2016, 6, 13, 9, 30, 15)));
        QCOMPARE(LocalToUtcDate(withFraction).toDateTime().toString(QStringLiteral("hh:mm:ss")),
                 QStringLiteral("09:30:15"));
    }

    void readsDateTextsAndRefusesTheRest_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("utc"); // empty: null

        QTest::newRow("text-date-time")
            << QVariant(QStringLiteral("13/06/2016 10:30:15")) << "2016-06-13 09:30:15.000";
        // A date without a time counts as local midnight, which in June is 23:00 UTC on the
        // previous day.
        QTest::newRow("text-date")
            << QVariant(QStringLiteral("13/06/2016")) << "2016-06-12 23:00:00.000";
        QTest::newRow("date-value") << QVariant(QDate(2016, 1, 13)) << "2016-01-13 00:00:00.000";
        QTest::newRow("not-a-date") << QVariant(QStringLiteral("abc")) << "";
        QTest::newRow("null") << QVariant() << "";
        // A number is refused even though its digits would form a date as text.
        QTest::newRow("number") << QVariant(20160613) << "";
    }

    void readsDateTextsAndRefusesTheRest()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, utc);

        const QVariant result = LocalToUtcDate(value);
        // An empty expectation means null, so the row passes only if the value is refused exactly
        // when it should be.
        QCOMPARE(result.isNull(), utc.isEmpty());
        if (!utc.isEmpty())
            QCOMPARE(Fields(result), utc);
        // The opposite direction must accept and refuse the same inputs; its converted value isn't
        // compared here.
        QCOMPARE(UtcToLocalDate(value).isNull(), utc.isEmpty());
    }

    void parsesCompactDates_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QDate>("expected"); // invalid: null

        const QDate june13(2016, 6, 13);
        QTest::newRow("yyyymmdd") << QVariant(QStringLiteral("20160613")) << june13;
        QTest::newRow("yyyy-mm-dd") << QVariant(QStringLiteral("2016-06-13")) << june13;
        QTest::newRow("yymmdd") << QVariant(QStringLiteral("160613")) << june13;
        QTest::newRow("yy-mm-dd") << QVariant(QStringLiteral("16-06-13")) << june13;
        // Two-digit years get 2000 added whatever their size, so 99 is 2099 and not 1999.
        QTest::newRow("six-digits-are-this-century")
            << QVariant(QStringLiteral("991231")) << QDate(2099, 12, 31);
        QTest::newRow("no-such-day") << QVariant(QStringLiteral("20160231")) << QDate();
        QTest::newRow("no-such-month") << QVariant(QStringLiteral("20161301")) << QDate();
        // Without hyphens this is 13062016, which reads as year 1306, month 20, and no such month
        // exists.
        QTest::newRow("day-first") << QVariant(QStringLiteral("13-06-2016")) << QDate();
        QTest::newRow("seven-characters") << QVariant(QStringLiteral("2016061")) << QDate();
        QTest::newRow("letters") << QVariant(QStringLiteral("2016O613")) << QDate();
        // "+6" and, in the next row, " 3" would pass an ordinary text-to-integer conversion, so
        // every character has to be checked as a digit.
        QTest::newRow("signed-month") << QVariant(QStringLiteral("2016+613")) << QDate();
        QTest::newRow("blank-in-day") << QVariant(QStringLiteral("201606 3")) << QDate();
        // This character is a digit in Unicode but not one of 0 to 9, so a general digit test
        // would let it through.
        QTest::newRow("arabic-indic-digit")
            << QVariant(QString::fromUtf8("2016061\u0663")) << QDate();
        // Eight digits whose year is below 100 are refused, not moved to this century. The row for
        // year 100 marks the first year accepted.
        QTest::newRow("two-digit-year-written-in-four")
            << QVariant(QStringLiteral("00991231")) << QDate();
        QTest::newRow("year-100") << QVariant(QStringLiteral("01000101")) << QDate(100, 1, 1);
        QTest::newRow("leap-day") << QVariant(QStringLiteral("20240229")) << QDate(2024, 2, 29);
        // The century is added before the day is checked: 2023 is no leap year, so 29 February
        // fails.
        QTest::newRow("six-digits-no-leap-day") << QVariant(QStringLiteral("230229")) << QDate();
        QTest::newRow("day-zero") << QVariant(QStringLiteral("20160600")) << QDate();
        QTest::newRow("month-zero") << QVariant(QStringLiteral("20160013")) << QDate();
        // Hyphens count for nothing wherever they stand; the digits do.
        QTest::newRow("hyphens-anywhere") << QVariant(QStringLiteral("-2016061-3--")) << june13;
        // The digit count must be exactly six or eight once hyphens are gone. Nine digits are
        // refused, not cut down to eight.
        QTest::newRow("nine-digits") << QVariant(QStringLiteral("201606130")) << QDate();
        QTest::newRow("nine-digits-with-hyphens")
            << QVariant(QStringLiteral("2016-06-13-0")) << QDate();
        QTest::newRow("hyphens-only") << QVariant(QStringLiteral("--")) << QDate();
        QTest::newRow("empty-text") << QVariant(QString()) << QDate();
        QTest::newRow("number") << QVariant(20160613) << QDate();
        QTest::newRow("null") << QVariant() << QDate();
        // A date value keeps its own year and loses its time of day.
        QTest::newRow("date-time-1999")
            << QVariant(QDateTime(QDate(1999, 6, 13), QTime(15, 45))) << QDate(1999, 6, 13);
        QTest::newRow("date-value") << QVariant(QDate(2031, 2, 1)) << QDate(2031, 2, 1);
        // A variant holding an invalid date is not null itself, yet it must give the same null
        // result.
        QTest::newRow("invalid-date-value") << QVariant(QDate()) << QDate();
        QTest::newRow("invalid-date-time-value") << QVariant(QDateTime()) << QDate();
    }

    // Midnights are kept once worked out: the kept one is the one made
    // afresh, on the days the clocks change and far from today too.
    void localMidnightIsTheStartOfTheDay_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::newRow("clocks-forward") << QDate(2016, 3, 27);
        QTest::newRow("clocks-back") << QDate(2016, 10, 30);
        QTest::newRow("summer") << QDate(2016, 6, 13);
        // A date well before 1970 and, in the next row, one far ahead cover days outside the usual
        // range.
        QTest::newRow("zero-date") << QDate(1899, 12, 30);
        QTest::newRow("last-day") << QDate(9999, 12, 31);
        QTest::newRow("invalid") << QDate();
    }

    void localMidnightIsTheStartOfTheDay()
    {
        QFETCH(QDate, date);
        // Built directly, without LocalMidnight, so it can't share a mistake with the kept value.
        const QDateTime expected(date, QTime(0, 0));
        // The second pass asks for a date already worked out, so a kept value that differs from
        // the fresh one fails here.
        for (int time = 0; time < 2; ++time) {
            const QDateTime midnight = LocalMidnight(date);
            QCOMPARE(midnight, expected);
            QCOMPARE(midnight.isValid(), expected.isValid());
            // Equality compares instants, so the offset is checked as well: 0 at midnight on 27
            // March, 3600 seconds on 30 October, since both midnights come before the change. An
            // invalid date has no offset worth comparing.
            if (expected.isValid())
                QCOMPARE(midnight.offsetFromUtc(), expected.offsetFromUtc());
        }
    }

    void parsesCompactDates()
    {
        QFETCH(QVariant, value);
        QFETCH(QDate, expected);

        const QVariant result = ParseCompactDate(value);
        // Refused inputs must give null, and the early return keeps them from the comparison with
        // a midnight below.
        if (!expected.isValid()) {
            QVERIFY(result.isNull());
            return;
        }
        // An accepted date comes back as a date-time at local midnight, so the 15:45 in the 1999
        // row is dropped.
        QCOMPARE(result.toDateTime(), QDateTime(expected, QTime(0, 0)));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_TimeConversion)
#include "tst_TimeConversion.moc"
