#include "ExportFixture.h"
#include "PipeHangGuard.h"
#include "TestMain.h"
#include "batch/DebitStatementExport.h"
#include "batch/VQ7Export.h"
#include "platform/ProgramFolder.h"

#include <QProcess>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

// The export run is stopped, as a crash or a kill stops it, at each step
// between its first line and its end, in a process of its own (this
// program, started again with QUARN_EXPORT_CHILD naming the export); then a
// later run goes over the same data. Every row must end in exactly one
// file the program wrote, marked exported, and nothing half-done may stay
// behind.

namespace {

const char *ChildVariable = "QUARN_EXPORT_CHILD";
const char *StopVariable = "QUARN_EXPORT_STOP_AT";

struct EnquirerFolder
{
    QString id;
    QString name;
    QString folder;
};

const QList<EnquirerFolder> &CrashEnquirers()
{
    static const QList<EnquirerFolder> enquirers{{u"AB123"_s, u"Acme Parking"_s, u"+acme"_s},
                                                 {u"CD456"_s, u"Zeta Patrols"_s, u"+zeta"_s}};
    return enquirers;
}

// The child: the run's export step over the program folder's database, as
// the unattended run does it. Exit code 0 for an export without a fatal
// error.
int RunChildExport(const QString &which)
{
    try {
        ApplicationSettings::Instance().Load();
        ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
        Clock::SetNow(ExportFixture::Now);
        auto database = std::make_shared<CDataBase>();
        database->SetConnectionParams(
            ProgramFolderFile(u"Quarn.MDB"_s), QString(), QString(), QString(), QString());
        CurrentDatabase = database;
        CurrentUser = std::make_shared<User>();
        CurrentUser->SetUserName(u"AUTOEXECUTE"_s);
        CurrentUser->SetDataSource(CurrentDatabase);
        for (const EnquirerFolder &entry : CrashEnquirers()) {
            auto enquirer = std::make_shared<Enquirer>();
            enquirer->SetEnquirerId(entry.id);
            enquirer->SetName(entry.name);
            enquirer->SetExportFolder(entry.folder);
            CurrentUser->Enquirers()->Add(enquirer);
        }
        AutomaticRun run;
        if (which == "VQ7"_L1)
            ExportVQ7s(run.log, run.results);
        else
            ExportDebs(run.log, run.results);
        const QString fatal =
            run.results.FatalVQ7ExportErrorMessage() + run.results.FatalDebExportErrorMessage();
        if (!fatal.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(fatal));
            return 1;
        }
        return 0;
    } catch (...) {
        std::fprintf(stderr, "%s\n", qPrintable(CurrentAppError().Description()));
        return 2;
    }
}

struct ChildEnd
{
    QProcess::ExitStatus status;
    int code;
    QString errors;
};

ChildEnd RunChild(const QString &folder, const QString &which, const QString &stopAt)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QUARN_PROGRAM_FOLDER"_s, folder);
    environment.insert(QString::fromLatin1(ChildVariable), which);
    if (stopAt.isEmpty())
        environment.remove(QString::fromLatin1(StopVariable));
    else
        environment.insert(QString::fromLatin1(StopVariable), stopAt);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    child.waitForFinished(-1);
    return {
        child.exitStatus(), child.exitCode(), QString::fromLocal8Bit(child.readAllStandardError())};
}

} // namespace

class tst_ExportCrash : public QObject
{
    Q_OBJECT

private slots:
    void everyRowEndsInExactlyOneFile_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("stopAt");
        for (const char *which : {"VQ7", "DEB"}) {
            for (const char *step : {"part-written", "marked", "in-place"}) {
                const QByteArray name = QByteArray(which) + '/' + step;
                QTest::newRow(name.constData())
                    << QString::fromLatin1(which) << QString::fromLatin1(step);
            }
        }
    }

    void everyRowEndsInExactlyOneFile()
    {
        QFETCH(QString, which);
        QFETCH(QString, stopAt);
        ExportFixture fixture(RunningMode::Automatic);
        const QStringList keys = StoreRows(fixture, which);

        const ChildEnd stopped = RunChild(fixture.Path(), which, stopAt);
        QVERIFY2(
            stopped.status == QProcess::CrashExit,
            qPrintable(u"the export was not stopped at "_s + stopAt + u": "_s + stopped.errors));
        const ChildEnd again = RunChild(fixture.Path(), which, QString());
        QVERIFY2(again.status == QProcess::NormalExit && again.code == 0, qPrintable(again.errors));
        CheckEveryRowOnce(fixture, which, keys, {});
    }

    void afterACrashOnlyTheProgramsOwnFileGoesInPlace_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("meanwhile");
        for (const char *which : {"VQ7", "DEB"}) {
            for (const char *meanwhile : {"replaced-by-another-file",
                                          "replaced-by-another-accounts-copy",
                                          "replaced-by-a-pipe",
                                          "removed",
                                          "collected"}) {
                const QByteArray name = QByteArray(which) + '/' + meanwhile;
                QTest::newRow(name.constData())
                    << QString::fromLatin1(which) << QString::fromLatin1(meanwhile);
            }
        }
    }

    // Stopped after the rows of its first file were marked, before that file
    // took its name; while no copy of the program runs, the written file at
    // its temporary name is replaced (by another file, a copy of another
    // account's, a pipe), removed, or given its name and collected from
    // there. No descriptor is left to know the file by: the
    // next run puts in place only the file the program wrote (its bytes and
    // its owner, and no name given to it since), gives the rows back when it
    // is not there, and never sends collected rows again.
    void afterACrashOnlyTheProgramsOwnFileGoesInPlace()
    {
        QFETCH(QString, which);
        QFETCH(QString, meanwhile);
        if (meanwhile == "replaced-by-another-accounts-copy"_L1 && ::geteuid() != 0)
            QSKIP("Only root gives a file to another account.");
        ExportFixture fixture(RunningMode::Automatic);
        const QStringList keys = StoreRows(fixture, which);
        const ChildEnd stopped = RunChild(fixture.Path(), which, u"marked"_s);
        QVERIFY2(stopped.status == QProcess::CrashExit, qPrintable(stopped.errors));

        const QString folder = fixture.FolderPath(CrashEnquirers().first().folder);
        const QStringList parts = QDir(folder).entryList({u"*.part"_s}, QDir::Files);
        QCOMPARE(parts.size(), 1);
        const QString part = folder + u'/' + parts.first();
        const QString name = part.chopped(5);
        const QByteArray partName = QFile::encodeName(part);
        const QByteArray aside = QFile::encodeName(fixture.Path() + u"/aside"_s);
        QByteArray collected;
        if (meanwhile == "replaced-by-another-file"_L1) {
            WriteFileContents(QFile::decodeName(aside), "ANOTHER PROGRAM'S FILE\r\n");
            QCOMPARE(::rename(aside.constData(), partName.constData()), 0);
        } else if (meanwhile == "replaced-by-another-accounts-copy"_L1) {
            // The very bytes written, in a file of another account's.
            WriteFileContents(QFile::decodeName(aside), FileContents(part));
            QCOMPARE(::chown(aside.constData(), 65534, 65534), 0);
            QCOMPARE(::rename(aside.constData(), partName.constData()), 0);
        } else if (meanwhile == "replaced-by-a-pipe"_L1) {
            QCOMPARE(::mkfifo(aside.constData(), 0666), 0);
            QCOMPARE(::rename(aside.constData(), partName.constData()), 0);
        } else if (meanwhile == "removed"_L1) {
            QCOMPARE(::unlink(partName.constData()), 0);
        } else {
            // As a stop between its link to the name and the removal of its
            // temporary name would leave it, once collected from its name.
            QCOMPARE(::link(partName.constData(), QFile::encodeName(name).constData()), 0);
            collected = FileContents(name);
            QVERIFY(QFile::remove(name));
        }
        const PipeHangGuard guard(part);
        const ChildEnd again = RunChild(fixture.Path(), which, QString());
        QVERIFY2(!guard.Hung(), "the export waited on the named pipe");
        QVERIFY2(again.status == QProcess::NormalExit && again.code == 0, qPrintable(again.errors));
        CheckEveryRowOnce(fixture, which, keys, collected);
        QCOMPARE(QueryColumn(*CurrentDatabase, "SELECT FilePath FROM PENDING_EXPORT_FILES"),
                 QStringList());
    }

private:
    // Three rows for each enquirer; their keys.
    static QStringList StoreRows(ExportFixture &fixture, const QString &which)
    {
        const bool responses = which == "VQ7"_L1;
        QStringList keys;
        for (const EnquirerFolder &entry : CrashEnquirers()) {
            fixture.AddEnquirer(entry.id, entry.name, entry.folder);
            for (int number = 1; number <= 3; ++number) {
                const QString key = entry.id.left(1) + QString::number(number);
                keys << key;
                if (responses) {
                    auto response = std::make_shared<VQ7>();
                    response->SetVRM(key);
                    response->SetEnquiryReference(u"REF-"_s + key);
                    response->SetEnquirerId(entry.id);
                    response->SetControlReference(1);
                    fixture.Store(response);
                } else {
                    auto statement = std::make_shared<DebitStatement>();
                    statement->SetDEBSTAReference(key);
                    statement->SetEnquirerId(entry.id);
                    statement->SetTransactionDate(QDate(2026, 12, 5));
                    statement->SetWhenReceived(QDateTime(QDate(2026, 12, 5), QTime(7, 0)));
                    fixture.Store(statement);
                }
            }
        }
        return keys;
    }

    // Every row in exactly one file the program wrote (those in the export
    // folders, and the one collected from its name, if any), marked
    // exported; nothing but export files in the folders.
    static void CheckEveryRowOnce(ExportFixture &fixture,
                                  const QString &which,
                                  const QStringList &keys,
                                  const QByteArray &collected)
    {
        const bool responses = which == "VQ7"_L1;
        const int keyWidth = responses ? 7 : 35;
        QMap<QString, int> seen;
        for (const QString &key : ExportFixture::LineKeys(collected, keyWidth))
            ++seen[key];
        for (const EnquirerFolder &entry : CrashEnquirers()) {
            const auto files = ExportFixture::FolderFiles(fixture.FolderPath(entry.folder));
            for (auto file = files.cbegin(); file != files.cend(); ++file) {
                QVERIFY2(file.key().startsWith(which) && file.key().endsWith(".EXP"_L1),
                         qPrintable(file.key()));
                QVERIFY2(!file.value().contains("ANOTHER PROGRAM"), qPrintable(file.key()));
                for (const QString &key : ExportFixture::LineKeys(file.value(), keyWidth))
                    ++seen[key];
            }
        }
        for (const QString &key : keys)
            QVERIFY2(
                seen.value(key) == 1,
                qPrintable(key + u" is in "_s + QString::number(seen.value(key)) + u" files"_s));
        QCOMPARE(seen.size(), keys.size());
        const QStringList marks =
            responses ? fixture.ExportedMarks("VQ7_Responses", "VRM")
                      : fixture.ExportedMarks("Debit_Statements", "DEBSTA_Reference");
        for (const QString &mark : marks)
            QVERIFY2(mark.endsWith(":2026-12-13"_L1), qPrintable(mark));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QUARN_TEST_SETUP();
    if (qEnvironmentVariableIsSet(ChildVariable))
        return RunChildExport(qEnvironmentVariable(ChildVariable));
    tst_ExportCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ExportCrash.moc"
