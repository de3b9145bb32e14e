#include "ImportedEnquiries.h"
#include "ProgramCopy.h"
#include "TestMain.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <fcntl.h>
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

// Far beyond the two minutes a file must stay untouched before it counts
// as finished where no lease proves it.
const QString LaterStart = u"600"_s;

QByteArray LineOf(int number)
{
    static const char *const marks[] = {"AB12CDE", "XY51ZZZ", "GH03JKL", "CD12EFG"};
    return QByteArray(marks[number]) + ','
           + QDate::currentDate().addDays(-3).toString(u"yyyyMMdd"_s).toLatin1() + ",NET"
           + QByteArray::number(number) + "\r\n";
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
    // long after the file was last written.
    int Run(const QString &kind, Outputs &outputs, bool later) const
    {
        QProcessEnvironment extra;
        QString preload = QStringLiteral(QUARN_NETWORK_LIBRARY);
        if (later) {
            preload += u' ' + QStringLiteral(QUARN_CLOCK_AHEAD_LIBRARY);
            extra.insert(u"QUARN_CLOCK_AHEAD_SECONDS"_s, LaterStart);
        }
        extra.insert(u"LD_PRELOAD"_s, preload);
        extra.insert(u"QUARN_NETWORK_KIND"_s, kind);
        extra.insert(u"QUARN_NETWORK_FOLDER"_s,
                     QFileInfo(installation.importFolder).canonicalFilePath());
        return StartAsCronDoes(
            installation.folder.Path(), {u"/immediate"_s}, outputs, extra, &AsNobody);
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
                            const QStringList &references) const
    {
        Outputs later;
        if (Run(kind, later, true) != 0)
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

const QString StillWritten =
    u" may still be written: nothing proves that its producer has finished"_s;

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
    void finishedFileLeavesOnceQuiet_data() { ShareKinds(); }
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
        QVERIFY2(now.errors.contains(share.file + StillWritten), qPrintable(now.errors));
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
            QVERIFY2(first.errors.contains(share.file + StillWritten), qPrintable(first.errors));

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
};

QUARN_TEST_GUILESS_MAIN(tst_ImportFromNetworkShares)
#include "tst_ImportFromNetworkShares.moc"
