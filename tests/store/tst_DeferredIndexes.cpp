#include "FreshDatabase.h"
#include "TestMain.h"
#include "store/CDataBase.h"
#include "store/DatabaseError.h"
#include "store/DeferredIndexes.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// Each index of the table with its definition, by name.
QStringList Indexes(CDataBase &database, const QString &table)
{
    return QueryColumn(database,
                       "SELECT name || ': ' || IFNULL(sql, '(key)') FROM sqlite_master "
                       "WHERE type = 'index' AND tbl_name = "
                           + Sql::Text(table) + " ORDER BY name");
}

void CreatePlates(CDataBase &database)
{
    database.RunScript(u"CREATE TABLE Plates (Id TEXT PRIMARY KEY, Vrm TEXT, Colour TEXT);"
                       "CREATE UNIQUE INDEX Plates_Vrm ON Plates (Vrm);"
                       "CREATE INDEX Plates_Colour ON Plates (Colour) WHERE Colour IS NOT NULL;"_s);
}

void AddPlate(CDataBase &database, const QString &id, const QString &vrm, const QString &colour)
{
    database.Execute("INSERT INTO Plates (Id, Vrm, Colour) VALUES (" + Sql::Text(id) + ", "
                     + Sql::Text(vrm) + ", " + Sql::Text(colour) + ")");
}

} // namespace

class tst_DeferredIndexes : public QObject
{
    Q_OBJECT

private slots:
    // Only the index that allows repeated values is dropped: a repeated
    // number plate is still refused at its own row. The index comes back as
    // it was defined and holds the rows added meanwhile.
    void onlyIndexesOfRepeatedValuesAreSetAside()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        CreatePlates(*database);
        const QStringList before = Indexes(*database, u"Plates"_s);
        const QVariant cacheSize = QueryValue(*database, "PRAGMA cache_size");
        database->BeginTrans();
        DeferredIndexes deferred(*database, {u"Plates"_s});
        QCOMPARE(Indexes(*database, u"Plates"_s),
                 QStringList({u"Plates_Vrm: CREATE UNIQUE INDEX Plates_Vrm ON Plates (Vrm)"_s,
                              u"sqlite_autoindex_Plates_1: (key)"_s}));
        AddPlate(*database, u"1"_s, u"AB12CDE"_s, u"BLUE"_s);
        AddPlate(*database, u"2"_s, u"XY34ZZZ"_s, u"RED"_s);
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 AddPlate(*database, u"3"_s, u"AB12CDE"_s, u"GREEN"_s));
        deferred.Rebuild();
        database->CommitTrans();
        QCOMPARE(Indexes(*database, u"Plates"_s), before);
        QCOMPARE(QueryValue(*database, "PRAGMA cache_size"), cacheSize);
        QCOMPARE(QueryValue(*database,
                            "SELECT Id FROM Plates INDEXED BY Plates_Colour "
                            "WHERE Colour = 'RED' AND Colour IS NOT NULL"),
                 QVariant(u"2"_s));
        QCOMPARE(QueryValue(*database, "PRAGMA integrity_check"), QVariant(u"ok"_s));
    }

    // Named, only those indexes are set aside; the others are kept up to
    // date row by row, with the connection's page cache as it was.
    void onlyTheNamedIndexesAreSetAside()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        CreatePlates(*database);
        database->RunScript(u"CREATE INDEX Plates_Id_Colour ON Plates (Id, Colour);"_s);
        const QStringList before = Indexes(*database, u"Plates"_s);
        const QVariant cacheSize = QueryValue(*database, "PRAGMA cache_size");
        database->BeginTrans();
        DeferredIndexes deferred(*database, {u"Plates"_s}, {u"plates_colour"_s});
        QCOMPARE(Indexes(*database, u"Plates"_s).size(), before.size() - 1);
        QVERIFY(!Indexes(*database, u"Plates"_s).join(u' ').contains(u"Plates_Colour:"_s));
        QCOMPARE(QueryValue(*database, "PRAGMA cache_size"), cacheSize);
        AddPlate(*database, u"1"_s, u"AB12CDE"_s, u"BLUE"_s);
        deferred.Rebuild();
        database->CommitTrans();
        QCOMPARE(Indexes(*database, u"Plates"_s), before);
        QCOMPARE(QueryValue(*database, "PRAGMA integrity_check"), QVariant(u"ok"_s));
    }

    // Rolled back before they are made again, the shipped tables keep every
    // index they had, and the connection its page cache.
    void aRollbackBringsThemBack()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        const QStringList tables{u"VQ3_Enquiries"_s, u"VQ7_Responses"_s};
        const QStringList enquiries = Indexes(*database, tables[0]);
        const QStringList responses = Indexes(*database, tables[1]);
        QVERIFY(enquiries.size() > 1 && responses.size() > 1);
        const QVariant cacheSize = QueryValue(*database, "PRAGMA cache_size");
        database->BeginTrans();
        {
            DeferredIndexes deferred(*database, tables);
            QCOMPARE(Indexes(*database, tables[0]).size(), 1);
            QCOMPARE(Indexes(*database, tables[1]).size(), 1);
        }
        database->Rollback();
        QCOMPARE(QueryValue(*database, "PRAGMA cache_size"), cacheSize);
        QCOMPARE(Indexes(*database, tables[0]), enquiries);
        QCOMPARE(Indexes(*database, tables[1]), responses);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_DeferredIndexes)
#include "tst_DeferredIndexes.moc"
