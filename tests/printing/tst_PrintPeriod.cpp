/*
 * Checks, without printing, the dates a print choice covers and the texts that reports make of
 * dates and numbers. Rows of data feed two tests: one passes a choice, a period index and a given
 * day to PeriodOfChoice and then its result to DateRangeText, the other calls FormatNumberText.
 * The day is always handed in, so the results do not depend on when the tests run.
 */
#include "TestMain.h"
#include "TestRows.h"
#include "printing/PrintPeriod.h"
#include "printing/ReportFormat.h"

#include <QtTest>

using namespace Quarn;
using namespace Qt::StringLiterals;

class tst_PrintPeriod : public QObject
{
    Q_OBJECT

private slots:
    void periodOfChoice_data();
    void periodOfChoice();
    void numberPatterns_data();
    void numberPatterns();
};

// In the rows with choice 4 or 5, index 0 is this week, 1 last week, 2 this month and 3 last
// month; -1 selects none of them. Current periods end today, not at the end of the week or month.
void tst_PrintPeriod::periodOfChoice_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("index");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("range");
    const QDate tuesday(2016, 6, 14);
    const QDate sunday(2016, 6, 19);
    AddRow("selected record", tuesday, 1, 0, QDate(), QDate(), QString());
    // Carries index 3, yet expects no dates: for the whole list the index must have no effect.
    AddRow("whole list", tuesday, 2, 3, QDate(), QDate(), QString());
    AddRow("today", tuesday, 3, -1, tuesday, tuesday, u"14-Jun-2016 to 14-Jun-2016"_s);
    // Weeks begin on Monday, so Sunday the 19th still belongs to the week of the 13th. A week
    // starting on Sunday would give the 19th alone.
    AddRow("this week on a Sunday",
           sunday,
           4,
           0,
           QDate(2016, 6, 13),
           sunday,
           u"13-Jun-2016 to 19-Jun-2016"_s);
    AddRow("last week on a Sunday",
           sunday,
           4,
           1,
           QDate(2016, 6, 6),
           QDate(2016, 6, 12),
           u"06-Jun-2016 to 12-Jun-2016"_s);
    AddRow("this week on a Monday",
           QDate(2016, 6, 13),
           5,
           0,
           QDate(2016, 6, 13),
           QDate(2016, 6, 13),
           u"13-Jun-2016 to 13-Jun-2016"_s);
    AddRow(
        "this month", tuesday, 4, 2, QDate(2016, 6, 1), tuesday, u"01-Jun-2016 to 14-Jun-2016"_s);
    // Going back from January must change the year as well.
    AddRow("last month in January",
           QDate(2016, 1, 15),
           4,
           3,
           QDate(2015, 12, 1),
           QDate(2015, 12, 31),
           u"01-Dec-2015 to 31-Dec-2015"_s);
    AddRow("no period: from 2008, the range shows its end only",
           tuesday,
           5,
           -1,
           QDate(2008, 1, 1),
           tuesday,
           u" to 14-Jun-2016"_s);
}

void tst_PrintPeriod::periodOfChoice()
{
    QFETCH(QDate, today);
    QFETCH(int, choice);
    QFETCH(int, index);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, range);
    // The columns hold plain numbers, which are cast to the enumerations here.
    const PrintPeriod period =
        PeriodOfChoice(static_cast<PrintChoice>(choice), static_cast<PeriodIndex>(index), today);
    QCOMPARE(period.from, from);
    QCOMPARE(period.to, to);
    QCOMPARE(DateRangeText(period), range);
}

void tst_PrintPeriod::numberPatterns_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    // The value is a whole number scaled by the decimals: with 0 it is the count itself, with 4 it
    // is divided by 10,000. The casts match the column's type, which Qt Test checks.
    AddRow("count", qint64(1234), 0, u"#,##0"_s, u"1,234"_s);
    AddRow("zero count", qint64(0), 0, u"###,###,##0"_s, u"0"_s);
    AddRow("millions", qint64(1234567), 0, u"###,###,##0"_s, u"1,234,567"_s);
    // 12350 is exactly 1.2350, the half that must go up to 1.24; one less, 12349, must give 1.23.
    AddRow("amount rounds half up", qint64(12350), 4, u"#,##0.00"_s, u"1.24"_s);
    AddRow("amount rounds down", qint64(12349), 4, u"#,##0.00"_s, u"1.23"_s);
    AddRow("pence", qint64(500), 4, u"#,##0.00"_s, u"0.05"_s);
    AddRow("negative amount", qint64(-12'345'000), 4, u"#,##0.00"_s, u"-1,234.50"_s);
    AddRow("currency", qint64(12'345'000), 4, u"currency"_s, u"£1,234.50"_s);
    // The minus sign goes before the pound sign.
    AddRow("negative currency", qint64(-5'000), 4, u"currency"_s, u"-£0.50"_s);
}

void tst_PrintPeriod::numberPatterns()
{
    QFETCH(qint64, value);
    QFETCH(int, decimals);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QCOMPARE(FormatNumberText(value, decimals, pattern), text);
}

QUARN_TEST_GUILESS_MAIN(tst_PrintPeriod)
#include "tst_PrintPeriod.moc"
