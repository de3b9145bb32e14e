#pragma once

// The program as `cmake --install --strip` installs it, into a folder of the
// test's own that every account may enter, once for the test: the build's
// own executable, installed and stripped as the README's install does it.

#if !defined(QUARN_CMAKE) || !defined(QUARN_BUILD_FOLDER)
#error "QUARN_CMAKE and QUARN_BUILD_FOLDER name the build that is installed"
#endif

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace Quarn {

// The installed program; empty when the install failed (its output then
// went to the test's log).
inline QString InstalledProgram()
{
    static QTemporaryDir folder;
    static const QString program = []() -> QString {
        if (!folder.isValid() || ::chmod(QFile::encodeName(folder.path()).constData(), 0755) != 0)
            return QString();
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(QUARN_CMAKE),
                      {QStringLiteral("--install"),
                       QStringLiteral(QUARN_BUILD_FOLDER),
                       QStringLiteral("--prefix"),
                       folder.path(),
                       QStringLiteral("--strip")});
        if (!install.waitForFinished(300000) || install.exitStatus() != QProcess::NormalExit
            || install.exitCode() != 0) {
            qWarning("install failed: %s", install.readAll().constData());
            return QString();
        }
        return folder.filePath(QStringLiteral("quarn"));
    }();
    return program;
}

} // namespace Quarn
