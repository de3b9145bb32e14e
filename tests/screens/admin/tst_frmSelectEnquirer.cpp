/*
 * Drives the enquirer selection dialog through its real widgets, found by object name, and checks
 * what it lists, how it is laid out and which id it returns. Every test starts from a fresh
 * fixture with four stored enquirers, three of them permitted at logon. Pickers built here are set
 * up for import or export before they are shown. Where the dialog runs modally, the operator's
 * action is registered first, because the modal call blocks until the dialog closes.
 */
#include "ModalDriver.h"
#include "ScreenFixture.h"
#include "TestMain.h"
#include "screens/admin/frmSelectEnquirer.h"
#include "screens/operator/EnquirerPicker.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The name must match the one set on the widget: findChild returns null otherwise, and callers use
// the result directly.
QListWidget *List(QWidget *picker)
{
    return picker->findChild<QListWidget *>(u"lstEnquirers"_s);
}

QPushButton *Button(QWidget *picker, const QString &name)
{
    return picker->findChild<QPushButton *>(name);
}

QLabel *Label(QWidget *picker, const QString &name)
{
    return picker->findChild<QLabel *>(name);
}

// Keeps the row order, so comparing the result checks the sorting as well as the content.
QStringList Names(QWidget *picker)
{
    QStringList names;
    for (int row = 0; row < List(picker)->count(); ++row)
        names.append(List(picker)->item(row)->text());
    return names;
}

// What the operator does in the shown picker.
enum class Act { Ok, Enter, SecondThenOk, DoubleClickSecond, Cancel, Escape, CloseBox };

// The two acts on the second row need at least two entries in the list, since item(1) is null
// otherwise.
void Perform(frmSelectEnquirer *picker, Act act)
{
    QListWidget *list = List(picker);
    switch (act) {
    case Act::Ok:
        QTest::mouseClick(Button(picker, u"cmdOk"_s), Qt::LeftButton);
        break;
    case Act::Enter:
        // The key goes to the list rather than the dialog, so this covers Return pressed while the
        // list has the focus.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        break;
    case Act::SecondThenOk:
        // Item views take mouse input on their viewport, and visualItemRect gives viewport
        // coordinates.
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QTest::mouseClick(Button(picker, u"cmdOk"_s), Qt::LeftButton);
        break;
    case Act::DoubleClickSecond: {
        const QPoint second = list->visualItemRect(list->item(1)).center();
        // The item view reports a double click only on the item that was last pressed, so a single
        // click on the row comes first.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
        break;
    }
    case Act::Cancel:
        QTest::mouseClick(Button(picker, u"cmdCancel"_s), Qt::LeftButton);
        break;
    case Act::Escape:
        QTest::keyClick(picker, Qt::Key_Escape);
        break;
    case Act::CloseBox:
        picker->close();
        break;
    }
}

} // namespace

// Q_OBJECT in a .cpp file needs the generated .moc included after the class, as the last line
// does.
class tst_frmSelectEnquirer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void importListsPermittedEnquirersByName();
    void choices_data();
    void choices();
    void withoutPermittedEnquirersNothingCanBeChosen();
    void exportLayoutHasNoNotesAndALongerList();
    void doneEnquirersAreLeftOut();
    void installedPickerAsksAndAnswers_data();
    void installedPickerAsksAndAnswers();

private:
    std::unique_ptr<ScreenFixture> m_fixture;
};

void tst_frmSelectEnquirer::init()
{
    m_fixture = std::make_unique<ScreenFixture>();
    // Neither the stored order nor the id order matches the order by name, so a list that was not
    // sorted by name would fail the tests.
    m_fixture->StoredEnquirer(u"CD456"_s, u"Castle Debt"_s);
    m_fixture->StoredEnquirer(u"AB123"_s, u"Acme Parking"_s);
    m_fixture->StoredEnquirer(u"EF789"_s, u"Bravo Fleet"_s);
    m_fixture->StoredEnquirer(u"GH111"_s, u"Not Permitted"_s);
    m_fixture->LogOn({u"CD456"_s, u"AB123"_s, u"EF789"_s});
}

void tst_frmSelectEnquirer::cleanup()
{
    // Destroys the fixture before the next init, which would otherwise build the new one while the
    // old one was still alive.
    m_fixture.reset();
}

void tst_frmSelectEnquirer::importListsPermittedEnquirersByName()
{
    frmSelectEnquirer picker;
    picker.SetForImport();
    picker.show();

    QCOMPARE(picker.windowTitle(), u"SELECT ENQUIRER"_s);
    QCOMPARE(Label(&picker, u"lblCaption"_s)->text(),
             u"Select the Enquirer you want to import data for"_s);
    QCOMPARE(Names(&picker), QStringList({u"Acme Parking"_s, u"Bravo Fleet"_s, u"Castle Debt"_s}));
    QCOMPARE(List(&picker)->currentRow(), 0);
    QVERIFY(Button(&picker, u"cmdOk"_s)->isEnabled());
    QVERIFY(Label(&picker, u"lblImportNote(0)"_s)->isVisible());
    QVERIFY(Label(&picker, u"lblImportNote(1)"_s)->isVisible());
    QVERIFY(Label(&picker, u"lblImportNote(1)"_s)->text().startsWith(u"Enquiries in the file"_s));
    // The first row is preselected, but no id is reported until the operator confirms.
    QCOMPARE(picker.GetSelectEnquirerId(), QString());
}

void tst_frmSelectEnquirer::choices_data()
{
    QTest::addColumn<Act>("act");
    QTest::addColumn<QString>("chosen");
    // Sorted by name, row 0 is Acme Parking (AB123) and row 1 is Bravo Fleet (EF789), although
    // EF789 was stored last.
    QTest::newRow("ok-takes-the-preselected-first") << Act::Ok << u"AB123"_s;
    QTest::newRow("enter-takes-the-preselected-first") << Act::Enter << u"AB123"_s;
    QTest::newRow("second-then-ok") << Act::SecondThenOk << u"EF789"_s;
    QTest::newRow("double-click") << Act::DoubleClickSecond << u"EF789"_s;
    QTest::newRow("cancel") << Act::Cancel << QString();
    QTest::newRow("escape") << Act::Escape << QString();
    QTest::newRow("close-box") << Act::CloseBox << QString();
}

void tst_frmSelectEnquirer::choices()
{
    QFETCH(Act, act);
    QFETCH(QString, chosen);
    frmSelectEnquirer picker;
    picker.SetForImport();
    // Must come before exec, which does not return until the registered action has closed the
    // dialog.
    WhenModalShown<frmSelectEnquirer>([act](frmSelectEnquirer *shown) { Perform(shown, act); });
    picker.exec();

    QVERIFY(picker.isHidden());
    QCOMPARE(picker.GetSelectEnquirerId(), chosen);
}

void tst_frmSelectEnquirer::withoutPermittedEnquirersNothingCanBeChosen()
{
    // Logs on again over the logon from init, this time with no permitted ids.
    m_fixture->LogOn({}, u"NOBODY"_s);
    frmSelectEnquirer picker;
    picker.SetForImport();
    picker.show();

    QCOMPARE(List(&picker)->count(), 0);
    QVERIFY(!Button(&picker, u"cmdOk"_s)->isEnabled());
    // Return goes to the dialog itself, so a disabled OK button alone does not prove that nothing
    // is chosen.
    QTest::keyClick(&picker, Qt::Key_Return);
    QCOMPARE(picker.GetSelectEnquirerId(), QString());
}

void tst_frmSelectEnquirer::exportLayoutHasNoNotesAndALongerList()
{
    frmSelectEnquirer forImport;
    forImport.SetForImport();
    forImport.show();
    frmSelectEnquirer forExport;
    forExport.SetForExport();
    forExport.show();
    // Waits for the window to be on screen, so the heights compared below come from a finished
    // layout.
    QVERIFY(QTest::qWaitForWindowExposed(&forExport));

    QCOMPARE(Label(&forExport, u"lblCaption"_s)->text(),
             u"Select the Enquirer you want to export data for"_s);
    QVERIFY(!Label(&forExport, u"lblImportNote(0)"_s)->isVisible());
    QVERIFY(!Label(&forExport, u"lblImportNote(1)"_s)->isVisible());
    QCOMPARE(Names(&forExport), Names(&forImport));
    QVERIFY(List(&forExport)->height() > List(&forImport)->height());
}

void tst_frmSelectEnquirer::doneEnquirersAreLeftOut()
{
    frmSelectEnquirer picker;
    // The same enquirer is added twice in different case; only Acme Parking may disappear from the
    // list.
    picker.AddToDoneList(u"ab123"_s);
    picker.AddToDoneList(u"AB123"_s);
    picker.SetForImport();
    // The list is already filled and filtered here, before the dialog is shown.
    QCOMPARE(Names(&picker), QStringList({u"Bravo Fleet"_s, u"Castle Debt"_s}));
    QVERIFY(!picker.AllSelectionsMade());

    picker.show();
    QTest::mouseClick(Button(&picker, u"cmdOk"_s), Qt::LeftButton);
    QCOMPARE(picker.GetSelectEnquirerId(), u"EF789"_s);
    // EF789 is never added here, only picked with OK. With AB123 and CD456 done, that accounts for
    // all three permitted enquirers.
    picker.AddToDoneList(u"CD456"_s);
    QVERIFY(picker.AllSelectionsMade());
}

void tst_frmSelectEnquirer::installedPickerAsksAndAnswers_data()
{
    QTest::addColumn<EnquirerChoice>("choice");
    QTest::addColumn<QString>("caption");
    QTest::newRow("import") << EnquirerChoice::Import
                            << u"Select the Enquirer you want to import data for"_s;
    QTest::newRow("export") << EnquirerChoice::Export
                            << u"Select the Enquirer you want to export data for"_s;
}

void tst_frmSelectEnquirer::installedPickerAsksAndAnswers()
{
    QFETCH(EnquirerChoice, choice);
    QFETCH(QString, caption);
    InstallEnquirerPicker();
    QString shownCaption;
    WhenModalShown<frmSelectEnquirer>([&](frmSelectEnquirer *shown) {
        // The caption is copied while the dialog is up, since the test holds no picker of its own
        // to ask afterwards.
        shownCaption = Label(shown, u"lblCaption"_s)->text();
        Perform(shown, Act::SecondThenOk);
    });
    const QString chosen = PickEnquirer(nullptr, choice);
    // Clears the installed picker so that it does not carry over into the next data row.
    SetEnquirerPicker({});

    QCOMPARE(shownCaption, caption);
    QCOMPARE(chosen, u"EF789"_s);
    QVERIFY(!QApplication::activeModalWidget());
}

QUARN_TEST_MAIN(tst_frmSelectEnquirer)
#include "tst_frmSelectEnquirer.moc"
