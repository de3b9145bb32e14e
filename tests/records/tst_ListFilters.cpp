/*
 * Checks the helpers behind the list filters: splitting a comma-separated text into ids, turning
 * ids into an SQL condition, and reading the whole number at the start of a text, with its
 * rounding and its limits.
 */
#include "ExpectAppError.h"
#include "TestMain.h"
#include "records/ListFilters.h"

#include <limits>

using namespace Qt::StringLiterals;

using namespace Quarn;

class tst_ListFilters : public QObject
{
    Q_OBJECT

private slots:
    void enquirerIdsFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("none") << "" << QStringList{};
        QTest::newRow("one") << "E1" << QStringList{u"E1"_s};
        // The quote stays as it is in the id; doubling it is left to the condition.
        QTest::newRow("several") << "E1,E'2,E3" << QStringList{u"E1"_s, u"E'2"_s, u"E3"_s};
    }
    void enquirerIdsFromText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        QCOMPARE(EnquirerIdsFromText(text), ids);
    }

    void enquirerCondition()
    {
        // No ids still gives a condition, one that keeps rows without an enquirer, and not an
        // empty one that would let everything through.
        QCOMPARE(EnquirerCondition({}).ToString(), QStringLiteral("EnquirerId IS NULL"));
        const Sql condition = EnquirerCondition({u"E1"_s, u"O'K"_s});
        QCOMPARE(condition.ToString(),
                 QStringLiteral("(EnquirerId IS NULL OR EnquirerId IN ('E1','O''K'))"));
        // The values are held raw, O'K with one quote; the doubled quote appears just in the
        // written-out text.
        QCOMPARE(condition.Values(), (QVariantList{u"E1"_s, u"O'K"_s}));
    }

    void leadingWholeNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("number");
        QTest::newRow("plain") << "7" << qint64(7);
        QTest::newRow("blanks-and-words") << "  12 days" << qint64(12);
        QTest::newRow("signs") << "-5" << qint64(-5);
        QTest::newRow("plus") << "+3" << qint64(3);
        // A half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
        QTest::newRow("half-to-even-down") << "2.5" << qint64(2);
        QTest::newRow("half-to-even-up") << "3.5" << qint64(4);
        QTest::newRow("fraction-only") << ".6" << qint64(1);
        QTest::newRow("no-number") << "days" << qint64(0);
        QTest::newRow("sign-alone") << "-" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        // The e counts as an exponent when digits follow it, so 1.2e2x reads as 120, while 5eggs
        // stops at 5.
        QTest::newRow("exponent") << "1.2e2x" << qint64(120);
        QTest::newRow("letter-e-alone") << "5eggs" << qint64(5);
        QTest::newRow("top-of-range") << "32767" << qint64(32767);
    }
    void leadingWholeNumber()
    {
        QFETCH(QString, text);
        QFETCH(qint64, number);
        QCOMPARE(LeadingWholeNumber(text, -32768, 32767), number);
    }

    void leadingWholeNumberOverflows()
    {
        ExpectAppError([] { LeadingWholeNumber(u"32768"_s, -32768, 32767); },
                       6,
                       QString(),
                       QStringLiteral("Overflow"));
        // Far beyond the limits and too large even for a double, yet it ends in the same overflow
        // error.
        ExpectAppError([] { LeadingWholeNumber(u"1e400"_s, -32768, 32767); },
                       6,
                       QString(),
                       QStringLiteral("Overflow"));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_ListFilters)
#include "tst_ListFilters.moc"
