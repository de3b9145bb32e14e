/*
 * Checks the import warning dialog first by itself and then through a real import of a file. The
 * dialog blocks in ShowModal, so a handler that plays the operator is set up beforehand, chooses
 * an option and presses Continue. GetAction then turns the chosen option and the apply box into
 * one ImportAction, and can be read after the dialog has hidden. The last test installs the dialog
 * for the import and counts how often it appears.
 */
#include "FileContents.h"
#include "FreshDatabase.h"
#include "ModalDriver.h"
#include "TestMain.h"
#include "batch/EnquiryImport.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/FormRegistry.h"
#include "foundation/FormUtilities.h"
#include "foundation/PreservePointer.h"
#include "screens/operator/frmMessage.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// The element number is fixed by the control's name: 0 cancels, 1 includes and 2 skips.
QRadioButton *Option(QWidget *dialog, int element)
{
    return dialog->findChild<QRadioButton *>(QStringLiteral("optAction(%1)").arg(element));
}

// Turns Include into IncludeAll and Skip into SkipAll; it makes no difference to Cancel.
QCheckBox *ApplyBox(QWidget *dialog)
{
    return dialog->findChild<QCheckBox *>(QStringLiteral("chkApply"));
}

// Shows the dialog as the import does and acts on it while it waits.
void Answer(frmMessage &dialog, const std::function<void(frmMessage *)> &operatorDoes)
{
    // Has to come first, as ShowModal returns only once the dialog is answered.
    WhenModalShown<frmMessage>(operatorDoes);
    dialog.ShowModal();
}

// Sends mouse events to the button in place of calling its click(), so the press takes the way a
// real one does.
void Continue(frmMessage *dialog)
{
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdContinue")),
                      Qt::LeftButton);
}

} // namespace

class tst_frmMessage : public QObject
{
    Q_OBJECT

private slots:
    void loaded();
    void answers_data();
    void answers();
    void enterPressesContinue();
    void closeBoxCancelsAndHides();
    void choicesKeptForTheNextWarning();
    void arrowWhileShown();
    void importAsksThroughTheDialog();
};

// Covers the state of a dialog nobody has touched yet, including the answer it would give.
void tst_frmMessage::loaded()
{
    frmMessage dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("IMPORT WARNING"));
    QVERIFY(dialog.windowFlags().testFlag(Qt::Tool));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    const auto *header = dialog.findChild<QLabel *>(QStringLiteral("lblHeader"));
    QCOMPARE(header->text(), QStringLiteral("Import Warning"));
    QVERIFY(header->font().bold());
    const auto *message = dialog.findChild<QPlainTextEdit *>(QStringLiteral("txtMessage"));
    QVERIFY(message->toPlainText().isEmpty());
    QVERIFY(message->font().bold());
    QCOMPARE(message->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(dialog.findChild<QGroupBox *>()->title(),
             QStringLiteral("What would you like to do?"));
    QCOMPARE(Option(&dialog, 1)->text(),
             QStringLiteral("Continue with the import and INCLUDE this one"));
    QCOMPARE(Option(&dialog, 2)->text(),
             QStringLiteral("Continue with the import but SKIP this one"));
    QCOMPARE(Option(&dialog, 0)->text(), QStringLiteral("CANCEL the whole import"));
    // Cancel is chosen in advance, so pressing Enter without looking stops the import and takes no
    // doubtful line in.
    QVERIFY(Option(&dialog, 0)->isChecked());
    QCOMPARE(ApplyBox(&dialog)->text(),
             QStringLiteral("&Apply this answer to any further warnings"));
    QVERIFY(!ApplyBox(&dialog)->isChecked());
    const QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.at(0)->text(), QStringLiteral("&Continue"));
    QVERIFY(buttons.at(0)->isDefault());
    // An answer can be read even before the first showing, and it is the cautious one.
    QCOMPARE(dialog.GetAction(), ImportAction::Cancel);

    // Line ends of the form CR LF come back as plain LF, while the {011} in the text is kept as
    // written.
    dialog.SetMessage(QStringLiteral("Line 3\r\nVRM is invalid{011}\r\nO123BCD,20160510"));
    QCOMPARE(message->toPlainText(),
             QStringLiteral("Line 3\nVRM is invalid{011}\nO123BCD,20160510"));
}

void tst_frmMessage::answers_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<bool>("applyToAll");
    QTest::addColumn<ImportAction>("action");
    QTest::newRow("cancel") << 0 << false << ImportAction::Cancel;
    // Cancelling already covers the rest of the file, so the apply box adds nothing.
    QTest::newRow("cancel-applied-is-still-cancel") << 0 << true << ImportAction::Cancel;
    QTest::newRow("include") << 1 << false << ImportAction::Include;
    QTest::newRow("include-all") << 1 << true << ImportAction::IncludeAll;
    QTest::newRow("skip") << 2 << false << ImportAction::Skip;
    QTest::newRow("skip-all") << 2 << true << ImportAction::SkipAll;
}

void tst_frmMessage::answers()
{
    QFETCH(int, option);
    QFETCH(bool, applyToAll);
    QFETCH(ImportAction, action);
    frmMessage dialog;
    Answer(dialog, [&](frmMessage *shown) {
        QTest::mouseClick(Option(shown, option), Qt::LeftButton);
        ApplyBox(shown)->setChecked(applyToAll);
        // Escape is no answer.
        QTest::keyClick(shown, Qt::Key_Escape);
        // A QDialog normally closes on Escape. This one has to stay open and wait for Continue.
        QVERIFY(shown->isVisible());
        Continue(shown);
    });
    QCOMPARE(dialog.GetAction(), action);
    QVERIFY(!dialog.isVisible());
}

void tst_frmMessage::enterPressesContinue()
{
    frmMessage dialog;
    Answer(dialog, [](frmMessage *shown) {
        // The key goes to the dialog itself and reaches Continue because that is the default
        // button.
        Option(shown, 2)->setChecked(true);
        QTest::keyClick(shown, Qt::Key_Return);
    });
    QCOMPARE(dialog.GetAction(), ImportAction::Skip);
    QVERIFY(!dialog.isVisible());
}

void tst_frmMessage::closeBoxCancelsAndHides()
{
    frmMessage dialog;
    Answer(dialog, [](frmMessage *shown) {
        // Include with the apply box would give IncludeAll, so the Cancel found afterwards can
        // only come from the closing.
        Option(shown, 1)->setChecked(true);
        ApplyBox(shown)->setChecked(true);
        // Sent by hand so that its accepted flag can be inspected. The event is refused and the
        // dialog hides itself instead.
        QCloseEvent closeBox;
        QCoreApplication::sendEvent(shown, &closeBox);
        QVERIFY(!closeBox.isAccepted());
    });
    QCOMPARE(dialog.GetAction(), ImportAction::Cancel);
    QVERIFY(!dialog.isVisible());
    // The option button itself has moved back to Cancel, so a later showing of this dialog would
    // start from there.
    QVERIFY(Option(&dialog, 0)->isChecked());
}

void tst_frmMessage::choicesKeptForTheNextWarning()
{
    frmMessage dialog;
    Answer(dialog, [](frmMessage *shown) {
        Option(shown, 2)->setChecked(true);
        Continue(shown);
    });
    QCOMPARE(dialog.GetAction(), ImportAction::Skip);
    // Kept in a flag and tested after the dialog has closed, because a QVERIFY inside the handler
    // would leave only the handler, not the test.
    bool skipStillChosen = false;
    Answer(dialog, [&](frmMessage *shown) {
        skipStillChosen = Option(shown, 2)->isChecked() && !ApplyBox(shown)->isChecked();
        // Skip is still chosen from the first showing, so ticking this box alone makes the answer
        // SkipAll.
        ApplyBox(shown)->setChecked(true);
        Continue(shown);
    });
    QVERIFY(skipStillChosen);
    QCOMPARE(dialog.GetAction(), ImportAction::SkipAll);
}

// The import shows the hourglass; the operator answers with the arrow, and
// the hourglass comes back with the answer.
void tst_frmMessage::arrowWhileShown()
{
    PreservePointer importing;
    importing.SetGlobalHourGlass();
    frmMessage dialog;
    // Starts with the wrong value on purpose: if the handler never ran, the comparison below would
    // fail.
    MousePointer whileShown = MousePointer::Hourglass;
    Answer(dialog, [&](frmMessage *shown) {
        whileShown = PreservePointer::ScreenPointer();
        Continue(shown);
    });
    QCOMPARE(whileShown, MousePointer::Default);
    QCOMPARE(PreservePointer::ScreenPointer(), MousePointer::Hourglass);
}

// An answer for the rest of the file is asked once; the dialog is unloaded
// when the file is done.
void tst_frmMessage::importAsksThroughTheDialog()
{
    FreshDatabase fresh;
    // The import test works on the program-wide connection, so it is set here and released at the
    // end, before the fresh database goes out of scope.
    CurrentDatabase = fresh.Connect();
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Interactive);
    InstallImportWarningDialog();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("VQ3.IMP"));
    // Both lines name the same unknown enquirer, so each gives cause for a warning; the answer to
    // the first has to cover the second.
    WriteFileContents(path,
                      "AB12CDE,20160510,REF1,,,,,ZZ999\r\nXY12CDE,20160510,REF2,,,,,ZZ999\r\n");
    LogLines log;
    log.BeginLogging(u"TEST"_s, u"Test"_s, u"TESTER"_s);
    TransmissionResults results;
    // The import waits for a stable file before its first line, so the
    // operator watches for the dialog all along and answers each showing.
    QStringList shown;
    QTimer operatorWatching;
    operatorWatching.setInterval(5);
    connect(&operatorWatching, &QTimer::timeout, this, [&] {
        // Gives null while there is no modal window or it is of another type; the handler then
        // waits for the next tick, 5 ms later.
        auto *dialog = qobject_cast<frmMessage *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // One entry for each showing, so the size of this list tells how often the operator was
        // asked.
        shown << dialog->findChild<QPlainTextEdit *>(QStringLiteral("txtMessage"))->toPlainText();
        Option(dialog, 2)->setChecked(true);
        ApplyBox(dialog)->setChecked(true);
        Continue(dialog);
    });
    // Started before the import, which blocks until the file is done; the timer keeps firing while
    // the dialog waits in its own event loop.
    operatorWatching.start();
    ImportVQ3FromFile(path, nullptr, log, false, results, QString());
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown.at(0).startsWith(QStringLiteral("Line 1\nEnquirer Id is unknown (ZZ999)\n")));
    QVERIFY(!IsFormLoaded(QStringLiteral("frmMessage")));
    QVERIFY(!results.UserCancelled());
    // The file counts as imported although both of its lines were skipped: one file, no enquiries,
    // and no cancellation by the user.
    QCOMPARE(results.VQ3FilesImported(), 1);
    QCOMPARE(results.VQ3sImported(), 0);
    // The factory is shared by the whole program, so it is removed along with the connection.
    SetImportWarningDialogFactory({});
    CurrentDatabase.reset();
}

QUARN_TEST_MAIN(tst_frmMessage)
#include "tst_frmMessage.moc"
