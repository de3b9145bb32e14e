/*
 * Checks how debit statements appear in their list: the two column headings for a sort order, the
 * text for the variance between enquiries and charges, and the rows of the list model. Headings
 * and variance are table tests, run once per row of the matching _data slot. The row test fills a
 * collection, hands it to the model and uses the key of each row to find the statement again.
 */
#include "TestMain.h"
#include "TestRows.h"
#include "records/DebitStatements.h"
#include "screens/operator/StatementDisplay.h"
#include "screens/operator/StatementListModel.h"

using namespace Quarn;
using namespace Qt::StringLiterals;

class tst_StatementDisplay : public QObject
{
    Q_OBJECT

private slots:
    void headings_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // An empty order marks neither heading; otherwise the mark goes on the sorted column
        // alone.
        AddRow("default", QString(), u"From"_s, u"To"_s);
        AddRow("start-asc", u"Charge_Period_Start asc"_s, u"From (A to Z)"_s, u"To"_s);
        AddRow("start-desc", u"Charge_Period_Start desc"_s, u"From (Z to A)"_s, u"To"_s);
        AddRow("end-asc", u"Charge_Period_End asc"_s, u"From"_s, u"To (A to Z)"_s);
        AddRow("end-desc", u"Charge_Period_End desc"_s, u"From"_s, u"To (Z to A)"_s);
    }
    void headings()
    {
        QFETCH(QString, order);
        QFETCH(QString, from);
        QFETCH(QString, to);
        const StatementHeadings headings = StatementListHeadings(order);
        QCOMPARE(headings.from, from);
        QCOMPARE(headings.to, to);
    }

    // Equal counts give an empty text, not 0. Otherwise the difference is shown without a sign: 15
    // against 12 gives 3, and 0 against 40 gives 40.
    void variance_data()
    {
        QTest::addColumn<qint64>("enquiries");
        QTest::addColumn<qint64>("charges");
        QTest::addColumn<QString>("variance");
        AddRow("equal", qint64(12), qint64(12), QString());
        AddRow("none-of-either", qint64(0), qint64(0), QString());
        AddRow("more-enquiries", qint64(15), qint64(12), u"3"_s);
        AddRow("more-charges", qint64(0), qint64(40), u"40"_s);
    }
    void variance()
    {
        QFETCH(qint64, enquiries);
        QFETCH(qint64, charges);
        QFETCH(QString, variance);
        QCOMPARE(StatementVariance(enquiries, charges), variance);
    }

    // Two statements of one enquirer's transaction date are held under
    // their own keys, and each row names its own.
    void rowsNameTheirOwnStatement()
    {
        DebitStatements statements;
        // The third statement repeats the first in all the fields set here, so a key made from
        // these fields alone would lead one of the two rows to the wrong statement.
        for (int month : {3, 4, 3}) {
            auto statement = std::make_shared<DebitStatement>();
            statement->SetEnquirerId(u"PK001"_s);
            statement->SetTransactionDate(QDate(2016, 5, 5));
            statement->SetChargePeriodStart(QDate(2016, month, 1));
            statements.Add(statement);
        }
        auto undated = std::make_shared<DebitStatement>();
        undated->SetEnquirerId(u"PK002"_s);
        statements.Add(undated);

        StatementListModel model;
        model.Replace(StatementListHeadings(QString()), statements);
        QCOMPARE(model.rowCount(), 4);
        for (int row = 0; row < 4; ++row) {
            // Item counts from 1 while model rows count from 0.
            QCOMPARE(statements.Find(model.KeyAt(row)), statements.Item(row + 1));
        }
        QCOMPARE(model.index(1, StatementListModel::FromColumn).data().toString(), u"01/04/2016"_s);
        // A statement without a period start shows an empty cell.
        QCOMPARE(model.index(3, StatementListModel::FromColumn).data().toString(), QString());

        // An empty collection clears the old rows and leaves one blank row with an empty key.
        model.Replace(StatementListHeadings(QString()), DebitStatements());
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.KeyAt(0), QString());
    }
};

QUARN_TEST_GUILESS_MAIN(tst_StatementDisplay)
#include "tst_StatementDisplay.moc"
