#include "platform/ProcessMark.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

struct Mark
{
    QString machine;
    QString boot;
    QString space;
    qint64 process = 0;
    QString start;
};

// The installation of the system (/etc/machine-id): a computer of the same
// name is not this one.
QString ThisMachine()
{
    return QString::fromLatin1(QSysInfo::machineUniqueId());
}

QString BootOfThisComputer()
{
    return QString::fromLatin1(QSysInfo::bootUniqueId());
}

// "pid:[4026531836]": the namespace's number.
QString ThisProcessNamespace()
{
    const QString target = QFileInfo(u"/proc/self/ns/pid"_s).symLinkTarget();
    const QString link = target.isEmpty() ? QFile::symLinkTarget(u"/proc/self/ns/pid"_s) : target;
    const qsizetype open = link.indexOf(u'[');
    const qsizetype close = link.indexOf(u']');
    if (open < 0 || close <= open)
        return {};
    return link.mid(open + 1, close - open - 1);
}

// Field 22 of /proc/<process>/stat, counted after the command's closing
// parenthesis (the command itself may hold spaces and parentheses); empty
// when the process is not there.
QString StartOf(qint64 process)
{
    QFile file(u"/proc/"_s + QString::number(process) + u"/stat"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // The state is field 3, so the start is the twentieth after it.
    constexpr qsizetype StartAfterState = 19;
    return fields.size() > StartAfterState ? QString::fromLatin1(fields.at(StartAfterState))
                                           : QString();
}

Mark Parse(const QString &text)
{
    const QStringList parts = text.split(u':');
    Mark mark;
    if (parts.size() != 5)
        return mark;
    bool number = false;
    const qint64 process = parts.at(3).toLongLong(&number);
    if (!number || process <= 0 || parts.at(0).isEmpty() || parts.at(1).isEmpty()
        || parts.at(4).isEmpty())
        return mark;
    mark.machine = parts.at(0);
    mark.boot = parts.at(1);
    mark.space = parts.at(2);
    mark.process = process;
    mark.start = parts.at(4);
    return mark;
}

} // namespace

QString ThisProcessMark()
{
    const qint64 process = ::getpid();
    const QString machine = ThisMachine();
    const QString boot = BootOfThisComputer();
    const QString start = StartOf(process);
    if (machine.isEmpty() || boot.isEmpty() || start.isEmpty())
        return {};
    return machine + u':' + boot + u':' + ThisProcessNamespace() + u':' + QString::number(process)
           + u':' + start;
}

qint64 MarkedProcessId(const QString &mark)
{
    return Parse(mark).process;
}

MarkedProcessState StateOfMarkedProcess(const QString &text)
{
    const Mark mark = Parse(text);
    if (mark.process == 0)
        return MarkedProcessState::Unknown;
    if (mark.machine != ThisMachine())
        return MarkedProcessState::Unknown;
    const QString boot = BootOfThisComputer();
    if (boot.isEmpty())
        return MarkedProcessState::Unknown;
    if (boot != mark.boot)
        return MarkedProcessState::EndedWithTheBoot;
    if (mark.space.isEmpty() || mark.space != ThisProcessNamespace())
        return MarkedProcessState::Unknown;
    const QString start = StartOf(mark.process);
    if (!start.isEmpty())
        return start == mark.start ? MarkedProcessState::Running : MarkedProcessState::Ended;
    // No entry to read: the kernel still says whether the number is taken.
    if (::kill(static_cast<pid_t>(mark.process), 0) != 0 && errno == ESRCH)
        return MarkedProcessState::Ended;
    return MarkedProcessState::Unknown;
}

} // namespace Quarn
