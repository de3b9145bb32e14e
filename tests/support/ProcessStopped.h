#pragma once

#include <QFile>
#include <QString>

// Whether the process is stopped (by a signal, as a process that
// QUARN_PAUSE_AT stopped at its step stops itself), as /proc tells.
inline bool ProcessStopped(qint64 process)
{
    QFile stat(QStringLiteral("/proc/") + QString::number(process) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray state = stat.readAll();
    const qsizetype nameEnd = state.lastIndexOf(')');
    return nameEnd > 0 && state.mid(nameEnd + 2, 1) == "T";
}
