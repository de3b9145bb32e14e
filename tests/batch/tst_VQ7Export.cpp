/*
 * Runs the VQ7 export against a fixture database and real folders, both as the unattended step
 * over the enquirers (ExportVQ7s) and as the screen export to one chosen file (ExportVQ7sToFile).
 * Each test stores responses, runs an export and then compares three things that must agree: the
 * files on disk, the exported marks in VQ7_Responses, and the counts and log texts. A response is
 * marked when its file is in place; on a refusal, a failure or a cancel the file goes and the mark
 * stays "-", which leaves the response for a later run.
 */
#include "ExportFixture.h"
#include "FolderWatcher.h"
#include "PipeHangGuard.h"
#include "ScriptedImportWindows.h"
#include "TestMain.h"
#include "batch/ExportFields.h"
#include "batch/VQ7Export.h"

#include <QScopeGuard>

#include <sys/stat.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The defaults give a response that the automatic run exports; a test sets forAutoExport or isTest
// just where that difference matters. The VRM is the key by which the tests find a response again
// in files and marks.
std::shared_ptr<VQ7> Response(const QString &vrm,
                              const QString &enquirerId,
                              bool forAutoExport = false,
                              bool isTest = false)
{
    auto response = std::make_shared<VQ7>();
    response->SetVRM(vrm);
    response->SetEnquiryReference(u"REF-"_s + vrm);
    response->SetEnquirerId(enquirerId);
    response->SetForAutoExport(forAutoExport);
    response->SetIsTest(isTest);
    response->SetControlReference(1);
    return response;
}

// The VRMs a file holds, one a line.
QStringList FileVrms(const QByteArray &file)
{
    return ExportFixture::LineKeys(file, 7);
}

} // namespace

class tst_VQ7Export : public QObject
{
    Q_OBJECT

private slots:
    void runExportsEachEnquirerAndMarksWhatItWrote()
    {
        // Of the five responses three are exported: A1 and A2 in Acme's file and Z1 in Zeta's. T1
        // is held back although its enquirer is known, and O1 because OT999 was not added to the
        // fixture.
        ExportFixture fixture(RunningMode::Automatic);
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, u"+acme"_s);
        fixture.AddEnquirer(u"CD456"_s, u"Zeta Patrols"_s, u"+zeta"_s);
        fixture.Store(Response(u"A1"_s, u"AB123"_s));
        fixture.Store(Response(u"A2"_s, u"AB123"_s));
        fixture.Store(Response(u"Z1"_s, u"CD456"_s));
        fixture.Store(Response(u"T1"_s, u"AB123"_s, false, true)); // test data
        fixture.Store(Response(u"O1"_s, u"OT999"_s));              // not permitted

        AutomaticRun run;
        ExportVQ7s(run.log, run.results);
        QCOMPARE(run.results.FatalVQ7ExportErrorMessage(), QString());
        QCOMPARE(run.results.VQ7sExported(), 3);
        QCOMPARE(run.results.VQ7FilesExported(), 2);
        QCOMPARE(run.results.VQ7ExportWarnings(), 0);
        // The name is made of VQ7, the day and month of the fixture's date (1312 for 13 December)
        // and a three-digit number that starts at 000 in an empty folder.
        const QString acme = fixture.FolderPath(u"+acme"_s) + u"/VQ71312000.EXP"_s;
        QCOMPARE(FileVrms(FileContents(acme)), QStringList({u"A1"_s, u"A2"_s}));
        QCOMPARE(FileVrms(FileContents(fixture.FolderPath(u"+zeta"_s) + u"/VQ71312000.EXP"_s)),
                 QStringList({u"Z1"_s}));
        // A mark reads "VRM:date", with "-" in place of the date for a response that was not
        // exported.
        QCOMPARE(fixture.ExportedMarks("VQ7_Responses", "VRM"),
                 QStringList({u"A1:2026-12-13"_s,
                              u"A2:2026-12-13"_s,
                              u"O1:-"_s,
                              u"T1:-"_s,
                              u"Z1:2026-12-13"_s}));
        QCOMPARE(ExportFixture::LogTexts(run.log, {32, 64, 128, 256}),
                 QStringList({u"Doing VQ7 export for enquirer Acme Parking"_s,
                              u"Exporting responses to "_s + acme,
                              u"2VQ7 responses were exported"_s,
                              u"Doing VQ7 export for enquirer Zeta Patrols"_s,
                              u"Exporting responses to "_s + fixture.FolderPath(u"+zeta"_s)
                                  + u"/VQ71312000.EXP"_s,
                              u"1VQ7 responses were exported"_s}));

        // Nothing is left for the next run: no file, and a line that says so.
        AutomaticRun again;
        // T1 and O1 are still unmarked at this point, yet they do not count as something to
        // export.
        ExportVQ7s(again.log, again.results);
        QCOMPARE(again.results.VQ7FilesExported(), 0);
        QVERIFY(ExportFixture::LogTexts(again.log).contains(
            u"No Responses found to export for this enquirer"_s));
        QCOMPARE(ExportFixture::FolderFiles(fixture.FolderPath(u"+acme"_s)).size(), 1);
    }

    void enquirerWithoutFolderIsSkippedWithAWarning()
    {
        ExportFixture fixture(RunningMode::Automatic);
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, QString());
        fixture.AddEnquirer(u"CD456"_s, u"Zeta Patrols"_s, u"+zeta"_s);
        fixture.Store(Response(u"A1"_s, u"AB123"_s));
        fixture.Store(Response(u"Z1"_s, u"CD456"_s));
        AutomaticRun run;
        ExportVQ7s(run.log, run.results);
        // A missing folder is a warning and not a fatal error: Zeta is still exported, and A1
        // keeps its "-" so that it can go once Acme has a folder.
        QCOMPARE(run.results.VQ7ExportWarnings(), 1);
        QCOMPARE(ExportFixture::LogTexts(run.log, {LogLines::WarningLevel}),
                 QStringList(u"No Export path is available for Acme Parking so no Responses "
                             "were exported"_s));
        QCOMPARE(fixture.ExportedMarks("VQ7_Responses", "VRM"),
                 QStringList({u"A1:-"_s, u"Z1:2026-12-13"_s}));
        QVERIFY(!run.results.HaveFatalErrors());
    }

    // Which responses each running mode exports.
    void streams_data()
    {
        // U1 and M1, stored below, differ in the forAutoExport flag alone. The automatic run takes
        // the unflagged one, the interactive run with automated import takes the flagged one, and
        // the last two rows export neither.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("automateImport");
        QTest::addColumn<QStringList>("exported");
        QTest::addColumn<bool>("logs");
        QTest::newRow("automatic-unmarked")
            << int(RunningMode::Automatic) << false << QStringList(u"U1"_s) << true;
        QTest::newRow("interactive-with-automated-import-marked")
            << int(RunningMode::Interactive) << true << QStringList(u"M1"_s) << true;
        QTest::newRow("interactive-nothing")
            << int(RunningMode::Interactive) << false << QStringList() << false;
        QTest::newRow("setup-nothing") << int(RunningMode::Setup) << true << QStringList() << false;
    }
    void streams()
    {
        QFETCH(int, mode);
        QFETCH(bool, automateImport);
        QFETCH(QStringList, exported);
        QFETCH(bool, logs);
        ExportFixture fixture(static_cast<RunningMode>(mode), {.automateImport = automateImport});
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, u"+acme"_s);
        fixture.Store(Response(u"U1"_s, u"AB123"_s, false));
        fixture.Store(Response(u"M1"_s, u"AB123"_s, true));
        AutomaticRun run;
        ExportVQ7s(run.log, run.results);
        const auto files = ExportFixture::FolderFiles(fixture.FolderPath(u"+acme"_s));
        // first() needs a map that is not empty, so a folder without files is turned into an empty
        // list before it is reached.
        QCOMPARE(files.isEmpty() ? QStringList() : FileVrms(files.first()), exported);
        // The start line alone when the step does nothing.
        QCOMPARE(run.log.Count() > 1, logs);
    }

    // Enquirers go in name order; a response without an enquirer goes with
    // the first of them, and into no other file.
    void responseWithoutEnquirerGoesIntoTheFirstFile()
    {
        // N1 has no enquirer. Acme Parking sorts before Zeta Patrols, so N1 lands in Acme's file,
        // ahead of A1 although it was stored later.
        ExportFixture fixture(RunningMode::Automatic);
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, u"+acme"_s);
        fixture.AddEnquirer(u"CD456"_s, u"Zeta Patrols"_s, u"+zeta"_s);
        fixture.Store(Response(u"A1"_s, u"AB123"_s));
        fixture.Store(Response(u"N1"_s, QString()));
        fixture.Store(Response(u"Z1"_s, u"CD456"_s));
        AutomaticRun run;
        ExportVQ7s(run.log, run.results);
        QCOMPARE(FileVrms(ExportFixture::FolderFiles(fixture.FolderPath(u"+acme"_s)).first()),
                 QStringList({u"N1"_s, u"A1"_s}));
        QCOMPARE(FileVrms(ExportFixture::FolderFiles(fixture.FolderPath(u"+zeta"_s)).first()),
                 QStringList({u"Z1"_s}));
    }

    void fullFolderWarnsEvenWithNothingToExport()
    {
        ExportFixture fixture(RunningMode::Automatic);
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, u"+acme"_s);
        // The loop takes the thousand names from VQ71312000.EXP to VQ71312999.EXP, which leaves no
        // three-digit number free for this day. No response is stored, so the warning cannot
        // depend on there being one.
        for (int number = 0; number <= 999; ++number)
            WriteFileContents(fixture.FolderPath(u"+acme"_s)
                                  + u"/VQ71312%1.EXP"_s.arg(number, 3, 10, QLatin1Char('0')),
                              QByteArray());
        AutomaticRun run;
        ExportVQ7s(run.log, run.results);
        QCOMPARE(run.results.VQ7ExportWarnings(), 1);
        // The warning names the folder as it was set for the enquirer, "+acme", and not by its
        // full path.
        QCOMPARE(ExportFixture::LogTexts(run.log, {LogLines::WarningLevel}),
                 QStringList(u"Export path has reached the maximum number of files so no export "
                             "has been done in +acme"_s));
    }

    void sequenceCarriesOnOnlyWhenExplicit_data()
    {
        // Acme's folder already holds 000 and 001, so its export takes 002 in both rows. Zeta's
        // folder is empty: with the explicit sequence the search goes on from 002, which is free
        // there, and otherwise it starts again at 000.
        QTest::addColumn<bool>("explicitSequence");
        QTest::addColumn<QString>("secondName");
        QTest::newRow("explicit") << true << u"VQ71312002.EXP"_s;
        QTest::newRow("per-folder") << false << u"VQ71312000.EXP"_s;
    }
    void sequenceCarriesOnOnlyWhenExplicit()
    {
        QFETCH(bool, explicitSequence);
        QFETCH(QString, secondName);
        ExportFixture fixture(RunningMode::Automatic, {.explicitExportSequence = explicitSequence});
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, u"+acme"_s);
        fixture.AddEnquirer(u"CD456"_s, u"Zeta Patrols"_s, u"+zeta"_s);
        WriteFileContents(fixture.FolderPath(u"+acme"_s) + u"/VQ71312000.EXP"_s, "old");
        WriteFileContents(fixture.FolderPath(u"+acme"_s) + u"/VQ71312001.EXP"_s, "old");
        fixture.Store(Response(u"A1"_s, u"AB123"_s));
        fixture.Store(Response(u"Z1"_s, u"CD456"_s));
        AutomaticRun run;
        ExportVQ7s(run.log, run.results);
        QVERIFY(QFile::exists(fixture.FolderPath(u"+acme"_s) + u"/VQ71312002.EXP"_s));
        QCOMPARE(ExportFixture::FolderFiles(fixture.FolderPath(u"+zeta"_s)).keys(),
                 QStringList(secondName));
    }

    // An export holds keepers' names and addresses: its owner and the
    // owner's group may read it, nobody else, whatever the umask; a written
    // file left by an interrupted export takes no wider mode to its name.
    void exportIsForItsOwnerAndGroupOnly_data()
    {
        // The expected mode is 0640 less the bits that the umask takes away: 022 removes write
        // bits that 0640 does not have, while 077 removes the group's read bit and leaves 0600.
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("leftOver");
        QTest::addColumn<int>("mode");
        QTest::newRow("umask-000") << 0000 << false << 0640;
        QTest::newRow("umask-022") << 0022 << false << 0640;
        QTest::newRow("umask-077") << 0077 << false << 0600;
        QTest::newRow("umask-000-left-over-part") << 0000 << true << 0640;
    }
    void exportIsForItsOwnerAndGroupOnly()
    {
        QFETCH(int, umask);
        QFETCH(bool, leftOver);
        QFETCH(int, mode);
        ExportFixture fixture(RunningMode::Automatic);
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, u"+acme"_s);
        fixture.Store(Response(u"A1"_s, u"AB123"_s));
        const QString exported = fixture.FolderPath(u"+acme"_s) + u"/VQ71312000.EXP"_s;
        // The umask belongs to the whole process, and a failing QCOMPARE returns from the function
        // at once, so the guard puts the old value back on each way out. The leading "::" is
        // needed because the fetched variable hides the function's name.
        const mode_t previous = ::umask(static_cast<mode_t>(umask));
        const auto restore = qScopeGuard([previous] { ::umask(previous); });
        if (leftOver) {
            // The chmod that follows sets 0666 whatever the umask is. The export must still end at
            // 0640, so the mode of a file already standing under the ".part" name may not carry
            // over.
            WriteFileContents(exported + u".part"_s, "left by a crash");
            ::chmod(QFile::encodeName(exported + u".part"_s).constData(), 0666);
        }
        AutomaticRun run;
        ExportVQ7s(run.log, run.results);
        QCOMPARE(run.results.FatalVQ7ExportErrorMessage(), QString());
        struct stat status
        {};
        QCOMPARE(::stat(QFile::encodeName(exported).constData(), &status), 0);
        // The mask 07777 drops the file type bits from st_mode and keeps the permission bits
        // together with set-user-ID, set-group-ID and sticky.
        QCOMPARE(status.st_mode & 07777, static_cast<mode_t>(mode));
    }

    // A file that cannot be written fails its enquirer, leaves nothing
    // behind and lets the next enquirer go on.
    void unwritableFolderFailsItsEnquirerOnly()
    {
        ExportFixture fixture(RunningMode::Automatic);
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, u"+acme"_s);
        fixture.AddEnquirer(u"CD456"_s, u"Zeta Patrols"_s, u"+zeta"_s);
        // The export folder is a file: nothing can be written into it.
        QDir(fixture.Path()).rmdir(u"acme"_s);
        // The rmdir before this works on an empty folder alone, so it has to come before anything
        // is written there; the file then takes the freed name.
        WriteFileContents(fixture.FolderPath(u"+acme"_s), "not a folder");
        fixture.Store(Response(u"A1"_s, u"AB123"_s));
        fixture.Store(Response(u"Z1"_s, u"CD456"_s));
        AutomaticRun run;
        ExportVQ7s(run.log, run.results);
        // The second enquirer's tally adds an empty line to the fatal text.
        const QString fatal = run.results.FatalVQ7ExportErrorMessage().trimmed();
        QVERIFY2(fatal.startsWith(u"Path/File access error: "_s), qPrintable(fatal));
        // The trimmed fatal text has to match a whole error line of the log, since contains() on a
        // list compares complete entries.
        QVERIFY(ExportFixture::LogTexts(run.log, {LogLines::ErrorLevel}).contains(fatal));
        // The one exported response is Z1; A1 was not written and keeps its "-".
        QCOMPARE(run.results.VQ7sExported(), 1);
        QCOMPARE(fixture.ExportedMarks("VQ7_Responses", "VRM"),
                 QStringList({u"A1:-"_s, u"Z1:2026-12-13"_s}));
    }

    void swappedPartIsRefused_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("link") << false;
        QTest::newRow("named-pipe") << true;
    }

    // Another account swaps a link or a named pipe in at the written
    // ".part" the moment the export has written its lines: the export is
    // refused with its reason, never waits on the pipe, reads and moves no
    // byte of the link's target, and leaves the responses for the next run.
    // The swap races the export putting its file in place; an export that
    // did so first was a whole one, and the next responses are tried.
    void swappedPartIsRefused()
    {
        QFETCH(bool, pipe);
        ExportFixture fixture(RunningMode::Automatic);
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, u"+acme"_s);
        const QString folder = fixture.FolderPath(u"+acme"_s);
        // The link's target lies outside the export folder, with content and mode known
        // beforehand, so that a read, move or chmod through the link can be noticed afterwards.
        const QString secret = fixture.Path() + u"/secret"_s;
        WriteFileContents(secret, "root only");
        QCOMPARE(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
        QString exported;
        QString fatal;
        QStringList refusedVrms;
        std::unique_ptr<AutomaticRun> run;
        // The loop ends at the first refused export, or after 20 tries. The run is held outside
        // the loop because its log and results are checked after it.
        for (int attempt = 0; attempt < 20 && fatal.isEmpty(); ++attempt) {
            // Each export marks under a time stamp of its own.
            Clock::SetNow(ExportFixture::Now.addSecs(attempt));
            // The attempt number keeps the VRMs apart: if attempt 0 got its file in place, A0 and
            // B0 are marked and the refused pair is A1 and B1.
            refusedVrms = {u"A%1"_s.arg(attempt), u"B%1"_s.arg(attempt)};
            for (const QString &vrm : std::as_const(refusedVrms))
                fixture.Store(Response(vrm, u"AB123"_s));
            qint32 sequence = 0;
            // The name is worked out before the export with the same rule that the export uses, so
            // that the watcher knows the ".part" to replace. After a whole export in an earlier
            // attempt the next free number is used, for example 001 after 000.
            exported = folder + u'/' + MakeExportFileName(folder, u"VQ7"_s, sequence);
            const QByteArray part = QFile::encodeName(exported + u".part"_s);
            run = std::make_unique<AutomaticRun>();
            // Made aside and renamed over the ".part" in one step, so that
            // the export never sees the name empty.
            const QByteArray aside = QFile::encodeName(fixture.Path() + u"/aside"_s);
            const FolderWatcher swapper(
                folder, IN_MODIFY, [part, aside, to = QFile::encodeName(secret), pipe] {
                    ::unlink(aside.constData());
                    // The callback gives true when both the making and the rename worked. The
                    // unlink before it clears an "aside" left by an earlier call, since mkfifo()
                    // and symlink() fail on a name that exists. rename() moves a link itself and
                    // not what it points to.
                    return (pipe ? ::mkfifo(aside.constData(), 0666)
                                 : ::symlink(to.constData(), aside.constData()))
                               == 0
                           && ::rename(aside.constData(), part.constData()) == 0;
                });
            // Opening a named pipe can block until its other end is opened, which would stall the
            // test without a result; the guard has to stand before the export starts.
            PipeHangGuard guard(QFile::decodeName(part));
            ExportVQ7s(run->log, run->results);
            QVERIFY2(!guard.Hung(), "the export waited on the named pipe");
            // The swap may complete a little after the export has returned, so this waits for it
            // before the outcome is judged.
            QTRY_VERIFY(swapper.Acted());
            fatal = run->results.FatalVQ7ExportErrorMessage();
        }
        // The file by its name, the folder last.
        const QString reason = QFileInfo(exported).fileName() + u".part"_s
                               + (pipe ? u" is a named pipe"_s : u" is a symbolic link"_s)
                               + u", not a plain file. Export folder: "_s + folder;
        QVERIFY2(fatal.contains(reason), qPrintable(fatal));
        // The log lines are joined because the reason is looked for as a part of a line, whereas
        // contains() on the list would need the whole line.
        QVERIFY(
            ExportFixture::LogTexts(run->log, {LogLines::ErrorLevel}).join(u'|').contains(reason));
        QVERIFY(!QFileInfo::exists(exported));
        QCOMPARE(FileContents(secret), "root only");
        // Qt reports the rights of the owner and of the current user separately, so mode 0600 on a
        // file of one's own shows as four flags.
        QCOMPARE(QFileInfo(secret).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                     | QFileDevice::WriteUser);
        QCOMPARE(run->results.VQ7FilesExported(), 0);
        // Responses from attempts that exported whole files carry a date and are dropped from the
        // list; what is left must be exactly the pair of the refused attempt.
        QStringList waiting = fixture.ExportedMarks("VQ7_Responses", "VRM");
        waiting.removeIf([](const QString &mark) { return !mark.endsWith(u":-"_s); });
        QCOMPARE(waiting, QStringList({refusedVrms[0] + u":-"_s, refusedVrms[1] + u":-"_s}));
    }

    // The written file cannot take its name (a folder stood there the
    // moment the export had written its lines): the export is refused with
    // its reason, the written file goes and its responses are given back,
    // and the next export, once the name is free, writes them again. The
    // responses end in one file, never in two.
    void fileThatCannotTakeItsNameGivesItsRowsBack()
    {
        // The race is handled as in swappedPartIsRefused: up to 20 attempts with new VRMs until
        // one is refused. Here the final name is blocked, while the ".part" stays the export's own
        // file.
        ExportFixture fixture(RunningMode::Automatic);
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, u"+acme"_s);
        const QString folder = fixture.FolderPath(u"+acme"_s);
        QString exported;
        QString fatal;
        QStringList heldVrms;
        for (int attempt = 0; attempt < 20 && fatal.isEmpty(); ++attempt) {
            // Each export marks under a time stamp of its own.
            Clock::SetNow(ExportFixture::Now.addSecs(attempt));
            heldVrms = {u"A%1"_s.arg(attempt), u"B%1"_s.arg(attempt)};
            for (const QString &vrm : std::as_const(heldVrms))
                fixture.Store(Response(vrm, u"AB123"_s));
            qint32 sequence = 0;
            exported = folder + u'/' + MakeExportFileName(folder, u"VQ7"_s, sequence);
            // mkdir() succeeds once and fails on later events because the folder then exists. It
            // also fails when the export has already put its file there, and then the next attempt
            // uses the next number.
            const FolderWatcher blocker(folder, IN_MODIFY, [to = QFile::encodeName(exported)] {
                return ::mkdir(to.constData(), 0700) == 0;
            });
            AutomaticRun run;
            ExportVQ7s(run.log, run.results);
            // An export that put its file in place first was a whole one;
            // the next responses are tried.
            fatal = run.results.FatalVQ7ExportErrorMessage();
        }
        QVERIFY2(fatal.contains(QFileInfo(exported).fileName()
                                + u" already exists (a folder); it is not replaced. Export "
                                  "folder: "_s
                                + folder),
                 qPrintable(fatal));
        QVERIFY(!QFileInfo::exists(exported + u".part"_s));
        QStringList waiting = fixture.ExportedMarks("VQ7_Responses", "VRM");
        waiting.removeIf([](const QString &mark) { return !mark.endsWith(u":-"_s); });
        // The rows were written to the ".part" before the refusal, so the "-" shows that this
        // export left no mark on them.
        QCOMPARE(waiting, QStringList({heldVrms[0] + u":-"_s, heldVrms[1] + u":-"_s}));

        // rmdir() refuses a folder that is not empty, so its success also shows that nothing was
        // moved into the folder in the way.
        QVERIFY(QDir().rmdir(exported));
        // The attempts use at most 19 seconds past Now, so 60 gives this export a time stamp that
        // none of them had.
        Clock::SetNow(ExportFixture::Now.addSecs(60));
        AutomaticRun next;
        ExportVQ7s(next.log, next.results);
        QCOMPARE(next.results.FatalVQ7ExportErrorMessage(), QString());
        QCOMPARE(next.results.VQ7sExported(), 2);
        // With the folder gone its number is free again, so the next export is expected under the
        // same name as the refused one.
        const QByteArray file = FileContents(exported);
        // Two line ends for two responses: a response written twice would raise the count, and the
        // loop below then finds both VRMs in the file.
        QCOMPARE(file.count('\n'), 2);
        for (const QString &vrm : std::as_const(heldVrms))
            QVERIFY2(file.contains(vrm.toLatin1()), file.constData());
    }

    // The marks cannot be saved after the file was written whole: the file
    // goes again, so that the next run does not send the responses twice.
    void failedMarksRemoveTheFile()
    {
        ExportFixture fixture(RunningMode::Automatic);
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, u"+acme"_s);
        fixture.Store(Response(u"A1"_s, u"AB123"_s));
        fixture.Store(Response(u"A2"_s, u"AB123"_s));
        // Marking is an UPDATE of this table, so the refusal strikes after the lines were written;
        // storing the responses comes before it.
        fixture.Refuse("UPDATE", "VQ7_Responses");
        AutomaticRun run;
        ExportVQ7s(run.log, run.results);
        QVERIFY(run.results.FatalVQ7ExportErrorMessage().contains(u"refused"_s));
        // The counts must stay at 0 although two lines had been written, because they stand for
        // responses whose file was kept and marked.
        QCOMPARE(run.results.VQ7sExported(), 0);
        QCOMPARE(run.results.VQ7FilesExported(), 0);
        QVERIFY(ExportFixture::FolderFiles(fixture.FolderPath(u"+acme"_s)).isEmpty());
        QCOMPARE(fixture.ExportedMarks("VQ7_Responses", "VRM"),
                 QStringList({u"A1:-"_s, u"A2:-"_s}));
    }

    void screenExportWritesTheChosenFileWithProgress()
    {
        ExportFixture fixture(RunningMode::Interactive);
        fixture.Store(Response(u"A1"_s, u"AB123"_s));
        fixture.Store(Response(u"A2"_s, u"AB123"_s));
        fixture.Store(Response(u"M1"_s, u"AB123"_s, true)); // for the automated export only
        fixture.Store(Response(u"C1"_s, u"CD456"_s));
        const QString path = fixture.Path() + u"/chosen.txt"_s;
        // The scripted windows are set up before MakeProgressWindow is called and record what the
        // export does with its window.
        ScriptedImportWindows windows;
        LogLines log;
        log.SetDataSource(CurrentDatabase);
        TransmissionResults results;
        // The enquirer's ID is the filter: C1 belongs to CD456 and stays out, and M1 stays out
        // because of its flag. No export folder is set up, since the path is given directly.
        ExportVQ7sToFile(path, MakeProgressWindow(), log, results, u"AB123"_s);
        QCOMPARE(FileVrms(FileContents(path)), QStringList({u"A1"_s, u"A2"_s}));
        QCOMPARE(results.VQ7sExported(), 2);
        QVERIFY(!results.UserCancelled());
        QCOMPARE(windows.State().progressTexts,
                 QStringList({u"Response Export"_s, u"Exporting "_s + path}));
        QVERIFY(windows.State().shownModeless);
        // Two responses give 1/2 = 50 and 2/2 = 100; one more update to 100 closes the export.
        QCOMPARE(windows.State().progress, QList<double>({50.0, 100.0, 100.0}));
        QCOMPARE(windows.State().progressWindowsOpen, 0);
        QVERIFY(log.GetLogHeader());
        QCOMPARE(log.GetLogHeader()->ProcessCode(), u"VQ7AEX"_s);
        // The two blanks before "Admin" are part of the text that is compared.
        QCOMPARE(log.GetLogHeader()->EventText(), u"Keeper Response  Admin Export"_s);
        QCOMPARE(fixture.ExportedMarks("VQ7_Responses", "VRM"),
                 QStringList({u"A1:2026-12-13"_s, u"A2:2026-12-13"_s, u"C1:-"_s, u"M1:-"_s}));
    }

    void cancelLeavesNoFileAndNothingMarked_data()
    {
        // cancelAt is the number of the progress update at which the scripted window reports the
        // cancel; with two responses stored, both values fall within the export.
        QTest::addColumn<int>("cancelAt");
        QTest::newRow("before-the-first-line") << 1;
        QTest::newRow("after-a-line-was-written") << 2;
    }
    void cancelLeavesNoFileAndNothingMarked()
    {
        QFETCH(int, cancelAt);
        ExportFixture fixture(RunningMode::Interactive);
        fixture.Store(Response(u"A1"_s, u"AB123"_s));
        fixture.Store(Response(u"A2"_s, u"AB123"_s));
        const QString path = fixture.Path() + u"/chosen.txt"_s;
        ScriptedImportWindows windows;
        windows.State().cancelAfterUpdates = cancelAt;
        LogLines log;
        log.SetDataSource(CurrentDatabase);
        TransmissionResults results;
        ExportVQ7sToFile(path, MakeProgressWindow(), log, results, u"AB123"_s);
        QVERIFY(results.UserCancelled());
        QCOMPARE(results.VQ7sExported(), 0);
        // A cancel is reported by its own flag and leaves the fatal error text empty.
        QCOMPARE(results.FatalVQ7ExportErrorMessage(), QString());
        // Neither the file nor a temporary file of it is left.
        QVERIFY(ExportFixture::FolderFiles(fixture.Path()).keys().filter(u"chosen"_s).isEmpty());
        QCOMPARE(fixture.ExportedMarks("VQ7_Responses", "VRM"),
                 QStringList({u"A1:-"_s, u"A2:-"_s}));
        // mid(1) leaves out the first log line. The number in the last text follows the updates
        // made up to the cancel, 1 or 2, while VQ7sExported stays at 0.
        QCOMPARE(ExportFixture::LogTexts(log, {32, 64}).mid(1),
                 QStringList({u"User Cancelled export"_s,
                              u"%1VQ7 responses were exported"_s.arg(cancelAt)}));
        QCOMPARE(windows.State().progressWindowsOpen, 0);
    }

    void screenExportWithNothingToExportMakesNoFile()
    {
        ExportFixture fixture(RunningMode::Interactive);
        fixture.Store(Response(u"C1"_s, u"CD456"_s));
        const QString path = fixture.Path() + u"/chosen.txt"_s;
        LogLines log;
        log.SetDataSource(CurrentDatabase);
        TransmissionResults results;
        // A null progress window is allowed, and no scripted windows are set up here. The one
        // stored response belongs to another enquirer, so the export makes no file at all, not an
        // empty one, and still logs its count of 0.
        ExportVQ7sToFile(path, nullptr, log, results, u"AB123"_s);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(results.VQ7sExported(), 0);
        QCOMPARE(results.VQ7FilesExported(), 0);
        QVERIFY(!results.HaveFatalErrors());
        QCOMPARE(ExportFixture::LogTexts(log).last(), u"0VQ7 responses were exported"_s);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_VQ7Export)
#include "tst_VQ7Export.moc"
