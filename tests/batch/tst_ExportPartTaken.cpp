#include "ExportFixture.h"
#include "FolderWatcher.h"
#include "PipeHangGuard.h"
#include "TestMain.h"
#include "batch/DebitStatementExport.h"
#include "batch/ExportFields.h"
#include "batch/VQ7Export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

// Another account, or a collector that sweeps the export folder, takes the
// written ".part" of an export the moment the export closes it: a link, a
// named pipe or another plain file is renamed over it, or it is moved away.
// Only the file the export wrote is ever put in place: the export is refused
// with its reason, and the rows it wrote are given back, so that the next
// export puts each of them in exactly one file.

namespace {

enum class Export { Responses, Statements };
enum class Taking { Link, Pipe, MovedAway, AnotherFile, LinkWithAFileAtTheName };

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
// whatever stands at them are no export files), one a line.
QStringList ExportedKeys(const QString &folder, const QString &prefix, int keyWidth)
{
    QStringList keys;
    const QStringList names =
        QDir(folder).entryList({prefix + u"*.EXP"_s}, QDir::Files | QDir::System, QDir::Name);
    for (const QString &name : names)
        keys << ExportFixture::LineKeys(FileContents(folder + u'/' + name), keyWidth);
    keys.sort();
    return keys;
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
        const QList<QPair<const char *, Export>> exports{{"responses", Export::Responses},
                                                         {"statements", Export::Statements}};
        const QList<QPair<const char *, Taking>> takings{
            {"link", Taking::Link},
            {"pipe", Taking::Pipe},
            {"moved-away", Taking::MovedAway},
            {"another-file", Taking::AnotherFile},
            // An older, empty file at the export's own name is not the
            // file this export wrote.
            {"link-with-a-file-at-the-name", Taking::LinkWithAFileAtTheName}};
        for (const auto &[exportName, exported] : exports)
            for (const auto &[takingName, taking] : takings)
                QTest::addRow("%s-%s", exportName, takingName) << int(exported) << int(taking);
    }

    void rowsOfATakenPartGoWithTheNextExport()
    {
        QFETCH(int, exported);
        QFETCH(int, taking);
        const Export which = static_cast<Export>(exported);
        const ExportKind kind = KindOf(which);
        ExportFixture fixture(RunningMode::Automatic);
        fixture.AddEnquirer(u"AB123"_s, u"Acme Parking"_s, u"+acme"_s);
        const QString folder = fixture.FolderPath(u"+acme"_s);
        const QString swept = fixture.Path() + u"/swept"_s;
        QVERIFY(QDir().mkpath(swept));
        const QString secret = fixture.Path() + u"/secret"_s;
        WriteFileContents(secret, "root only");
        QStringList stored;
        QString exportedPath;
        QString fatal;
        // The taking races the export's own rename: an export that renamed
        // first was a whole one, and the next rows are tried.
        for (int attempt = 0; attempt < 20 && fatal.isEmpty(); ++attempt) {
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
                IN_CLOSE_WRITE,
                [name, part, aside, away, to = QFile::encodeName(secret), taking = Taking(taking)] {
                    if (taking == Taking::MovedAway)
                        return ::rename(part.constData(), away.constData()) == 0;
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
        QVERIFY2(fatal.contains(exportedPath + u".part"_s), qPrintable(fatal));
        if (Taking(taking) != Taking::LinkWithAFileAtTheName)
            QVERIFY(!QFileInfo::exists(exportedPath));
        QCOMPARE(FileContents(secret), "root only");
        QCOMPARE(QueryColumn(*CurrentDatabase, "SELECT FilePath FROM PENDING_EXPORT_FILES"),
                 QStringList());

        // The rows of the file taken wait; the next export holds them.
        AutomaticRun next;
        const QString nextFatal = RunExport(which, next);
        QVERIFY2(nextFatal.isEmpty(), qPrintable(nextFatal));
        stored.sort();
        QCOMPARE(ExportedKeys(folder, kind.prefix, kind.keyWidth), stored);
        QStringList waiting = fixture.ExportedMarks(kind.table, kind.keyColumn);
        waiting.removeIf([](const QString &mark) { return !mark.endsWith(u":-"_s); });
        QCOMPARE(waiting, QStringList());
    }
};

QUARN_TEST_GUILESS_MAIN(tst_ExportPartTaken)
#include "tst_ExportPartTaken.moc"
