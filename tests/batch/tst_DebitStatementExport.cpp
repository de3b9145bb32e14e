/*
 * Checks the debit statement export from stored statement to written file along two routes:
 * ExportDebs, which writes into each enquirer's own folder, and ExportDebsToFile, which writes one
 * enquirer's statements to a path the caller gives. Each test stores its data through an
 * ExportFixture, runs one export, then compares files, TransmissionResults and the export marks in
 * the database. Files and marks have to agree: a statement is marked when its file stands, and
 * stays unmarked when the file could not be written, was cancelled or was removed.
 */
#include "ExpectAppError.h"
#include "ExportFixture.h"
#include "ScriptedImportWindows.h"
#include "TestMain.h"
#include "batch/DebitStatementExport.h"

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Builds a statement in memory; an export sees it once fixture.Store has saved it. Both dates are
// fixed, so the tests tell statements apart by reference and enquirer alone. A null enquirerId is
// allowed and stands for a statement without an enquirer.
std::shared_ptr<DebitStatement> Statement(const QString &reference, const QString &enquirerId)
{
    auto statement = std::make_shared<DebitStatement>();
    statement->SetDEBSTAReference(reference);
    statement->SetEnquirerId(enquirerId);
    statement->SetTransactionDate(QDate(2026, 12, 5));
    statement->SetWhenReceived(QDateTime(QDate(2026, 12, 5), QTime(7, 0)));
    return statement;
}

// The references a file holds, one a line.
QStringList FileReferences(const QByteArray &file)
{
    return ExportFixture::LineKeys(file, 35);
}

} // namespace

// Qt Test runs each private slot as a test of its own. Each one builds its own fixture, so no test
// depends on data or marks left by another.
class tst_DebitStatementExport : public QObject
{
    Q_OBJECT

private slots:
    void runExportsEachEnquirersStatements()
    {
        ExportFixture fixture(RunningMode::Automatic);
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, u"+acme"_s);
        fixture.AddEnquirer(u"CD456"_s, u"Zeta Patrols"_s, u"+zeta"_s);
        fixture.Store(Statement(u"A1"_s, u"AB123"_s));
        fixture.Store(Statement(u"N1"_s, QString())); // goes with the first enquirer
        fixture.Store(Statement(u"Z1"_s, u"CD456"_s));
        AutomaticRun run;
        LogLines &log = run.log;
        TransmissionResults &results = run.results;
        ExportDebs(log, results);

        // A1 and N1 share Acme's file and Z1 has its own: three statements, two files.
        QCOMPARE(results.DebsExported(), 3);
        QCOMPARE(results.DebFilesExported(), 2);
        QVERIFY(!results.HaveFatalErrors());
        const QString acme = fixture.FolderPath(u"+acme"_s) + u"/DEB1312000.EXP"_s;
        // The order inside the file is left open here; the test asks for two lines, one of them
        // N1.
        QCOMPARE(FileReferences(FileContents(acme)).size(), 2);
        QVERIFY(FileReferences(FileContents(acme)).contains(u"N1"_s));
        QCOMPARE(
            FileReferences(FileContents(fixture.FolderPath(u"+zeta"_s) + u"/DEB1312000.EXP"_s)),
            QStringList(u"Z1"_s));
        // Marks read as reference:date, with "-" in place of the date for a statement not yet
        // exported.
        QCOMPARE(fixture.ExportedMarks("Debit_Statements", "DEBSTA_Reference"),
                 QStringList({u"A1:2026-12-13"_s, u"N1:2026-12-13"_s, u"Z1:2026-12-13"_s}));
        // An exact list, so it also holds the order (Acme before Zeta) and allows one message per
        // file and nothing more of the requested kinds.
        QCOMPARE(ExportFixture::LogTexts(log, {32, 64, 128, 256}),
                 QStringList({u"Exporting Debit Statements to "_s + acme,
                              u"Exporting Debit Statements to "_s + fixture.FolderPath(u"+zeta"_s)
                                  + u"/DEB1312000.EXP"_s}));
    }

    // No folder is a warning even without statements; no statements is silence.
    void enquirersWithoutFolderOrStatements()
    {
        // Acme has no folder and Zeta has a folder but no statements, so one run meets both cases.
        ExportFixture fixture(RunningMode::Automatic);
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, QString());
        fixture.AddEnquirer(u"CD456"_s, u"Zeta Patrols"_s, u"+zeta"_s);
        AutomaticRun run;
        LogLines &log = run.log;
        TransmissionResults &results = run.results;
        ExportDebs(log, results);
        // Acme accounts for the single warning; Zeta must add none.
        QCOMPARE(results.DebExportWarnings(), 1);
        // The first log entry is skipped and the rest must be exactly this warning, which also
        // proves that Zeta logged nothing.
        QCOMPARE(ExportFixture::LogTexts(log).mid(1),
                 QStringList(u"No export folder for enquirer: Acme Parking specified.  Debit "
                             "Statements were not exported."_s));
        // An enquirer without statements must not get an empty file.
        QVERIFY(ExportFixture::FolderFiles(fixture.FolderPath(u"+zeta"_s)).isEmpty());
    }

    void unwritableFolderIsRecordedAndTheRunGoesOn()
    {
        ExportFixture fixture(RunningMode::Automatic);
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, u"+acme"_s);
        fixture.AddEnquirer(u"CD456"_s, u"Zeta Patrols"_s, u"+zeta"_s);
        // The directory has to go first, because a plain file cannot take the name of an existing
        // directory. With a file at that path, nothing can be created beneath it, so writing
        // Acme's export fails.
        QDir(fixture.Path()).rmdir(u"acme"_s);
        WriteFileContents(fixture.FolderPath(u"+acme"_s), "not a folder");
        fixture.Store(Statement(u"A1"_s, u"AB123"_s));
        fixture.Store(Statement(u"Z1"_s, u"CD456"_s));
        AutomaticRun run;
        LogLines &log = run.log;
        TransmissionResults &results = run.results;
        ExportDebs(log, results);
        // This failure is kept in the results instead of being thrown, which is what lets the run
        // reach Zeta.
        QVERIFY(results.FatalDebExportErrorMessage().startsWith(u"Path/File access error: "_s));
        QCOMPARE(results.DebsExported(), 1);
        // A1 stays unmarked because no file holds it, while Z1 was written and marked in the same
        // run.
        QCOMPARE(fixture.ExportedMarks("Debit_Statements", "DEBSTA_Reference"),
                 QStringList({u"A1:-"_s, u"Z1:2026-12-13"_s}));
    }

    // The marks cannot be saved: the file just written goes again, so the
    // next run does not send the same debits twice.
    void failedMarksRemoveTheFileAndRaise()
    {
        ExportFixture fixture(RunningMode::Automatic);
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, u"+acme"_s);
        fixture.AddEnquirer(u"CD456"_s, u"Zeta Patrols"_s, u"+zeta"_s);
        fixture.Store(Statement(u"A1"_s, u"AB123"_s));
        fixture.Store(Statement(u"Z1"_s, u"CD456"_s));
        // Only updates of this table are refused. The statements can still be read and the file
        // written, so the failure comes at the marking step.
        fixture.Refuse("UPDATE", "Debit_Statements");
        AutomaticRun run;
        LogLines &log = run.log;
        TransmissionResults &results = run.results;
        try {
            ExportDebs(log, results);
            // Reached only if ExportDebs returns normally; without it a swallowed error would go
            // unnoticed here.
            QFAIL("the failed save was not raised");
        } catch (const AppError &error) {
            QCOMPARE(error.Source(), u"Export DebitStatements"_s);
            QVERIFY(error.Description().contains(u"refused"_s));
        }
        QVERIFY(ExportFixture::FolderFiles(fixture.FolderPath(u"+acme"_s)).isEmpty());
        // Later enquirers are not exported.
        QVERIFY(ExportFixture::FolderFiles(fixture.FolderPath(u"+zeta"_s)).isEmpty());
        QCOMPARE(results.DebsExported(), 0);
        QCOMPARE(fixture.ExportedMarks("Debit_Statements", "DEBSTA_Reference"),
                 QStringList({u"A1:-"_s, u"Z1:-"_s}));
        // The failed update must not leave its transaction open on the shared connection.
        QVERIFY(!fixture.Database().IsInTransaction());
    }

    void screenExport()
    {
        // No enquirers are set up: this route takes its target from the path and not from an
        // enquirer's folder.
        ExportFixture fixture(RunningMode::Interactive);
        fixture.Store(Statement(u"A1"_s, u"AB123"_s));
        fixture.Store(Statement(u"C1"_s, u"CD456"_s));
        const QString path = fixture.Path() + u"/statements.txt"_s;
        ScriptedImportWindows windows;
        LogLines log;
        log.SetDataSource(CurrentDatabase);
        log.BeginLogging(u"DEBEXP"_s, u"Debit Statement Export"_s, u"smith"_s);
        TransmissionResults results;
        // The last argument limits the export to AB123, so C1 of CD456 must be neither written nor
        // marked.
        ExportDebsToFile(path, MakeProgressWindow(), log, results, u"AB123"_s);
        QCOMPARE(FileReferences(FileContents(path)), QStringList(u"A1"_s));
        QCOMPARE(results.DebsExported(), 1);
        QCOMPARE(windows.State().progressTexts.first(), u"Debit Statement Export"_s);
        // The export has to close the progress window it was handed, also when it succeeds.
        QCOMPARE(windows.State().progressWindowsOpen, 0);
        QCOMPARE(fixture.ExportedMarks("Debit_Statements", "DEBSTA_Reference"),
                 QStringList({u"A1:2026-12-13"_s, u"C1:-"_s}));
    }

    void screenExportCancelled()
    {
        ExportFixture fixture(RunningMode::Interactive);
        fixture.Store(Statement(u"A1"_s, u"AB123"_s));
        fixture.Store(Statement(u"A2"_s, u"AB123"_s));
        const QString path = fixture.Path() + u"/statements.txt"_s;
        ScriptedImportWindows windows;
        // The scripted window cancels after two updates, while the export is under way, so there
        // is work to undo.
        windows.State().cancelAfterUpdates = 2;
        LogLines log;
        log.SetDataSource(CurrentDatabase);
        log.BeginLogging(u"DEBEXP"_s, u"Debit Statement Export"_s, u"smith"_s);
        TransmissionResults results;
        ExportDebsToFile(path, MakeProgressWindow(), log, results, u"AB123"_s);
        // Cancelling has a flag of its own and does not count as a fatal error.
        QVERIFY(results.UserCancelled());
        QVERIFY(!results.HaveFatalErrors());
        QCOMPARE(results.DebsExported(), 0);
        // Matches any name containing "statements", so a leftover under a longer name would be
        // caught as well as statements.txt itself.
        QVERIFY(
            ExportFixture::FolderFiles(fixture.Path()).keys().filter(u"statements"_s).isEmpty());
        QCOMPARE(fixture.ExportedMarks("Debit_Statements", "DEBSTA_Reference"),
                 QStringList({u"A1:-"_s, u"A2:-"_s}));
        QVERIFY(ExportFixture::LogTexts(log).contains(u"Export cancelled"_s));
    }

    void screenExportWhoseMarksFailLeavesNoFile()
    {
        ExportFixture fixture(RunningMode::Interactive);
        fixture.Store(Statement(u"A1"_s, u"AB123"_s));
        fixture.Refuse("UPDATE", "Debit_Statements");
        const QString path = fixture.Path() + u"/statements.txt"_s;
        LogLines log;
        log.SetDataSource(CurrentDatabase);
        log.BeginLogging(u"DEBEXP"_s, u"Debit Statement Export"_s, u"smith"_s);
        TransmissionResults results;
        // A null progress window is accepted. There is no try block because this route records a
        // failed marking in the results, where ExportDebs throws it; an exception here would fail
        // the test.
        ExportDebsToFile(path, nullptr, log, results, u"AB123"_s);
        QVERIFY(results.FatalDebExportErrorMessage().startsWith(u" Error exporting DEBs "_s));
        QVERIFY(results.FatalDebExportErrorMessage().contains(u"refused"_s));
        QCOMPARE(results.DebsExported(), 0);
        // As in the automatic run, a file whose statements could not be marked is removed, or A1
        // would be both sent and still waiting to be sent.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(fixture.ExportedMarks("Debit_Statements", "DEBSTA_Reference"),
                 QStringList(u"A1:-"_s));
        QVERIFY(!fixture.Database().IsInTransaction());
    }
};

QUARN_TEST_GUILESS_MAIN(tst_DebitStatementExport)
#include "tst_DebitStatementExport.moc"
