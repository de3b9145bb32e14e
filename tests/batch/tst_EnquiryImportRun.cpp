#include "FileContents.h"
#include "ImportTestSupport.h"
#include "ScriptedImportWindows.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "batch/EnquiryImportRun.h"
#include "store/SysParameters.h"
#include "store/TransmissionResults.h"

#include <QDir>
#include <QDirIterator>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

struct RunFixture
{
    BatchFixture fixture;
    QTemporaryDir folder;
    LogLines log;
    TransmissionResults results;

    RunFixture() { log.BeginLogging("AUTOEXEC", "Import", "IMPORTER"); }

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
    void archiveThatCannotBeMadeIsFatal();
    void runsOnlyWhereItShould_data();
    void runsOnlyWhereItShould();
    void unexpectedErrorIsShownAndFatal();
    void folderWithoutFiles();
};

void tst_EnquiryImportRun::automaticRunDeletesAndStopsAtAFatalFile()
{
    RunFixture run;
    CopyFixture("automatic", run.folder.path());
    const QString acme = run.Path("acme/");
    const QString castle = run.Path("castle/");
    BatchFixture &fixture = run.fixture;
    fixture.StoredEnquirer("EF789", "Aardvark Tolls", "", {{"01AA", 0, true}});
    StoreImportEnquirers(fixture, acme, castle);
    fixture.StoredEnquirer("GH012", "Zenith Fines", "", {{"05ZF", 0, true}}, run.Path("zenith"));
    fixture.StoredEnquiry("DU12PLE", "CD456", QDate(2016, 5, 1), "OLD");
    fixture.LogOn({"AB123", "CD456", "EF789", "GH012"});
    QDir(run.folder.path()).mkdir("reports");
    run.fixture.Parameters([&](SysParameters &parameters) {
        parameters.SetDuplicateNumberOfDays(30);
        parameters.SetDuplicatesToFile(true);
        parameters.SetDuplicatesToPrint(false);
        parameters.SetOnlyReportCurrentDuplicates(false);
        parameters.SetDuplicateReportPath(run.Path("reports"));
        parameters.SetImportAutoExecuteVQ3Errors(false);
    });
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
    ScriptedImportWindows windows;

    HeldLock lock(acme + "VQ3D_LOCKED.IMP");
    QVERIFY(lock.Locked());
    RunEnquiryFileImport(run.log, run.results);

    QCOMPARE(fixture.Column("SELECT IFNULL(VRM,'')||'|'||IFNULL(Date_Of_Event,'')||'|'"
                            "||IFNULL(Enquiry_Reference,'')||'|'||IFNULL(Hardcopy_Response,'')"
                            "||'|'||IFNULL(When_Entered,'')||'|'||IFNULL(Date_Of_Enquiry,'')||'|'"
                            "||IFNULL(EnquirerId,'')||'|'||IFNULL(EnquiryCode,'')||'|'"
                            "||IFNULL(IntermediaryId,'')||'|'||IFNULL(EnquirerName,'')||'|'"
                            "||IFNULL(EnquiryCodeDesc,'')||'|'||Auto_Import FROM VQ3_Enquiries "
                            "WHERE Enquiry_Reference<>'OLD' ORDER BY VQ3ID"),
             (QStringList{
                 "AB12CDE|" + Dated.arg(10) + "|ACME1|0|" + Dated.arg(18) + "|" + Dated.arg(15)
                     + "|AB123|01PK||Acme Parking|Pay and display|0",
                 "AB13CDE|" + Dated.arg(11) + "|ACME2|0|" + Dated.arg(20) + "|" + Dated.arg(20)
                     + "|AB123|01PK||Acme Parking|Reason 01PK|0",
                 "XY12CDE|" + Dated.arg(12) + "|ACME3|1|" + Dated.arg(20) + "|" + Dated.arg(20)
                     + "|AB123|02TR||Acme Parking|Tolls, bridges|0",
                 "CD12EFG|" + Dated.arg(13) + "|ACME4|0|" + Dated.arg(19) + "|" + Dated.arg(19)
                     + "|CD456|03AB|X12|Castle Debt|" + QString::fromUtf8("Café") + " car park|0",
                 "GH12JKL|" + Dated.arg(14) + "|ACME6|0|" + Dated.arg(19) + "|" + Dated.arg(16)
                     + "|AB123|01PK||Acme Parking|Reason 01PK|0",
                 "LM12NPR|" + Dated.arg(14) + "|ACME8|0|" + Dated.arg(20) + "|" + Dated.arg(20)
                     + "|AB123|01PK||Acme Parking|Reason 01PK|0",
                 "NP12RST|" + Dated.arg(15) + "|CAST1|0|" + Dated.arg(20) + "|" + Dated.arg(20)
                     + "|CD456|03AB|X12|Castle Debt|Reason 03AB|0",
             }));

    // Imported files are deleted; the locked, the failed and the later ones stay.
    QCOMPARE(FilesIn(acme), (QStringList{"VQ3D_LOCKED.IMP", "notes.txt"}));
    QCOMPARE(FilesIn(castle), (QStringList{"VQ3B_LONG.IMP", "VQ3C_LATER.IMP"}));
    QCOMPARE(FilesIn(run.Path("zenith")), QStringList{"VQ3A_ZENITH.IMP"});
    QCOMPARE(FilesIn(run.Path("reports")).size(), 1);

    QCOMPARE(run.results.VQ3sImported(), 7);
    QCOMPARE(run.results.VQ3FilesImported(), 5);
    QCOMPARE(run.results.VQ3ImportWarnings(), 1);
    QCOMPARE(run.results.FatalVQ3ImportErrorMessage(),
             QStringLiteral("File import record size is too large"));
    QVERIFY(run.results.UserCancelled());
    QVERIFY(run.results.HaveFatalErrors());

    QStringList lines;
    for (const QString &line : LogTexts(run.log)) {
        if (!line.startsWith("64 "))
            lines << line;
    }
    QCOMPARE(
        lines,
        (QStringList{
            "128 Aardvark Tolls not imported because there is no import folder specified.",
            "32 5 import files using " + acme + "VQ3*.IMP",
            "32 Importing from: " + acme + "VQ3A_CSV.IMP",
            "32 3 enquiries imported",
            "32 Importing from: " + acme + "VQ3B_TAB.IMP",
            "128 Enquirer Id is unknown (ZZ999)\r\nEnquiryCode cannot be blank\r\nCould not get "
            "Enquirer to check the intermediary id (Line:2, field:IntermediaryId VRM: EF12GHJ ). "
            "Line not imported",
            "32 1 enquiry imported",
            "32 Importing from: " + acme + "VQ3C_FIXED.IMP",
            "32 1 enquiry imported",
            "32 Importing from: " + acme + "vq3e_lower.imp",
            "32 1 enquiry imported",
            "32 3 import files using " + castle + "VQ3*.IMP",
            "32 Importing from: " + castle + "VQ3A_MIXED.IMP",
            "128 Exact duplicate for NP12RST found (Line:3, field:ExactDuplicateEnquiry VRM: "
            "NP12RST ). Line not imported",
            "32 1 enquiry imported",
            "128 1 duplicate VRMs recorded",
            "32 Importing from: " + castle + "VQ3B_LONG.IMP",
            "128 Line length 201 too long (max is 200 characters)",
            "32 No enquiries imported because import was cancelled",
        }));
    const QStringList details = LogTexts(run.log);
    QVERIFY(details.contains("64 " + acme
                             + "VQ3D_LOCKED.IMP is not accessible and has not been imported "
                               "(could not open with file lock)."));
    QVERIFY(details.contains(
        "64 Enquiry duplicate added to report and discarded (vrm: DU12PLE, line:2)"));
    QCOMPARE(details.filter("Format established as type: ").size(), 6);
    QVERIFY(details.contains("64 Format established as type: Tab delimited"));
    QVERIFY(details.contains("64 Format established as type: Fixed length fields"));
    // Progress windows, one a file, all unloaded; nothing asked.
    QCOMPARE(windows.State().progressWindowsMade, 6);
    QCOMPARE(windows.State().progressWindowsOpen, 0);
    QCOMPARE(windows.State().dialogsMade, 0);
}

void tst_EnquiryImportRun::interactiveRunArchivesAndFollowsTheOperator()
{
    RunFixture run;
    CopyFixture("interactive", run.folder.path());
    const QString acme = run.Path("acme/");
    QVERIFY(QDir().mkpath(acme + "Archive"));
    WriteFileContents(acme + "Archive/VQ3B_SECOND.IMP", "archived by an earlier run\r\n");
    BatchFixture &fixture = run.fixture;
    StoreImportEnquirers(fixture, acme);
    fixture.LogOn({"AB123"});
    run.fixture.Parameters(
        [](SysParameters &parameters) { parameters.SetDuplicateNumberOfDays(30); });
    fixture.Settings({"AutomateImport=Yes", "BespokeImportFormat=Yes"});
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Interactive);
    const QByteArray second = FileContents(acme + "VQ3B_SECOND.IMP");
    const QList<QByteArray> bespoke = FileContents(acme + "VQ3A_BESPOKE.IMP").split('\n');
    ScriptedImportWindows windows;
    windows.Answer({ImportAction::IncludeAll, ImportAction::Skip, ImportAction::Skip});

    RunEnquiryFileImport(run.log, run.results);

    QCOMPARE(
        fixture.Column("SELECT VRM||'|'||Date_Of_Event||'|'||Enquiry_Reference||'|'"
                       "||When_Entered||'|'||Date_Of_Enquiry||'|'||Auto_Import||'|'"
                       "||(SELECT COUNT(*) FROM OXA_MSG_ERROR WHERE "
                       "OXA_MSG_ERROR.OxaMsgReference=VQ3_Enquiries.OxaMsgReference) "
                       "FROM VQ3_Enquiries ORDER BY VQ3ID"),
        (QStringList{
            "AB12CDE|" + Dated.arg(10) + "|BESP1|" + Dated.arg(20) + "|" + Dated.arg(20) + "|1|0",
            "O123BCD|" + Dated.arg(10) + "|BESP2|" + Dated.arg(20) + "|" + Dated.arg(20) + "|1|1",
            // The unreadable date of event became 1 April 2000; the
            // validation stopped before the other dates.
            "CD12EFG|2000-04-01 00:00:00|BESP3|" + Dated.arg(20) + "|" + Dated.arg(20) + "|1|1",
            "GH12JKL|" + Dated.arg(12) + "|BESP6|" + Dated.arg(20) + "|" + Dated.arg(20) + "|1|0",
        }));

    // The first answer applied to the rest of its file; the next file asked again.
    QCOMPARE(
        windows.State().warnings,
        (QStringList{
            "Line 3\r\nVRM is invalid{011}\r\n" + QString::fromLatin1(bespoke.at(2).chopped(1)),
            "Vehicle Registration : AB12CDE\r\nDate Of Event : 11/05/2016\r\nReference : "
            "BESP4\r\n\r\nThis Registration has already been the subject the following "
            "enquiry(s)\r\n\r\n\tDate of Event: 10/05/2016  Reference: BESP1",
            "Line 1\r\nDate of Event cannot be earlier than 22-Apr-2016 (More than 28 days "
            "ago)\r\n"
                + QString::fromLatin1(second.split('\r').at(0)),
        }));
    QCOMPARE(windows.State().dialogsMade, 2);
    QCOMPARE(windows.State().dialogsOpen, 0);
    QCOMPARE(windows.State().unanswered, 0);

    // Both files moved into the archive, the earlier archived copy replaced.
    QCOMPARE(FilesIn(acme), QStringList());
    QCOMPARE(FilesIn(acme + "Archive"), (QStringList{"VQ3A_BESPOKE.IMP", "VQ3B_SECOND.IMP"}));
    QCOMPARE(FileContents(acme + "Archive/VQ3B_SECOND.IMP"), second);

    QCOMPARE(run.results.VQ3sImported(), 4);
    QCOMPARE(run.results.VQ3FilesImported(), 2);
    QCOMPARE(run.results.VQ3ImportWarnings(), 2);
    QVERIFY(!run.results.HaveFatalErrors());
    QVERIFY(!run.results.UserCancelled());
    const QStringList lines = LogTexts(run.log);
    QCOMPARE(lines.filter("Format established as type: Bespoke").size(), 2);
    QCOMPARE(lines.filter("Importing in Auto Import (Interactive) mode").size(), 2);
    QVERIFY(lines.contains("64 Duplicates warning for AB12CDE, user response was: Continue but "
                           "skip this enquiry"));
    QCOMPARE(lines.filter("VQ3 imported with error").size(), 2);
    QCOMPARE(lines.filter(" Line not imported").size(), 1);
}

// A file imported but not archived stays, and the run goes no further.
void tst_EnquiryImportRun::archiveThatCannotBeMadeIsFatal()
{
    RunFixture run;
    CopyFixture("interactive", run.folder.path());
    const QString acme = run.Path("acme/");
    WriteFileContents(acme + "Archive", "a file where the archive folder should be\r\n");
    StoreImportEnquirers(run.fixture, acme);
    run.fixture.LogOn({"AB123"});
    run.fixture.Settings({"AutomateImport=Yes", "BespokeImportFormat=Yes"});
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Interactive);
    ScriptedImportWindows windows;
    windows.Answer({ImportAction::SkipAll, ImportAction::Include});

    RunEnquiryFileImport(run.log, run.results);

    QCOMPARE(FilesIn(acme), (QStringList{"Archive", "VQ3A_BESPOKE.IMP", "VQ3B_SECOND.IMP"}));
    const QString reason = run.results.FatalVQ3ImportErrorMessage();
    QVERIFY(reason.endsWith(acme + "Archive"));
    QVERIFY(LogTexts(run.log).contains("512 Could access archive folder (" + acme
                                       + "Archive) because:" + reason));
    QCOMPARE(run.results.VQ3FilesImported(), 1);
    QCOMPARE(LogTexts(run.log).filter("Importing from: ").size(), 1);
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
    run.fixture.LogOn({"AB123"});
    run.fixture.Settings({automateImport ? "AutomateImport=Yes" : "AutomateImport=No"});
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
    run.fixture.Settings({"AutomateImport=Yes"});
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
    StoreImportEnquirers(run.fixture, run.Path("empty"), run.Path("missing"));
    QVERIFY(QDir(run.folder.path()).mkdir("empty"));
    WriteFileContents(run.Path("empty/VQ3.IMP.txt"), "AB12CDE,20160510,REF1\r\n");
    QVERIFY(QFile::link(run.Path("empty/VQ3.IMP.txt"), run.Path("empty/VQ3LINK.IMP")));
    run.fixture.LogOn({"AB123", "CD456"});
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
    RunEnquiryFileImport(run.log, run.results);
    // A symbolic link is no import file.
    QCOMPARE(LogTexts(run.log),
             (QStringList{"32 0 import files using " + run.Path("empty/") + "VQ3*.IMP",
                          "32 0 import files using " + run.Path("missing/") + "VQ3*.IMP"}));
    QCOMPARE(run.results.VQ3FilesImported(), 0);
    QVERIFY(!run.results.HaveFatalErrors());
}

QUARN_TEST_GUILESS_MAIN(tst_EnquiryImportRun)
#include "tst_EnquiryImportRun.moc"
