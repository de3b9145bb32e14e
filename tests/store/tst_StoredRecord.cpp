/*
 * Checks how a stored record and a keyed collection of records behave against a real, freshly made
 * database. Two small record classes describe their tables through a static definition; one of
 * them is extended to write a second row and to fail on request, and a collection class loads and
 * saves groups of records. A helper struct creates the sample table, stores and reloads records,
 * and runs single-value queries, so a test can compare what an object claims with what the row
 * holds. The clock is frozen before each test, which makes time stamps predictable. Tests that
 * need a different stamp move the clock themselves.
 */
#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "TestMain.h"
#include "platform/Clock.h"
#include "store/CDataBase.h"
#include "store/KeyedCollection.h"
#include "store/StoredRecord.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// A record class as every stored record is written: its table, key, columns
// and accessors, nothing else.
class Sample : public StoredRecord
{
public:
    // The enumerators are used as positions in the column list of Definition(), so both must stay
    // in the same order. A column added to one without the other would make the accessors read and
    // write the wrong field.
    enum Column {
        IdColumn,
        NameColumn,
        CodeColumn,
        TallyColumn,
        ActiveColumn,
        SeenColumn,
        ColumnCount
    };

    static const RecordDefinition &Definition()
    {
        // A function-local static is built once, on first use, and lives until the program ends,
        // so records can refer to it whatever their own lifetime.
        static const RecordDefinition definition{
            "SAMPLE",
            IdColumn,
            KeyRule::FromKeyTable,
            ColumnsOf<ColumnCount>({
                {.Name = "Id", .Use = ColumnUse::InsertOnly},
                {.Name = "Name"},
                {.Name = "Code", .Compare = Comparison::NoCase},
                {.Name = "Tally", .Type = FieldType::Int16},
                {.Name = "Active", .Type = FieldType::Flag, .Default = true},
                {.Name = "Seen", .Type = FieldType::DateTime},
            })};
        return definition;
    }

    Sample()
        : StoredRecord(Definition())
    {}

    QString ID() const { return TextField(IdColumn); }
    void SetID(const QString &value) { SetField(IdColumn, value); }
    QString Name() const { return TextField(NameColumn); }
    void SetName(const QString &value) { SetField(NameColumn, value); }
    QString Code() const { return TextField(CodeColumn); }
    void SetCode(const QString &value) { SetField(CodeColumn, value); }
    qint16 Tally() const { return Int16Field(TallyColumn); }
    void SetTally(qint16 value) { SetField(TallyColumn, value); }
    bool Active() const { return FlagField(ActiveColumn); }
    void SetActive(bool value) { SetField(ActiveColumn, value); }
    // Handed out as a QVariant rather than a QDateTime so that a column without a date stays a
    // null that callers can test for.
    QVariant Seen() const { return Field(SeenColumn); }
    void SetSeen(const QVariant &value) { SetField(SeenColumn, value); }
    using StoredRecord::SetIsDeleted;

    // When no row matches, the record simply stays new and clean instead of throwing. The Id
    // column collates without case, so "sa0001" finds SA0001.
    void Load(const QString &id) { LoadFirstRow("SELECT * FROM SAMPLE WHERE Id=" + Sql::Text(id)); }
};

// A record with a column of every kind, keyed by the caller.
class Forms : public StoredRecord
{
public:
    static const RecordDefinition &Definition()
    {
        // There is no enum here: the tests address these columns by number, 0 for Id up to 9 for
        // Anything. Inserting a column in the middle shifts those numbers, the lists of test
        // values and the quote() queries.
        static const RecordDefinition definition{
            "FORMS",
            0,
            KeyRule::Given,
            {
                {.Name = "Id"},
                {.Name = "Plain"},
                {.Name = "Quoted", .Empty = EmptyText::Quoted},
                {.Name = "Short", .StoredLength = 3},
                {.Name = "Number", .Type = FieldType::Int32},
                {.Name = "Amount", .Type = FieldType::Currency},
                {.Name = "Flag", .Type = FieldType::Flag},
                {.Name = "Day", .Type = FieldType::Date, .HoldsTextAsGiven = true},
                {.Name = "Moment", .Type = FieldType::DateTime},
                {.Name = "Anything", .Type = FieldType::Any},
            }};
        return definition;
    }

    Forms()
        : StoredRecord(Definition())
    {}

    using StoredRecord::SetField;

    void Load(const QString &id) { LoadFirstRow("SELECT * FROM FORMS WHERE Id=" + Sql::Text(id)); }
};

// A record whose save writes a row of another table too, as a user writes its
// links: both in one level of its own.
class SampleWithNote : public Sample
{
public:
    // Makes the hook throw after the record's own row has been inserted, so a test can see whether
    // that insert is undone.
    bool refuseNote = false;
    // Does the same for an update. It can be switched off again to let a second Apply() of the
    // same object succeed.
    bool refuseUpdate = false;

protected:
    // The row and its note have to succeed or fail together, so the save asks for a level of its
    // own around both writes.
    bool SavesInOwnLevel() const override { return true; }
    // Runs once the record's row has been written but before Apply() has finished, so an exception
    // from here makes the whole save fail.
    void AfterRowWrite(RowAction action) override
    {
        if (action == RowAction::Update && refuseUpdate)
            throw AppError(AppErrorBase, u"update refused"_s);
        // The note belongs to the insert alone; an update or a delete leaves TKEYS as it is.
        if (action != RowAction::Insert)
            return;
        if (refuseNote)
            throw AppError(AppErrorBase, u"note refused"_s);
        // The key has been drawn by this point, so ID() gives the final one: the first sample
        // writes NOTE-SA0001.
        Database().Execute("INSERT INTO TKEYS (TABLENAME) VALUES (" + Sql::Text(u"NOTE-"_s + ID())
                           + ")");
    }
};

class Samples : public KeyedCollection<Sample>
{
public:
    // The order by Id fixes the positions, which the tests rely on when they ask for Item(1) or
    // Item(2).
    void Load() { LoadBySQL("SELECT * FROM SAMPLE ORDER BY Id"); }
    void LoadByName(const QString &name)
    {
        // The helper supplies the comparison as well as the value, which is why no operator stands
        // after Name. A star in the name works as a wildcard, while a percent sign or an
        // underscore is matched as itself.
        LoadBySQL("SELECT * FROM SAMPLE WHERE Name" + Sql::TextOrNullWhere(name) + " ORDER BY Id");
    }

protected:
    // New records are held under a temporary key until their insert.
    void PrepareForAdd(Sample &sample) override
    {
        // A record that already has a key keeps it, including a temporary one from an earlier add.
        // Adding the same new object twice therefore meets its own key and is refused.
        if (sample.IsNew() && sample.ID().isEmpty())
            sample.SetID(u"NEW"_s + QString::number(Count() + 1));
    }
};

// The fresh database with the sample table; names are unique so that a test
// can make a save fail part-way, and a tally must not be negative.
struct SampleDatabase
{
    SampleDatabase()
        : database(fresh.Connect())
    {
        // The key row makes the first key SA0001: prefix SA, then the value 1 padded with zeros to
        // a total length of 6. Name and Code both collate without case in the table, although the
        // record class compares Name exactly.
        database->RunScript(u"CREATE TABLE SAMPLE (Id TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, "
                            u"Name TEXT COLLATE NOCASE UNIQUE, Code TEXT COLLATE NOCASE, "
                            u"Tally INTEGER CHECK (Tally >= 0), Active INTEGER, Seen TEXT, "
                            u"TmStamp TEXT);"
                            u"INSERT INTO TKEYS (TABLENAME, PREFIX, KEYLENGTH, KEYVALUE) "
                            u"VALUES ('SAMPLE', 'SA', 6, 1);"_s);
    }

    // Inserts a sample and returns the same object after its save, so it already carries its key
    // and stamp. Names must differ between calls by more than letter case, or the UNIQUE
    // constraint refuses the row.
    std::shared_ptr<Sample> Stored(const QString &name, const QString &code = u"c"_s)
    {
        auto sample = std::make_shared<Sample>();
        sample->SetDataSource(database);
        sample->SetName(name);
        sample->SetCode(code);
        sample->Apply();
        return sample;
    }

    // Reads the row into a new object, so a test sees what is stored and not what another object
    // still holds. An unknown id gives back a record that is still new.
    std::shared_ptr<Sample> Loaded(const QString &id)
    {
        auto sample = std::make_shared<Sample>();
        sample->SetDataSource(database);
        sample->Load(id);
        return sample;
    }

    QVariant Scalar(const Sql &query) { return QueryValue(*database, query); }

    int RowCount() { return Scalar("SELECT COUNT(*) FROM SAMPLE").toInt(); }
    // KEYVALUE is the number the next insert will use: 1 in an empty table, 2 after one stored
    // sample. Tests read it to see whether a key was used up or given back.
    int NextKeyValue()
    {
        return Scalar("SELECT KEYVALUE FROM TKEYS WHERE TABLENAME='SAMPLE'").toInt();
    }

    // Must be declared before the connection: members are initialised in declaration order and the
    // constructor calls fresh.Connect(). Destruction runs in reverse, so the connection is
    // released first.
    FreshDatabase fresh;
    std::shared_ptr<CDataBase> database;
};

} // namespace

class tst_StoredRecord : public QObject
{
    Q_OBJECT

private slots:
    // The half second is deliberate: it shows up in the stamp as hundredths.
    void init() { Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0, 0, 500))); }
    // Without the reset the frozen time would carry over into whatever runs next in this process.
    void cleanup() { Clock::Reset(); }

    void newRecordIsInsertedUnderANewKey()
    {
        SampleDatabase data;
        Sample sample;
        // Active is true without having been set because the definition gives it that default, and
        // a default does not count as a change.
        QVERIFY(sample.IsNew() && !sample.IsDirty() && sample.Active());
        QVERIFY(sample.Seen().isNull());
        sample.SetDataSource(data.database);
        sample.SetName(u"First"_s);
        sample.SetSeen(QDateTime(QDate(2016, 5, 1), QTime(9, 30)));
        QVERIFY(sample.IsDirty());
        sample.Apply();
        QCOMPARE(sample.ID(), QStringLiteral("SA0001"));
        QVERIFY(!sample.IsNew() && !sample.IsDirty() && sample.BeenApplied());
        // The stamp is the date followed by the seconds since midnight: 13:00:00.500 is 13 * 3600
        // = 46800 seconds plus 50 hundredths.
        QCOMPARE(sample.OldTimeStamp().toString(), QStringLiteral("20160520:46800.50"));
        QCOMPARE(data.NextKeyValue(), 2);

        auto loaded = data.Loaded(u"sa0001"_s);
        QCOMPARE(loaded->Name(), QStringLiteral("First"));
        QCOMPARE(loaded->Seen().toDateTime(), QDateTime(QDate(2016, 5, 1), QTime(9, 30)));
        QCOMPARE(loaded->OldTimeStamp(), sample.OldTimeStamp());
        QVERIFY(!loaded->IsNew() && !loaded->IsDirty() && !loaded->BeenApplied());
    }

    // Each row sets one column of a stored sample holding Smith, ab, 7, true and no date, and says
    // whether that counts as a change. Name is compared exactly, so "smith" makes the record
    // dirty; Code ignores case, so "AB" over "ab" does not.
    void setterRules_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("dirty");
        QTest::newRow("same-text") << int(Sample::NameColumn) << QVariant(u"Smith"_s) << false;
        QTest::newRow("exact-text-case") << int(Sample::NameColumn) << QVariant(u"smith"_s) << true;
        QTest::newRow("nocase-text-case") << int(Sample::CodeColumn) << QVariant(u"AB"_s) << false;
        QTest::newRow("nocase-text-other") << int(Sample::CodeColumn) << QVariant(u"AC"_s) << true;
        QTest::newRow("same-number") << int(Sample::TallyColumn) << QVariant(7) << false;
        QTest::newRow("other-number") << int(Sample::TallyColumn) << QVariant(8) << true;
        QTest::newRow("same-flag") << int(Sample::ActiveColumn) << QVariant(true) << false;
        QTest::newRow("null-date-stays-null") << int(Sample::SeenColumn) << QVariant() << false;
        QTest::newRow("null-date-gets-one")
            << int(Sample::SeenColumn) << QVariant(QDateTime(QDate(2016, 1, 1), QTime(0, 0)))
            << true;
    }
    void setterRules()
    {
        QFETCH(int, column);
        QFETCH(QVariant, value);
        QFETCH(bool, dirty);
        SampleDatabase data;
        auto stored = data.Stored(u"Smith"_s, u"ab"_s);
        // Stored() takes no tally, so it is added by a second save before the record under test is
        // loaded.
        stored->SetTally(7);
        stored->Apply();
        auto sample = data.Loaded(stored->ID());
        const QVariant stampBefore = sample->OldTimeStamp();
        switch (column) {
        case Sample::NameColumn:
            sample->SetName(value.toString());
            break;
        case Sample::CodeColumn:
            sample->SetCode(value.toString());
            break;
        case Sample::TallyColumn:
            sample->SetTally(static_cast<qint16>(value.toInt()));
            break;
        case Sample::ActiveColumn:
            sample->SetActive(value.toBool());
            break;
        // The data rows name no other column than Seen for this branch. The value is passed on as
        // a QVariant because one row needs a null.
        default:
            sample->SetSeen(value);
            break;
        }
        QCOMPARE(sample->IsDirty(), dirty);
        // A day later, a write would leave a plainly different stamp. An unchanged stamp therefore
        // shows that Apply() skipped a record that was not dirty.
        Clock::SetNow(QDateTime(QDate(2016, 5, 21), QTime(8, 0)));
        sample->Apply();
        QCOMPARE(sample->BeenApplied(), dirty);
        QCOMPARE(sample->OldTimeStamp() != stampBefore, dirty);
        QCOMPARE(data.Loaded(stored->ID())->OldTimeStamp(), sample->OldTimeStamp());
    }

    void childRowsAreSavedWithTheRecordOrNotAtAll()
    {
        SampleDatabase data;
        SampleWithNote saved;
        saved.SetDataSource(data.database);
        saved.SetName(u"With note"_s);
        saved.Apply();
        QCOMPARE(data.Scalar("SELECT COUNT(*) FROM TKEYS WHERE TABLENAME='NOTE-SA0001'").toInt(),
                 1);

        // Inside a caller's transaction a refused child ends the whole of it.
        data.database->BeginTrans();
        // This row draws key 2 inside the caller's transaction. It is there to be lost: once the
        // refused child has ended the transaction, both the row and the drawn key must be gone.
        data.Stored(u"Caller's own work"_s);
        SampleWithNote refused;
        refused.SetDataSource(data.database);
        refused.SetName(u"Without note"_s);
        refused.refuseNote = true;
        QVERIFY_THROWS_EXCEPTION(AppError, refused.Apply());
        // The failed save must leave the object as it was before: still new, still dirty and
        // without a stamp, since no row stands behind it.
        QVERIFY(refused.IsNew() && refused.IsDirty() && !refused.BeenApplied());
        QVERIFY(refused.OldTimeStamp().isNull());
        // Closes the caller's level, but nothing is left to commit. One row remains from the first
        // save, and the next key value is back at 2.
        data.database->CommitTrans();
        QCOMPARE(data.RowCount(), 1);
        QCOMPARE(data.NextKeyValue(), 2);
    }

    // The first Apply() writes Name and Tally and is then refused, so the row goes back to its old
    // values. The record must not take those two columns as stored: the retry changes Code alone,
    // yet has to write all three.
    void anUpdateThatFailsIsWrittenAgainInFull()
    {
        SampleDatabase data;
        const QString id = data.Stored(u"Before"_s, u"code"_s)->ID();
        SampleWithNote record;
        record.SetDataSource(data.database);
        record.Load(id);
        record.SetName(u"After"_s);
        record.SetTally(3);
        record.refuseUpdate = true;
        QVERIFY_THROWS_EXCEPTION(AppError, record.Apply());
        QCOMPARE(data.Loaded(id)->Name(), QStringLiteral("Before"));
        record.refuseUpdate = false;
        record.SetCode(u"recode"_s);
        record.Apply();
        const auto stored = data.Loaded(id);
        QCOMPARE(stored->Name(), QStringLiteral("After"));
        QCOMPARE(stored->Tally(), 3);
        QCOMPARE(stored->Code(), QStringLiteral("recode"));
    }

    // EndEdit() accepts the new name into the object without writing it. If accepting also cleared
    // the dirty mark, the following Apply() would skip the row and the name would be lost.
    void anEditAcceptedBeforeItsSaveIsStillWritten()
    {
        SampleDatabase data;
        auto sample = data.Stored(u"Inserted"_s);
        sample->SetName(u"Accepted"_s);
        sample->EndEdit();
        QVERIFY(sample->IsDirty());
        sample->Apply();
        QCOMPARE(data.Loaded(sample->ID())->Name(), QStringLiteral("Accepted"));
    }

    // Setting the old name again does not take the dirty mark back. CancelEdit() does, because it
    // returns to the state as loaded, the mark included.
    void changingBackDoesNotCleanTheRecord()
    {
        SampleDatabase data;
        auto sample = data.Loaded(data.Stored(u"Smith"_s)->ID());
        sample->SetName(u"Jones"_s);
        sample->SetName(u"Smith"_s);
        QVERIFY(sample->IsDirty());
        sample->CancelEdit();
        QVERIFY(!sample->IsDirty());
        QCOMPARE(sample->Name(), QStringLiteral("Smith"));
    }

    // Follows the copy that CancelEdit() goes back to, without a data source since nothing is
    // saved. EndSetDefaultsEdit() makes the current values a clean starting point; EndEdit() makes
    // them the new point of return but keeps the record dirty.
    void editCopies()
    {
        Sample sample;
        sample.SetName(u"Default"_s);
        sample.EndSetDefaultsEdit();
        QVERIFY(!sample.IsDirty() && sample.IsNew() && !sample.BeenApplied());
        sample.SetName(u"Edited"_s);
        sample.EndEdit();
        QVERIFY(sample.BeenApplied() && sample.IsDirty());
        sample.SetName(u"Abandoned"_s);
        sample.CancelEdit();
        // The cancel returns to the last accepted name, not to the default set before it. The
        // record stays dirty because the accepted name has still not been stored.
        QCOMPARE(sample.Name(), QStringLiteral("Edited"));
        QVERIFY(!sample.BeenApplied() && sample.IsDirty());
    }

    void nullColumnsReadAsDefaults()
    {
        SampleDatabase data;
        // Inserted by plain SQL to get a row no record would write: all columns but the key are
        // null, the stamp too.
        data.database->Execute("INSERT INTO SAMPLE (Id) VALUES ('X1')");
        auto sample = data.Loaded(u"X1"_s);
        QVERIFY(!sample->IsNew());
        QCOMPARE(sample->Name(), QString());
        // A null flag takes the default from the definition, which is true for Active, not false.
        QVERIFY(sample->Active());
        QVERIFY(sample->Seen().isNull());
        QVERIFY(sample->OldTimeStamp().isNull());

        // A row that came without a stamp is still updated under its guard.
        sample->SetName(u"Named"_s);
        sample->Apply();
        QCOMPARE(data.Loaded(u"X1"_s)->Name(), QStringLiteral("Named"));

        auto missing = data.Loaded(u"NOPE"_s);
        QVERIFY(missing->IsNew() && !missing->IsDirty());
    }

    void concurrencyBetweenTwoObjectsOfOneRow_data()
    {
        QTest::addColumn<bool>("secondDeletes");
        QTest::newRow("update") << false;
        QTest::newRow("delete") << true;
    }
    void concurrencyBetweenTwoObjectsOfOneRow()
    {
        QFETCH(bool, secondDeletes);
        SampleDatabase data;
        const QString id = data.Stored(u"Shared"_s)->ID();
        // Both objects read the row before either saves, so they start from the same stamp. The
        // clock stands still throughout, so the second save has to be refused without any time
        // having passed.
        auto first = data.Loaded(id);
        auto second = data.Loaded(id);
        // Both saves within the same hundredth of a second as the insert.
        first->SetName(u"First wins"_s);
        first->Apply();
        if (secondDeletes)
            second->SetIsDeleted(true);
        else
            second->SetName(u"Second loses"_s);
        const QVariant readStamp = second->OldTimeStamp();
        ExpectAppError([&] { second->Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       u"Concurrency prevented update."_s);
        // A refused save leaves the second object with its pending change and the stamp it read,
        // and the first object's name stays in the row.
        QVERIFY(second->IsDirty() && !second->IsNew() && !second->BeenApplied());
        QCOMPARE(second->OldTimeStamp(), readStamp);
        QCOMPARE(data.Loaded(id)->Name(), QStringLiteral("First wins"));
        // The failed Apply() must also have closed the transaction it opened; a leftover one would
        // take in later work on this connection.
        QVERIFY(!data.database->IsInTransaction());
    }

    void deletedRecordLeavesNoRow()
    {
        SampleDatabase data;
        auto sample = data.Loaded(data.Stored(u"Gone"_s)->ID());
        sample->SetIsDeleted(true);
        sample->Apply();
        QCOMPARE(data.RowCount(), 0);
        // After the delete the object keeps its deleted mark but has nothing left to save, so it
        // is neither dirty nor new.
        QVERIFY(sample->IsDeleted() && !sample->IsDirty() && !sample->IsNew());
    }

    // There is no row to delete, so Apply() just settles the object's state. The key value stays
    // at 1, which shows that no key was drawn for a record that is not inserted.
    void newRecordMarkedDeletedWritesNothing()
    {
        SampleDatabase data;
        Sample sample;
        sample.SetDataSource(data.database);
        sample.SetName(u"Never"_s);
        sample.SetIsDeleted(true);
        sample.Apply();
        QVERIFY(!sample.IsNew() && !sample.IsDirty());
        QCOMPARE(data.RowCount(), 0);
        QCOMPARE(data.NextKeyValue(), 1);
    }

    // The values fill columns 1 to 9 of Forms in order, and the expected text is the row as
    // quote() prints it, joined by bars. Short shows its stored length of 3: "abcdef" becomes
    // 'abc'.
    void everyKindIsStoredInItsForm_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("stored");
        QTest::newRow("values") << QVariantList{u"a'b"_s,
                                                u"q"_s,
                                                u"abcdef"_s,
                                                42,
                                                qint64(-12345),
                                                true,
                                                QDate(2016, 5, 20),
                                                QDateTime(QDate(2016, 5, 20), QTime(13, 45, 7)),
                                                2.5}
                                << "'a''b'|'q'|'abc'|42|-12345|1|'2016-05-20 00:00:00'|"
                                   "'2016-05-20 13:45:07'|2.5";
        // An empty text is stored as NULL, except in Quoted, whose definition asks for ''. Zero
        // and false stay 0, and an empty QVariant gives NULL.
        QTest::newRow("empty") << QVariantList{u""_s, u""_s, u""_s, 0, 0, false, {}, {}, {}}
                               << "NULL|''|NULL|0|0|0|NULL|NULL|NULL";
        // Day holds text as given when it is not read as a date: "20160520" stays as it is, while
        // "20/05/2016" in the next row is turned into the stored date form.
        QTest::newRow("texts")
            << QVariantList{u"x"_s, u"y"_s, u"z"_s, 1, 1, false, u"20160520"_s, {}, u"t"_s}
            << "'x'|'y'|'z'|1|1|0|'20160520'|NULL|'t'";
        QTest::newRow("readable-texts")
            << QVariantList{u"x"_s,
                            u"y"_s,
                            u"z"_s,
                            1,
                            1,
                            false,
                            u"20/05/2016"_s,
                            u"20/05/2016 08:09:10"_s,
                            true}
            << "'x'|'y'|'z'|1|1|0|'2016-05-20 00:00:00'|'2016-05-20 08:09:10'|1";
        // Years below 1000 are padded to four digits, as in 0020-03-04, which keeps the stored
        // texts in date order when they are compared as text.
        QTest::newRow("early-years") << QVariantList{u"x"_s,
                                                     u"y"_s,
                                                     u"z"_s,
                                                     1,
                                                     1,
                                                     false,
                                                     QDate(999, 1, 2),
                                                     QDateTime(QDate(20, 3, 4), QTime(5, 6, 7)),
                                                     QDate(2016, 5, 20)}
                                     << "'x'|'y'|'z'|1|1|0|'0999-01-02 00:00:00'|'0020-03-04 "
                                        "05:06:07'|'2016-05-20 00:00:00'";
    }
    void everyKindIsStoredInItsForm()
    {
        QFETCH(QVariantList, values);
        QFETCH(QString, stored);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // Anything is declared without a type, so SQLite applies no conversion there and the test
        // sees the value just as the record wrote it.
        database->RunScript(u"CREATE TABLE FORMS (Id TEXT, Plain TEXT, Quoted TEXT, Short TEXT, "
                            u"Number INTEGER, Amount INTEGER, Flag INTEGER, Day TEXT, Moment TEXT, "
                            u"Anything, TmStamp TEXT)"_s);
        Forms forms;
        forms.SetDataSource(database);
        forms.SetField(0, u"F1"_s);
        // Column 0 is the key and is set above, so value 0 belongs to column 1.
        for (int column = 1; column <= values.size(); ++column)
            forms.SetField(column, values.at(column - 1));
        forms.Apply();
        // quote() shows the storage class as well as the value: text comes in quotes, numbers bare
        // and a null as NULL. A plain select would not tell '42' from 42.
        const Sql row = "SELECT quote(Plain)||'|'||quote(Quoted)||'|'||quote(Short)||'|'||"
                        "quote(Number)||'|'||quote(Amount)||'|'||quote(Flag)||'|'||quote(Day)"
                        "||'|'||quote(Moment)||'|'||quote(Anything) FROM FORMS";
        QCOMPARE(QueryValue(*database, row).toString(), stored);
    }

    // Rows inserted one after another through one statement keep their own
    // texts, whether a text is longer than any before it (its room is made
    // for the next row), shorter, empty or beyond ASCII.
    void insertsInARowKeepTheirOwnTexts()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->RunScript(u"CREATE TABLE FORMS (Id TEXT, Plain TEXT, Quoted TEXT, Short TEXT, "
                            u"Number INTEGER, Amount INTEGER, Flag INTEGER, Day TEXT, Moment TEXT, "
                            u"Anything, TmStamp TEXT)"_s);
        const QStringList texts{u"a"_s,
                                QString(1000, u'x'),
                                u"bc"_s,
                                u""_s,
                                QString::fromUtf8("Zoë Ørsted ").repeated(300),
                                QString(5000, u'y') + u"€"_s,
                                u"d"_s};
        database->BeginTrans();
        for (qsizetype index = 0; index < texts.size(); ++index) {
            Forms forms;
            forms.SetDataSource(database);
            forms.SetField(0, u"F"_s + QString::number(index));
            forms.SetField(1, texts.at(index));
            // Quoted gets the list in reverse, so the two columns change length differently from
            // row to row. Row F1 pairs 1000 characters with 5001, and F3, the middle one, is empty
            // in both.
            forms.SetField(2, texts.at(texts.size() - 1 - index));
            forms.SetField(9, texts.at(index));
            forms.Apply();
        }
        database->CommitTrans();
        // A null reads back as an empty string here, so this comparison cannot tell NULL from ''.
        // The two counts at the end of the test do that.
        const auto stored = [&database](const char *column, qsizetype index) {
            return QueryValue(*database,
                              "SELECT " + Sql::Name(QLatin1StringView(column))
                                  + " FROM FORMS WHERE Id="
                                  + Sql::Text(u"F"_s + QString::number(index)))
                .toString();
        };
        for (qsizetype index = 0; index < texts.size(); ++index) {
            QCOMPARE(stored("Plain", index), texts.at(index));
            QCOMPARE(stored("Quoted", index), texts.at(texts.size() - 1 - index));
            QCOMPARE(stored("Anything", index), texts.at(index));
        }
        // F3 is the one row with an empty text in both columns: Plain stores it as NULL, Quoted as
        // ''.
        QCOMPARE(QueryValue(*database, "SELECT COUNT(*) FROM FORMS WHERE Plain IS NULL").toInt(),
                 1);
        QCOMPARE(QueryValue(*database, "SELECT COUNT(*) FROM FORMS WHERE Quoted=''").toInt(), 1);
    }

    // An update of one column leaves the row as a write of every column
    // would: what was read in another form is stored in its own form.
    void anUpdateStoresEveryColumnInItsForm_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("updated");
        QTest::newRow("in-their-forms")
            << "'p','q','abc',42,7,1,'2016-05-20 00:00:00','2016-05-20 13:45:07','t'"
            << "'changed'|'q'|'abc'|42|7|1|'2016-05-20 00:00:00'|'2016-05-20 13:45:07'|'t'";
        // Changing Plain alone also puts the rest in order: the null Quoted becomes '', 'abcdef'
        // is cut to 'abc', the flag 5 becomes 1, Day loses its 09:30 and Moment is rewritten from
        // its day-first form. The null in Anything stays null.
        QTest::newRow("in-other-forms")
            << "'p',NULL,'abcdef','42',7.0,5,'2016-05-20 09:30:00','20/05/2016 13:45:07',NULL"
            << "'changed'|''|'abc'|42|7|1|'2016-05-20 00:00:00'|'2016-05-20 13:45:07'|NULL";
        QTest::newRow("empty-texts-and-letter-case") << "'p','','','0',0,0,NULL,NULL,'T'"
                                                     << "'changed'|''|NULL|0|0|0|NULL|NULL|'T'";
    }
    void anUpdateStoresEveryColumnInItsForm()
    {
        QFETCH(QString, stored);
        QFETCH(QString, updated);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // The values are inserted by position, so the data rows must follow the table's column
        // order. The last one, 'stamp', is not a real time stamp, yet the update has to accept it
        // as the stamp that was read.
        database->RunScript(u"CREATE TABLE FORMS (Id TEXT, Plain TEXT, Quoted TEXT, Short TEXT, "
                            u"Number INTEGER, Amount INTEGER, Flag INTEGER, Day TEXT, Moment TEXT, "
                            u"Anything, TmStamp TEXT); INSERT INTO FORMS VALUES ('F1', "_s
                            + stored + u", 'stamp')"_s);
        Forms forms;
        forms.SetDataSource(database);
        forms.Load(u"F1"_s);
        QVERIFY(!forms.IsNew());
        forms.SetField(1, u"changed"_s);
        forms.Apply();
        const Sql row = "SELECT quote(Plain)||'|'||quote(Quoted)||'|'||quote(Short)||'|'||"
                        "quote(Number)||'|'||quote(Amount)||'|'||quote(Flag)||'|'||quote(Day)"
                        "||'|'||quote(Moment)||'|'||quote(Anything) FROM FORMS";
        QCOMPARE(QueryValue(*database, row).toString(), updated);
    }

    // Texts with a meaning in SQL or in a search pattern must come back unchanged from an insert,
    // an update and a search.
    void outsideValuesRoundTripUnchanged_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quote") << "O'Neill";
        QTest::newRow("percent") << "100% sure";
        QTest::newRow("underscore") << "A_B";
        QTest::newRow("star") << "AB*";
        QTest::newRow("statement") << "x'); DELETE FROM SAMPLE; --";
        QTest::newRow("non-latin") << QString::fromUtf8("Zoë Ørsted");
    }
    void outsideValuesRoundTripUnchanged()
    {
        QFETCH(QString, value);
        SampleDatabase data;
        data.Stored(u"Decoy A B"_s);
        // If the percent sign in "100% sure" worked as a wildcard, the search would find this row
        // as well, and the count of 1 below would fail.
        data.Stored(u"100 sure"_s);
        auto inserted = data.Stored(value, value);
        QCOMPARE(data.Loaded(inserted->ID())->Name(), value);
        QCOMPARE(data.Loaded(inserted->ID())->Code(), value);

        auto updated = data.Stored(u"placeholder"_s);
        // The value is doubled because Name is unique and the plain value is already taken by the
        // inserted row.
        updated->SetName(value + value);
        updated->Apply();
        QCOMPARE(data.Loaded(updated->ID())->Name(), value + value);

        Samples found;
        found.SetDataSource(data.database);
        found.LoadByName(value);
        if (!value.contains(QLatin1Char('*'))) {
            QCOMPARE(found.Count(), 1);
            QCOMPARE(found.Item(1)->ID(), inserted->ID());
        } else {
            // The star keeps its meaning of "anything from here".
            QCOMPARE(found.Count(), 2);
            QCOMPARE(found.Item(1)->Name(), QStringLiteral("AB*"));
            QCOMPARE(found.Item(2)->Name(), QStringLiteral("AB*AB*"));
            // With a star on both sides the B may stand anywhere, so "Decoy A B" joins the two,
            // while "100 sure" has no B.
            found.LoadByName(u"*B*"_s);
            QCOMPARE(found.Count(), 3);
        }
        // Two decoys, the inserted row and the updated one: the value that contains a DELETE
        // statement was stored as text and removed nothing.
        QCOMPARE(data.RowCount(), 4);
    }

    void collectionKeysAndPositions()
    {
        SampleDatabase data;
        data.Stored(u"One"_s);
        data.Stored(u"Two"_s);
        Samples samples;
        samples.SetDataSource(data.database);
        samples.Load();
        QCOMPARE(samples.Count(), 2);
        // Keys are looked up without regard to case, and positions count from 1, so Exists(0) is
        // false.
        QCOMPARE(samples.Item(u"sa0002"_s)->Name(), QStringLiteral("Two"));
        QCOMPARE(samples.Item(1)->Name(), QStringLiteral("One"));
        QVERIFY(samples.Exists(u"SA0001"_s) && !samples.Exists(u"SA0009"_s));
        QVERIFY(samples.Exists(2) && !samples.Exists(3) && !samples.Exists(0));
        QVERIFY_THROWS_EXCEPTION(AppError, samples.Item(u"SA0009"_s));
        QVERIFY_THROWS_EXCEPTION(AppError, samples.Item(3));
        // This is a different object from the one held, but its key is the same, and the key
        // decides.
        QVERIFY_THROWS_EXCEPTION(AppError, samples.Add(data.Loaded(u"SA0001"_s)));
        // Removing an unknown key or position does nothing, whereas Item() throws for both.
        samples.Remove(u"SA0009"_s);
        samples.Remove(7);
        QCOMPARE(samples.Count(), 2);
        samples.Remove(u"Sa0001"_s);
        // Positions close up after a removal: Two moves from 2 to 1.
        QCOMPARE(samples.Item(1)->Name(), QStringLiteral("Two"));
        QStringList names;
        for (const auto &sample : samples)
            names << sample->Name();
        QCOMPARE(names, QStringList{u"Two"_s});
    }

    void collectionSavesDeletionsFirst()
    {
        SampleDatabase data;
        data.Stored(u"Taken"_s);
        Samples samples;
        samples.SetDataSource(data.database);
        samples.Load();
        // The mark deletes nothing yet; the row and the item stay until the collection's Apply().
        samples.Item(1)->SetIsDeleted(true);
        // Takes the name the deletion frees: it can only be saved after it.
        auto newcomer = std::make_shared<Sample>();
        newcomer->SetName(u"Taken"_s);
        newcomer->SetCode(u"new"_s);
        samples.Add(newcomer);
        auto neverStored = std::make_shared<Sample>();
        neverStored->SetName(u"Never"_s);
        neverStored->SetIsDeleted(true);
        samples.Add(neverStored);
        // The first add gave this object a temporary key, which it keeps, so the second add finds
        // that key in use.
        QVERIFY_THROWS_EXCEPTION(AppError, samples.Add(neverStored));

        samples.Apply();
        // The deleted record and the one that was never stored both leave the collection, so the
        // newcomer moves up to position 1.
        QCOMPARE(samples.Count(), 1);
        QCOMPARE(samples.Item(1)->Code(), QStringLiteral("new"));
        QCOMPARE(data.RowCount(), 1);
        QCOMPARE(data.Scalar("SELECT Code FROM SAMPLE WHERE Name='Taken'").toString(),
                 QStringLiteral("new"));
        QVERIFY(!samples.IsDirty());
    }

    void failedCollectionSaveLeavesNoRow()
    {
        SampleDatabase data;
        data.Stored(u"Old"_s);
        Samples samples;
        samples.SetDataSource(data.database);
        samples.Load();
        samples.Item(1)->SetIsDeleted(true);
        for (const QString &name : {u"Good"_s, u"Bad"_s, u"Late"_s}) {
            auto sample = std::make_shared<Sample>();
            sample->SetName(name);
            // A tally of -1 breaks the table's CHECK, so Bad fails in the database itself, with
            // the deletion of Old and the insert of Good to be undone.
            sample->SetTally(name == u"Bad"_s ? -1 : 1);
            samples.Add(sample);
        }
        QVERIFY_THROWS_EXCEPTION(AppError, samples.Apply());
        QVERIFY(!data.database->IsInTransaction());
        QCOMPARE(data.RowCount(), 1);
        QCOMPARE(data.Scalar("SELECT Name FROM SAMPLE").toString(), QStringLiteral("Old"));
        // Only Old's key counts as used: a key drawn during the failed save is given back with the
        // rollback.
        QCOMPARE(data.NextKeyValue(), 2);
    }

    void collectionSaveRefusedByAnotherComputerLeavesNoRow()
    {
        SampleDatabase data;
        data.Stored(u"A"_s);
        data.Stored(u"B"_s);
        Samples samples;
        samples.SetDataSource(data.database);
        samples.Load();
        auto elsewhere = data.Loaded(u"SA0002"_s);
        // The record is read through the first connection but saved through a second one to the
        // same database, as another computer would do.
        elsewhere->SetDataSource(data.fresh.Connect());
        elsewhere->SetCode(u"changed elsewhere"_s);
        Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(14, 0)));
        elsewhere->Apply();

        // Nobody else touched this row, so its own update would be accepted. It has to be undone
        // because the second row is refused, which is why SA0001 must still be named A.
        samples.Item(1)->SetName(u"A2"_s);
        samples.Item(2)->SetName(u"B2"_s);
        try {
            samples.Apply();
            QFAIL("the second row changed elsewhere");
        } catch (const AppError &error) {
            QCOMPARE(error.Number(), AppErrorNumber(AppErrorOffset::Concurrency));
        }
        QCOMPARE(data.Scalar("SELECT Name FROM SAMPLE WHERE Id='SA0001'").toString(),
                 QStringLiteral("A"));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included below, after
// the class definition.
QUARN_TEST_GUILESS_MAIN(tst_StoredRecord)
#include "tst_StoredRecord.moc"
