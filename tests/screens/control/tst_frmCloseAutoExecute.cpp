/*
 * Drives the close dialog through a data table and checks which action it reports. Each row clicks
 * radio options in turn, leaves by the button or by closing the window, and then compares the
 * button caption and CloseAction() on the hidden dialog. A separate test checks that Escape leaves
 * the dialog open.
 */
#include "TestMain.h"
#include "screens/control/frmCloseAutoExecute.h"

#include <QPushButton>
#include <QRadioButton>

using namespace Quarn;
using namespace Qt::StringLiterals;

// QTest keeps table cells by meta type, so the enum needs one to serve as a column.
Q_DECLARE_METATYPE(Quarn::CloseAutoExecuteAction)

namespace {

QRadioButton *Option(frmCloseAutoExecute &dialog, int index)
{
    return dialog.findChild<QRadioButton *>(u"optClose(%1)"_s.arg(index));
}

QPushButton *CloseButton(frmCloseAutoExecute &dialog)
{
    return dialog.findChild<QPushButton *>(u"cmdClose"_s);
}

} // namespace

class tst_frmCloseAutoExecute : public QObject
{
    Q_OBJECT

private slots:
    void choices_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<bool>("byCloseControl");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<CloseAutoExecuteAction>("action");
        QTest::newRow("untouched")
            << QList<int>{} << false << "&Shut Down" << CloseAutoExecuteAction::ShutDown;
        QTest::newRow("manual-mode")
            << QList<int>{1} << false << "&Manual Mode" << CloseAutoExecuteAction::ManualMode;
        QTest::newRow("cancel") << QList<int>{1, 2} << false << "&Cancel"
                                << CloseAutoExecuteAction::Cancel;
        // The close control goes back to the schedules, whatever was selected.
        QTest::newRow("close-control")
            << QList<int>{1} << true << "&Cancel" << CloseAutoExecuteAction::Cancel;
    }
    void choices()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(bool, byCloseControl);
        QFETCH(QString, caption);
        QFETCH(CloseAutoExecuteAction, action);
        frmCloseAutoExecute dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), u"CLOSE AUTOEXECUTE"_s);
        QVERIFY(Option(dialog, 0)->isChecked());
        // An empty list leaves option 0 selected, so the untouched row ends in ShutDown.
        for (int index : clicks)
            Option(dialog, index)->click();
        if (byCloseControl)
            dialog.close();
        else
            CloseButton(dialog)->click();
        QVERIFY(dialog.isHidden());
        // Read after closing: the close-control row clicked option 1, yet expects &Cancel here, so
        // closing has to change the caption as well as the action.
        QCOMPARE(CloseButton(dialog)->text(), caption);
        QCOMPARE(dialog.CloseAction(), action);
    }

    void escapeDoesNothing()
    {
        frmCloseAutoExecute dialog;
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
    }
};

QUARN_TEST_MAIN(tst_frmCloseAutoExecute)
#include "tst_frmCloseAutoExecute.moc"
