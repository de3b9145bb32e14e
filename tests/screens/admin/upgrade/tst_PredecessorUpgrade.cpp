/*
 * Runs the take-over of a predecessor installation, and its rollback, against two installations
 * laid out on disk, and checks what is left behind: files, settings, message boxes and log lines.
 * Most tests build an UpgradeSite, bend one thing in it, take a snapshot with Files(), call Run()
 * and compare; Run() gives an empty string where the start goes on and the error text where it
 * stops. The snapshot has to come after the test's own changes and before Run(), or the comparison
 * blames the wrong side. ApplicationSettings::Instance(), CurrentDatabase, the message log sink
 * and the environment are shared by the whole process.
 */
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "UpgradeSite.h"
#include "foundation/IProperty.h"
#include "foundation/UnattendedMessagePresenter.h"
#include "platform/ProgramFolder.h"
#include "store/CDataBase.h"

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Reduces the recorded boxes to their texts, in the order of Boxes(), so that one comparison
// covers how many there were and what each said. Buttons and answers are dropped; a test that
// needs them goes to Boxes() itself.
QStringList BoxTexts(const ScriptedMessagePresenter &boxes)
{
    QStringList texts;
    for (const auto &box : boxes.Boxes())
        texts << box.text;
    return texts;
}

// QStringLiteral joins the two parts while compiling, so QUARN_TEST_DATA_DIR has to be defined as
// a quoted literal. The path climbs four levels to reach data that belongs to the platform tests.
const QString DamagedJetFolder =
    QStringLiteral(QUARN_TEST_DATA_DIR "/../../../../platform/data/damaged-jet");

// Every file is the same byte for byte but the settings file, which holds
// the take-over settled without the predecessor and nothing of its settings.
bool SameButSettledWithoutTakeOver(std::map<QString, QByteArray> after,
                                   std::map<QString, QByteArray> before)
{
    // Both maps came by value, so erasing here leaves the caller's snapshots whole. The key must
    // be spelled as Files() spells it: otherwise nothing is erased, and the changed settings file
    // makes the comparison fail.
    after.erase(ProgramSettingsFile());
    before.erase(ProgramSettingsFile());
    // A second object loaded from disk, not Instance(), so that the result counts only if it was
    // really written to the file and a later start would read it.
    ApplicationSettings stored;
    stored.Load();
    // These two lookups catch a merge that was undone only in part: Data must still give the
    // installation's own C:\OLD, and SendInterval must give nothing.
    IProperty settings;
    return after == before && stored.V2UpgradeResult() == 1
           && settings.GetProperty(u"Data"_s, u"V2"_s) == u"C:\\OLD"_s
           && settings.GetProperty(u"SendInterval"_s, u"V2"_s).isEmpty();
}

// A predecessor database that fails the take-over's check of its tables.
void WriteMisshapen(const QString &path, const QString &damage)
{
    // Parameters go in first for every damage, so that the named damage is the only thing left to
    // refuse; "no-parameters" then takes them out again. A name that matches no branch writes the
    // database without any damage.
    PredecessorDatabase database;
    database.Add(u"System_Parameters"_s, PredecessorParameters());
    if (damage == u"missing-column"_s) {
        database.RenameColumn(u"vq7_Responses"_s, u"Make"_s, u"Mske"_s); // one byte flipped
    } else if (damage == u"repeated-keys"_s) {
        // The rows differ in VRM, from AB0CDE to AB7CDE, but share Line_Reference 5. They are
        // therefore distinct rows with a repeated key, and the refusal has to name that 5.
        for (int i = 0; i < 8; ++i)
            database.Add(u"vq7_Responses"_s,
                         {{u"Line_Reference"_s, 5}, {u"VRM"_s, u"AB%1CDE"_s.arg(i)}});
    } else if (damage == u"no-parameters"_s) {
        database.Clear(u"System_Parameters"_s);
    }
    database.WriteJet(path);
}

// The expected file cannot hold the predecessor's folder, which is known only at run time, so it
// carries %FOLDER% in its place. The folder goes in as UTF-8 because the comparison is made on the
// bytes of the file.
QByteArray Golden(const QString &name, const QString &folder)
{
    QByteArray expected = FileContents(QStringLiteral(QUARN_TEST_DATA_DIR "/") + name);
    expected.replace("%FOLDER%", folder.toUtf8());
    return expected;
}

} // namespace

// Each private slot is run as a test, and a slot ending in _data supplies the rows for its
// namesake. Every test builds a site of its own, so none depends on files left by another.
class tst_PredecessorUpgrade : public QObject
{
    Q_OBJECT

private slots:
    // The take-over of a predecessor found in its own folder: the merged
    // settings file, the backups, the working copy, the renames, the result
    // and the marker, each step in the upgrade log.
    void takeOver()
    {
        UpgradeSite site;
        const QString settingsFile = ProgramSettingsFile();
        // Read before Run(), which renames the predecessor's database: the working copy and the
        // renamed original are both held against these bytes.
        const QByteArray database = FileContents(site.folder.DatabasePath());
        const QByteArray predecessorDatabase = FileContents(site.PredecessorFile(u"OXA.MDB"_s));
        ScriptedMessagePresenter boxes;
        QCOMPARE(site.Run(), QString());
        // No box and no folder browser: a predecessor in its own folder is found and taken over
        // without a question.
        QVERIFY(boxes.Boxes().isEmpty());
        QVERIFY(site.browsed.isEmpty());

        const QByteArray merged = FileContents(settingsFile);
        // Compared as text, not as bytes, so that a failure prints readable settings.
        QCOMPARE(QString::fromUtf8(merged),
                 QString::fromUtf8(Golden(u"merged.ini"_s, site.predecessorFolder)));
        QCOMPARE(FileContents(settingsFile + u".V3BAK"_s), OwnSettings);
        QCOMPARE(FileContents(site.folder.FilePath(u"Quarn.MDB.V3BAK"_s)), database);
        // The working copy in Quarn's folder is made from the predecessor's database before that
        // is renamed, so OXA2.MDB and OXA.MDB.ugbak end up with the same content.
        QCOMPARE(FileContents(site.folder.FilePath(u"OXA2.MDB"_s)), predecessorDatabase);
        QVERIFY(!QFile::exists(site.PredecessorFile(u"OXA.MDB"_s)));
        QVERIFY(!QFile::exists(site.PredecessorFile(u"oxa.ini"_s)));
        QCOMPARE(FileContents(site.PredecessorFile(u"OXA.MDB.ugbak"_s)), predecessorDatabase);
        QCOMPARE(FileContents(site.PredecessorFile(u"oxa.ini.ugbak"_s)), PredecessorSettings);

        const ApplicationSettings &settings = ApplicationSettings::Instance();
        // The result is 2 after a take-over, 1 when the matter is settled without one, and 0 while
        // it is still open.
        QCOMPARE(settings.V2UpgradeResult(), 2);
        QCOMPARE(settings.V2InstallPath(), site.predecessorFolder);
        QCOMPARE(settings.SendInterval(), u"00:30"_s);
        // This is the predecessor's debugmode from the log below. The test reloads nothing, so the
        // settings already in memory must follow the merge.
        QCOMPARE(settings.DebugMode(), u"YYN"_s);
        QCOMPARE(UpgradeMarker(), u"2.x"_s);

        const QString oxa = site.predecessorFolder;
        // The whole list is compared, so the order counts too: merge, copy, rename of the
        // database, rename of the settings file. failedRenameIsUndoneAndSettled() relies on that
        // last rename coming after everything else.
        QCOMPARE(
            site.logged,
            (QStringList{
                u"Upgrading from V2 OXA"_s,
                u"V2 install path: "_s + oxa,
                u"V2 [System] setting taken over: debugmode=YYN"_s,
                u"V2 [System] setting taken over: Options=AutoExecute"_s,
                u"V2 [System] setting taken over: AutomateImport=Yes"_s,
                u"INI file merged"_s,
                u"V2 database found: "_s + oxa + u"/OXA.MDB"_s,
                u"Copied V2 database "_s + oxa + u"/OXA.MDB to "_s
                    + site.folder.FilePath(u"OXA2.MDB"_s),
                u"V2 database "_s + oxa + u"/OXA.MDB renamed to "_s + oxa + u"/OXA.MDB.ugbak"_s,
                u"V2 INI "_s + oxa + u"/oxa.ini renamed to "_s + oxa + u"/oxa.ini.ugbak"_s}));
    }

    // In test mode the predecessor stays usable; backups older than this
    // attempt are kept as they are.
    void testModeKeepsPredecessorAndOldBackups()
    {
        UpgradeSite site;
        ApplicationSettings::Instance().SetRunInTestMode(true);
        WriteFileContents(ProgramSettingsFile() + u".V3BAK"_s, "older settings");
        // Spelled in other letters than the Quarn.MDB.V3BAK that takeOver() expects: an older
        // backup must be left alone under this spelling too.
        WriteFileContents(site.folder.FilePath(u"QUARN.MDB.v3bak"_s), "older database");
        QCOMPARE(site.Run(), QString());
        QCOMPARE(FileContents(ProgramSettingsFile() + u".V3BAK"_s), QByteArray("older settings"));
        QCOMPARE(FileContents(site.folder.FilePath(u"QUARN.MDB.v3bak"_s)),
                 QByteArray("older database"));
        // Test mode still makes the working copy; what it leaves out is the renaming of the
        // predecessor's files.
        QVERIFY(QFile::exists(site.folder.FilePath(u"OXA2.MDB"_s)));
        QCOMPARE(FileContents(site.PredecessorFile(u"oxa.ini"_s)), PredecessorSettings);
        QVERIFY(QFile::exists(site.PredecessorFile(u"OXA.MDB"_s)));
        QVERIFY(!QFile::exists(site.PredecessorFile(u"OXA.MDB.ugbak"_s)));
    }

    // The rollback puts both installations back byte for byte, and settles
    // the take-over as the administrator chose: the predecessor stays in use
    // and no later start takes it over until asked again.
    void reinstateRestoresOriginals()
    {
        UpgradeSite site;
        const auto before = site.Files();
        QCOMPARE(site.Run(), QString());
        // What the migration and set-up would have changed meanwhile.
        WriteFileContents(site.folder.DatabasePath(), "migrated");
        // The rollback has to put the database file back while a connection to it is the current
        // one.
        CurrentDatabase = site.folder.Connect();
        // Created only after Run(), so the single box counted below belongs to the rollback.
        ScriptedMessagePresenter boxes;
        ReinstatePreviousVersion();
        const QStringList told = BoxTexts(boxes);
        QVERIFY2(told.size() == 1
                     && told.at(0).startsWith(u"V2 OXA installation has been reinstated.\rOXA "
                                              "stays in use, and Quarn does not take it over. To "
                                              "have OXA taken over after all, before set-up is "
                                              "finished, set V2UpgradeResult=0"_s),
                 qPrintable(told.join(u'\n')));
        QVERIFY(SameButSettledWithoutTakeOver(site.Files(), before));
        // The helper has checked the file; this checks the copy in memory, which must not keep the
        // 2 that Run() left there.
        QCOMPARE(ApplicationSettings::Instance().V2UpgradeResult(), 1);
    }

    // Rolls back without a take-over before it, so there are no backups to restore and no renamed
    // files. The user still gets the same message, and the result is still settled as 1, which
    // keeps a later start from taking the predecessor over.
    void reinstateWithNothingToDo()
    {
        UpgradeSite site;
        const auto before = site.Files();
        ScriptedMessagePresenter boxes;
        ReinstatePreviousVersion();
        QCOMPARE(BoxTexts(boxes).size(), 1);
        QVERIFY(BoxTexts(boxes).at(0).startsWith(u"V2 OXA installation has been reinstated.\r"_s));
        QVERIFY(SameButSettledWithoutTakeOver(site.Files(), before));
    }

    // A put-back that stops at a file in its way, where the marker that
    // tells the next start to finish it cannot be written either (a folder
    // stands at its name): the box says that no start finishes it and what
    // to put right by hand, never that starting again finishes it.
    void putBackWithoutItsMarkerSaysNoStartFinishesIt()
    {
        UpgradeSite site;
        QCOMPARE(site.Run(), QString());
        // OXA.MDB was renamed to OXA.MDB.ugbak by Run(). A new file under the old name blocks the
        // way back, and the rollback must stop there instead of overwriting it.
        WriteFileContents(site.PredecessorFile(u"OXA.MDB"_s), "a file that came later");
        const QString marker = site.folder.FilePath(u"QuarnPutBack.pending"_s);
        // The inner folder matters: a folder with something in it can be neither opened for
        // writing nor removed as a file or as an empty folder, so the marker cannot be made.
        QVERIFY(QDir().mkpath(marker + u"/inside"_s));
        CurrentDatabase = site.folder.Connect();
        ScriptedMessagePresenter boxes;
        // The failure has to arrive twice: as an exception for the caller and as a box for the
        // user, whose text is checked next.
        QVERIFY_THROWS_EXCEPTION(AppError, ReinstatePreviousVersion());
        const QString told = BoxTexts(boxes).join(u'\n');
        QVERIFY2(told.contains(u"Serious error while reinstating V2 OXA:"_s)
                     && told.contains(u"No start of Quarn finishes putting OXA back, since the "
                                      "note that would tell it to cannot be written ("_s)
                     && told.contains(u"set V2UpgradeResult=1 in the [QuarnClient] section of "_s
                                      + ProgramSettingsFile())
                     && !told.contains(u"start Quarn again"_s),
                 qPrintable(told));
        // The obstacle must still be standing, which shows that the rollback did not clear away
        // something it had not made.
        QVERIFY(QFileInfo(marker).isDir());
    }

    // Found in the folder of installed programs, in any letter case.
    void foundAmongInstalledPrograms()
    {
        UpgradeSite site;
        const QString programs = site.root.filePath(u"programs"_s);
        QDir().mkpath(programs);
        // Moving the folder away from its usual place leaves the search among installed programs
        // as the only way to find it.
        QVERIFY(QFile::rename(site.predecessorFolder, programs + u"/torv_oxa_2007"_s));
        // The folder is now in small letters and the settings file in capitals, so on a file
        // system that tells case apart both are found only by a search that ignores it.
        QVERIFY(QFile::rename(programs + u"/torv_oxa_2007/oxa.ini"_s,
                              programs + u"/torv_oxa_2007/OXA.INI"_s));
        // The trailing slash is deliberate: the path found must still be joined with one slash, as
        // V2InstallPath() is checked to be below.
        site.locations.ProgramFilesFolder = programs + u"/"_s;
        ScriptedMessagePresenter boxes;
        QCOMPARE(site.Run(), QString());
        QVERIFY(boxes.Boxes().isEmpty());
        QCOMPARE(ApplicationSettings::Instance().V2InstallPath(), programs + u"/torv_oxa_2007"_s);
        // The suffix is added to the name as it stands on disk, not to a fixed "oxa.ini"; only so
        // can the rollback return the capitals.
        QVERIFY(QFile::exists(programs + u"/torv_oxa_2007/OXA.INI.ugbak"_s));

        // And the rollback gives the settings file its own name back.
        ReinstatePreviousVersion();
        QVERIFY(QFile::exists(programs + u"/torv_oxa_2007/OXA.INI"_s));
    }

    // A row whose error is not empty stops the start and keeps result 0, so the take-over stays
    // open. An error ending in ": " is only a beginning, since the chosen folder is not known
    // until the site exists.
    void noPredecessorFound_data()
    {
        QTest::addColumn<MsgBoxAnswer>("firstTime");
        QTest::addColumn<QString>("browseTo");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("result");
        QTest::newRow("first-installation") << MsgBoxAnswer::Yes << QString() << QString() << 1;
        QTest::newRow("browser-cancelled")
            << MsgBoxAnswer::No << QString() << u"Setup cancelled"_s << 0;
        QTest::newRow("folder-without-settings")
            << MsgBoxAnswer::No << u"empty"_s
            << u"Unable to load previous version from chosen folder: "_s << 0;
        QTest::newRow("folder-chosen") << MsgBoxAnswer::No << u"moved"_s << QString() << 2;
    }
    void noPredecessorFound()
    {
        QFETCH(MsgBoxAnswer, firstTime);
        QFETCH(QString, browseTo);
        QFETCH(QString, error);
        QFETCH(int, result);
        UpgradeSite site;
        const QString moved = site.root.filePath(u"moved"_s);
        // Done for every row, so the predecessor is never found by itself; only "folder-chosen"
        // browses to where it now lies.
        QVERIFY(QFile::rename(site.predecessorFolder, moved));
        QDir().mkpath(site.root.filePath(u"empty"_s));
        if (!browseTo.isEmpty())
            site.browseAnswer = site.root.filePath(browseTo);
        ScriptedMessagePresenter boxes;
        // The answer must be waiting before Run(), which asks the question.
        boxes.ScriptAnswer(firstTime);
        const QByteArray settingsBefore = FileContents(ProgramSettingsFile());
        // Builds the expected error: an empty one stays empty, "Setup cancelled" is taken as it
        // is, and one ending in ": " gets the chosen path added. For "folder-without-settings"
        // that gives the text followed by the path of the folder "empty".
        QCOMPARE(site.Run(),
                 error.isEmpty()           ? error
                 : error.endsWith(u": "_s) ? error + site.browseAnswer
                                           : error);
        QCOMPARE(
            BoxTexts(boxes),
            QStringList{u"Are you using QUARN for the first time?\n\rYES: I am using QUARN for the "
                        "first time\nNO:  I am upgrading from OXA"_s});
        QCOMPARE(boxes.Boxes().at(0).defaultButton, 1);
        // The browser opens once after No and not at all after Yes.
        QCOMPARE(site.browsed.size(), firstTime == MsgBoxAnswer::No ? 1 : 0);
        if (!site.browsed.isEmpty())
            QCOMPARE(site.browsed.at(0),
                     u"Please browse to the folder where OXA is installed.|/"_s);
        ApplicationSettings stored;
        stored.Load();
        QCOMPARE(stored.V2UpgradeResult(), result);
        // A start that stopped with an error must not touch the settings file at all.
        if (result == 0)
            QCOMPARE(FileContents(ProgramSettingsFile()), settingsBefore);
    }

    // One row puts Quarn a level below the predecessor's folder, the other directly in it, and the
    // folder name differs in case: the check has to look at parent folders and ignore letter case.
    void badInstall_data()
    {
        QTest::addColumn<QString>("subfolder");
        QTest::newRow("capitals") << u"TORV_OXA_2007/Quarn"_s;
        QTest::newRow("small") << u"torv_oxa_2007"_s;
    }
    void badInstall()
    {
        QFETCH(QString, subfolder);
        UpgradeSite site;
        const QString inside = site.folder.FilePath(subfolder);
        QDir().mkpath(inside);
        const QByteArray previous = qgetenv("QUARN_PROGRAM_FOLDER");
        qputenv("QUARN_PROGRAM_FOLDER", QFile::encodeName(inside));
        ScriptedMessagePresenter boxes;
        const QString error = site.Run();
        // Put back before the first comparison, because a failed QCOMPARE leaves the function at
        // once and later tests would then run with the wrong program folder.
        qputenv("QUARN_PROGRAM_FOLDER", previous);
        QCOMPARE(error, u"Bad Install"_s);
        QCOMPARE(BoxTexts(boxes),
                 QStringList{u"The Quarn Client has been erroneously installed in the previous "
                             "version's folder.\rSetup cannot continue."_s});
    }

    // A database that is not a usable predecessor database is refused before
    // anything is copied, backed up or renamed: the user is told, the start
    // goes on, and only the refused file is recorded in the settings file.
    void unusableDatabase_data()
    {
        // The setting becomes the database= value of oxa.ini, where a leading + stands for the
        // predecessor's own folder: +sub is the folder "sub" made there. The reason is matched as
        // the beginning of the text after "cannot be taken over: ", so it may be cut short.
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << u"+NONE.MDB"_s << u"it does not exist"_s;
        QTest::newRow("folder") << u"+sub"_s << u"it is not a regular file"_s;
        QTest::newRow("own-database")
            << u"%PROGRAM%/Quarn.MDB"_s << u"it is a file of this installation"_s;
        QTest::newRow("own-settings") << u"%SETTINGS%"_s << u"it is a file of this installation"_s;
        QTest::newRow("not-a-database")
            << u"+notes.txt"_s << u"It is neither a Jet (Access) nor an SQLite database"_s;
        QTest::newRow("other-database") << u"+other.db"_s << u"it has no table Export_Responses"_s;
        QTest::newRow("empty") << u"+empty.mdb"_s << u"The file is empty"_s;
        const QString cannot = u"It cannot be read: "_s;
        // A reader that dies on a signal must come back as a refusal with a reason, not end the
        // start with it.
        QTest::newRow("corrupt-catalogue")
            << u"+corrupt-catalogue.mdb"_s
            << cannot + u"it is damaged (reading it ended on signal 11"_s;
        QTest::newRow("corrupt-table-page")
            << u"+corrupt-table-page.mdb"_s << cannot + u"it is damaged (libmdb: "_s;
        // Here the table opens but yields nothing. Only the comparison of rows read (0) with the
        // count in the table's definition (1) tells the loss from a table that is really empty.
        QTest::newRow("cut-last-page")
            << u"+cut-last-page.mdb"_s
            << cannot + u"the table IE_Parameters gives 0 rows where its definition counts 1"_s;
        QTest::newRow("cut-to-10-pages")
            << u"+cut-to-10-pages.mdb"_s
            << cannot + u"the definition of the table vq7_Responses cannot be read"_s;
        // A mere warning from the library is enough to refuse: the file might be readable, but not
        // surely in full.
        QTest::newRow("catalogue-map-warning")
            << u"+catalogue-map-warning.mdb"_s
            << cannot + u"it is damaged (libmdb: warning: page 2"_s;
        QTest::newRow("missing-column")
            << u"+missing-column.mdb"_s << u"its table vq7_Responses has no column Make"_s;
        QTest::newRow("repeated-keys")
            << u"+repeated-keys.mdb"_s
            << u"its table vq7_Responses holds the Line_Reference 5 in more than one row"_s;
        QTest::newRow("no-parameters")
            << u"+no-parameters.mdb"_s << u"its table System_Parameters has no row"_s;
    }
    void unusableDatabase()
    {
        QFETCH(QString, setting);
        QFETCH(QString, reason);
        UpgradeSite site;
        QDir().mkpath(site.PredecessorFile(u"sub"_s));
        WriteFileContents(site.PredecessorFile(u"notes.txt"_s), "a note");
        WriteFileContents(site.PredecessorFile(u"empty.mdb"_s), QByteArray());
        // A copy of Quarn's own database under another name: it opens without trouble and is not a
        // file of this installation, so only the missing table Export_Responses gives it away.
        QFile::copy(site.folder.DatabasePath(), site.PredecessorFile(u"other.db"_s));
        // Every damaged file is laid out for every row, and the setting alone decides which is
        // used. A file added to that folder is copied too, but tested only once it has a row
        // above.
        for (const QString &damaged : QDir(DamagedJetFolder).entryList(QDir::Files))
            QFile::copy(DamagedJetFolder + u"/"_s + damaged, site.PredecessorFile(damaged));
        for (const QString &damage : {u"missing-column"_s, u"repeated-keys"_s, u"no-parameters"_s})
            WriteMisshapen(site.PredecessorFile(damage + u".mdb"_s), damage);
        setting.replace(u"%PROGRAM%"_s, site.folder.Path());
        // Named in other letters than on disk.
        setting.replace(
            u"%SETTINGS%"_s,
            site.folder.FilePath(QFileInfo(ProgramSettingsFile()).fileName().toLower()));
        QByteArray settings = PredecessorSettings;
        // Depends on PredecessorSettings holding exactly this text. If it did not, nothing would
        // be replaced, the good database would stay in use and no refusal would come.
        settings.replace("database=+OXA.MDB", "database=" + setting.toUtf8());
        WriteFileContents(site.PredecessorFile(u"oxa.ini"_s), settings);
        const auto before = site.Files();
        ScriptedMessagePresenter boxes;
        QCOMPARE(site.Run(), QString());

        QCOMPARE(boxes.Boxes().size(), 1);
        const QString text = boxes.Boxes().at(0).text;
        QVERIFY2(text.startsWith(u"The V2 database "_s), qPrintable(text));
        QVERIFY2(text.section(u'\r', 0, 0).contains(u" cannot be taken over: "_s + reason),
                 qPrintable(text));
        // The part of the box before the first \r is the refusal itself and must go into the log
        // word for word, as its last line; what follows tells the user how to try again.
        QCOMPARE(site.logged.constLast(), text.section(u'\r', 0, 0));
        QVERIFY2(text.section(u'\r', 1).contains(u"set V2UpgradeResult=0 in the [QuarnClient] "
                                                 "section of "_s
                                                 + ProgramSettingsFile()),
                 qPrintable(text));
        QVERIFY(SameButSettledWithoutTakeOver(site.Files(), before));
        QCOMPARE(ApplicationSettings::Instance().V2UpgradeResult(), 1);
        // A take-over that went through leaves "2.x" here, so an empty marker shows that a refusal
        // is not taken for an upgrade.
        QVERIFY(UpgradeMarker().isEmpty());
    }

    // An unattended first start has nobody to tell: the refusal goes to the
    // log, the take-over is settled, and the start goes on.
    void unattendedRefusalSettlesTheTakeOver()
    {
        UpgradeSite site;
        const QString database = site.PredecessorFile(u"OXA.MDB"_s);
        // QFile::copy does not overwrite, so the good database has to go before the damaged one
        // can take its name.
        QFile::remove(database);
        QVERIFY(QFile::copy(DamagedJetFolder + u"/cut-last-page.mdb"_s, database));
        const auto before = site.Files();
        QStringList logged;
        // The sink holds a reference to a local list, so it must be removed before this function
        // returns.
        SetMessageLogSink([&logged](const MessageBoxRequest &box, MsgBoxAnswer answer) {
            logged << MessageLogLine(box, answer);
        });
        ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
        // Present only to prove that it is not used: in automatic mode the message must reach the
        // sink and no box may be shown.
        ScriptedMessagePresenter boxes;
        const QString error = site.Run();
        // Mode and sink are both reset before any result is checked. A failing check returns at
        // once and would leave later tests in automatic mode, with a sink that points to a list
        // already gone.
        ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Undecided);
        SetMessageLogSink({});
        QCOMPARE(error, QString());
        QVERIFY(boxes.Boxes().isEmpty());
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.at(0).contains(u"The V2 database "_s + database
                                       + u" cannot be taken over: It cannot be read: the table "_s),
                 qPrintable(logged.at(0)));
        QVERIFY(SameButSettledWithoutTakeOver(site.Files(), before));
    }

    // An installation whose set-up is complete is never taken over into,
    // whatever the settings say: its own rows would meet the predecessor's
    // numbers. The result is settled; the user is told where a predecessor
    // is installed, and asked nothing where none is.
    void setUpInstallationIsNotTakenOver_data()
    {
        QTest::addColumn<bool>("predecessorInstalled");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("predecessor installed")
            << true
            << QStringList{u"OXA is not taken over: this installation of Quarn has been set up "
                           "already.\rOXA can be taken over only before set-up is finished."_s};
        QTest::newRow("no predecessor") << false << QStringList();
    }
    void setUpInstallationIsNotTakenOver()
    {
        QFETCH(bool, predecessorInstalled);
        QFETCH(QStringList, told);
        UpgradeSite site;
        if (!predecessorInstalled)
            QVERIFY(QDir(site.predecessorFolder).removeRecursively());
        // Comes before Files(), so that the changed database file is the same on both sides of the
        // comparison.
        site.folder.Connect()->Execute("UPDATE System_Parameters SET SetupComplete = 1");
        const auto before = site.Files();
        ScriptedMessagePresenter boxes;
        QCOMPARE(site.Run(), QString());
        QCOMPARE(BoxTexts(boxes), told);
        QVERIFY(SameButSettledWithoutTakeOver(site.Files(), before));
        // Not even the opening line of an upgrade is logged: the installation is turned away
        // before any step begins.
        QVERIFY(site.logged.isEmpty());
        QVERIFY(site.browsed.isEmpty());
    }

    // A failure of the last step undoes every step before it and is settled
    // as a refusal is: the user is told the cause, once, and the start goes on
    // without the predecessor, as every later one does.
    void failedRenameIsUndoneAndSettled()
    {
        UpgradeSite site;
        // Blocks the very last rename. By then the settings are merged, the database is copied and
        // OXA.MDB has been renamed, so all of that has to be undone.
        WriteFileContents(site.PredecessorFile(u"oxa.ini.ugbak"_s), "in the way");
        const auto before = site.Files();
        ScriptedMessagePresenter boxes;
        QCOMPARE(site.Run(), QString());
        // The tail after the last colon is QFile's own error text, so this expectation depends on
        // Qt's wording.
        const QString cause = u"Could not rename "_s + site.PredecessorFile(u"oxa.ini"_s)
                              + u" to "_s + site.PredecessorFile(u"oxa.ini.ugbak"_s)
                              + u": Destination file exists"_s;
        const QStringList told = BoxTexts(boxes);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.at(0).startsWith(u"OXA was not taken over: "_s + cause + u"\r"_s),
                 qPrintable(told.at(0)));
        // Guards against the cause being repeated when the error is wrapped in further text on its
        // way to the box.
        QCOMPARE(told.at(0).count(u"Could not rename"_s), 1);
        // The snapshot includes the blocking file, so the undoing must leave that as it was too.
        QVERIFY(SameButSettledWithoutTakeOver(site.Files(), before));
        QVERIFY(UpgradeMarker().isEmpty());
        QVERIFY(site.logged.contains(u"Upgrade from V2 OXA abandoned and undone: "_s + cause));
    }
};

// The test class is declared in a .cpp file, so the meta-object code that moc makes for it has to
// be included after it; without that include the program does not link.
QUARN_TEST_GUILESS_MAIN(tst_PredecessorUpgrade)
#include "tst_PredecessorUpgrade.moc"
