#include "ProgramDatabase.h"
#include "ReportFixture.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "TestRows.h"
#include "printing/PrinterOfData.h"
#include "records/DebitStatements.h"

#include <QtTest>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<DebitStatement> Statement(const QString &reference, qint64 charge)
{
    auto s = std::make_shared<DebitStatement>();
    s->SetDEBSTAReference(reference);
    s->SetEnquirerName(u"Acme"_s);
    s->SetChargePeriodStart(QDate(2016, 5, 1));
    s->SetChargePeriodEnd(QDate(2016, 5, 31));
    s->SetNumberOfCharges(12'345);
    s->SetRateOfCharge(12'345'000);
    s->SetTotalAmountOfCharge(charge);
    s->SetTotalAmountOfDebit(-12'345'678'900);
    return s;
}

// The texts of the printed lines that begin with the label.
QString LineOf(const PdfDocument &pdf, const QString &label)
{
    return pdf.FindLine(label).Text();
}

// Prints under another regional setting, then puts the tests' own back.
class RegionalSettings
{
public:
    explicit RegionalSettings(const QString &name) { QLocale::setDefault(QLocale(name)); }
    ~RegionalSettings() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

} // namespace

// Debit statements are charged in pounds sterling: the reports print their
// amounts as pounds with the UK's separators whatever the regional settings,
// and the counts beside them with the same separators.
class tst_ReportAmounts : public QObject
{
    Q_OBJECT

private slots:
    void statementPage_data();
    void statementPage();
    void statementSummary_data() { statementPage_data(); }
    void statementSummary();
};

void tst_ReportAmounts::statementPage_data()
{
    QTest::addColumn<QString>("locale");
    AddRow("C", u"C"_s);
    AddRow("en_US", u"en_US"_s);
    AddRow("de_DE", u"de_DE"_s);
}

void tst_ReportAmounts::statementPage()
{
    QFETCH(QString, locale);
    ReportFixture fixture;
    ProgramDatabase database;
    DebitStatements list;
    list.Add(Statement(u"DEB1"_s, 1'234'500'000));
    {
        RegionalSettings regional(locale);
        PrinterOfData printer;
        printer.PrintDebitStatements(list);
    }
    const PdfDocument pdf(fixture.PdfPath());
    QCOMPARE(LineOf(pdf, u"Charge per enquiry"_s), u"Charge per enquiry £1,234.50"_s);
    QCOMPARE(LineOf(pdf, u"Total Charge"_s), u"Total Charge £123,450.00"_s);
    QCOMPARE(LineOf(pdf, u"Amount of Debit"_s), u"Amount of Debit -£1,234,567.89"_s);
    // Counts in the same form as the amounts beside them.
    QStringList lines;
    for (const PdfLine &line : pdf.Lines())
        lines.append(line.Text());
    QVERIFY(!lines.filter(u"Number of enquiries 12,345"_s).isEmpty());
    QVERIFY(!lines.filter(u"Difference between enquiries and charges 12,345"_s).isEmpty());
}

void tst_ReportAmounts::statementSummary()
{
    QFETCH(QString, locale);
    ReportFixture fixture;
    DebitStatements list;
    list.Add(Statement(u"DEB1"_s, 1'234'500'000));
    list.Add(Statement(u"DEB2"_s, 5'000));
    {
        RegionalSettings regional(locale);
        PrinterOfData printer;
        printer.PrintDebitStatementSummary(list);
    }
    const PdfDocument pdf(fixture.PdfPath());
    QVERIFY(LineOf(pdf, u"01/05/2016"_s).endsWith(u" 12,345 123,450.00"_s));
    QCOMPARE(pdf.CountWords(u"0.50"_s), 1);
    QCOMPARE(LineOf(pdf, u"Total charge for"_s), u"Total charge for Acme : £123,450.50"_s);
}

QUARN_TEST_MAIN(tst_ReportAmounts)
#include "tst_ReportAmounts.moc"
