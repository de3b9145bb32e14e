#include "ImportedEnquiries.h"
#include "InstalledTree.h"
#include "ProducerThread.h"
#include "ProgramCopy.h"
#include "SightingsElsewhere.h"
#include "TestMain.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

// Import files written by producers as real ones write them, slowly, while
// the program imports them at any moment: by /immediate as cron starts it,
// and by the enquiry screen's Import button. The program runs as the
// producers' own account, from the build, or as another one, as installed,
// which may lease none of their files.

namespace {

// Far beyond the two minutes a file must stay untouched before a last line
// without its line end counts as finished.
const QString LaterStart = u"600"_s;

QByteArray EventDate()
{
    return QDate::currentDate().addDays(-3).toString(u"yyyyMMdd"_s).toLatin1();
}

// Line n of a producer's file, with its line end.
QByteArray LineOf(int number)
{
    static const char *const marks[] = {"AB12CDE",
                                        "XY51ZZZ",
                                        "GH03JKL",
                                        "CD12EFG",
                                        "LM12NPR",
                                        "RT12ABC",
                                        "KL12MNP",
                                        "PR12STU",
                                        "ST12VWX",
                                        "VW12XYA"};
    const QByteArray mark = number < 10 ? QByteArray(marks[number])
                                        : "AB" + QByteArray::number(10 + number % 90) + "CDE";
    // Marks repeat after the tenth line: each line's reference is its own.
    return mark + ',' + EventDate() + ",PCN" + QByteArray::number(number) + "\r\n";
}

// How a producer writes. Each writes its lines, in pieces and pauses, and
// tells whether its file stayed at its name while it had it open.
struct Producer
{
    // What the file holds once the producer has finished.
    QByteArray finished;
    // The steps: bytes to write, then a pause (seconds) after them.
    QList<std::pair<QByteArray, int>> steps;
    // The file is kept open from the first write to the last (else each
    // step opens it with O_APPEND, writes and closes it, as ">>" does).
    bool keptOpen = false;
};

Producer MakeProducer(const QString &kind)
{
    Producer producer;
    if (kind == u"open-pausing-between-lines"_s) {
        producer.keptOpen = true;
        producer.steps = {{LineOf(0) + LineOf(1), 8}, {LineOf(2), 8}, {LineOf(3), 0}};
    } else if (kind.startsWith(u"pausing-inside-a-line"_s)) {
        const QByteArray line = LineOf(2);
        qsizetype at = 0;
        if (kind.endsWith(u"/in-the-vrm"_s))
            at = 4;
        else if (kind.endsWith(u"/in-the-reference"_s))
            at = line.indexOf(",PCN") + 3;
        else if (kind.endsWith(u"/before-cr-lf"_s))
            at = line.size() - 2;
        else
            at = line.size() - 1;
        producer.steps = {
            {LineOf(0) + LineOf(1) + line.left(at), 8}, {line.mid(at), 0}, {LineOf(3), 0}};
    } else if (kind == u"a-line-a-second-kept-open"_s) {
        producer.keptOpen = true;
        for (int line = 0; line < 60; ++line)
            producer.steps.append({LineOf(line), 1});
    } else {
        // Written whole and closed, its last line without an end.
        QByteArray file = LineOf(0) + LineOf(1) + LineOf(2) + LineOf(3);
        file.chop(2);
        producer.steps = {{file, 0}};
    }
    for (const auto &step : std::as_const(producer.steps))
        producer.finished += step.first;
    return producer;
}

// The account the program runs as: the producers' own (the tests', root),
// or another (nobody), which sees none of their descriptors in /proc and
// may not lease their files: nothing proves when their producer is done.
enum class Account { Producers, OtherWithoutLease };

// An installation whose import folder holds nothing yet, given to the
// program's account.
struct EmptyInstallation
{
    EmptyInstallation(const QString &address, Account runAs = Account::Producers)
        : installation(address)
        , file(installation.importFolder + u"/VQ3SLOW.IMP"_s)
        , account(runAs)
    {
        QFile::remove(installation.importFolder + u"/VQ3ACME.IMP"_s);
        if (account != Account::Producers)
            GiveToNobody(installation.folder.Path());
    }

    // The program as the account runs it: another account runs the program
    // as installed.
    QString Program() const
    {
        return account == Account::Producers ? QStringLiteral(QUARN_EXECUTABLE)
                                             : InstalledProgram();
    }
    std::function<void()> InChild() const
    {
        return account == Account::Producers ? std::function<void()>() : &AsNobody;
    }

    Installation installation;
    const QString file;
    const Account account;
};

// An unattended run as cron starts it; later: as if started long after the
// file was last written; clockSetAhead: with this computer's time of day set
// that many seconds ahead.
int RunAsCron(const EmptyInstallation &empty, Outputs &outputs, bool later, int clockSetAhead = 0)
{
    QProcessEnvironment extra;
    if (later || clockSetAhead != 0)
        extra.insert(u"LD_PRELOAD"_s, QString::fromUtf8(QUARN_CLOCK_AHEAD_LIBRARY));
    if (later)
        extra.insert(u"QUARN_CLOCK_AHEAD_SECONDS"_s, LaterStart);
    if (clockSetAhead != 0)
        extra.insert(u"QUARN_CLOCK_SET_AHEAD_SECONDS"_s, QString::number(clockSetAhead));
    ProgramCopy copy(empty.installation.folder.Path(),
                     {u"/immediate"_s},
                     extra,
                     empty.Program(),
                     {},
                     empty.InChild(),
                     StartedBy::Cron);
    return copy.WaitForEnd(outputs);
}

// What an unattended run started long after the finished file was written
// imports and sends of it, at once.
const ImportedAndSent &OneShotImport(const QString &kind)
{
    static std::map<QString, ImportedAndSent> done;
    const auto known = done.find(kind);
    if (known != done.end())
        return known->second;
    QuarnServerDouble server;
    StartAnswering(server);
    EmptyInstallation empty(server.Address());
    WriteFileContents(empty.file, MakeProducer(kind).finished);
    Outputs outputs;
    const int status = RunAsCron(empty, outputs, true);
    ImportedAndSent imported = EnquiriesOf(empty.installation, server);
    if (status != 0 || !empty.installation.Files(empty.installation.importFolder).isEmpty())
        imported.stored << u"one-shot import failed: "_s + outputs.errors;
    return done.emplace(kind, imported).first->second;
}

// The clerk imports the file with the Import button; the copy is ended once
// it has shown the box that says how the import went.
QString ImportByHand(const EmptyInstallation &empty, const QString &file)
{
    return ImportButtonBox(empty.installation, file, {}, empty.Program(), empty.InChild());
}

} // namespace

class tst_ImportFromProducers : public QObject
{
    Q_OBJECT

private slots:
    // A producer writes its file as real ones do, with pauses; runs start
    // at random moments while it writes and after. Every line is stored
    // exactly once and whole, as a run started long after the finished
    // file was written stores it at once, and sent once; no cut enquiry is
    // stored or sent, and no file leaves its folder while its producer has
    // it open. Where a lease proves it (the program's own account's file),
    // a file held open for writing is named as not
    // accessible and left for a later run; where none does, its whole lines
    // are imported in parts and it stays, named as one that may still be
    // written, until it has been quiet for two minutes. One whose last line
    // has no end keeps that line until the file has been quiet so.
    void producersWritingWhileImported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("byHand");
        QTest::addColumn<int>("account");
        const auto row = [](const char *kind, bool byHand, Account account) {
            // Named as before the program lost its capability, so that the
            // rows are found by their old names.
            QTest::newRow(qPrintable(
                QString::fromLatin1(kind) + (byHand ? u"/import-button"_s : u"/immediate"_s)
                + (account == Account::Producers ? QString()
                                                 : u"/other-account-without-cap-lease"_s)))
                << QString::fromLatin1(kind) << byHand << int(account);
        };
        for (const char *kind : {"open-pausing-between-lines",
                                 "pausing-inside-a-line/in-the-vrm",
                                 "pausing-inside-a-line/in-the-reference",
                                 "pausing-inside-a-line/before-cr-lf",
                                 "pausing-inside-a-line/between-cr-and-lf",
                                 "a-line-a-second-kept-open",
                                 "written-whole-last-line-without-end"}) {
            for (const bool byHand : {false, true})
                row(kind, byHand, Account::Producers);
        }
        for (const char *kind : {"open-pausing-between-lines",
                                 "pausing-inside-a-line/in-the-reference",
                                 "pausing-inside-a-line/between-cr-and-lf",
                                 "a-line-a-second-kept-open",
                                 "written-whole-last-line-without-end"})
            row(kind, false, Account::OtherWithoutLease);
        row("open-pausing-between-lines", true, Account::OtherWithoutLease);
    }
    void producersWritingWhileImported()
    {
        QFETCH(QString, kind);
        QFETCH(bool, byHand);
        QFETCH(int, account);
        if (account != int(Account::Producers))
            QVERIFY2(!InstalledProgram().isEmpty(), "the build could not be installed");
        const ImportedAndSent &oneShot = OneShotImport(kind);
        QVERIFY2(oneShot.stored.size()
                     == MakeProducer(kind).finished.count('\n')
                            + (kind.startsWith(u"written-whole"_s) ? 1 : 0),
                 qPrintable(oneShot.stored.join(u'\n')));

        QuarnServerDouble server;
        StartAnswering(server);
        EmptyInstallation empty(server.Address(), Account(account));
        const Installation &installation = empty.installation;
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator moments(seed);
        const QString said = u"seed "_s + QString::number(seed) + u": "_s;

        // Each run's stored enquiries are the one-shot import's first ones:
        // whole, in order, none twice.
        QStringList boxes;
        const auto run = [&](bool later) {
            Outputs outputs;
            if (byHand && !later) {
                // The clerk picks the file where there is one to pick.
                if (QFileInfo::exists(empty.file))
                    boxes << ImportByHand(empty, empty.file);
            } else {
                const int status = RunAsCron(empty, outputs, later);
                if (status != 0)
                    return said + u"status "_s + QString::number(status) + u": "_s + outputs.errors;
            }
            const QStringList stored = EnquiriesOf(installation, server).stored;
            if (stored != oneShot.stored.mid(0, stored.size()))
                return said + u"stored:\n"_s + stored.join(u'\n') + u"\nbut the file holds:\n"_s
                       + oneShot.stored.join(u'\n');
            return QString();
        };
        QString fault;
        {
            const Producer written = MakeProducer(kind);
            ProducerThread producer(empty.file, written.steps, written.keptOpen);
            fault = FaultWhileWritten(producer, moments, 3000, [&] { return run(false); });
        }
        QVERIFY2(fault.isEmpty(), qPrintable(said + fault));
        // Runs after the writing, before and after the file is quiet.
        QTest::qWait(int(moments.bounded(2000)));
        fault = run(false);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        fault = run(true);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        fault = DifferenceFromOneShot(installation, server, oneShot);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // A file kept open was seen so, and named, by the runs while open:
        // as held where a lease proves it, else as imported in part.
        if (kind.contains(u"kept-open"_s) || kind.startsWith(u"open-"_s)) {
            const QStringList told =
                account == int(Account::OtherWithoutLease)
                    ? QStringList{u" may still be written, so it stays in its folder"_s,
                                  u" grew while it was imported"_s}
                    : QStringList{u" is not accessible and has not been imported (could not "
                                  "open with file lock)."_s};
            const auto toldInLog = [&](const QString &text) {
                return installation
                           .Stored("SELECT COUNT(*) FROM Transmission_Log WHERE Event_Code=128 "
                                   "AND instr(Event_Text, "
                                   + Sql::Text(u"VQ3SLOW.IMP"_s + text) + ")>0")
                           .toInt()
                       > 0;
            };
            const bool named = std::any_of(told.begin(), told.end(), [&](const QString &text) {
                return byHand ? !boxes.filter(u"VQ3SLOW.IMP"_s + text).isEmpty() : toldInLog(text);
            });
            QVERIFY2(named, qPrintable(boxes.join(u'\n')));
        }
    }

    // Another account's producer on the local disk, which no lease proves
    // done, keeps its file open and writes a line every few seconds, after
    // a first pause that two runs fall into. Before the second run, this
    // computer's time of day is set 300 s ahead (and stays so), or the
    // first run's sighting is made one of another computer that shares the
    // database, its clock 300 s behind, or one of this computer before a
    // restart. The quiet time is what this computer saw, on its boot clock:
    // no file leaves its folder while written, and every line is stored
    // once; once the file is closed and quiet, it leaves.
    void quietTimeIsThisComputersOwn_data()
    {
        QTest::addColumn<QString>("change");
        for (const QString &change : {u"clock-set-300s-ahead"_s,
                                      u"sighting-of-another-computer-300s-behind"_s,
                                      u"sighting-of-another-boot"_s})
            QTest::newRow(qPrintable(change)) << change;
    }
    void quietTimeIsThisComputersOwn()
    {
        QFETCH(QString, change);
        QVERIFY2(!InstalledProgram().isEmpty(), "the build could not be installed");
        QuarnServerDouble server;
        StartAnswering(server);
        EmptyInstallation empty(server.Address(), Account::OtherWithoutLease);
        const Installation &installation = empty.installation;
        const QList<std::pair<QByteArray, int>> steps{
            {LineOf(0), 12}, {LineOf(1), 3}, {LineOf(2), 3}, {LineOf(3), 3}, {LineOf(4), 0}};
        QStringList all;
        for (int line = 0; line < steps.size(); ++line)
            all << u"PCN"_s + QString::number(line);
        const int setAhead = change.startsWith(u"clock-set"_s) ? 300 : 0;
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator moments(seed);
        const QString said = u"seed "_s + QString::number(seed) + u": "_s;
        const auto references = [&] {
            const QString stored =
                installation
                    .Stored("SELECT group_concat(Enquiry_Reference, ',') FROM (SELECT "
                            "Enquiry_Reference FROM VQ3_Enquiries ORDER BY VQ3ID)")
                    .toString();
            return stored.isEmpty() ? QStringList() : stored.split(u',');
        };
        const auto run = [&](int clockSetAhead) {
            Outputs outputs;
            const int status = RunAsCron(empty, outputs, false, clockSetAhead);
            if (status != 0)
                return said + u"status "_s + QString::number(status) + u": "_s + outputs.errors;
            if (references() != all.mid(0, references().size()))
                return said + u"stored: "_s + references().join(u',');
            if (!QFileInfo::exists(empty.file))
                return said + u"the file left its folder: "_s + outputs.errors;
            return QString();
        };
        QString fault;
        {
            ProducerThread producer(empty.file, steps, true);
            QTRY_VERIFY(QFileInfo(empty.file).size() == LineOf(0).size());
            fault = run(0);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            if (change.startsWith(u"sighting-of-another-computer"_s))
                QVERIFY(MoveSightingsElsewhere(
                            *installation.folder.Connect(), SeenElsewhere::AnotherComputer, 300)
                        > 0);
            else if (change.startsWith(u"sighting-of-another-boot"_s))
                QVERIFY(MoveSightingsElsewhere(
                            *installation.folder.Connect(), SeenElsewhere::AnotherBoot, 0)
                        > 0);
            fault = FaultWhileWritten(producer, moments, 3000, [&] { return run(setAhead); });
        }
        QVERIFY2(fault.isEmpty(), qPrintable(said + fault));
        fault = run(setAhead);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(references(), all);
        Outputs later;
        QVERIFY2(RunAsCron(empty, later, true) == 0, qPrintable(later.errors));
        QCOMPARE(references(), all);
        QCOMPARE(installation.Files(installation.importFolder), QStringList());
        QCOMPARE(server.State().EnquiriesReceived().size(), all.size());
    }

    // A file written whole, its last line without an end, imported by the
    // Import button at once: the whole lines are stored, the file stays, and
    // the box says that the last line waits and why.
    void importButtonSaysTheLastLineWaits()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        EmptyInstallation empty(server.Address());
        WriteFileContents(empty.file, MakeProducer(u"written-whole"_s).finished);

        const QString box = ImportByHand(empty, empty.file);
        QVERIFY2(box.startsWith(u"3 Enquiries imported\\r"_s)
                     && box.contains(u"The last line of VQ3SLOW.IMP has no line end yet, so it "
                                     "may still be written"_s)
                     && box.contains(u"stayed unchanged for 2 minutes. File: "_s + empty.file),
                 qPrintable(box));
        QCOMPARE(empty.installation.Files(empty.installation.importFolder),
                 QStringList{u"VQ3SLOW.IMP"_s});
        QCOMPARE(empty.installation.Stored("SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), 3);
    }
};

QUARN_TEST_MAIN(tst_ImportFromProducers)
#include "tst_ImportFromProducers.moc"
