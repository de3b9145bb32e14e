#include "platform/JetDatabase.h"

#include "platform/BoundedProcess.h"
#include "platform/LegacySqliteDatabase.h"
#include "platform/OwnFiles.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <signal.h>
#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

constexpr char ReaderName[] = "quarn-jet-reader";
// The reader's exit codes besides 0.
constexpr int ReaderRefused = 1;
constexpr int ReaderFoundNoJetFile = 3;

constexpr qint64 Megabyte = 1024 * 1024;

// The folders of the copies: "JetCopy", the computer, the process and a
// random ending, so that an abandoned one is known by its process.
const QString CopyFolderPrefix = u"JetCopy."_s;

QString ThisComputer()
{
    QString name = QSysInfo::machineHostName();
    for (QChar &c : name) {
        if (!c.isLetterOrNumber() && c != u'-')
            c = u'_';
    }
    return name.isEmpty() ? u"computer"_s : name;
}

QString CopyFolderTemplate()
{
    return ProgramFolder() + u"/"_s + CopyFolderPrefix + ThisComputer() + u"."_s
           + QString::number(::getpid()) + u".XXXXXX"_s;
}

bool ProcessEnded(qint64 process)
{
    return process > 0 && ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
}

QString FirstLine(const QByteArray &text)
{
    QString line = QString::fromUtf8(text.left(text.indexOf('\n'))).trimmed();
    if (line.size() > 200)
        line = line.left(200) + u"..."_s;
    return line;
}

// The signals a person or the system sends to end a process (a kill, a
// shut-down, the terminal closed), as against those of a reader that broke
// on what it read.
bool EndedFromOutside(int signal)
{
    return signal == SIGTERM || signal == SIGKILL || signal == SIGINT || signal == SIGHUP
           || signal == SIGQUIT;
}

// Why the run did not give a usable copy; empty when it did.
QString Refusal(const BoundedProcessResult &run, int seconds)
{
    const QString cannot = u"It cannot be read: "_s;
    if (!run.StartFailure.isEmpty())
        return cannot + run.StartFailure;
    if (run.TimedOut)
        return cannot + u"reading it did not end within %1 seconds"_s.arg(seconds);
    if (run.ErrorOutputOverflowed)
        return cannot + u"it is damaged (libmdb: "_s + FirstLine(run.ErrorOutput) + u")"_s;
    if (run.Signal != 0 && EndedFromOutside(run.Signal))
        return cannot
               + u"its reader was ended from outside (signal %1, %2), which says nothing about "
                 "the file"_s.arg(run.Signal)
                     .arg(QString::fromLocal8Bit(strsignal(run.Signal)));
    if (run.Signal != 0)
        return cannot
               + u"it is damaged (reading it ended on signal %1, %2)"_s.arg(run.Signal)
                     .arg(QString::fromLocal8Bit(strsignal(run.Signal)));
    if (run.ExitCode == ReaderFoundNoJetFile)
        return u"It is neither a Jet (Access) nor an SQLite database"_s;
    if (run.ExitCode == ReaderRefused && !run.Output.isEmpty())
        return cannot + FirstLine(run.Output);
    if (run.ExitCode != 0)
        return cannot + u"its reader failed (exit code %1)"_s.arg(run.ExitCode);
    // libmdb says only on standard error that a page could not be read, and
    // goes on as if the table ended there.
    if (!run.ErrorOutput.isEmpty())
        return cannot + u"it is damaged (libmdb: "_s + FirstLine(run.ErrorOutput) + u")"_s;
    return QString();
}

} // namespace

QString JetReaderProgram()
{
    const QString beside =
        QCoreApplication::applicationDirPath() + u"/"_s + QString::fromLatin1(ReaderName);
    if (QCoreApplication::instance() && QFileInfo(beside).isExecutable())
        return beside;
    return QString::fromUtf8(QUARN_JET_READER_BUILT);
}

std::unique_ptr<JetDatabase> JetDatabase::Open(const QString &path,
                                               QString &errorString,
                                               const QStringList &tables,
                                               const JetReaderLimits &limits)
{
    const qint64 size = QFileInfo(path).size();
    if (size == 0) {
        errorString = u"The file is empty"_s;
        return {};
    }
    RemoveAbandonedJetCopies();
    std::unique_ptr<JetDatabase> database(new JetDatabase(path));
    if (!database->m_folder.isValid()) {
        errorString = u"No folder for reading it in "_s + ProgramFolder() + u": "_s
                      + database->m_folder.errorString();
        return {};
    }
    const QString copy = database->m_folder.filePath(u"copy.sqlite"_s);
    BoundedProcessLimits bounds;
    bounds.Seconds =
        limits.SecondsFloor
        + limits.SecondsPerMegabyte * static_cast<int>((size + Megabyte - 1) / Megabyte);
    bounds.MemoryBytes = limits.MemoryBytes;
    // The copy is about as large as the file; far larger is a runaway.
    bounds.FileBytes = 64 * Megabyte + 8 * size;
    bounds.ErrorOutputBytes = limits.ErrorOutputBytes;
    const BoundedProcessResult run =
        RunBoundedProcess(JetReaderProgram(), QStringList{path, copy} + tables, bounds);
    errorString = Refusal(run, bounds.Seconds);
    if (!errorString.isEmpty())
        return {};
    database->m_copy = LegacySqliteDatabase::Open(copy, errorString, ValueKinds::AsDeclared);
    if (!database->m_copy)
        return {};
    return database;
}

JetDatabase::JetDatabase(const QString &path)
    : LegacyDatabase(path)
    , m_folder(CopyFolderTemplate())
{}

JetDatabase::~JetDatabase() = default;

QString JetDatabase::Format() const
{
    return u"Jet"_s;
}

QStringList JetDatabase::TableNames() const
{
    return m_copy->TableNames();
}

bool JetDatabase::ReadRows(const QString &name,
                           qsizetype batchRows,
                           const RowBatchVisitor &visit,
                           const RowOrder *order,
                           const QStringList &columns)
{
    const bool read = m_copy->ReadRows(name, batchRows, visit, order, columns);
    if (!read)
        SetErrorString(m_copy->ErrorString());
    return read;
}

std::optional<QStringList> JetDatabase::ColumnNames(const QString &table)
{
    std::optional<QStringList> columns = m_copy->ColumnNames(table);
    if (!columns)
        SetErrorString(m_copy->ErrorString());
    return columns;
}

bool JetDatabase::ForEachValue(const QString &table,
                               const QString &column,
                               const std::function<void(const QVariant &)> &take)
{
    const bool read = m_copy->ForEachValue(table, column, take);
    if (!read)
        SetErrorString(m_copy->ErrorString());
    return read;
}

void RemoveAbandonedJetCopies()
{
    const QString mine = CopyFolderPrefix + ThisComputer() + u"."_s;
    const QDir folder(ProgramFolder());
    // A link named like a copy is anyone's: it is neither followed nor removed.
    const QStringList copies = folder.entryList(
        {CopyFolderPrefix + u"*"_s}, QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString &name : copies) {
        if (!name.startsWith(mine))
            continue; // another computer's: its processes cannot be seen here
        bool isNumber = false;
        const qint64 process = name.mid(mine.size()).section(u'.', 0, 0).toLongLong(&isNumber);
        // A copy that cannot go now is tried again at the next start.
        if (isNumber && ProcessEnded(process))
            (void)RemoveFolderTree(folder.filePath(name));
    }
}

} // namespace Quarn
