/*
 * Tests the shut down dialog: how it opens, which options it offers, how Tab moves through it and
 * which choice it reports. InitialiseForm() takes two flags, for logging off and for returning to
 * automatic execution, and is called before the dialog is shown in each test. The tests then click
 * options and leave by a button, by Escape or by closing the window. The outcome is read from
 * ShutDownMode() on the hidden dialog.
 */
#include "TestMain.h"
#include "screens/control/frmShutDownMode.h"

#include <QPushButton>
#include <QRadioButton>

using namespace Quarn;
using namespace Qt::StringLiterals;

// Lets the enum be a column of the QTest table, whose cells are kept by meta type.
Q_DECLARE_METATYPE(Quarn::ShutDownChoice)

namespace {

QRadioButton *Option(frmShutDownMode &dialog, int index)
{
    return dialog.findChild<QRadioButton *>(u"optCloseDown(%1)"_s.arg(index));
}

QPushButton *Button(frmShutDownMode &dialog, const QString &name)
{
    return dialog.findChild<QPushButton *>(name);
}

} // namespace

class tst_frmShutDownMode : public QObject
{
    Q_OBJECT

private slots:
    void opens()
    {
        frmShutDownMode dialog;
        dialog.InitialiseForm(true, true);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), u"CLOSE"_s);
        QVERIFY(Option(dialog, 0)->isChecked());
        // The trailing space is part of the caption, and the comparison is exact.
        QCOMPARE(Option(dialog, 2)->text(), u"Return to Automatic Execution "_s);
        QCOMPARE(Button(dialog, u"cmdOk"_s)->text(), u"Shut Down"_s);
        QVERIFY(Button(dialog, u"cmdOk"_s)->isDefault());
        // The choice starts as Cancel although option 0 is already checked; only confirming with
        // the button turns the checked option into the result.
        QCOMPARE(dialog.ShutDownMode(), ShutDownChoice::Cancel);
    }

    // Tab goes round the dialog's controls, the checked option among them.
    void tabReachesTheCheckedOption()
    {
        frmShutDownMode dialog;
        dialog.InitialiseForm(true, false);
        dialog.show();
        // Keyboard focus moves only in an active window, so the test waits for it before sending
        // Tab.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        Option(dialog, 1)->click();
        QList<QWidget *> reached;
        for (int i = 0; i < 4; ++i) {
            // Sent to the window rather than to one widget, so that each Tab goes to whichever
            // control has the focus by then.
            QTest::keyClick(dialog.windowHandle(), Qt::Key_Tab);
            reached.append(QApplication::focusWidget());
        }
        QStringList names;
        for (QWidget *w : reached)
            names << (w ? w->objectName() : u"none"_s);
        // The order of the stops is left open; only their presence is checked. The names are
        // listed on failure, with none standing for a moment without focus.
        QVERIFY2(reached.contains(Option(dialog, 1)), qPrintable(names.join(u", "_s)));
        QVERIFY(reached.contains(Button(dialog, u"cmdOk"_s)));
    }

    // Only the choices offered show, one under the other without a gap.
    void offers_data()
    {
        QTest::addColumn<bool>("logOff");
        QTest::addColumn<bool>("returnToAuto");
        QTest::newRow("both") << true << true;
        QTest::newRow("return-only") << false << true;
        QTest::newRow("log-off-only") << true << false;
        QTest::newRow("neither") << false << false;
    }
    void offers()
    {
        QFETCH(bool, logOff);
        QFETCH(bool, returnToAuto);
        frmShutDownMode dialog;
        dialog.InitialiseForm(logOff, returnToAuto);
        dialog.show();
        QVERIFY(Option(dialog, 0)->isVisible());
        QCOMPARE(Option(dialog, 1)->isVisible(), logOff);
        QCOMPARE(Option(dialog, 2)->isVisible(), returnToAuto);
        // Without log off, the return option has to move up into the free place. A second dialog
        // offering both gives the expected height: option 2 here must sit where option 1 sits
        // there.
        if (!logOff && returnToAuto) {
            frmShutDownMode both;
            both.InitialiseForm(true, true);
            both.show();
            QCOMPARE(Option(dialog, 2)->y(), Option(both, 1)->y());
        }
    }

    // The button names the option last clicked; Shut Down confirms the
    // option selected, Cancel, Esc and the close control give Cancel.
    void choices_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QString>("how"); // cmdOk, cmdCancel, escape, close
        QTest::addColumn<QString>("caption");
        QTest::addColumn<ShutDownChoice>("choice");
        // The opening caption has no ampersand. Clicking option 0 after another one gives &Shut
        // Down, as the next row expects, so the two rows differ although the choice is the same.
        QTest::newRow("untouched") << QList<int>{} << "cmdOk"
                                   << "Shut Down" << ShutDownChoice::ShutDown;
        QTest::newRow("log-off-then-shut-down") << QList<int>{1, 0} << "cmdOk"
                                                << "&Shut Down" << ShutDownChoice::ShutDown;
        QTest::newRow("log-off") << QList<int>{1} << "cmdOk"
                                 << "&Log Off" << ShutDownChoice::LogOff;
        QTest::newRow("return") << QList<int>{2} << "cmdOk"
                                << "&Auto Execute" << ShutDownChoice::ReturnToAutoExecute;
        // Cancelling does not touch the caption: it still names the clicked option while the
        // reported choice is Cancel.
        QTest::newRow("cancel") << QList<int>{1} << "cmdCancel"
                                << "&Log Off" << ShutDownChoice::Cancel;
        QTest::newRow("escape") << QList<int>{2} << "escape"
                                << "&Auto Execute" << ShutDownChoice::Cancel;
        QTest::newRow("close-control") << QList<int>{1} << "close"
                                       << "&Log Off" << ShutDownChoice::Cancel;
    }
    void choices()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QString, how);
        QFETCH(QString, caption);
        QFETCH(ShutDownChoice, choice);
        frmShutDownMode dialog;
        dialog.InitialiseForm(true, true);
        dialog.show();
        for (int index : clicks)
            Option(dialog, index)->click();
        // Compared before leaving, so the caption reflects the clicks alone.
        QCOMPARE(Button(dialog, u"cmdOk"_s)->text(), caption);
        if (how == u"escape"_s)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (how == u"close"_s)
            dialog.close();
        else
            Button(dialog, how)->click();
        // Escape closes this dialog, and each other way out must hide it as well before the choice
        // is read.
        QVERIFY(dialog.isHidden());
        QCOMPARE(dialog.ShutDownMode(), choice);
    }
};

QUARN_TEST_MAIN(tst_frmShutDownMode)
#include "tst_frmShutDownMode.moc"
