#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <initializer_list>
#include <sys/stat.h>

// Whether /proc/locks lists a lock on the file at the path whose line holds
// every one of the words ("FLOCK", "LEASE BREAKING"...). Read from there, as
// a lock taken to find out would itself meet the one looked for.
inline bool LockListed(const QByteArray &path, std::initializer_list<const char *> words)
{
    struct stat status
    {};
    if (::stat(path.constData(), &status) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray inode = ':' + QByteArray::number(quint64(status.st_ino)) + ' ';
    for (const QByteArray &lock : locks.readAll().split('\n')) {
        bool all = lock.contains(inode);
        for (const char *word : words)
            all = all && lock.contains(word);
        if (all)
            return true;
    }
    return false;
}
