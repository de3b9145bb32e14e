#include "FileContents.h"
#include "PredecessorDatabase.h"
#include "TestMain.h"
#include "platform/BoundedProcess.h"
#include "platform/JetDatabase.h"
#include "platform/LegacyDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <sqlite3.h>

#include <csignal>
#include <limits>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

enum class Format { Jet, Sqlite };

const QDateTime Sent(QDate(2014, 3, 1), QTime(9, 30, 15));

PredecessorDatabase Sample()
{
    PredecessorDatabase database;
    database.Add(u"vq3_enquiries"_s,
                 {{u"Line_Reference"_s, 57},
                  {u"VRM"_s, u"ab 12 cde"_s},
                  {u"When_Sent"_s, Sent},
                  {u"Hardcopy_Response"_s, true},
                  {u"Response_Received"_s, 1}});
    database.Add(u"vq3_enquiries"_s, {{u"Line_Reference"_s, 58}, {u"Hardcopy_Response"_s, false}});
    database.Add(
        u"transmission_log"_s,
        {{u"Log_Sequence"_s, 1}, {u"Event_Text"_s, QString(300, u'x')}, {u"Event_Code"_s, -2}});
    database.Add(u"Deb_Debit_Statements"_s,
                 {{u"Control_Reference"_s, 9}, {u"Total_Amount_Of_Debit"_s, qint64(123456)}});
    return database;
}

QString Written(const PredecessorDatabase &database, const QTemporaryDir &folder, Format format)
{
    const QString path = folder.filePath(u"OXA.MDB"_s);
    if (format == Format::Jet)
        database.WriteJet(path);
    else
        database.WriteSqlite(path);
    return path;
}

QString DamagedJetFile(const QString &name)
{
    return QStringLiteral(QUARN_TEST_DATA_DIR "/damaged-jet/") + name;
}

// This test started again as a program of its own, which a test kills
// while it reads: "reader <file>" waits for a reader that writes its
// process number to the file; "copy <Jet file> <file>" holds the Jet file
// open and then writes the file; "refusal <Jet file> <file>" writes why the
// Jet file cannot be opened to the file.
const char *ChildVariable = "QUARN_LEGACY_DATABASE_CHILD";

int RunChild(const QStringList &job)
{
    if (job.value(0) == u"refusal"_s) {
        QString error;
        const auto database = JetDatabase::Open(job.value(1), error);
        WriteFileContents(job.value(2), error.toUtf8());
        return database ? 2 : 0;
    }
    if (job.value(0) == u"reader"_s) {
        BoundedProcessLimits limits;
        limits.Seconds = 120;
        const QString file = job.value(1);
        RunBoundedProcess(u"/bin/sh"_s,
                          {u"-c"_s,
                           u"echo $$ > \"$0.part\" && /bin/mv \"$0.part\" \"$0\" && exec "
                           "/bin/sleep 60"_s,
                           file},
                          limits);
        return 0;
    }
    QString error;
    const auto database = JetDatabase::Open(job.value(1), error);
    if (!database)
        return 2;
    WriteFileContents(job.value(2), "open");
    QThread::sleep(60);
    return 0;
}

// Starts this test again to do the job; its end is the test's to bring.
void StartChild(QProcess &child, const QStringList &job, const QString &programFolder = QString())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildVariable), job.join(u'\n'));
    if (!programFolder.isEmpty())
        environment.insert(u"QUARN_PROGRAM_FOLDER"_s, programFolder);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
}

// Whether the process still runs: an ended one may stay a zombie until its
// new parent collects it.
bool Running(qint64 process)
{
    QFile status(u"/proc/%1/stat"_s.arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = status.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state < line.size() && line.at(state) != 'Z' && line.at(state) != 'X';
}

QStringList JetCopies(const QString &programFolder)
{
    return QDir(programFolder).entryList({u"JetCopy.*"_s}, QDir::Dirs | QDir::NoDotAndDotDot);
}

QVariant FirstValue(LegacyDatabase &database, const QString &table, const QString &column)
{
    const LegacyTable rows = *database.ReadTable(table);
    return rows.Rows.at(0).at(rows.ColumnIndex(column));
}

// Rows in the order of their numbers in the column, those without one last.
RowOrder InNumberOrder(const QString &column)
{
    return {column, [](const QVariant &value) {
                return value.isNull() ? std::numeric_limits<std::int64_t>::max()
                                      : value.toLongLong();
            }};
}

// The VRMs of the table's rows as they are read in batches: the rows of a
// batch joined by commas, the batches by bars; empty when the reading fails.
QString VrmBatches(LegacyDatabase &database,
                   const QString &table,
                   qsizetype batchRows,
                   const RowOrder *order)
{
    QStringList batches;
    const bool read = database.ReadRows(
        table,
        batchRows,
        [&batches](LegacyTable &batch) {
            QStringList vrms;
            for (const QVariantList &row : batch.Rows)
                vrms << row.at(batch.ColumnIndex(u"VRM")).toString();
            batches << vrms.join(u',');
            return true;
        },
        order);
    return read ? batches.join(u'|') : QString();
}

} // namespace

Q_DECLARE_METATYPE(Format)

class tst_LegacyDatabase : public QObject
{
    Q_OBJECT

private slots:
    void bothFormats_data()
    {
        QTest::addColumn<Format>("format");
        QTest::newRow("jet") << Format::Jet;
        QTest::newRow("sqlite") << Format::Sqlite;
    }

    // The same rows read back alike from either kind of file: names in any
    // case, nulls as nulls, whole numbers, flags, dates and long texts.
    void bothFormats()
    {
        QFETCH(Format, format);
        QTemporaryDir folder;
        QString error;
        const auto database = OpenLegacyDatabase(Written(Sample(), folder, format), error);
        QVERIFY2(database, qPrintable(error));
        QCOMPARE(database->Format(), format == Format::Jet ? u"Jet"_s : u"SQLite"_s);
        QCOMPARE(database->TableNames().size(), 8);
        QVERIFY(database->HasTable(u"VQ3_ENQUIRIES"_s));

        const std::optional<LegacyTable> enquiries = database->ReadTable(u"VQ3_Enquiries"_s);
        QVERIFY(enquiries);
        QCOMPARE(enquiries->Name, u"vq3_enquiries"_s);
        QCOMPARE(enquiries->Columns.size(), 13);
        QCOMPARE(enquiries->Rows.size(), std::size_t(2));
        const QVariantList &first = enquiries->Rows.at(0);
        QCOMPARE(first.at(enquiries->ColumnIndex(u"line_reference")).toLongLong(), 57);
        QCOMPARE(first.at(enquiries->ColumnIndex(u"VRM")), QVariant(u"ab 12 cde"_s));
        const QVariant sent = first.at(enquiries->ColumnIndex(u"When_Sent"));
        QCOMPARE(format == Format::Jet
                     ? sent.toDateTime()
                     : QDateTime::fromString(sent.toString(), u"yyyy-MM-dd HH:mm:ss"_s),
                 Sent);
        QVERIFY(first.at(enquiries->ColumnIndex(u"When_Entered")).isNull());
        QVERIFY(first.at(enquiries->ColumnIndex(u"Hardcopy_Response")).toBool());
        const QVariantList &second = enquiries->Rows.at(1);
        QVERIFY(!second.at(enquiries->ColumnIndex(u"Hardcopy_Response")).toBool());
        QVERIFY(second.at(enquiries->ColumnIndex(u"Response_Received")).isNull());
        QCOMPARE(enquiries->ColumnIndex(u"No_Such_Column"), -1);

        const std::optional<LegacyTable> log = database->ReadTable(u"transmission_log"_s);
        QVERIFY(log);
        QCOMPARE(log->Rows.at(0).at(log->ColumnIndex(u"Event_Text")).toString(),
                 QString(300, u'x'));
        QCOMPARE(log->Rows.at(0).at(log->ColumnIndex(u"Event_Code")).toLongLong(), -2);

        const std::optional<LegacyTable> statements =
            database->ReadTable(u"Deb_Debit_Statements"_s);
        QVERIFY(statements);
        QCOMPARE(
            statements->Rows.at(0).at(statements->ColumnIndex(u"Total_Amount_Of_Debit")).toDouble(),
            12.3456);

        QVERIFY(!database->ReadTable(u"No_Such_Table"_s));
        QCOMPARE(database->ErrorString(), u"There is no table No_Such_Table"_s);
    }

    // Rows read in batches: at most the batch's rows each, every row once,
    // in file order or ascending by the order's number (equal numbers and a
    // table without the column in file order); an empty table gives one
    // empty batch with its columns; the reading stops when asked.
    void rowsInBatches_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<qsizetype>("batchRows");
        QTest::addColumn<QString>("orderColumn");
        QTest::addColumn<QString>("expected");
        for (Format format : {Format::Jet, Format::Sqlite}) {
            const char *name = format == Format::Jet ? "jet" : "sqlite";
            QTest::addRow("%s file order", name)
                << format << qsizetype(2) << QString() << u"30,none|10,20|5"_s;
            QTest::addRow("%s exact multiple", name)
                << format << qsizetype(5) << QString() << u"30,none,10,20,5"_s;
            QTest::addRow("%s numbered", name)
                << format << qsizetype(2) << u"line_reference"_s << u"5,10|20,30|none"_s;
            QTest::addRow("%s no such column", name)
                << format << qsizetype(3) << u"Nothing"_s << u"30,none,10|20,5"_s;
        }
    }
    void rowsInBatches()
    {
        QFETCH(Format, format);
        QFETCH(qsizetype, batchRows);
        QFETCH(QString, orderColumn);
        QFETCH(QString, expected);
        PredecessorDatabase predecessor;
        for (int number : {30, -1, 10, 20, 5}) {
            predecessor.Add(u"vq3_enquiries"_s,
                            {{u"Line_Reference"_s, number < 0 ? QVariant() : QVariant(number)},
                             {u"VRM"_s, number < 0 ? u"none"_s : QString::number(number)}});
        }
        QTemporaryDir folder;
        QString error;
        const auto database = OpenLegacyDatabase(Written(predecessor, folder, format), error);
        QVERIFY2(database, qPrintable(error));
        const RowOrder order = InNumberOrder(orderColumn);
        QCOMPARE(
            VrmBatches(
                *database, u"VQ3_ENQUIRIES"_s, batchRows, orderColumn.isEmpty() ? nullptr : &order),
            expected);

        int calls = 0;
        QVERIFY(database->ReadRows(u"vq3_enquiries"_s, 1, [&calls](LegacyTable &) {
            ++calls;
            return false;
        }));
        QCOMPARE(calls, 1);
        QStringList empty;
        QVERIFY(database->ReadRows(u"Export_Responses"_s, 2, [&empty](LegacyTable &batch) {
            empty << QString::number(batch.Rows.size()) + u" "_s + batch.Columns.join(u',');
            return true;
        }));
        QCOMPARE(empty, QStringList{u"0 Line_Reference"_s});

        // Only the columns asked for, in the table's order, with the
        // order's; all of them when the table has none of those.
        // Each batch's columns, and whether every row holds as many values.
        const auto columnsRead = [&](const QStringList &columns, const RowOrder *by) {
            QStringList read;
            const bool done = database->ReadRows(
                u"vq3_enquiries"_s,
                batchRows,
                [&read](LegacyTable &batch) {
                    for (const QVariantList &row : batch.Rows)
                        read << batch.Columns.join(u',')
                                    + (row.size() == batch.Columns.size() ? u""_s : u" short"_s);
                    return true;
                },
                by,
                columns);
            read.removeDuplicates();
            return done ? read.join(u'|') : u"failed"_s;
        };
        QCOMPARE(columnsRead({u"vrm"_s, u"Absent"_s}, nullptr), u"VRM"_s);
        QCOMPARE(columnsRead({u"VRM"_s}, &order),
                 orderColumn == u"line_reference"_s ? u"Line_Reference,VRM"_s : u"VRM"_s);
        QVERIFY(columnsRead({u"Absent"_s}, nullptr).count(u',') > 2);
        QVERIFY(!database->ReadRows(u"No_Such_Table"_s, 2, [](LegacyTable &) { return true; }));
        QVERIFY(!database->ErrorString().isEmpty());
    }

    // Rows the file keeps in the order of their numbers come as the file
    // keeps them (equal numbers too, those without one last); a number that
    // falls anywhere, the last row's included, has every row sorted.
    void rowsInNumberOrder_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<QString>("expected");
        for (Format format : {Format::Jet, Format::Sqlite}) {
            const char *name = format == Format::Jet ? "jet" : "sqlite";
            QTest::addRow("%s in order", name)
                << format << QList<int>{5, 10, 10, 20, -1} << u"a5,b10,c10|d20,e"_s;
            QTest::addRow("%s last falls", name)
                << format << QList<int>{5, 10, 10, 20, 7} << u"a5,e7,b10|c10,d20"_s;
            QTest::addRow("%s none first", name)
                << format << QList<int>{-1, 10, 10, 20, 30} << u"b10,c10,d20|e30,a"_s;
        }
    }
    void rowsInNumberOrder()
    {
        QFETCH(Format, format);
        QFETCH(QList<int>, numbers);
        QFETCH(QString, expected);
        PredecessorDatabase predecessor;
        char letter = 'a';
        for (int number : numbers) {
            const QString vrm =
                QChar::fromLatin1(letter++) + (number < 0 ? QString() : QString::number(number));
            predecessor.Add(u"vq3_enquiries"_s,
                            {{u"Line_Reference"_s, number < 0 ? QVariant() : QVariant(number)},
                             {u"VRM"_s, vrm}});
        }
        QTemporaryDir folder;
        QString error;
        const auto database = OpenLegacyDatabase(Written(predecessor, folder, format), error);
        QVERIFY2(database, qPrintable(error));
        const RowOrder order = InNumberOrder(u"Line_Reference"_s);
        QCOMPARE(VrmBatches(*database, u"vq3_enquiries"_s, 3, &order), expected);
    }

    // Values of a Jet file take the kind of their column; an SQLite file
    // gives what it stored, so a text in a number column stays a text.
    void valueKinds()
    {
        QTemporaryDir folder;
        PredecessorDatabase source = Sample();
        QString error;
        auto jet = OpenLegacyDatabase(Written(source, folder, Format::Jet), error);
        QVERIFY(jet);
        const LegacyTable jetRows = *jet->ReadTable(u"vq3_enquiries"_s);
        const QVariantList &row = jetRows.Rows.at(0);
        QCOMPARE(row.at(jetRows.ColumnIndex(u"Line_Reference")).typeId(), QMetaType::LongLong);
        QCOMPARE(row.at(jetRows.ColumnIndex(u"When_Sent")).typeId(), QMetaType::QDateTime);
        QCOMPARE(row.at(jetRows.ColumnIndex(u"Hardcopy_Response")).typeId(), QMetaType::Bool);
        const LegacyTable money = *jet->ReadTable(u"Deb_Debit_Statements"_s);
        QCOMPARE(money.Rows.at(0).at(money.ColumnIndex(u"Total_Amount_Of_Debit")),
                 QVariant(u"12.3456"_s));
        jet.reset();

        source.Add(u"vq3_enquiries"_s, {{u"Line_Reference"_s, u"abc"_s}});
        QFile::remove(folder.filePath(u"OXA.MDB"_s));
        auto sqlite = OpenLegacyDatabase(Written(source, folder, Format::Sqlite), error);
        QVERIFY(sqlite);
        const LegacyTable sqliteRows = *sqlite->ReadTable(u"vq3_enquiries"_s);
        QCOMPARE(sqliteRows.Rows.at(2).at(0), QVariant(u"abc"_s));
    }

    void notADatabase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << u"missing.mdb"_s << QByteArray()
                                 << u"The file does not exist"_s;
        QTest::newRow("folder") << u"folder"_s << QByteArray() << u"It is not a regular file"_s;
        QTest::newRow("text") << u"notes.mdb"_s << QByteArray("\x01 some text\n")
                              << u"It is neither a Jet (Access) nor an SQLite database"_s;
    }
    void notADatabase()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        if (name == u"folder"_s)
            QDir(folder.path()).mkdir(name);
        else if (!contents.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        QString error;
        QVERIFY(!OpenLegacyDatabase(path, error));
        QCOMPARE(error, reason);
    }

    // A NUL inside a text is a character like any other: the administrator's
    // scrambled password may hold one.
    void nulInsideTextSurvives_data() { bothFormats_data(); }
    void nulInsideTextSurvives()
    {
        QFETCH(Format, format);
        const QString password = u"SKIP1234"_s + QChar(0) + u"rest"_s;
        const QString memo = u"before"_s + QChar(0) + QString(300, u'm');
        PredecessorDatabase source;
        source.Add(u"System_Parameters"_s, {{u"Password"_s, password}});
        source.Add(u"transmission_log"_s, {{u"Log_Sequence"_s, 1}, {u"Event_Text"_s, memo}});
        QTemporaryDir folder;
        QString error;
        const auto database = OpenLegacyDatabase(Written(source, folder, format), error);
        QVERIFY2(database, qPrintable(error));
        const LegacyTable parameters = *database->ReadTable(u"System_Parameters"_s);
        QCOMPARE(parameters.Rows.at(0).at(parameters.ColumnIndex(u"Password")).toString(),
                 password);
        const LegacyTable log = *database->ReadTable(u"transmission_log"_s);
        QCOMPARE(log.Rows.at(0).at(log.ColumnIndex(u"Event_Text")).toString(), memo);
    }

    // Damaged Jet files never reach the program as data: each is refused
    // with why, whether libmdb crashes on it or reads it short, and the file
    // is left as it was.
    void damagedJetFileIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        const QString cannot = u"It cannot be read: "_s;
        QTest::newRow("corrupt-catalogue")
            << u"corrupt-catalogue.mdb"_s
            << cannot + u"it is damaged (reading it ended on signal 11"_s;
        QTest::newRow("corrupt-table-page")
            << u"corrupt-table-page.mdb"_s
            << cannot + u"it is damaged (reading it ended on signal 11"_s;
        QTest::newRow("cut-last-page")
            << u"cut-last-page.mdb"_s
            << cannot + u"the table IE_Parameters gives 0 rows where its definition counts 1"_s;
        QTest::newRow("cut-to-10-pages")
            << u"cut-to-10-pages.mdb"_s
            << cannot + u"the definition of the table vq7_Responses cannot be read"_s;
    }
    void damagedJetFileIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QByteArray before = FileContents(DamagedJetFile(name));
        QVERIFY(!before.isEmpty());
        QString error;
        QVERIFY(!OpenLegacyDatabase(DamagedJetFile(name), error, {}));
        QVERIFY2(error.startsWith(reason), qPrintable(error));
        QCOMPARE(FileContents(DamagedJetFile(name)), before);
    }

    // A catalogue whose usage map points elsewhere: libmdb reads no table at
    // all and says so only in a warning, which alone refuses the file.
    void libraryWarningRefusesTheFile()
    {
        QString error;
        QVERIFY(!OpenLegacyDatabase(DamagedJetFile(u"catalogue-map-warning.mdb"_s), error));
        QCOMPARE(error,
                 u"It cannot be read: it is damaged (libmdb: warning: page 2 from map doesn't "
                 "match: Type=2, buf[4..7]=0 Expected table_pg=2)"_s);
    }

    // The reader's time and output bounds refuse the file when it meets them.
    void readerBoundsRefuseTheFile_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<qint64>("memory");
        QTest::addColumn<qint64>("errorOutput");
        QTest::addColumn<QString>("reason");
        const QString cannot = u"It cannot be read: "_s;
        QTest::newRow("out-of-time") << 0 << qint64{0} << qint64{65536}
                                     << cannot + u"reading it did not end within 0 seconds"_s;
        QTest::newRow("out-of-words") << 5 << qint64{0} << qint64{16}
                                      << cannot + u"it is damaged (libmdb: warning: page 19"_s;
    }
    void readerBoundsRefuseTheFile()
    {
        QFETCH(int, seconds);
        QFETCH(qint64, memory);
        QFETCH(qint64, errorOutput);
        QFETCH(QString, reason);
        JetReaderLimits limits;
        limits.SecondsFloor = seconds;
        limits.SecondsPerMegabyte = 0;
        limits.MemoryBytes = memory;
        limits.ErrorOutputBytes = errorOutput;
        QString error;
        QVERIFY(!JetDatabase::Open(DamagedJetFile(u"cut-last-page.mdb"_s), error, {}, limits));
        QVERIFY2(error.startsWith(reason), qPrintable(error));
    }

    void emptyFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"OXA.MDB"_s);
        WriteFileContents(path, QByteArray());
        QString error;
        QVERIFY(!OpenLegacyDatabase(path, error));
        QCOMPARE(error, u"The file is empty"_s);
    }

    // The reader's bounds, shown with programs that misbehave as a reader
    // stuck on a damaged file does: it is stopped at its time, at its flood
    // of warnings, and its crash is told apart from its exit.
    void boundedProcess_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("hangs") << u"exec /bin/sleep 60"_s << u"timed out"_s;
        QTest::newRow("hangs-without-reading-the-clock")
            << u"while :; do :; done"_s << u"timed out"_s;
        QTest::newRow("floods-standard-error")
            << u"while :; do echo warning >&2; done"_s << u"overflowed"_s;
        QTest::newRow("crashes") << u"kill -SEGV $$"_s << u"signal 11"_s;
        QTest::newRow("exits") << u"echo why; exit 1"_s << u"exit 1: why"_s;
        QTest::newRow("runs-in-an-empty-environment")
            << u"test -z \"$HOME\" && exit 0; exit 5"_s << u"exit 0: "_s;
    }
    void boundedProcess()
    {
        QFETCH(QString, script);
        QFETCH(QString, outcome);
        BoundedProcessLimits limits;
        limits.Seconds = 1;
        limits.ErrorOutputBytes = 1024;
        const BoundedProcessResult run = RunBoundedProcess(u"/bin/sh"_s, {u"-c"_s, script}, limits);
        QCOMPARE(run.StartFailure, QString());
        const QString seen =
            run.TimedOut                ? u"timed out"_s
            : run.ErrorOutputOverflowed ? u"overflowed"_s
            : run.Signal != 0
                ? u"signal %1"_s.arg(run.Signal)
                : u"exit %1: %2"_s.arg(run.ExitCode).arg(QString::fromUtf8(run.Output).trimmed());
        QCOMPARE(seen, outcome);
    }

    // A Jet date is read as the file stores it, over all the years Jet
    // keeps; libmdb alone gives none before 1900 or after about 4637. A
    // stored number that no date can be stays that number.
    void jetDatesAsStored_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("read");
        const auto date = [](int year, int month, int day, QTime time) {
            return QVariant(QDateTime(QDate(year, month, day), time));
        };
        QTest::newRow("first-day-of-jet")
            << date(100, 1, 1, QTime(0, 0)) << date(100, 1, 1, QTime(0, 0));
        // Before day nought the time of day makes the number more negative
        // than its day.
        QTest::newRow("first-day-of-jet-at-noon")
            << QVariant(-657434.5) << date(100, 1, 1, QTime(12, 0));
        QTest::newRow("1-january-1800")
            << date(1800, 1, 1, QTime(0, 0)) << date(1800, 1, 1, QTime(0, 0));
        QTest::newRow("day-before-day-nought")
            << date(1899, 12, 29, QTime(6, 0)) << date(1899, 12, 29, QTime(6, 0));
        QTest::newRow("day-nought")
            << date(1899, 12, 30, QTime(0, 0)) << date(1899, 12, 30, QTime(0, 0));
        QTest::newRow("ordinary") << QVariant(Sent) << QVariant(Sent);
        // Days on which the clocks change in the tests' time zone.
        QTest::newRow("summer-time-starts")
            << date(2014, 3, 30, QTime(9, 0)) << date(2014, 3, 30, QTime(9, 0));
        QTest::newRow("skipped-hour")
            << QVariant(QDateTime(QDate(2016, 3, 27), QTime(1, 30), QTimeZone::utc()))
            << QVariant(QDateTime(QDate(2016, 3, 27), QTime(1, 30), QTimeZone::utc()));
        QTest::newRow("repeated-hour")
            << date(2014, 10, 26, QTime(1, 30)) << date(2014, 10, 26, QTime(1, 30));
        QTest::newRow("after-4637")
            << date(4700, 6, 1, QTime(12, 0, 30)) << date(4700, 6, 1, QTime(12, 0, 30));
        QTest::newRow("31-december-9999")
            << date(9999, 12, 31, QTime(23, 59, 59)) << date(9999, 12, 31, QTime(23, 59, 59));
        QTest::newRow("no-date") << QVariant(1.0e7) << QVariant(1.0e7);
    }
    void jetDatesAsStored()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, read);
        PredecessorDatabase source;
        source.Add(u"vq3_enquiries"_s, {{u"Line_Reference"_s, 1}, {u"When_Sent"_s, stored}});
        QTemporaryDir folder;
        QString error;
        const auto database = OpenLegacyDatabase(Written(source, folder, Format::Jet), error);
        QVERIFY2(database, qPrintable(error));
        const QVariant value = FirstValue(*database, u"vq3_enquiries"_s, u"When_Sent"_s);
        QCOMPARE(value, read);
        // The reading itself, as the file keeps it.
        QCOMPARE(value.toDateTime().time(), read.toDateTime().time());
    }

    // A Jet text keeps characters beyond the first 65536 (libmdb reads its
    // units as UCS-2 and gives "??"), in short texts and memos, stored
    // whole or compressed as Access compresses them.
    void jetTextsKeepEveryCharacter_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("read");
        const QString beyond = u"Keeper \U0001F600 and \U0001D11E, \u20ac 5"_s;
        QTest::newRow("beyond-the-first-65536") << QVariant(beyond) << beyond;
        // "ab", then two bytes a unit: the clef and the euro sign, then "c".
        QTest::newRow("compressed") << QVariant(QByteArray("\xff\xfe"
                                                           "ab\0\x34\xd8\x1e\xdd\xac\x20\0c",
                                                           14))
                                    << u"ab\U0001D11E\u20acc"_s;
        QTest::newRow("surrogate-without-partner")
            << QVariant(QString(QChar(0xd83d)) + u"x"_s) << u"?x"_s;
    }
    void jetTextsKeepEveryCharacter()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, read);
        PredecessorDatabase source;
        source.Add(u"vq7_Responses"_s, {{u"Line_Reference"_s, 1}, {u"Keeper_Name_1"_s, stored}});
        source.Add(u"transmission_log"_s, {{u"Log_Sequence"_s, 1}, {u"Event_Text"_s, stored}});
        QTemporaryDir folder;
        QString error;
        const auto database = OpenLegacyDatabase(Written(source, folder, Format::Jet), error);
        QVERIFY2(database, qPrintable(error));
        QCOMPARE(FirstValue(*database, u"vq7_Responses"_s, u"Keeper_Name_1"_s).toString(), read);
        QCOMPARE(FirstValue(*database, u"transmission_log"_s, u"Event_Text"_s).toString(), read);
    }

    // A table's columns without its rows, and one column's values row by
    // row as ReadTable gives them, from either kind of file.
    void columnsAndValues_data() { bothFormats_data(); }
    void columnsAndValues()
    {
        QFETCH(Format, format);
        QTemporaryDir folder;
        QString error;
        const auto database = OpenLegacyDatabase(Written(Sample(), folder, format), error);
        QVERIFY2(database, qPrintable(error));
        const std::optional<QStringList> columns = database->ColumnNames(u"EXPORT_RESPONSES"_s);
        QVERIFY(columns);
        QCOMPARE(*columns, QStringList{u"Line_Reference"_s});
        QVariantList values;
        QVERIFY(database->ForEachValue(u"VQ3_enquiries"_s,
                                       u"when_sent"_s,
                                       [&values](const QVariant &value) { values << value; }));
        const LegacyTable enquiries = *database->ReadTable(u"vq3_enquiries"_s);
        QCOMPARE(values,
                 (QVariantList{enquiries.Rows.at(0).at(enquiries.ColumnIndex(u"When_Sent")),
                               QVariant()}));

        QVERIFY(!database->ColumnNames(u"No_Such_Table"_s));
        QCOMPARE(database->ErrorString(), u"There is no table No_Such_Table"_s);
        QVERIFY(!database->ForEachValue(u"vq3_enquiries"_s, u"No_Such_Column"_s, {}));
        QCOMPARE(database->ErrorString(),
                 u"There is no column No_Such_Column in the table vq3_enquiries"_s);
    }

    // The reader's copy of a Jet file lies in a folder of its own in the
    // program folder, never in a shared temporary one, readable by its owner
    // only, and goes with the database. One left by a program killed while
    // it read is removed by the next reading, and one of a program that
    // still reads stays.
    void jetCopyNeverOutlivesItsReading()
    {
        QTemporaryDir programFolder;
        const QString jetFile = Written(Sample(), programFolder, Format::Jet);
        const QString opened = programFolder.filePath(u"opened"_s);
        QProcess reading;
        StartChild(reading, {u"copy"_s, jetFile, opened}, programFolder.path());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opened), 60000);
        const QStringList ofTheKilled = JetCopies(programFolder.path());
        QCOMPARE(ofTheKilled.size(), 1);
        QCOMPARE(QFileInfo(programFolder.filePath(ofTheKilled.at(0))).permissions()
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeGroup
                        | QFileDevice::ExeOther),
                 QFileDevice::Permissions());

        QProcess stillReading;
        QFile::remove(opened);
        StartChild(stillReading, {u"copy"_s, jetFile, opened}, programFolder.path());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opened), 60000);
        reading.kill();
        reading.waitForFinished();
        const QStringList both = JetCopies(programFolder.path());
        QCOMPARE(both.size(), 2);
        const QString ofTheLiving = both.at(both.at(0) == ofTheKilled.at(0) ? 1 : 0);

        const QByteArray previous = qgetenv("QUARN_PROGRAM_FOLDER");
        qputenv("QUARN_PROGRAM_FOLDER", QFile::encodeName(programFolder.path()));
        {
            QString error;
            const auto database = JetDatabase::Open(jetFile, error);
            QVERIFY2(database, qPrintable(error));
            QCOMPARE(JetCopies(programFolder.path()).size(), 2);
            QVERIFY(JetCopies(programFolder.path()).contains(ofTheLiving));
            QVERIFY(!JetCopies(programFolder.path()).contains(ofTheKilled.at(0)));
        }
        qputenv("QUARN_PROGRAM_FOLDER", previous);
        QCOMPARE(JetCopies(programFolder.path()), QStringList{ofTheLiving});
        stillReading.kill();
        stillReading.waitForFinished();
    }

    // A reader ended by a kill, a shut-down or a closed terminal says
    // nothing about the file: the refusal says so, where a reader that
    // crashed on the file calls it damaged; it promises no retry, since the
    // take-over that meets it is settled without the file. The
    // program runs the reader beside it, so this test runs as a copy beside
    // a stand-in reader that ends itself by the signal.
    void readerEndedFromOutside_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("reason");
        const QString cannot = u"It cannot be read: "_s;
        const QString outside = u"its reader was ended from outside (signal %1, %2), which says "
                                "nothing about the file"_s;
        QTest::newRow("terminated")
            << u"TERM"_s
            << cannot + outside.arg(SIGTERM).arg(QString::fromLocal8Bit(strsignal(SIGTERM)));
        QTest::newRow("killed") << u"KILL"_s
                                << cannot
                                       + outside.arg(SIGKILL).arg(
                                           QString::fromLocal8Bit(strsignal(SIGKILL)));
        QTest::newRow("hung-up") << u"HUP"_s
                                 << cannot
                                        + outside.arg(SIGHUP).arg(
                                            QString::fromLocal8Bit(strsignal(SIGHUP)));
        QTest::newRow("crashed")
            << u"SEGV"_s
            << cannot
                   + u"it is damaged (reading it ended on signal %1, %2)"_s.arg(SIGSEGV).arg(
                       QString::fromLocal8Bit(strsignal(SIGSEGV)));
    }
    void readerEndedFromOutside()
    {
        QFETCH(QString, signal);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QString program = folder.filePath(QCoreApplication::applicationName());
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        const QString reader = folder.filePath(u"quarn-jet-reader"_s);
        WriteFileContents(reader, u"#!/bin/sh\nkill -%1 $$\nexit 0\n"_s.arg(signal).toUtf8());
        for (const QString &executable : {program, reader})
            QVERIFY(QFile::setPermissions(executable,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner));
        const QString jetFile = Written(Sample(), folder, Format::Jet);
        const QString told = folder.filePath(u"told"_s);

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(ChildVariable),
                           QStringList{u"refusal"_s, jetFile, told}.join(u'\n'));
        environment.insert(u"QUARN_PROGRAM_FOLDER"_s, folder.path());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(program, QStringList());
        QVERIFY2(child.waitForFinished(60000), "the copy of the test did not end");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(FileContents(told)), reason);
        QCOMPARE(JetCopies(folder.path()), QStringList());
    }

    // A program killed while it waits for its reader takes the reader with
    // it: no reader goes on alone.
    void readerEndsWithItsProgram()
    {
        QTemporaryDir folder;
        const QString numberFile = folder.filePath(u"reader"_s);
        QProcess program;
        StartChild(program, {u"reader"_s, numberFile});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(numberFile), 60000);
        const qint64 reader = FileContents(numberFile).trimmed().toLongLong();
        QVERIFY(reader > 0);
        const auto endReader = qScopeGuard([reader] {
            if (Running(reader))
                ::kill(static_cast<pid_t>(reader), SIGKILL);
        });
        QVERIFY(Running(reader));
        program.kill();
        program.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(!Running(reader), 10000);
    }

    // An SQLite file is compacted in place and reads the same: one with
    // free pages gives them back, one without is left as it was; a Jet file
    // is left byte for byte as it was.
    void compaction()
    {
        QTemporaryDir folder;
        PredecessorDatabase withFiller = Sample();
        for (int row = 0; row < 200; ++row)
            withFiller.Add(
                u"transmission_log"_s,
                {{u"Log_Sequence"_s, 100 + row}, {u"Event_Text"_s, QString(2000, u'f')}});
        const QString sqlite = Written(withFiller, folder, Format::Sqlite);
        const QByteArray fresh = FileContents(sqlite);
        QCOMPARE(CompactLegacyDatabase(sqlite), QString());
        QCOMPARE(FileContents(sqlite), fresh);

        sqlite3 *handle = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(sqlite).constData(), &handle), SQLITE_OK);
        QCOMPARE(sqlite3_exec(handle,
                              "DELETE FROM transmission_log WHERE Log_Sequence >= 100",
                              nullptr,
                              nullptr,
                              nullptr),
                 SQLITE_OK);
        sqlite3_close(handle);
        const qint64 withFreePages = QFileInfo(sqlite).size();
        QCOMPARE(CompactLegacyDatabase(sqlite), QString());
        QVERIFY2(
            QFileInfo(sqlite).size() < withFreePages / 4,
            qPrintable(u"%1 bytes, %2 before"_s.arg(QFileInfo(sqlite).size()).arg(withFreePages)));
        QString error;
        QCOMPARE(OpenLegacyDatabase(sqlite, error)->ReadTable(u"vq3_enquiries"_s)->Rows.size(),
                 std::size_t(2));

        const QString jet = folder.filePath(u"jet.mdb"_s);
        Sample().WriteJet(jet);
        QFile before(jet);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();
        QCOMPARE(CompactLegacyDatabase(jet), QString());
        QVERIFY(before.open(QIODevice::ReadOnly));
        QCOMPARE(before.readAll(), bytes);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QUARN_TEST_SETUP();
    if (qEnvironmentVariableIsSet(ChildVariable))
        return RunChild(qEnvironmentVariable(ChildVariable).split(u'\n'));
    tst_LegacyDatabase test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_LegacyDatabase.moc"
