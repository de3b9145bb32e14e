#pragma once

#include <QFile>
#include <QtTest>

// The bytes of a file; empty when it cannot be read.
inline QByteArray FileContents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Replaces a file with the given bytes; a failure fails the running test.
inline void WriteFileContents(const QString &path, const QByteArray &bytes)
{
    QFile::remove(path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}
