/*
 * Checks how values become SQL: as literals from the CDataBase formatters, as values kept apart
 * from the statement text in Sql, and as fixed-width date text in SqlStorage. Several tests pair a
 * _data function, which fills a table of rows, with a test of the same name that Qt Test runs once
 * per row. The pure text tests need no database; the search and storage tests build a new one,
 * insert a few rows and read back which of them a condition selects. The clock is shared by the
 * process, so it is reset after each test.
 */
#include "FreshDatabase.h"
#include "TestMain.h"
#include "foundation/AppError.h"
#include "platform/Clock.h"
#include "store/CDataBase.h"
#include "store/Sql.h"

#include <limits>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// The condition brings its own operator, such as LIKE or IS NULL, so it is joined straight onto
// the column name. Sorting lets callers compare with a fixed list.
QStringList Matches(CDataBase &database, const Sql &condition)
{
    return QueryColumn(database,
                       "SELECT PREFIX FROM TKEYS WHERE PREFIX" + condition + " ORDER BY PREFIX");
}

} // namespace

class tst_Sql : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Clock::Reset(); }

    // The formatters run while the rows are built, so literalForms has only two strings to
    // compare. Blanks count: a where form directly follows a column name, so LIKE and IS NULL
    // start with a blank, while = does without one.
    void literalForms_data()
    {
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("expected");
        const QDateTime afternoon(QDate(2016, 5, 20), QTime(13, 5, 9));
        QTest::newRow("quotes-doubled") << CDataBase::EscapeQuotes(u"O'Neill"_s) << "O''Neill";
        QTest::newRow("text-literal")
            << CDataBase::EscapeQuotesOrNull(u"O'Neill"_s) << "'O''Neill'";
        QTest::newRow("empty-text-null") << CDataBase::EscapeQuotesOrNull(u""_s) << "NULL";
        QTest::newRow("where-like")
            << CDataBase::EscapeQuotesOrNullWhere(u"AB*"_s) << " LIKE 'AB*'";
        QTest::newRow("where-equal") << CDataBase::EscapeQuotesOrNullWhere(u"AB"_s) << "= 'AB'";
        // Empty text counts as no value. It needs IS NULL here because = NULL matches no row in
        // SQL.
        QTest::newRow("where-empty") << CDataBase::EscapeQuotesOrNullWhere(u""_s) << " IS NULL";
        QTest::newRow("date") << CDataBase::FormatSQLDate(QDate(2016, 5, 20)) << "#2016/05/20#";
        QTest::newRow("date-from-date-time")
            << CDataBase::FormatSQLDate(afternoon) << "#2016/05/20#";
        QTest::newRow("date-from-text")
            << CDataBase::FormatSQLDate(u"20/05/2016"_s) << "#2016/05/20#";
        QTest::newRow("date-not-a-date") << CDataBase::FormatSQLDate(u"not a date"_s) << "NULL";
        QTest::newRow("date-null") << CDataBase::FormatSQLDate(QVariant()) << "NULL";
        QTest::newRow("date-time")
            << CDataBase::FormatSQLDateTime(afternoon) << "#2016/05/20 13:05:09#";
        QTest::newRow("date-time-null") << CDataBase::FormatSQLDateTime(QVariant()) << "NULL";
        QTest::newRow("date-time-where")
            << CDataBase::FormatSQLDateTimeWhere(afternoon) << "=#2016/05/20 13:05:09#";
        QTest::newRow("date-time-where-null")
            << CDataBase::FormatSQLDateTimeWhere(QVariant()) << " IS NULL";
        QTest::newRow("between-whole-days")
            << CDataBase::FormatSQLBetweenDates(afternoon.date(), QDate(2016, 5, 21))
            << "BETWEEN #2016/05/20 00:00:00# AND #2016/05/21 23:59:59#";
        QTest::newRow("stamp") << CDataBase::SQLTimeStamp(u"20160520:46800.50"_s)
                               << "'20160520:46800.50'";
        QTest::newRow("stamp-where")
            << CDataBase::SQLTimeStampWhere(u"20160520:.25"_s) << "='20160520:.25'";
        QTest::newRow("stamp-where-null") << CDataBase::SQLTimeStampWhere(QVariant()) << " IS NULL";
        // The first condition brings the where itself and leaves the given AND unused; the
        // operator appears only between two conditions, as in the next row.
        QTest::newRow("first-condition")
            << CDataBase::ConcatWhereClause(u""_s, u"A=1"_s, u"AND"_s) << " where A=1";
        QTest::newRow("next-condition")
            << CDataBase::ConcatWhereClause(u" where A=1"_s, u"B=2"_s, u"OR"_s)
            << " where A=1 OR B=2";
        QTest::newRow("flag") << Sql::Flag(true).ToString() << "True";
        // An amount with no more decimals than it holds.
        QTest::newRow("currency") << Sql::Currency(-12345).ToString() << "-1.2345";
        // The integer counts ten-thousandths: -50 is -0.0050, and the trailing zero is dropped.
        // The whole part is 0 and can't carry the sign, so the minus must be written separately.
        QTest::newRow("small-negative-currency") << Sql::Currency(-50).ToString() << "-0.005";
        QTest::newRow("currency-one-decimal") << Sql::Currency(12345000).ToString() << "1234.5";
        QTest::newRow("currency-whole") << Sql::Currency(12340000).ToString() << "1234";
        QTest::newRow("currency-zero") << Sql::Currency(0).ToString() << "0";
        // The lowest qint64 has no positive counterpart, so negating it to print its digits would
        // overflow.
        QTest::newRow("currency-lowest")
            << Sql::Currency(std::numeric_limits<qint64>::min()).ToString()
            << "-922337203685477.5808";
        QTest::newRow("prefix") << Sql::StartsWith(u"A_"_s).ToString() << " LIKE 'A_*'";
    }
    void literalForms()
    {
        QFETCH(QString, literal);
        QFETCH(QString, expected);
        QCOMPARE(literal, expected);
    }

    // A stamp is the date, a colon and the seconds since midnight with two decimals: 13:00:00.500
    // gives 13 * 3600 = 46800 and .50. Below one second no leading zero is written.
    void timestamps_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("afternoon") << QTime(13, 0, 0, 500) << "20160520:46800.50";
        QTest::newRow("under-a-second") << QTime(0, 0, 0, 250) << "20160520:.25";
        QTest::newRow("midnight") << QTime(0, 0) << "20160520:.00";
        QTest::newRow("single-digit-seconds") << QTime(0, 0, 9, 50) << "20160520:9.05";
        QTest::newRow("ten-seconds") << QTime(0, 0, 10) << "20160520:10.00";
        // The 999 milliseconds are cut to .99; rounding up would give 86400.00, a second the day
        // doesn't have.
        QTest::newRow("last-hundredth") << QTime(23, 59, 59, 999) << "20160520:86399.99";
    }
    void timestamps()
    {
        QFETCH(QTime, time);
        QFETCH(QString, stamp);
        Clock::SetNow(QDateTime(QDate(2016, 5, 20), time));
        QCOMPARE(CDataBase::MakeTimestamp().toString(), stamp);
        // With the clock standing still, the stamp after this one must still differ from it. When
        // the earlier stamp is older, like the one of 19 May below, the clock's own stamp is used
        // unchanged.
        QVERIFY(CDataBase::MakeTimestampAfter(stamp) != stamp);
        QCOMPARE(CDataBase::MakeTimestampAfter(u"20160519:1.00"_s).toString(), stamp);
    }

    void valuesNeverEnterTheStatementText()
    {
        const QString value = u"x'); DROP TABLE USERS; --"_s;
        // The added star turns the second value into a pattern, so ToString shows LIKE. It also
        // writes both values out with doubled quotes, while Text() stays free of them.
        const Sql statement = "UPDATE USERS SET UserName=" + Sql::TextOrNull(value)
                              + " WHERE UserId" + Sql::TextOrNullWhere(value + u"*"_s);
        QVERIFY(!statement.Text().contains(u"DROP"_s));
        QCOMPARE(statement.Values().size(), 2);
        QCOMPARE(statement.ToString(),
                 u"UPDATE USERS SET UserName='x''); DROP TABLE USERS; --' WHERE UserId LIKE "
                 u"'x''); DROP TABLE USERS; --*'"_s);
    }

    // A placeholder keeps its ? in the text, and WithValues adds the values for one run by
    // position. Unlike values joined with Sql::TextOrNull, these don't show in ToString either.
    // Their number must match: for two placeholders, one value or three throws.
    void placeholdersTakeTheirValuesAtEachRun()
    {
        const Sql made = "UPDATE USERS SET UserName=" + Sql::Placeholder()
                         + " WHERE UserId=" + Sql::Placeholder();
        const Sql run = made.WithValues({QStringLiteral("x'"), 7});
        QCOMPARE(run.Text(), made.Text());
        QCOMPARE(run.Text(), QStringLiteral("UPDATE USERS SET UserName=? WHERE UserId=?"));
        QCOMPARE(run.Values(), (QVariantList{QStringLiteral("x'"), 7}));
        QCOMPARE(run.ToString(), QStringLiteral("UPDATE USERS SET UserName=? WHERE UserId=?"));
        QVERIFY_THROWS_EXCEPTION(AppError, made.WithValues({1}));
        QVERIFY_THROWS_EXCEPTION(AppError, made.WithValues({1, 2, 3}));
    }

    // A name can't be bound like a value and has to stand in the statement text, so Sql::Name
    // checks its characters and throws AppError on those it refuses.
    void namesComeOnlyFromConstants_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("table") << "Transmission_Log" << true;
        QTest::newRow("bracketed") << "[System_Parameters]" << true;
        QTest::newRow("all-columns") << "USERS.*" << true;
        QTest::newRow("statement") << "USERS; DROP TABLE USERS" << false;
        QTest::newRow("blank") << "User Name" << false;
        QTest::newRow("quote") << "USERS'" << false;
        QTest::newRow("digit-first") << "1USERS" << false;
        QTest::newRow("empty") << "" << false;
    }
    void namesComeOnlyFromConstants()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        // The flag lets one comparison cover both directions: an accepted name that throws fails
        // the row, and so does a refused one that passes.
        bool raised = false;
        try {
            QCOMPARE(Sql::Name(name).Text(), name);
        } catch (const AppError &) {
            raised = true;
        }
        QCOMPARE(raised, !accepted);
    }

    // SQL's LIKE has % and _ as wildcards, but here only * is one. The stored rows show the
    // difference: a wildcard _ would make a_b find axb as well, and a_* too.
    void searchesMatchOnlyWhatTheyMean_data()
    {
        QTest::addColumn<QString>("searched");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("percent") << "50%" << QStringList{u"50%"_s};
        QTest::newRow("underscore") << "a_b" << QStringList{u"a_b"_s};
        QTest::newRow("quote-any-case") << "o'neill" << QStringList{u"O'Neill"_s};
        QTest::newRow("backslash") << "back\\slash" << QStringList{u"back\\slash"_s};
        QTest::newRow("star-after-percent") << "50*" << QStringList{u"50%"_s, u"50x"_s};
        QTest::newRow("star-after-underscore") << "a_*" << QStringList{u"a_b"_s};
        QTest::newRow("star-before-quote") << "*'Neill" << QStringList{u"O'Neill"_s};
        // The row with empty text is stored as NULL by TextOrNull, so only an IS NULL condition
        // can find it.
        QTest::newRow("empty-is-null") << "" << QStringList{u"<null>"_s};
    }
    void searchesMatchOnlyWhatTheyMean()
    {
        QFETCH(QString, searched);
        QFETCH(QStringList, found);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->Execute("DELETE FROM TKEYS");
        int row = 0;
        for (const QString &prefix :
             {u"50%"_s, u"50x"_s, u"a_b"_s, u"axb"_s, u"O'Neill"_s, u"back\\slash"_s, u""_s})
            database->Execute("INSERT INTO TKEYS (TABLENAME, PREFIX) VALUES (" + Sql::Integer(++row)
                              + ", " + Sql::TextOrNull(prefix) + ")");
        QCOMPARE(Matches(*database, Sql::TextOrNullWhere(searched)), found);
    }

    void prefixSearchTakesThePrefixLiterally()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->Execute("DELETE FROM TKEYS");
        int row = 0;
        // AB1 would match the prefix A_ if the underscore were a wildcard. The row A_ shows that
        // the prefix alone also matches, with nothing after it.
        for (const QString &prefix : {u"A_1"_s, u"AB1"_s, u"A%2"_s, u"A_"_s})
            database->Execute("INSERT INTO TKEYS (TABLENAME, PREFIX) VALUES (" + Sql::Integer(++row)
                              + ", " + Sql::Text(prefix) + ")");
        QCOMPARE(Matches(*database, Sql::StartsWith(u"A_"_s)), QStringList({u"A_"_s, u"A_1"_s}));
        QCOMPARE(Matches(*database, Sql::StartsWith(u"a%"_s)), QStringList({u"A%2"_s}));
    }

    // Dates are stored as text, year first and with fixed width, so comparing text compares times.
    // L1, the last second of 21 May, is inside the range; L2, midnight on 22 May, is one second
    // later and outside.
    void storageFormsCompareAsText()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        const QDateTime late(QDate(2016, 5, 21), QTime(23, 59, 59));
        database->Execute("INSERT INTO Transmission_Log (LogId, Time_Of_Event) VALUES ('L1', "
                          + Sql::DateTime(late) + ")");
        database->Execute("INSERT INTO Transmission_Log (LogId, Time_Of_Event) VALUES ('L2', "
                          + Sql::Date(QDate(2016, 5, 22)) + ")");
        auto rows = database->OpenRecordSet(
            "SELECT LogId, Time_Of_Event FROM Transmission_Log WHERE Time_Of_Event "
            + Sql::BetweenDates(QDate(2016, 5, 20), QDate(2016, 5, 21)));
        QCOMPARE(rows->RecordCount(), 1);
        QCOMPARE(rows->Value(u"Time_Of_Event").toString(), QStringLiteral("2016-05-21 23:59:59"));
        database->CloseRecordSet(rows);
        QVERIFY_THROWS_EXCEPTION(AppError, Sql::DateTime(u"not a date"_s));
    }

    // Each date is written as its own, whatever came before it: the same
    // day again, another day, a date outside four-digit years or none.
    void storageFormsFollowEachDateInTurn()
    {
        // The first two turns share a day, the third changes even the year, and the fourth returns
        // to the first day. Digits left over from an earlier date would show at one of these
        // steps.
        const QList<std::pair<QDateTime, QString>> turns = {
            {QDateTime(QDate(2024, 3, 20), QTime(10, 15, 30)), u"2024-03-20 10:15:30"_s},
            {QDateTime(QDate(2024, 3, 20), QTime(0, 0, 1)), u"2024-03-20 00:00:01"_s},
            {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), u"1999-12-31 23:59:59"_s},
            {QDateTime(QDate(2024, 3, 20), QTime(8, 0)), u"2024-03-20 08:00:00"_s},
            {QDateTime(QDate(2024, 2, 29), QTime(12, 0)), u"2024-02-29 12:00:00"_s},
        };
        for (const auto &[dateTime, text] : turns) {
            QCOMPARE(SqlStorage::DateTimeText(dateTime), text);
            QCOMPARE(SqlStorage::DateText(dateTime.date()), text.left(10) + u" 00:00:00"_s);
        }
        SqlStorage::StorageForm form;
        QVERIFY(!SqlStorage::WriteStorageForm(QDate(), QTime(0, 0), form));
        QVERIFY(!SqlStorage::WriteStorageForm(QDate(10000, 1, 1), QTime(0, 0), form));
        QVERIFY(SqlStorage::WriteStorageForm(QDate(2024, 3, 20), QTime(1, 2, 3), form));
        QCOMPARE(QStringView(form.data(), static_cast<qsizetype>(form.size())).toString(),
                 u"2024-03-20 01:02:03"_s);
        // The same missing date as before, now right after a successful write: it must be refused
        // again, whatever the buffer still holds.
        QVERIFY(!SqlStorage::WriteStorageForm(QDate(), QTime(0, 0), form));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_Sql)
#include "tst_Sql.moc"
