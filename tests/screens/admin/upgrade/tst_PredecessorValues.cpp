/*
 * Checks how stored values of loose type become numbers, truth values, currency and date-times,
 * and how columns of a row are found by name. Numeric cases run from a data table through
 * Converted, which picks the conversion and folds a thrown AppError into an error number, so one
 * test body covers success and failure. Date cases compare the moment and the clock reading, since
 * a reading may lie in an hour that the clocks skip or repeat. Further tests convert the same
 * texts repeatedly, or pass one ColumnPositions through many rows, to show that earlier reads
 * never change later results.
 */
#include "TestMain.h"
#include "foundation/AppError.h"
#include "platform/LegacyDatabase.h"
#include "screens/admin/upgrade/PredecessorValues.h"

#include <QTimeZone>

#include <limits>
#include <utility>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Names the conversion that a data row goes through, so rows for different target types can share
// one table and one test body.
enum class Kind { Long, Integer, Boolean, Currency };

// The converted value as a number, or the error's number.
qint64 Converted(Kind kind, const QVariant &value, int &error)
{
    // Cleared first, so 0 means that nothing was raised. On a failure the function returns 0 as
    // its value, which is why every row expecting an error also expects the value 0.
    error = 0;
    try {
        switch (kind) {
        case Kind::Long:
            return AsLong(value);
        case Kind::Integer:
            return AsInteger(value);
        case Kind::Boolean:
            // Truth is reported as 1 here, although AsLong turns true into -1; the boolean rows
            // therefore expect 1 even for an input of -1.
            return AsBoolean(value) ? 1 : 0;
        case Kind::Currency:
            return AsCurrency(value);
        }
    } catch (const AppError &failure) {
        error = failure.Number();
    }
    return 0;
}

} // namespace

// The data table stores its cells by meta type, so Kind is declared as one; the macro has to stand
// outside any namespace, hence its place after the unnamed one closes.
Q_DECLARE_METATYPE(Kind)

class tst_PredecessorValues : public QObject
{
    Q_OBJECT

private slots:
    void numbers_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<int>("error");
        // These three numbers keep failures apart: a value of the wrong sort, a value out of
        // range, and null. Each row states which one it needs, so raising the wrong error fails as
        // surely as raising none.
        const int mismatch = 13;
        const int overflow = 6;
        const int null = 94;
        QTest::newRow("long") << Kind::Long << QVariant(qint64(57)) << qint64(57) << 0;
        // Spaces around the digits are ignored.
        QTest::newRow("long-text") << Kind::Long << QVariant(u" 57 "_s) << qint64(57) << 0;
        QTest::newRow("long-not-a-number")
            << Kind::Long << QVariant(u"abc"_s) << qint64(0) << mismatch;
        QTest::newRow("long-empty-text") << Kind::Long << QVariant(u""_s) << qint64(0) << mismatch;
        // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Plain rounding up would
        // give 3 for the first, so the pair tells the two rules apart.
        QTest::newRow("long-half-to-even-down") << Kind::Long << QVariant(2.5) << qint64(2) << 0;
        QTest::newRow("long-half-to-even-up") << Kind::Long << QVariant(3.5) << qint64(4) << 0;
        QTest::newRow("long-true") << Kind::Long << QVariant(true) << qint64(-1) << 0;
        // 2147483648, one more than a signed 32-bit number holds. The shift is done on a qint64,
        // so the input itself does not overflow.
        QTest::newRow("long-too-large")
            << Kind::Long << QVariant(qint64(1) << 31) << qint64(0) << overflow;
        // An invalid QVariant counts as null and has its own error, instead of becoming 0 or a
        // mismatch.
        QTest::newRow("long-null") << Kind::Long << QVariant() << qint64(0) << null;
        // The moment itself does not matter: any date is refused, so the current time serves.
        QTest::newRow("long-date")
            << Kind::Long << QVariant(QDateTime::currentDateTime()) << qint64(0) << mismatch;
        QTest::newRow("integer") << Kind::Integer << QVariant(qint64(-32768)) << qint64(-32768)
                                 << 0;
        // The range is that of a signed 16-bit number: -32768 passes above, and 32768 is one past
        // the highest, 32767.
        QTest::newRow("integer-overflow")
            << Kind::Integer << QVariant(qint64(32768)) << qint64(0) << overflow;
        // Text that reads as a number but is out of range overflows; only text that is no number,
        // like the next row's, is a mismatch.
        QTest::newRow("integer-text-overflow")
            << Kind::Integer << QVariant(u"40000"_s) << qint64(0) << overflow;
        QTest::newRow("integer-text")
            << Kind::Integer << QVariant(u"abc"_s) << qint64(0) << mismatch;
        QTest::newRow("boolean-zero") << Kind::Boolean << QVariant(qint64(0)) << qint64(0) << 0;
        QTest::newRow("boolean-nonzero") << Kind::Boolean << QVariant(qint64(-1)) << qint64(1) << 0;
        QTest::newRow("boolean-word") << Kind::Boolean << QVariant(u"true"_s) << qint64(1) << 0;
        QTest::newRow("boolean-text")
            << Kind::Boolean << QVariant(u"maybe"_s) << qint64(0) << mismatch;
        // Currency is a whole count of ten-thousandths, so 12.34 is 123400 and trailing zeros
        // change nothing.
        QTest::newRow("currency-decimal-text")
            << Kind::Currency << QVariant(u"12.3400"_s) << qint64(123400) << 0;
        QTest::newRow("currency-negative")
            << Kind::Currency << QVariant(u"-0.5"_s) << qint64(-5000) << 0;
        // 1.00005 is 10000.5 ten-thousandths, an exact half, and goes to the even 10000. The next
        // row is 10000.51, past the half, so it goes up to 10001; digits after the fifth decimal
        // must therefore still count.
        QTest::newRow("currency-rounds-to-even")
            << Kind::Currency << QVariant(u"1.00005"_s) << qint64(10000) << 0;
        QTest::newRow("currency-rounds-up")
            << Kind::Currency << QVariant(u"1.000051"_s) << qint64(10001) << 0;
        // 12.34 has no exact binary form, so the scaled product must be rounded and not cut off,
        // or it could end one short.
        QTest::newRow("currency-real") << Kind::Currency << QVariant(12.34) << qint64(123400) << 0;
        QTest::newRow("currency-whole")
            << Kind::Currency << QVariant(qint64(3)) << qint64(30000) << 0;
        QTest::newRow("currency-text")
            << Kind::Currency << QVariant(u"£3"_s) << qint64(0) << mismatch;
        // The ends of the type: one ten-thousandth further overflows, also
        // when rounding takes it there, and never wraps round.
        constexpr qint64 highest = std::numeric_limits<qint64>::max();
        constexpr qint64 lowest = std::numeric_limits<qint64>::min();
        // The highest qint64, 9223372036854775807, read as ten-thousandths. The negative side
        // reaches one further, so .5808 fits below zero but overflows above it.
        QTest::newRow("currency-text-highest")
            << Kind::Currency << QVariant(u"922337203685477.5807"_s) << highest << 0;
        QTest::newRow("currency-text-lowest")
            << Kind::Currency << QVariant(u"-922337203685477.5808"_s) << lowest << 0;
        QTest::newRow("currency-text-past-highest")
            << Kind::Currency << QVariant(u"922337203685477.5808"_s) << qint64(0) << overflow;
        QTest::newRow("currency-text-past-lowest")
            << Kind::Currency << QVariant(u"-922337203685477.5809"_s) << qint64(0) << overflow;
        // This is ...5807.5 ten-thousandths. The even neighbour is ...5808, which does not fit, so
        // the overflow check has to come after rounding or take it into account.
        QTest::newRow("currency-text-rounded-past-highest")
            << Kind::Currency << QVariant(u"922337203685477.58075"_s) << qint64(0) << overflow;
        // Here the half lies between ...5806 and ...5807, and the even one is ...5806: one below
        // the highest, with no overflow.
        QTest::newRow("currency-text-rounded-to-highest")
            << Kind::Currency << QVariant(u"922337203685477.58065"_s) << highest - 1 << 0;
        // Fifteen whole digits are as many as the highest value has, yet this one is too large, so
        // counting digits cannot settle the range.
        QTest::newRow("currency-text-fifteen-nines")
            << Kind::Currency << QVariant(u"999999999999999"_s) << qint64(0) << overflow;
        QTest::newRow("currency-text-sixteen-digits")
            << Kind::Currency << QVariant(u"-1000000000000000"_s) << qint64(0) << overflow;
        // Seventeen whole digits, but the value is only 12.5: leading zeros must not count towards
        // the size.
        QTest::newRow("currency-text-leading-zeros")
            << Kind::Currency << QVariant(u"00000000000000012.5"_s) << qint64(125000) << 0;
    }
    void numbers()
    {
        QFETCH(Kind, kind);
        QFETCH(QVariant, value);
        QFETCH(qint64, expected);
        QFETCH(int, error);
        int raised = 0;
        const qint64 converted = Converted(kind, value, raised);
        // The error is compared first, so an unexpected failure shows up as its number and not as
        // a puzzling 0.
        QCOMPARE(raised, error);
        QCOMPARE(converted, expected);
    }

    void dates_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QDateTime>("expected");
        // A local time, the form that ordinary stored readings are expected to take.
        const QDateTime at(QDate(2014, 3, 1), QTime(9, 30, 15));
        QTest::newRow("date-time") << QVariant(at) << at;
        QTest::newRow("stored-text") << QVariant(u"2014-03-01 09:30:15"_s) << at;
        QTest::newRow("day-text") << QVariant(u"2014-03-01"_s)
                                  << QDateTime(QDate(2014, 3, 1), QTime(0, 0));
        // The day comes first in this form: 01/03/2014 is 1 March, not 3 January.
        QTest::newRow("british-text") << QVariant(u"01/03/2014 09:30:15"_s) << at;
        // An invalid expected date marks a row for which a type mismatch is the accepted outcome;
        // dates() tests for it in its catch block. The number below is refused in the same way.
        QTest::newRow("not-a-date") << QVariant(u"soon"_s) << QDateTime();
        QTest::newRow("number") << QVariant(qint64(41699)) << QDateTime();
        // 01:30 the day summer time starts, which the clocks of the tests'
        // zone skip: kept as the reading the predecessor stored.
        QTest::newRow("time-the-clocks-skip")
            << QVariant(u"2016-03-27 01:30:00"_s)
            << QDateTime(QDate(2016, 3, 27), QTime(1, 30), QTimeZone::utc());
    }
    void dates()
    {
        QFETCH(QVariant, value);
        QFETCH(QDateTime, expected);
        try {
            // Comparing two QDateTimes compares moments, so values in different zones can be equal
            // while their clocks differ; the time is therefore compared as well.
            const QDateTime stored = AsStored(value);
            QCOMPARE(stored, expected);
            // The reading itself, which the database keeps.
            QCOMPARE(stored.time(), expected.time());
        } catch (const AppError &error) {
            QVERIFY(!expected.isValid());
            QCOMPARE(error.Description(), u"Type mismatch"_s);
        }
    }

    // A time in the hour the clocks repeat when summer time ends (the tests'
    // zone) is its first showing, in either written form, whatever row was
    // read before it; one they skip stays the reading written.
    void repeatedHourReadOneWay_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QTimeZone utc = QTimeZone::utc();
        // Summer time is an hour ahead of UTC, so the first 01:30 of that night is 00:30 UTC; the
        // second would be 01:30 UTC.
        const QDateTime firstShowing(QDate(2016, 10, 30), QTime(0, 30), utc);
        const QDateTime skipped(QDate(2016, 3, 27), QTime(1, 30), utc);
        // One earlier row from each side of the year and one from each side of the repeated hour,
        // so that an offset carried over from the row before would show up in the results.
        const std::pair<const char *, QString> rowsBefore[] = {
            {"summer", u"2016-07-01 10:00:00"_s},
            {"winter", u"2016-12-01 10:00:00"_s},
            {"the hour before", u"2016-10-30 00:30:00"_s},
            {"the hour after", u"30/10/2016 02:30:00"_s},
        };
        // Each earlier row is paired with three texts, which makes twelve cases.
        for (const auto &[name, before] : rowsBefore) {
            QTest::addRow("stored form after %s", name)
                << before << u"2016-10-30 01:30:00"_s << firstShowing;
            QTest::addRow("british form after %s", name)
                << before << u"30/10/2016 01:30:00"_s << firstShowing;
            QTest::addRow("skipped in the british form after %s", name)
                << before << u"27/03/2016 01:30:00"_s << skipped;
        }
    }
    void repeatedHourReadOneWay()
    {
        QFETCH(QString, before);
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        (void)AsStored(before).toSecsSinceEpoch();
        const QDateTime read = AsStored(text);
        // Seconds since the epoch tell the two showings of 01:30 apart; the clock reading alone
        // could not.
        QCOMPARE(read.toSecsSinceEpoch(), expected.toSecsSinceEpoch());
        // Every text is of 01:30, the reading the database keeps.
        QCOMPARE(read.time(), QTime(1, 30));
    }

    // Readings met again (the same day in many rows, a moment that many
    // rows share, and others kept in the same place) give what they gave
    // the first time, and what Qt's own parser makes of them; a day the
    // clocks change on is still left to the slower reading.
    void datesReadAgain()
    {
        QStringList texts;
        // Steps of 448 seconds from 09:00:00 to 12:29:04 give 29 different times, all on one day,
        // with varied minutes and seconds.
        for (int minutes = 0; minutes < 200; minutes += 7)
            texts << QDateTime(QDate(2014, 3, 1), QTime(9, 0))
                         .addSecs(minutes * 64)
                         .toString(u"yyyy-MM-dd HH:mm:ss"_s);
        texts << u"2014-03-01 00:00:00"_s << u"2016-03-27 01:30:00"_s << u"2016-03-27 03:30:00"_s
              << u"2016-10-30 01:30:00"_s;
        // Only the 2014 texts are checked against Qt's parser, as the 2016 ones fall on days when
        // the clocks change.
        const auto steady = [](const QString &text) {
            return text.startsWith(u"2014"_s);
        };
        std::vector<QDateTime> first;
        for (int round = 0; round < 3; ++round) {
            for (qsizetype i = 0; i < texts.size(); ++i) {
                const QString &text = texts.at(i);
                const QDateTime stored = AsStored(text);
                QCOMPARE(stored.toString(u"yyyy-MM-dd HH:mm:ss"_s), text);
                // The first round fills the list in the order of the texts, so index i is present
                // before it is read below; the later rounds compare with those results.
                if (round == 0)
                    first.push_back(stored);
                const QDateTime &before = first.at(static_cast<std::size_t>(i));
                QCOMPARE(stored, before);
                // Equal moments may still differ in zone or offset, so both are compared
                // separately.
                QCOMPARE(stored.timeSpec(), before.timeSpec());
                QCOMPARE(stored.offsetFromUtc(), before.offsetFromUtc());
                if (steady(text))
                    QCOMPARE(stored, QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s));
            }
        }
    }

    // Rows read through the positions of the rows before find every column
    // whatever order or letter case they are asked in, and a missing one
    // still raises.
    void rowsByKeptPositions()
    {
        LegacyTable table;
        table.Columns = {u"Line_Reference"_s, u"VRM"_s, u"When_Sent"_s};
        const std::vector<QVariantList> rows{{1, u"A1"_s, QVariant()}, {2, u"B2"_s, u"x"_s}};
        // Shared by every row below, so each lookup may start from what earlier rows left there.
        ColumnPositions positions;
        for (const QVariantList &values : rows) {
            const PredecessorRow row(table, values, &positions);
            QCOMPARE(row.Value(u"VRM"), values.at(1));
            QCOMPARE(row.Value(u"line_reference"), values.at(0));
            QCOMPARE(row.Value(u"When_Sent"), values.at(2));
        }
        // Asks for the last column first, an order that no earlier row used.
        const PredecessorRow asked(table, rows.at(1), &positions);
        QCOMPARE(asked.Value(u"When_Sent"), rows.at(1).at(2));
        QCOMPARE(asked.Value(u"VRM"), rows.at(1).at(1));
        try {
            (void)asked.Value(u"Missing");
            QFAIL("a missing column must raise");
        } catch (const AppError &error) {
            QCOMPARE(error.Number(), 3265);
        }
        // The failed lookup above must not spoil the kept positions for later ones.
        QCOMPARE(asked.Value(u"Line_Reference"), rows.at(1).at(0));
        // The same names with the first two swapped. A kept position used without checking the
        // name would return 3 for VRM instead of C3.
        LegacyTable renamed = table;
        renamed.Columns = {u"VRM"_s, u"Line_Reference"_s, u"When_Sent"_s};
        const QVariantList values{u"C3"_s, 3, QVariant()};
        const PredecessorRow other(renamed, values, &positions);
        QCOMPARE(other.Value(u"VRM"), values.at(0));
        QCOMPARE(other.Value(u"Line_Reference"), values.at(1));
    }

    void rowByColumnName()
    {
        LegacyTable table;
        table.Columns = {u"Party_Code"_s, u"Password"_s};
        const QVariantList values{u"PC1"_s, QVariant()};
        // Without kept positions the lookup works alone, and letter case is still ignored.
        const PredecessorRow row(table, values);
        QCOMPARE(row.Value(u"party_code"), QVariant(u"PC1"_s));
        // A null in a column that exists is a value; only an unknown name raises.
        QVERIFY(row.Value(u"Password").isNull());
        try {
            (void)row.Value(u"Missing");
            QFAIL("a missing column must raise");
        } catch (const AppError &error) {
            QCOMPARE(error.Number(), 3265);
        }
    }
};

QUARN_TEST_GUILESS_MAIN(tst_PredecessorValues)
#include "tst_PredecessorValues.moc"
