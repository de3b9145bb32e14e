#include "ExportFixture.h"
#include "FolderWatcher.h"
#include "PipeHangGuard.h"
#include "TestMain.h"
#include "batch/DebitStatementExport.h"
#include "batch/ExportFields.h"
#include "batch/VQ7Export.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

// Another account, or a collector that sweeps the export folder, takes the
// written ".part" of an export the moment the export has written its lines
// (or closed it): a link, a named pipe or another plain file is renamed over
// it, it is moved away, or it is deleted and a file of the collector's own
// is written at its name at once. That new file may get the inode number
// the written file had (ext4 gives a freed number to the next file made), so
// the export folder is on a disk's file system, not tmpfs. The export knows
// its file by the descriptor it wrote it through: only that file is ever put
// in place, and when it is not, the rows it holds are given back, so that
// the next export puts each of them in exactly one file the program wrote.

namespace {

enum class Export { Responses, Statements };
enum class Taking {
    Link,
    Pipe,
    MovedAway,
    AnotherFile,
    LinkWithAFileAtTheName,
    DeletedAndWrittenAgain
};

// What another program writes; never in an export file.
constexpr char AnotherProgramsFile[] = "ANOTHER PROGRAM'S FILE\r\n";
struct ExportKind
{
    const char *table;
    const char *keyColumn;
    QString prefix;
    // The width of the key that begins each line.
    int keyWidth;
};

ExportKind KindOf(Export exported)
{
    if (exported == Export::Responses)
        return {"VQ7_Responses", "VRM", u"VQ7"_s, 7};
    return {"Debit_Statements", "DEBSTA_Reference", u"DEB"_s, 35};
}

void StoreRow(ExportFixture &fixture, Export exported, const QString &key)
{
    if (exported == Export::Responses) {
        auto response = std::make_shared<VQ7>();
        response->SetVRM(key);
        response->SetEnquiryReference(u"REF-"_s + key);
        response->SetEnquirerId(u"AB123"_s);
        response->SetControlReference(1);
        fixture.Store(response);
        return;
    }
    auto statement = std::make_shared<DebitStatement>();
    statement->SetDEBSTAReference(key);
    statement->SetEnquirerId(u"AB123"_s);
    statement->SetTransactionDate(QDate(2026, 12, 5));
    statement->SetWhenReceived(QDateTime(QDate(2026, 12, 5), QTime(7, 0)));
    fixture.Store(statement);
}

// The export step of an unattended run; its fatal text.
QString RunExport(Export exported, AutomaticRun &run)
{
    if (exported == Export::Responses) {
        ExportVQ7s(run.log, run.results);
        return run.results.FatalVQ7ExportErrorMessage();
    }
    try {
        ExportDebs(run.log, run.results);
    } catch (...) {
        // The transmission run records what the statement export raises.
        return CurrentAppError().Description();
    }
    return run.results.FatalDebExportErrorMessage();
}

// The keys of every export file in the folder (the ".part" names and
// whatever stands at them are no export files), one a line; foreign gets
// the names of those that hold anything another program wrote.
QStringList
ExportedKeys(const QString &folder, const QString &prefix, int keyWidth, QStringList &foreign)
{
    QStringList keys;
    const QStringList names =
        QDir(folder).entryList({prefix + u"*.EXP"_s}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QByteArray contents = FileContents(folder + u'/' + name);
        if (contents.contains("planted") || contents.contains(AnotherProgramsFile))
            foreign << name;
        keys << ExportFixture::LineKeys(contents, keyWidth);
    }
    keys.sort();
    return keys;
}

// Whether the folder is on a file system that gives a freed inode number to
// the next file made, as disks' file systems do; tmpfs does not at once.
bool ReusesInodeNumbers(const QString &folder)
{
    struct statfs system
    {};
    return ::statfs(QFile::encodeName(folder).constData(), &system) == 0
           && system.f_type != TMPFS_MAGIC && system.f_type != RAMFS_MAGIC;
}

} // namespace

class tst_ExportPartTaken : public QObject
{
    Q_OBJECT

private slots:
    void rowsOfATakenPartGoWithTheNextExport_data()
    {
        QTest::addColumn<int>("exported");
        QTest::addColumn<int>("taking");
        // The inotify event at which the taker acts: the export's write of
        // its lines, after which it flushes them, marks the rows and puts
        // the file in place; or the export's closing of the file, which it
        // holds open until the file is in place.
        QTest::addColumn<quint32>("moment");
        const QList<QPair<const char *, Export>> exports{{"responses", Export::Responses},
                                                         {"statements", Export::Statements}};
        const QList<QPair<const char *, Taking>> takings{
            {"link", Taking::Link},
            {"pipe", Taking::Pipe},
            {"moved-away", Taking::MovedAway},
            {"another-file", Taking::AnotherFile},
            // An older, empty file at the export's own name is not the
            // file this export wrote.
            {"link-with-a-file-at-the-name", Taking::LinkWithAFileAtTheName},
            {"deleted-and-written-again", Taking::DeletedAndWrittenAgain}};
        for (const auto &[exportName, exported] : exports) {
            for (const auto &[takingName, taking] : takings)
                QTest::addRow("%s-%s", exportName, takingName)
                    << int(exported) << int(taking) << quint32(IN_MODIFY);
            QTest::addRow("%s-deleted-at-its-close-and-written-again", exportName)
                << int(exported) << int(Taking::DeletedAndWrittenAgain) << quint32(IN_CLOSE_WRITE);
        }
    }

    void rowsOfATakenPartGoWithTheNextExport()
    {
        QFETCH(int, exported);
        QFETCH(int, taking);
        QFETCH(quint32, moment);
        const Export which = static_cast<Export>(exported);
        const ExportKind kind = KindOf(which);
        ExportFixture fixture(RunningMode::Automatic);
        // Beside the test program, in the build folder: on a disk.
        QTemporaryDir onDisk(QCoreApplication::applicationDirPath() + u"/export-XXXXXX"_s);
        QVERIFY(onDisk.isValid());
        const QString folder = onDisk.path();
        QVERIFY2(ReusesInodeNumbers(folder), qPrintable(folder + u" is on tmpfs"_s));
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, folder);
        const QString swept = fixture.Path() + u"/swept"_s;
        QVERIFY(QDir().mkpath(swept));
        const QString secret = fixture.Path() + u"/secret"_s;
        WriteFileContents(secret, "root only");
        QStringList stored;
        QString exportedPath;
        QString fatal;
        // The taking races the export: an export that put its file in place
        // first was a whole one, and the next rows are tried. Taken at its
        // close, the file is always in place first.
        const int attempts = moment == IN_CLOSE_WRITE ? 3 : 20;
        for (int attempt = 0; attempt < attempts && fatal.isEmpty(); ++attempt) {
            // Each export marks under a time stamp of its own.
            Clock::SetNow(ExportFixture::Now.addSecs(attempt));
            for (const QString &key : {u"A%1"_s.arg(attempt), u"B%1"_s.arg(attempt)}) {
                StoreRow(fixture, which, key);
                stored << key;
            }
            qint32 sequence = 0;
            exportedPath = folder + u'/' + MakeExportFileName(folder, kind.prefix, sequence);
            const QByteArray name = QFile::encodeName(exportedPath);
            const QByteArray part = QFile::encodeName(exportedPath + u".part"_s);
            const QByteArray aside = QFile::encodeName(fixture.Path() + u"/aside"_s);
            const QByteArray away = QFile::encodeName(swept + u"/taken"_s);
            const FolderWatcher taker(
                folder,
                moment,
                [name, part, aside, away, to = QFile::encodeName(secret), taking = Taking(taking)] {
                    if (taking == Taking::MovedAway)
                        return ::rename(part.constData(), away.constData()) == 0;
                    if (taking == Taking::DeletedAndWrittenAgain) {
                        if (::unlink(part.constData()) != 0)
                            return false;
                        const int file =
                            ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                        const bool written =
                            file >= 0
                            && ::write(file, AnotherProgramsFile, sizeof AnotherProgramsFile - 1)
                                   == qint64(sizeof AnotherProgramsFile - 1);
                        ::close(file);
                        return written;
                    }
                    if (taking == Taking::LinkWithAFileAtTheName) {
                        const int file =
                            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                        if (file < 0)
                            return false;
                        ::close(file);
                    }
                    // Made aside and renamed over the ".part" in one step, so
                    // that the export never sees the name empty.
                    ::unlink(aside.constData());
                    bool made = false;
                    if (taking == Taking::Pipe) {
                        made = ::mkfifo(aside.constData(), 0666) == 0;
                    } else if (taking == Taking::AnotherFile) {
                        const int file = ::open(aside.constData(), O_WRONLY | O_CREAT, 0644);
                        made = file >= 0 && ::write(file, "planted\r\n", 9) == 9;
                        ::close(file);
                    } else {
                        made = ::symlink(to.constData(), aside.constData()) == 0;
                    }
                    return made && ::rename(aside.constData(), part.constData()) == 0;
                });
            PipeHangGuard guard(QFile::decodeName(part));
            AutomaticRun run;
            fatal = RunExport(which, run);
            QVERIFY2(!guard.Hung(), "the export waited on the named pipe");
        }
        if (moment == IN_MODIFY)
            // The file by its name, what follows, then its folder.
            QVERIFY2(fatal.contains(QFileInfo(exportedPath).fileName()
                                    + u" is not put in place, and its rows wait for the next "
                                      "export: "_s)
                         && fatal.endsWith(u" Export folder: "_s + QFileInfo(exportedPath).path()),
                     qPrintable(fatal));
        else
            QCOMPARE(fatal, QString());
        QCOMPARE(FileContents(secret), "root only");
        QCOMPARE(QueryColumn(*CurrentDatabase, "SELECT FilePath FROM PENDING_EXPORT_FILES"),
                 QStringList());
        QCOMPARE(QueryColumn(*CurrentDatabase, "SELECT RowKey FROM PENDING_EXPORT_ROWS"),
                 QStringList());

        // The rows of the file taken wait; the next export holds them.
        AutomaticRun next;
        const QString nextFatal = RunExport(which, next);
        QVERIFY2(nextFatal.isEmpty(), qPrintable(nextFatal));
        stored.sort();
        QStringList foreign;
        QCOMPARE(ExportedKeys(folder, kind.prefix, kind.keyWidth, foreign), stored);
        QCOMPARE(foreign, QStringList());
        QStringList waiting = fixture.ExportedMarks(kind.table, kind.keyColumn);
        waiting.removeIf([](const QString &mark) { return !mark.endsWith(u":-"_s); });
        QCOMPARE(waiting, QStringList());
    }
};

QUARN_TEST_GUILESS_MAIN(tst_ExportPartTaken)
#include "tst_ExportPartTaken.moc"
