#include "RecordingHelpViewer.h"
#include "ScreenChecks.h"
#include "ScreenTable.h"
#include "TestMain.h"
#include "printing/HHelper.h"
#include "printing/HelpConstants.h"

#include <QAbstractButton>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// One key on one window and what it must do:
//   "closes"          the window goes;
//   "presses:cmdX"    the key clicks that button (its own work is not run);
//   "help"            the window's help topic is shown;
//   "focus:name"      the focus moves to the control of that name (or whose
//                     name begins so);
//   "hides:name"      the window stays and the control of that name goes;
//   "one default"     afterwards one button at most is the default.
// Before the key the focus goes to the control named in "from", or the button
// named in "click" is clicked first.
struct KeyRow
{
    QString name;
    QString tag;
    QKeyCombination key;
    QString expect;
    QString from = {};
    QString click = {};
};

QList<KeyRow> KeyTable()
{
    return {
        {u"frmLogon"_s, u"enter-logs-in"_s, Qt::Key_Return, u"presses:cmdOK"_s, u"txtPassword"_s},
        {u"frmMenu"_s, u"f1"_s, Qt::Key_F1, u"help"_s},
        {u"frmVQ3"_s, u"f1"_s, Qt::Key_F1, u"help"_s},
        {u"frmVQ3"_s, u"enter-adds"_s, Qt::Key_Return, u"presses:cmdAdd"_s, u"grdVQ3"_s},
        {u"frmVQ3"_s,
         u"enter-in-search"_s,
         Qt::Key_Return,
         u"presses:cmdSearch"_s,
         u"txtVRMSearch"_s},
        {u"frmVQ3"_s, u"esc-closes"_s, Qt::Key_Escape, u"closes"_s, u"grdVQ3"_s},
        {u"frmVQ3"_s, u"esc-cancels-add"_s, Qt::Key_Escape, u"hides:cmdSave"_s, {}, u"cmdAdd"_s},
        {u"frmVQ3"_s, u"add-has-one-default"_s, Qt::Key_Shift, u"one default"_s, {}, u"cmdAdd"_s},
        {u"frmVQ7"_s, u"f1"_s, Qt::Key_F1, u"help"_s},
        {u"frmVQ7"_s,
         u"enter-in-search"_s,
         Qt::Key_Return,
         u"presses:cmdSearch"_s,
         u"txtVRMSearch"_s},
        {u"frmVQ7"_s, u"esc-closes"_s, Qt::Key_Escape, u"closes"_s, u"grdVQ7"_s},
        {u"frmVQ7"_s, u"tab-reaches-detail"_s, Qt::Key_Tab, u"focus:txt"_s, u"grdVQ7"_s},
        {u"frmDEB"_s, u"f1"_s, Qt::Key_F1, u"help"_s},
        {u"frmDEB"_s, u"esc-closes"_s, Qt::Key_Escape, u"closes"_s, u"grdDEB"_s},
        {u"frmAnonymiseVq7"_s, u"esc-cancels"_s, Qt::Key_Escape, u"closes"_s},
        {u"frmEditBlackListVrm"_s,
         u"enter-saves"_s,
         Qt::Key_Return,
         u"presses:cmdOk"_s,
         u"txtReason"_s},
        {u"frmMessage"_s,
         u"tab-reaches-choices"_s,
         Qt::Key_Tab,
         u"focus:optAction"_s,
         u"txtMessage"_s},
        {u"frmMessage"_s,
         u"enter-continues"_s,
         Qt::Key_Return,
         u"presses:cmdContinue"_s,
         u"txtMessage"_s},
        {u"HelpWindow"_s, u"esc-closes"_s, Qt::Key_Escape, u"closes"_s},
        // The Alt letters the captions underline.
        {u"frmMenu"_s, u"alt-e"_s, Qt::ALT | Qt::Key_E, u"presses:cmdEnq"_s},
        {u"frmMenu"_s, u"alt-d"_s, Qt::ALT | Qt::Key_D, u"presses:cmdMaint"_s},
        {u"frmVQ3"_s, u"alt-a"_s, Qt::ALT | Qt::Key_A, u"presses:cmdAdd"_s, u"grdVQ3"_s},
        {u"frmVQ3"_s, u"alt-i"_s, Qt::ALT | Qt::Key_I, u"presses:cmdImport"_s, u"grdVQ3"_s},
        {u"frmVQ3"_s, u"alt-c"_s, Qt::ALT | Qt::Key_C, u"presses:cmdReturn"_s, u"grdVQ3"_s},
        {u"frmVQ7"_s, u"alt-y"_s, Qt::ALT | Qt::Key_Y, u"presses:cmdAnonymise"_s, u"grdVQ7"_s},
        {u"frmVQ7"_s, u"alt-p"_s, Qt::ALT | Qt::Key_P, u"presses:cmdPrint"_s, u"grdVQ7"_s},
        {u"frmDEB"_s, u"alt-e"_s, Qt::ALT | Qt::Key_E, u"presses:cmdExport"_s, u"grdDEB"_s},
        {u"frmDEB"_s, u"alt-c"_s, Qt::ALT | Qt::Key_C, u"presses:cmdReturn"_s, u"grdDEB"_s},
        {u"frmParameters"_s, u"alt-o"_s, Qt::ALT | Qt::Key_O, u"presses:cmdOk"_s},
        {u"frmTransmissionControl"_s, u"alt-c"_s, Qt::ALT | Qt::Key_C, u"presses:cmdReturn"_s},
    };
}

const ScreenRow &Screen(const QString &name)
{
    static const QList<ScreenRow> table = ScreenTable();
    for (const ScreenRow &row : table) {
        if (row.name == name)
            return row;
    }
    qFatal("no row %s", qPrintable(name));
}

QWidget *Child(const QWidget *window, const QString &name)
{
    return window->findChild<QWidget *>(name);
}

int DefaultButtons(const QWidget *window)
{
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    return static_cast<int>(
        std::count_if(buttons.cbegin(), buttons.cend(), [](const QPushButton *button) {
            return button->isVisible() && button->isDefault();
        }));
}

} // namespace

// The keys of each window: Esc, Enter, F1, the Alt letters its captions
// show, and Tab where its order matters.
class tst_ScreenKeys : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LongValueScreens> m_screens;
    std::unique_ptr<RecordingHelpViewer> m_help;
    QTemporaryDir m_folder;

private slots:
    void initTestCase()
    {
        m_screens = std::make_unique<LongValueScreens>();
        m_help = std::make_unique<RecordingHelpViewer>();
        // A help file that is there is enough for the screens to offer help.
        const QString helpFile = m_folder.filePath(u"Quarn.qch"_s);
        QFile file(helpFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        SetProgramHelpFile(helpFile);
    }
    void cleanupTestCase()
    {
        m_help.reset();
        m_screens.reset();
    }
    void cleanup()
    {
        m_screens->CloseEveryWindow();
        m_help->calls.clear();
    }

    void keys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("expect");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("click");
        for (const KeyRow &row : KeyTable())
            QTest::addRow("%s-%s", qPrintable(row.name), qPrintable(row.tag))
                << row.name << row.key << row.expect << row.from << row.click;
    }

    void keys()
    {
        QFETCH(QString, name);
        QFETCH(QKeyCombination, key);
        QFETCH(QString, expect);
        QFETCH(QString, from);
        QFETCH(QString, click);

        const QPointer<QWidget> window = Screen(name).open();
        QVERIFY(window);
        ShowWithin(window, SmallScreen);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        if (!click.isEmpty()) {
            auto *button = qobject_cast<QAbstractButton *>(Child(window, click));
            QVERIFY(button);
            button->click();
            LetMessagesRun();
        }
        if (!from.isEmpty()) {
            QWidget *start = Child(window, from);
            QVERIFY2(start, qPrintable(from));
            start->setFocus(Qt::OtherFocusReason);
        }

        std::unique_ptr<QSignalSpy> pressed;
        if (expect.startsWith(u"presses:"_s)) {
            auto *button = qobject_cast<QAbstractButton *>(Child(window, expect.mid(8)));
            QVERIFY(button);
            // The key's route is checked, not the button's work.
            QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
            pressed = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
        }

        // Through the window, as the window system delivers it.
        QTest::keyClick(window->windowHandle(), key.key(), key.keyboardModifiers());
        LetMessagesRun();

        if (expect == u"closes"_s) {
            QVERIFY(!window || !window->isVisible());
        } else if (pressed) {
            // An Alt letter presses its button as a click shown on screen,
            // which ends a moment later.
            QTRY_COMPARE_WITH_TIMEOUT(pressed->count(), 1, 2000);
        } else if (expect == u"help"_s) {
            QVERIFY(window);
            QCOMPARE(m_help->TopicsShown().size(), 1);
        } else if (expect.startsWith(u"focus:"_s)) {
            QVERIFY(window && window->isVisible());
            const QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QVERIFY2(focus->objectName().startsWith(expect.mid(6)),
                     qPrintable(focus->objectName()));
        } else if (expect.startsWith(u"hides:"_s)) {
            QVERIFY(window && window->isVisible());
            QVERIFY(!Child(window, expect.mid(6))->isVisible());
        } else if (expect == u"one default"_s) {
            QCOMPARE(DefaultButtons(window), 1);
        } else {
            QFAIL(qPrintable(u"unknown expectation "_s + expect));
        }
    }

    void altLettersAreUnique_data()
    {
        QTest::addColumn<QString>("name");
        QStringList names;
        for (const KeyRow &row : KeyTable()) {
            if (!names.contains(row.name))
                names << row.name;
        }
        for (const QString &name : std::as_const(names))
            QTest::newRow(qPrintable(name)) << name;
    }

    // Two controls with one Alt letter make the letter only move the focus.
    void altLettersAreUnique()
    {
        QFETCH(QString, name);
        const QPointer<QWidget> window = Screen(name).open();
        QVERIFY(window);
        ShowWithin(window, SmallScreen);
        const QStringList duplicates = DuplicateAltLetters(window);
        QVERIFY2(duplicates.isEmpty(), qPrintable(duplicates.join(u"; "_s)));
    }
};

QUARN_TEST_MAIN(tst_ScreenKeys)
#include "tst_ScreenKeys.moc"
