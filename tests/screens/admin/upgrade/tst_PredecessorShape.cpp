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

QString Refusal(const PredecessorDatabase &database)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"OXA.MDB"_s);
    database.WriteSqlite(path);
    QString error;
    const auto opened = OpenLegacyDatabase(path, error);
    if (!opened)
        return u"not opened: "_s + error;
    return PredecessorShapeRefusal(*opened);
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

    void noSystemParameters()
    {
        PredecessorDatabase database;
        QCOMPARE(Refusal(database), u"its table System_Parameters has no row"_s);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_PredecessorShape)
#include "tst_PredecessorShape.moc"
