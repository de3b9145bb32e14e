#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// A test row that writes where flock fails (a share whose lock service is
// down) runs again in a copy of its test executable, which preloads a
// library that makes flock fail below one folder (NoLocks.cpp): the copy's
// TMPDIR, so that every temporary folder the row makes lies there. The
// executable is built with QUARN_NO_LOCKS_LIBRARY naming the library.

namespace Quarn {

// Whether this is the copy, running the row where flock fails.
inline bool InCopyWithoutLocks()
{
    return qEnvironmentVariableIsSet("QUARN_NO_LOCKS_FOLDER");
}

// The folder below which flock fails, in the copy.
inline QString FolderWithoutLocks()
{
    return qEnvironmentVariable("QUARN_NO_LOCKS_FOLDER");
}

// Runs the current function's current row in the copy, flock failing with
// ENOLCK, or EOPNOTSUPP when error says so: empty when it passed, else what
// it printed.
inline QString RunRowInCopyWithoutLocks(const QString &error = QStringLiteral("ENOLCK"))
{
    QTemporaryDir folder;
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString path = QFileInfo(folder.path()).canonicalFilePath();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUARN_NO_LOCKS_LIBRARY));
    environment.insert(QStringLiteral("QUARN_NO_LOCKS_FOLDER"), path);
    environment.insert(QStringLiteral("QUARN_NO_LOCKS_ERROR"), error);
    environment.insert(QStringLiteral("TMPDIR"), path);
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag(); tag && *tag)
        function += QLatin1Char(':') + QString::fromLatin1(tag);
    copy.start(QCoreApplication::applicationFilePath(), {function});
    if (!copy.waitForFinished(120000)) {
        copy.kill();
        copy.waitForFinished();
        return QStringLiteral("the copy did not end within two minutes");
    }
    const QString printed = QString::fromLocal8Bit(copy.readAll());
    if (copy.exitStatus() != QProcess::NormalExit || copy.exitCode() != 0)
        return printed.isEmpty() ? QStringLiteral("the copy failed") : printed;
    return QString();
}

} // namespace Quarn
