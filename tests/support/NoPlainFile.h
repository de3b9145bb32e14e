#pragma once

#include <QFile>
#include <QString>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// What stands at a name where a plain file is looked for, as the program's
// messages name it: "a named pipe", "a device" (a node of the null device) or
// "a folder". A failure fails the running test.
inline void MakeNoPlainFile(const QString &kind, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == QStringLiteral("a folder"))
        QVERIFY2(::mkdir(name.constData(), 0700) == 0, qPrintable(qt_error_string(errno)));
    else if (kind == QStringLiteral("a named pipe"))
        QVERIFY2(::mkfifo(name.constData(), 0666) == 0, qPrintable(qt_error_string(errno)));
    else
        QVERIFY2(::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0,
                 qPrintable(qt_error_string(errno)));
}

// The kind and inode of the entry at the name itself (a link not followed),
// to tell that it stayed as it was; empty when nothing stands there.
inline QString EntryIdentity(const QString &path)
{
    struct stat status
    {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QString();
    return QString::number(status.st_mode, 8) + u':' + QString::number(status.st_ino);
}
