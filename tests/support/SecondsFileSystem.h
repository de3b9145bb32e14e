#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/mount.h>
#include <unistd.h>

// A file system that keeps times to the second only, as ext4 with 128-byte
// inodes (and many network shares) do: an image file of its own, made and
// mounted on an empty folder while it lives. Only where the system lets the
// test make and mount one (root, mkfs.ext4, a loop device); Mounted() says
// whether it could.
class SecondsFileSystem
{
public:
    SecondsFileSystem(const QString &image, const QString &folder)
        : m_folder(QFile::encodeName(folder))
    {
        if (::geteuid() != 0)
            return;
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(16 * 1024 * 1024))
            return;
        file.close();
        m_mounted = Run(QStringLiteral("mkfs.ext4"),
                        {QStringLiteral("-q"),
                         QStringLiteral("-F"),
                         QStringLiteral("-I"),
                         QStringLiteral("128"),
                         image})
                    && Run(QStringLiteral("mount"),
                           {QStringLiteral("-o"), QStringLiteral("loop"), image, folder});
    }
    ~SecondsFileSystem()
    {
        // The loop device goes with the last use of the file system.
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SecondsFileSystem(const SecondsFileSystem &) = delete;
    SecondsFileSystem &operator=(const SecondsFileSystem &) = delete;

    bool Mounted() const { return m_mounted; }

private:
    static bool Run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }

    QByteArray m_folder;
    bool m_mounted = false;
};
