#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>

// A file system of the given size of its own (tmpfs) mounted on an empty
// folder while it lives: a disk that fills up at once. Only where the
// system lets the test mount one (root, or the right to mount); Mounted()
// says whether it could.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString &folder, qint64 bytes, const QByteArray &options = {})
        : m_folder(QFile::encodeName(folder))
    {
        const QByteArray all = "size=" + QByteArray::number(bytes)
                               + (options.isEmpty() ? QByteArray() : "," + options);
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, all.constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool Mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};
