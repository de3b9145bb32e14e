#include "ImportedEnquiries.h"
#include "NumberedVrm.h"
#include "ProcessStopped.h"
#include "ProducerThread.h"
#include "ProgramCopy.h"
#include "SightingsElsewhere.h"
#include "TestMain.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

// Import folders on network shares, imported by /immediate as cron starts
// it. This computer's kernel mounts neither NFS nor SMB, so a library
// preloaded into the program (NetworkFileSystem.cpp) makes the import
// folder's files answer as those file systems do: an exclusive flock on a
// descriptor open for reading only fails with EBADF (NFS), a read lease
// fails although nobody writes the file (EAGAIN, or EINVAL on NFS version
// 3), and fstatfs names the network file system. The program runs as
// another account than the producer, which then cannot see the producer's
// descriptors, as it cannot see those of a producer on another computer.

namespace {

// A week, and a minute: a mark left unrenewed that long frees its folder.
constexpr qint64 UnrenewedMarkSeconds = 7LL * 24 * 60 * 60;

// Far beyond the two minutes a file must stay untouched before it counts
// as finished where no lease proves it.
const QString LaterStart = u"600"_s;

QByteArray LineOf(int number)
{
    return NumberedVrm(number).toLatin1() + ','
           + QDate::currentDate().addDays(-3).toString(u"yyyyMMdd"_s).toLatin1() + ",NET"
           + QByteArray::number(number) + "\r\n";
}

// The references of the first lines.
QStringList ReferencesOfLines(int count)
{
    QStringList references;
    for (int line = 0; line < count; ++line)
        references << u"NET"_s + QString::number(line);
    return references;
}

// The environment of a run whose import folder is on the share: as if
// started long after the file was last written (this computer's clocks run
// ahead), with the file server's clock off by serverClockOffset seconds, and
// with this computer's time of day set clockSetAhead seconds ahead.
QProcessEnvironment ShareEnvironment(const QString &kind,
                                     const QString &folder,
                                     bool later,
                                     int serverClockOffset = 0,
                                     int clockSetAhead = 0)
{
    QProcessEnvironment extra;
    QString preload = QStringLiteral(QUARN_NETWORK_LIBRARY);
    if (later || clockSetAhead != 0)
        preload += u' ' + QStringLiteral(QUARN_CLOCK_AHEAD_LIBRARY);
    if (later)
        extra.insert(u"QUARN_CLOCK_AHEAD_SECONDS"_s, LaterStart);
    if (clockSetAhead != 0)
        extra.insert(u"QUARN_CLOCK_SET_AHEAD_SECONDS"_s, QString::number(clockSetAhead));
    extra.insert(u"LD_PRELOAD"_s, preload);
    extra.insert(u"QUARN_NETWORK_KIND"_s, kind);
    extra.insert(u"QUARN_NETWORK_FOLDER"_s, QFileInfo(folder).canonicalFilePath());
    if (serverClockOffset != 0)
        extra.insert(u"QUARN_NETWORK_CLOCK_OFFSET_SECONDS"_s, QString::number(serverClockOffset));
    return extra;
}

// Whether an unattended run's standard error names each warning its
// summaries count, as a " W: " line.
QString WarningsNamedAsCounted(const QString &errors)
{
    static const QRegularExpression summary(u" ended \\(.*\\): (No|\\d+) warnings?,"_s);
    int counted = 0;
    for (auto match = summary.globalMatch(errors); match.hasNext();) {
        const QString count = match.next().captured(1);
        counted += count == u"No"_s ? 0 : count.toInt();
    }
    const qsizetype named = errors.split(u'\n').filter(u" W: "_s).size();
    return named == counted
               ? QString()
               : u"%1 warnings counted, %2 named:\n"_s.arg(counted).arg(named) + errors;
}

// An installation whose import folder, and all else, belongs to the
// account the program runs as.
struct ShareInstallation
{
    explicit ShareInstallation(const QString &address)
        : installation(address)
        , file(installation.importFolder + u"/VQ3SHARE.IMP"_s)
    {
        QFile::remove(installation.importFolder + u"/VQ3ACME.IMP"_s);
        GiveToNobody(installation.folder.Path());
    }

    // A run with the import folder on the share: now, or as if started
    // long after the file was last written, with the server's clock off by
    // serverClockOffset seconds.
    int Run(const QString &kind,
            Outputs &outputs,
            bool later,
            int serverClockOffset = 0,
            int clockSetAhead = 0) const
    {
        return StartAsCronDoes(
            installation.folder.Path(),
            {u"/immediate"_s},
            outputs,
            ShareEnvironment(
                kind, installation.importFolder, later, serverClockOffset, clockSetAhead),
            &AsNobody);
    }

    // The clerk imports the file with the enquiry screen's Import button;
    // the copy is ended once it has shown its first box, which it gives.
    QString ImportByHand(const QString &kind, bool later) const
    {
        return ImportButtonBox(installation,
                               file,
                               ShareEnvironment(kind, installation.importFolder, later),
                               QStringLiteral(QUARN_EXECUTABLE),
                               &AsNobody);
    }

    // The references stored, in the order stored.
    QStringList References() const
    {
        const QString stored =
            installation
                .Stored("SELECT group_concat(Enquiry_Reference, ',') FROM (SELECT "
                        "Enquiry_Reference FROM VQ3_Enquiries ORDER BY VQ3ID)")
                .toString();
        return stored.isEmpty() ? QStringList() : stored.split(u',');
    }

    // What keeps a run long after the file was last written from putting
    // it away with the references stored before, each stored and sent
    // once, none as a cut line; empty when nothing does.
    QString LeavesOnceQuiet(const QString &kind,
                            const QuarnServerDouble &server,
                            const QStringList &references,
                            int serverClockOffset = 0) const
    {
        Outputs later;
        if (Run(kind, later, true, serverClockOffset) != 0)
            return u"the run failed: "_s + later.errors;
        if (References() != references)
            return u"stored: "_s + References().join(u',');
        if (!installation.Files(installation.importFolder).isEmpty())
            return u"the file stays: "_s + later.errors;
        if (installation.Stored("SELECT COUNT(*) FROM IMPORTED_FILES").toInt() != 0)
            return u"the file is still recorded as read in part"_s;
        if (installation
                .Stored("SELECT COUNT(*) FROM Transmission_Log WHERE Event_Text LIKE "
                        "'%imported before it was complete%'")
                .toInt()
            != 0)
            return u"a line was stored before it was complete"_s;
        if (server.State().EnquiriesReceived().size() != references.size())
            return u"sent: "_s + QString::number(server.State().EnquiriesReceived().size());
        return QString();
    }

    Installation installation;
    const QString file;
};

// The producer, writing through a descriptor it keeps open between its
// writes; the file belongs to the program's account, as one its own
// producer left.
class OpenProducer
{
public:
    explicit OpenProducer(const QString &path)
        : m_file(::open(
            QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644))
    {
        if (m_file >= 0 && ::fchown(m_file, NobodyAccount, NobodyAccount) != 0)
            Close();
    }
    ~OpenProducer() { Close(); }
    OpenProducer(const OpenProducer &) = delete;
    OpenProducer &operator=(const OpenProducer &) = delete;

    bool Write(const QByteArray &bytes)
    {
        return m_file >= 0
               && ::write(m_file, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    void Close()
    {
        if (m_file >= 0)
            ::close(m_file);
        m_file = -1;
    }

private:
    int m_file = -1;
};

// A service double that answers from the moment it is made.
struct AnsweringServer : QuarnServerDouble
{
    AnsweringServer() { StartAnswering(*this); }
};

// Two installations, each with its own database, whose enquirers import one
// folder (the first one's). Each has its own account at the service, as two
// installations would: runs of two under one account would take each
// other's responses.
struct TwoInstallationsOfOneFolder
{
    TwoInstallationsOfOneFolder()
        : folder(QFileInfo(first.installation.importFolder).canonicalFilePath())
    {
        second.installation.folder.Connect()->Execute("UPDATE ENQUIRER SET ImportFolder="
                                                      + Sql::Text(folder));
    }

    // The references the service was sent, by either, sorted.
    QStringList Sent() const
    {
        QStringList references;
        for (const QuarnServerDouble *server : {&firstServer, &secondServer})
            for (const ReceivedEnquiry &enquiry : server->State().EnquiriesReceived())
                references << enquiry.enquiryReference;
        references.sort();
        return references;
    }

    // The first installation's file of the lines given, written whole.
    bool WriteLines(int lines) const
    {
        OpenProducer producer(first.file);
        QByteArray whole;
        for (int line = 0; line < lines; ++line)
            whole += LineOf(line);
        return producer.Write(whole);
    }

    // A run of the installation as cron starts it, in the environment given.
    static std::unique_ptr<ProgramCopy> Start(const ShareInstallation &share,
                                              const QProcessEnvironment &environment)
    {
        return std::make_unique<ProgramCopy>(share.installation.folder.Path(),
                                             QStringList{u"/immediate"_s},
                                             environment,
                                             QStringLiteral(QUARN_EXECUTABLE),
                                             QByteArray(),
                                             &AsNobody,
                                             StartedBy::Cron);
    }

    AnsweringServer firstServer;
    AnsweringServer secondServer;
    const ShareInstallation first{firstServer.Address()};
    const ShareInstallation second{secondServer.Address()};
    const QString folder;
};

const QString StillWritten = u" may still be written, so it stays in its folder"_s;

const QString FolderMark = u".~quarn-import-installation~"_s;

// The line of an unattended run of another installation that finds the
// folder imported by the installation given.
QString StaysFor(const QString &folder, const ShareInstallation &importer)
{
    return u" W: "_s + QFileInfo(folder).fileName()
           + u" stays for another installation, which imports this folder: the computer "_s
           + QSysInfo::machineHostName() + u", program folder "_s
           + importer.installation.folder.Path();
}

// Whether the references stored are the file's first ones, whole, in
// order, none twice.
bool FirstOnes(const QStringList &stored, const QStringList &all)
{
    return stored == all.mid(0, stored.size());
}

// The shares, as the preloaded library names them.
void ShareKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("nfs4-without-delegation") << u"nfs4"_s;
    QTest::newRow("nfs3") << u"nfs3"_s;
    QTest::newRow("smb-without-oplock") << u"smb"_s;
}

} // namespace

class tst_ImportFromNetworkShares : public QObject
{
    Q_OBJECT

private slots:
    // A file written whole and closed: a run while it is new stores its
    // enquiries and leaves it in its folder, saying when it goes; the first
    // run after it has been quiet for two minutes puts it away, storing
    // nothing again. Neither run takes the share's refusals for a writer.
    // A file system not known to be a local disk, whose leases are granted
    // here though writers elsewhere go unseen (virtiofs, one nothing names),
    // is no local disk either.
    void finishedFileLeavesOnceQuiet_data()
    {
        ShareKinds();
        QTest::newRow("virtiofs-leases-granted") << u"virtiofs"_s;
        QTest::newRow("unknown-file-system-leases-granted") << u"unknown"_s;
    }
    void finishedFileLeavesOnceQuiet()
    {
        QFETCH(QString, kind);
        QuarnServerDouble server;
        StartAnswering(server);
        const ShareInstallation share(server.Address());
        {
            OpenProducer producer(share.file);
            QVERIFY(producer.Write(LineOf(0) + LineOf(1) + LineOf(2)));
        }

        Outputs now;
        QCOMPARE(share.Run(kind, now, false), 0);
        QCOMPARE(share.References(), (QStringList{u"NET0"_s, u"NET1"_s, u"NET2"_s}));
        QVERIFY2(now.errors.contains(u"VQ3SHARE.IMP"_s + StillWritten), qPrintable(now.errors));
        QVERIFY2(!now.errors.contains(u"not accessible"_s), qPrintable(now.errors));
        QCOMPARE(share.installation.Files(share.installation.importFolder),
                 QStringList{u"VQ3SHARE.IMP"_s});

        const QString fault =
            share.LeavesOnceQuiet(kind, server, {u"NET0"_s, u"NET1"_s, u"NET2"_s});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // A producer keeps its file open and writes on between the runs, a
    // line at last cut in two: each run stores the whole lines written by
    // then, none twice and none cut, and the file stays; once it is closed
    // and quiet, it leaves.
    void fileStillWrittenStaysEachLineOnce_data() { ShareKinds(); }
    void fileStillWrittenStaysEachLineOnce()
    {
        QFETCH(QString, kind);
        QuarnServerDouble server;
        StartAnswering(server);
        const ShareInstallation share(server.Address());
        const QStringList all{u"NET0"_s, u"NET1"_s, u"NET2"_s, u"NET3"_s};
        const QByteArray last = LineOf(3);
        {
            OpenProducer producer(share.file);
            QVERIFY(producer.Write(LineOf(0) + LineOf(1)));
            Outputs first;
            QVERIFY2(share.Run(kind, first, false) == 0, qPrintable(first.errors));
            QCOMPARE(share.References(), all.mid(0, 2));
            QVERIFY2(first.errors.contains(u"VQ3SHARE.IMP"_s + StillWritten),
                     qPrintable(first.errors));

            QVERIFY(producer.Write(LineOf(2) + last.left(10)));
            Outputs second;
            QVERIFY2(share.Run(kind, second, false) == 0, qPrintable(second.errors));
            QCOMPARE(share.References(), all.mid(0, 3));
            QCOMPARE(share.installation.Files(share.installation.importFolder),
                     QStringList{u"VQ3SHARE.IMP"_s});
            QVERIFY(producer.Write(last.mid(10)));
        }
        Outputs closed;
        QVERIFY2(share.Run(kind, closed, false) == 0, qPrintable(closed.errors));
        QCOMPARE(share.References(), all);
        QCOMPARE(share.installation.Files(share.installation.importFolder),
                 QStringList{u"VQ3SHARE.IMP"_s});

        const QString fault = share.LeavesOnceQuiet(kind, server, all);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The file server's clock is behind this computer's by 90, 150 or 300
    // seconds, or ahead by 300, and its producer keeps the file open while
    // it writes: a line every three seconds, or lines and then half a line,
    // then a pause of 35 seconds inside it. Unattended runs start at random
    // moments while it writes and after. The quiet time is told by this
    // computer's clock alone: no file leaves its folder while written, every
    // line is stored once and whole, and none is stored or sent cut; once
    // the file is closed and quiet, it leaves.
    void serverClockOffNeverShortensTheQuietTime_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("stopsInsideALine");
        for (const int offset : {-90, -150, -300, 300}) {
            const QString server = offset < 0 ? u"server-%1s-behind"_s.arg(-offset)
                                              : u"server-%1s-ahead"_s.arg(offset);
            QTest::newRow(qPrintable(server + u"/a-line-every-3s-kept-open"_s)) << offset << false;
            QTest::newRow(qPrintable(server + u"/stops-35s-inside-a-line"_s)) << offset << true;
        }
    }
    void serverClockOffNeverShortensTheQuietTime()
    {
        QFETCH(int, offset);
        QFETCH(bool, stopsInsideALine);
        QuarnServerDouble server;
        StartAnswering(server);
        const ShareInstallation share(server.Address());
        QList<std::pair<QByteArray, int>> steps;
        int lines = 0;
        if (stopsInsideALine) {
            const QByteArray cut = LineOf(2);
            steps = {{LineOf(0) + LineOf(1) + cut.left(12), 35}, {cut.mid(12) + LineOf(3), 0}};
            lines = 4;
        } else {
            for (lines = 0; lines < 6; ++lines)
                steps.append({LineOf(lines), 3});
        }
        const QStringList all = ReferencesOfLines(lines);
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator moments(seed);
        const QString said = u"seed "_s + QString::number(seed) + u": "_s;
        const auto run = [&](bool later) {
            Outputs outputs;
            const int status = share.Run(u"nfs4"_s, outputs, later, offset);
            if (status != 0)
                return said + u"status "_s + QString::number(status) + u": "_s + outputs.errors;
            if (!FirstOnes(share.References(), all))
                return said + u"stored: "_s + share.References().join(u',');
            return WarningsNamedAsCounted(outputs.errors);
        };
        QString fault;
        {
            // Another account's program on another computer, which keeps the
            // file open from its first write to its last.
            ProducerThread producer(share.file, steps, true, NobodyAccount);
            fault = FaultWhileWritten(producer, moments, 2000, [&] { return run(false); });
        }
        QVERIFY2(fault.isEmpty(), qPrintable(said + fault));
        fault = run(false);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(share.References(), all);
        QCOMPARE(share.installation.Files(share.installation.importFolder),
                 QStringList{u"VQ3SHARE.IMP"_s});
        fault = share.LeavesOnceQuiet(u"nfs4"_s, server, all, offset);
        QVERIFY2(fault.isEmpty(), qPrintable(said + fault));
    }

    // The quiet time is what this computer saw, on its boot clock: a
    // producer of another account keeps its file open and writes a line
    // every few seconds, after a first pause that two runs fall into. Before
    // the second run, this computer's time of day is set 300 s ahead (and
    // stays so), or the first run's sighting is made one of another
    // computer that shares the database, its clock 300 s behind, or one of
    // this computer before a restart. No file leaves its folder while
    // written, and every line is stored once; once the file is closed and
    // quiet, it leaves.
    void quietTimeIsThisComputersOwn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("change");
        for (const QString &kind : {u"nfs4"_s, u"smb"_s}) {
            for (const QString &change : {u"clock-set-300s-ahead"_s,
                                          u"sighting-of-another-computer-300s-behind"_s,
                                          u"sighting-of-another-boot"_s})
                QTest::newRow(qPrintable(kind + u'/' + change)) << kind << change;
        }
    }
    void quietTimeIsThisComputersOwn()
    {
        QFETCH(QString, kind);
        QFETCH(QString, change);
        QuarnServerDouble server;
        StartAnswering(server);
        const ShareInstallation share(server.Address());
        const QList<std::pair<QByteArray, int>> steps{
            {LineOf(0), 12}, {LineOf(1), 3}, {LineOf(2), 3}, {LineOf(3), 3}, {LineOf(4), 0}};
        const QStringList all = ReferencesOfLines(int(steps.size()));
        const int setAhead = change.startsWith(u"clock-set"_s) ? 300 : 0;
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator moments(seed);
        const QString said = u"seed "_s + QString::number(seed) + u": "_s;
        const auto run = [&](int clockSetAhead) {
            Outputs outputs;
            const int status = share.Run(kind, outputs, false, 0, clockSetAhead);
            if (status != 0)
                return said + u"status "_s + QString::number(status) + u": "_s + outputs.errors;
            if (!FirstOnes(share.References(), all))
                return said + u"stored: "_s + share.References().join(u',');
            if (!QFileInfo::exists(share.file))
                return said + u"the file left its folder: "_s + outputs.errors;
            return WarningsNamedAsCounted(outputs.errors);
        };
        QString fault;
        {
            ProducerThread producer(share.file, steps, true, NobodyAccount);
            QTRY_VERIFY(QFileInfo(share.file).size() == LineOf(0).size());
            fault = run(0);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            if (change.startsWith(u"sighting-of-another-computer"_s))
                QVERIFY(MoveSightingsElsewhere(*share.installation.folder.Connect(),
                                               SeenElsewhere::AnotherComputer,
                                               300)
                        > 0);
            else if (change.startsWith(u"sighting-of-another-boot"_s))
                QVERIFY(MoveSightingsElsewhere(
                            *share.installation.folder.Connect(), SeenElsewhere::AnotherBoot, 0)
                        > 0);
            fault = FaultWhileWritten(producer, moments, 3000, [&] { return run(setAhead); });
        }
        QVERIFY2(fault.isEmpty(), qPrintable(said + fault));
        fault = run(setAhead);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(share.References(), all);
        fault = share.LeavesOnceQuiet(kind, server, all);
        QVERIFY2(fault.isEmpty(), qPrintable(said + fault));
    }

    // Files from an older system, named in Latin-1 (bytes that are not
    // valid UTF-8), on the local disk and on shares: each is imported once
    // and leaves its folder, and the log and standard error name it by its
    // bytes ("VQ3Z\xDCRICH.IMP").
    void namesNotValidUtf8AreImportedOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("local-disk") << u"local"_s;
        QTest::newRow("nfs4-without-delegation") << u"nfs4"_s;
        QTest::newRow("smb-without-oplock") << u"smb"_s;
    }
    void namesNotValidUtf8AreImportedOnce()
    {
        QFETCH(QString, kind);
        QuarnServerDouble server;
        StartAnswering(server);
        const ShareInstallation share(server.Address());
        const QByteArray folder = QFile::encodeName(share.installation.importFolder);
        const QList<std::pair<QByteArray, QString>> files{
            {"VQ3Z\xdcRICH.IMP", u"VQ3Z\\xDCRICH.IMP"_s},
            {"VQ3\xe9T\xe9.IMP", u"VQ3\\xE9T\\xE9.IMP"_s}};
        for (qsizetype at = 0; at < files.size(); ++at) {
            const int file = ::open((folder + '/' + files[at].first).constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                    0644);
            QVERIFY(file >= 0);
            const QByteArray lines = LineOf(int(2 * at)) + LineOf(int(2 * at + 1));
            QCOMPARE(::write(file, lines.constData(), size_t(lines.size())), lines.size());
            QCOMPARE(::fchown(file, NobodyAccount, NobodyAccount), 0);
            ::close(file);
        }
        // Qt's own removal of the folder cannot reach such names.
        const auto removeLeft = qScopeGuard([&] {
            for (const auto &[bytes, shown] : files)
                ::unlink((folder + '/' + bytes).constData());
        });
        const QStringList all = ReferencesOfLines(4);
        const auto sorted = [](QStringList references) {
            references.sort();
            return references;
        };

        Outputs first;
        QVERIFY2(share.Run(kind, first, false) == 0, qPrintable(first.errors));
        QCOMPARE(sorted(share.References()), all);
        for (const auto &[bytes, shown] : files) {
            const int logged =
                share.installation
                    .Stored("SELECT COUNT(*) FROM Transmission_Log WHERE instr(Event_Text, "
                            + Sql::Text(shown) + ")>0")
                    .toInt();
            QVERIFY2(logged > 0, qPrintable(shown));
        }
        if (kind != u"local"_s) {
            for (const auto &[bytes, shown] : files)
                QVERIFY2(first.errors.contains(u" W: "_s + shown + StillWritten),
                         qPrintable(first.errors));
            Outputs later;
            QVERIFY2(share.Run(kind, later, true) == 0, qPrintable(later.errors));
            for (const auto &[bytes, shown] : files)
                QVERIFY2(later.errors.contains(shown), qPrintable(later.errors));
        }
        QCOMPARE(sorted(share.References()), all);
        // Listed by their bytes: Qt's own listing cannot look at such names.
        QList<QByteArray> left;
        if (DIR *listing = ::opendir(folder.constData())) {
            while (const dirent *entry = ::readdir(listing)) {
                if (std::strncmp(entry->d_name, "VQ3", 3) == 0)
                    left << QByteArray(entry->d_name);
            }
            ::closedir(listing);
        }
        QCOMPARE(left, QList<QByteArray>());
        QCOMPARE(share.installation.Stored("SELECT COUNT(*) FROM IMPORTED_FILES").toInt(), 0);
        QCOMPARE(server.State().EnquiriesReceived().size(), all.size());
    }

    // A file of another account on a share, stored by one run and left in
    // its folder (it may still be written), goes as the later run's mode
    // puts a file away once nothing more of it is to be stored: deleted by
    // an unattended run, none of it in the archive; moved into the archive
    // by the Import button. Each enquiry is stored once; the unattended
    // runs name each warning they count.
    void fileImportedInPartsLeavesAsTheRunsModeSays_data()
    {
        QTest::addColumn<bool>("byHand");
        QTest::newRow("immediate") << false;
        QTest::newRow("import-button") << true;
    }
    void fileImportedInPartsLeavesAsTheRunsModeSays()
    {
        QFETCH(bool, byHand);
        QuarnServerDouble server;
        StartAnswering(server);
        const ShareInstallation share(server.Address());
        const QString archive = share.installation.importFolder + u"/Archive"_s;
        {
            OpenProducer producer(share.file);
            QVERIFY(producer.Write(LineOf(0) + LineOf(1) + LineOf(2)));
        }
        const QStringList all = ReferencesOfLines(3);
        if (byHand) {
            const QString box = share.ImportByHand(u"nfs4"_s, false);
            QVERIFY2(box.contains(share.file.section(u'/', -1) + StillWritten), qPrintable(box));
        } else {
            Outputs now;
            QCOMPARE(share.Run(u"nfs4"_s, now, false), 0);
            QVERIFY2(now.errors.contains(u" W: VQ3SHARE.IMP"_s + StillWritten),
                     qPrintable(now.errors));
            const QString fault = WarningsNamedAsCounted(now.errors);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QCOMPARE(share.References(), all);
        QCOMPARE(share.installation.Files(share.installation.importFolder),
                 QStringList{u"VQ3SHARE.IMP"_s});

        if (byHand) {
            // The clerk presses Import again; the file goes into the archive
            // (the copy is ended once it is there).
            QProcessEnvironment later = ByHand(share.installation, ImportButtonScript(share.file));
            later.insert(ShareEnvironment(u"nfs4"_s, share.installation.importFolder, true));
            ProgramCopy copy(share.installation.folder.Path(),
                             {},
                             later,
                             QStringLiteral(QUARN_EXECUTABLE),
                             {},
                             &AsNobody);
            QTRY_COMPARE_WITH_TIMEOUT(share.installation.Files(archive),
                                      QStringList{u"VQ3SHARE.IMP"_s},
                                      EndWithinMilliseconds);
        } else {
            Outputs later;
            QCOMPARE(share.Run(u"nfs4"_s, later, true), 0);
            QVERIFY2(later.errors.contains(u" W: VQ3SHARE.IMP holds the very bytes whose "
                                           "enquiries an earlier import stored, and did not "
                                           "leave its folder then; it is deleted now"_s),
                     qPrintable(later.errors));
            const QString fault = WarningsNamedAsCounted(later.errors);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            QCOMPARE(share.installation.Files(archive), QStringList());
            QCOMPARE(server.State().EnquiriesReceived().size(), all.size());
        }
        QCOMPARE(share.installation.Files(share.installation.importFolder), QStringList());
        QCOMPARE(share.References(), all);
        QCOMPARE(share.installation.Stored("SELECT COUNT(*) FROM IMPORTED_FILES").toInt(), 0);
    }

    // Two installations, each with its own database, whose enquirers import
    // one folder on an NFS share: started at once, or the second while the
    // first is held inside its import. The one that marks the folder first
    // imports the file; the other leaves it and names the first (status 0).
    // Each enquiry is stored and sent once.
    void twoInstallationsImportOneFolderOnce_data()
    {
        QTest::addColumn<bool>("firstHeld");
        QTest::newRow("started-at-once") << false;
        QTest::newRow("second-while-the-first-imports") << true;
    }
    void twoInstallationsImportOneFolderOnce()
    {
        QFETCH(bool, firstHeld);
        const TwoInstallationsOfOneFolder two;
        const ShareInstallation &first = two.first;
        const ShareInstallation &second = two.second;
        const QString &folder = two.folder;
        constexpr int Lines = 5000;
        QVERIFY(two.WriteLines(Lines));
        const auto start = [&](const ShareInstallation &share, bool held) {
            QProcessEnvironment extra = ShareEnvironment(u"nfs4"_s, folder, false);
            if (held)
                extra.insert(u"QUARN_PAUSE_AT"_s, u"import-read"_s);
            return TwoInstallationsOfOneFolder::Start(share, extra);
        };
        Outputs firstRun;
        Outputs secondRun;
        int firstStatus = -1;
        int secondStatus = -1;
        if (firstHeld) {
            const auto held = start(first, true);
            QTRY_VERIFY_WITH_TIMEOUT(ProcessStopped(held->ProcessId()), EndWithinMilliseconds);
            secondStatus = start(second, false)->WaitForEnd(secondRun);
            QCOMPARE(::kill(pid_t(held->ProcessId()), SIGCONT), 0);
            firstStatus = held->WaitForEnd(firstRun);
        } else {
            const auto one = start(first, false);
            const auto other = start(second, false);
            firstStatus = one->WaitForEnd(firstRun);
            secondStatus = other->WaitForEnd(secondRun);
        }
        QVERIFY2(firstStatus == 0, qPrintable(firstRun.errors));
        QVERIFY2(secondStatus == 0, qPrintable(secondRun.errors));
        const int firstStored = first.References().size();
        const int secondStored = second.References().size();
        QVERIFY2(firstStored + secondStored == Lines && (firstStored == 0 || secondStored == 0),
                 qPrintable(firstRun.errors + secondRun.errors));
        if (firstHeld)
            QCOMPARE(firstStored, Lines);
        // The folder is the first importing installation's: the other one
        // names it, and leaves the folder whole.
        const QString left = firstStored == 0 ? firstRun.errors : secondRun.errors;
        const ShareInstallation &importer = firstStored == 0 ? second : first;
        QVERIFY2(left.contains(StaysFor(folder, importer)), qPrintable(left));
        QStringList every = ReferencesOfLines(Lines);
        every.sort();
        QCOMPARE(two.Sent(), every);
    }

    // Two installations, each with its own database, import one folder: on
    // NFS, on SMB, and through FUSE mounts of one folder that each keep
    // their locks to themselves (as two computers' sshfs mounts do, where
    // no claim is ever met). Their first runs start at once, 200 ms apart,
    // a minute apart or ten minutes apart. The first to mark the folder
    // imports it; every run of the other, and its Import button, names it and
    // stores nothing, and each enquiry is sent once. Once the mark is freed (the administrator
    // removes it, or it is left unrenewed for a week by this computer's
    // boot clock), the other installation takes the folder over, with the
    // records of the files the first left in it: nothing is sent twice.
    void oneFolderIsImportedByOneInstallation_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("apart");
        QTest::addColumn<bool>("removed");
        for (const QString &kind : {u"nfs4"_s, u"smb"_s, u"fuse-own-locks"_s}) {
            for (const auto &[apart, removed] : {std::pair{u"at-once"_s, false},
                                                 std::pair{u"200ms"_s, true},
                                                 std::pair{u"1min"_s, false},
                                                 std::pair{u"10min"_s, true}})
                QTest::newRow(qPrintable(kind + u'/' + apart
                                         + (removed ? u"/mark-removed"_s : u"/mark-unrenewed"_s)))
                    << kind << apart << removed;
        }
    }
    void oneFolderIsImportedByOneInstallation()
    {
        QFETCH(QString, kind);
        QFETCH(QString, apart);
        QFETCH(bool, removed);
        const TwoInstallationsOfOneFolder two;
        const ShareInstallation &first = two.first;
        const ShareInstallation &second = two.second;
        const QString &folder = two.folder;
        constexpr int Lines = 40;
        QVERIFY(two.WriteLines(Lines));
        // A run of the installation, as if started the seconds given later
        // by the time of day, and by the boot clock.
        const auto start = [&](const ShareInstallation &share, int later, qint64 bootLater) {
            QProcessEnvironment extra = ShareEnvironment(kind, folder, false);
            QString preload = extra.value(u"LD_PRELOAD"_s);
            if (later > 0) {
                preload += u' ' + QStringLiteral(QUARN_CLOCK_AHEAD_LIBRARY);
                extra.insert(u"QUARN_CLOCK_AHEAD_SECONDS"_s, QString::number(later));
            }
            if (bootLater > 0) {
                preload += u' ' + QStringLiteral(QUARN_BOOT_CLOCK_AHEAD_LIBRARY);
                extra.insert(u"QUARN_BOOT_CLOCK_AHEAD_SECONDS"_s, QString::number(bootLater));
            }
            extra.insert(u"LD_PRELOAD"_s, preload);
            return TwoInstallationsOfOneFolder::Start(share, extra);
        };
        const auto run = [&](const ShareInstallation &share, int later, qint64 bootLater = 0) {
            Outputs outputs;
            const int status = start(share, later, bootLater)->WaitForEnd(outputs);
            return status == 0 ? outputs.errors : u"status "_s + QString::number(status);
        };
        const auto sorted = [](QStringList references) {
            references.sort();
            return references;
        };

        Outputs firstRun;
        Outputs secondRun;
        if (apart == u"at-once"_s || apart == u"200ms"_s) {
            const auto one = start(first, 0, 0);
            // The second starts while the first is starting or importing;
            // which of them marks the folder first, the test does not mind.
            if (apart == u"200ms"_s)
                QTest::qWait(200);
            const auto other = start(second, 0, 0);
            const int firstStatus = one->WaitForEnd(firstRun);
            const int secondStatus = other->WaitForEnd(secondRun);
            QVERIFY2(firstStatus == 0, qPrintable(firstRun.errors));
            QVERIFY2(secondStatus == 0, qPrintable(secondRun.errors));
        } else {
            firstRun.errors = run(first, 0);
            secondRun.errors = run(second, apart == u"1min"_s ? 60 : 600);
        }
        const bool firstImports = !first.References().isEmpty();
        const ShareInstallation &importer = firstImports ? first : second;
        const ShareInstallation &other = firstImports ? second : first;
        const QString otherErrors = firstImports ? secondRun.errors : firstRun.errors;
        QCOMPARE(sorted(importer.References()), sorted(ReferencesOfLines(Lines)));
        QCOMPARE(other.References(), QStringList());
        QVERIFY2(otherErrors.contains(StaysFor(folder, importer)), qPrintable(otherErrors));
        QCOMPARE(two.Sent(), sorted(ReferencesOfLines(Lines)));

        // Every later run of the other names the importer again; the
        // importer goes on with a file that comes.
        const auto more = [&](int from) {
            QFile file(folder + u"/VQ3MORE"_s + QString::number(from) + u".IMP"_s);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(LineOf(from) + LineOf(from + 1)) > 0);
        };
        more(100);
        for (int again = 0; again < 2; ++again) {
            const QString errors = run(other, 600);
            QVERIFY2(errors.contains(StaysFor(folder, importer)), qPrintable(errors));
            QCOMPARE(other.References(), QStringList());
        }
        // Its clerk's Import button leaves the file too, and its box names
        // the importer.
        const QString box = ImportButtonBox(other.installation,
                                            folder + u"/VQ3MORE100.IMP"_s,
                                            ShareEnvironment(kind, folder, false),
                                            QStringLiteral(QUARN_EXECUTABLE),
                                            &AsNobody);
        QVERIFY2(box.contains(u"VQ3MORE100.IMP stays for another installation, which imports its "
                              "folder: the computer "_s
                              + QSysInfo::machineHostName() + u", program folder "_s
                              + importer.installation.folder.Path()),
                 qPrintable(box));
        QCOMPARE(other.References(), QStringList());
        QVERIFY(!run(importer, 0).startsWith(u"status"_s));
        QCOMPARE(importer.References().size(), Lines + 2);
        // The files stay a while on the share (not yet seen quiet long
        // enough): the one that takes the folder over must not send them
        // again.
        QVERIFY(!importer.installation.Files(folder).isEmpty());

        const QString mark = folder + u'/' + FolderMark;
        QVERIFY(QFileInfo::exists(mark));
        if (removed) {
            // As the README says: the importer's files leave first (its run
            // once they have been quiet long enough, by either clock), then
            // its mark goes.
            QVERIFY(!run(importer, 600, 600).startsWith(u"status"_s));
            QCOMPARE(importer.installation.Files(folder), QStringList());
            QVERIFY(QFile::remove(mark));
        } else {
            // Seen once, then a week later by the same boot, unchanged.
            const QString seen = run(other, 0);
            QVERIFY2(seen.contains(StaysFor(folder, importer)), qPrintable(seen));
            const QString taken = run(other, 600, UnrenewedMarkSeconds + 60);
            QVERIFY2(taken.contains(u" W: "_s + QFileInfo(folder).fileName()
                                    + u" is not imported by this run, and the next run takes "
                                      "it: this folder is this installation's from now on"_s),
                     qPrintable(taken));
        }
        more(200);
        const QString takes = run(other, 600);
        QVERIFY2(!takes.startsWith(u"status"_s), qPrintable(takes));
        QVERIFY2(!takes.contains(u"stays for another installation"_s), qPrintable(takes));
        QVERIFY2(other.References().contains(u"NET200"_s), qPrintable(takes));
        const QString left = run(importer, 600);
        QVERIFY2(left.contains(StaysFor(folder, other)), qPrintable(left));
        QCOMPARE(importer.References().size(), Lines + 2);
        // Left unrenewed, the importer's files are still there, and their
        // records came over with the mark: none is imported again.
        QCOMPARE(other.References(), (QStringList{u"NET200"_s, u"NET201"_s}));
        QCOMPARE(two.Sent(),
                 sorted(ReferencesOfLines(Lines)
                        + QStringList{u"NET100"_s, u"NET101"_s, u"NET200"_s, u"NET201"_s}));
    }

    // Another account's process on this computer holds the folder's claim
    // file on the NFS share locked (for ever, as far as the run can tell):
    // the run leaves the file and names that process and its account, not
    // some run of an installation; once the claim is let go, the next run
    // imports the file.
    void claimHeldByAnotherAccountIsNamed()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        const ShareInstallation share(server.Address());
        {
            OpenProducer producer(share.file);
            QVERIFY(producer.Write(LineOf(0) + LineOf(1)));
        }
        const QString claim = share.installation.importFolder + u"/.~quarn-import-claim~"_s;
        WriteFileContents(claim, QByteArray());
        QCOMPARE(::chmod(QFile::encodeName(claim).constData(), 0666), 0);
        const int held = ::open(QFile::encodeName(claim).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(held >= 0);
        const auto closed = qScopeGuard([held] { ::close(held); });
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

        Outputs refused;
        QCOMPARE(share.Run(u"nfs4"_s, refused, false), 0);
        const QString holder = u"process "_s + QString::number(::getpid()) + u" ("_s;
        QVERIFY2(
            refused.errors.contains(u" W: VQ3SHARE.IMP is not imported by this run: "_s + holder),
            qPrintable(refused.errors));
        QVERIFY2(refused.errors.contains(u") of the account root holds the claim file "
                                         ".~quarn-import-claim~ of its folder"_s),
                 qPrintable(refused.errors));
        QVERIFY2(!refused.errors.contains(u"this installation or another"_s),
                 qPrintable(refused.errors));
        QCOMPARE(share.References(), QStringList());

        QCOMPARE(::flock(held, LOCK_UN), 0);
        Outputs claimed;
        QCOMPARE(share.Run(u"nfs4"_s, claimed, false), 0);
        QCOMPARE(share.References(), ReferencesOfLines(2));
    }

    // The folder's claim file on the NFS share is one the run's account may
    // not write (another account made it, mode 0644): nothing keeps another
    // run from importing the file at once, so the run leaves it, saying why
    // and what to do (status 0, nothing stored); once the account may
    // write the claim file, the next run imports it.
    void folderClaimThatCannotBeHadLeavesTheFile()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        const ShareInstallation share(server.Address());
        {
            OpenProducer producer(share.file);
            QVERIFY(producer.Write(LineOf(0) + LineOf(1)));
        }
        const QString claim = share.installation.importFolder + u"/.~quarn-import-claim~"_s;
        WriteFileContents(claim, QByteArray());
        QCOMPARE(::chmod(QFile::encodeName(claim).constData(), 0644), 0);

        Outputs refused;
        QCOMPARE(share.Run(u"nfs4"_s, refused, false), 0);
        QVERIFY2(refused.errors.contains(
                     u" W: VQ3SHARE.IMP is not imported: nothing keeps two runs from importing it "
                     "at once (on its file system only the claim file .~quarn-import-claim~ in "
                     "its folder can, and it could not be had: Permission denied). It stays in "
                     "its folder; the next run takes it once this account can make and write "
                     "that file. File: "_s
                     + share.file),
                 qPrintable(refused.errors));
        QCOMPARE(share.References(), QStringList());
        QCOMPARE(share.installation.Files(share.installation.importFolder),
                 QStringList{u"VQ3SHARE.IMP"_s});

        QCOMPARE(::chmod(QFile::encodeName(claim).constData(), 0666), 0);
        Outputs claimed;
        QCOMPARE(share.Run(u"nfs4"_s, claimed, false), 0);
        QCOMPARE(share.References(), ReferencesOfLines(2));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_ImportFromNetworkShares)
#include "tst_ImportFromNetworkShares.moc"
