#pragma once

#include "foundation/AppError.h"
#include "store/Sql.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace Quarn {

class CDataBase;
class RecordSet;

// How a field is held and stored.
enum class FieldType {
    Text,  // QString; never Null in the object (a Null column reads as the default)
    Int16, // whole numbers, checked against their width when read
    Int32,
    Int64,
    Flag,     // bool; INTEGER 0/1, any non-zero reads true
    Date,     // QDate or Null; stored as "YYYY-MM-DD 00:00:00"
    DateTime, // QDateTime or Null; stored as "YYYY-MM-DD HH:MM:SS"
    Currency, // qint64 ten-thousandths
    Any,      // any value, Null included, stored as it stands
};

// When a setter counts a new value as a change.
enum class Comparison {
    Exact,
    NoCase, // a change of letter case alone is no change
    Never,  // the setter stores the value but never marks the record changed
};

// Which statements write the column.
enum class ColumnUse {
    Always,
    InsertOnly, // the usual key column: written once, then only in conditions
};

// How an empty text is written.
enum class EmptyText {
    Null,
    Quoted, // as ''
};

struct ColumnDefinition
{
    const char *Name;
    FieldType Type = FieldType::Text;
    Comparison Compare = Comparison::Exact;
    // The new-record value; an invalid QVariant gives the type's own (empty
    // text, 0, false, Null).
    QVariant Default = {};
    ColumnUse Use = ColumnUse::Always;
    EmptyText Empty = EmptyText::Null;
    // A text is cut to this many characters when written (0: no limit); the
    // object keeps it whole.
    int StoredLength = 0;
    // Makes the new-record value afresh at every reset (a new GUID for each
    // record), in place of Default.
    QVariant (*MakeDefault)() = nullptr;
    // A date or date-time column whose setter holds a text as it is given,
    // so that the rules of whoever set it decide what it means (an imported
    // date is read by the validation's own rules); a text that reads as a
    // date is stored as that date all the same.
    bool HoldsTextAsGiven = false;
};

// The column list of a record, checked against its column enum: the enum
// names the columns in the list's order and ends with ColumnCount, and
//     ColumnsOf<ColumnCount>({{.Name = "VRM"}, {.Name = "Reason"}})
// does not compile when the list has more or fewer columns than the enum, so
// a column added to one and not the other is caught by the build.
template<auto Count, std::size_t N>
std::vector<ColumnDefinition> ColumnsOf(const ColumnDefinition (&columns)[N])
{
    static_assert(N == static_cast<std::size_t>(Count),
                  "a record's column list and its column enum differ in length");
    return {std::begin(columns), std::end(columns)};
}

// Where a new row's key comes from.
enum class KeyRule {
    Given,                 // the caller sets it (an id from the server)
    FromKeyTable,          // always a new key from TKEYS
    FromKeyTableWhenEmpty, // from TKEYS unless the record already has one
};

// The INSERT, UPDATE and DELETE of a definition (StoredRecord.cpp).
struct RecordStatements;

// All a stored record class tells about its row. Every column is written
// with TmStamp after it, the row time stamp that guards updates and deletes.
// Columns are indexed by the record's column enum (ColumnsOf).
struct RecordDefinition
{
    const char *Table;
    int KeyColumn;
    KeyRule Keys;
    std::vector<ColumnDefinition> Columns;
    // The TKEYS name of the table, when it is not the table's own name.
    const char *KeyTable = nullptr;
    // The statements of the row, made from the above at the first save and
    // kept: every save runs one of the same few texts, each prepared once.
    mutable std::shared_ptr<RecordStatements> Statements = {};
    // The new-record values of the columns whose value is fixed, held as
    // their fields hold them, made at the first reset and shared by every
    // new record (those made afresh are filled in per record).
    mutable std::shared_ptr<const QList<QVariant>> FixedDefaults = {};
};

// A record kept twice, as the current copy and the copy last read, saved or
// accepted, each with its own IsDirty, IsNew, IsDeleted and time stamp. A
// record class declares its RecordDefinition and typed accessors over
// Field/SetField; loading a row, the change rules and the one guarded
// INSERT, UPDATE or DELETE of Apply are all here.
class StoredRecord
{
public:
    explicit StoredRecord(const RecordDefinition &definition);
    virtual ~StoredRecord();
    StoredRecord(const StoredRecord &) = default;
    StoredRecord &operator=(const StoredRecord &) = default;

    // The database the record loads from and saves to; a record that owns
    // other stored objects passes it on.
    virtual void SetDataSource(std::shared_ptr<CDataBase> dataSource);
    const std::shared_ptr<CDataBase> &DataSource() const { return m_dataSource; }

    virtual bool IsDirty() const { return m_current.IsDirty; }
    bool IsNew() const { return m_current.IsNew; }
    bool IsDeleted() const { return m_current.IsDeleted; }
    bool BeenApplied() const { return m_beenApplied; }
    // The row's time stamp as read or last written: text, or Null.
    QVariant OldTimeStamp() const { return m_current.OldTimeStamp; }
    void SetOldTimeStamp(const QVariant &timeStamp);
    // The value of the key column.
    QString Key() const;

    // The starting values just given count as no change.
    void EndSetDefaultsEdit();
    // An edit is accepted: the saved copy takes the current one.
    void EndEdit();
    // An edit is abandoned: the current copy takes the saved one back.
    void CancelEdit();

    // Fills the record from the current row of the recordset; with no row it
    // is left new, at its defaults.
    virtual void LoadByRecordSet(const RecordSet &recordSet);
    // Writes the record when it changed: an INSERT (a new key first, by the
    // definition's rule), an UPDATE or a DELETE, the last two only while the
    // row's TmStamp still holds the value read. The UPDATE leaves out the
    // columns the row already holds as they would be written, so the row
    // ends as a write of every column would leave it. Anything but exactly one row
    // touched, or an insert of a row another computer has just made, raises
    // "Concurrency prevented update."; the record then keeps its flags and
    // copies. A new record marked deleted writes nothing.
    virtual void Apply();
    // The key table the next Apply takes a new key from; empty when it
    // takes none.
    QString KeyTableOfNextApply() const;

    // The condition of every guarded UPDATE and DELETE of a row: its key,
    // and the time stamp it was read with (stamped: bound after the key) or
    // no time stamp at all, so that a row changed since it was read is left
    // alone.
    static Sql RowGuard(QLatin1StringView keyColumn, bool stamped);
    // The same guard as one condition that holds either way, for a write of
    // many rows at once: the key, then the time stamp read (Null for none)
    // are bound for each row.
    static Sql RowGuardCondition(QLatin1StringView keyColumn);
    // A value as a field of the type holds it: a whole number narrowed to
    // its size, a flag from a number or a text, a date from its stored form.
    // For reads that take a few columns of many rows without a record.
    static QVariant HeldAs(FieldType type, const QVariant &value);
    static AppError ConcurrencyError(std::source_location where = std::source_location::current());

protected:
    enum class RowAction { None, Insert, Update, Delete };

    const RecordDefinition &Definition() const { return *m_definition; }
    // The bound database; raises when none was given.
    CDataBase &Database() const;

    QVariant Field(int column) const { return m_current.Fields.at(column); }
    // The value last read, saved or accepted, for setters with rules of their own.
    QVariant SavedField(int column) const { return m_saved.Fields.at(column); }
    // The typed reads convert the held value in place: every field of every
    // exported row is read through them, and a copy of the value first costs
    // more than the conversion.
    QString TextField(int column) const
    {
        // A text field holds a QString: handed over without a conversion.
        const QVariant &value = m_current.Fields.at(column);
        if (value.metaType() == QMetaType::fromType<QString>())
            return *static_cast<const QString *>(value.constData());
        return value.toString();
    }
    qint16 Int16Field(int column) const
    {
        return static_cast<qint16>(m_current.Fields.at(column).toInt());
    }
    qint32 Int32Field(int column) const { return m_current.Fields.at(column).toInt(); }
    qint64 Int64Field(int column) const { return m_current.Fields.at(column).toLongLong(); }
    bool FlagField(int column) const { return m_current.Fields.at(column).toBool(); }
    // Stores the value in the current copy; a value that differs from the
    // saved copy, by the column's comparison, marks the record changed.
    void SetField(int column, const QVariant &value);

    void SetIsDeleted(bool deleted);
    void SetIsDirty(bool dirty) { m_current.IsDirty = dirty; }
    void SetIsNew(bool isNew) { m_current.IsNew = isNew; }
    void SetBeenApplied(bool applied) { m_beenApplied = applied; }

    // Every field at its default, new and clean, both copies alike.
    void ResetToDefaults();
    // A Load member: the first row the query selects, or the defaults.
    void LoadFirstRow(const Sql &query);

    // Hooks for classes that store a field otherwise than they hold it, or
    // whose save writes more than its own row. ToStorage hands back the held
    // value itself, or the stored form it made in `converted`: every field of
    // every row saved passes through it, and most are stored as held.
    virtual const QVariant &ToStorage(int column, const QVariant &value, QVariant &converted) const;
    virtual QVariant FromStorage(int column, const QVariant &stored) const;
    // A counter for the new key in place of the table's (-1: the table's).
    virtual qint32 KeyCounterOverride() const { return -1; }
    // Wrap the write and the two hooks below in a nesting level of its own.
    virtual bool SavesInOwnLevel() const { return false; }
    virtual void BeforeRowWrite(RowAction /*action*/) {}
    virtual void AfterRowWrite(RowAction /*action*/) {}

private:
    struct Copy
    {
        // Shared between the copies until one changes: a record read and
        // never edited holds its values once.
        QList<QVariant> Fields;
        bool IsDirty = false;
        bool IsNew = true;
        bool IsDeleted = false;
        QVariant OldTimeStamp;
    };

    RowAction PendingAction() const;
    void WriteRow(RowAction action, const QVariant &newStamp);
    void AssignNewKey(CDataBase &database);
    // The statement of an update or a delete of the row.
    Sql RowStatement(RowAction action, const QVariant &newStamp) const;
    // Inserts the row, its values bound straight from the fields; the rows
    // the insert added.
    int InsertRow(CDataBase &database, const QVariant &newStamp) const;
    void ForgetRow();
    // The column's value of the copy as the database stores it: the value
    // bound for it.
    QVariant StoredValue(int column, const Copy &copy) const;

    const RecordDefinition *m_definition;
    Copy m_current;
    Copy m_saved;
    bool m_beenApplied = false;
    std::shared_ptr<CDataBase> m_dataSource;
    // What the row holds in the database as far as this record knows: the
    // stored form of the saved copy (after its insert or update), or the
    // values its load read (a column the query did not select: not known).
    // The TmStamp guard makes sure the row is still so when an UPDATE leaves
    // out the columns it would not change.
    enum class RowKnown { Nothing, SavedCopy, Values };
    RowKnown m_rowKnown = RowKnown::Nothing;
    std::vector<std::optional<QVariant>> m_rowValues;
};

} // namespace Quarn
