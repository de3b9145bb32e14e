/*
 * Tests the settings object against real INI files in a temporary folder: what Load reads, which
 * defaults fill the gaps, what Apply writes or removes, and how edits are tracked. Before each
 * test, init points the program folder at that directory and removes the settings file, so a test
 * that needs one copies a fixture or writes its own text. The usual path is Load, some setters,
 * then Apply, after which the file's bytes or the getters of a freshly loaded object are compared.
 * The printing, folder and other blocks of the V2 group, the enciphered password and the DebugMode
 * flags have tests of their own.
 */
#include "FileContents.h"
#include "TestMain.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/IProperty.h"
#include "platform/ProgramFolder.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// The build supplies the folder as a string literal macro. The closing slash lets the tests append
// a bare file name.
const QString Fixtures = QStringLiteral(QUARN_TEST_DATA_DIR "/ApplicationSettings/");

} // namespace

class tst_ApplicationSettings : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before each test function and again before each data row, so rows do not
    // see each other's settings file.
    void init()
    {
        QVERIFY(m_dir.isValid());
        qputenv("QUARN_PROGRAM_FOLDER", m_dir.path().toUtf8());
        // The path is asked for only after the variable is set, because the settings file has to
        // lie in the test's folder and not in a real program folder.
        m_own = ProgramSettingsFile();
        // The result is ignored because there is often nothing to remove. A leftover file would
        // make the QFile::copy calls below fail, since QFile::copy does not overwrite.
        QFile::remove(m_own);
    }

    // Runs after a failed test too, so the program-wide object never carries values into the next
    // one. Most tests do not create it, so this is often called with nothing to release.
    void cleanup() { ApplicationSettings::ReleaseInstance(); }

    void loadsEveryKey()
    {
        // Many values in this fixture differ from the defaults listed in
        // missingFileGivesTheDefaults, so a key that Load passed over would show. FastPrint is off
        // here and on by default, LogFilter is 1023 against 959.
        QVERIFY(QFile::copy(Fixtures + QStringLiteral("full.INI"), m_own));
        ApplicationSettings s;
        s.Load();
        QVERIFY(!s.IsNew());
        QVERIFY(!s.IsDirty());
        QVERIFY(!s.BeenApplied());

        // The mode getters that follow are derived from the words in this one text. With
        // AutoExecute among them the program is not in interactive mode, whereas the empty default
        // text gives interactive mode.
        QCOMPARE(s.RunOptions(),
                 QStringLiteral("AutoExecute, ImmediateExecution, BypassLogonSecurity"));
        QVERIFY(s.IsInAutoExecuteMode());
        QVERIFY(s.IsInAutoExecuteModeImmediateExecute());
        QVERIFY(s.BypassLogonSecurity());
        QVERIFY(!s.IsInInteractiveMode());
        // The third character turns on SkipVRMFormatValidation. The dash in seventh place opens
        // the four flags after it, of which the eighth is WriteCommsToFile and the eleventh
        // AllowMultipleInstances.
        QCOMPARE(s.DebugMode(), QStringLiteral("NNYNNN-YYYY"));
        QVERIFY(s.SkipVRMFormatValidation());
        QVERIFY(s.WriteCommsToFile());
        QVERIFY(s.AllowMultipleInstances());
        QCOMPARE(s.ImportFileType(), QStringLiteral("CSV"));
        QCOMPARE(s.ExportFileType(), QStringLiteral("OUT"));
        QVERIFY(s.BespokeImportFormat());
        QCOMPARE(s.RemoveNonResponsesAction(), QStringLiteral("YES"));
        QVERIFY(s.AutomateImport());
        QCOMPARE(s.HardCopyResponseCode(), QStringLiteral("NONE"));
        QCOMPARE(s.CipherKey(), QStringLiteral("B"));
        QCOMPARE(s.ScrambleKey(), QStringLiteral("0123456789ABCDEF"));
        QCOMPARE(s.AutoExecutePassword(), QStringLiteral("Sched0ler1"));

        QCOMPARE(s.ImportDataPath(), QStringLiteral("C:\\Oxa\\Import"));
        QCOMPARE(s.ExportDataPath(), QStringLiteral("C:\\Oxa\\Export"));
        QVERIFY(!s.FastPrint());
        QCOMPARE(s.FontReduce(), 2);
        QCOMPARE(s.AutoImportPath(), QStringLiteral("C:\\Oxa\\AutoIn"));
        QCOMPARE(s.AutoExportPath(), QStringLiteral("C:\\Oxa\\AutoOut"));
        QCOMPARE(s.DuplicateNumberOfDays(), 14);
        QVERIFY(s.DuplicatesToPrint());
        QVERIFY(s.DuplicatesToFile());
        QCOMPARE(s.DuplicateReportPath(), QStringLiteral("C:\\Oxa\\Dups"));
        // The value is a QVariant, holding a date and time when the text could be read as one. An
        // entry that is missing or unreadable gives an invalid QVariant instead.
        QCOMPARE(s.TimeOfLastDuplicate(), QVariant(QDateTime(QDate(2016, 6, 13), QTime(9, 5))));
        QCOMPARE(s.Schedule0Time(), QStringLiteral("07:30"));
        QCOMPARE(s.Schedule1Time(), QStringLiteral("16:45"));
        QCOMPARE(s.ReceiveFromTime(), QStringLiteral("08:00"));
        QCOMPARE(s.ReceiveToTime(), QStringLiteral("18:00"));
        QCOMPARE(s.ReceiveInterval(), QStringLiteral("30"));
        QCOMPARE(s.SendFromTime(), QStringLiteral("08:15"));
        QCOMPARE(s.SendToTime(), QStringLiteral("17:45"));
        QCOMPARE(s.SendInterval(), QStringLiteral("15"));
        QCOMPARE(s.MaintenanceTime(), QStringLiteral("23:00"));

        QCOMPARE(s.Database(), QStringLiteral("D:\\Shared\\Quarn.MDB"));
        QVERIFY(s.ForceRepair());
        QVERIFY(!s.AutoCompact());
        QVERIFY(!s.AutoMaintenance());
        QCOMPARE(s.V2UpgradeResult(), 2);
        QCOMPARE(s.LogFilter(), 1023);
        QCOMPARE(s.ProgramInstallMode(), InstallMode::Server);
        QCOMPARE(s.V2InstallPath(), QStringLiteral("C:\\Oxa"));
        QVERIFY(s.ExplicitExportSequence());
        QVERIFY(s.SkipFullCustomerNameExport());
        QVERIFY(s.Skip10YearDOECheck());
        QCOMPARE(s.QuarnHost(), QStringLiteral("https://quarn.example/service"));
        QCOMPARE(s.QuarnTimeOutSecs(), 300);
        QVERIFY(s.VerboseConnectionLogging());
        QVERIFY(!s.HighlightSelText());
        QCOMPARE(s.VQ7SearchRecievedInLastDays(), QStringLiteral("7"));
    }

    void missingFileGivesTheDefaults()
    {
        ApplicationSettings s;
        // Set before Load on purpose, so that the last check of this test can tell whether Load
        // resets it.
        s.SetRunInTestMode(true);
        s.Load();
        QVERIFY(s.IsNew());
        // Load only reads: it must not create the file it did not find.
        QVERIFY(!QFile::exists(m_own));
        QCOMPARE(s.DebugMode(), QStringLiteral("NNNNNNNNN"));
        QCOMPARE(s.ImportFileType(), QStringLiteral("IMP"));
        QCOMPARE(s.ExportFileType(), QStringLiteral("EXP"));
        QVERIFY(s.FastPrint());
        QCOMPARE(s.LogFilter(), 959);
        QCOMPARE(s.RemoveNonResponsesAction(), QStringLiteral("PROMPT"));
        QCOMPARE(s.Database(), QStringLiteral("+Quarn.MDB"));
        QCOMPARE(s.Schedule0Time(), QStringLiteral("08:00"));
        QCOMPARE(s.Schedule1Time(), QStringLiteral("15:00"));
        QCOMPARE(s.QuarnTimeOutSecs(), 120);
        QCOMPARE(s.HardCopyResponseCode(), QStringLiteral("1"));
        QVERIFY(s.HighlightSelText());
        QCOMPARE(s.ProgramInstallMode(), InstallMode::NotChosen);
        QVERIFY(!s.TimeOfLastDuplicate().isValid());
        QCOMPARE(s.AutoExecutePassword(), QString());
        QCOMPARE(s.Cipher().CipherAlphabet(), VCipher::DefaultAlphabet());
        QCOMPARE(s.ScrambleKey(), DefaultScrambleKey());
        QCOMPARE(s.CipherKey(), VCipher::DefaultKey());
        // These texts have no default of their own. QCOMPARE treats a null and an empty QString as
        // equal, so either passes.
        for (const QString &empty : {s.RunOptions(),
                                     s.ImportDataPath(),
                                     s.ExportDataPath(),
                                     s.AutoImportPath(),
                                     s.AutoExportPath(),
                                     s.DuplicateReportPath(),
                                     s.VQ7SearchRecievedInLastDays(),
                                     s.ReceiveFromTime(),
                                     s.ReceiveToTime(),
                                     s.ReceiveInterval(),
                                     s.SendFromTime(),
                                     s.SendToTime(),
                                     s.SendInterval(),
                                     s.MaintenanceTime(),
                                     s.QuarnHost(),
                                     s.V2InstallPath()})
            QCOMPARE(empty, QString());
        QCOMPARE(s.FontReduce(), 0);
        QCOMPARE(s.V2UpgradeResult(), 0);
        QCOMPARE(s.DuplicateNumberOfDays(), 0);
        QVERIFY(!s.BespokeImportFormat() && !s.AutomateImport() && !s.DuplicatesToPrint()
                && !s.DuplicatesToFile() && !s.VerboseConnectionLogging() && !s.ForceRepair()
                && !s.ExplicitExportSequence() && !s.SkipFullCustomerNameExport()
                && !s.Skip10YearDOECheck());
        QVERIFY(s.IsInInteractiveMode());
        QVERIFY(s.RunInTestMode()); // Load leaves the run-time members alone
    }

    // A new file shows exactly which keys Apply writes and in which order;
    // those at their default that Apply removes are absent.
    void applyWritesItsKeysInOrder()
    {
        ApplicationSettings s;
        s.Load();
        // Database is compared without regard to case, so going straight from the default
        // +Quarn.MDB to +QUARN.mdb would not count as a change and Apply would write nothing. The
        // detour through another value sets the mark, and the new spelling is then kept.
        s.SetDatabase(QStringLiteral("elsewhere"));
        s.SetDatabase(QStringLiteral("+QUARN.mdb"));
        QVERIFY(s.IsDirty());
        s.Apply();
        // DebugMode, LogFilter and the others shown here are written even at their default.
        // Options, ImportFileType and QuarnHost, for example, are at their default too but do not
        // appear.
        QCOMPARE(FileContents(m_own),
                 QByteArray("[System]\n"
                            "DebugMode=NNNNNNNNN\n"
                            "\n"
                            "[Database]\n"
                            "Database=+QUARN.mdb\n"
                            "ForceRepair=No\n"
                            "\n"
                            "[QuarnClient]\n"
                            "LogFilter=959\n"
                            "V2UpgradeResult=0\n"
                            "ProgramInstallMode=0\n"
                            "\n"
                            "[GUI]\n"
                            "HighlightSelText=Yes\n"
                            "\n"
                            "[QuarnServer]\n"
                            "QuarnTimeOutSecs=120\n"));
        QVERIFY(!s.IsDirty());
        QVERIFY(!s.IsNew());
        QVERIFY(s.BeenApplied());
        // Masking with the two read bits and expecting nothing left means that neither the group
        // nor others may read the file.
        QCOMPARE(QFile::permissions(m_own) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
    }

    void applyRewritesAnEditedFile()
    {
        QVERIFY(QFile::copy(Fixtures + QStringLiteral("full.INI"), m_own));
        ApplicationSettings s;
        s.Load();
        // Each setter moves a value away from what full.INI holds, and some of them move it to the
        // default, so the expected file shows both rewritten and removed keys.
        s.SetRunOptions(QStringLiteral("AutoExecute"));
        s.SetDebugMode(QStringLiteral("NNNNNNNNN"));
        s.SetDatabase(QStringLiteral("+Data\\Quarn.MDB"));
        s.SetForceRepair(false);
        s.SetV2InstallPath(QString());
        s.SetLogFilter(959);
        s.SetV2UpgradeResult(1);
        s.SetProgramInstallMode(InstallMode::Client);
        s.SetHighlightSelText(true);
        s.SetVQ7SearchRecievedInLastDays(QString());
        s.SetHardCopyResponseCode(QStringLiteral("2"));
        s.SetQuarnHost(QStringLiteral("https://other.example"));
        s.Apply();
        QCOMPARE(FileContents(m_own), FileContents(Fixtures + QStringLiteral("applied.INI")));

        // A second object reads the file afresh, so the values below come from what Apply wrote
        // and not from memory.
        ApplicationSettings again;
        again.Load();
        QCOMPARE(again.RunOptions(), s.RunOptions());
        QCOMPARE(again.DebugMode(), s.DebugMode());
        QCOMPARE(again.Database(), s.Database());
        QCOMPARE(again.ForceRepair(), false);
        QCOMPARE(again.V2InstallPath(), QString());
        QCOMPARE(again.LogFilter(), 959);
        QCOMPARE(again.V2UpgradeResult(), 1);
        QCOMPARE(again.ProgramInstallMode(), InstallMode::Client);
        QCOMPARE(again.HighlightSelText(), true);
        QCOMPARE(again.VQ7SearchRecievedInLastDays(), QString());
        QCOMPARE(again.QuarnHost(), QStringLiteral("https://other.example"));
        // The 2 given to the setter is not saved: Apply leaves this key as the file had it, so
        // NONE from full.INI comes back.
        QCOMPARE(again.HardCopyResponseCode(), QStringLiteral("NONE"));
        // Keys that were not changed must survive the rewrite with the values they had in
        // full.INI.
        QCOMPARE(again.ImportFileType(), QStringLiteral("CSV"));
        QCOMPARE(again.AutomateImport(), true);
        QCOMPARE(again.QuarnTimeOutSecs(), 300);
        QCOMPARE(again.AutoExecutePassword(), QStringLiteral("Sched0ler1"));
    }

    // The file Apply leaves behind, byte for byte, for a new file and for
    // files that hold every key away from or at its default. "mark" changes a
    // value and sets it back, "others" gives every setter a value away from
    // both the default and every-key.INI's, "defaults" sets each back to its
    // default.
    void appliedFileIsByteForByte_data()
    {
        // An empty start means that no file exists before Load. The expected column names a
        // fixture that holds the whole file after Apply.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("defaults-new-file") << ""
                                           << "mark"
                                           << "applied-defaults.INI";
        QTest::newRow("others-new-file") << ""
                                         << "others"
                                         << "applied-others-new.INI";
        QTest::newRow("every-key-kept") << "every-key.INI"
                                        << "mark"
                                        << "applied-every-key.INI";
        QTest::newRow("every-key-others") << "every-key.INI"
                                          << "others"
                                          << "applied-every-key-others.INI";
        QTest::newRow("every-key-defaults") << "every-key.INI"
                                            << "defaults"
                                            << "applied-every-key-defaults.INI";
        // Here the file spells out the defaults itself, so the row shows which of those entries
        // Apply keeps and which it takes out.
        QTest::newRow("defaults-spelled-out") << "every-key-at-default.INI"
                                              << "mark"
                                              << "applied-at-default.INI";
    }

    void appliedFileIsByteForByte()
    {
        QFETCH(QString, start);
        QFETCH(QString, changes);
        QFETCH(QString, expected);
        if (!start.isEmpty())
            QVERIFY(QFile::copy(Fixtures + start, m_own));
        ApplicationSettings s;
        s.Load();
        if (changes == QLatin1String("mark")) {
            // The loaded value is remembered because it differs between the starting files.
            // Setting it back does not clear the change mark, so Apply still writes, with the
            // values as they were loaded.
            const QString database = s.Database();
            s.SetDatabase(QStringLiteral("elsewhere"));
            s.SetDatabase(database);
        } else if (changes == QLatin1String("others")) {
            // Setters such as SetQuarnHost and SetSkip10YearDOECheck do not mark the object as
            // changed by themselves. Their values reach the file because other setters in this
            // block do.
            s.SetRunOptions(QStringLiteral("AutoExecute, BypassLogonSecurity"));
            s.SetDebugMode(QStringLiteral("NNNNNN-YNNN"));
            s.SetDatabase(QStringLiteral("+Data/Other.MDB"));
            s.SetForceRepair(true);
            s.SetV2InstallPath(QStringLiteral("/opt/Oxa"));
            s.SetLogFilter(1023);
            s.SetV2UpgradeResult(1);
            s.SetProgramInstallMode(InstallMode::Client);
            s.SetHighlightSelText(false);
            s.SetVQ7SearchRecievedInLastDays(QStringLiteral("14"));
            s.SetQuarnHost(QStringLiteral("https://other.example/q"));
            s.SetHardCopyResponseCode(QStringLiteral("7"));
            s.SetSkip10YearDOECheck(true);
        } else {
            // Any other text in the changes column lands here, which in the table is only
            // "defaults".
            s.SetRunOptions(QString());
            s.SetDebugMode(QStringLiteral("NNNNNNNNN"));
            s.SetDatabase(QStringLiteral("+Quarn.MDB"));
            s.SetForceRepair(false);
            s.SetV2InstallPath(QString());
            s.SetLogFilter(959);
            s.SetV2UpgradeResult(0);
            s.SetProgramInstallMode(InstallMode::NotChosen);
            s.SetHighlightSelText(true);
            s.SetVQ7SearchRecievedInLastDays(QString());
            s.SetQuarnHost(QString());
            s.SetHardCopyResponseCode(QStringLiteral("1"));
            s.SetSkip10YearDOECheck(false);
        }
        // Apply writes nothing for an unchanged object, so without the mark the comparison below
        // would look at an untouched or missing file.
        QVERIFY(s.IsDirty());
        s.Apply();
        QCOMPARE(FileContents(m_own), FileContents(Fixtures + expected));
    }

    void keysAtTheirDefaultAreRemoved()
    {
        // The entries exp and prompt are the defaults EXP and PROMPT in small letters. They must
        // be recognised as defaults regardless of case and removed.
        WriteFileContents(
            m_own,
            "[System]\nImportFileType=CSV\nExportFileType=exp\nRemoveNonResponses=prompt\n"
            "AutomateImport=Yes\nBespokeImportFormat=No\nOptions=x\n");
        ApplicationSettings s;
        s.Load();
        QCOMPARE(s.ExportFileType(), QStringLiteral("exp"));
        // Changing Options from x to empty does two jobs: it marks the object as changed and it
        // makes Options a key to remove.
        s.SetRunOptions(QString());
        s.Apply();
        IProperty file;
        file.SetDefaultGroup(QStringLiteral("System"));
        // The two entries away from their default keep their places, and DebugMode, which the file
        // lacked, is added at the end. ExportFileType, RemoveNonResponses, BespokeImportFormat and
        // Options are gone.
        QCOMPARE(file.GetAllItems(QStringLiteral("System")),
                 QStringLiteral("ImportFileType,AutomateImport,DebugMode"));
        QCOMPARE(file.GetProperty(QStringLiteral("AutomateImport")), QStringLiteral("Yes"));

        WriteFileContents(m_own, "[System]\nImportFileType=imp\nAutomateImport=No\nDebugMode=\n");
        s.Load();
        // An entry that is present but empty loads as empty, not as the default, and every flag
        // read from it is off.
        QCOMPARE(s.DebugMode(), QString());
        QVERIFY(!s.SkipVRMFormatValidation() && !s.WriteCommsToFile() && !s.SchedulerTestMode());
        s.SetRunOptions(QStringLiteral("changed"));
        s.Apply();
        // An empty DebugMode takes the key out instead of writing it, so only Options remains. The
        // Load that follows therefore finds no DebugMode and gives the nine N's again.
        QCOMPARE(file.GetAllItems(QStringLiteral("System")), QStringLiteral("Options"));
        s.Load();
        QCOMPARE(s.ImportFileType(), QStringLiteral("IMP"));
        QCOMPARE(s.DebugMode(), QStringLiteral("NNNNNNNNN"));
        QVERIFY(!s.AutomateImport());
    }

    void changeTracking()
    {
        ApplicationSettings s;
        s.Load();
        // None of these four calls marks the object as changed: the database name differs from the
        // default only in case, and the other three setters do not count as edits.
        s.SetDatabase(QStringLiteral("+QUARN.MDB"));
        s.SetQuarnHost(QStringLiteral("https://host.example"));
        s.SetSkip10YearDOECheck(true);
        s.SetProgramRunningMode(RunningMode::Interactive);
        QVERIFY(!s.IsDirty());
        // With no change marked, Apply returns without creating the file, and the object still
        // counts as new.
        s.Apply();
        QVERIFY(!QFile::exists(m_own));
        QVERIFY(s.IsNew());

        s.SetLogFilter(1);
        QVERIFY(s.IsDirty());
        // Going back to the loaded value does not clear the mark, because the mark records that a
        // change was made and not that a difference remains.
        s.SetLogFilter(959);
        QVERIFY(s.IsDirty());
        // CancelEdit restores the values taken at Load. The host goes back to empty although
        // setting it was never marked, while the running mode is kept because it is not part of
        // what is restored.
        s.CancelEdit();
        QVERIFY(!s.IsDirty());
        QCOMPARE(s.LogFilter(), 959);
        QCOMPARE(s.QuarnHost(), QString());
        QCOMPARE(s.ProgramRunningMode(), RunningMode::Interactive);

        s.SetForceRepair(true);
        // EndEdit makes the present values the ones CancelEdit returns to, without writing a file.
        // That is why ForceRepair is true again after the cancel below, and not the false it had
        // at Load.
        s.EndEdit();
        QVERIFY(s.BeenApplied());
        QVERIFY(s.IsDirty()); // the flag is saved with the rest
        s.SetForceRepair(false);
        s.CancelEdit();
        QVERIFY(s.ForceRepair());
        QVERIFY(!s.BeenApplied());
        // Unlike EndEdit this clears the change mark. It keeps the values and writes nothing
        // either.
        s.EndSetDefaultsEdit();
        QVERIFY(!s.IsDirty());
        QVERIFY(s.ForceRepair());
        QVERIFY(!QFile::exists(m_own));
    }

    // A key that cannot be written leaves the settings unsaved and says so.
    void applyFailureIsRaisedAndKeepsTheChanges()
    {
        const QString blocked = m_dir.filePath(QStringLiteral("blocked.ini"));
        // A folder standing where the file should be makes the write fail. Load treats it like a
        // missing file, so the object starts as new with the defaults.
        QVERIFY(QDir().mkpath(blocked));
        ApplicationSettings s;
        s.SetV2IniLocation(blocked);
        s.Load();
        QVERIFY(s.IsNew());
        s.SetDatabase(QStringLiteral("+Other.MDB"));
        try {
            s.Apply();
            QFAIL("the write must fail");
        } catch (const AppError &error) {
            // The number does not fit a positive 32-bit integer, so the cast gives the negative
            // value with the same bits, which is how Number holds it.
            QCOMPARE(error.Number(), static_cast<std::int32_t>(0x80040201u));
            // The source names the settings method, while the description still starts with the
            // prefix of the INI layer where the write went wrong.
            QCOMPARE(error.Source(), QStringLiteral("ApplicationSettings.Apply"));
            QVERIFY(error.Description().startsWith(QStringLiteral("INIFile - ")));
        }
        // A failed Apply must leave the object as it was before the call, so that the caller can
        // try again without repeating the edits.
        QVERIFY(s.IsDirty());
        QVERIFY(s.IsNew());
        QVERIFY(!s.BeenApplied());
        QCOMPARE(s.Database(), QStringLiteral("+Other.MDB"));

        // Removing the folder clears the path. The same Apply then succeeds with the value set
        // before the failure.
        QVERIFY(QDir(blocked).removeRecursively());
        s.Apply();
        QVERIFY(!s.IsDirty());
        // A default IProperty reads the program's own settings file, so an empty answer shows that
        // the write went only to the other location.
        QCOMPARE(IProperty().GetProperty(QStringLiteral("Database"), QStringLiteral("Database")),
                 QString());
        QVERIFY(FileContents(blocked).contains("Database=+Other.MDB\n"));
    }

    void secondInstanceOnAnotherFile()
    {
        const QString other = m_dir.filePath(QStringLiteral("oxa.ini"));
        WriteFileContents(
            other,
            "[V2]\nFontReduce=5\nTimeOfLastDuplicate=13/06/2016\n[System]\nOptions=AutoExecute\n");
        // Both files hold the same two keys with different values, so reading the wrong file would
        // show at once.
        WriteFileContents(m_own, "[V2]\nFontReduce=-2\nTimeOfLastDuplicate=not a date\n");
        ApplicationSettings own;
        own.Load();
        QCOMPARE(own.FontReduce(), -2);
        QVERIFY(!own.TimeOfLastDuplicate().isValid());
        QVERIFY(!own.IsInAutoExecuteMode());

        ApplicationSettings predecessor;
        // The location must be set before Load, or the values would come from the program's own
        // file.
        predecessor.SetV2IniLocation(other);
        predecessor.Load();
        // From this other file the 5 is not taken over and 0 is given, and the date stays the text
        // it was, whereas the program's own file yields the number -2 and no date for its
        // unreadable entry.
        QCOMPARE(predecessor.FontReduce(), 0);
        QCOMPARE(predecessor.TimeOfLastDuplicate(), QVariant(QStringLiteral("13/06/2016")));
        QVERIFY(predecessor.IsInAutoExecuteMode());
        predecessor.SetV2UpgradeResult(2);
        predecessor.Apply();
        QVERIFY(FileContents(other).contains("[QuarnClient]\nLogFilter=959\nV2UpgradeResult=2\n"));
        // Apply writes to the file the object was pointed at, so the program's own file must not
        // gain the group.
        QVERIFY(!FileContents(m_own).contains("QuarnClient"));
    }

    void clearOXAProperties_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("keysLeft");
        // These are the keys of the V2 group in full.INI, in file order. GetAllItems returns them
        // joined by commas, so each row can compare one text.
        const QString all = QStringLiteral(
            "ImportData,ExportData,FastPrint,FontReduce,AutoImportPath,AutoExportPath,"
            "DuplicateNumberOfDays,DuplicatesToPrint,DuplicatesToFile,DuplicateReportPath,"
            "TimeOfLastDuplicate,Schedule0Time,Schedule1Time,ReceiveFromTime,ReceiveToTime,"
            "ReceiveInterval,SendFromTime,SendToTime,SendInterval,MaintenanceTime,Schedule0,"
            "Schedule1,Data,ExpeditePath,AutoSize");
        // Builds the expected remainder by taking a block's keys out of the full list while
        // keeping the order of the rest. It holds the list by reference and is used only inside
        // this function.
        auto without = [&all](const QStringList &keys) {
            QStringList left = all.split(QLatin1Char(','));
            for (const QString &key : keys)
                left.removeAll(key);
            return left.join(QLatin1Char(','));
        };
        QTest::newRow("DUPLICATES") << "DUPLICATES"
                                    << without({u"DuplicateNumberOfDays"_s,
                                                u"DuplicatesToPrint"_s,
                                                u"DuplicatesToFile"_s,
                                                u"DuplicateReportPath"_s,
                                                u"TimeOfLastDuplicate"_s});
        QTest::newRow("FOLDERS") << "FOLDERS"
                                 << without({u"ImportData"_s,
                                             u"ExportData"_s,
                                             u"AutoImportPath"_s,
                                             u"AutoExportPath"_s});
        // FastPrint is false in the file, FontReduce 2: only FastPrint goes
        QTest::newRow("PRINTING") << "PRINTING" << without({u"FastPrint"_s});
        // The block covers the keys Schedule0 and Schedule1 as well as Schedule0Time and
        // Schedule1Time, so clearing it has to remove both pairs.
        QTest::newRow("SCHEDULER") << "SCHEDULER"
                                   << without({u"Schedule0Time"_s,
                                               u"Schedule1Time"_s,
                                               u"Schedule0"_s,
                                               u"Schedule1"_s,
                                               u"ReceiveFromTime"_s,
                                               u"ReceiveToTime"_s,
                                               u"ReceiveInterval"_s,
                                               u"SendFromTime"_s,
                                               u"SendToTime"_s,
                                               u"SendInterval"_s,
                                               u"MaintenanceTime"_s});
        QTest::newRow("MISC") << "MISC" << without({u"Data"_s, u"ExpeditePath"_s, u"AutoSize"_s});
        // Block names must match in case. A name that is not recognised removes nothing and raises
        // no error.
        QTest::newRow("small-letters") << "printing" << all;
        QTest::newRow("unknown") << "OTHER" << all;
    }

    void clearOXAProperties()
    {
        QFETCH(QString, block);
        QFETCH(QString, keysLeft);
        QVERIFY(QFile::copy(Fixtures + QStringLiteral("full.INI"), m_own));
        const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere.ini"));
        WriteFileContents(elsewhere, "[V2]\nData=1\n");
        ApplicationSettings s;
        s.Load();
        // The location is changed after Load to show that ClearOXAProperties does not follow it:
        // the keys go from the program's own file and this one stays byte for byte the same.
        s.SetV2IniLocation(elsewhere);
        s.ClearOXAProperties(block);
        QCOMPARE(IProperty().GetAllItems(QStringLiteral("V2")), keysLeft);
        QCOMPARE(FileContents(elsewhere), QByteArray("[V2]\nData=1\n"));
        // Only the file is cleared. The loaded values stay in memory, so the start time is still
        // 07:30 even in the row that removes the scheduler's keys.
        QVERIFY(!s.FastPrint());
        QCOMPARE(s.Schedule0Time(), QStringLiteral("07:30"));
    }

    void printingBlockFollowsTheCurrentValues()
    {
        // The reverse of the PRINTING row above: FastPrint is on and stays, FontReduce is 0 and
        // goes. Each of the two keys is removed only while its loaded value is off or zero.
        WriteFileContents(m_own, "[V2]\nFastPrint=Yes\nFontReduce=0\n");
        ApplicationSettings s;
        s.Load();
        s.ClearOXAProperties(QStringLiteral("PRINTING"));
        QCOMPARE(FileContents(m_own), QByteArray("[V2]\nFastPrint=Yes\n"));
    }

    void autoExecutePasswordIsStoredEnciphered()
    {
        ApplicationSettings s;
        s.Load();
        // The password goes to the file at once, without Apply, and only its key is written. The
        // object is therefore not marked as changed afterwards.
        s.SaveAutoExecutePassword(QStringLiteral("Sched0ler1"));
        const QByteArray file = FileContents(m_own);
        QVERIFY(file.startsWith("[System]\nAutoExecutePassword="));
        QVERIFY(!file.contains("Sched0ler1"));
        QCOMPARE(s.AutoExecutePassword(), QStringLiteral("Sched0ler1"));
        QVERIFY(!s.IsDirty());

        ApplicationSettings again;
        again.Load();
        QCOMPARE(again.AutoExecutePassword(), QStringLiteral("Sched0ler1"));
        // An empty password removes the key and is not enciphered. The group's heading stays
        // behind.
        again.SaveAutoExecutePassword(QString());
        QCOMPARE(FileContents(m_own), QByteArray("[System]\n"));

        try {
            again.SaveAutoExecutePassword(QStringLiteral("with blank"));
            QFAIL("a blank is outside the shipped alphabet");
        } catch (const AppError &error) {
            QCOMPARE(error.Number(), VCipher::InvalidArgument);
        }
        WriteFileContents(m_own, "[System]\nCipherKey=\xc2\xa3\nAutoExecutePassword=abc\n");
        // Load accepts these entries without complaint. The error comes only when the password is
        // asked for, because it is deciphered at that moment.
        again.Load();
        QVERIFY_THROWS_EXCEPTION(AppError, (void)again.AutoExecutePassword());
    }

    void helpFileWhenPresent()
    {
        ApplicationSettings s;
        // No Load is needed, as the answer depends on the program folder alone. The file is looked
        // for at each call, so the same object finds it once it exists.
        QCOMPARE(s.HelpFile(), QString());
        const QString help = m_dir.filePath(ProgramName() + QStringLiteral(".hlp"));
        WriteFileContents(help, "help");
        QCOMPARE(s.HelpFile(), help);
        QCOMPARE(s.WriteCommsToFileLocation(), m_dir.path());
    }

    void debugModeFlags_data()
    {
        QTest::addColumn<QString>("debugMode");
        // The letters S, C, X, T and M stand for the third, eighth, ninth, tenth and eleventh
        // characters of DebugMode, and a dash means the flag is off.
        QTest::addColumn<QString>("flags"); // skip VRM, comms, XML, scheduler, instances
        QTest::newRow("default") << "NNNNNNNNN"
                                 << "-----";
        QTest::newRow("all-on") << "NNYNNN-YYYY"
                                << "SCXTM";
        // The seventh character is N and not a dash, so the four Y's after it count for nothing.
        // The third character does not depend on it.
        QTest::newRow("gate-closed") << "NNYNNNNYYYY"
                                     << "S----";
        // A small y counts like a capital one, and a text that ends after the third character is
        // enough for the first flag.
        QTest::newRow("short-small-y") << "NNy"
                                       << "S----";
        // The Y is in second place, which no flag reads, and a text too short for a flag leaves it
        // off.
        QTest::newRow("too-short") << "NY"
                                   << "-----";
        QTest::newRow("empty") << ""
                               << "-----";
        // The eighth character is n, so C stays off, while y, Y and y in the next three places
        // turn on X, T and M.
        QTest::newRow("gate-only-small") << "NNNNNN-nyYy"
                                         << "--XTM";
        QTest::newRow("scheduler-only") << "NNNNNN-NNY"
                                        << "---T-";
    }

    void debugModeFlags()
    {
        QFETCH(QString, debugMode);
        QFETCH(QString, flags);
        ApplicationSettings s;
        s.SetDebugMode(debugMode);
        // The five answers are joined into one text in the order of the table's letters, so a
        // failure shows at a glance which flag is wrong.
        QString read;
        read += s.SkipVRMFormatValidation() ? QLatin1Char('S') : QLatin1Char('-');
        read += s.WriteCommsToFile() ? QLatin1Char('C') : QLatin1Char('-');
        read += s.DontWriteXML1ProcessInstruction() ? QLatin1Char('X') : QLatin1Char('-');
        read += s.SchedulerTestMode() ? QLatin1Char('T') : QLatin1Char('-');
        read += s.AllowMultipleInstances() ? QLatin1Char('M') : QLatin1Char('-');
        QCOMPARE(read, flags);
    }

    void programWideInstance()
    {
        ApplicationSettings &first = ApplicationSettings::Instance();
        QCOMPARE(&ApplicationSettings::Instance(), &first);
        first.SetProgramRunningMode(RunningMode::Automatic);
        first.SetDatabase(QStringLiteral("x"));
        // The reference first is not used after this call, because Instance then starts again from
        // the defaults. Neither the running mode nor the unsaved database name may carry over.
        ApplicationSettings::ReleaseInstance();
        ApplicationSettings &fresh = ApplicationSettings::Instance();
        QCOMPARE(fresh.ProgramRunningMode(), RunningMode::Undecided);
        QCOMPARE(fresh.Database(), QStringLiteral("+Quarn.MDB"));
        QVERIFY(!fresh.IsDirty());
        QVERIFY(fresh.IsNew());
    }

private:
    // One folder serves the whole run and is deleted with the test object. Since init removes only
    // the settings file, the tests give their other files different names.
    QTemporaryDir m_dir;
    // The path of the program's own settings file, set afresh by init before each test.
    QString m_own;
};

// The class with Q_OBJECT is defined in this source file, so the code generated by moc has to be
// included after it.
QUARN_TEST_GUILESS_MAIN(tst_ApplicationSettings)
#include "tst_ApplicationSettings.moc"
