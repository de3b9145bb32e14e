/*
 * Tests how ShowPrinter carries the print dialog's answer over to the application's printer, and
 * how ChosenInstalledPrinter picks a name from a list. An AnsweringDialog puts itself in place of
 * the real dialog for as long as it lives, so ShowPrinter asks it and no window opens; the tests
 * then read ApplicationPrinter() back. A ReportFixture comes first in those tests, because they
 * count on a printer that writes to the fixture's PDF path.
 */
#include "ReportFixture.h"
#include "TestMain.h"
#include "TestRows.h"
#include "printing/ShowPrinters.h"

#include <QtTest>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Answers the print dialog without a window and keeps what it was shown.
class AnsweringDialog : public IPrinterDialog
{
public:
    // Installing hands back the dialog that was in place, and the destructor installs that one
    // again. Two of these must therefore end in the reverse order of their making, as local
    // variables do.
    explicit AnsweringDialog(std::function<std::optional<PrinterSettings>(PrinterSettings)> answer)
        : m_answer(std::move(answer))
        , m_previous(InstallPrinterDialog(this))
    {}
    ~AnsweringDialog() override { InstallPrinterDialog(m_previous); }
    std::optional<PrinterSettings> Choose(QWidget *, const PrinterSettings &current) override
    {
        shown = current;
        return m_answer(current);
    }
    // Empty until Choose is called, so a test can tell whether the dialog was asked at all.
    std::optional<PrinterSettings> shown;

private:
    std::function<std::optional<PrinterSettings>(PrinterSettings)> m_answer;
    IPrinterDialog *m_previous;
};

} // namespace

class tst_ShowPrinters : public QObject
{
    Q_OBJECT

private slots:
    void cancelChangesNothing();
    void settingsOfTheChoiceTakenOver();
    void chosenInstalledPrinter_data();
    void chosenInstalledPrinter();
};

void tst_ShowPrinters::cancelChangesNothing()
{
    ReportFixture fixture;
    AnsweringDialog dialog([](const PrinterSettings &) { return std::nullopt; });
    QVERIFY(!ShowPrinter(nullptr));
    QVERIFY(dialog.shown);
    QCOMPARE(dialog.shown->outputFileName, fixture.PdfPath());
    QCOMPARE(ApplicationPrinter().outputFileName(), fixture.PdfPath());
    QCOMPARE(ApplicationPrinter().copyCount(), 1);
    QCOMPARE(ApplicationPrinter().pageLayout().orientation(), QPageLayout::Portrait);
}

void tst_ShowPrinters::settingsOfTheChoiceTakenOver()
{
    ReportFixture fixture;
    AnsweringDialog dialog([](PrinterSettings chosen) {
        chosen.copies = 2;
        chosen.orientation = QPageLayout::Landscape;
        chosen.pageSize = QPageSize(QPageSize::A5);
        chosen.colorMode = QPrinter::GrayScale;
        return std::optional(chosen);
    });
    QVERIFY(ShowPrinter(nullptr));
    const QPrinter &printer = ApplicationPrinter();
    QCOMPARE(printer.outputFileName(), fixture.PdfPath());
    QCOMPARE(printer.copyCount(), 2);
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
    QCOMPARE(printer.pageLayout().pageSize().id(), QPageSize::A5);
    QCOMPARE(printer.colorMode(), QPrinter::GrayScale);

    // The next dialog opens with the printer's settings as they now are.
    AnsweringDialog again([](const PrinterSettings &) { return std::nullopt; });
    // The later dialog, again, is the one installed now, so dialog.shown keeps the settings of the
    // first call.
    QVERIFY(!ShowPrinter(nullptr));
    QCOMPARE(again.shown->orientation, QPageLayout::Landscape);
    QCOMPARE(again.shown->pageSize.id(), QPageSize::A5);
}

void tst_ShowPrinters::chosenInstalledPrinter_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("result");
    const QStringList installed{u"Office"_s, u"lab"_s, u"LAB"_s};
    // An empty result means that the printer stays. OFFICE equals office put in capitals, so
    // nothing is looked up; Office in the next row has small letters, and the list is searched
    // although both names are spelt alike.
    AddRow("same name in capitals: stays", u"OFFICE"_s, u"office"_s, installed, QString());
    AddRow("lower case current: walked, found again",
           u"Office"_s,
           u"Office"_s,
           installed,
           u"Office"_s);
    // Without regard to case Lab fits both lab and LAB; the later entry wins, in the list's
    // spelling.
    AddRow("the last of two with the name", u"Office"_s, u"Lab"_s, installed, u"LAB"_s);
    AddRow("not installed: stays", u"Office"_s, u"Garage"_s, installed, QString());
}

void tst_ShowPrinters::chosenInstalledPrinter()
{
    QFETCH(QString, current);
    QFETCH(QString, chosen);
    QFETCH(QStringList, installed);
    QFETCH(QString, result);
    QCOMPARE(ChosenInstalledPrinter(current, chosen, installed), result);
}

QUARN_TEST_MAIN(tst_ShowPrinters)
#include "tst_ShowPrinters.moc"
