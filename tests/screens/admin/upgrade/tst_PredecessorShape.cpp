#include "FreshDatabase.h"
#include "PredecessorDatabase.h"
#include "TestMain.h"
#include "platform/LegacyDatabase.h"
#include "screens/admin/upgrade/PredecessorShape.h"

#include <QTemporaryDir>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The predecessor the tests start from: every table and column, and the
// row of System_Parameters.
PredecessorDatabase Whole()
{
    PredecessorDatabase database;
    database.Add(u"System_Parameters"_s, {{u"Party_Code"_s, u"PARTY01"_s}});
    return database;
}

// The installation as shipped, holding no key of its own yet.
CDataBase &ShippedInstallation()
{
    static const FreshDatabase shipped;
    static const std::shared_ptr<CDataBase> connection = shipped.Connect();
    return *connection;
}

QString Refusal(const PredecessorDatabase &database,
                CDataBase &installation = ShippedInstallation())
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"OXA.MDB"_s);
    database.WriteSqlite(path);
    QString error;
    const auto opened = OpenLegacyDatabase(path, error);
    if (!opened)
        return u"not opened: "_s + error;
    return PredecessorShapeRefusal(*opened, installation);
}

} // namespace

class tst_PredecessorShape : public QObject
{
    Q_OBJECT

private slots:
    // The tests' predecessor has exactly the columns the check asks for, so
    // that every test of the migration also shows that it reads no other.
    void shapeIsWhatTheMigrationTestsWrite()
    {
        const PredecessorDatabase database;
        QStringList written;
        for (const JetTable &table : database.Tables()) {
            for (const JetColumn &column : table.Columns)
                written << table.Name + u"."_s + column.Name;
        }
        QStringList checked;
        for (const PredecessorTableShape &table : PredecessorShape()) {
            for (const QString &column : table.Columns)
                checked << table.Name + u"."_s + column;
        }
        written.sort();
        checked.sort();
        QCOMPARE(checked, written);
        QCOMPARE(Refusal(Whole()), QString());
    }

    // Each column the take-over reads, missing (here its name damaged),
    // refuses the file by its table and name: the migration would stop at
    // it, or log an error for every row.
    void missingColumn_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        for (const PredecessorTableShape &table : PredecessorShape()) {
            for (const QString &column : table.Columns)
                QTest::newRow(qPrintable(table.Name + u"."_s + column)) << table.Name << column;
        }
    }
    void missingColumn()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        PredecessorDatabase database = Whole();
        database.RenameColumn(table, column, u"X"_s + column.mid(1));
        QCOMPARE(Refusal(database), u"its table "_s + table + u" has no column "_s + column);
    }

    // The numbers that become keys: two rows with one number are refused;
    // a null, negative or non-number takes its key from the counter and
    // counts for nothing; 57 and 57.0 are one key.
    void keyNumbers_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariantList>("numbers");
        QTest::addColumn<QString>("repeated");
        const QVariantList apart{1, 2, QVariant(), QVariant(), -1, -1, u"x"_s, u"x"_s, 0};
        for (const auto &[table, column] : {std::pair{u"transmission_log"_s, u"Log_Sequence"_s},
                                            std::pair{u"vq3_enquiries"_s, u"Line_Reference"_s},
                                            std::pair{u"vq7_Responses"_s, u"Line_Reference"_s}}) {
            QTest::newRow(qPrintable(table + u"-apart"_s)) << table << column << apart << QString();
            QTest::newRow(qPrintable(table + u"-repeated"_s))
                << table << column << QVariantList{5, 7, 5} << u"5"_s;
        }
        QTest::newRow("same-number-as-fraction")
            << u"vq7_Responses"_s << u"Line_Reference"_s << QVariantList{57, 57.0} << u"57"_s;
        QTest::newRow("repeated-nought")
            << u"vq3_enquiries"_s << u"Line_Reference"_s << QVariantList{0, 0} << u"0"_s;
        // Oxa listed some responses twice for export: harmless.
        QTest::newRow("waiting-export-listed-twice")
            << u"Export_Responses"_s << u"Line_Reference"_s << QVariantList{5, 5} << QString();
    }
    void keyNumbers()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QVariantList, numbers);
        QFETCH(QString, repeated);
        PredecessorDatabase database = Whole();
        for (const QVariant &number : numbers)
            database.Add(table, {{column, number}});
        QCOMPARE(Refusal(database),
                 repeated.isEmpty() ? QString()
                                    : u"its table "_s + table + u" holds the "_s + column + u" "_s
                                          + repeated + u" in more than one row"_s);
    }

    // The numbers become keys beside the installation's own (a set-up
    // wizard's Connect step writes log lines L000000001 on) and set the
    // counter the keys to come are made from: a key the installation holds
    // already, or a number that leaves the counter too little room, the rows
    // without a number (keys after the highest) counted, is refused by
    // table, column and number or key.
    void keysBesideTheInstallation_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariantList>("numbers");
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QString>("refusal");
        const QString holdsAlready =
            u", which this installation's Transmission_Log holds already: OXA can be taken over "
            "only into a Quarn database whose Transmission_Log holds none of the keys its "
            "numbers become"_s;
        const QStringList connectRun{u"L000000001"_s, u"L000000002"_s, u"L000000003"_s};
        QTest::newRow("log-meets-connect-run")
            << u"transmission_log"_s << u"Log_Sequence"_s << QVariantList{3, 7, 9} << connectRun
            << u"its table transmission_log holds the Log_Sequence 3, whose key would be "
               "L000000003"_s
                   + holdsAlready;
        QTest::newRow("log-above-connect-run")
            << u"transmission_log"_s << u"Log_Sequence"_s << QVariantList{4, 9, QVariant()}
            << connectRun << QString();
        QTest::newRow("numberless-meets")
            << u"transmission_log"_s << u"Log_Sequence"_s << QVariantList{QVariant(), 1}
            << QStringList{u"L000000002"_s}
            << u"its table transmission_log holds a row without a Log_Sequence, whose key "
               "would be L000000002"_s
                   + holdsAlready;
        const QString tooLarge =
            u", too large for a key of Quarn, whose keys to come must still fit above it (at "
            "most 1073741823)"_s;
        QTest::newRow("largest-long")
            << u"vq7_Responses"_s << u"Line_Reference"_s << QVariantList{2147483647, 5}
            << QStringList()
            << u"its table vq7_Responses holds the Line_Reference 2147483647"_s + tooLarge;
        QTest::newRow("beside-numberless")
            << u"vq7_Responses"_s << u"Line_Reference"_s << QVariantList{QVariant(), 2147483646}
            << QStringList()
            << u"its table vq7_Responses holds the Line_Reference 2147483646"_s + tooLarge;
        QTest::newRow("counter-left-at-the-top")
            << u"vq3_enquiries"_s << u"Line_Reference"_s << QVariantList{2147483645}
            << QStringList()
            << u"its table vq3_enquiries holds the Line_Reference 2147483645"_s + tooLarge;
        QTest::newRow("largest-taken") << u"vq3_enquiries"_s << u"Line_Reference"_s
                                       << QVariantList{1073741823} << QStringList() << QString();
        QTest::newRow("numberless-past-the-largest")
            << u"vq3_enquiries"_s << u"Line_Reference"_s
            << QVariantList{1073741822, u"x"_s, QVariant()} << QStringList()
            << u"its table vq3_enquiries holds rows without a Line_Reference, whose keys would "
               "go past 1073741823 (from 1073741823), too far for a key of Quarn, whose keys "
               "to come must still fit above them"_s;
    }
    void keysBesideTheInstallation()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QVariantList, numbers);
        QFETCH(QStringList, held);
        QFETCH(QString, refusal);
        PredecessorDatabase database = Whole();
        for (const QVariant &number : numbers)
            database.Add(table, {{column, number}});
        const FreshDatabase fresh;
        const std::shared_ptr<CDataBase> installation = fresh.Connect();
        for (const QString &key : held)
            installation->Execute(Sql("INSERT INTO Transmission_Log (LogId) VALUES (")
                                  + Sql::Text(key) + Sql(")"));
        QCOMPARE(Refusal(database, *installation), refusal);
    }

    void noSystemParameters()
    {
        PredecessorDatabase database;
        QCOMPARE(Refusal(database), u"its table System_Parameters has no row"_s);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_PredecessorShape)
#include "tst_PredecessorShape.moc"
