/*
 * Runs the two exports through eight situations that make them warn, and compares three records of
 * the same warnings: the log's lines in memory, the rows stored in Transmission_Log and the lines
 * echoed for standard error. The data function pairs each export with each situation and with the
 * sentences that must survive the cut. The test function then builds the situation from files,
 * pending records and refused deletions, runs the export once and reads the results. The echo has
 * to be switched on before the export runs, and what was refused or locked is released afterwards.
 */
#include "ExportFixture.h"
#include "ImmutableFile.h"
#include "TestMain.h"
#include "batch/DebitStatementExport.h"
#include "batch/PendingExportFiles.h"
#include "batch/VQ7Export.h"
#include "platform/HeldFile.h"
#include "store/RunErrorEcho.h"

#include <QCryptographicHash>

#include <algorithm>

using namespace Quarn;
using namespace Qt::StringLiterals;

// Every warning the response and statement exports log, each in an export
// folder whose path is 120 characters long: the log keeps the first 255
// characters of a line, and what it keeps must still say what happened to
// which file and what follows (that a collector may find the rows twice,
// that the next export finishes it), the folder last. An unattended run's
// standard error names every warning the run's summary counts, whole.

namespace {

// A line that ends with this folder has 255 - 120 = 135 stored characters left for its message
// before the path begins to be cut.
constexpr int FolderLength = 120;
// The name of the file an interrupted export left.
const QString LeftFile = u"VQ71312005.EXP"_s;

// Each value is one state built by the switch in the test. The first three involve no interrupted
// export; the other five start from a record that LeaveInterrupted writes, and differ in its stage
// and in what lies at the temporary name.
enum class Situation {
    NoFolder,
    FolderFull,
    RecordStays,
    PutInPlaceAgain,
    PutInPlaceAgainRecordStays,
    RowsWaitAfterTheLink,
    PartReplaced,
    PartCannotBeRemoved
};

struct Kind
{
    QString prefix;
    // The table and key names point to string literals, so they stay valid in each Kind returned
    // by value.
    const char *table;
    const char *key;
};

// Every name other than VQ7 is taken for the statements, here and in StoreRow, so a further kind
// of export needs its own branch in both.
Kind KindOf(const QString &which)
{
    if (which == u"VQ7"_s)
        return {u"VQ7"_s, "VQ7_Responses", "VQ7ID"};
    return {u"DEB"_s, "Debit_Statements", "DebId"};
}

// A row to export of the enquirer; its key.
QString StoreRow(ExportFixture &fixture, const QString &which, const QString &key)
{
    if (which == u"VQ7"_s) {
        auto response = std::make_shared<VQ7>();
        response->SetVRM(key);
        response->SetEnquiryReference(u"REF-"_s + key);
        // AB123 has to match the enquirer the test adds, since that enquirer's export folder is
        // the one under test.
        response->SetEnquirerId(u"AB123"_s);
        response->SetControlReference(1);
        return fixture.Store(response)->ID();
    }
    auto statement = std::make_shared<DebitStatement>();
    statement->SetDEBSTAReference(key);
    statement->SetEnquirerId(u"AB123"_s);
    statement->SetTransactionDate(QDate(2026, 12, 5));
    statement->SetWhenReceived(QDateTime(QDate(2026, 12, 5), QTime(7, 0)));
    return fixture.Store(statement)->ID();
}

// What an export interrupted at the stage left of the file: its record,
// the rows it holds (marked exported once the stage says their marks were
// committed), and at its temporary name the bytes given (none: nothing),
// which the record's digest proves when they are the bytes written.
void LeaveInterrupted(ExportFixture &fixture,
                      const QString &which,
                      const QString &folder,
                      const QString &stage,
                      const QStringList &keys,
                      const QByteArray &written,
                      const QByteArray &atPart)
{
    const Kind kind = KindOf(which);
    // Dropping the first three characters of LeftFile leaves 1312005.EXP, so the statements get
    // DEB1312005.EXP.
    const QString path = folder + u'/' + which + LeftFile.mid(3);
    // False for the stage written, true for linking and marked. It sets both the Ready flag and
    // whether the rows below get their exported date, so record and rows tell the same story.
    const bool marked = stage != u"written"_s;
    CDataBase &database = fixture.Database();
    // The digest is taken from the bytes in written, not from atPart, so a caller can leave a file
    // that does not match its record.
    database.Execute(
        "INSERT INTO PENDING_EXPORT_FILES (FilePath, Ready, RowsTable, Digest, Stage) VALUES ("
        + Sql::Text(path) + ", " + Sql::Flag(marked) + ", "
        + Sql::Text(QString::fromLatin1(kind.table)) + ", "
        + Sql::Text(QString::fromLatin1(
            QCryptographicHash::hash(written, HeldFile::DigestAlgorithm).toHex()))
        + ", " + Sql::Text(stage) + ")");
    // FilePath ties these rows to the record above, so both inserts must use the same path text.
    for (const QString &key : keys) {
        database.Execute("INSERT INTO PENDING_EXPORT_ROWS (FilePath, RowKey) VALUES ("
                         + Sql::Text(path) + ", " + Sql::Text(key) + ")");
        if (marked)
            database.Execute("UPDATE " + Sql::Name(QLatin1StringView(kind.table))
                             + " SET OxaExportedDate=" + Sql::Date(Clock::Today()) + " WHERE "
                             + Sql::Name(QLatin1StringView(kind.key)) + "=" + Sql::Text(key));
    }
    // Null and empty differ here: a null array leaves no file at all, while an empty one that is
    // not null would still create a file of no bytes.
    if (!atPart.isNull())
        WriteFileContents(ExportPartPath(path), atPart);
}

} // namespace

// Lets QMetaType carry the enum through addColumn and QFETCH. The macro specialises a Qt template,
// so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Situation)

class tst_ExportLogLines : public QObject
{
    Q_OBJECT

private slots:
    // Two kinds times eight situations make 16 rows. The wording differs between the kinds only
    // when there is no export folder; the other warnings are the same apart from the file name.
    void warningsSayTheirPointWithinWhatTheLogKeeps_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<Situation>("situation");
        // Each is said, within the first 255 characters, by one of the
        // warnings; %1 is the file's name.
        QTest::addColumn<QStringList>("said");
        for (const QString &which : {u"VQ7"_s, u"DEB"_s}) {
            // Kept in a variable because the constData pointers handed to addRow are valid only
            // while the array lives.
            const QByteArray prefix = which.toLatin1();
            const bool responses = which == u"VQ7"_s;
            QTest::addRow("%s/no-export-folder", prefix.constData())
                << which << Situation::NoFolder
                << QStringList{responses ? u"No Export path is available for Acme Parking so no "
                                           "Responses were exported"_s
                                         : u"No export folder for enquirer: Acme Parking "
                                           "specified.  Debit Statements were not exported."_s};
            QTest::addRow("%s/folder-full", prefix.constData())
                << which << Situation::FolderFull
                << QStringList{u"Export path has reached the maximum number of files so no "
                               "export has been done in "_s};
            QTest::addRow("%s/record-cannot-be-removed", prefix.constData())
                << which << Situation::RecordStays
                << QStringList{u"%1 is in place and its rows are marked exported; the next "
                               "export finishes what was left: "_s};
            QTest::addRow("%s/put-in-place-again", prefix.constData())
                << which << Situation::PutInPlaceAgain
                << QStringList{u"A collector may find the rows of %1 twice: the export stopped "
                               "as the file took its name, and whether it was collected cannot "
                               "be told; it is put in place again, so a collector that took it "
                               "gets %1 again, with the same references."_s};
            // Two separate points: the warning about rows found twice must not push out the one
            // about the record that stays.
            QTest::addRow("%s/put-in-place-again-record-stays", prefix.constData())
                << which << Situation::PutInPlaceAgainRecordStays
                << QStringList{u"A collector may find the rows of %1 twice"_s,
                               u"%1 is in place and its rows are marked exported; the next "
                               "export finishes what was left: "_s};
            QTest::addRow("%s/rows-wait-after-the-link", prefix.constData())
                << which << Situation::RowsWaitAfterTheLink
                << QStringList{u"%1.part was not put in place after an interrupted export, and "
                               "the rows it held wait for the next export: "_s,
                               u"A collector may find the rows of %1 twice: the export stopped "
                               "as the file took its name, and whether it was collected cannot "
                               "be told; its rows go with the next export, so a collector that "
                               "took it finds its references again in a later file."_s};
            QTest::addRow("%s/part-replaced", prefix.constData())
                << which << Situation::PartReplaced
                << QStringList{u"%1.part was not put in place after an interrupted export, and "
                               "the rows it held wait for the next export: %1.part does not hold "
                               "what the program wrote."_s};
            QTest::addRow("%s/part-cannot-be-removed", prefix.constData())
                << which << Situation::PartCannotBeRemoved
                << QStringList{u"%1.part, left unfinished by an interrupted export, could not be "
                               "removed; its rows wait for the next export, which tries again: "
                               "Could not remove %1.part: Operation not permitted."_s};
        }
    }
    void warningsSayTheirPointWithinWhatTheLogKeeps()
    {
        QFETCH(QString, which);
        QFETCH(Situation, situation);
        QFETCH(QStringList, said);
        ExportFixture fixture(RunningMode::Automatic);
        QString folder = fixture.Path() + u"/exports-of-acme-parking-"_s;
        // Fills the path up with x to the exact length. If the fixture's own path is already too
        // long, the count is negative and nothing is added, and the next check stops the test
        // instead of measuring with another length.
        folder += QString(FolderLength - folder.size(), u'x');
        QCOMPARE(folder.size(), FolderLength);
        QVERIFY(QDir().mkpath(folder));
        fixture.AddEnquirer(
            u"AB123"_s, u"Acme Parking"_s, situation == Situation::NoFolder ? QString() : folder);
        // Both rows exist in every situation. They wait for this export, unless LeaveInterrupted
        // also enters them as rows of the file left behind.
        const QStringList keys{StoreRow(fixture, which, u"A1"_s),
                               StoreRow(fixture, which, u"A2"_s)};
        // The file an interrupted export left, or the one this export writes.
        QString file = which + LeftFile.mid(3);
        // Stands for the contents of the interrupted file. What counts is its digest in the
        // record, and whether the bytes at the temporary name are these, others or none.
        const QByteArray written = "A1\r\nA2\r\n";
        switch (situation) {
        case Situation::NoFolder:
            break;
        // Takes all 1000 names of the fixture's day, 000 to 999, so the search finds none free.
        case Situation::FolderFull:
            for (int sequence = 0; sequence <= 999; ++sequence)
                WriteFileContents(folder + u'/' + which
                                      + u"1312%1.EXP"_s.arg(sequence, 3, 10, QChar(u'0')),
                                  QByteArray());
            break;
        // Nothing was interrupted here: this export writes its own file, which takes the first
        // number, 000. Only the deletion of its record is refused.
        case Situation::RecordStays:
            file = which + u"1312000.EXP"_s;
            fixture.Refuse("DELETE", "PENDING_EXPORT_FILES");
            break;
        case Situation::PutInPlaceAgain:
            LeaveInterrupted(fixture, which, folder, u"linking"_s, keys, written, written);
            break;
        case Situation::PutInPlaceAgainRecordStays:
            LeaveInterrupted(fixture, which, folder, u"linking"_s, keys, written, written);
            fixture.Refuse("DELETE", "PENDING_EXPORT_FILES");
            break;
        // The null array leaves nothing at the temporary name. The stage says linking, so the file
        // may already have been collected, and there are no bytes left to put in place again.
        case Situation::RowsWaitAfterTheLink:
            LeaveInterrupted(fixture, which, folder, u"linking"_s, keys, written, QByteArray());
            break;
        // The bytes left differ from those the digest was taken from, which is how the export can
        // tell that the file is not its own.
        case Situation::PartReplaced:
            LeaveInterrupted(
                fixture, which, folder, u"marked"_s, keys, written, "ANOTHER PROGRAM'S FILE\r\n");
            break;
        case Situation::PartCannotBeRemoved:
            // Asked before anything is left in the folder, so a system without immutable files
            // skips this row alone.
            if (!ImmutableFilesIn(folder))
                QSKIP("Files cannot be made immutable here.");
            LeaveInterrupted(fixture, which, folder, u"written"_s, keys, written, written);
            // Comes after LeaveInterrupted, which could not write the file once it is immutable.
            QVERIFY(SetImmutable(ExportPartPath(folder + u'/' + file), true));
            break;
        }

        QStringList echoed;
        // The callback holds a reference to the local list, so it is taken out again below, before
        // the list goes out of scope.
        SetRunErrorEchoOutput([&echoed](const QString &line) { echoed << line; });
        EchoRunErrors(true);
        LogLines log;
        log.SetDataSource(CurrentDatabase);
        log.BeginLogging(u"AUTOEXEC"_s, u"Automatic"_s, u"AUTOEXECUTE"_s);
        TransmissionResults results;
        if (which == u"VQ7"_s) {
            ExportVQ7s(log, results);
        } else {
            try {
                ExportDebs(log, results);
            } catch (const AppError &error) {
                QFAIL(qPrintable(error.Description()));
            }
        }
        const QStringList whole = ExportFixture::LogTexts(log, {LogLines::WarningLevel});
        const qint32 counted = log.WarningCount();
        // Only two situations have a deletion refused, hence IF EXISTS.
        fixture.Database().Execute("DROP TRIGGER IF EXISTS refuse");
        log.EndLogging();
        EchoRunErrors(false);
        SetRunErrorEchoOutput({});
        // An immutable file cannot be deleted, so the flag has to go before the folder can be
        // cleared away.
        if (situation == Situation::PartCannotBeRemoved)
            SetImmutable(ExportPartPath(folder + u'/' + file), false);

        // Ordering by LogId puts the stored texts in the order they were logged, so the loop below
        // can pair them with the whole lines by index.
        const QStringList stored = QueryColumn(
            fixture.Database(),
            "SELECT Event_Text FROM Transmission_Log WHERE Event_Code=128 ORDER BY LogId");
        QCOMPARE(stored.size(), whole.size());
        QCOMPARE(qsizetype(counted), whole.size());
        for (qsizetype line = 0; line < whole.size(); ++line) {
            // A line within the limit is stored unchanged, and a longer one loses only its end.
            QCOMPARE(stored.at(line), whole.at(line).left(LogLine::StoredTextLength));
            // The folder, which may be long, comes last and once.
            const qsizetype at = whole.at(line).indexOf(folder);
            // A negative position means the line does not name the folder. Otherwise the first
            // occurrence must end the line: in one of 300 characters it has to start at 180. A
            // second mention would leave text after the first and fail as well.
            QVERIFY2(at < 0 || at + folder.size() == whole.at(line).size(),
                     qPrintable(whole.at(line)));
        }
        // as_const keeps the loop from detaching the shared list.
        for (const QString &point : std::as_const(said)) {
            // QString::arg complains about text without a place marker, so it is called only where
            // there is one. It fills each %1, also where a sentence names the file twice.
            const QString text = point.contains(u"%1"_s) ? point.arg(file) : point;
            // Searched in the stored texts and not the whole ones, so a sentence that runs past
            // the cut fails even though the program did say it. Any one of the warnings may carry
            // it.
            QVERIFY2(std::any_of(stored.cbegin(),
                                 stored.cend(),
                                 [&text](const QString &kept) { return kept.contains(text); }),
                     qPrintable(text + u"\nnot in what the log keeps:\n"_s + stored.join(u'\n')));
        }
        // Standard error names each warning counted, whole.
        const QStringList named = echoed.filter(u" W: "_s);
        // Equal counts rule out a warning echoed twice or an echoed one that the log lacks; the
        // loop then looks for each text.
        QCOMPARE(named.size(), whole.size());
        // The echoed line has more in front of the text, at least the W mark, so only its end is
        // compared. The text there is the whole one, not the stored cut.
        for (const QString &text : whole)
            QVERIFY2(std::any_of(named.cbegin(),
                                 named.cend(),
                                 [&text](const QString &line) { return line.endsWith(text); }),
                     qPrintable(text));
    }
};

// As the class is declared in this source file, its moc output is included below it.
QUARN_TEST_GUILESS_MAIN(tst_ExportLogLines)
#include "tst_ExportLogLines.moc"
