#include "store/StoredRecord.h"

#include "foundation/DateText.h"
#include "store/CDataBase.h"
#include "store/DatabaseError.h"
#include "store/RowBinder.h"
#include "store/Transaction.h"

#include <limits>
#include <unordered_map>

namespace Quarn {

namespace {

const QLatin1StringView TimeStampColumn("TmStamp");

bool IsNullable(FieldType type)
{
    return type == FieldType::Date || type == FieldType::DateTime || type == FieldType::Any;
}

QVariant TypeDefault(FieldType type)
{
    switch (type) {
    case FieldType::Text:
        return QString();
    case FieldType::Int16:
    case FieldType::Int32:
        return 0;
    case FieldType::Int64:
    case FieldType::Currency:
        return qint64(0);
    case FieldType::Flag:
        return false;
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::Any:
        break;
    }
    return {};
}

qint64 Narrowed(const QVariant &value, qint64 lowest, qint64 highest)
{
    const qint64 number = value.toLongLong();
    if (number < lowest || number > highest)
        throw AppError(6, QStringLiteral("Overflow"));
    return number;
}

// The value in the one form the field holds, so that copies compare alike.
QVariant Held(FieldType type, const QVariant &value)
{
    switch (type) {
    case FieldType::Text:
        return value.toString();
    case FieldType::Int16:
        return static_cast<int>(Narrowed(
            value, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
    case FieldType::Int32:
        return static_cast<int>(Narrowed(
            value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    case FieldType::Int64:
    case FieldType::Currency:
        return value.toLongLong();
    case FieldType::Flag:
        return value.typeId() == QMetaType::QString ? value.toBool() : value.toLongLong() != 0;
    case FieldType::Date:
        return SqlStorage::DateFromStorage(value);
    case FieldType::DateTime:
        return SqlStorage::DateTimeFromStorage(value);
    case FieldType::Any:
        break;
    }
    return value;
}

// A value read from a row, which the reader no longer needs: a text is
// moved into the field as it stands, the rest held as Held holds it.
QVariant HeldAsRead(FieldType type, QVariant &&value)
{
    if (type == FieldType::Text && value.typeId() == QMetaType::QString)
        return std::move(value);
    return Held(type, value);
}

// The new-record value of the column.
QVariant DefaultOf(const ColumnDefinition &column)
{
    if (column.MakeDefault)
        return Held(column.Type, column.MakeDefault());
    return column.Default.isValid() ? Held(column.Type, column.Default) : TypeDefault(column.Type);
}

bool Differ(const ColumnDefinition &column, const QVariant &current, const QVariant &saved)
{
    if (column.Compare == Comparison::Never)
        return false;
    if (current.isNull() || saved.isNull())
        return current.isNull() != saved.isNull();
    if (column.Type == FieldType::Text || column.Type == FieldType::Any) {
        const auto sensitivity =
            column.Compare == Comparison::NoCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (current.typeId() == QMetaType::QString || saved.typeId() == QMetaType::QString)
            return current.toString().compare(saved.toString(), sensitivity) != 0;
    }
    return current != saved;
}

} // namespace

// The row's statements, each a text of names and placeholders, made once
// per definition. UPDATE and DELETE change the row only while its TmStamp
// still holds the value read, which may be Null. An UPDATE sets the columns
// whose stored value changes: one statement for each set of them met.
struct RecordStatements
{
    struct Update
    {
        Sql stamped;
        Sql unstamped;
    };

    Sql table;
    // The TKEYS name its new keys are counted under.
    QString keyTable;
    Sql stampedGuard;
    Sql unstampedGuard;
    Sql insert;
    Sql remove;
    Sql removeUnstamped;
    std::unordered_map<std::vector<bool>, Update> updates;

    const Update &UpdateOf(const RecordDefinition &definition, const std::vector<bool> &written)
    {
        auto found = updates.find(written);
        if (found != updates.end())
            return found->second;
        Sql assignments;
        for (std::size_t index = 0; index < written.size(); ++index) {
            if (written[index])
                assignments += Sql::Name(QLatin1StringView(definition.Columns[index].Name)) + "="
                               + Sql::Placeholder() + ",";
        }
        const Sql update =
            "UPDATE " + table + " SET " + assignments + "TmStamp=" + Sql::Placeholder();
        return updates.emplace(written, Update{update + stampedGuard, update + unstampedGuard})
            .first->second;
    }
};

namespace {

std::shared_ptr<RecordStatements> MakeStatements(const RecordDefinition &definition)
{
    auto statements = std::make_shared<RecordStatements>();
    statements->table = Sql::Name(QLatin1StringView(definition.Table));
    statements->keyTable =
        QLatin1StringView(definition.KeyTable ? definition.KeyTable : definition.Table);
    Sql names;
    Sql values;
    for (const ColumnDefinition &column : definition.Columns) {
        names += Sql::Name(QLatin1StringView(column.Name)) + ",";
        values += Sql::Placeholder() + ",";
    }
    const QLatin1StringView key(
        definition.Columns.at(static_cast<std::size_t>(definition.KeyColumn)).Name);
    statements->stampedGuard = StoredRecord::RowGuard(key, true);
    statements->unstampedGuard = StoredRecord::RowGuard(key, false);
    statements->insert = "INSERT INTO " + statements->table + " (" + names + "TmStamp) VALUES ("
                         + values + Sql::Placeholder() + ")";
    const Sql remove = "DELETE FROM " + statements->table;
    statements->remove = remove + statements->stampedGuard;
    statements->removeUnstamped = remove + statements->unstampedGuard;
    return statements;
}

RecordStatements &StatementsOf(const RecordDefinition &definition)
{
    if (!definition.Statements)
        definition.Statements = MakeStatements(definition);
    return *definition.Statements;
}

// Whether binding the value leaves the stored one as it stands: both Null,
// both whole numbers of one value, or the same text (letter case counts),
// number or bytes. Anything else is written.
bool StoresAs(const QVariant &bound, const QVariant &stored)
{
    if (bound.isNull() || stored.isNull())
        return bound.isNull() && stored.isNull();
    const auto whole = [](const QVariant &value) {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::LongLong:
            return true;
        default:
            return false;
        }
    };
    if (whole(bound) || whole(stored))
        return whole(bound) && whole(stored) && bound.toLongLong() == stored.toLongLong();
    if (bound.typeId() != stored.typeId())
        return false;
    switch (bound.typeId()) {
    case QMetaType::QString:
        return bound.toString() == stored.toString();
    case QMetaType::Double:
        return bound.toDouble() == stored.toDouble();
    case QMetaType::QByteArray:
        return bound.toByteArray() == stored.toByteArray();
    default:
        return false;
    }
}

} // namespace

StoredRecord::StoredRecord(const RecordDefinition &definition)
    : m_definition(&definition)
{
    ResetToDefaults();
}

StoredRecord::~StoredRecord() = default;

Sql StoredRecord::RowGuard(QLatin1StringView keyColumn, bool stamped)
{
    return " WHERE " + Sql::Name(keyColumn) + "=" + Sql::Placeholder() + " AND TmStamp"
           + (stamped ? "=" + Sql::Placeholder() : Sql(" IS NULL"));
}

QVariant StoredRecord::HeldAs(FieldType type, const QVariant &value)
{
    return Held(type, value);
}

Sql StoredRecord::RowGuardCondition(QLatin1StringView keyColumn)
{
    // "IS" is "=" for a time stamp and "IS NULL" for none.
    return "(" + Sql::Name(keyColumn) + "=" + Sql::Placeholder() + " AND TmStamp IS "
           + Sql::Placeholder() + ")";
}

AppError StoredRecord::ConcurrencyError(std::source_location where)
{
    return AppError(
        AppErrorOffset::Concurrency, QStringLiteral("Concurrency prevented update."), {}, where);
}

void StoredRecord::SetDataSource(std::shared_ptr<CDataBase> dataSource)
{
    m_dataSource = std::move(dataSource);
}

CDataBase &StoredRecord::Database() const
{
    if (!m_dataSource)
        throw AppError(91,
                       QStringLiteral("Object variable or With block variable not set"),
                       QLatin1StringView(Definition().Table));
    return *m_dataSource;
}

QString StoredRecord::Key() const
{
    return TextField(Definition().KeyColumn);
}

void StoredRecord::SetField(int column, const QVariant &value)
{
    const ColumnDefinition &definition = Definition().Columns.at(column);
    m_current.Fields[column] = definition.HoldsTextAsGiven && value.typeId() == QMetaType::QString
                                   ? value
                                   : Held(definition.Type, value);
    // A record already changed stays so: its fields need no comparing.
    if (!m_current.IsDirty
        && Differ(definition, m_current.Fields.at(column), m_saved.Fields.at(column)))
        m_current.IsDirty = true;
}

void StoredRecord::SetIsDeleted(bool deleted)
{
    m_current.IsDeleted = deleted;
    if (deleted != m_saved.IsDeleted)
        m_current.IsDirty = true;
}

void StoredRecord::SetOldTimeStamp(const QVariant &timeStamp)
{
    // A stamp from elsewhere may guard a row other than the one known.
    ForgetRow();
    m_current.OldTimeStamp = timeStamp;
    const bool differs = timeStamp.isNull() || m_saved.OldTimeStamp.isNull()
                             ? timeStamp.isNull() != m_saved.OldTimeStamp.isNull()
                             : timeStamp.toString() != m_saved.OldTimeStamp.toString();
    if (differs)
        m_current.IsDirty = true;
}

void StoredRecord::EndSetDefaultsEdit()
{
    m_current.IsDirty = false;
    m_saved = m_current;
    m_beenApplied = false;
    if (m_rowKnown == RowKnown::SavedCopy)
        ForgetRow();
}

void StoredRecord::EndEdit()
{
    m_saved = m_current;
    m_beenApplied = true;
    // The saved copy no longer shows the row.
    if (m_rowKnown == RowKnown::SavedCopy)
        ForgetRow();
}

void StoredRecord::ForgetRow()
{
    m_rowKnown = RowKnown::Nothing;
    m_rowValues.clear();
}

void StoredRecord::CancelEdit()
{
    m_current = m_saved;
    m_beenApplied = false;
}

void StoredRecord::ResetToDefaults()
{
    const RecordDefinition &definition = Definition();
    const auto &definitions = definition.Columns;
    if (!definition.FixedDefaults) {
        QList<QVariant> fixed;
        fixed.reserve(static_cast<qsizetype>(definitions.size()));
        for (const ColumnDefinition &column : definitions)
            fixed.push_back(column.MakeDefault ? QVariant() : DefaultOf(column));
        definition.FixedDefaults = std::make_shared<const QList<QVariant>>(std::move(fixed));
    }
    m_current = Copy();
    m_current.Fields = *definition.FixedDefaults;
    for (std::size_t index = 0; index < definitions.size(); ++index) {
        if (definitions[index].MakeDefault)
            m_current.Fields[static_cast<qsizetype>(index)] = DefaultOf(definitions[index]);
    }
    m_saved = m_current;
    m_beenApplied = false;
    ForgetRow();
}

void StoredRecord::LoadByRecordSet(const RecordSet &recordSet)
{
    if (!recordSet.HasRow()) {
        ResetToDefaults();
        return;
    }
    const RecordDefinition &definition = Definition();
    const auto &definitions = definition.Columns;
    // Each field's column in the recordset, then that of TmStamp (-1: none),
    // found by the first record read from it.
    const std::vector<int> *columns = recordSet.KeptColumns(&definition);
    if (!columns) {
        std::vector<int> found(definitions.size() + 1);
        for (std::size_t index = 0; index < definitions.size(); ++index)
            found[index] = recordSet.ColumnIndex(QLatin1StringView(definitions[index].Name));
        found.back() = recordSet.ColumnIndex(TimeStampColumn);
        columns = &recordSet.KeepColumns(&definition, std::move(found));
    }
    const int timeStampColumn = columns->back();
    // Each value is read from the row once and moved, not copied, into the
    // field, and into what the row is known to hold; a default is made only
    // for a field the row leaves Null or lacks (a new GUID for every record
    // read would cost more than reading it). A value that cannot be held
    // leaves the record as it was, not knowing any row.
    // What is known of the row is overwritten in place, field by field, and
    // is known again only once every value is read.
    m_rowKnown = RowKnown::Nothing;
    // The new-record values held already, shared by every record: a query
    // that leaves out most columns (or rows with many Nulls) needs them for
    // every row. A value made afresh for each record is made here too.
    const QList<QVariant> *fixed = definition.FixedDefaults.get();
    const auto defaultOf = [fixed, &definitions](std::size_t index) {
        const ColumnDefinition &column = definitions[index];
        if (fixed && !column.MakeDefault)
            return fixed->at(static_cast<qsizetype>(index));
        return DefaultOf(column);
    };
    QList<QVariant> fields;
    fields.reserve(static_cast<qsizetype>(definitions.size()));
    m_rowValues.resize(definitions.size());
    for (std::size_t index = 0; index < definitions.size(); ++index) {
        const ColumnDefinition &column = definitions[index];
        const int at = (*columns)[index];
        if (at < 0) {
            fields.push_back(defaultOf(index));
            m_rowValues[index].reset();
            continue;
        }
        QVariant stored = recordSet.Value(at);
        // A recordset gives Null as the empty value, and nothing else as null.
        if (!stored.isValid() && !IsNullable(column.Type)) {
            fields.push_back(defaultOf(index));
            m_rowValues[index] = std::move(stored);
            continue;
        }
        fields.push_back(HeldAsRead(column.Type, FromStorage(static_cast<int>(index), stored)));
        m_rowValues[index] = std::move(stored);
    }
    m_current = Copy();
    m_current.Fields = std::move(fields);
    if (timeStampColumn >= 0)
        m_current.OldTimeStamp = recordSet.Value(timeStampColumn);
    m_current.IsNew = false;
    m_saved = m_current;
    m_beenApplied = false;
    m_rowKnown = RowKnown::Values;
}

void StoredRecord::LoadFirstRow(const Sql &query)
{
    CDataBase &database = Database();
    auto recordSet = database.OpenRecordSet(query);
    LoadByRecordSet(*recordSet);
    database.CloseRecordSet(recordSet);
}

const QVariant &
StoredRecord::ToStorage(int /*column*/, const QVariant &value, QVariant & /*converted*/) const
{
    return value;
}

QVariant StoredRecord::FromStorage(int /*column*/, const QVariant &stored) const
{
    return stored;
}

StoredRecord::RowAction StoredRecord::PendingAction() const
{
    if (m_current.IsNew)
        return m_current.IsDeleted ? RowAction::None : RowAction::Insert;
    return m_current.IsDeleted ? RowAction::Delete : RowAction::Update;
}

void StoredRecord::Apply()
{
    if (!IsDirty())
        return;
    const QVariant newStamp = CDataBase::MakeTimestampAfter(m_current.OldTimeStamp);
    const RowAction action = PendingAction();
    if (action != RowAction::None) {
        if (SavesInOwnLevel()) {
            Transaction level(Database());
            WriteRow(action, newStamp);
            level.Commit();
        } else {
            WriteRow(action, newStamp);
        }
        // Only a write that stands changes what the row is known to hold,
        // together with the time stamp that guards it: after an insert or an
        // update, the stored form of the copy saved below.
        m_current.OldTimeStamp = newStamp;
        ForgetRow();
        if (action != RowAction::Delete)
            m_rowKnown = RowKnown::SavedCopy;
    }
    m_current.IsDirty = false;
    m_current.IsNew = false;
    m_saved = m_current;
    m_beenApplied = true;
}

QString StoredRecord::KeyTableOfNextApply() const
{
    if (!IsDirty() || PendingAction() != RowAction::Insert)
        return {};
    const RecordDefinition &definition = Definition();
    if (definition.Keys == KeyRule::Given || KeyCounterOverride() >= 0)
        return {};
    if (definition.Keys == KeyRule::FromKeyTableWhenEmpty && !Key().isEmpty())
        return {};
    return StatementsOf(definition).keyTable;
}

void StoredRecord::WriteRow(RowAction action, const QVariant &newStamp)
{
    CDataBase &database = Database();
    if (action == RowAction::Insert)
        AssignNewKey(database);
    BeforeRowWrite(action);
    int changed = 0;
    try {
        changed = action == RowAction::Insert
                      ? InsertRow(database, newStamp)
                      : database.ExecuteUpdate(RowStatement(action, newStamp));
    } catch (const DatabaseError &error) {
        // Another computer inserted the same row between our read and now.
        if (action == RowAction::Insert && error.IsUniqueViolation())
            throw ConcurrencyError();
        throw;
    }
    if (changed != 1)
        throw ConcurrencyError();
    AfterRowWrite(action);
}

void StoredRecord::AssignNewKey(CDataBase &database)
{
    const RecordDefinition &definition = Definition();
    if (definition.Keys == KeyRule::Given)
        return;
    if (definition.Keys == KeyRule::FromKeyTableWhenEmpty && !Key().isEmpty())
        return;
    m_current.Fields[definition.KeyColumn] =
        database.KeyMaker().GenerateKey(StatementsOf(definition).keyTable, KeyCounterOverride());
}

namespace {

// Hands the value of a column, as the database stores it, to `out`: as
// Null, a whole number, a flag, a text, a date or a date and time in the
// storage form, or (for a column of any type) a value bound as it stands.
template<typename Out>
void PassStored(const ColumnDefinition &definition, const QVariant &value, Out &out)
{
    switch (definition.Type) {
    case FieldType::Text: {
        // A text that fits goes as it is held.
        if (value.typeId() == QMetaType::QString) {
            const auto &held = *static_cast<const QString *>(value.constData());
            if (!held.isEmpty()
                && (definition.StoredLength <= 0 || held.size() <= definition.StoredLength)) {
                out.Text(held);
                return;
            }
        }
        QString text = value.toString();
        if (definition.StoredLength > 0)
            text.truncate(definition.StoredLength);
        if (text.isEmpty() && definition.Empty == EmptyText::Null)
            out.Null();
        else
            out.Text(text);
        return;
    }
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
    case FieldType::Currency:
        out.Integer(value.toLongLong());
        return;
    case FieldType::Flag:
        out.Flag(value.toBool());
        return;
    case FieldType::Date:
    case FieldType::DateTime: {
        if (value.isNull()) {
            out.Null();
            return;
        }
        if (definition.Type == FieldType::Date && value.typeId() == QMetaType::QDate) {
            const auto &date = *static_cast<const QDate *>(value.constData());
            if (date.isValid()) {
                out.Date(date);
                return;
            }
        }
        const auto dateTime = DateFromValue(value);
        if (!dateTime)
            break; // text that was read as it stood goes back unchanged
        if (definition.Type == FieldType::Date)
            out.Date(dateTime->date());
        else
            out.DateTime(*dateTime);
        return;
    }
    case FieldType::Any:
        break;
    }
    const Sql stored = Sql::Value(value);
    if (stored.Values().isEmpty())
        out.Null();
    else
        out.Value(stored.Values().constFirst());
}

// Takes what PassStored hands over as the value bound for the column.
struct StoredVariant
{
    QVariant value;

    void Null() {}
    void Integer(qint64 number) { value = number; }
    void Flag(bool flag) { value = flag ? 1 : 0; }
    void Text(const QString &text) { value = text; }
    void Date(const QDate &date) { value = SqlStorage::DateText(date); }
    void DateTime(const QDateTime &dateTime) { value = SqlStorage::DateTimeText(dateTime); }
    void Value(const QVariant &bound) { value = bound; }
};

} // namespace

QVariant StoredRecord::StoredValue(int column, const Copy &copy) const
{
    StoredVariant stored;
    QVariant converted;
    PassStored(Definition().Columns.at(column),
               ToStorage(column, copy.Fields.at(column), converted),
               stored);
    return std::move(stored.value);
}

int StoredRecord::InsertRow(CDataBase &database, const QVariant &newStamp) const
{
    const RecordDefinition &definition = Definition();
    const auto &columns = definition.Columns;
    return database.ExecuteUpdate(StatementsOf(definition).insert, [&](RowBinder &row) {
        QVariant converted;
        for (int index = 0; index < static_cast<int>(columns.size()); ++index)
            PassStored(columns[static_cast<std::size_t>(index)],
                       ToStorage(index, m_current.Fields.at(index), converted),
                       row);
        row.Text(newStamp.toString());
    });
}

Sql StoredRecord::RowStatement(RowAction action, const QVariant &newStamp) const
{
    const RecordDefinition &definition = Definition();
    RecordStatements &statements = StatementsOf(definition);
    const auto &columns = definition.Columns;
    const bool unstamped = m_current.OldTimeStamp.isNull();
    QVariantList values;
    values.reserve(static_cast<qsizetype>(columns.size()) + 3);
    const auto addKeyCondition = [&] {
        values.append(Key());
        if (!unstamped)
            values.append(m_current.OldTimeStamp.toString());
    };
    switch (action) {
    case RowAction::Update: {
        // A column the row already holds as it would be written is left out,
        // so its indexes are not written again for nothing.
        std::vector<bool> written(columns.size(), false);
        for (std::size_t index = 0; index < columns.size(); ++index) {
            if (columns[index].Use == ColumnUse::InsertOnly)
                continue;
            const int column = static_cast<int>(index);
            QVariant value = StoredValue(column, m_current);
            const bool unchanged =
                (m_rowKnown == RowKnown::SavedCopy && StoresAs(value, StoredValue(column, m_saved)))
                || (m_rowKnown == RowKnown::Values && m_rowValues[index]
                    && StoresAs(value, *m_rowValues[index]));
            if (unchanged)
                continue;
            written[index] = true;
            values.append(std::move(value));
        }
        values.append(newStamp.toString());
        addKeyCondition();
        const RecordStatements::Update &update = statements.UpdateOf(definition, written);
        return (unstamped ? update.unstamped : update.stamped).WithValues(std::move(values));
    }
    case RowAction::Delete:
        addKeyCondition();
        return (unstamped ? statements.removeUnstamped : statements.remove)
            .WithValues(std::move(values));
    case RowAction::Insert: // bound straight from the fields: InsertRow
    case RowAction::None:
        break;
    }
    return {};
}

} // namespace Quarn
