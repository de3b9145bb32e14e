#include "FileContents.h"
#include "FolderWatcher.h"
#include "ImportTestSupport.h"
#include "LineProducer.h"
#include "NumberedVrm.h"
#include "PipeHangGuard.h"
#include "ScriptedImportWindows.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "batch/EnquiryImport.h"
#include "batch/EnquiryImportRun.h"
#include "batch/ImportFolderOwner.h"
#include "platform/FolderEntries.h"
#include "platform/ImportFolderMark.h"
#include "store/SysParameters.h"
#include "store/TransmissionResults.h"

#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>

#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// Copies a fixture folder of tests/batch/data into the test's own folder,
// since a run deletes or moves what it imports.
void CopyFixture(const QString &from, const QString &to)
{
    const QDir source(QStringLiteral(QUARN_TEST_DATA_DIR "/") + from);
    QVERIFY(source.exists());
    QDirIterator files(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString target = to + QLatin1Char('/') + source.relativeFilePath(file);
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        QVERIFY(QFile::copy(file, target));
    }
}

QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Another program holding a file open with a lock, as the enquirer's own
// system does while it writes.
class HeldLock
{
public:
    explicit HeldLock(const QString &path)
        : m_descriptor(::open(QFile::encodeName(path).constData(), O_RDONLY))
    {
        if (m_descriptor >= 0)
            m_locked = ::flock(m_descriptor, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;
    bool Locked() const { return m_locked; }

private:
    int m_descriptor;
    bool m_locked = false;
};

// What another account may put at an import file's name.
enum class Planted { Link, Pipe };

// Another account's program that watches an import folder and, the moment
// the run closes the folder after listing it, puts a link or a named pipe
// at the name of a file the run listed.
class EntrySwapper
{
public:
    EntrySwapper(const QString &folder, const QString &name, Planted planted, const QString &target)
        : m_guard(folder + name)
        , m_watcher(
              folder,
              IN_CLOSE_NOWRITE,
              [path = QFile::encodeName(folder + name), to = QFile::encodeName(target), planted] {
                  ::unlink(path.constData());
                  return (planted == Planted::Link ? ::symlink(to.constData(), path.constData())
                                                   : ::mkfifo(path.constData(), 0666))
                         == 0;
              })
    {}

    bool Swapped() const { return m_watcher.Acted(); }
    bool RunHung() const { return m_guard.Hung(); }

private:
    // Unblocks a run that waits on the pipe: the test fails, not hangs.
    PipeHangGuard m_guard;
    FolderWatcher m_watcher;
};

// Every entry of a folder (links and pipes too) with its kind, mode and
// contents, to show that nothing in it changed.
QStringList FolderState(const QString &folder)
{
    QStringList state;
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString path = folder + u'/' + name;
        struct stat status
        {};
        ::lstat(QFile::encodeName(path).constData(), &status);
        state << name + u' ' + QString::number(status.st_mode, 8) + u' '
                     + QString::fromLatin1(FileContents(path).toHex());
    }
    return state;
}

struct RunFixture
{
    BatchFixture fixture;
    QTemporaryDir folder;
    LogLines log;
    TransmissionResults results;

    RunFixture() { log.BeginLogging(u"AUTOEXEC"_s, u"Import"_s, u"IMPORTER"_s); }

    QString Path(const QString &relative) const { return folder.filePath(relative); }
};

const QString Dated = QStringLiteral("2016-05-%1 00:00:00");

} // namespace

class tst_EnquiryImportRun : public QObject
{
    Q_OBJECT

private slots:
    void automaticRunDeletesAndStopsAtAFatalFile();
    void interactiveRunArchivesAndFollowsTheOperator();
    void archiveThatCannotBeUsedIsFatal_data();
    void archiveThatCannotBeUsedIsFatal();
    void entriesSwappedInAfterTheListing_data();
    void entriesSwappedInAfterTheListing();
    void runsOnlyWhereItShould_data();
    void runsOnlyWhereItShould();
    void unexpectedErrorIsShownAndFatal();
    void folderWithoutFiles();
    void filesOfOtherEnquirersAreNamed_data();
    void filesOfOtherEnquirersAreNamed();
    void fileLeftImportedByAStoppedRun_data();
    void fileLeftImportedByAStoppedRun();
    void fileWrittenWhileImportedIsImportedInParts_data();
    void fileWrittenWhileImportedIsImportedInParts();
    void fileWrittenToAfterItsEnquiriesWereStoredStays_data();
    void fileWrittenToAfterItsEnquiriesWereStoredStays();
    void fileWhoseRecordCoversAllOfItIsPutAway();
    void fileChangedWhileImportedKeepsNothing_data();
    void fileChangedWhileImportedKeepsNothing();
    void fileCutAnywhereIsStoredOnceAndWhole_data();
    void fileCutAnywhereIsStoredOnceAndWhole();
    void everyWarningKeepsItsPointInTheLog();
    void folderOfAnotherInstallationIsLeftWhole();
    void namesNotValidUtf8AreArchivedByTheirBytes();
};

void tst_EnquiryImportRun::automaticRunDeletesAndStopsAtAFatalFile()
{
    RunFixture run;
    CopyFixture(u"automatic"_s, run.folder.path());
    const QString acme = run.Path(u"acme/"_s);
    const QString castle = run.Path(u"castle/"_s);
    BatchFixture &fixture = run.fixture;
    fixture.StoredEnquirer(u"EF789"_s, u"Aardvark Tolls"_s, u""_s, {{u"01AA"_s, 0, true}});
    StoreImportEnquirers(fixture, acme, castle);
    fixture.StoredEnquirer(
        u"GH012"_s, u"Zenith Fines"_s, u""_s, {{u"05ZF"_s, 0, true}}, run.Path(u"zenith"_s));
    fixture.StoredEnquiry(u"DU12PLE"_s, u"CD456"_s, QDate(2016, 5, 1), u"OLD"_s);
    fixture.LogOn({u"AB123"_s, u"CD456"_s, u"EF789"_s, u"GH012"_s});
    QDir(run.folder.path()).mkdir(u"reports"_s);
    run.fixture.Parameters([&](SysParameters &parameters) {
        parameters.SetDuplicateNumberOfDays(30);
        parameters.SetDuplicatesToFile(true);
        parameters.SetDuplicatesToPrint(false);
        parameters.SetOnlyReportCurrentDuplicates(false);
        parameters.SetDuplicateReportPath(run.Path(u"reports"_s));
        parameters.SetImportAutoExecuteVQ3Errors(false);
    });
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
    ScriptedImportWindows windows;

    HeldLock lock(acme + u"VQ3D_LOCKED.IMP"_s);
    QVERIFY(lock.Locked());
    RunEnquiryFileImport(run.log, run.results);

    QCOMPARE(
        fixture.Column("SELECT IFNULL(VRM,'')||'|'||IFNULL(Date_Of_Event,'')||'|'"
                       "||IFNULL(Enquiry_Reference,'')||'|'||IFNULL(Hardcopy_Response,'')"
                       "||'|'||IFNULL(When_Entered,'')||'|'||IFNULL(Date_Of_Enquiry,'')||'|'"
                       "||IFNULL(EnquirerId,'')||'|'||IFNULL(EnquiryCode,'')||'|'"
                       "||IFNULL(IntermediaryId,'')||'|'||IFNULL(EnquirerName,'')||'|'"
                       "||IFNULL(EnquiryCodeDesc,'')||'|'||Auto_Import FROM VQ3_Enquiries "
                       "WHERE Enquiry_Reference<>'OLD' ORDER BY VQ3ID"),
        (QStringList{
            u"AB12CDE|"_s + Dated.arg(10) + u"|ACME1|0|"_s + Dated.arg(18) + u"|"_s + Dated.arg(15)
                + u"|AB123|01PK||Acme Parking|Pay and display|0"_s,
            u"AB13CDE|"_s + Dated.arg(11) + u"|ACME2|0|"_s + Dated.arg(20) + u"|"_s + Dated.arg(20)
                + u"|AB123|01PK||Acme Parking|Reason 01PK|0"_s,
            u"XY12CDE|"_s + Dated.arg(12) + u"|ACME3|1|"_s + Dated.arg(20) + u"|"_s + Dated.arg(20)
                + u"|AB123|02TR||Acme Parking|Tolls, bridges|0"_s,
            u"CD12EFG|"_s + Dated.arg(13) + u"|ACME4|0|"_s + Dated.arg(19) + u"|"_s + Dated.arg(19)
                + u"|CD456|03AB|X12|Castle Debt|"_s + QString::fromUtf8("Café") + u" car park|0"_s,
            u"GH12JKL|"_s + Dated.arg(14) + u"|ACME6|0|"_s + Dated.arg(19) + u"|"_s + Dated.arg(16)
                + u"|AB123|01PK||Acme Parking|Reason 01PK|0"_s,
            u"LM12NPR|"_s + Dated.arg(14) + u"|ACME8|0|"_s + Dated.arg(20) + u"|"_s + Dated.arg(20)
                + u"|AB123|01PK||Acme Parking|Reason 01PK|0"_s,
            u"NP12RST|"_s + Dated.arg(15) + u"|CAST1|0|"_s + Dated.arg(20) + u"|"_s + Dated.arg(20)
                + u"|CD456|03AB|X12|Castle Debt|Reason 03AB|0"_s,
        }));

    // Imported files are deleted; the locked, the failed and the later ones stay.
    QCOMPARE(FilesIn(acme), (QStringList{u"VQ3D_LOCKED.IMP"_s, u"notes.txt"_s}));
    QCOMPARE(FilesIn(castle), (QStringList{u"VQ3B_LONG.IMP"_s, u"VQ3C_LATER.IMP"_s}));
    QCOMPARE(FilesIn(run.Path(u"zenith"_s)), QStringList{u"VQ3A_ZENITH.IMP"_s});
    QCOMPARE(FilesIn(run.Path(u"reports"_s)).size(), 1);

    QCOMPARE(run.results.VQ3sImported(), 7);
    QCOMPARE(run.results.VQ3FilesImported(), 5);
    QCOMPARE(run.results.VQ3ImportWarnings(), 3);
    const QString fault =
        u"File import record size is too large: line 2 of VQ3B_LONG.IMP has 201 characters, more "
        "than the 200 a line may hold. Nothing of the file was imported and it stays where it "
        "is: correct the line, or move the file out of the folder. File: "_s
        + castle + u"VQ3B_LONG.IMP"_s;
    QCOMPARE(run.results.FatalVQ3ImportErrorMessage(), fault);
    QVERIFY(!run.results.UserCancelled());
    QVERIFY(run.results.HaveFatalErrors());

    QStringList lines;
    for (const QString &line : LogTexts(run.log)) {
        if (!line.startsWith(u"64 "_s))
            lines << line;
    }
    QCOMPARE(
        lines,
        (QStringList{
            u"128 Aardvark Tolls not imported because there is no import folder specified."_s,
            u"32 5 import files using "_s + acme + u"VQ3*.IMP"_s,
            u"32 Importing from: "_s + acme + u"VQ3A_CSV.IMP"_s,
            u"32 3 enquiries imported"_s,
            u"32 Importing from: "_s + acme + u"VQ3B_TAB.IMP"_s,
            u"128 Enquirer Id is unknown (ZZ999)\r\nEnquiryCode cannot be blank\r\nCould not get "
            u"Enquirer to check the intermediary id (Line:2, field:IntermediaryId VRM: EF12GHJ ). "
            u"Line not imported"_s,
            u"32 1 enquiry imported"_s,
            u"32 Importing from: "_s + acme + u"VQ3C_FIXED.IMP"_s,
            u"32 1 enquiry imported"_s,
            u"128 VQ3D_LOCKED.IMP is not accessible and has not been imported (could not open "
            "with file lock). It stays in its folder; the next run takes it once no other "
            "program holds it or has it open for writing. File: "_s
                + acme + u"VQ3D_LOCKED.IMP"_s,
            u"32 Importing from: "_s + acme + u"vq3e_lower.imp"_s,
            u"32 1 enquiry imported"_s,
            u"32 3 import files using "_s + castle + u"VQ3*.IMP"_s,
            u"32 Importing from: "_s + castle + u"VQ3A_MIXED.IMP"_s,
            u"128 Exact duplicate for NP12RST found (Line:3, field:ExactDuplicateEnquiry VRM: "
            u"NP12RST ). Line not imported"_s,
            u"32 1 enquiry imported"_s,
            u"128 1 duplicate VRMs recorded"_s,
            u"32 Importing from: "_s + castle + u"VQ3B_LONG.IMP"_s,
            u"256 "_s + fault,
            u"128 Zenith Fines not imported because the run stopped at an error before it came "
            u"to this enquirer: 1 import file waits in its folder for a later run. Folder: "_s
                + run.Path(u"zenith/"_s) + u"VQ3*.IMP"_s,
        }));
    const QStringList details = LogTexts(run.log);
    QVERIFY(details.contains(
        u"64 Enquiry duplicate added to report and discarded (vrm: DU12PLE, line:2)"_s));
    QCOMPARE(details.filter(u"Format established as type: "_s).size(), 6);
    QVERIFY(details.contains(u"64 Format established as type: Tab delimited"_s));
    QVERIFY(details.contains(u"64 Format established as type: Fixed length fields"_s));
    // Progress windows, one a file, all unloaded; nothing asked.
    QCOMPARE(windows.State().progressWindowsMade, 6);
    QCOMPARE(windows.State().progressWindowsOpen, 0);
    QCOMPARE(windows.State().dialogsMade, 0);
}

void tst_EnquiryImportRun::interactiveRunArchivesAndFollowsTheOperator()
{
    RunFixture run;
    CopyFixture(u"interactive"_s, run.folder.path());
    const QString acme = run.Path(u"acme/"_s);
    QVERIFY(QDir().mkpath(acme + u"Archive"_s));
    WriteFileContents(acme + u"Archive/VQ3B_SECOND.IMP"_s, "archived by an earlier run\r\n");
    BatchFixture &fixture = run.fixture;
    StoreImportEnquirers(fixture, acme);
    fixture.LogOn({u"AB123"_s});
    run.fixture.Parameters(
        [](SysParameters &parameters) { parameters.SetDuplicateNumberOfDays(30); });
    fixture.Settings({u"AutomateImport=Yes"_s, u"BespokeImportFormat=Yes"_s});
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Interactive);
    const QByteArray second = FileContents(acme + u"VQ3B_SECOND.IMP"_s);
    const QList<QByteArray> bespoke = FileContents(acme + u"VQ3A_BESPOKE.IMP"_s).split('\n');
    ScriptedImportWindows windows;
    windows.Answer({ImportAction::IncludeAll, ImportAction::Skip, ImportAction::Skip});

    RunEnquiryFileImport(run.log, run.results);

    QCOMPARE(fixture.Column("SELECT VRM||'|'||Date_Of_Event||'|'||Enquiry_Reference||'|'"
                            "||When_Entered||'|'||Date_Of_Enquiry||'|'||Auto_Import||'|'"
                            "||(SELECT COUNT(*) FROM OXA_MSG_ERROR WHERE "
                            "OXA_MSG_ERROR.OxaMsgReference=VQ3_Enquiries.OxaMsgReference) "
                            "FROM VQ3_Enquiries ORDER BY VQ3ID"),
             (QStringList{
                 u"AB12CDE|"_s + Dated.arg(10) + u"|BESP1|"_s + Dated.arg(20) + u"|"_s
                     + Dated.arg(20) + u"|1|0"_s,
                 u"O123BCD|"_s + Dated.arg(10) + u"|BESP2|"_s + Dated.arg(20) + u"|"_s
                     + Dated.arg(20) + u"|1|1"_s,
                 // The unreadable date of event became 1 April 2000; the
                 // validation stopped before the other dates.
                 u"CD12EFG|2000-04-01 00:00:00|BESP3|"_s + Dated.arg(20) + u"|"_s + Dated.arg(20)
                     + u"|1|1"_s,
                 u"GH12JKL|"_s + Dated.arg(12) + u"|BESP6|"_s + Dated.arg(20) + u"|"_s
                     + Dated.arg(20) + u"|1|0"_s,
             }));

    // The first answer applied to the rest of its file; the next file asked again.
    QCOMPARE(
        windows.State().warnings,
        (QStringList{
            u"Line 3\r\nVRM is invalid{011}\r\n"_s + QString::fromLatin1(bespoke.at(2).chopped(1)),
            u"Vehicle Registration : AB12CDE\r\nDate Of Event : 11/05/2016\r\nReference : "
            u"BESP4\r\n\r\nThis Registration has already been the subject the following "
            u"enquiry(s)\r\n\r\n\tDate of Event: 10/05/2016  Reference: BESP1"_s,
            u"Line 1\r\nDate of Event cannot be earlier than 22-Apr-2016 (More than 28 days "
            u"ago)\r\n"_s
                + QString::fromLatin1(second.split('\r').at(0)),
        }));
    QCOMPARE(windows.State().dialogsMade, 2);
    QCOMPARE(windows.State().dialogsOpen, 0);
    QCOMPARE(windows.State().unanswered, 0);

    // Both files moved into the archive, the earlier archived copy replaced.
    QCOMPARE(FilesIn(acme), QStringList());
    QCOMPARE(FilesIn(acme + u"Archive"_s),
             (QStringList{u"VQ3A_BESPOKE.IMP"_s, u"VQ3B_SECOND.IMP"_s}));
    QCOMPARE(FileContents(acme + u"Archive/VQ3B_SECOND.IMP"_s), second);

    QCOMPARE(run.results.VQ3sImported(), 4);
    QCOMPARE(run.results.VQ3FilesImported(), 2);
    QCOMPARE(run.results.VQ3ImportWarnings(), 2);
    QVERIFY(!run.results.HaveFatalErrors());
    QVERIFY(!run.results.UserCancelled());
    const QStringList lines = LogTexts(run.log);
    QCOMPARE(lines.filter(u"Format established as type: Bespoke"_s).size(), 2);
    QCOMPARE(lines.filter(u"Importing in Auto Import (Interactive) mode"_s).size(), 2);
    QVERIFY(lines.contains(u"64 Duplicates warning for AB12CDE, user response was: Continue but "
                           u"skip this enquiry"_s));
    QCOMPARE(lines.filter(u"VQ3 imported with error"_s).size(), 2);
    QCOMPARE(lines.filter(u" Line not imported"_s).size(), 1);
}

void tst_EnquiryImportRun::archiveThatCannotBeUsedIsFatal_data()
{
    QTest::addColumn<QString>("standing");
    QTest::addColumn<QString>("reason");
    QTest::newRow("file") << u"file"_s << u"Archive is a plain file, not a folder"_s;
    // A link to another folder holding a file of the import file's name and
    // a test file of its own: neither is replaced or removed.
    QTest::newRow("link-to-a-folder") << u"link"_s << u"Archive is a symbolic link, not a folder"_s;
}

// A file imported but not archived stays, and the run goes no further. The
// failure names the file that every import now stops at, and the way out:
// in the log, the fatal message that the box and standard error show.
void tst_EnquiryImportRun::archiveThatCannotBeUsedIsFatal()
{
    QFETCH(QString, standing);
    QFETCH(QString, reason);
    RunFixture run;
    CopyFixture(u"interactive"_s, run.folder.path());
    const QString acme = run.Path(u"acme/"_s);
    const QString elsewhere = run.Path(u"elsewhere"_s);
    QVERIFY(QDir().mkpath(elsewhere));
    WriteFileContents(elsewhere + u"/VQ3A_BESPOKE.IMP"_s, "another enquirer's file\r\n");
    WriteFileContents(elsewhere + u"/ZLQTEST.$$$"_s, "its own test file\r\n");
    QCOMPARE(::chmod(QFile::encodeName(elsewhere + u"/VQ3A_BESPOKE.IMP"_s).constData(), 0604), 0);
    if (standing == u"file"_s)
        WriteFileContents(acme + u"Archive"_s, "a file where the archive folder should be\r\n");
    else
        QVERIFY(QFile::link(elsewhere, acme + u"Archive"_s));
    const QStringList elsewhereBefore = FolderState(elsewhere);
    StoreImportEnquirers(run.fixture, acme);
    run.fixture.LogOn({u"AB123"_s});
    run.fixture.Settings({u"AutomateImport=Yes"_s, u"BespokeImportFormat=Yes"_s});
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Interactive);
    ScriptedImportWindows windows;
    windows.Answer({ImportAction::SkipAll, ImportAction::Include});

    RunEnquiryFileImport(run.log, run.results);

    QCOMPARE(FolderState(elsewhere), elsewhereBefore);
    QCOMPARE(
        QDir(acme).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList{u"Archive"_s, u"VQ3A_BESPOKE.IMP"_s, u"VQ3B_SECOND.IMP"_s}));
    const QString file = acme + u"VQ3A_BESPOKE.IMP"_s;
    const QString archive = acme + u"Archive"_s;
    const QString refusal = run.results.FatalVQ3ImportErrorMessage();
    QVERIFY2(refusal.startsWith(acme + reason), qPrintable(refusal));
    const QString stuck = u"VQ3A_BESPOKE.IMP was imported, but every import of its folder stops "
                          "at it until it has gone: make Archive a folder this account can write "
                          "(move away what stands at that name), or move the file out of its "
                          "folder. File: "_s
                          + file;
    QVERIFY2(refusal.endsWith(stuck), qPrintable(refusal));
    // The log's line says it first, the folders by their places, the path
    // last.
    const QStringList lines = LogTexts(run.log);
    const QStringList told =
        lines.filter(u"512 Could not access archive folder (Archive) because:"_s + reason);
    QVERIFY2(told.size() == 1 && told.first().endsWith(u". "_s + stuck),
             qPrintable(lines.join(u'\n')));
    QCOMPARE(run.results.VQ3FilesImported(), 1);
    QCOMPARE(lines.filter(u"Importing from: "_s).size(), 1);
    QCOMPARE(run.fixture.Column("SELECT FilePath FROM IMPORTED_FILES"), QStringList{file});

    // The next run stops at the same file, saying the same: its enquiries
    // are not imported again.
    TransmissionResults again;
    RunEnquiryFileImport(run.log, again);
    QVERIFY(again.FatalVQ3ImportErrorMessage().endsWith(stuck));
    QCOMPARE(again.VQ3FilesImported(), 0);
    QCOMPARE(FolderState(elsewhere), elsewhereBefore);
}

void tst_EnquiryImportRun::entriesSwappedInAfterTheListing_data()
{
    QTest::addColumn<int>("planted");
    QTest::newRow("link-to-a-root-only-file") << int(Planted::Link);
    QTest::newRow("named-pipe") << int(Planted::Pipe);
}

// Between the listing of an import folder and the opening of a file it
// listed, another account puts a link to a file only root may read, or a
// named pipe, at the file's name. The run reads no byte through the link,
// does not wait on the pipe, and says why the name was not imported; the
// other files are imported as ever.
void tst_EnquiryImportRun::entriesSwappedInAfterTheListing()
{
    QFETCH(int, planted);
    RunFixture run;
    const QString acme = run.Path(u"acme/"_s);
    QVERIFY(QDir().mkpath(acme));
    WriteFileContents(acme + u"VQ3A.IMP"_s, "AB12CDE,20160510,REF1\r\n");
    WriteFileContents(acme + u"VQ3B.IMP"_s, "CD12EFG,20160510,REF2\r\n");
    const QString secret = run.Path(u"shadow"_s);
    WriteFileContents(secret, "ROOTPW1,20160510,SECRET\r\n");
    QCOMPARE(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    StoreImportEnquirers(run.fixture, acme);
    run.fixture.LogOn({u"AB123"_s});
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
    {
        EntrySwapper swapper(acme, u"VQ3B.IMP"_s, Planted(planted), secret);
        RunEnquiryFileImport(run.log, run.results);
        QVERIFY(swapper.Swapped());
        QVERIFY2(!swapper.RunHung(), "the run waited on the named pipe");
    }

    const QString kind =
        Planted(planted) == Planted::Link ? u"a symbolic link"_s : u"a named pipe"_s;
    const QStringList lines = LogTexts(run.log);
    QVERIFY2(lines.contains(u"128 VQ3B.IMP has not been imported, and stays where it is: "_s + acme
                            + u"VQ3B.IMP is "_s + kind + u", not a plain file; it is not read."_s),
             qPrintable(lines.join(u'\n')));
    QVERIFY(!lines.join(u'\n').contains(u"ROOTPW1"_s));
    QVERIFY(!lines.join(u'\n').contains(u"SECRET"_s));
    QCOMPARE(StoredVrmList(run.fixture), QStringList{u"AB12CDE"_s});
    QCOMPARE(run.results.VQ3ImportWarnings(), 1);
    QVERIFY(!run.results.HaveFatalErrors());
    QCOMPARE(FileContents(secret), QByteArray("ROOTPW1,20160510,SECRET\r\n"));
    QCOMPARE(QDir(acme).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{u"VQ3B.IMP"_s});
}

void tst_EnquiryImportRun::runsOnlyWhereItShould_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("automateImport");
    QTest::addColumn<bool>("imports");
    QTest::newRow("automatic") << int(RunningMode::Automatic) << false << true;
    QTest::newRow("interactive-automated") << int(RunningMode::Interactive) << true << true;
    QTest::newRow("interactive") << int(RunningMode::Interactive) << false << false;
    QTest::newRow("setup") << int(RunningMode::Setup) << true << false;
}

void tst_EnquiryImportRun::runsOnlyWhereItShould()
{
    QFETCH(int, mode);
    QFETCH(bool, automateImport);
    QFETCH(bool, imports);
    RunFixture run;
    StoreImportEnquirers(run.fixture);
    run.fixture.LogOn({u"AB123"_s});
    run.fixture.Settings({automateImport ? u"AutomateImport=Yes"_s : u"AutomateImport=No"_s});
    ApplicationSettings::Instance().SetProgramRunningMode(static_cast<RunningMode>(mode));
    RunEnquiryFileImport(run.log, run.results);
    // Without a folder the enquirer gives its warning: only a run that imports does.
    QCOMPARE(LogTexts(run.log).size(), imports ? 1 : 0);
    QCOMPARE(run.results.VQ3ImportWarnings(), imports ? 1 : 0);
}

// Shown in every running mode (the automatic one logs the box).
void tst_EnquiryImportRun::unexpectedErrorIsShownAndFatal()
{
    RunFixture run;
    run.fixture.Settings({u"AutomateImport=Yes"_s});
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Interactive);
    ScriptedMessagePresenter boxes;
    RunEnquiryFileImport(run.log, run.results);
    QCOMPARE(boxes.Boxes().size(), 1);
    QCOMPARE(boxes.Boxes().at(0).text,
             QStringLiteral("Unable to run equiry file import because:\rObject variable or With "
                            "block variable not set"));
    QCOMPARE(run.results.FatalVQ3ImportErrorMessage(),
             QStringLiteral("Object variable or With block variable not set"));
}

void tst_EnquiryImportRun::folderWithoutFiles()
{
    RunFixture run;
    StoreImportEnquirers(run.fixture, run.Path(u"empty"_s), run.Path(u"missing"_s));
    QVERIFY(QDir(run.folder.path()).mkdir(u"empty"_s));
    WriteFileContents(run.Path(u"empty/VQ3.IMP.txt"_s), "AB12CDE,20160510,REF1\r\n");
    QVERIFY(QFile::link(run.Path(u"empty/VQ3.IMP.txt"_s), run.Path(u"empty/VQ3LINK.IMP"_s)));
    run.fixture.LogOn({u"AB123"_s, u"CD456"_s});
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
    RunEnquiryFileImport(run.log, run.results);
    // A symbolic link is no import file.
    QCOMPARE(
        LogTexts(run.log),
        (QStringList{u"32 0 import files using "_s + run.Path(u"empty/"_s) + u"VQ3*.IMP"_s,
                     u"32 0 import files using "_s + run.Path(u"missing/"_s) + u"VQ3*.IMP"_s}));
    QCOMPARE(run.results.VQ3FilesImported(), 0);
    QVERIFY(!run.results.HaveFatalErrors());
}

void tst_EnquiryImportRun::filesOfOtherEnquirersAreNamed_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("warned");
    QTest::newRow("automatic") << int(RunningMode::Automatic) << true;
    // An operator imports only the enquirers he deals with; the others'
    // files are other operators' work.
    QTest::newRow("interactive-automated") << int(RunningMode::Interactive) << false;
}

// An unattended run whose user may not deal with an enquirer leaves that
// enquirer's waiting files alone, and says so; a folder of another enquirer
// that the run imported from, and a folder without files, say nothing.
void tst_EnquiryImportRun::filesOfOtherEnquirersAreNamed()
{
    QFETCH(int, mode);
    QFETCH(bool, warned);
    RunFixture run;
    const QString acme = run.Path(u"acme/"_s);
    const QString castle = run.Path(u"castle/"_s);
    StoreImportEnquirers(run.fixture, acme, castle);
    run.fixture.StoredEnquirer(u"GH012"_s, u"Zenith Fines"_s, u""_s, {{u"05ZF"_s, 0, true}}, acme);
    run.fixture.StoredEnquirer(
        u"JK345"_s, u"Quiet Fines"_s, u""_s, {{u"06QF"_s, 0, true}}, run.Path(u"quiet"_s));
    QVERIFY(QDir().mkpath(acme) && QDir().mkpath(castle) && QDir().mkpath(run.Path(u"quiet"_s)));
    WriteFileContents(castle + u"VQ3WAITING.IMP"_s, "AB12CDE,20160510,REF1\r\n");
    WriteFileContents(castle + u"vq3second.imp"_s, "AB12CDE,20160510,REF2\r\n");
    WriteFileContents(castle + u"notes.txt"_s, "not an import file\r\n");
    run.fixture.LogOn({u"AB123"_s});
    run.fixture.Settings({u"AutomateImport=Yes"_s});
    ApplicationSettings::Instance().SetProgramRunningMode(static_cast<RunningMode>(mode));

    RunEnquiryFileImport(run.log, run.results);
    QStringList expected{u"32 0 import files using "_s + acme + u"VQ3*.IMP"_s};
    if (warned)
        expected << u"128 Castle Debt not imported because the user IMPORTER may not deal with "
                    "this enquirer: 2 import files wait in its folder for a later run. Folder: "_s
                        + castle + u"VQ3*.IMP"_s;
    QCOMPARE(LogTexts(run.log), expected);
    QCOMPARE(run.results.VQ3ImportWarnings(), warned ? 1 : 0);
    QVERIFY(!run.results.HaveFatalErrors());
    QCOMPARE(FilesIn(castle).size(), 3);
}

void tst_EnquiryImportRun::fileLeftImportedByAStoppedRun_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("since");
    QTest::newRow("automatic") << int(RunningMode::Automatic) << u"same-bytes"_s;
    QTest::newRow("interactive") << int(RunningMode::Interactive) << u"same-bytes"_s;
    QTest::newRow("other-size") << int(RunningMode::Automatic) << u"other-size"_s;
    // Fixed-width lines give another file of enquiries the same size, and
    // cp -p, rsync -t or touch -r the same time of change.
    QTest::newRow("same-size-and-time") << int(RunningMode::Automatic) << u"same-size-and-time"_s;
}

// A run stopped between storing a file's enquiries and moving the file out
// of its folder (a crash, a kill): the next run puts the file away as its
// mode says (an unattended run deletes it, an interactive one moves it into
// the archive) without importing it again when it holds the very bytes imported,
// so an enquiry the operator deleted in between does not come back. Any
// other file at that name is imported, whatever its size and time of change.
void tst_EnquiryImportRun::fileLeftImportedByAStoppedRun()
{
    QFETCH(int, mode);
    QFETCH(QString, since);
    RunFixture run;
    const QString acme = run.Path(u"acme/"_s);
    QVERIFY(QDir().mkpath(acme));
    const QString file = acme + u"VQ3X.IMP"_s;
    WriteFileContents(file, "AB12CDE,20160510,REF1\r\nXY12CDE,20160510,REF2\r\n");
    StoreImportEnquirers(run.fixture, acme);
    run.fixture.LogOn({u"AB123"_s});
    ApplicationSettings::Instance().SetProgramRunningMode(static_cast<RunningMode>(mode));
    run.fixture.Settings({u"AutomateImport=Yes"_s});
    TransmissionResults stopped;
    ImportVQ3FromFile(file, nullptr, run.log, false, stopped, u"AB123"_s);
    QCOMPARE(stopped.VQ3sImported(), 2);
    run.fixture.database->Execute("DELETE FROM VQ3_Enquiries WHERE VRM='XY12CDE'");
    struct stat imported
    {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &imported), 0);
    if (since == u"other-size"_s)
        WriteFileContents(file, "CD12EFG,20160511,REF3\r\n");
    if (since == u"same-size-and-time"_s) {
        WriteFileContents(file, "CD12EFG,20160511,REF3\r\nXY13CDE,20160510,REF4\r\n");
        const timespec times[2] = {imported.st_atim, imported.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
        struct stat replaced
        {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &replaced), 0);
        QCOMPARE(replaced.st_size, imported.st_size);
    }

    RunEnquiryFileImport(run.log, run.results);

    QVERIFY2(!run.results.HaveFatalErrors(), qPrintable(run.results.FatalVQ3ImportErrorMessage()));
    QCOMPARE(FilesIn(acme), QStringList());
    QCOMPARE(run.fixture.Column("SELECT FilePath FROM IMPORTED_FILES"), QStringList());
    if (since != u"same-bytes"_s) {
        const QStringList expected = since == u"other-size"_s
                                         ? QStringList{u"AB12CDE"_s, u"CD12EFG"_s}
                                         : QStringList{u"AB12CDE"_s, u"CD12EFG"_s, u"XY13CDE"_s};
        QCOMPARE(StoredVrmList(run.fixture), expected);
        QCOMPARE(run.results.VQ3sImported(), expected.size() - 1);
        QCOMPARE(LogTexts(run.log).filter(u"it is imported as a new file"_s),
                 QStringList{u"128 VQ3X.IMP holds other bytes than the file of that name whose "
                             "enquiries an earlier import stored; it is imported as a new file. "
                             "File: "_s
                             + file});
        return;
    }
    QCOMPARE(StoredVrmList(run.fixture), QStringList{u"AB12CDE"_s});
    QCOMPARE(run.results.VQ3sImported(), 0);
    // As the run's mode puts away a file it imported: an unattended run
    // deletes it, the operator's keeps it in the archive.
    const bool deleted = mode == int(RunningMode::Automatic);
    QCOMPARE(FilesIn(acme + u"Archive"_s), deleted ? QStringList() : QStringList{u"VQ3X.IMP"_s});
    QCOMPARE(LogTexts(run.log)
                 .filter(deleted ? u"it is deleted now, and not imported again"_s
                                 : u"it goes into the archive and is not imported again"_s)
                 .size(),
             1);
}

namespace {

enum class Road { FolderRun, HandImport };

// One run's log and tally, over the database and folders of the test.
struct Pass
{
    LogLines log;
    TransmissionResults results;

    Pass() { log.BeginLogging(u"AUTOEXEC"_s, u"Import"_s, u"IMPORTER"_s); }
};

// The hand Import as the enquiry screen runs it on the file the operator
// picked: files left imported go first, then the file is opened once,
// imported and, unless that failed or the file stays to be read on, moved
// into the archive.
ImportedFileOutcome HandImport(Pass &pass, const QString &path)
{
    PutAwayFilesLeftImported(pass.log, pass.results);
    const std::unique_ptr<ReadOnceFile> file = ReadOnceFile::AtPath(path);
    if (!file->IsOpen())
        return {};
    ImportedFileOutcome outcome =
        ImportVQ3FromFile(*file, nullptr, pass.log, false, pass.results, u"AB123"_s);
    if (pass.results.FatalVQ3ImportErrorMessage().isEmpty() && !pass.results.UserCancelled()
        && outcome.state == ImportedFileOutcome::State::Whole)
        (void)PutImportedFileAway(*file, outcome, pass.log, pass.results);
    return outcome;
}

} // namespace

void tst_EnquiryImportRun::fileWrittenWhileImportedIsImportedInParts_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("road");
    QTest::newRow("automatic") << int(RunningMode::Automatic) << int(Road::FolderRun);
    QTest::newRow("automated-import") << int(RunningMode::Interactive) << int(Road::FolderRun);
    QTest::newRow("hand-import") << int(RunningMode::Interactive) << int(Road::HandImport);
}

// A program adds a line every 20 ms, without a lock, from the moment the
// import first reads the file of 20,000 lines: the lines come while it
// reads and, unless the computer is slow enough for the import to read them
// all, after its last read and after it ends. The enquiries of the whole
// lines read are stored, each once, in order; the file, written while it
// was read, stays with its record, named in a warning. The next run, once
// the writer is done, reads on after them and stores every other line; only
// then does the file leave, whole. A third stores nothing more.
void tst_EnquiryImportRun::fileWrittenWhileImportedIsImportedInParts()
{
    QFETCH(int, mode);
    QFETCH(int, road);
    RunFixture run;
    const QString acme = run.Path(u"acme/"_s);
    QVERIFY(QDir().mkpath(acme));
    const QString file = acme + u"VQ3P.IMP"_s;
    QStringList vrms;
    QList<QByteArray> lines;
    constexpr int Read = 20000;
    constexpr int Added = 50;
    for (int line = 0; line < Read + Added; ++line) {
        vrms << NumberedVrm(line);
        lines << vrms.last().toLatin1() + ",20160510,REF" + QByteArray::number(line) + "\r\n";
    }
    QByteArray whole;
    for (const QByteArray &line : std::as_const(lines))
        whole += line;
    WriteFileContents(file, whole.left(whole.indexOf(lines.at(Read))));
    StoreImportEnquirers(run.fixture, acme);
    run.fixture.LogOn({u"AB123"_s});
    ApplicationSettings::Instance().SetProgramRunningMode(static_cast<RunningMode>(mode));
    run.fixture.Settings({u"AutomateImport=Yes"_s});
    const auto runOnce = [&](Pass &pass) {
        if (road == int(Road::HandImport))
            return HandImport(pass, file).warnings;
        RunEnquiryFileImport(pass.log, pass.results);
        return QStringList();
    };

    int first = 0;
    {
        Pass written;
        LineProducer producer(acme, u"VQ3P.IMP"_s, lines.mid(Read));
        const QStringList warnings = runOnce(written);
        QTRY_VERIFY_WITH_TIMEOUT(producer.Done(), 20000);
        first = written.results.VQ3sImported();
        QVERIFY2(first >= Read && first <= Read + Added,
                 qPrintable(LogTexts(written.log).join(u'\n')));
        QCOMPARE(StoredVrmList(run.fixture), vrms.mid(0, first));
        QVERIFY2(!written.results.HaveFatalErrors(),
                 qPrintable(written.results.FatalVQ3ImportErrorMessage()));
        QCOMPARE(written.results.VQ3FilesImported(), 1);
        const QStringList warned = LogTexts(written.log).filter(u"128 VQ3P.IMP "_s);
        // Stays even when the writer was done before the import's last read
        // (a loaded computer reads slowly): it began writing after the file
        // was opened for the import, which the file's changed stamps tell.
        QCOMPARE(FilesIn(acme), QStringList{u"VQ3P.IMP"_s});
        // The lines came after the last read, and before the commit or
        // after it: either way the file stays for the next import.
        const QStringList stays{ReadInPartText(file),
                                WriterCameText(file),
                                u"VQ3P.IMP was opened for writing by another program after "
                                "its enquiries were stored; it stays in its folder, and the "
                                "next import takes the lines of it that were not stored once "
                                "no other program has it open for writing. File: "_s
                                    + file,
                                u"VQ3P.IMP was written to after its enquiries were stored; it "
                                "stays in its folder, and the next import takes the lines of it "
                                "that were not stored. File: "_s
                                    + file};
        QCOMPARE(warned.size(), 1);
        const QString warning = warned.first().mid(4);
        QVERIFY2(stays.contains(warning), qPrintable(warning));
        if (road == int(Road::HandImport))
            QCOMPARE(warnings, QStringList{warning});
        else
            QCOMPARE(written.results.VQ3ImportWarnings(), 1);
        // What was stored: the whole lines read, up to the end of the last.
        const qsizetype storedEnd =
            first == Read + Added ? whole.size() : whole.indexOf(lines.at(first));
        QCOMPARE(run.fixture.Column("SELECT FileSize FROM IMPORTED_FILES"),
                 QStringList{QString::number(storedEnd)});
    }
    QCOMPARE(FileContents(file), whole);

    for (int again = 0; again < 2; ++again) {
        Pass pass;
        runOnce(pass);
        QVERIFY2(!pass.results.HaveFatalErrors(),
                 qPrintable(pass.results.FatalVQ3ImportErrorMessage()));
        QCOMPARE(pass.results.VQ3sImported(), again == 0 ? int(lines.size()) - first : 0);
        QCOMPARE(LogTexts(pass.log).filter(u"Exact duplicate"_s), QStringList());
    }
    QCOMPARE(StoredVrmList(run.fixture), vrms);
    QCOMPARE(FilesIn(acme), QStringList());
    QCOMPARE(run.fixture.Column("SELECT FilePath FROM IMPORTED_FILES"), QStringList());
    if (mode == int(RunningMode::Interactive))
        QCOMPARE(FileContents(acme + u"Archive/VQ3P.IMP"_s), whole);
}

// A line written after the import's last read and before the file leaves
// its folder (after the commit): the file stays with its record, the run
// warns of it and goes on, and the next import passes over the start whose
// enquiries are stored (known by its digest) and takes only the lines
// added: every line is stored once.
void tst_EnquiryImportRun::fileWrittenToAfterItsEnquiriesWereStoredStays_data()
{
    // Whether enquiries the import finds fault with (an exact duplicate
    // among them) are kept: then only the import's own reckoning of what
    // it stored keeps the first lines from being stored twice.
    QTest::addColumn<bool>("keepErrors");
    QTest::newRow("duplicates refused") << false;
    QTest::newRow("enquiries with errors kept") << true;
}

void tst_EnquiryImportRun::fileWrittenToAfterItsEnquiriesWereStoredStays()
{
    QFETCH(bool, keepErrors);
    RunFixture run;
    const QString acme = run.Path(u"acme/"_s);
    QVERIFY(QDir().mkpath(acme));
    const QString file = acme + u"VQ3W.IMP"_s;
    WriteFileContents(file, "AB12CDE,20160510,REF1\r\nXY12CDE,20160510,REF2\r\n");
    StoreImportEnquirers(run.fixture, acme);
    run.fixture.LogOn({u"AB123"_s});
    run.fixture.Parameters([keepErrors](SysParameters &parameters) {
        parameters.SetImportAutoExecuteVQ3Errors(keepErrors);
    });
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
    const QString written = u"VQ3W.IMP was written to after its enquiries were stored; it stays "
                            "in its folder, and the next import takes the lines of it that were "
                            "not stored. File: "_s
                            + file;
    {
        const std::unique_ptr<ReadOnceFile> opened = ReadOnceFile::AtPath(file);
        ImportedFileOutcome outcome =
            ImportVQ3FromFile(*opened, nullptr, run.log, false, run.results, u"AB123"_s);
        QCOMPARE(int(outcome.state), int(ImportedFileOutcome::State::Whole));
        QCOMPARE(run.results.VQ3sImported(), 2);
        QFile appended(file);
        QVERIFY(appended.open(QIODevice::Append));
        appended.write("CD12EFG,20160511,REF3\r\n");
        appended.close();
        QCOMPARE(PutImportedFileAway(*opened, outcome, run.log, run.results), QString());
        QCOMPARE(int(outcome.state), int(ImportedFileOutcome::State::ReadInPart));
        QCOMPARE(outcome.warnings, QStringList{written});
    }
    QCOMPARE(run.results.FatalVQ3ImportErrorMessage(), QString());
    QCOMPARE(LogTexts(run.log).filter(u"was written to after"_s), QStringList{u"128 "_s + written});
    QCOMPARE(FilesIn(acme), QStringList{u"VQ3W.IMP"_s});

    Pass next;
    RunEnquiryFileImport(next.log, next.results);
    QVERIFY2(!next.results.HaveFatalErrors(),
             qPrintable(next.results.FatalVQ3ImportErrorMessage()));
    QCOMPARE(FilesIn(acme), QStringList());
    QCOMPARE(StoredVrmList(run.fixture), (QStringList{u"AB12CDE"_s, u"XY12CDE"_s, u"CD12EFG"_s}));
    QCOMPARE(next.results.VQ3sImported(), 1);
    QCOMPARE(LogTexts(next.log).filter(u" grew after "_s),
             QStringList{u"128 VQ3W.IMP grew after the enquiries of its first 46 bytes were "
                         "stored; only the lines after them are imported. File: "_s
                         + file});
    QCOMPARE(run.fixture.Column("SELECT FilePath FROM IMPORTED_FILES"), QStringList());
}

// A file whose enquiries were all stored, but that stayed in its folder (the
// put-away passed over it while another program held it): the next import
// of it stores nothing again, and it leaves its folder.
void tst_EnquiryImportRun::fileWhoseRecordCoversAllOfItIsPutAway()
{
    RunFixture run;
    const QString acme = run.Path(u"acme/"_s);
    QVERIFY(QDir().mkpath(acme));
    const QString file = acme + u"VQ3R.IMP"_s;
    WriteFileContents(file, "AB12CDE,20160510,REF1\r\nXY12CDE,20160510,REF2\r\n");
    StoreImportEnquirers(run.fixture, acme);
    run.fixture.LogOn({u"AB123"_s});
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
    const ImportedFileOutcome first =
        ImportVQ3FromFile(file, nullptr, run.log, false, run.results, u"AB123"_s);
    QCOMPARE(int(first.state), int(ImportedFileOutcome::State::Whole));
    QCOMPARE(run.fixture.Column("SELECT FilePath FROM IMPORTED_FILES"), QStringList{file});

    Pass next;
    const std::unique_ptr<ReadOnceFile> opened = ReadOnceFile::AtPath(file);
    ImportedFileOutcome outcome =
        ImportVQ3FromFile(*opened, nullptr, next.log, false, next.results, u"AB123"_s);
    QCOMPARE(int(outcome.state), int(ImportedFileOutcome::State::Whole));
    QCOMPARE(next.results.VQ3sImported(), 0);
    QCOMPARE(LogTexts(next.log).filter(u"128 "_s),
             QStringList{u"128 VQ3R.IMP holds only lines whose enquiries an earlier import "
                         "stored; none is imported again. File: "_s
                         + file});
    QCOMPARE(PutImportedFileAway(*opened, outcome, next.log, next.results), QString());
    QCOMPARE(FilesIn(acme), QStringList());
    QCOMPARE(StoredVrmList(run.fixture), (QStringList{u"AB12CDE"_s, u"XY12CDE"_s}));
    QCOMPARE(run.fixture.Column("SELECT FilePath FROM IMPORTED_FILES"), QStringList());
}

namespace {

// A progress window that, the first time the import reports its progress
// (after its first line), lets another program change the file.
class ChangeOnFirstProgress : public IProgressWindow
{
public:
    explicit ChangeOnFirstProgress(std::function<void()> change)
        : m_change(std::move(change))
    {}
    void SetCaption(const QString &) override {}
    void SetInfo(const QString &) override {}
    QString Status() const override { return QString(); }
    void SetStatus(const QString &) override {}
    void SetProgress(double) override
    {
        if (m_change)
            std::exchange(m_change, nullptr)();
    }
    void ShowModeless() override {}

private:
    std::function<void()> m_change;
};

} // namespace

void tst_EnquiryImportRun::fileChangedWhileImportedKeepsNothing_data()
{
    QTest::addColumn<QByteArray>("changedTo");
    QTest::newRow("shortened") << QByteArray("AB12CDE,20160510,REF1\r\n");
    // The same size, other lines: only its time of change tells.
    QTest::newRow("rewritten-in-place") << QByteArray(
        "CD12EFG,20160511,REF3\r\nGH12JKL,20160511,REF4\r\nLM12NPR,20160511,REF5\r\n");
}

// Another program shortens the file, or writes other lines over it, while
// it is imported: none of the enquiries read are kept, the file stays and
// a warning names it, and the next run imports the file as it now is.
void tst_EnquiryImportRun::fileChangedWhileImportedKeepsNothing()
{
    QFETCH(QByteArray, changedTo);
    RunFixture run;
    const QString acme = run.Path(u"acme/"_s);
    QVERIFY(QDir().mkpath(acme));
    const QString file = acme + u"VQ3C.IMP"_s;
    WriteFileContents(
        file, "AB12CDE,20160510,REF1\r\nXY12CDE,20160510,REF2\r\nNP12RST,20160510,REF3\r\n");
    StoreImportEnquirers(run.fixture, acme);
    run.fixture.LogOn({u"AB123"_s});
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
    SetProgressWindowFactory([&] {
        return std::make_unique<ChangeOnFirstProgress>([&] {
            // Later than the time of change the import noted.
            QFile opened(file);
            QVERIFY(opened.open(QIODevice::ReadWrite));
            struct stat before
            {};
            QCOMPARE(::fstat(opened.handle(), &before), 0);
            const timespec later[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec + 2, 0}};
            QVERIFY(opened.resize(0));
            QCOMPARE(opened.write(changedTo), changedTo.size());
            opened.flush();
            QCOMPARE(::futimens(opened.handle(), later), 0);
        });
    });
    const auto noWindow = qScopeGuard([] { SetProgressWindowFactory({}); });

    RunEnquiryFileImport(run.log, run.results);
    QCOMPARE(StoredVrmList(run.fixture), QStringList());
    QCOMPARE(FilesIn(acme), QStringList{u"VQ3C.IMP"_s});
    QCOMPARE(run.fixture.Column("SELECT FilePath FROM IMPORTED_FILES"), QStringList());
    QCOMPARE(LogTexts(run.log).filter(u"128 VQ3C.IMP "_s),
             QStringList{u"128 "_s + ChangedImportFileText(file)});
    QVERIFY2(!run.results.HaveFatalErrors(), qPrintable(run.results.FatalVQ3ImportErrorMessage()));
    QCOMPARE(run.results.VQ3ImportWarnings(), 1);

    SetProgressWindowFactory({});
    Pass next;
    RunEnquiryFileImport(next.log, next.results);
    QCOMPARE(FilesIn(acme), QStringList());
    QCOMPARE(next.results.VQ3sImported(), int(changedTo.count('\n')));
}

namespace {

// A small file of five enquiries: a description of Windows-1252 characters,
// an enquirer the installation does not know (an enquiry with errors), a
// line whose first comma comes after its 16th character, and a last line
// without a line break.
const QByteArray FileOfFiveEnquiries = "AB12CDE,20160510,REF1\r\n"
                                       "XY12CDE,20160510,REF2,,,,,AB123,01PK,,Caf\xe9\x93"
                                       "car\x94 park\r\n"
                                       "GH03JKL,20160510,REF3,,,,,ZZ999\r\n"
                                       "JK12LMN         ,20160510,REF5\r\n"
                                       "NP12RST,20160510,REF6";

// Stored enquiries as VRM, reference and description, in key order.
QStringList StoredLines(BatchFixture &fixture)
{
    return fixture.Column("SELECT VRM||'|'||IFNULL(Enquiry_Reference,'')||'|'||"
                          "IFNULL(EnquiryCodeDesc,'') FROM VQ3_Enquiries ORDER BY VQ3ID");
}

// Further back than the quiet time after which a last line without its
// line end counts as finished.
constexpr qint64 LongAgo = 600000;

// What one import of the bytes at once, long after they were written,
// stores, each line's enquiry under the line's number (none for a line
// refused).
std::map<int, QString> ImportedAtOnce(const QByteArray &bytes, bool keepErrors)
{
    RunFixture run;
    const QString acme = run.Path(u"acme/"_s);
    QDir().mkpath(acme);
    WriteFileContents(acme + u"VQ3W.IMP"_s, bytes);
    StoreImportEnquirers(run.fixture, acme);
    run.fixture.LogOn({u"AB123"_s});
    run.fixture.Parameters([keepErrors](SysParameters &parameters) {
        parameters.SetImportAutoExecuteVQ3Errors(keepErrors);
    });
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
    RunFileAgesAhead(LongAgo);
    RunEnquiryFileImport(run.log, run.results);
    RunFileAgesAhead(0);
    const QList<QByteArray> lines = bytes.split('\n');
    std::map<int, QString> byLine;
    for (const QString &stored : StoredLines(run.fixture)) {
        for (int line = 0; line < lines.size(); ++line) {
            if (lines.at(line).startsWith(stored.section(u'|', 0, 0).toLatin1()))
                byLine[line] = stored;
        }
    }
    return byLine;
}

// Where a producer may have got to in each line: inside the VRM, after the
// first comma, inside the reference or the description, at each byte of a
// run of Windows-1252 characters, before and after the CR, and after the LF.
// (Cutting at every byte finds nothing more, and takes minutes: each import
// waits for its file to settle.)
std::set<qsizetype> CutsOf(const QByteArray &file)
{
    std::set<qsizetype> cuts;
    for (qsizetype start = 0; start < file.size();) {
        qsizetype end = file.indexOf('\n', start);
        end = end < 0 ? file.size() : end + 1;
        const QByteArray line = file.mid(start, end - start);
        const qsizetype firstComma = line.indexOf(',');
        const qsizetype secondComma = line.indexOf(',', firstComma + 1);
        const qsizetype textEnd = line.endsWith("\r\n") ? line.size() - 2 : line.size();
        for (const qsizetype at : {qsizetype(1),
                                   firstComma + 1,
                                   (secondComma + textEnd) / 2,
                                   textEnd - 1,
                                   textEnd,
                                   textEnd + 1,
                                   line.size()})
            cuts.insert(start + at);
        for (qsizetype at = 0; at < line.size(); ++at) {
            if (static_cast<unsigned char>(line.at(at)) >= 0x80)
                cuts.insert(start + at);
        }
        start = end;
    }
    cuts.erase(cuts.lower_bound(file.size()), cuts.end());
    return cuts;
}

} // namespace

void tst_EnquiryImportRun::fileCutAnywhereIsStoredOnceAndWhole_data()
{
    QTest::addColumn<bool>("keepErrors");
    QTest::newRow("errors refused") << false;
    QTest::newRow("errors kept") << true;
}

// The file's producer had written it up to some byte when an import
// stored its enquiries; it wrote the rest before the file could leave its
// folder, and the next run read on, long after. Every line is stored once
// and whole, in the file's own layout, as an import of the whole file at
// once stores it: a line cut inside was not finished, and was not stored.
void tst_EnquiryImportRun::fileCutAnywhereIsStoredOnceAndWhole()
{
    QFETCH(bool, keepErrors);
    const QByteArray &whole = FileOfFiveEnquiries;
    const std::map<int, QString> atOnce = ImportedAtOnce(whole, keepErrors);
    QCOMPARE(atOnce.size(), keepErrors ? std::size_t(5) : std::size_t(4));
    for (const qsizetype cut : CutsOf(whole)) {
        const QByteArray written = whole.left(cut);

        RunFixture run;
        const QString acme = run.Path(u"acme/"_s);
        QVERIFY(QDir().mkpath(acme));
        const QString file = acme + u"VQ3W.IMP"_s;
        WriteFileContents(file, written);
        StoreImportEnquirers(run.fixture, acme);
        run.fixture.LogOn({u"AB123"_s});
        run.fixture.Parameters([keepErrors](SysParameters &parameters) {
            parameters.SetImportAutoExecuteVQ3Errors(keepErrors);
        });
        ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
        {
            const std::unique_ptr<ReadOnceFile> opened = ReadOnceFile::AtPath(file);
            ImportedFileOutcome outcome =
                ImportVQ3FromFile(*opened, nullptr, run.log, false, run.results, u"AB123"_s);
            QFile appended(file);
            QVERIFY(appended.open(QIODevice::Append));
            appended.write(whole.mid(cut));
            appended.close();
            QCOMPARE(PutImportedFileAway(*opened, outcome, run.log, run.results), QString());
        }
        // Long after the producer wrote its last byte.
        RunFileAgesAhead(LongAgo);
        const auto now = qScopeGuard([] { RunFileAgesAhead(0); });
        Pass next;
        RunEnquiryFileImport(next.log, next.results);
        QVERIFY2(!next.results.HaveFatalErrors(),
                 qPrintable(next.results.FatalVQ3ImportErrorMessage()));
        QCOMPARE(FilesIn(acme), QStringList());
        QStringList expectedLines;
        for (const auto &[line, stored] : atOnce)
            expectedLines << stored;
        QVERIFY2(StoredLines(run.fixture) == expectedLines,
                 qPrintable(u"cut at "_s + QString::number(cut) + u":\n"_s
                            + StoredLines(run.fixture).join(u'\n') + u"\nexpected\n"_s
                            + expectedLines.join(u'\n')));
        QCOMPARE(LogTexts(next.log).filter(u"Exact duplicate"_s), QStringList());
    }
}

// Files from an older system, named in Latin-1 (bytes that are not valid
// UTF-8), imported by an interactive run: each is imported once and moved
// into the archive under its very bytes, and the log names each by them
// ("VQ3Z\xDCRICH.IMP").
void tst_EnquiryImportRun::namesNotValidUtf8AreArchivedByTheirBytes()
{
    RunFixture run;
    const QString acme = run.Path(u"acme/"_s);
    QVERIFY(QDir().mkpath(acme + u"Archive"_s));
    const QByteArray folder = QFile::encodeName(acme);
    const QList<QByteArray> names{"VQ3Z\xdcRICH.IMP", "VQ3\xe9T\xe9.IMP"};
    const QList<QByteArray> contents{"AB12CDE,20160510,REF1\r\n", "XY12CDE,20160511,REF2\r\n"};
    for (qsizetype at = 0; at < names.size(); ++at) {
        const int file =
            ::open((folder + names[at]).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(file >= 0);
        QCOMPARE(::write(file, contents[at].constData(), size_t(contents[at].size())),
                 contents[at].size());
        ::close(file);
    }
    StoreImportEnquirers(run.fixture, acme);
    run.fixture.LogOn({u"AB123"_s});
    run.fixture.Settings({u"AutomateImport=Yes"_s});
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Interactive);

    RunEnquiryFileImport(run.log, run.results);

    QCOMPARE(StoredVrmList(run.fixture), (QStringList{u"AB12CDE"_s, u"XY12CDE"_s}));
    QCOMPARE(run.results.VQ3FilesImported(), 2);
    QVERIFY(!run.results.HaveFatalErrors());
    const auto listed = [](const QByteArray &path) {
        QList<QByteArray> entries;
        if (DIR *listing = ::opendir(path.constData())) {
            while (const dirent *entry = ::readdir(listing)) {
                if (entry->d_type == DT_REG)
                    entries << QByteArray(entry->d_name);
            }
            ::closedir(listing);
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    // The folder keeps only the mark of the installation that imports it.
    QCOMPARE(listed(folder), QList<QByteArray>{QByteArray(ImportFolderMarkName)});
    QCOMPARE(listed(folder + "Archive"), names);
    for (qsizetype at = 0; at < names.size(); ++at) {
        QFile archived;
        const int file =
            ::open((folder + "Archive/" + names[at]).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(file >= 0
                && archived.open(file, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        QCOMPARE(archived.readAll(), contents[at]);
        // Qt's own removal of the folder cannot reach such a name.
        QCOMPARE(::unlink((folder + "Archive/" + names[at]).constData()), 0);
    }
    QCOMPARE(run.fixture.Column("SELECT FilePath FROM IMPORTED_FILES"), QStringList());
    const QStringList lines = LogTexts(run.log);
    for (const QString &shown : {u"VQ3Z\\xDCRICH.IMP"_s, u"VQ3\\xE9T\\xE9.IMP"_s})
        QVERIFY2(!lines.filter(u"Importing from: "_s + acme + shown).isEmpty(),
                 qPrintable(lines.join(u'\n')));
}

QUARN_TEST_GUILESS_MAIN(tst_EnquiryImportRun)
#include "tst_EnquiryImportRun.moc"

namespace {

// Appends the bytes to the file, as ">>" does.
void AppendTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A folder inside the test's own whose path is exactly that long.
QString FolderOfLength(const QTemporaryDir &base, const QString &prefix, int length)
{
    QString path = base.path() + u'/' + prefix;
    path += QString(length - path.size(), u'x');
    return QDir().mkpath(path) ? path : QString();
}

// What a warning about a file says follows for it: whether it stays, and
// when a run takes it, or what else becomes of it.
const QStringList WhatFollows{
    u"the next run takes it"_s,
    u"the next import reads"_s,
    u"the next import takes the lines of it that were not stored"_s,
    u"takes the lines added since and puts it away"_s,
    u"that line is imported once nobody has the file open and it has stayed unchanged for 2 "
    "minutes"_s,
    u"none is imported again"_s,
    u"only the lines after them are imported"_s,
    u"it is imported as a new file"_s,
    u"it is deleted now, and not imported again"_s,
    u"is not imported again now that it is: correct its enquiry by hand"_s,
    u"wait in its folder for a later run"_s,
    u"waits in its folder for a later run"_s,
    u"has not been imported, and stays where it is"_s,
    u"Line not imported"_s,
    u"stays for another installation"_s,
};

// A process of this computer that holds an import folder's claim, as the
// import names it: a long program name and account name.
const QString ClaimHolder = u"process 4194304 (quarn-standby) of the account enquiries-clerk"_s;

} // namespace

// Every warning the import logs about a file in a folder whose path is 120
// characters long, each met as a run meets it where a test can make it
// happen: what the log keeps of it (its first 255 characters) still names
// the file and says whether it stays and when a run takes it, its path
// given last.
void tst_EnquiryImportRun::everyWarningKeepsItsPointInTheLog()
{
    RunFixture run;
    const QString folder = FolderOfLength(run.folder, u"import-folder-"_s, 120);
    const QString other = FolderOfLength(run.folder, u"castle-folder-"_s, 120);
    QVERIFY(!folder.isEmpty() && !other.isEmpty());
    const QString in = folder + u'/';
    StoreImportEnquirers(run.fixture, in, other + u'/');
    WriteFileContents(other + u"/VQ3CASTLE.IMP"_s, "AB12CDE,20160510,CASTLE1\r\n");
    run.fixture.LogOn({u"AB123"_s});
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
    LogLines log;
    log.SetDataSource(run.fixture.database);
    log.BeginLogging(u"AUTOEXEC"_s, u"Import"_s, u"IMPORTER"_s);
    TransmissionResults results;
    const auto import = [&](const QString &name) {
        auto file = ReadOnceFile::AtPath(in + name);
        ImportedFileOutcome outcome =
            ImportVQ3FromFile(*file, nullptr, log, false, results, u"AB123"_s);
        return std::pair{std::move(file), outcome};
    };
    const auto ages = qScopeGuard([] { RunFileAgesAhead(0); });

    // Stored by a run that stopped before the file left its folder: put
    // away, or, holding other bytes now, imported as a new file.
    WriteFileContents(in + u"VQ3A.IMP"_s, "AB12CDE,20160510,REFA1\r\n");
    WriteFileContents(in + u"VQ3B.IMP"_s, "XY12CDE,20160510,REFB1\r\n");
    import(u"VQ3A.IMP"_s);
    import(u"VQ3B.IMP"_s);
    WriteFileContents(in + u"VQ3B.IMP"_s, "XY12CDE,20160510,REFB2\r\n");
    PutAwayFilesLeftImported(log, results);
    // Written to after its enquiries were stored; read on after them.
    WriteFileContents(in + u"VQ3C.IMP"_s, "CD12EFG,20160510,REFC1\r\n");
    {
        auto [file, outcome] = import(u"VQ3C.IMP"_s);
        AppendTo(in + u"VQ3C.IMP"_s, "CD13EFG,20160510,REFC2\r\n");
        QCOMPARE(PutImportedFileAway(*file, outcome, log, results), QString());
    }
    import(u"VQ3C.IMP"_s);
    // Whose record covers all of it.
    WriteFileContents(in + u"VQ3D.IMP"_s, "GH12JKL,20160510,REFD1\r\n");
    import(u"VQ3D.IMP"_s);
    import(u"VQ3D.IMP"_s);
    // Another file put at its name after its enquiries were stored.
    WriteFileContents(in + u"VQ3E.IMP"_s, "LM12NPR,20160510,REFE1\r\n");
    {
        auto [file, outcome] = import(u"VQ3E.IMP"_s);
        WriteFileContents(in + u"VQ3E.NEW"_s,
                          "LM12NPR,20160510,REFE1\r\nLM13NPR,20160510,REFE2\r\n");
        QCOMPARE(::rename(QFile::encodeName(in + u"VQ3E.NEW"_s).constData(),
                          QFile::encodeName(in + u"VQ3E.IMP"_s).constData()),
                 0);
        QCOMPARE(PutImportedFileAway(*file, outcome, log, results), QString());
    }
    // A last line without its end: waiting, and stored, then completed.
    WriteFileContents(in + u"VQ3F.IMP"_s, "RT12ABC,20160510,REFF1\r\nRT13ABC,20160510,RE");
    import(u"VQ3F.IMP"_s);
    WriteFileContents(in + u"VQ3G.IMP"_s, "KL12MNP,20160510,REFG1\r\nKL13MNP,20160510,RE");
    RunFileAgesAhead(LongAgo);
    import(u"VQ3G.IMP"_s);
    AppendTo(in + u"VQ3G.IMP"_s, "FG2\r\n");
    import(u"VQ3G.IMP"_s);
    RunFileAgesAhead(0);
    // Told of by the import in ways a test of its parts cannot bring
    // about: a file system that tells of no writer, another run holding
    // the folder, a writer that comes while the file is read.
    const QString path = in + u"VQ3Z.IMP"_s;
    for (const QString &text : {MayStillBeWrittenText(path),
                                WriterCameText(path),
                                ReadInPartText(path),
                                ChangedImportFileText(path),
                                FolderClaimedText(path),
                                FolderClaimedText(path, ClaimHolder),
                                NoClaimText(path, u"Permission denied"_s)})
        LogImportWarning(log, text);
    QCOMPARE(::mkfifo(QFile::encodeName(in + u"VQ3PIPE.IMP"_s).constData(), 0644), 0);
    LogImportWarning(log, ImportFileRefusal(*ReadOnceFile::AtPath(in + u"VQ3PIPE.IMP"_s)));
    // The folder's run: a file another program holds locked, a line with
    // errors, and files of an enquirer the user may not deal with.
    WriteFileContents(in + u"VQ3H.IMP"_s, "PR12STU,20160510,REFH1\r\n");
    WriteFileContents(in + u"VQ3J.IMP"_s, "PR13STU,20169999,REFJ1\r\n");
    {
        HeldLock held(in + u"VQ3H.IMP"_s);
        QVERIFY(held.Locked());
        RunEnquiryFileImport(log, results);
    }
    log.EndLogging();

    const QStringList kept = run.fixture.Column(
        "SELECT Event_Text FROM Transmission_Log WHERE Event_Code=128 ORDER BY LogId");
    QStringList pointless;
    for (const QString &text : kept) {
        QVERIFY(text.size() <= 255);
        if (std::none_of(WhatFollows.begin(), WhatFollows.end(), [&text](const QString &follows) {
                return text.contains(follows);
            }))
            pointless << text;
    }
    QVERIFY2(pointless.isEmpty(), qPrintable(pointless.join(u"\n"_s)));
    // Each met, and each file named by its name.
    for (const char *said : {"VQ3A.IMP holds the very bytes",
                             "VQ3B.IMP holds other bytes",
                             "VQ3C.IMP was written to after",
                             "VQ3C.IMP grew after the enquiries",
                             "VQ3D.IMP holds only lines",
                             "VQ3E.IMP is no longer the file imported",
                             "The last line of VQ3F.IMP has no line end yet",
                             "Line 2 of VQ3G.IMP was imported before it was complete",
                             "VQ3Z.IMP may still be written",
                             "VQ3Z.IMP was opened for writing",
                             "VQ3Z.IMP grew while it was imported",
                             "VQ3Z.IMP changed while it was imported",
                             "VQ3Z.IMP is not imported by this run",
                             "VQ3Z.IMP is not imported: nothing keeps two runs",
                             "VQ3PIPE.IMP has not been imported",
                             "VQ3H.IMP is not accessible",
                             "Line not imported",
                             "Castle Debt not imported because"})
        QVERIFY2(!kept.filter(QString::fromLatin1(said)).isEmpty(), said);
    // A holder this computer can name still leaves room for when the file
    // is taken, whole.
    QVERIFY2(!kept.filter(u"VQ3Z.IMP is not imported by this run: "_s + ClaimHolder).isEmpty(),
             qPrintable(kept.join(u"\n"_s)));
    QVERIFY2(!kept.filter(u"takes it once the claim is let go."_s).isEmpty(),
             qPrintable(kept.join(u"\n"_s)));
}

// A folder another installation marked as its own: every run leaves it
// whole (nothing stored, put away or deleted), and names that installation
// and what to do within what the log keeps. A link or a pipe put at the
// mark's name is never followed or waited on: the folder waits, said so.
// Once the mark has gone, the run marks the folder as this installation's
// and imports it.
void tst_EnquiryImportRun::folderOfAnotherInstallationIsLeftWhole()
{
    RunFixture run;
    const QString folder = FolderOfLength(run.folder, u"import-folder-"_s, 120);
    QVERIFY(!folder.isEmpty());
    const QString in = folder + u'/';
    StoreImportEnquirers(run.fixture, in);
    WriteFileContents(in + u"VQ3A.IMP"_s, "AB12CDE,20160510,REFA1\r\n");
    run.fixture.LogOn({u"AB123"_s});
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
    QString failure;
    const std::shared_ptr<const OpenFolder> opened = OpenFolder::Open(folder, failure);
    QVERIFY2(opened, qPrintable(failure));
    const QString otherFolder = u"/srv/"_s + QString(60, u'q');
    QByteArray written;
    QString why;
    QCOMPARE(CreateImportFolderMark(
                 *opened, {u"feedc0de"_s, u"depot2"_s, otherFolder}, {}, written, why),
             MarkWritten::Written);
    const QString mark = in + QString::fromLatin1(ImportFolderMarkName);
    const QString outside = run.Path(u"outside.txt"_s);
    WriteFileContents(outside, "not the mark\n");
    ScriptedImportWindows windows;
    LogLines log;
    log.SetDataSource(run.fixture.database);
    log.BeginLogging(u"AUTOEXEC"_s, u"Import"_s, u"IMPORTER"_s);
    const auto importRun = [&] {
        TransmissionResults results;
        RunEnquiryFileImport(log, results);
        return results;
    };
    for (int again = 0; again < 2; ++again) {
        const TransmissionResults results = importRun();
        QVERIFY(!results.HaveFatalErrors());
        QCOMPARE(results.VQ3sImported(), 0);
    }
    // A link to a file elsewhere at the mark's name, then a pipe.
    QVERIFY(QFile::remove(mark));
    QVERIFY(QFile::link(outside, mark));
    QCOMPARE(importRun().VQ3sImported(), 0);
    QVERIFY(QFile::remove(mark));
    QCOMPARE(::mkfifo(QFile::encodeName(mark).constData(), 0666), 0);
    {
        const PipeHangGuard guard(mark);
        QCOMPARE(importRun().VQ3sImported(), 0);
        QVERIFY2(!guard.Hung(), "the run waited on the pipe at the mark's name");
    }
    QCOMPARE(FilesIn(folder), QStringList{u"VQ3A.IMP"_s});
    QCOMPARE(run.fixture.Column("SELECT COUNT(*) FROM VQ3_Enquiries"), QStringList{u"0"_s});
    QCOMPARE(FileContents(outside), QByteArray("not the mark\n"));

    QVERIFY(QFile::remove(mark));
    QCOMPARE(importRun().VQ3sImported(), 1);
    QCOMPARE(FilesIn(folder), QStringList());
    const ImportFolderMark ours = ReadImportFolderMark(*opened);
    QCOMPARE(ours.state, ImportFolderMark::State::Marked);
    QCOMPARE(ours.installation.id, InstallationIdentity(*run.fixture.database));
    QCOMPARE(QFileInfo(mark).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
    log.EndLogging();

    const QStringList kept = run.fixture.Column(
        "SELECT Event_Text FROM Transmission_Log WHERE Event_Code=128 ORDER BY LogId");
    // What the log keeps still names the other installation and says what
    // follows; standard error keeps the rest.
    const QString named = QFileInfo(folder).fileName()
                          + u" stays for another installation, which imports this folder: the "
                            "computer depot2, program folder "_s
                          + otherFolder + u". Two would"_s;
    QVERIFY2(kept.filter(named).size() == 2, qPrintable(kept.join(u"\n"_s)));
    const QString refused = QFileInfo(folder).fileName()
                            + u" is not imported, and the next run takes it once this account "
                              "can make and write the mark .~quarn-import-installation~"_s;
    QCOMPARE(kept.filter(refused).size(), 2);
    QCOMPARE(kept.filter(u"(a symbolic link stands at its name)"_s).size(), 1);
    for (const QString &text : kept)
        QVERIFY2(text.size() <= 255, qPrintable(text));
}
