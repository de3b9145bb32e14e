/*
 * Checks how clsDate turns typed text into a date and writes it back, under a clock fixed by
 * init() so that partial dates have known results. SetsDate() reads the text and remembers its
 * shape; sysDate() then gives the date and strDate() writes it in that shape. SetfDate() does the
 * same and also keeps a second date, read by fDate(). The object carries this state from one call
 * to the next, so several tests depend on the order of their calls.
 */
#include "TestMain.h"
#include "foundation/DateText.h"
#include "foundation/clsDate.h"
#include "platform/Clock.h"

using namespace Quarn;

namespace {
// Seconds are left at zero, and without a time the result is midnight, which is what a typed date
// without a time must give.
QDateTime At(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}
} // namespace

class tst_clsDate : public QObject
{
    Q_OBJECT

private slots:
    // "Today" is 20 June 2016 (a month of 30 days) for every case.
    void init() { Clock::SetNow(At(2016, 6, 20, 9, 15).addSecs(42).addMSecs(250)); }
    void cleanup() { Clock::Reset(); }

    // Each row gives a typed text, the date it stands for and the text written back. Writing back
    // fills day and month to two digits but keeps the order and the width of the year.
    void readsTypedShapes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDateTime>("expected"); // invalid: no date
        QTest::addColumn<QString>("sameShape");  // strDate with an empty pattern

        const QDateTime none;
        // Slash forms: day first unless the first part cannot be a day.
        QTest::newRow("d/m/yy") << "13/6/16" << At(2016, 6, 13) << "13/06/16";
        QTest::newRow("d/m/yyyy") << "13/6/2016" << At(2016, 6, 13) << "13/06/2016";
        QTest::newRow("yyyy/m/d") << "2016/6/13" << At(2016, 6, 13) << "2016/06/13";
        QTest::newRow("yy/mm/dd") << "99/12/31" << At(1999, 12, 31) << "99/12/31";
        // 16 can be a day, so this is 16 June 2013. In the row before, 99 cannot, so it is taken
        // as the year.
        QTest::newRow("first-part-a-day") << "16/6/13" << At(2013, 6, 16) << "16/06/13";
        QTest::newRow("blanks-around-numbers") << " 13/ 6/16" << At(2016, 6, 13) << "13/06/16";
        // February 2016 has 29 days, so day 31 runs two days over and gives 2 March.
        QTest::newRow("day-rolls-over") << "31/02/2016" << At(2016, 3, 2) << "02/03/2016";
        // Day 0 is the day before 1 March, which is 29 February in the leap year 2016.
        QTest::newRow("day-zero-rolls-back") << "0/3/2016" << At(2016, 2, 29) << "29/02/2016";
        // Month 13 of 2016 is January 2017.
        QTest::newRow("month-rolls-into-year") << "1/13/2016" << At(2017, 1, 1) << "01/01/2017";
        QTest::newRow("one-slash") << "5/6" << none << "";
        QTest::newRow("three-slashes") << "1/2/3/4" << none << "";
        QTest::newRow("empty-part") << "13//2016" << none << "";
        QTest::newRow("letters-in-part") << "13/jun/16" << none << "";

        // Digit forms.
        QTest::newRow("ddmmyy") << "130616" << At(2016, 6, 13) << "130616";
        // Read day first this would be day 99, so the year-first reading is used.
        QTest::newRow("yymmdd-when-day-first-fails") << "991231" << At(1999, 12, 31) << "991231";
        // A missing leading zero is supplied: "10616" is read as "010616".
        QTest::newRow("dmmyy") << "10616" << At(2016, 6, 1) << "010616";
        // Day first would make the month 16, and in the next row year first would make it 20, so
        // each of the two has just one possible reading.
        QTest::newRow("yyyymmdd") << "20160613" << At(2016, 6, 13) << "20160613";
        QTest::newRow("ddmmyyyy") << "13062016" << At(2016, 6, 13) << "13062016";
        QTest::newRow("dots-removed") << "13.06.2016" << At(2016, 6, 13) << "13062016";
        QTest::newRow("blanks-removed") << "13 06 2016" << At(2016, 6, 13) << "13062016";
        QTest::newRow("seven-digits-day-first") << "1062016" << At(2016, 6, 1) << "01062016";
        // The missing year is taken from the clock, and the text written back includes it.
        QTest::newRow("ddmm-this-year") << "1306" << At(2016, 6, 13) << "130616";
        QTest::newRow("dd-this-month") << "7" << At(2016, 6, 7) << "070616";
        // June has 30 days. Digit forms refuse a day that does not exist, where the slash forms
        // roll over.
        QTest::newRow("day-beyond-this-month") << "31" << none << "";
        QTest::newRow("yyyymmddhhnn")
            << "201606131045" << At(2016, 6, 13, 10, 45) << "201606131045";
        // Ten digits are read year first. Day first would also be a possible date here, 16 June
        // 2013, unlike the six-digit form, which tries the day first.
        QTest::newRow("yymmddhhnn") << "1606131045" << At(2016, 6, 13, 10, 45) << "1606131045";
        QTest::newRow("hour-25") << "201606132545" << none << "";
        QTest::newRow("minute-60") << "201606131060" << none << "";
        // 31 February is refused in digits, although "31/02/2016" above becomes 2 March. Read year
        // first, the day would be 99, so that fails too.
        QTest::newRow("no-roll-over-in-digits") << "310299" << none << "";
        QTest::newRow("nine-digits") << "130620161" << none << "";
        // Dots and blanks are taken out before reading but hyphens are not, so the text does not
        // count as digits.
        QTest::newRow("hyphen-kept") << "13-06-2016" << none << "";
        QTest::newRow("too-long-for-slashes") << "13/06/2016 10:30" << none << "";
        QTest::newRow("zero") << "0" << none << "";
        QTest::newRow("all-zero") << "000000" << none << "";
        QTest::newRow("empty") << "" << none << "";
        QTest::newRow("words") << "today" << none << "";
    }

    void readsTypedShapes()
    {
        QFETCH(QString, typed);
        QFETCH(QDateTime, expected);
        QFETCH(QString, sameShape);

        clsDate date;
        date.SetsDate(typed);
        // An invalid date in the table stands for "no date", which the class itself expresses as
        // ZeroDateTime().
        QCOMPARE(date.sysDate(), expected.isValid() ? expected : ZeroDateTime());
        QCOMPARE(date.strDate(), sameShape);
    }

    // 00-29 are this century, 30-99 the last, in both kinds of form.
    void twoDigitYearWindow_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("year");

        QTest::newRow("slash-00") << "1/1/00" << 2000;
        QTest::newRow("slash-29") << "1/1/29" << 2029;
        QTest::newRow("slash-30") << "1/1/30" << 1930;
        // This row and the next lie on either side of 50 and both give the last century: the only
        // change is between 29 and 30.
        QTest::newRow("slash-49") << "1/1/49" << 1949;
        QTest::newRow("slash-50") << "1/1/50" << 1950;
        QTest::newRow("slash-year-first-99") << "99/1/1" << 1999;
        QTest::newRow("digits-00") << "010100" << 2000;
        QTest::newRow("digits-29") << "010129" << 2029;
        QTest::newRow("digits-30") << "010130" << 1930;
        QTest::newRow("digits-99") << "010199" << 1999;
        // Ten digits start with the year, so 29 is the year here and the date is 1 January 2029,
        // 12:00.
        QTest::newRow("timed-29") << "2901011200" << 2029;
        QTest::newRow("timed-30") << "3001011200" << 1930;
    }

    void twoDigitYearWindow()
    {
        QFETCH(QString, typed);
        QFETCH(int, year);

        clsDate date;
        date.SetsDate(typed);
        QCOMPARE(date.sysDate().date().year(), year);
    }

    void newDateGivesZeroDateInDayFirstShape()
    {
        const clsDate date;
        // A new object writes its zero date as ddmmyy. After text that could not be read,
        // strDate() gives an empty text instead, although sysDate() is the same.
        QCOMPARE(date.strDate(), QStringLiteral("301299"));
        QCOMPARE(date.sysDate(), ZeroDateTime());
    }

    void explicitPatternOverridesRememberedShape()
    {
        clsDate date;
        date.SetsDate(QStringLiteral("201606131045"));
        // "mm" means the month after the day and the minutes after the hour.
        QCOMPARE(date.strDate(QStringLiteral("dd/mm/yyyy hh:mm")),
                 QStringLiteral("13/06/2016 10:45"));
        // Once a text could not be read there is no date to write, so even an explicit pattern
        // gives an empty text.
        date.SetsDate(QStringLiteral("nonsense"));
        QCOMPARE(date.strDate(QStringLiteral("dd/mm/yyyy")), QString());
    }

    void givenDateKeepsRememberedShape()
    {
        clsDate date;
        date.SetsDate(QStringLiteral("13/6/2016"));
        // Sets the date but not the shape, so the slash form with four-digit year from the line
        // before still applies.
        date.SetsysDate(At(2017, 1, 2));
        QCOMPARE(date.strDate(), QStringLiteral("02/01/2017"));

        // The failed reading drops the remembered shape. A date given afterwards is written in a
        // general form, with its time.
        date.SetsDate(QStringLiteral("x"));
        date.SetsysDate(At(2017, 1, 2, 8, 5));
        QCOMPARE(date.strDate(), QStringLiteral("02/01/2017 08:05:00"));
    }

    void secondDateFollowsDigitFormsOnly()
    {
        clsDate date;
        date.SetfDate(QStringLiteral("130616"));
        QCOMPARE(date.fDate(), QStringLiteral("13/06/2016"));

        // A slash form changes the main date only; the second date keeps the value from the digit
        // form before it.
        date.SetfDate(QStringLiteral("14/6/16"));
        QCOMPARE(date.sysDate(), At(2016, 6, 14));
        QCOMPARE(date.fDate(), QStringLiteral("13/06/2016"));

        // The time is written because there is one; the dates at midnight above come out without
        // it.
        date.SetfDate(QStringLiteral("201606151045"));
        QCOMPARE(date.fDate(), QStringLiteral("15/06/2016 10:45:00"));

        // Unreadable text resets both dates, but to different values: ZeroDateTime() for the main
        // one and 1 January 1000 for the second.
        date.SetfDate(QStringLiteral("rubbish"));
        QCOMPARE(date.sysDate(), ZeroDateTime());
        QCOMPARE(date.fDate(), QStringLiteral("01/01/1000"));

        // Plain SetsDate never touches the second date.
        date.SetfDate(QStringLiteral("130616"));
        date.SetsDate(QStringLiteral("rubbish"));
        QCOMPARE(date.fDate(), QStringLiteral("13/06/2016"));
    }

    void fallsBackToThePresent()
    {
        clsDate date;
        // Today is given as midnight, without the time of the fixed clock.
        QCOMPARE(date.MakeDateOrToday(QString()), At(2016, 6, 20));
        // There is no 31 June, so the text gives no date and the present is used. The clock stands
        // at 09:15:42.250 and the milliseconds are dropped.
        QCOMPARE(date.MakeDateOrNow(QStringLiteral("31")), At(2016, 6, 20, 9, 15).addSecs(42));
        QCOMPARE(date.MakeDateOrNow(QStringLiteral("1306")), At(2016, 6, 13));
        QCOMPARE(date.strDate(), QStringLiteral("130616"));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_clsDate)
#include "tst_clsDate.moc"
