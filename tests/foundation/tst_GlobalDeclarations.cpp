/*
 * Checks the state that one process shares: the running mode and its name, the callbacks that
 * release global objects, and the flags of an unattended run. ApplicationSettings is a single
 * instance and the callbacks sit in one table, so a test's changes would reach the next test if
 * cleanup did not undo them. The settings file lies in a temporary folder named by an environment
 * variable, which is set before the first test asks for the file. Tests of the flags write
 * Options, then call Load, then apply the switches, so that the switches are laid over what the
 * file says.
 */
#include "TestMain.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/GlobalDeclarations.h"
#include "foundation/IProperty.h"
#include "foundation/VRM.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// What start-up does with the switches of its command line.
void ApplySwitches(ApplicationSettings &settings, bool autostart, bool immediate)
{
    // A setter runs only for a switch that is given. Passing the bool straight through would turn
    // off a flag that Load had just taken from the file.
    if (autostart)
        settings.SetIsInAutoExecuteMode(true);
    // This does not turn on the auto-execute flag as well: the row "immediate-alone" ends with
    // autoExecute false and immediateExecute true.
    if (immediate)
        settings.SetIsInAutoExecuteModeImmediateExecute(true);
    // Either switch is enough for the bypass, while the word AutoExecute in the file is not:
    // "autoexecute-alone" ends without it, "autostart-adds-bypass" with it.
    if (autostart || immediate)
        settings.SetBypassLogonSecurity(true);
}

} // namespace

class tst_GlobalDeclarations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, so none of them runs without its
        // folder.
        QVERIFY(m_dir.isValid());
        qputenv("QUARN_PROGRAM_FOLDER", m_dir.path().toUtf8());
    }

    // Qt Test calls this after each test function and each data row, also after a failed one.
    void cleanup()
    {
        // The callbacks of the tests capture local lists by reference. One left registered would
        // write to a list that no longer exists when a later test calls ReleaseGlobals, so an
        // empty callback takes its place.
        for (auto object : {GlobalObject::LoggedOnUser,
                            GlobalObject::DatabaseConnection,
                            GlobalObject::HelpFrontEnd})
            RegisterGlobalRelease(object, {});
        // The next Instance() then starts from defaults, which runningModeName needs: it expects
        // an empty name before it has set a mode.
        ApplicationSettings::ReleaseInstance();
        QFile::remove(ProgramSettingsFile());
    }

    void runningModeName_data()
    {
        // The mode travels as an int so that a row can also hold 4, which has no name and must
        // give an empty text just as 0 does.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::newRow("undecided") << 0 << "";
        QTest::newRow("interactive") << 1 << "Interactive";
        QTest::newRow("automatic") << 2 << "Automatic";
        QTest::newRow("setup") << 3 << "Setup";
        QTest::newRow("unknown") << 4 << "";
    }

    void runningModeName()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QCOMPARE(RunningModeName(), QString());
        ApplicationSettings::Instance().SetProgramRunningMode(static_cast<RunningMode>(mode));
        QCOMPARE(RunningModeName(), name);
    }

    void displayNames()
    {
        // The position in the list is the action number, so 0 must give "Cancelled" and 4 the last
        // text. The numbers just outside, 5 and -1, give an empty text.
        const QStringList actions{u"Cancelled"_s,
                                  u"Continue"_s,
                                  u"Continue but skip this enquiry"_s,
                                  u"Continue always"_s,
                                  u"Continue but skip all enquiries with error"_s};
        for (int action = 0; action < actions.size(); ++action)
            QCOMPARE(ImportErrorActionName(action), actions.at(action));
        QCOMPARE(ImportErrorActionName(5), QString());
        QCOMPARE(ImportErrorActionName(-1), QString());

        // Both ends of this list are empty on purpose: types 0 and 5 have no name, types 1 to 4
        // do.
        const QStringList types{
            u""_s, u"CSV"_s, u"Tab delimited"_s, u"Fixed length fields"_s, u"Bespoke"_s, u""_s};
        for (int type = 0; type < types.size(); ++type)
            QCOMPARE(ImportFileTypeName(type), types.at(type));
    }

    // The callbacks are registered in the reverse of the expected order, which shows that
    // ReleaseGlobals sets the order itself. The sequence proved here is user, database, settings,
    // help, and the VRM object last.
    void releaseGlobalsInOrder()
    {
        QStringList released;
        // Called only to bring the object into being. The help callback checks that it is still
        // there, and the end of the test that it has gone.
        GlobalVRM();
        RegisterGlobalRelease(GlobalObject::HelpFrontEnd, [&] {
            QVERIFY(GlobalVRMExists());
            // The settings are already released when help goes, so Instance() makes a new one
            // whose test mode is false and "help" is logged. The line below drops that new
            // instance again.
            released << (ApplicationSettings::Instance().RunInTestMode()
                             ? u"help after settings kept"_s
                             : u"help"_s);
            ApplicationSettings::ReleaseInstance();
        });
        // The database goes while the settings still exist, so it reads the true set before the
        // release.
        RegisterGlobalRelease(GlobalObject::DatabaseConnection, [&] {
            released << (ApplicationSettings::Instance().RunInTestMode() ? u"database"_s
                                                                         : u"settings gone"_s);
        });
        // A second registration for the same object replaces the first, so "replaced" must not
        // turn up in the list.
        RegisterGlobalRelease(GlobalObject::LoggedOnUser, [&] { released << u"replaced"_s; });
        RegisterGlobalRelease(GlobalObject::LoggedOnUser, [&] { released << u"user"_s; });
        // Marks this very instance: a later one starts with false, so the flag tells whether the
        // settings were released in between.
        ApplicationSettings::Instance().SetRunInTestMode(true);
        ReleaseGlobals();
        QCOMPARE(released, (QStringList{u"user"_s, u"database"_s, u"help"_s}));
        QVERIFY(!GlobalVRMExists());
        QVERIFY(!ApplicationSettings::Instance().RunInTestMode());

        released.clear();
        RegisterGlobalRelease(GlobalObject::HelpFrontEnd, {});
        // Callbacks stay registered after a release, so user and database run again. The settings
        // are now an unmarked instance, hence "settings gone", and the empty help callback is
        // passed over.
        ReleaseGlobals();
        QCOMPARE(released, (QStringList{u"user"_s, u"settings gone"_s}));
    }

    // A callback that throws does not keep the later ones from running. ReleaseGlobals raises the
    // first failure once all is released; the database's own failure does not reach the caller.
    void everyObjectIsReleasedDespiteAFailure()
    {
        QStringList released;
        RegisterGlobalRelease(GlobalObject::LoggedOnUser, [] {
            throw AppError(AppErrorOffset::General, QStringLiteral("user would not go"));
        });
        RegisterGlobalRelease(GlobalObject::DatabaseConnection, [&] {
            released << u"database"_s;
            throw AppError(AppErrorOffset::General, QStringLiteral("database would not go"));
        });
        RegisterGlobalRelease(GlobalObject::HelpFrontEnd, [&] { released << u"help"_s; });
        ApplicationSettings::Instance().SetRunInTestMode(true);
        GlobalVRM();
        try {
            ReleaseGlobals();
            QFAIL("the first failure must be raised");
        } catch (const AppError &error) {
            QCOMPARE(error.Description(), QStringLiteral("user would not go"));
        }
        QCOMPARE(released, (QStringList{u"database"_s, u"help"_s}));
        // No callback drops the settings in this test, so ReleaseGlobals must have done it itself,
        // in spite of the two failures.
        QVERIFY(!ApplicationSettings::Instance().RunInTestMode());
        QVERIFY(!GlobalVRMExists());
    }

    // The unattended-run flags as the settings file and the switches set them.
    void unattendedFlags_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<bool>("immediate");
        QTest::addColumn<bool>("autoExecute");
        QTest::addColumn<bool>("immediateExecute");
        QTest::addColumn<bool>("bypass");

        QTest::newRow("nothing") << "" << false << false << false << false << false;
        // The words count in any case, in any order and with mixed separators.
        QTest::newRow("all-three-any-case") << "bypasslogonsecurity;IMMEDIATEEXECUTION autoexecute"
                                            << false << false << true << true << true;
        // The words are found inside longer text too, so no separator is needed.
        QTest::newRow("run-together") << "xAutoExecuteImmediateExecutionBypassLogonSecurityx"
                                      << false << false << true << true << true;
        // Without AutoExecute the other two words have no effect.
        QTest::newRow("without-autoexecute") << "ImmediateExecution,BypassLogonSecurity" << false
                                             << false << false << false << false;
        QTest::newRow("autoexecute-alone")
            << "AutoExecute" << false << false << true << false << false;
        QTest::newRow("autostart-adds-bypass")
            << "AutoExecute" << true << false << true << false << true;
        QTest::newRow("autostart-alone") << "" << true << false << true << false << true;
        QTest::newRow("immediate-alone") << "" << false << true << false << true << true;
    }

    void unattendedFlags()
    {
        QFETCH(QString, options);
        QFETCH(bool, autostart);
        QFETCH(bool, immediate);
        QFETCH(bool, autoExecute);
        QFETCH(bool, immediateExecute);
        QFETCH(bool, bypass);
        IProperty file;
        // No location is set, so this writes the program's own settings file, the one that Load
        // reads. It has to come before Load.
        file.SetProperty(QStringLiteral("Options"), options, QStringLiteral("System"));
        ApplicationSettings &settings = ApplicationSettings::Instance();
        settings.Load();
        ApplySwitches(settings, autostart, immediate);
        QCOMPARE(settings.IsInAutoExecuteMode(), autoExecute);
        QCOMPARE(settings.IsInAutoExecuteModeImmediateExecute(), immediateExecute);
        QCOMPARE(settings.BypassLogonSecurity(), bypass);
        // "/immediate" alone runs unattended yet counts as interactive
        QCOMPARE(settings.IsInInteractiveMode(), !autoExecute);
    }

    void leavingAndReturningToTheUnattendedRun()
    {
        IProperty file;
        file.SetProperty(QStringLiteral("Options"),
                         QStringLiteral("AutoExecute ImmediateExecution"),
                         QStringLiteral("System"));
        ApplicationSettings &settings = ApplicationSettings::Instance();
        settings.Load();
        // Options lacks BypassLogonSecurity here, so the bypass checked further down comes from
        // the autostart switch alone.
        ApplySwitches(settings, true, false);
        settings.SetProgramRunningMode(RunningMode::Automatic);
        QCOMPARE(RunningModeName(), QStringLiteral("Automatic"));

        // the unattended screen's Exit
        settings.SetIsInAutoExecuteMode(false);
        // Leaving clears the two execute flags but not the bypass, which stays on for the
        // interactive session.
        settings.SetIsInAutoExecuteModeImmediateExecute(false);
        settings.SetCameFromAutoExecute(true);
        settings.SetProgramRunningMode(RunningMode::Interactive);
        QVERIFY(settings.IsInInteractiveMode());
        QVERIFY(settings.BypassLogonSecurity());

        // the main menu's return to automatic execution
        settings.SetCameFromAutoExecute(false);
        // Only this flag is set again. Immediate execution stays off although Options still names
        // it, because the file has not been read since.
        settings.SetIsInAutoExecuteMode(true);
        QVERIFY(!settings.IsInAutoExecuteModeImmediateExecute());
        QVERIFY(!settings.IsInInteractiveMode());

        // a second Load (a settings reload, the take-over of a predecessor)
        // keeps what the switches and the screens set: Options no longer ask
        // for the unattended run, yet the run goes on unattended
        file.SetProperty(QStringLiteral("Options"), QString(), QStringLiteral("System"));
        settings.Load();
        QVERIFY(settings.IsInAutoExecuteMode());
        QVERIFY(!settings.IsInAutoExecuteModeImmediateExecute());
        QVERIFY(settings.BypassLogonSecurity());
        QCOMPARE(settings.ProgramRunningMode(), RunningMode::Interactive);
        QVERIFY(!settings.CameFromAutoExecute());

        // Unlike Load, a release discards the instance, so the mode falls back to Undecided and
        // its name to empty.
        ReleaseGlobals();
        QCOMPARE(ApplicationSettings::Instance().ProgramRunningMode(), RunningMode::Undecided);
        QCOMPARE(RunningModeName(), QString());
    }

private:
    // Has to outlive the tests, since the environment variable points to it; the folder is deleted
    // with this object.
    QTemporaryDir m_dir;
};

QUARN_TEST_GUILESS_MAIN(tst_GlobalDeclarations)
#include "tst_GlobalDeclarations.moc"
