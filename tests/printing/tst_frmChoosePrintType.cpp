/*
 * Drives the WHAT TO PRINT dialog as an operator would: a test typically fills a list, hands it
 * over with SetForVQ3, SetForVQ7 or SetForDebs, picks an option and clicks cmdOk. The outcome is
 * read from the PDF files in the fixture's folder, the Transmission_Log rows, the message boxes
 * caught by ScriptedMessagePresenter and the dialog's own controls. A print runs inside the click
 * that starts it, so whatever has to happen during it is queued beforehand. Printer, clock,
 * database and user are shared by the whole process, hence the helper objects that set them up
 * ahead of the print.
 */
#include "DatabaseHolder.h"
#include "DatabaseWaitAtTheScreen.h"
#include "FreshDatabase.h"
#include "ModalDriver.h"
#include "ProgramDatabase.h"
#include "ReportFixture.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "TestRows.h"
#include "foundation/ScreenAtWork.h"
#include "printing/ShowPrinters.h"
#include "printing/frmChoosePrintType.h"
#include "records/DebitStatements.h"
#include "records/VQ3Enquiries.h"
#include "records/VQ7Responses.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "store/SysParameters.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Tuesday 14 June 2016, as the fixture's clock says.
const QDate Today(2016, 6, 14);

// The program's database with a logged-on user who may deal with enquirer
// E1, and the party name every page header shows.
class PrintDatabase
{
public:
    // m_program is built before this body runs, and the body already relies on CurrentDatabase and
    // CurrentUser. E1 is the one enquirer the user is given, so records stored for E2 are those a
    // print by period has to leave out.
    PrintDatabase()
        : m_program(u"operator"_s)
    {
        auto permitted = std::make_shared<Enquirers>();
        auto enquirer = std::make_shared<Enquirer>();
        enquirer->SetEnquirerId(u"E1"_s);
        enquirer->SetName(u"Acme"_s);
        permitted->Add(enquirer);
        CurrentUser->SetDataSource(CurrentDatabase);
        CurrentUser->ReplaceEnquirers(permitted);
        SysParameters parameters;
        parameters.SetDataSource(CurrentDatabase);
        // Loaded before the name is set, so that Apply works on the parameters as read, with the
        // party name replaced.
        parameters.Load();
        parameters.SetPartyName(u"Zenith Recovery"_s);
        parameters.Apply();
    }

    std::shared_ptr<VQ7>
    StoreResponse(const QString &vrm, const QString &enquirerId, const QDateTime &received)
    {
        // The caller varies what the period prints select by: the enquirer and the time of
        // receipt. An empty enquirerId gives a response without an enquirer, and its name stays
        // empty too. The object returned is the one that was stored, so it can go into a screen's
        // list as well.
        auto response = std::make_shared<VQ7>();
        response->SetDataSource(CurrentDatabase);
        response->SetVRM(vrm);
        response->SetEnquirerId(enquirerId);
        response->SetEnquirerName(enquirerId.isEmpty() ? QString() : u"Enquirer "_s + enquirerId);
        response->SetEnquiryReference(u"REF-"_s + vrm);
        response->SetWhenReceived(received);
        response->SetDateOfResponse(received.date());
        response->SetControlReference(1);
        response->Apply();
        return response;
    }

    std::shared_ptr<DebitStatement>
    StoreStatement(const QString &reference, const QString &enquirerId, const QDate &start)
    {
        // The other dates follow from start: 1 May 2016 gives a charge period to 7 May, a
        // transaction on 8 May and receipt on 9 May at 08:00. An empty enquirerId leaves the
        // enquirer's name empty, as in StoreResponse.
        auto statement = std::make_shared<DebitStatement>();
        statement->SetDataSource(CurrentDatabase);
        statement->SetDEBSTAReference(reference);
        statement->SetEnquirerId(enquirerId);
        statement->SetEnquirerName(enquirerId.isEmpty() ? QString() : u"Enquirer "_s + enquirerId);
        statement->SetChargePeriodStart(start);
        statement->SetChargePeriodEnd(start.addDays(6));
        statement->SetTransactionDate(start.addDays(7));
        statement->SetWhenReceived(QDateTime(start.addDays(8), QTime(8, 0)));
        statement->SetNumberOfCharges(3);
        statement->SetTotalAmountOfCharge(30'000);
        statement->Apply();
        return statement;
    }

    // The information lines of the print runs of the process.
    QStringList LogTexts(const QString &processCode)
    {
        // The rows come in LogId order, which lets tests compare the whole list or take its first
        // or last line.
        return QueryColumn(m_program.Database(),
                           "SELECT Event_Text FROM Transmission_Log WHERE Event_Code=32 AND "
                           "ProcessCode="
                               + Sql::Text(processCode) + " ORDER BY LogId");
    }

private:
    ProgramDatabase m_program;
};

template<class T>
T *Control(QWidget &form, const QString &name)
{
    // findChild looks through the whole tree below form for both the type and the object name, so
    // a control of another type counts as missing. qFatal then ends the test program with the
    // name, where a null pointer would crash later without one.
    T *control = form.findChild<T *>(name);
    if (!control)
        qFatal("No control %s", qPrintable(name));
    return control;
}

// The words printed to every file the run wrote, numbered or not.
QStringList PrintedVrms(const ReportFixture &fixture, const QStringList &candidates)
{
    // A word is listed once for each file that has it, however often it stands there. A record
    // printed to two files therefore appears twice, and a comparison with the expected list fails.
    // The pattern takes in report-1.pdf and its followers as well as a single unnumbered file.
    QStringList found;
    const QStringList files = QDir(fixture.Folder()).entryList({u"report*.pdf"_s}, QDir::Files);
    for (const QString &file : files) {
        const PdfDocument pdf(QDir(fixture.Folder()).filePath(file));
        for (const QString &vrm : candidates)
            if (pdf.CountWords(vrm) > 0)
                found.append(vrm);
    }
    // Files are visited by name, not by VRM, so the result is sorted; the expected list has to be
    // in sorted order too.
    found.sort();
    return found;
}

// Uses the same pattern as PrintedVrms, so that a file left by one print can't pass for a file of
// the next.
void RemovePrintedFiles(const ReportFixture &fixture)
{
    for (const QString &file : QDir(fixture.Folder()).entryList({u"report*.pdf"_s}, QDir::Files))
        QFile::remove(QDir(fixture.Folder()).filePath(file));
}

// The text a label shows, its lines put back together; a line wider than the
// label is shown as such, so that a comparison with the whole text fails.
QString ShownWhole(const QLabel *label)
{
    // The lines are joined with nothing between them, so a space at a break counts if the line
    // kept it. Where the dialog itself starts a new line there is none: "(3 files)" above "in
    // /tmp/x" comes back as "(3 files)in /tmp/x", which is why the expected texts look run
    // together. The width is measured on the trimmed line, as a space at its end isn't seen.
    const QStringList lines = label->text().split(u'\n');
    for (const QString &line : lines)
        if (label->fontMetrics().horizontalAdvance(line.trimmed()) > label->width())
            return u"<wider than the label: "_s + line + u">"_s;
    return lines.join(QString());
}

// Answers the print dialog without a window.
class ChosenPrinter : public IPrinterDialog
{
public:
    // The answer is fixed when the object is made, and std::nullopt stands for a cancelled dialog.
    // It must be alive when cmdChangePrinter is clicked, but needn't be for the print that
    // follows. The dialog it replaced comes back when it ends, so nested ones have to end
    // innermost first.
    explicit ChosenPrinter(std::optional<PrinterSettings> answer)
        : m_answer(std::move(answer))
        , m_previous(InstallPrinterDialog(this))
    {}
    ~ChosenPrinter() override { InstallPrinterDialog(m_previous); }
    std::optional<PrinterSettings> Choose(QWidget *, const PrinterSettings &current) override
    {
        shown = current;
        return m_answer;
    }
    std::optional<PrinterSettings> shown;

private:
    std::optional<PrinterSettings> m_answer;
    IPrinterDialog *m_previous;
};

// Responses stored for the fixture's day, named prefix1, prefix2 and on.
void StoreResponses(PrintDatabase &database, VQ7Responses &list, const QString &prefix, int count)
{
    // Counts from 1, so that a count of 25 ends with prefix25. A record goes both into the
    // database and into the list, and the same object serves for both.
    for (int i = 1; i <= count; ++i)
        list.Add(database.StoreResponse(
            prefix + QString::number(i), u"E1"_s, QDateTime(Today, QTime(9, 0))));
}

// The whole list chosen, and the file chosen with Another Printer.
void ChooseWholeListToFile(QWidget &dialog, const QString &path)
{
    PrinterSettings file;
    file.outputFileName = path;
    // Lives just for this function. That is enough, because the click on Another Printer asks it
    // and returns before the function ends.
    ChosenPrinter chosen(file);
    Control<QRadioButton>(dialog, u"optWhatToPrintVq7_1"_s)->click();
    QTest::mouseClick(Control<QPushButton>(dialog, u"cmdChangePrinter"_s), Qt::LeftButton);
}

// The print options dialog over 25 responses stored for the fixture's day,
// named prefix1 to prefix25, with the whole list chosen to print to
// responses.pdf of the fixture's folder.
struct WholeListOfResponses
{
    // The members are built in this order and destroyed in the reverse one: the fixture's printer
    // and the database stand before the first response is stored, and the dialog goes while the
    // list it was given still exists. Tests also bind these members by position, so a change of
    // order changes the meaning of the names there.
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    PrintDatabase database;
    VQ7Responses responses;
    frmChoosePrintType dialog;

    explicit WholeListOfResponses(const QString &prefix, int count = 25)
    {
        // The list is filled first, since the next line takes its first record; a count of 0 would
        // leave begin() with nothing to point to.
        StoreResponses(database, responses, prefix, count);
        dialog.SetForVQ7(*responses.begin(), responses);
    }
    void ChooseTheFile() { ChooseWholeListToFile(dialog, fixture.PdfPath(u"responses.pdf"_s)); }
    qsizetype PrintedFiles() const
    {
        // Counts responses.pdf as well as responses-1.pdf and its followers, and gives 0 when the
        // print wrote nothing.
        return QDir(fixture.Folder()).entryList({u"responses*.pdf"_s}).size();
    }
};

} // namespace

// Every test makes its own ReportFixture, directly or within a helper struct, so that none builds
// on the files of another.
class tst_frmChoosePrintType : public QObject
{
    Q_OBJECT

private slots:
    void opensForEachKind();
    void longListHint_data();
    void longListHint();
    void noCurrentRecordOffersNoSelectedRecord();
    void periodListFollowsTheOption();
    void printsResponses_data();
    void printsResponses();
    void periodWithoutResponses();
    void printsEnquiries();
    void printsStatements();
    void cancelDuringPrint_data();
    void cancelDuringPrint();
    void stoppedPrintSaysWhere();
    void escapeDuringThePrintsWait();
    void stopAWaitedPrintOnceItsPagesComeOut_data();
    void stopAWaitedPrintOnceItsPagesComeOut();
    void longNamesShownWhole_data();
    void longNamesShownWhole();
    void folderWhereAFileGoes();
    void errorWhileGathering();
    void anotherPrinter();
    void printToAChosenFile();
    void noUsablePrinter();
    void nothingSetRaisesTheError();
};

void tst_frmChoosePrintType::opensForEachKind()
{
    ReportFixture fixture;
    VQ3Enquiries enquiries;
    frmChoosePrintType dialog;
    // An enquiry with an empty list is enough to open the dialog. Of the three groups just
    // fraPrintWhat_1, that of the enquiries, may then show, with its first option, the current
    // record, already chosen.
    dialog.SetForVQ3(MakeEnquiry(u"Acme"_s, u"Parking"_s, u"AB12CDE"_s), enquiries);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), u"WHAT TO PRINT"_s);
    QVERIFY(Control<QGroupBox>(dialog, u"fraPrintWhat_1"_s)->isVisible());
    QVERIFY(!Control<QGroupBox>(dialog, u"fraPrintWhat_2"_s)->isVisible());
    QVERIFY(!Control<QGroupBox>(dialog, u"fraPrintWhat_3"_s)->isVisible());
    QCOMPARE(Control<QGroupBox>(dialog, u"fraPrintWhat_1"_s)->title(),
             u"What would you like to print?"_s);
    QVERIFY(Control<QRadioButton>(dialog, u"optWhatToPrintVq3_0"_s)->isChecked());
    // The tests read the tool tip for the printer because it holds the whole path. During a print
    // it also tells how far the print has come, which the tests that stop a print wait for.
    QCOMPARE(Control<QLabel>(dialog, u"lblPrinterName"_s)->toolTip(),
             u"Using printer: "_s + fixture.PdfPath());
    QVERIFY(!Control<QLabel>(dialog, u"picLogo"_s)->isVisible());
    QVERIFY(Control<QPushButton>(dialog, u"cmdOk"_s)->isDefault());
}

void tst_frmChoosePrintType::longListHint_data()
{
    // 1 stands for enquiries, 2 for responses and 3 for statements, as the branches in
    // longListHint read it.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("red");
    // The hint starts between 20 and 21 records: 20 leaves the caption plain, 21 adds the pages in
    // red. The row of 1234 shows the thousands separator, and 30 enquiries are past the limit yet
    // get no hint.
    AddRow("20 responses", 2, 20, u"All the responses in the list"_s, false);
    AddRow("21 responses", 2, 21, u"All the responses in the list (21 pages)"_s, true);
    AddRow("1234 responses", 2, 1234, u"All the responses in the list (1,234 pages)"_s, true);
    AddRow("21 statements", 3, 21, u"All the statements in the list (21 pages)"_s, true);
    AddRow("enquiries never", 1, 30, u"All the enquiries in the list"_s, false);
}

void tst_frmChoosePrintType::longListHint()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(QString, caption);
    QFETCH(bool, red);
    ReportFixture fixture;
    frmChoosePrintType dialog;
    VQ3Enquiries enquiries;
    VQ7Responses responses;
    DebitStatements statements;
    QString option;
    // None of these records is stored in a database, because the caption goes by the length of the
    // list. Each row adds at least one, which the begin() calls below need.
    for (int i = 0; i < count; ++i) {
        if (kind == 1)
            enquiries.Add(MakeEnquiry(u"Acme"_s, u"Parking"_s, u"A%1"_s.arg(i)));
        else if (kind == 2)
            responses.Add(std::make_shared<VQ7>());
        else
            statements.Add(std::make_shared<DebitStatement>());
    }
    if (kind == 1) {
        dialog.SetForVQ3(*enquiries.begin(), enquiries);
        option = u"optWhatToPrintVq3_1"_s;
    } else if (kind == 2) {
        dialog.SetForVQ7(*responses.begin(), responses);
        option = u"optWhatToPrintVq7_1"_s;
    } else {
        dialog.SetForDebs(*statements.begin(), statements);
        option = u"optWhatToPrintDeb_1"_s;
    }
    dialog.show();
    QRadioButton *whole = Control<QRadioButton>(dialog, option);
    QCOMPARE(whole->text(), caption);
    const QColor colour = whole->palette().color(QPalette::WindowText);
    // Compares the outcome of the colour test with the expected flag, so that one line checks both
    // that long lists are red and that short ones aren't.
    QCOMPARE(colour == QColor(255, 0, 0), red);
}

void tst_frmChoosePrintType::noCurrentRecordOffersNoSelectedRecord()
{
    ReportFixture fixture;
    VQ7Responses responses;
    responses.Add(std::make_shared<VQ7>());
    frmChoosePrintType dialog;
    // A null current record is allowed. The option for the selected record is then disabled, and
    // the choice that would start there moves on to the whole list.
    dialog.SetForVQ7(nullptr, responses);
    dialog.show();
    QVERIFY(!Control<QRadioButton>(dialog, u"optWhatToPrintVq7_0"_s)->isEnabled());
    QVERIFY(Control<QRadioButton>(dialog, u"optWhatToPrintVq7_1"_s)->isChecked());
}

void tst_frmChoosePrintType::periodListFollowsTheOption()
{
    ReportFixture fixture;
    VQ7Responses responses;
    frmChoosePrintType dialog;
    dialog.SetForVQ7(std::make_shared<VQ7>(), responses);
    dialog.show();
    QComboBox *period = Control<QComboBox>(dialog, u"cboVq7Selection"_s);
    QVERIFY(!period->isVisible());
    // The hidden list has no choice at all, -1, until an option that needs a period is clicked; it
    // then starts at its first entry, "this week".
    QCOMPARE(period->currentIndex(), -1);
    QCOMPARE(period->count(), 4);
    QCOMPARE(period->itemText(3), u"last month"_s);

    QRadioButton *received = Control<QRadioButton>(dialog, u"optWhatToPrintVq7_3"_s);
    QRadioButton *summary = Control<QRadioButton>(dialog, u"optWhatToPrintVq7_4"_s);
    received->click();
    QVERIFY(period->isVisible());
    QCOMPARE(period->currentText(), u"this week"_s);
    // One list serves two options and moves to the row of the one chosen: its middle within 4
    // pixels of the button's, and its left edge more than 20 to the right of it.
    QVERIFY(std::abs(period->geometry().center().y() - received->geometry().center().y()) < 4);
    QVERIFY(period->geometry().left() > received->geometry().left() + 20);
    // Last month is chosen here so that a reset can be seen: the click on the other option has to
    // bring the list back to "this week".
    period->setCurrentIndex(3);
    summary->click();
    QCoreApplication::processEvents(); // the layout places the list
    QCOMPARE(period->currentText(), u"this week"_s);
    QVERIFY(std::abs(period->geometry().center().y() - summary->geometry().center().y()) < 4);
    // Today's responses need no period, so the list disappears again.
    Control<QRadioButton>(dialog, u"optWhatToPrintVq7_2"_s)->click();
    QVERIFY(!period->isVisible());
}

void tst_frmChoosePrintType::printsResponses_data()
{
    QTest::addColumn<QString>("option");
    // An index into cboVq7Selection: 0 is this week, 1 last week and 3 last month. With the clock
    // at Tuesday 14 June 2016 they run from Monday 13 to 14 June, from 6 to 12 June and from 1 to
    // 31 May; this week ends today, not on its Sunday.
    QTest::addColumn<int>("period"); // -1: the list stays as it is
    QTest::addColumn<QStringList>("printed");
    QTest::addColumn<QStringList>("log");
    // Records printed from the screen have no period, so the range in the log is empty and leaves
    // two spaces before "for".
    AddRow("selected response",
           u"optWhatToPrintVq7_0"_s,
           -1,
           QStringList{u"SCREEN1"_s},
           QStringList{u"Printing 1 in range  for Zenith Recovery"_s, u"Printing individually"_s});
    AddRow("whole list",
           u"optWhatToPrintVq7_1"_s,
           -1,
           QStringList{u"SCREEN1"_s, u"SCREEN2"_s},
           QStringList{u"Printing 2 in range  for Zenith Recovery"_s, u"Printing individually"_s});
    AddRow("today's: the user's enquirers and none, not others",
           u"optWhatToPrintVq7_2"_s,
           -1,
           QStringList{u"TODAYE1"_s, u"TODAYNONE"_s},
           QStringList{u"Printing 2 in range 14-Jun-2016 to 14-Jun-2016 for Zenith Recovery"_s,
                       u"Printing individually"_s});
    AddRow("received this week",
           u"optWhatToPrintVq7_3"_s,
           0,
           QStringList{u"MONDAYE1"_s, u"TODAYE1"_s, u"TODAYNONE"_s},
           QStringList{u"Printing 3 in range 13-Jun-2016 to 14-Jun-2016 for Zenith Recovery"_s,
                       u"Printing individually"_s});
    AddRow("summary of last week",
           u"optWhatToPrintVq7_4"_s,
           1,
           QStringList{u"LASTMON"_s, u"SUNDAY"_s},
           QStringList{u"Printing 2 in range 06-Jun-2016 to 12-Jun-2016 for Zenith Recovery"_s,
                       u"Printing summary"_s});
    AddRow("summary of last month",
           u"optWhatToPrintVq7_4"_s,
           3,
           QStringList{u"MAY"_s},
           QStringList{u"Printing 1 in range 01-May-2016 to 31-May-2016 for Zenith Recovery"_s,
                       u"Printing summary"_s});
}

void tst_frmChoosePrintType::printsResponses()
{
    QFETCH(QString, option);
    QFETCH(int, period);
    QFETCH(QStringList, printed);
    QFETCH(QStringList, log);
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    PrintDatabase database;
    const QTime nine(9, 0);
    // The times sit on the edges of the periods. TODAYNONE comes in the last second of today,
    // MONDAYE1 at midnight as this week begins, SUNDAY and LASTMON on the last and first day of
    // last week, and MAY on the last day of last month. TODAYE2 belongs to an enquirer the user
    // may not deal with, so no row expects it.
    database.StoreResponse(u"TODAYE1"_s, u"E1"_s, QDateTime(Today, nine));
    database.StoreResponse(u"TODAYNONE"_s, QString(), QDateTime(Today, QTime(23, 59, 59)));
    database.StoreResponse(u"TODAYE2"_s, u"E2"_s, QDateTime(Today, nine));
    database.StoreResponse(u"MONDAYE1"_s, u"E1"_s, QDateTime(Today.addDays(-1), QTime(0, 0)));
    database.StoreResponse(u"SUNDAY"_s, u"E1"_s, QDateTime(Today.addDays(-2), nine));
    database.StoreResponse(u"LASTMON"_s, QString(), QDateTime(QDate(2016, 6, 6), nine));
    database.StoreResponse(u"MAY"_s, u"E1"_s, QDateTime(QDate(2016, 5, 31), nine));
    // These two are not stored, and no stored response has their VRMs. The words on the pages thus
    // tell whether the print took its records from the screen's list or from the database.
    VQ7Responses screenList;
    auto first = std::make_shared<VQ7>();
    first->SetVRM(u"SCREEN1"_s);
    screenList.Add(first);
    auto second = std::make_shared<VQ7>();
    second->SetVRM(u"SCREEN2"_s);
    screenList.Add(second);

    frmChoosePrintType dialog;
    dialog.SetForVQ7(first, screenList);
    dialog.show();
    // The option is clicked before the period is set, because the click puts the list back to its
    // first entry and would undo the choice.
    Control<QRadioButton>(dialog, option)->click();
    if (period >= 0)
        Control<QComboBox>(dialog, u"cboVq7Selection"_s)->setCurrentIndex(period);
    // The click returns once the print is over, so files, log and controls can be checked straight
    // after it.
    QTest::mouseClick(Control<QPushButton>(dialog, u"cmdOk"_s), Qt::LeftButton);

    QVERIFY(user.Boxes().isEmpty());
    const QStringList candidates{u"SCREEN1"_s,
                                 u"SCREEN2"_s,
                                 u"TODAYE1"_s,
                                 u"TODAYNONE"_s,
                                 u"TODAYE2"_s,
                                 u"MONDAYE1"_s,
                                 u"SUNDAY"_s,
                                 u"LASTMON"_s,
                                 u"MAY"_s};
    // PrintedVrms gives a sorted list. The candidates name every record of the test, so one
    // printed by mistake shows up as an extra entry.
    printed.sort();
    QCOMPARE(PrintedVrms(fixture, candidates), printed);
    QCOMPARE(database.LogTexts(u"VQ7PRN"_s), log);
    // Idle again, for a further print.
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.IsPrinting());
    QVERIFY(Control<QPushButton>(dialog, u"cmdOk"_s)->isEnabled());
    QCOMPARE(Control<QLabel>(dialog, u"lblPrinterName"_s)->toolTip(),
             u"Using printer: "_s + fixture.PdfPath());
}

void tst_frmChoosePrintType::periodWithoutResponses()
{
    ReportFixture fixture;
    // Comes after the fixture, which sets a clock of its own. On Sunday 19 June "this week" is the
    // full week from 13 to 19 June.
    Clock::SetNow(QDateTime(QDate(2016, 6, 19), QTime(12, 0)));
    ScriptedMessagePresenter user;
    PrintDatabase database;
    // Received within the week, but for E2, which the user may not deal with. The count of 0
    // therefore comes from the enquirer and not from the dates.
    database.StoreResponse(u"OTHER"_s, u"E2"_s, QDateTime(QDate(2016, 6, 15), QTime(9, 0)));
    VQ7Responses screenList;
    screenList.Add(std::make_shared<VQ7>());
    frmChoosePrintType dialog;
    dialog.SetForVQ7(*screenList.begin(), screenList);
    dialog.show();
    Control<QRadioButton>(dialog, u"optWhatToPrintVq7_3"_s)->click();
    QTest::mouseClick(Control<QPushButton>(dialog, u"cmdOk"_s), Qt::LeftButton);
    QCOMPARE(user.Boxes().size(), 1);
    QCOMPARE(user.Boxes().first().text,
             u"There were no Responses received between 13-Jun-2016 and 19-Jun-2016"_s);
    QCOMPARE(IconOf(user.Boxes().first().style), MsgBoxStyle::Information);
    // The run is logged even with nothing to print, yet no PDF file may be written.
    QCOMPARE(database.LogTexts(u"VQ7PRN"_s).first(),
             u"Printing 0 in range 13-Jun-2016 to 19-Jun-2016 for Zenith Recovery"_s);
    QVERIFY(QDir(fixture.Folder()).entryList({u"*.pdf"_s}).isEmpty());
    QVERIFY(!dialog.IsPrinting());
}

void tst_frmChoosePrintType::printsEnquiries()
{
    ReportFixture fixture;
    PrintDatabase database;
    const auto store = [](const QString &enquirer, const QString &reason, const QString &vrm) {
        auto enquiry = MakeEnquiry(enquirer, reason, vrm);
        enquiry->SetDataSource(CurrentDatabase);
        enquiry->Apply();
        return enquiry;
    };
    store(u"Bridge"_s, u"Tolls"_s, u"BB11BBB"_s);
    store(u"Acme"_s, u"Tolls"_s, u"AA22AAA"_s);
    store(u"Acme"_s, u"Parking"_s, u"AA33AAA"_s);
    VQ3Enquiries screenList;
    screenList.SetDataSource(CurrentDatabase, false);
    // Loaded by VRM from the highest down: BB11BBB, AA33AAA, AA22AAA. BB11BBB is thus the current
    // record printed first below, and the order differs from the one a print of the whole list
    // gives, so the sorting can be seen.
    screenList.Load(std::nullopt,
                    QString(),
                    false,
                    std::nullopt,
                    false,
                    VQ3Enquiries::SortOrder::VrmDescending,
                    QString());
    frmChoosePrintType dialog;
    dialog.SetForVQ3(*screenList.begin(), screenList);
    dialog.show();

    QTest::mouseClick(Control<QPushButton>(dialog, u"cmdOk"_s), Qt::LeftButton);
    QCOMPARE(PrintedVrms(fixture, {u"BB11BBB"_s, u"AA22AAA"_s, u"AA33AAA"_s}),
             QStringList{u"BB11BBB"_s});
    // The second print is checked by its order of lines, so the single enquiry of the first must
    // be out of the way.
    RemovePrintedFiles(fixture);

    Control<QRadioButton>(dialog, u"optWhatToPrintVq3_1"_s)->click();
    QTest::mouseClick(Control<QPushButton>(dialog, u"cmdOk"_s), Qt::LeftButton);
    // The screen's list comes back sorted by enquirer, reason and VRM.
    const PdfDocument pdf(fixture.PdfPath());
    QStringList order;
    // The VRM is the first word of an enquiry's line, so this picks those lines and passes over
    // headings. Acme's Parking comes before Acme's Tolls, and both before Bridge: AA33AAA,
    // AA22AAA, BB11BBB.
    for (const PdfLine &line : pdf.Lines())
        if (line.Text().startsWith(u"AA"_s) || line.Text().startsWith(u"BB"_s))
            order.append(line.words.first().text);
    QCOMPARE(order, (QStringList{u"AA33AAA"_s, u"AA22AAA"_s, u"BB11BBB"_s}));
    QCOMPARE(pdf.FindLine(u"Zenith Recovery"_s).page, 1);
    // The print sorts the very list the screen handed over, not a copy of it, and the list says so
    // afterwards.
    QVERIFY(screenList.Resorted());
    // Enquiries are printed without a log run.
    QVERIFY(QueryColumn(*CurrentDatabase, "SELECT LogId FROM Transmission_Log").isEmpty());
}

void tst_frmChoosePrintType::printsStatements()
{
    ReportFixture fixture;
    PrintDatabase database;
    // Two of E1's statements start on either side of 1 January 2008, one has no enquirer, and
    // DEBE2 belongs to an enquirer the user may not deal with. The run logged below counts 2 of
    // the four.
    database.StoreStatement(u"DEBOLD"_s, u"E1"_s, QDate(2008, 1, 1));
    database.StoreStatement(u"DEBNONE"_s, QString(), QDate(2016, 5, 1));
    database.StoreStatement(u"DEBE2"_s, u"E2"_s, QDate(2016, 5, 1));
    database.StoreStatement(u"DEBTOO-OLD"_s, u"E1"_s, QDate(2007, 12, 31));
    DebitStatements screenList;
    frmChoosePrintType dialog;
    auto current = std::make_shared<DebitStatement>();
    screenList.Add(current);
    dialog.SetForDebs(current, screenList);
    dialog.show();
    QVERIFY(!dialog.findChild<QComboBox *>(u"cboVq7Selection"_s)->isVisible());
    Control<QRadioButton>(dialog, u"optWhatToPrintDeb_2"_s)->click();
    QTest::mouseClick(Control<QPushButton>(dialog, u"cmdOk"_s), Qt::LeftButton);
    const PdfDocument pdf(fixture.PdfPath());
    QCOMPARE(pdf.FindLine(u"QUARN Debit Summary"_s).page, 1);
    // The period has no start: the header shows " to " and today.
    const PdfWord rangeEnd = pdf.FindWord(u"14-Jun-2016"_s);
    // FindWord gives the place of the word on the page: the date has to end at 287 from the left
    // and start at 12 from the top, each within half a unit.
    QVERIFY(std::abs(rangeEnd.right - 287) < 0.5);
    QVERIFY(std::abs(rangeEnd.top - 12) < 0.5);
    QCOMPARE(PrintedVrms(fixture, {u"DEBOLD"_s, u"DEBNONE"_s, u"DEBE2"_s, u"DEBTOO-OLD"_s}),
             (QStringList{u"DEBNONE"_s}));
    // DEBNONE is the one reference found as a word of its own; the other statement of the two
    // logged shows by the line of its enquirer, E1.
    QCOMPARE(pdf.FindLine(u"Enquirer E1 -"_s).page, 1);
    QCOMPARE(database.LogTexts(u"DEBPRN"_s),
             (QStringList{u"Printing 2 in range  to 14-Jun-2016 for Zenith Recovery"_s,
                          u"Printing summary"_s}));
}

void tst_frmChoosePrintType::cancelDuringPrint_data()
{
    QTest::addColumn<bool>("closeBox");
    AddRow("cancel button", false);
    AddRow("close box", true);
}

void tst_frmChoosePrintType::cancelDuringPrint()
{
    QFETCH(bool, closeBox);
    ReportFixture fixture;
    PrintDatabase database;
    DebitStatements screenList;
    // Three statements, so that a stop after the first leaves two that must not be printed.
    for (const QString &reference : {u"DEB1"_s, u"DEB2"_s, u"DEB3"_s})
        screenList.Add(database.StoreStatement(reference, u"E1"_s, QDate(2016, 5, 1)));
    frmChoosePrintType dialog;
    dialog.SetForDebs(*screenList.begin(), screenList);
    dialog.show();
    Control<QRadioButton>(dialog, u"optWhatToPrintDeb_1"_s)->click();
    QPushButton *cancel = Control<QPushButton>(dialog, u"cmdCancel"_s);
    // The click arrives while the dialog lets events through during the print.
    bool wasPrinting = false;
    // Queued before Print is clicked, since that click doesn't return until the print is over.
    // wasPrinting stays false if the timer doesn't run during the print, and the check after the
    // click then fails. A QVERIFY that fails in here leaves just the lambda, so the print would go
    // on without a cancel.
    QTimer::singleShot(0, &dialog, [&] {
        wasPrinting = dialog.IsPrinting();
        QVERIFY(!Control<QPushButton>(dialog, u"cmdOk"_s)->isEnabled());
        QVERIFY(!Control<QGroupBox>(dialog, u"fraPrintWhat_3"_s)->isEnabled());
        if (closeBox)
            dialog.close();
        else
            cancel->click();
    });
    QTest::mouseClick(Control<QPushButton>(dialog, u"cmdOk"_s), Qt::LeftButton);
    QVERIFY(wasPrinting);
    // The statement in hand is printed; the print stops after it.
    QVERIFY(QFile::exists(fixture.PdfPath(u"report-1.pdf"_s)));
    QVERIFY(!QFile::exists(fixture.PdfPath(u"report-2.pdf"_s)));
    // During a print, Cancel and the close box stop the print and leave the dialog open, ready for
    // another one.
    QVERIFY(dialog.isVisible());
    QCOMPARE(Control<QLabel>(dialog, u"lblPrinterName"_s)->toolTip(),
             u"Using printer: "_s + fixture.PdfPath());
    QVERIFY(Control<QPushButton>(dialog, u"cmdOk"_s)->isEnabled());
    // With no print running the same button closes the dialog, as rejected.
    cancel->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void tst_frmChoosePrintType::stoppedPrintSaysWhere()
{
    WholeListOfResponses print(u"STOP"_s);
    // The names are bound by position, in the order in which WholeListOfResponses declares its
    // members.
    auto &[fixture, user, database, responses, dialog] = print;
    dialog.show();
    print.ChooseTheFile();
    // Esc while the fifth response prints, as an operator presses it.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &dialog, [&] {
        // Looked at on each timeout while the print lets events through. The tool tip ends in " -
        // 5 of 25" while the fifth response prints, and that page is still finished, hence the
        // five files below. The timer is stopped before the key is sent: a second Escape could
        // reach the dialog after the print and close it.
        if (Control<QLabel>(dialog, u"lblPrinterName"_s)->toolTip().endsWith(u" - 5 of 25"_s)) {
            watch.stop();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        }
    });
    watch.start(0);
    QTest::mouseClick(Control<QPushButton>(dialog, u"cmdOk"_s), Qt::LeftButton);

    QCOMPARE(print.PrintedFiles(), 5);
    QVERIFY(dialog.isVisible());
    const QString folder = QDir::toNativeSeparators(fixture.Folder());
    QCOMPARE(ShownWhole(Control<QLabel>(dialog, u"lblPrinted"_s)),
             u"Vehicle Responses stopped after 5 of 25:printed to responses-1.pdf to "
             "responses-5.pdf (5 files)in "_s
                 + folder);
    // A print that runs to its end logs the first two lines; a stop adds the third, with the same
    // count as the label.
    QCOMPARE(database.LogTexts(u"VQ7PRN"_s),
             (QStringList{u"Printing 25 in range  for Zenith Recovery"_s,
                          u"Printing individually"_s,
                          u"Printing stopped after 5 of 25"_s}));
    QVERIFY(user.Boxes().isEmpty());
}

// WHAT TO PRINT opened from a screen's button, as the responses screen opens
// it, whose click still runs under it; the print is begun by a click on
// Print through the window system while another program holds the
// database, and act does what the operator does from the dialog's own
// event loop once the print has returned.
struct PrintBegunFromAScreen
{
    WholeListOfResponses print;
    // Declared after print because it reads CurrentDatabase, which must already be the database
    // that print sets up.
    DatabaseHolder holder{CurrentDatabase->Source(), DatabaseHolder::Writer, -1};
    ShortWait wait;
    bool taken = false;
    // Neither Accepted nor Rejected, so a dialog that didn't come back from exec can be told from
    // one that was closed.
    int result = -1;
    // Counted and not merely noted, to show a dialog that is closed twice.
    int rejections = 0;

    PrintBegunFromAScreen(const QString &prefix, int count, quint32 pauseMilliseconds)
        : print(prefix, count)
        , wait(*CurrentDatabase, pauseMilliseconds)
    {
        // The file is chosen while the database is still free and before the dialog opens, so that
        // the click on Print is what meets the held database.
        print.ChooseTheFile();
        QObject::connect(&print.dialog, &QDialog::rejected, [this] { ++rejections; });
    }

    void Run(const std::function<void()> &afterThePrint)
    {
        QWidget screen;
        auto *printButton = new QPushButton(u"Print"_s, &screen);
        QObject::connect(printButton, &QPushButton::clicked, [&] {
            const ScreenAtWork printing(&screen);
            result = print.dialog.exec();
        });
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // Set up before the screen's button is clicked, because that click returns only when the
        // dialog has closed. Modal windows other than the dialog are passed over with false. The
        // callback runs in the dialog's own event loop, and afterThePrint has to close the dialog,
        // or exec goes on and Run doesn't return.
        WhenModalShown([&](QWidget *shown) {
            if (shown != &print.dialog)
                return false;
            // Taken right before the click on Print, so that just the print has to wait. The
            // outcome is kept for the test to check, since without the hold there would be no wait
            // to test.
            taken = holder.TakeNow();
            ClickThroughWindow(Control<QPushButton>(print.dialog, u"cmdOk"_s));
            afterThePrint();
            return true;
        });
        ClickThroughWindow(printButton);
    }
};

// Escape, then a close through the window system, while the print that the
// operator began waits for the database another program holds: they are
// the print's own controls, and stop it before its first page as they
// would without the wait. WHAT TO PRINT stays open, and the next Escape
// closes it once.
void tst_frmChoosePrintType::escapeDuringThePrintsWait()
{
    PrintBegunFromAScreen begun(u"WAIT"_s, 25, 2);
    auto &[print, holder, wait, taken, result, rejections] = begun;
    // Both arrive at the third pause and the database is let go at the sixth, so the print is
    // still waiting when it is told to stop. The pauses are 2 milliseconds long to keep the test
    // quick.
    wait.At(3, [&] {
        KeyThroughWindow(&print.dialog, Qt::Key_Escape);
        CloseThroughWindowSystem(&print.dialog);
    });
    wait.At(6, [&] { QVERIFY(holder.ReleaseNow()); });
    bool openAfterThePrint = false;
    int rejectionsDuringThePrint = -1;

    begun.Run([&] {
        // Noted before the Escape that follows, which closes the dialog: up to here neither the
        // earlier Escape nor the close may have rejected it.
        openAfterThePrint = print.dialog.isVisible();
        rejectionsDuringThePrint = rejections;
        KeyThroughWindow(&print.dialog, Qt::Key_Escape);
    });

    QVERIFY(taken);
    QVERIFY(wait.pauses >= 6);
    QVERIFY(openAfterThePrint);
    QCOMPARE(rejectionsDuringThePrint, 0);
    // None or one page may have come out. The log line is made with the number of files found, so
    // log and folder must agree in either case.
    QVERIFY(print.PrintedFiles() <= 1);
    QCOMPARE(print.database.LogTexts(u"VQ7PRN"_s).last(),
             u"Printing stopped after "_s + QString::number(print.PrintedFiles()) + u" of 25"_s);
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(rejections, 1);
    // Lets deferred deletions and waiting events run, then counts again, so that a close that was
    // left in the queue would show as a second rejection.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCOMPARE(rejections, 1);
    QVERIFY(print.user.Boxes().isEmpty());
}

void tst_frmChoosePrintType::stopAWaitedPrintOnceItsPagesComeOut_data()
{
    QTest::addColumn<QString>("stop");
    QTest::addColumn<int>("heldPauses");
    // The program's own wait, at its own pace: a pause is half a second.
    QTest::newRow("cancel, held 1 s") << u"cancel"_s << 2;
    QTest::newRow("escape, held 1 s") << u"escape"_s << 2;
    QTest::newRow("alt+c, held 1 s") << u"alt+c"_s << 2;
    // 20 pauses of half a second make the 10 seconds; the rows above hold the database for 2 of
    // them, 1 second.
    QTest::newRow("cancel, held 10 s") << u"cancel"_s << 20;
    QTest::newRow("escape, held 10 s") << u"escape"_s << 20;
}

// A long print that had to wait for the database as Print was pressed:
// Cancel (clicked or by its key) or Escape, through the window system once
// its pages come out, stops it, as without the wait, and the log says so.
void tst_frmChoosePrintType::stopAWaitedPrintOnceItsPagesComeOut()
{
    QFETCH(QString, stop);
    QFETCH(int, heldPauses);
    PrintBegunFromAScreen begun(u"LONG"_s, 60, CDataBase::RetryPauseMilliseconds);
    auto &[print, holder, wait, taken, result, rejections] = begun;
    // Let go during the wait itself, at the given pause, so the print goes on from there without
    // help from the test.
    wait.At(heldPauses, [&] { QVERIFY(holder.ReleaseNow()); });
    QTimer watch;
    // Started before Run, which returns only after the dialog has closed. While the print waits,
    // the tool tip doesn't yet end in " - 3 of 60" and the timer just comes round again; once it
    // does, the timer stops, so that the stop is sent a single time.
    QObject::connect(&watch, &QTimer::timeout, &print.dialog, [&] {
        if (!Control<QLabel>(print.dialog, u"lblPrinterName"_s)
                 ->toolTip()
                 .endsWith(u" - 3 of 60"_s))
            return;
        watch.stop();
        if (stop == "escape"_L1)
            KeyThroughWindow(&print.dialog, Qt::Key_Escape);
        else if (stop == "alt+c"_L1)
            QTest::keyClick(print.dialog.windowHandle(), Qt::Key_C, Qt::AltModifier);
        else
            ClickThroughWindow(Control<QPushButton>(print.dialog, u"cmdCancel"_s));
    });
    watch.start(0);
    bool openAfterThePrint = false;

    begun.Run([&] {
        openAfterThePrint = print.dialog.isVisible();
        // By now the print has stopped, so this click on Cancel closes the dialog and lets Run
        // return.
        ClickThroughWindow(Control<QPushButton>(print.dialog, u"cmdCancel"_s));
    });

    QVERIFY(taken);
    QVERIFY(wait.pauses >= heldPauses);
    // The timer stops itself just before it sends the stop; were it still running, the third page
    // was not seen and nothing was sent.
    QVERIFY(!watch.isActive());
    // A click or Escape stops it at once; the button's key presses it as a
    // click that shows, which the print meets a few pages on.
    const qsizetype printed = print.PrintedFiles();
    if (stop == "alt+c"_L1)
        QVERIFY2(printed >= 3 && printed < 60, qPrintable(QString::number(printed)));
    else
        QCOMPARE(printed, 3);
    // The count in the log has to be the number of files found, also for alt+c, where that number
    // isn't fixed.
    QCOMPARE(print.database.LogTexts(u"VQ7PRN"_s),
             (QStringList{u"Printing 60 in range  for Zenith Recovery"_s,
                          u"Printing individually"_s,
                          u"Printing stopped after "_s + QString::number(printed) + u" of 60"_s}));
    QVERIFY(openAfterThePrint);
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(rejections, 1);
    QVERIFY(print.user.Boxes().isEmpty());
}

void tst_frmChoosePrintType::longNamesShownWhole_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("responses");
    QTest::addColumn<QString>("printedTo");
    // Several files are named by the first and the last with their number in brackets. A single
    // file, as in the next row, keeps the chosen name without a number and is named alone.
    AddRow("three files",
           u"responses.pdf"_s,
           3,
           u"Vehicle Responses printed to responses-1.pdf to responses-3.pdf (3 files)"_s);
    AddRow("one file of a long name",
           u"Castlegate Parking responses for 16 December 2026.pdf"_s,
           1,
           u"Vehicle Responses printed to Castlegate Parking responses for 16 December 2026.pdf"_s);
}

void tst_frmChoosePrintType::longNamesShownWhole()
{
    QFETCH(QString, fileName);
    QFETCH(int, responses);
    QFETCH(QString, printedTo);
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    PrintDatabase database;
    // A folder of 90 characters, wider than the dialog, with M and W in it.
    const QString folder =
        (fixture.Folder() + u"/Westminster Warehouse Motors/Keeper responses Mmmm Wwww "_s
         + QString(90, u'W'))
            .left(90);
    // The path was cut to 90 characters, most likely in the middle of a name, so the folder is
    // made under the name as cut. The run of W at its end provides enough to cut however short the
    // fixture's own folder is.
    QVERIFY(QDir().mkpath(folder));
    VQ7Responses list;
    for (int i = 1; i <= responses; ++i)
        list.Add(
            database.StoreResponse(u"LONG%1"_s.arg(i), u"E1"_s, QDateTime(Today, QTime(9, 0))));
    PrinterSettings file;
    file.outputFileName = folder + u'/' + fileName;
    ChosenPrinter chosen(file);
    frmChoosePrintType dialog;
    dialog.SetForVQ7(*list.begin(), list);
    dialog.show();
    Control<QRadioButton>(dialog, u"optWhatToPrintVq7_1"_s)->click();
    QTest::mouseClick(Control<QPushButton>(dialog, u"cmdChangePrinter"_s), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(dialog, u"cmdOk"_s), Qt::LeftButton);

    QVERIFY(user.Boxes().isEmpty());
    auto *printed = Control<QLabel>(dialog, u"lblPrinted"_s);
    QVERIFY(printed->isVisible());
    // Every line within the label, and together the whole text.
    QCOMPARE(ShownWhole(printed), printedTo + u"in "_s + QDir::toNativeSeparators(folder));
    // The label has to end above the lower edge of the dialog, so its last line isn't cut off
    // either.
    QVERIFY(printed->geometry().bottom() < dialog.height());
    // Two breaks mean at least three lines, which shows that the text really was too wide for one
    // or two.
    QVERIFY(printed->text().count(u'\n') >= 2);
}

void tst_frmChoosePrintType::folderWhereAFileGoes()
{
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    PrintDatabase database;
    VQ7Responses responses;
    StoreResponses(database, responses, u"DIR"_s, 3);
    // Three responses printed to x.pdf go to x-1.pdf, x-2.pdf and x-3.pdf, so the folder stands
    // where the second file would go. The first could still be written; that it isn't shows that
    // the names are looked at before the first page.
    const QString standing = fixture.PdfPath(u"x-2.pdf"_s);
    QVERIFY(QDir().mkpath(standing));
    frmChoosePrintType dialog;
    dialog.SetForVQ7(*responses.begin(), responses);
    dialog.show();
    ChooseWholeListToFile(dialog, fixture.PdfPath(u"x.pdf"_s));
    QTest::mouseClick(Control<QPushButton>(dialog, u"cmdOk"_s), Qt::LeftButton);

    // Named once, with why, and no question of printing over it.
    QCOMPARE(user.Boxes().size(), 1);
    QCOMPARE(user.Boxes().first().text,
             u"The file "_s + QDir::toNativeSeparators(standing)
                 + u" cannot be printed to: a folder of that name stands there.\rNothing was "
                   "printed. Move it away, or choose another file with Another Printer, then "
                   "Print again."_s);
    QCOMPARE(IconOf(user.Boxes().first().style), MsgBoxStyle::Exclamation);
    // The folder itself fits x*.pdf, so the filter for files is needed to leave it out.
    QVERIFY(QDir(fixture.Folder()).entryList({u"x*.pdf"_s}, QDir::Files).isEmpty());
    QVERIFY(database.LogTexts(u"VQ7PRN"_s).isEmpty());
    QVERIFY(!dialog.IsPrinting());
    QVERIFY(Control<QPushButton>(dialog, u"cmdOk"_s)->isEnabled());
}

void tst_frmChoosePrintType::errorWhileGathering()
{
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    // No database to read the party name and the responses from.
    VQ7Responses screenList;
    screenList.Add(std::make_shared<VQ7>());
    frmChoosePrintType dialog;
    dialog.SetForVQ7(*screenList.begin(), screenList);
    dialog.show();
    // Today's responses have to be read from the database, and this test makes no PrintDatabase,
    // so the gathering fails.
    Control<QRadioButton>(dialog, u"optWhatToPrintVq7_2"_s)->click();
    QTest::mouseClick(Control<QPushButton>(dialog, u"cmdOk"_s), Qt::LeftButton);
    QCOMPARE(user.Boxes().size(), 1);
    // Just the heading is compared; what follows the line break is the text of the error itself.
    QVERIFY(user.Boxes().first().text.startsWith(u"Error getting and printing\r"_s));
    QCOMPARE(IconOf(user.Boxes().first().style), MsgBoxStyle::Critical);
    // After the error the dialog must be out of its printing state and Print enabled, or the
    // operator could not try again.
    QVERIFY(!dialog.IsPrinting());
    QVERIFY(Control<QPushButton>(dialog, u"cmdOk"_s)->isEnabled());
    QVERIFY(QDir(fixture.Folder()).entryList({u"*.pdf"_s}).isEmpty());
}

void tst_frmChoosePrintType::anotherPrinter()
{
    ReportFixture fixture;
    PrintDatabase database;
    DebitStatements screenList;
    screenList.Add(database.StoreStatement(u"DEB1"_s, u"E1"_s, QDate(2016, 5, 1)));
    frmChoosePrintType dialog;
    dialog.SetForDebs(*screenList.begin(), screenList);
    dialog.show();
    {
        // In a scope of its own, so that it is uninstalled before the next ChosenPrinter takes its
        // place.
        ChosenPrinter cancelled(std::nullopt);
        QTest::mouseClick(Control<QPushButton>(dialog, u"cmdChangePrinter"_s), Qt::LeftButton);
        // Shows that the dialog was really asked; without this the empty folder below would prove
        // nothing.
        QVERIFY(cancelled.shown);
        QCOMPARE(cancelled.shown->outputFileName, fixture.PdfPath());
    }
    QVERIFY(QDir(fixture.Folder()).entryList({u"*.pdf"_s}).isEmpty());
    QVERIFY(database.LogTexts(u"DEBPRN"_s).isEmpty());

    // Choosing a printer prints nothing: Print prints, once.
    PrinterSettings other;
    other.outputFileName = fixture.PdfPath(u"other.pdf"_s);
    other.copies = 2;
    other.orientation = QPageLayout::Landscape;
    other.pageSize = QPageSize(QPageSize::A4);
    ChosenPrinter confirmed(other);
    QTest::mouseClick(Control<QPushButton>(dialog, u"cmdChangePrinter"_s), Qt::LeftButton);
    QVERIFY(QDir(fixture.Folder()).entryList({u"*.pdf"_s}).isEmpty());
    QVERIFY(database.LogTexts(u"DEBPRN"_s).isEmpty());
    // The settings are taken over by the click on Another Printer itself, before any print.
    QCOMPARE(ApplicationPrinter().copyCount(), 2);
    QCOMPARE(Control<QLabel>(dialog, u"lblPrinterName"_s)->toolTip(),
             u"Using printer: "_s + other.outputFileName);
    QTest::mouseClick(Control<QPushButton>(dialog, u"cmdOk"_s), Qt::LeftButton);
    QCOMPARE(PdfDocument(fixture.PdfPath(u"other.pdf"_s)).FindWord(u"DEB1"_s).page, 1);
    // Two lines are those of a single run, so the choice of a printer didn't print a second time.
    QCOMPARE(database.LogTexts(u"DEBPRN"_s).size(), 2);
}

void tst_frmChoosePrintType::printToAChosenFile()
{
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    PrintDatabase database;
    VQ7Responses responses;
    const QStringList vrms{u"FILE1"_s, u"FILE2"_s, u"FILE3"_s};
    for (const QString &vrm : vrms)
        responses.Add(database.StoreResponse(vrm, u"E1"_s, QDateTime(Today, QTime(9, 0))));
    const QString chosen = fixture.PdfPath(u"responses.pdf"_s);
    // With three responses the chosen name isn't used as it stands: a number goes before the
    // ending, so responses.pdf becomes responses-1.pdf to responses-3.pdf.
    const QStringList written{fixture.PdfPath(u"responses-1.pdf"_s),
                              fixture.PdfPath(u"responses-2.pdf"_s),
                              fixture.PdfPath(u"responses-3.pdf"_s)};
    PrinterSettings file;
    file.outputFileName = chosen;
    ChosenPrinter dialogAnswer(file);
    const auto chooseTheFile = [](QWidget &dialog) {
        QTest::mouseClick(Control<QPushButton>(dialog, u"cmdChangePrinter"_s), Qt::LeftButton);
    };
    const auto print = [](QWidget &dialog) {
        QTest::mouseClick(Control<QPushButton>(dialog, u"cmdOk"_s), Qt::LeftButton);
    };
    {
        frmChoosePrintType dialog;
        dialog.SetForVQ7(*responses.begin(), responses);
        dialog.show();
        Control<QRadioButton>(dialog, u"optWhatToPrintVq7_1"_s)->click();
        chooseTheFile(dialog);
        QVERIFY(QDir(fixture.Folder()).entryList({u"*.pdf"_s}).isEmpty());

        // One Print writes each response's page once, and says where.
        print(dialog);
        QCOMPARE(QDir(fixture.Folder()).entryList({u"*.pdf"_s}),
                 (QStringList{u"responses-1.pdf"_s, u"responses-2.pdf"_s, u"responses-3.pdf"_s}));
        for (qsizetype i = 0; i < written.size(); ++i) {
            const PdfDocument pdf(written.at(i));
            QCOMPARE(pdf.PageCount(), 1);
            // File i must hold its own VRM once and none of the others: responses-2.pdf has FILE2
            // once, and FILE1 and FILE3 not at all.
            for (const QString &vrm : vrms)
                QCOMPARE(pdf.CountWords(vrm), vrm == vrms.at(i) ? 1 : 0);
        }
        QCOMPARE(database.LogTexts(u"VQ7PRN"_s).size(), 2);
        QCOMPARE(ShownWhole(Control<QLabel>(dialog, u"lblPrinted"_s)),
                 u"Vehicle Responses printed to responses-1.pdf to responses-3.pdf (3 files)in "_s
                     + QDir::toNativeSeparators(fixture.Folder()));
        // The file had its print: the printer is the one before it again.
        QCOMPARE(Control<QLabel>(dialog, u"lblPrinterName"_s)->toolTip(),
                 u"Using printer: "_s + fixture.PdfPath());
        QVERIFY(user.Boxes().isEmpty());

        // The same file chosen again: nothing is printed over it unasked.
        chooseTheFile(dialog);
        // The answer has to be scripted before the click, as the question is asked and answered
        // within it.
        user.ScriptAnswer(MsgBoxAnswer::No);
        print(dialog);
        QCOMPARE(user.Boxes().size(), 1);
        // Compares the text up to the first line break, which gives the number of files and the
        // first of them.
        QCOMPARE(user.Boxes().first().text.section(u'\r', 0, 0),
                 u"3 of the files to be printed already exist, the first "_s + written.first()
                     + u"."_s);
        // Still the two lines of the first print: a print that was refused logs nothing.
        QCOMPARE(database.LogTexts(u"VQ7PRN"_s).size(), 2);
        QVERIFY(!dialog.IsPrinting());
        QVERIFY(Control<QPushButton>(dialog, u"cmdOk"_s)->isEnabled());
    }
    QList<QDateTime> modified;
    // Noted after the refused print, to show at the end that the second report left these files
    // alone.
    for (const QString &path : written)
        modified.append(QFileInfo(path).lastModified());

    // A second report, a statement, goes to the printer, not over the file.
    DebitStatements statements;
    statements.Add(database.StoreStatement(u"DEB1"_s, u"E1"_s, QDate(2016, 5, 1)));
    // The file was chosen again in the first dialog, but its print was refused. That choice must
    // not pass to this dialog, whose statement goes to the fixture's own file.
    frmChoosePrintType second;
    second.SetForDebs(*statements.begin(), statements);
    second.show();
    print(second);
    QCOMPARE(PdfDocument(fixture.PdfPath()).FindWord(u"DEB1"_s).page, 1);
    QVERIFY(!QFile::exists(chosen));
    for (qsizetype i = 0; i < written.size(); ++i) {
        QCOMPARE(QFileInfo(written.at(i)).lastModified(), modified.at(i));
        QCOMPARE(PdfDocument(written.at(i)).CountWords(vrms.at(i)), 1);
    }
}

void tst_frmChoosePrintType::noUsablePrinter()
{
    ReportFixture fixture;
    PrintDatabase database;
    // No printer installed: Qt's printer then writes a file it has no name
    // for.
    auto none = std::make_unique<QPrinter>(QPrinter::HighResolution);
    none->setOutputFormat(QPrinter::PdfFormat);
    SetApplicationPrinter(std::move(none));
    ScriptedMessagePresenter boxes;
    VQ7Responses responses;
    for (int i = 0; i < 50; ++i)
        responses.Add(
            database.StoreResponse(u"NP%1"_s.arg(i), u"E1"_s, QDateTime(Today, QTime(9, 0))));
    frmChoosePrintType dialog;
    dialog.SetForVQ7(*responses.begin(), responses);
    dialog.show();
    QCOMPARE(Control<QLabel>(dialog, u"lblPrinterName"_s)->toolTip(), u"No printer is installed"_s);
    auto *printed = Control<QLabel>(dialog, u"lblPrinted"_s);
    const auto print = [&] {
        QTest::mouseClick(Control<QPushButton>(dialog, u"cmdOk"_s), Qt::LeftButton);
    };

    // A file chosen for one print is written, and the dialog says where.
    Control<QRadioButton>(dialog, u"optWhatToPrintVq7_0"_s)->click();
    {
        PrinterSettings file;
        file.outputFileName = fixture.PdfPath(u"one.pdf"_s);
        // Gone before print() is called; the file it gave is already set on the printer by then.
        ChosenPrinter chosen(file);
        QTest::mouseClick(Control<QPushButton>(dialog, u"cmdChangePrinter"_s), Qt::LeftButton);
    }
    print();
    QVERIFY(boxes.Boxes().isEmpty());
    QVERIFY(printed->isVisible());
    // One response alone is printed, so the file keeps its chosen name, one.pdf, without a number.
    // The folder follows on the next line and isn't compared.
    QVERIFY(printed->text().startsWith(u"Vehicle Responses printed to one.pdf\n"_s));
    QCOMPARE(database.LogTexts(u"VQ7PRN"_s).size(), 2);

    // The next Print has no printer again: it says so, and how to choose one,
    // and the dialog no longer says where the earlier print went.
    Control<QRadioButton>(dialog, u"optWhatToPrintVq7_1"_s)->click();
    // one.pdf was good for a single print, after which the printer without a file name is back.
    print();
    QCOMPARE(boxes.Boxes().size(), 1);
    QCOMPARE(boxes.Boxes().first().text,
             u"No printer is installed.\rChoose a printer with Another Printer, or there the "
             "printer \"Print to File (PDF)\" and an output file, then Print again."_s);
    QVERIFY(!printed->isVisible());
    QVERIFY(printed->text().isEmpty());
    QCOMPARE(Control<QLabel>(dialog, u"lblPrinterName"_s)->text(), u"No printer is installed."_s);
    QCOMPARE(QDir(fixture.Folder()).entryList({u"*.pdf"_s}, QDir::Files),
             QStringList{u"one.pdf"_s});
    // Nothing printed, so no print run is logged; the dialog waits again.
    QCOMPARE(database.LogTexts(u"VQ7PRN"_s).size(), 2);
    QVERIFY(Control<QPushButton>(dialog, u"cmdOk"_s)->isEnabled());
}

void tst_frmChoosePrintType::nothingSetRaisesTheError()
{
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    // No SetFor call is made, so the dialog has no list and no kind of record. Print must answer
    // with a message box instead of touching what isn't there.
    frmChoosePrintType dialog;
    dialog.show();
    QTest::mouseClick(Control<QPushButton>(dialog, u"cmdOk"_s), Qt::LeftButton);
    QCOMPARE(user.Boxes().size(), 1);
    QCOMPARE(user.Boxes().first().text, u"No document printer selection defined"_s);
}

QUARN_TEST_MAIN(tst_frmChoosePrintType)
#include "tst_frmChoosePrintType.moc"
