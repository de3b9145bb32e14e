#include "store/StoredRecord.h"

#include "foundation/DateText.h"
#include "store/CDataBase.h"
#include "store/DatabaseError.h"
#include "store/Transaction.h"

#include <limits>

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

StoredRecord::StoredRecord(const RecordDefinition &definition)
    : m_definition(&definition)
{
    ResetToDefaults();
}

StoredRecord::~StoredRecord() = default;

AppError StoredRecord::ConcurrencyError()
{
    return AppError(AppErrorOffset::Concurrency, QStringLiteral("Concurrency prevented update."));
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
    if (Differ(definition, m_current.Fields[column], m_saved.Fields[column]))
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
}

void StoredRecord::EndEdit()
{
    m_saved = m_current;
    m_beenApplied = true;
}

void StoredRecord::CancelEdit()
{
    m_current = m_saved;
    m_beenApplied = false;
}

void StoredRecord::ResetToDefaults()
{
    m_current = Copy();
    for (const ColumnDefinition &column : Definition().Columns) {
        if (column.MakeDefault)
            m_current.Fields.push_back(Held(column.Type, column.MakeDefault()));
        else
            m_current.Fields.push_back(column.Default.isValid() ? Held(column.Type, column.Default)
                                                                : TypeDefault(column.Type));
    }
    m_saved = m_current;
    m_beenApplied = false;
}

void StoredRecord::LoadByRecordSet(const RecordSet &recordSet)
{
    ResetToDefaults();
    if (recordSet.HasRow()) {
        const auto &columns = Definition().Columns;
        for (int index = 0; index < static_cast<int>(columns.size()); ++index) {
            const ColumnDefinition &column = columns[static_cast<std::size_t>(index)];
            const QLatin1StringView name(column.Name);
            if (!recordSet.HasColumn(name))
                continue;
            const QVariant stored = recordSet.Value(name);
            if (stored.isNull() && !IsNullable(column.Type))
                continue;
            m_current.Fields[index] = Held(column.Type, FromStorage(index, stored));
        }
        if (recordSet.HasColumn(TimeStampColumn))
            m_current.OldTimeStamp = recordSet.Value(TimeStampColumn);
        m_current.IsNew = false;
    }
    m_saved = m_current;
}

void StoredRecord::LoadFirstRow(const Sql &query)
{
    CDataBase &database = Database();
    auto recordSet = database.OpenRecordSet(query);
    LoadByRecordSet(*recordSet);
    database.CloseRecordSet(recordSet);
}

QVariant StoredRecord::ToStorage(int /*column*/, const QVariant &value) const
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
        m_current.OldTimeStamp = newStamp;
    }
    m_current.IsDirty = false;
    m_current.IsNew = false;
    m_saved = m_current;
    m_beenApplied = true;
}

void StoredRecord::WriteRow(RowAction action, const QVariant &newStamp)
{
    CDataBase &database = Database();
    if (action == RowAction::Insert)
        AssignNewKey(database);
    BeforeRowWrite(action);
    int changed = 0;
    try {
        changed = database.ExecuteUpdate(RowStatement(action, newStamp));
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
    const QString table =
        QLatin1StringView(definition.KeyTable ? definition.KeyTable : definition.Table);
    m_current.Fields[definition.KeyColumn] =
        database.KeyMaker().GenerateKey(table, KeyCounterOverride());
}

Sql StoredRecord::ColumnValue(int column) const
{
    const ColumnDefinition &definition = Definition().Columns.at(column);
    const QVariant value = ToStorage(column, m_current.Fields.at(column));
    switch (definition.Type) {
    case FieldType::Text: {
        QString text = value.toString();
        if (definition.StoredLength > 0)
            text.truncate(definition.StoredLength);
        return definition.Empty == EmptyText::Null ? Sql::TextOrNull(text) : Sql::Text(text);
    }
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
        return Sql::Integer(value.toLongLong());
    case FieldType::Flag:
        return Sql::Flag(value.toBool());
    case FieldType::Currency:
        return Sql::Currency(value.toLongLong());
    case FieldType::Date:
        // Text that was read as it stood, not as a date, goes back unchanged.
        return value.isNull() || DateFromValue(value) ? Sql::Date(value) : Sql::Value(value);
    case FieldType::DateTime:
        return value.isNull() || DateFromValue(value) ? Sql::DateTime(value) : Sql::Value(value);
    case FieldType::Any:
        break;
    }
    return Sql::Value(value);
}

Sql StoredRecord::KeyCondition() const
{
    const RecordDefinition &definition = Definition();
    return " WHERE "
           + Sql::Name(QLatin1StringView(definition.Columns.at(definition.KeyColumn).Name)) + "="
           + Sql::Text(Key()) + " AND TmStamp" + Sql::TimeStampWhere(m_current.OldTimeStamp);
}

Sql StoredRecord::RowStatement(RowAction action, const QVariant &newStamp) const
{
    const RecordDefinition &definition = Definition();
    const Sql table = Sql::Name(QLatin1StringView(definition.Table));
    const auto &columns = definition.Columns;
    switch (action) {
    case RowAction::Insert: {
        Sql names;
        Sql values;
        for (int index = 0; index < static_cast<int>(columns.size()); ++index) {
            names +=
                Sql::Name(QLatin1StringView(columns[static_cast<std::size_t>(index)].Name)) + ",";
            values += ColumnValue(index) + ",";
        }
        return "INSERT INTO " + table + " (" + names + "TmStamp) VALUES (" + values
               + Sql::TimeStamp(newStamp) + ")";
    }
    case RowAction::Update: {
        Sql assignments;
        for (int index = 0; index < static_cast<int>(columns.size()); ++index) {
            const ColumnDefinition &column = columns[static_cast<std::size_t>(index)];
            if (column.Use == ColumnUse::InsertOnly)
                continue;
            assignments +=
                Sql::Name(QLatin1StringView(column.Name)) + "=" + ColumnValue(index) + ",";
        }
        return "UPDATE " + table + " SET " + assignments + "TmStamp=" + Sql::TimeStamp(newStamp)
               + KeyCondition();
    }
    case RowAction::Delete:
        return "DELETE FROM " + table + KeyCondition();
    case RowAction::None:
        break;
    }
    return {};
}

} // namespace Quarn
