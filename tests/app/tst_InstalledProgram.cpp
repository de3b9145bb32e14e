#include "FileContents.h"
#include "FreshDatabase.h"
#include "PredecessorDatabase.h"
#include "ScheduledInstallation.h"
#include "TestMain.h"
#include "store/CDataBase.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Far beyond what any of these runs needs, also on a loaded machine.
constexpr int EndWithinMilliseconds = 180000;

// What a program run wrote, and how it ended: its exit status, or -1 when it
// did not end in time (it is killed) or crashed.
struct Ended
{
    int status = -1;
    QString output;
    QString errors;

    QByteArray Transcript() const
    {
        return (u"status %1\n"_s.arg(status) + output + u"\n--- standard error ---\n"_s + errors)
            .toUtf8();
    }
};

Ended RunToItsEnd(QProcess &process)
{
    Ended ended;
    if (!process.waitForFinished(EndWithinMilliseconds)) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        ended.status = process.exitCode();
    }
    ended.output = QString::fromUtf8(process.readAllStandardOutput());
    ended.errors = QString::fromUtf8(process.readAllStandardError());
    return ended;
}

// The stand-in of the Quarn service, pointed at a program folder's settings
// as the README says, until the test ends.
class StandIn
{
public:
    explicit StandIn(const QString &settingsFile)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(QUARN_SERVICE_STANDIN),
                        {u"--enquirers"_s, u"1"_s, u"--settings"_s, settingsFile});
        // It names its address once it listens and the settings point at it.
        while (!m_log.contains(u"Listening at "_s) && m_process.waitForReadyRead(60000))
            m_log += QString::fromUtf8(m_process.readAll());
    }
    ~StandIn()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    bool Listens() const { return m_log.contains(u"Listening at "_s); }
    // What it wrote, one line for each exchange.
    QString Log()
    {
        m_process.waitForReadyRead(0);
        m_log += QString::fromUtf8(m_process.readAll());
        return m_log;
    }

private:
    QProcess m_process;
    QString m_log;
};

QString ReadmeText()
{
    return QString::fromUtf8(FileContents(QStringLiteral(QUARN_README)));
}

// The README's cron line: its five time fields and its command.
QStringList ReadmeCronLine()
{
    static const QRegularExpression line(
        u"^ +echo '(\\S+ \\S+ \\S+ \\S+ \\S+) +(.+)' \\| \\$SUDO crontab -u quarn -$"_s,
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(ReadmeText());
    return match.hasMatch() ? QStringList{match.captured(1), match.captured(2)} : QStringList();
}

// The values a field of a crontab's time gives, by crontab(5): "*", a
// number, a range, each with a step, and lists of them; in order.
QList<int> CronFieldValues(const QString &field, int first, int last)
{
    QSet<int> values;
    for (const QString &item : field.split(u',')) {
        const QStringList stepped = item.split(u'/');
        const int step = stepped.size() > 1 ? stepped.at(1).toInt() : 1;
        int from = first;
        int to = last;
        if (stepped.at(0) != u"*"_s) {
            const QStringList range = stepped.at(0).split(u'-');
            from = range.at(0).toInt();
            to = range.size() > 1 ? range.at(1).toInt() : (stepped.size() > 1 ? last : from);
        }
        for (int value = from; step > 0 && value <= to; value += step)
            values.insert(value);
    }
    QList<int> ordered = values.values();
    std::sort(ordered.begin(), ordered.end());
    return ordered;
}

// "Mon 07:30": the times of a week a schedule runs at.
QStringList WorkingDaysAt(const QStringList &times)
{
    QStringList runs;
    for (const QString &day : {u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s}) {
        for (const QString &time : times)
            runs << day + u' ' + time;
    }
    return runs;
}

} // namespace

// The program installed as the README says, then used as its unattended-run
// section says: a program folder prepared with the installed folder tool,
// set up once at the screen, then run by cron's line against the stand-in of
// the service; and the first start of an installation that takes Oxa over.
// Nothing of the build folder is used but the stand-in.
class tst_InstalledProgram : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_prefix;

    QString Installed(const QString &name) const { return m_prefix + u'/' + name; }

    // A program folder as the installed tool prepares it.
    bool Prepare(const QString &folder)
    {
        QProcess prepare;
        prepare.start(Installed(u"quarn-prepare-folder"_s), {folder});
        const Ended ended = RunToItsEnd(prepare);
        if (ended.status != 0)
            qWarning("%s", ended.Transcript().constData());
        return ended.status == 0;
    }

    static QVariant Stored(const QString &folder, const Sql &query)
    {
        CDataBase database;
        database.SetConnectionParams(
            folder + u"/Quarn.MDB"_s, QString(), QString(), QString(), QString());
        return QueryValue(database, query);
    }

private slots:
    // The README's timer runs when its text says, as systemd reads its
    // OnCalendar= line: every working day at 07:30 and 13:30.
    void readmeTimerRunsWhenItSays()
    {
        const QString analyze = QStandardPaths::findExecutable(u"systemd-analyze"_s);
        if (analyze.isEmpty())
            QSKIP("systemd-analyze is not installed: systemd reads the timer");
        static const QRegularExpression onCalendar(u"^ +OnCalendar=(.+)$"_s,
                                                   QRegularExpression::MultilineOption);
        const QString readme = ReadmeText();
        const QRegularExpressionMatch timer = onCalendar.match(readme);
        QVERIFY2(timer.hasMatch(), "no OnCalendar= line in the README");
        QVERIFY(!onCalendar.match(readme, timer.capturedEnd()).hasMatch());

        QProcess calendar;
        QProcessEnvironment environment;
        environment.insert(u"TZ"_s, u"UTC"_s);
        environment.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
        calendar.setProcessEnvironment(environment);
        // From a Monday's midnight, a week of runs and the next one.
        calendar.start(analyze,
                       {u"calendar"_s,
                        u"--base-time=2026-12-14 00:00:00 UTC"_s,
                        u"--iterations=11"_s,
                        timer.captured(1)});
        const Ended ended = RunToItsEnd(calendar);
        QVERIFY2(ended.status == 0, ended.Transcript());
        static const QRegularExpression elapse(
            u"(?:Next elapse|Iter\\. #\\d+): (\\w{3}) \\d{4}-\\d\\d-\\d\\d (\\d\\d:\\d\\d:\\d\\d) UTC"_s);
        QStringList runs;
        for (auto match = elapse.globalMatch(ended.output); match.hasNext();) {
            const QRegularExpressionMatch run = match.next();
            runs << run.captured(1) + u' ' + run.captured(2).left(5);
            QCOMPARE(run.captured(2).right(2), u"00"_s);
        }
        QCOMPARE(runs, WorkingDaysAt({u"07:30"_s, u"13:30"_s}) << u"Mon 07:30"_s);
    }

    // The README's cron line runs at the same times, as cron reads its time
    // fields.
    void readmeCronLineRunsWhenItSays()
    {
        const QStringList cron = ReadmeCronLine();
        QVERIFY2(cron.size() == 2, "no cron line in the README");
        const QStringList fields = cron.first().split(u' ');
        QCOMPARE(fields.at(2), u"*"_s); // every day of the month
        QCOMPARE(fields.at(3), u"*"_s); // of every month
        QStringList runs;
        for (const int day : CronFieldValues(fields.at(4), 0, 7)) {
            const QString name = QLocale::c().dayName(day == 0 ? 7 : day, QLocale::ShortFormat);
            for (const int hour : CronFieldValues(fields.at(1), 0, 23)) {
                for (const int minute : CronFieldValues(fields.at(0), 0, 59))
                    runs << name + u' ' + QTime(hour, minute).toString(u"HH:mm"_s);
            }
        }
        QCOMPARE(runs, WorkingDaysAt({u"07:30"_s, u"13:30"_s}));
    }

    // Installed as the README says, by make install, into a folder of the
    // test's own.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_prefix = m_root.filePath(u"opt/quarn"_s);
        QProcess install;
        install.start(u"make"_s,
                      {u"-C"_s,
                       QFileInfo(QStringLiteral(QUARN_README)).path(),
                       u"install"_s,
                       u"BUILD="_s + QStringLiteral(QUARN_BUILD_FOLDER),
                       u"PREFIX="_s + m_prefix,
                       u"JOBS=2"_s});
        const Ended ended = RunToItsEnd(install);
        QVERIFY2(ended.status == 0, ended.Transcript());
        for (const QString &program :
             {u"quarn"_s, u"quarn-jet-reader"_s, u"quarn-prepare-folder"_s})
            QVERIFY2(QFileInfo(Installed(program)).isExecutable(), qPrintable(program));
        QVERIFY(QFileInfo(Installed(u"Quarn.qch"_s)).isFile());
    }

    // Nothing installed gives whoever runs it more rights than they have:
    // no file capability (getcap names none in the whole tree), no setuid
    // and no setgid bit, on a file or a folder.
    void installCarriesNoPrivilege()
    {
        QProcess getcap;
        getcap.start(u"getcap"_s, {u"-r"_s, m_prefix});
        const Ended listed = RunToItsEnd(getcap);
        QVERIFY2(listed.status == 0, listed.Transcript());
        QCOMPARE(listed.output.trimmed(), QString());
        QStringList privileged;
        QStringList seen;
        QDirIterator entries(m_prefix,
                             QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            seen << path;
            struct stat status
            {};
            QCOMPARE(::lstat(QFile::encodeName(path).constData(), &status), 0);
            if (status.st_mode & (S_ISUID | S_ISGID))
                privileged << path + u' ' + QString::number(status.st_mode, 8);
        }
        QVERIFY(seen.contains(Installed(u"quarn"_s)));
        QCOMPARE(privileged, QStringList());
    }

    // Install, prepare, set up at the screen (help opens), then cron's line.
    void unattendedRunAsTheReadmeSetsItUp()
    {
        const QString folder = m_root.filePath(u"srv/quarn"_s);
        QVERIFY(Prepare(folder));
        // The help file is the installation's, beside the program.
        QVERIFY(!QFile::exists(folder + u"/Quarn.qch"_s));
        StandIn standIn(folder + u"/quarn.INI"_s);
        QVERIFY2(standIn.Listens(), qPrintable(standIn.Log()));
        const QString in = m_root.filePath(u"castlegate/in"_s);
        const QString out = m_root.filePath(u"castlegate/out"_s);

        // Set-up at the screen, once, by the user that owns the folder; the
        // wizard's Help opens the installation's help file.
        const QString script = m_root.filePath(u"setup.script"_s);
        WriteFileContents(script,
                          "frmLogon.txtPassword=QuarnAdmin1\n"
                          "frmLogon.cmdOK\n"
                          "frmSetup.cmdHelp\n"
                          "HelpWindow.tabNavigation=Index\n"
                          "frmSetup.cmdNextFinsh\n"
                          "frmSetup.txtIEUserID=PARTY-DEMO-01\n"
                          "frmSetup.txtIEPassword=Standin2026\n"
                          "frmSetup.cmdNextFinsh\n"
                          "frmSetup.txtEnqFolder(0)="
                              + in.toUtf8() + "\nfrmSetup.txtEnqFolder(1)=" + out.toUtf8()
                              + "\n"
                                "frmSetup.cmdNextFinsh\n"
                                "frmSetup.txtAdminPassword=Admin2026\n"
                                "frmSetup.txtAdminConfirmPassword=Admin2026\n"
                                "frmSetup.cmdNextFinsh\n"
                                "frmSetup.cmdNextFinsh\n"
                                "frmMenu.cmdExit\n"
                                "frmShutDownMode.cmdOk\n");
        QProcess setUp;
        QProcessEnvironment screen = CronEnvironment(m_root.path(), folder);
        screen.insert(u"QUARN_MESSAGE_BOXES"_s, u"console"_s);
        screen.insert(u"QUARN_INPUT_SCRIPT"_s, script);
        setUp.setProcessEnvironment(screen);
        setUp.start(Installed(u"quarn"_s));
        setUp.closeWriteChannel();
        const Ended wizard = RunToItsEnd(setUp);
        QVERIFY2(wizard.status == 0, wizard.Transcript());
        QVERIFY2(wizard.output.contains(u"Input: HelpWindow.tabNavigation"_s), wizard.Transcript());
        QCOMPARE(Stored(folder, "SELECT SetupComplete FROM System_Parameters").toInt(), 1);

        // An enquiry file waits in the enquirer's import folder.
        const QString event = QDate::currentDate().addDays(-5).toString(u"yyyyMMdd"_s);
        WriteFileContents(in + u"/VQ3MORNING.IMP"_s, "BD51SMR," + event.toUtf8() + ",PCN0001\r\n");

        // The README's cron line, its command as cron's shell runs it, with
        // cron's environment and no input, in the folders of this test.
        const QStringList line = ReadmeCronLine();
        QVERIFY2(line.size() == 2, "no cron line in the README");
        QString command = line.last();
        command.replace(u"/opt/quarn"_s, m_prefix).replace(u"/srv/quarn"_s, folder);
        QProcessEnvironment cronEnvironment = CronEnvironment(m_root.path(), folder);
        cronEnvironment.remove(u"QT_QPA_PLATFORM"_s);
        cronEnvironment.remove(u"QUARN_PROGRAM_FOLDER"_s);
        QProcess cron;
        cron.setProcessEnvironment(cronEnvironment);
        cron.setStandardInputFile(QProcess::nullDevice());
        cron.setProcessChannelMode(QProcess::MergedChannels);
        cron.start(u"/bin/sh"_s, {u"-c"_s, command});
        const Ended run = RunToItsEnd(cron);
        const QByteArray written = FileContents(folder + u"/immediate.out"_s);
        QVERIFY2(run.status == 0, run.Transcript() + written + standIn.Log().toUtf8());
        QVERIFY2(written.contains("ended (Immediate execution in AutoExecute)"), written);
        QVERIFY2(standIn.Log().contains(u"VQ3Enquiry: "_s), qPrintable(standIn.Log()));
        QCOMPARE(Stored(folder, "SELECT count(*) FROM VQ7_Responses").toInt(), 1);
        QCOMPARE(QDir(out).entryList(QDir::Files).size(), 2);
    }

    // The administrator's first start of an installation beside Oxa's, at
    // the screen (its boxes answered at the console, the log-on cancelled),
    // takes it over with the installed Jet reader, not the one the build
    // made. An unattended start before set-up would leave Oxa waiting.
    void takeOverRunsTheInstalledReader()
    {
        const QString folder = m_root.filePath(u"srv/takeover"_s);
        QVERIFY(Prepare(folder));
        const QString oxa = m_root.filePath(u"TORV_OXA_2007"_s);
        QVERIFY(QDir().mkpath(oxa));
        PredecessorDatabase::WriteSettingsFile(oxa);
        PredecessorDatabase database;
        database.AddParty();
        database.WriteJet(oxa + u"/OXA.MDB"_s);

        const QString trace = m_root.filePath(u"takeover.strace"_s);
        QProcess start;
        QProcessEnvironment environment = CronEnvironment(m_root.path(), folder);
        environment.insert(u"QUARN_PREDECESSOR_FOLDER"_s, oxa);
        const QString script = m_root.filePath(u"cancel.script"_s);
        WriteFileContents(script, "frmLogon.cmdCancel\n");
        environment.insert(u"QUARN_MESSAGE_BOXES"_s, u"console"_s);
        environment.insert(u"QUARN_INPUT_SCRIPT"_s, script);
        start.setProcessEnvironment(environment);
        start.setStandardInputFile(QProcess::nullDevice());
        start.start(
            u"strace"_s,
            {u"-f"_s, u"-qq"_s, u"-e"_s, u"trace=execve"_s, u"-o"_s, trace, Installed(u"quarn"_s)});
        const Ended ended = RunToItsEnd(start);
        QVERIFY2(ended.status != -1, ended.Transcript());
        QCOMPARE(Stored(folder, "SELECT COUNT(*) FROM PREDECESSOR_TAKEOVER").toInt(), 1);
        QCOMPARE(Stored(folder, "SELECT Party_Name FROM System_Parameters").toString(),
                 u"Acme Parking Ltd"_s);
        const QString calls = QString::fromUtf8(FileContents(trace));
        QVERIFY2(calls.contains(u"execve(\""_s + Installed(u"quarn-jet-reader"_s) + u'"'),
                 qPrintable(calls));
        QVERIFY2(!calls.contains(QStringLiteral(QUARN_BUILD_FOLDER)), qPrintable(calls));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_InstalledProgram)
#include "tst_InstalledProgram.moc"
