/*
 * Checks which entry is preselected in a list of enquirers and in a list of enquiry reasons. Each
 * row of the table is built into both lists, item for item, and both must choose the same position
 * or nothing. An enabled default wins, the last one if there are several; without one the first
 * enabled item is taken, and disabled items are passed over.
 */
#include "TestMain.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReasons.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

// Enquirers and reasons are preselected by one rule.
class tst_DefaultChoice : public QObject
{
    Q_OBJECT

private slots:
    void preselection_data()
    {
        // One word an item: "E" enabled or "-", then "D" default or "-".
        QTest::addColumn<QString>("items");
        QTest::addColumn<int>("chosen"); // 1-based; 0 for none

        QTest::newRow("empty") << "" << 0;
        QTest::newRow("one-disabled-default") << "-D" << 0;
        QTest::newRow("one-enabled") << "E-" << 1;
        QTest::newRow("one-enabled-default") << "ED" << 1;
        QTest::newRow("later-default-wins") << "ED E- ED" << 3;
        QTest::newRow("none-flagged-first-enabled") << "-- E- E-" << 2;
        QTest::newRow("all-disabled") << "-D --" << 0;
        // Item 1 is the default but disabled, so the choice falls to item 2, the first enabled
        // one.
        QTest::newRow("disabled-default-passed-over") << "-D E- E-" << 2;
    }

    void preselection()
    {
        QFETCH(QString, items);
        QFETCH(int, chosen);

        Enquirers enquirers;
        EnquiryReasons reasons;
        int number = 0;
        // Skipping empty parts gives the "empty" row no items. Otherwise it would give one empty
        // text, and item[0] would read past its end.
        for (const QString &item : items.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            ++number;
            auto enquirer = std::make_shared<Enquirer>();
            enquirer->SetEnquirerId(QStringLiteral("AB%1").arg(number, 3, 10, QLatin1Char('0')));
            enquirer->SetIsEnabled(item[0] == QLatin1Char('E'));
            enquirer->SetIsDefault(item[1] == QLatin1Char('D'));
            enquirers.Add(enquirer);
            auto reason = std::make_shared<EnquiryReason>();
            reason->SetEnquirerId(u"AB123"_s);
            reason->SetIsEnabled(item[0] == QLatin1Char('E'));
            reason->SetIsDefault(item[1] == QLatin1Char('D'));
            reasons.Add(reason);
        }
        const auto enquirer = enquirers.DefaultEnquirer();
        const auto reason = reasons.DefaultReason();
        if (chosen == 0) {
            QVERIFY(!enquirer);
            QVERIFY(!reason);
        } else {
            // Compares the pointers, so the very object in the list must be returned.
            QCOMPARE(enquirer, enquirers.Item(chosen));
            QCOMPARE(reason, reasons.Item(chosen));
        }
    }
};

QUARN_TEST_GUILESS_MAIN(tst_DefaultChoice)
#include "tst_DefaultChoice.moc"
