#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "app/UnattendedStart.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "store/RunErrorEcho.h"

#include <QDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QWindow>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The lines written to standard error, caught for the test's time.
class EchoCatch
{
public:
    EchoCatch()
    {
        SetRunErrorEchoOutput([this](const QString &line) { lines << line; });
    }
    ~EchoCatch() { SetRunErrorEchoOutput({}); }

    QStringList lines;
};

} // namespace

class tst_UnattendedStartGuard : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        ApplicationSettings &settings = ApplicationSettings::Instance();
        settings.SetProgramRunningMode(RunningMode::Undecided);
        settings.SetIsInAutoExecuteModeImmediateExecute(false);
    }

    // A dialog that still opens while nobody is at the screen is not left
    // waiting: it is cancelled and a line says so. A box is a line too.
    void nothingWaitsWhileNobodyIsThere()
    {
        ApplicationSettings &settings = ApplicationSettings::Instance();
        settings.SetIsInAutoExecuteModeImmediateExecute(true);
        settings.SetProgramRunningMode(RunningMode::Automatic);
        EchoCatch echo;
        UnattendedStartGuard guard;
        guard.Engage();

        QDialog dialog;
        dialog.setWindowTitle(u"Browse for Folder"_s);
        // Should the refusal fail, the test ends instead of waiting.
        QTimer::singleShot(30000, &dialog, [&dialog] { dialog.done(QDialog::Accepted); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(AskUser(u"Go on?"_s, QString(), MsgBoxStyle::YesNo, MsgBoxAnswer::No),
                 MsgBoxAnswer::No);

        // A window that waits for nobody does its work off the screen: the
        // window system is never asked to show it, and nothing is said.
        QWidget progress;
        progress.show();
        QVERIFY(progress.isVisible());
        QVERIFY(!progress.windowHandle() || !progress.windowHandle()->isVisible());

        QCOMPARE(echo.lines.size(), 2);
        QVERIFY2(echo.lines.at(0).endsWith(u" Quarn: the window \"Browse for Folder\" was not "
                                           "shown, as nobody is at the screen [answered Cancel]"_s),
                 qPrintable(echo.lines.at(0)));
        QVERIFY2(echo.lines.at(1).endsWith(u" Quarn: Go on? [answered No]"_s),
                 qPrintable(echo.lines.at(1)));
    }

    // Whether anybody sees a start is decided as it begins. On a screen
    // nobody can see (this test's), with nobody answering for a person, every
    // box is a line from the first, before the settings are read and after
    // they say the start is not unattended, so that no start waits on a box.
    // A presenter already in place (the console's) answers as before.
    void boxesOfAStartNobodySeesAreLines()
    {
        EchoCatch echo;
        {
            UnattendedStartGuard guard;
            guard.Begin({});
            QVERIFY(NobodySeesThisStart());
            TellUserError(u"Unable to load the INI file for the program"_s);
            guard.Decide(false);
            TellUserWarning(u"Quarn is already running."_s);
        }
        QVERIFY(!NobodySeesThisStart());
        QCOMPARE(echo.lines.size(), 2);
        QVERIFY2(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Quarn: "
                                    "Unable to load the INI file for the program$"_s)
                     .match(echo.lines.first())
                     .hasMatch(),
                 qPrintable(echo.lines.first()));
        QVERIFY2(echo.lines.at(1).endsWith(u" Quarn: Quarn is already running."_s),
                 qPrintable(echo.lines.at(1)));

        ScriptedMessagePresenter console;
        UnattendedStartGuard guard;
        guard.Begin({});
        QVERIFY(!NobodySeesThisStart());
        TellUserError(u"Unable to load the INI file for the program"_s);
        QCOMPARE(console.Boxes().size(), 1);
        QCOMPARE(echo.lines.size(), 2);
    }

    // A person at the screen gets the dialog.
    void dialogsOpenForAPerson()
    {
        EchoCatch echo;
        UnattendedStartGuard guard;
        guard.Engage();
        QDialog dialog;
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(QDialog::Accepted); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QWidget progress;
        progress.show();
        QVERIFY(progress.windowHandle() && progress.windowHandle()->isVisible());
        QVERIFY(echo.lines.isEmpty());
    }
};

QUARN_TEST_MAIN(tst_UnattendedStartGuard)
#include "tst_UnattendedStartGuard.moc"
