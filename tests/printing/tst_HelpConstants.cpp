/*
 * Checks the help wiring of a form: SetFormHelpContext() gives the form and its Help button a
 * topic id, and a click or F1 then shows that topic. The help file is global state, so a test
 * chooses it with SetProgramHelpFile() before it wires a form, and cleanup() releases it
 * afterwards. Clicks and key presses are sent to a small form, and a RecordingHelpViewer lists the
 * topics asked for.
 */
#include "RecordingHelpViewer.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "foundation/GlobalDeclarations.h"
#include "printing/HHelper.h"
#include "printing/HelpConstants.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// A screen as the forms build it: a text box and a Help button.
struct Screen
{
    explicit Screen(bool withHelpButton = true)
    {
        auto *layout = new QVBoxLayout(&form);
        box = new QLineEdit(&form);
        layout->addWidget(box);
        if (withHelpButton) {
            help = new QPushButton(QStringLiteral("&Help"), &form);
            // SetFormHelpContext() is given the form alone and has to find the button among its
            // children, so this object name must match the one the program's forms use.
            help->setObjectName(QStringLiteral("cmdHelp"));
            layout->addWidget(help);
        }
    }
    // Owns the layout, the text box and the button; the two pointers below merely point into it.
    QWidget form;
    QLineEdit *box = nullptr;
    QPushButton *help = nullptr;
};

} // namespace

class tst_HelpConstants : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_helpFile;

private slots:
    void initTestCase()
    {
        m_helpFile = m_folder.filePath(QStringLiteral("Quarn.qch"));
        QFile file(m_helpFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    void cleanup() { ReleaseGlobals(); }

    void theHelpButtonAndF1ShowTheScreensTopic()
    {
        RecordingHelpViewer viewer;
        ScriptedMessagePresenter boxes;
        SetProgramHelpFile(m_helpFile);
        Screen screen;
        SetFormHelpContext(&screen.form, HelpContext::VehicleEnquiries);
        // A second opening wires nothing twice.
        SetFormHelpContext(&screen.form, HelpContext::VehicleEnquiries);
        QVERIFY(screen.help->isEnabled());
        QCOMPARE(HelpContextId(&screen.form), HelpContext::VehicleEnquiries);
        QCOMPARE(HelpContextId(screen.help), HelpContext::VehicleEnquiries);

        QTest::mouseClick(screen.help, Qt::LeftButton);
        QTest::keyClick(screen.box, Qt::Key_F1);
        // One entry from the click and one from F1. If the second opening had connected the button
        // again, the click would add another.
        QCOMPARE(viewer.TopicsShown(), (QList<qint32>{2000, 2000}));
        QCOMPARE(viewer.calls.at(0).target, m_helpFile + u">Main"_s);

        // A screen whose topic follows a tab or an option changes the button.
        SetHelpContextId(screen.help, HelpContext::ScheduledConnection);
        // F1 reads the id from the button at the time of the press, so the form's own 2000 no
        // longer counts.
        QTest::keyClick(screen.box, Qt::Key_F1);
        QCOMPARE(viewer.TopicsShown().last(), HelpContext::ScheduledConnection);
        QVERIFY(boxes.Boxes().isEmpty());
    }

    void withoutHelpTheButtonIsDisabledAndF1ShowsNothing()
    {
        RecordingHelpViewer viewer;
        ScriptedMessagePresenter boxes;
        SetProgramHelpFile(QString());
        Screen screen;
        // An id left on the button from before must be cleared to 0 when there is no help file.
        SetHelpContextId(screen.help, 77);
        SetFormHelpContext(&screen.form, HelpContext::MainMenu);
        QVERIFY(!screen.help->isEnabled());
        QCOMPARE(HelpContextId(screen.help), 0);
        QCOMPARE(HelpContextId(&screen.form), 0);
        QTest::mouseClick(screen.help, Qt::LeftButton);
        QTest::keyClick(screen.box, Qt::Key_F1);
        // An id set on the button later does not bring help back while there is no file.
        SetHelpContextId(screen.help, HelpContext::AdminUsers);
        QTest::keyClick(screen.box, Qt::Key_F1);
        QVERIFY(viewer.calls.isEmpty());
        QVERIFY(boxes.Boxes().isEmpty());
    }

    // The user editor has no Help button: F1 shows the form's own topic.
    void aFormWithoutAHelpButtonShowsItsOwnTopicOnF1()
    {
        RecordingHelpViewer viewer;
        SetProgramHelpFile(m_helpFile);
        Screen screen(false);
        SetFormHelpContext(&screen.form, HelpContext::EditUser);
        QTest::keyClick(screen.box, Qt::Key_F1);
        QCOMPARE(viewer.TopicsShown(), QList<qint32>{HelpContext::EditUser});
    }

    // F1 belongs to the window it is pressed in: a dialog over a screen is
    // not the screen.
    void f1InAnotherWindowIsNotTheScreens()
    {
        RecordingHelpViewer viewer;
        SetProgramHelpFile(m_helpFile);
        Screen screen;
        SetFormHelpContext(&screen.form, HelpContext::MainMenu);
        // The dialog is a child of the form but a window of its own, and an unused key press goes
        // up through the parents no further than the window.
        QDialog dialog(&screen.form);
        auto *box = new QLineEdit(&dialog);
        QTest::keyClick(box, Qt::Key_F1);
        QVERIFY(viewer.calls.isEmpty());
    }

    void afterLogOffTheNextScreenStillHasHelp()
    {
        RecordingHelpViewer viewer;
        SetProgramHelpFile(m_helpFile);
        ReleaseHelp();
        Screen screen;
        SetFormHelpContext(&screen.form, HelpContext::MainMenu);
        QVERIFY(screen.help->isEnabled());
        QTest::keyClick(screen.box, Qt::Key_F1);
        QCOMPARE(viewer.TopicsShown(), QList<qint32>{HelpContext::MainMenu});
    }

    void contextIdsAreUniqueAndAscending()
    {
        const QList<qint32> &ids = HelpContextIds();
        // The screens' sixteen, and the five steps of the set-up wizard.
        QCOMPARE(ids.size(), 21);
        // The strict comparison covers both claims: an equal neighbour fails just as a smaller one
        // does.
        for (qsizetype i = 1; i < ids.size(); ++i)
            QVERIFY(ids.at(i - 1) < ids.at(i));
        QCOMPARE(HelpKeywordId(HelpContext::AdminQuarnClient), QStringLiteral("7060"));
    }
};

QUARN_TEST_MAIN(tst_HelpConstants)
#include "tst_HelpConstants.moc"
