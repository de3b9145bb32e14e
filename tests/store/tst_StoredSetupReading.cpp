#include "DatabaseWriter.h"
#include "FileContents.h"
#include "ImmutableFile.h"
#include "ProgramFolderFixture.h"
#include "TestMain.h"
#include "store/StoredSetupReading.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <sqlite3.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

QByteArray Digest(const QString &path)
{
    return QCryptographicHash::hash(FileContents(path), QCryptographicHash::Sha256);
}

void RunSql(const QString &database, const char *statements)
{
    sqlite3 *handle = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(database).constData(), &handle), SQLITE_OK);
    QCOMPARE(sqlite3_exec(handle, statements, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
}

} // namespace

class tst_StoredSetupReading : public QObject
{
    Q_OBJECT

private slots:
    // The set-up flag is read as the program reads its database: a change
    // another program left half-done is put back first, the file then as it
    // was before that change and its journal gone, and the reading leaves no
    // file of its own behind, also on a database in write-ahead mode. What
    // cannot be read is named with its cause and the way out.
    void reading_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("reading");
        // For Unreadable: what the reason says after the database's path.
        QTest::addColumn<QString>("why");
        using Reading = StoredSetup::Reading;
        QTest::newRow("set up") << u"set-up"_s << int(Reading::Complete) << QString();
        QTest::newRow("not set up") << u"not-set-up"_s << int(Reading::NotComplete) << QString();
        QTest::newRow("a change left half-written")
            << u"half-written"_s << int(Reading::NotComplete) << QString();
        QTest::newRow("write-ahead mode") << u"wal"_s << int(Reading::NotComplete) << QString();
        QTest::newRow("missing") << u"missing"_s << int(Reading::Unreadable)
                                 << u" does not exist. Nothing was changed. Put the program's "
                                    "database back at that name"_s;
        QTest::newRow("not a database")
            << u"not-a-database"_s << int(Reading::Unreadable)
            << u" is not a database of Quarn (file is not a database)."_s;
        QTest::newRow("another program's database")
            << u"other-tables"_s << int(Reading::Unreadable)
            << u" is not a database of Quarn (no such table: System_Parameters). Nothing was "
               "changed."_s;
        // SQLite's roll-back is a change to the file, and said to be one.
        QTest::newRow("another program's database, a change left half-written")
            << u"other-tables half-written"_s << int(Reading::Unreadable)
            << u" is not a database of Quarn (no such table: System_Parameters). SQLite put back "
               "the change that a program stopped in the middle of had left half-done ({journal}); "
               "nothing else was changed."_s;
        QTest::newRow("a change left half-written whose journal cannot be removed")
            << u"half-written journal stays"_s << int(Reading::Unreadable)
            << u" was left half-written by a program that stopped in the middle of a change; "
               "SQLite put that change back, but the account root may not remove its journal "
               "{journal} ("_s;
    }
    void reading()
    {
        QFETCH(QString, state);
        QFETCH(int, reading);
        QFETCH(QString, why);
        ProgramFolderFixture folder;
        folder.CreateDatabase();
        folder.WriteSettings();
        const QString database = folder.DatabasePath();
        if (state == u"set-up"_s)
            RunSql(database, "UPDATE System_Parameters SET SetupComplete=1");
        else if (state == u"wal"_s)
            RunSql(database, "PRAGMA journal_mode=WAL");
        else if (state == u"missing"_s)
            QVERIFY(QFile::remove(database));
        else if (state == u"not-a-database"_s)
            WriteFileContents(database, QByteArray(4096, 'x'));
        else if (state.startsWith(u"other-tables"_s))
            RunSql(database, "DROP TABLE System_Parameters");
        const QByteArray before = QFile::exists(database) ? Digest(database) : QByteArray();
        if (state.contains(u"half-written"_s)) {
            DatabaseWriter writer(database, DatabaseWriter::LeaveHalfWritten);
            QVERIFY(writer.KillMidTransaction());
            QVERIFY(QFile::exists(database + u"-journal"_s));
            QVERIFY(Digest(database) != before);
        }
        const QStringList files = QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden);
        // Nothing in the folder can be removed, the journal neither.
        const bool journalStays = state.endsWith(u"journal stays"_s);
        if (journalStays && !SetImmutable(folder.Path(), true))
            QSKIP("the file system here cannot make a folder unchangeable");
        const auto changeable = qScopeGuard([&] {
            if (journalStays)
                SetImmutable(folder.Path(), false);
        });

        const StoredSetup setup = ReadStoredSetup();
        QCOMPARE(int(setup.reading), reading);
        why.replace(u"{journal}"_s, database + u"-journal"_s);
        if (reading == int(StoredSetup::Reading::Unreadable))
            QVERIFY2(setup.why.contains(database + why), qPrintable(setup.why));
        else
            QVERIFY(setup.why.isEmpty());
        QCOMPARE(setup.halfDoneChangePutBack, state.contains(u"half-written"_s) && !journalStays);
        // Pages that were free when the change began are not put back: they
        // hold nothing (the dropped table's, here).
        if (QFile::exists(database) && state != u"other-tables half-written"_s)
            QCOMPARE(Digest(database), before);
        QStringList left = files;
        if (!journalStays)
            left.removeAll(u"Quarn.MDB-journal"_s);
        QCOMPARE(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden), left);
    }
};

QUARN_TEST_MAIN(tst_StoredSetupReading)
#include "tst_StoredSetupReading.moc"
