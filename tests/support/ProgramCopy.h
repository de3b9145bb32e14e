#pragma once

// The executable of the program run as its users run it, from a test that
// names it (QUARN_EXECUTABLE): an installation as the scheduler finds it,
// a copy of the program started off screen or as cron starts it, and what
// its tests look at and do beside it (its files by digest, another writer
// of its database, another account).

#ifndef QUARN_EXECUTABLE
#error "QUARN_EXECUTABLE names the program the test runs"
#endif

#include "DatabaseWriter.h"
#include "FileContents.h"
#include "FreshDatabase.h"
#include "ProgramFolderFixture.h"
#include "QuarnServerDouble.h"
#include "ScheduledInstallation.h"
#include "store/StartUp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <grp.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

// An installation whose set-up is complete (unless told), with one enquirer whose import
// folder holds a file of three enquiries of the last few days, as the
// operating system's scheduler finds it.
class Installation
{
public:
    explicit Installation(const QString &serverAddress, bool setUp = true, int upgradeResult = 1)
    {
        PrepareScheduledInstallation(folder, serverAddress, {}, setUp, upgradeResult);
        importFolder = folder.FilePath(u"Acme/Import"_s);
        exportFolder = folder.FilePath(u"Acme/Export"_s);

        QFile file(importFolder + u"/VQ3ACME.IMP"_s);
        file.open(QIODevice::WriteOnly);
        const QDate today = QDate::currentDate();
        for (const auto &[vrm, daysAgo] :
             {std::pair{"AB12CDE", 3}, std::pair{"XY51ZZZ", 4}, std::pair{"GH03JKL", 5}})
            file.write(QByteArray(vrm) + ','
                       + today.addDays(-daysAgo).toString(u"yyyyMMdd"_s).toLatin1() + ",PCN"
                       + QByteArray(vrm).left(4) + "\r\n");
    }

    QStringList Files(const QString &path) const
    {
        return QDir(path).entryList(QDir::Files, QDir::Name);
    }
    QVariant Stored(const Sql &query) const { return QueryValue(*folder.Connect(), query); }

    ProgramFolderFixture folder;
    QString importFolder;
    QString exportFolder;
};

// The server double started, knowing the installations' account and
// answering each enquiry it receives.
inline void StartAnswering(QuarnServerDouble &server)
{
    server.Start();
    const ScheduledAccounts accounts;
    server.State().SetAccount(accounts.serverUser, accounts.serverPassword);
    server.State().SetAutoRespond(true);
}

// What the executable wrote: its boxes, in the automatic running mode, and
// the errors of its runs on standard error; nothing is meant for standard
// output.
struct Outputs
{
    QString output;
    QString errors;
};

// The message boxes the executable showed, in order.
inline QStringList Boxes(const Outputs &outputs)
{
    QStringList boxes;
    const QStringList lines = outputs.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.startsWith(u"MessageBox "_s))
            boxes << line.section(u": "_s, 1);
    }
    return boxes;
}

// Far beyond what a start needs, also on a loaded machine: a copy that has
// not ended by then waits for something that will never come.
inline constexpr int EndWithinMilliseconds = 180000;

// How a copy is started: off screen in this test's environment (without
// its answers), or with cron's environment alone besides the README's cron
// line.
enum class StartedBy { ThisTest, Cron };

// A copy of the executable started as cron starts it: off screen, with no
// answer given to any box, its standard input closed after the answers
// given (those only a console presenter named in extra reads). The program
// may be one that runs the executable (strace). Started by cron, its
// environment holds only what cron sets and the crontab line names (the
// folder, the platform, extra), and its standard input is /dev/null.
class ProgramCopy
{
public:
    // Started exactly as cron starts it: cron's environment alone (env -i),
    // the places of this test's folders besides, its input from /dev/null.
    struct AsCron
    {};
    ProgramCopy(AsCron,
                const QString &folder,
                const QStringList &arguments,
                const QProcessEnvironment &extra = {})
        : ProgramCopy(
            folder, arguments, extra, QStringLiteral(QUARN_EXECUTABLE), {}, {}, StartedBy::Cron)
    {}
    // Started off screen, its standard input left open: a console presenter
    // named in extra waits at the first box that asks until the test gives
    // the answers (Answer).
    struct AnswersLater
    {};
    ProgramCopy(AnswersLater, const QString &folder, const QProcessEnvironment &extra)
        : ProgramCopy(
            folder, {}, extra, QStringLiteral(QUARN_EXECUTABLE), {}, {}, StartedBy::ThisTest, false)
    {}
    ProgramCopy(const QString &folder,
                const QStringList &arguments,
                const QProcessEnvironment &extra = {},
                const QString &program = QStringLiteral(QUARN_EXECUTABLE),
                const QByteArray &answers = {},
                const std::function<void()> &inChild = {},
                StartedBy startedBy = StartedBy::ThisTest,
                bool inputClosed = true)
    {
        // What cron's environment may hold besides: a limit, another account.
        if (inChild)
            m_process.setChildProcessModifier(inChild);
        const bool byCron = startedBy == StartedBy::Cron;
        QProcessEnvironment environment = byCron ? CronEnvironment(QDir::tempPath(), folder)
                                                 : QProcessEnvironment::systemEnvironment();
        if (byCron)
            m_process.setStandardInputFile(QProcess::nullDevice());
        environment.remove(u"QUARN_MESSAGE_BOXES"_s);
        environment.remove(u"QUARN_INPUT_SCRIPT"_s);
        environment.insert(u"QUARN_PROGRAM_FOLDER"_s, folder);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(extra);
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.start();
        if (m_process.waitForStarted() && !byCron) {
            m_process.write(answers);
            if (inputClosed)
                m_process.closeWriteChannel();
        }
    }
    ~ProgramCopy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Serves this test's event loop (the server double) until the copy ends.
    // Its exit status, or -1 when it did not end in time (it is killed) or
    // crashed.
    int WaitForEnd(Outputs &outputs)
    {
        QEventLoop loop;
        QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(EndWithinMilliseconds, &loop, &QEventLoop::quit);
        if (m_process.state() != QProcess::NotRunning)
            loop.exec();
        int status = -1;
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        } else if (m_process.exitStatus() == QProcess::NormalExit) {
            status = m_process.exitCode();
        }
        outputs.output = QString::fromUtf8(m_process.readAllStandardOutput());
        outputs.errors = m_errorsSoFar + QString::fromUtf8(m_process.readAllStandardError());
        return status;
    }

    bool IsRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 ProcessId() const { return m_process.processId(); }
    // Ends it at once, as SIGKILL does (the OOM killer, a kill -9).
    void Kill() { m_process.kill(); }

    // The answers to the boxes still to come, one a line, for a copy
    // started with AnswersLater; its input closes after them, so a box
    // that asks beyond them takes its default answer.
    void Answer(const QByteArray &answers)
    {
        m_process.write(answers);
        m_process.closeWriteChannel();
    }

    // What it has written to standard output so far.
    QString OutputSoFar()
    {
        m_outputSoFar += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_outputSoFar;
    }

    // What it has written to standard error so far (WaitForEnd gives it
    // again, whole).
    QString ErrorsSoFar()
    {
        m_errorsSoFar += QString::fromUtf8(m_process.readAllStandardError());
        return m_errorsSoFar;
    }

private:
    QProcess m_process;
    QString m_outputSoFar;
    QString m_errorsSoFar;
};

// The environment of a copy whose boxes come to standard output and take the
// answers it reads, and whose keyboard and mouse follow the script.
inline QProcessEnvironment ByHand(const Installation &installation, const QByteArray &script)
{
    QProcessEnvironment extra;
    extra.insert(u"QUARN_MESSAGE_BOXES"_s, u"console"_s);
    if (!script.isEmpty()) {
        const QString scriptFile = installation.folder.FilePath(u"input.script"_s);
        WriteFileContents(scriptFile, script);
        extra.insert(u"QUARN_INPUT_SCRIPT"_s, scriptFile);
    }
    return extra;
}

// The clerk logs on and imports the file with the enquiry screen's Import
// button.
inline QByteArray ImportButtonScript(const QString &file)
{
    const ScheduledAccounts accounts;
    return "frmLogon.txtPartyCode=" + accounts.clerkName.toUtf8()
           + "\nfrmLogon.txtPassword=" + accounts.clerkPassword.toUtf8()
           + "\nfrmLogon.cmdOK\nfrmMenu.cmdEnq\nfrmVQ3.cmdImport\nQFileDialog.fileNameEdit="
           + file.toUtf8() + "\nQFileDialog.buttonBox\n";
}

// The clerk imports the file with the enquiry screen's Import button, in a
// copy of the program given (as the child's modifier makes it, with extra in
// its environment); the copy is ended once it has shown its first box, the
// one that says how the import went, which is given ("no box shown" when
// the copy ended without one).
inline QString ImportButtonBox(const Installation &installation,
                               const QString &file,
                               const QProcessEnvironment &extra = {},
                               const QString &program = QStringLiteral(QUARN_EXECUTABLE),
                               const std::function<void()> &inChild = {})
{
    QProcessEnvironment environment = ByHand(installation, ImportButtonScript(file));
    environment.insert(extra);
    ProgramCopy copy(installation.folder.Path(), {}, environment, program, {}, inChild);
    QString box;
    const bool shown = QTest::qWaitFor(
        [&] {
            const QStringList boxes = Boxes({copy.OutputSoFar(), QString()});
            if (!boxes.isEmpty())
                box = boxes.first();
            return !boxes.isEmpty() || !copy.IsRunning();
        },
        EndWithinMilliseconds);
    return shown ? box : QStringLiteral("no box shown");
}

// The executable run to its end with its switches, while this test's event
// loop serves the server double. -1 when it did not end.
inline int RunImmediate(const Installation &installation,
                        Outputs &outputs,
                        const QStringList &arguments = {u"/immediate"_s})
{
    ProgramCopy copy(installation.folder.Path(), arguments);
    return copy.WaitForEnd(outputs);
}

// The executable started as a crontab line starts it (with extra in its
// environment, in the child what the line's account or limits do) and run
// to its end while this test's event loop serves the server double: its exit
// status, or -1 when it did not end in time (it is killed) or crashed.
inline int StartAsCronDoes(const QString &folder,
                           const QStringList &arguments,
                           Outputs &outputs,
                           const QProcessEnvironment &extra = {},
                           const std::function<void()> &inChild = {})
{
    ProgramCopy copy(
        folder, arguments, extra, QStringLiteral(QUARN_EXECUTABLE), {}, inChild, StartedBy::Cron);
    return copy.WaitForEnd(outputs);
}

// The README's cron line run to its end, with cron's environment and input,
// as the account given.
inline int RunFromCron(const Installation &installation,
                       Outputs &outputs,
                       const std::function<void()> &asAccount = {})
{
    ProgramCopy copy(installation.folder.Path(),
                     {u"/immediate"_s},
                     {},
                     QStringLiteral(QUARN_EXECUTABLE),
                     {},
                     asAccount,
                     StartedBy::Cron);
    return copy.WaitForEnd(outputs);
}

// The lines of standard error that are not the program's own: each of those
// begins with the time it was written.
inline QStringList ForeignLines(const QString &errors)
{
    static const QRegularExpression own(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "_s);
    QStringList foreign;
    for (const QString &line : errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!own.match(line).hasMatch())
            foreign << line;
    }
    return foreign;
}

// Every file below the folder with the digest of its contents, the locks
// aside (a start makes them, empty, and leaves them).
inline std::map<QString, QByteArray> FolderFiles(const QString &folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator entries(
        folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString name = QFileInfo(path).fileName();
        if (name != QString(RunningCopyLockName) && name != QString(TakeOverLockName))
            files[path] = QCryptographicHash::hash(FileContents(path), QCryptographicHash::Sha256);
    }
    return files;
}

// The environment of a start by a person at the console who cancels the
// log-on screen: the start-up's boxes take their default answers.
inline QProcessEnvironment AtTheConsole(const QString &folder, QProcessEnvironment extra = {})
{
    const QString script = folder + u"/cancel.script"_s;
    WriteFileContents(script, "frmLogon.cmdCancel\n");
    extra.insert(u"QUARN_MESSAGE_BOXES"_s, u"console"_s);
    extra.insert(u"QUARN_INPUT_SCRIPT"_s, script);
    return extra;
}

inline QString SettingsText(const QString &folder)
{
    return QString::fromUtf8(FileContents(folder + u"/quarn.INI"_s));
}

// The account "nobody" of Debian systems, for a start by an account that
// does not own the predecessor's folder.
inline constexpr uid_t NobodyAccount = 65534;

// Lets the account "nobody" work in the folder: every entry below it, and
// the folders above it up to one anyone may pass.
inline void GiveToNobody(const QString &folder)
{
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    QStringList paths{folder};
    while (entries.hasNext())
        paths << entries.next();
    for (const QString &path : std::as_const(paths))
        (void)::lchown(QFile::encodeName(path).constData(), NobodyAccount, NobodyAccount);
    for (QDir above(folder); above.cdUp() && above.path() != u"/"_s;) {
        struct stat state
        {};
        const QByteArray name = QFile::encodeName(above.path());
        if (::stat(name.constData(), &state) == 0)
            ::chmod(name.constData(), (state.st_mode & 07777) | 0711);
    }
}

inline void AsNobody()
{
    (void)::setgroups(0, nullptr);
    (void)::setgid(NobodyAccount);
    (void)::setuid(NobodyAccount);
}

} // namespace Quarn
