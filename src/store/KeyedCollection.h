#pragma once

#include "foundation/AppError.h"
#include "foundation/CollectionErrors.h"
#include "foundation/Utils.h"
#include "store/CDataBase.h"
#include "store/SimpleDBkeyMaker.h"
#include "store/Transaction.h"

#include <QScopeGuard>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

namespace Quarn {

// Records in the order they were added, each under a text key compared
// without regard to case, reached by key or 1-based position. Record is a
// StoredRecord; a list class adds its own loads and finds and, where its
// records are keyed otherwise than by their key column, KeyOf and
// PrepareForAdd.
template<class Record>
class KeyedCollection
{
public:
    using Pointer = std::shared_ptr<Record>;

    virtual ~KeyedCollection() = default;

    void SetDataSource(std::shared_ptr<CDataBase> dataSource)
    {
        m_dataSource = std::move(dataSource);
    }
    const std::shared_ptr<CDataBase> &DataSource() const { return m_dataSource; }

    bool IsDirty() const
    {
        return std::any_of(
            m_items.begin(), m_items.end(), [](const Pointer &r) { return r->IsDirty(); });
    }
    bool IsNew() const
    {
        return std::any_of(
            m_items.begin(), m_items.end(), [](const Pointer &r) { return r->IsNew(); });
    }

    // NewEnum: for (const auto &record : list).
    auto begin() const { return m_items.cbegin(); }
    auto end() const { return m_items.cend(); }

    qsizetype Count() const { return static_cast<qsizetype>(m_items.size()); }

    Pointer Item(const QString &key) const
    {
        const auto found = m_byKey.find(CaseKey(key));
        if (found == m_byKey.end())
            throw CollectionKeyError();
        return found->second;
    }
    Pointer Item(qsizetype position) const
    {
        if (position < 1 || position > Count())
            throw CollectionPositionError();
        return m_items[static_cast<std::size_t>(position - 1)];
    }
    // An empty list (often a black-list) answers without making a key.
    bool Exists(const QString &key) const
    {
        return !m_byKey.empty() && m_byKey.contains(CaseKey(key));
    }
    bool Exists(qsizetype position) const { return position >= 1 && position <= Count(); }

    // The first record in list order that passes the test; nothing when none
    // does. The Find members of the lists are made of it.
    template<class Test>
    Pointer FindFirst(Test test) const
    {
        const auto found = std::find_if(
            m_items.begin(), m_items.end(), [&](const Pointer &r) { return test(*r); });
        return found == m_items.end() ? nullptr : *found;
    }

    void Clear()
    {
        m_items.clear();
        m_keys.clear();
        m_byKey.clear();
        m_lastTemporaryNumber = 0;
        ItemsCleared();
    }
    // Room for this many records without growing, for a caller that fills
    // the list in batches of a known size.
    void Reserve(qsizetype count)
    {
        m_items.reserve(static_cast<std::size_t>(count));
        m_keys.reserve(static_cast<std::size_t>(count));
        m_byKey.reserve(static_cast<std::size_t>(count));
        ItemsReserved(count);
    }
    void Remove(const QString &key)
    {
        const auto found = m_byKey.find(CaseKey(key));
        if (found != m_byKey.end())
            RemoveRecord(found->second);
    }
    void Remove(qsizetype position)
    {
        if (Exists(position))
            RemoveRecord(m_items[static_cast<std::size_t>(position - 1)]);
    }
    // Adds the record under its key; a key already held raises and adds
    // nothing.
    void Add(const Pointer &record)
    {
        const QString key = CaseKey(KeyForAdd(*record));
        // One look into the keys both refuses a key held and makes its place.
        if (!m_byKey.try_emplace(key, record).second)
            throw CollectionDuplicateKeyError();
        m_items.push_back(record);
        m_keys.push_back(key);
        ItemAdded(record);
    }

    // Saves the list in one transaction: first every record marked deleted
    // (written unless it was never stored, and dropped from the list), then
    // every changed one. Any error rolls the transaction back and is raised
    // again; the records are left as they stood when it came, so a caller
    // that goes on reloads them.
    virtual void Apply()
    {
        if (!IsDirty())
            return;
        Transaction transaction(Database());
        const std::vector<Pointer> held = m_items;
        for (const Pointer &record : held) {
            if (!record->IsDeleted())
                continue;
            if (!record->IsNew()) {
                record->SetDataSource(m_dataSource);
                record->Apply();
            }
            RemoveRecord(record);
        }
        // The keys of the new rows are taken in one statement per table, not
        // one each; what is not handed out is given up before the
        // transaction ends.
        SimpleDBkeyMaker &keys = Database().KeyMaker();
        QStringList reserved;
        const auto endReservations = qScopeGuard([&keys, &reserved] {
            for (const QString &table : std::as_const(reserved))
                keys.EndReservation(table);
        });
        TextMap<qint64> newKeys;
        for (const Pointer &record : m_items) {
            if (record->IsDeleted())
                continue;
            if (const QString table = record->KeyTableOfNextApply(); !table.isEmpty())
                ++newKeys[table];
        }
        for (const auto &[table, count] : newKeys) {
            if (count > 1 && keys.ReserveKeys(table, count))
                reserved.append(table);
        }
        for (const Pointer &record : m_items) {
            if (!record->IsDirty())
                continue;
            record->SetDataSource(m_dataSource);
            record->Apply();
        }
        transaction.Commit();
    }

protected:
    virtual QString KeyOf(const Record &record) const { return record.Key(); }
    // A list that gives new records a temporary key does it here.
    virtual void PrepareForAdd(Record & /*record*/) {}
    // The key a record is added under; a list whose new records are keyed
    // apart from their fields (not stored in them) decides it here.
    virtual QString KeyForAdd(Record &record)
    {
        PrepareForAdd(record);
        return KeyOf(record);
    }
    virtual Pointer NewRecord() const { return std::make_shared<Record>(); }

    // For lists that keep an index of their own beside the keys.
    virtual void ItemAdded(const Pointer & /*record*/) {}
    virtual void ItemRemoved(const Pointer & /*record*/) {}
    virtual void ItemsCleared() {}
    virtual void ItemsReserved(qsizetype /*count*/) {}

    // The number for the next temporary key of a new record: the count plus
    // one, unless this list has already handed out that number or a higher
    // one since it was last emptied (records were removed in between); then
    // the next unused one. A temporary key never meets one still held.
    qsizetype NextTemporaryNumber()
    {
        m_lastTemporaryNumber = std::max(m_lastTemporaryNumber, Count()) + 1;
        return m_lastTemporaryNumber;
    }

    CDataBase &Database() const
    {
        if (!m_dataSource)
            throw AppError(91, QStringLiteral("Object variable or With block variable not set"));
        return *m_dataSource;
    }

    // The list load: empties the list, then adds a record for each row the
    // query selects, bound to the list's database. On an error the records
    // read so far stay.
    void LoadBySQL(const Sql &query)
    {
        Clear();
        CDataBase &database = Database();
        auto recordSet = database.OpenRecordSet(query);
        for (; recordSet->HasRow(); recordSet->MoveNext()) {
            Pointer record = NewRecord();
            record->SetDataSource(m_dataSource);
            record->LoadByRecordSet(*recordSet);
            Add(record);
        }
        database.CloseRecordSet(recordSet);
    }

private:
    // Takes the record by value: the caller's may be the one the keys hold,
    // which goes with its key.
    void RemoveRecord(Pointer removed)
    {
        const auto found = std::find(m_items.begin(), m_items.end(), removed);
        if (found == m_items.end())
            return;
        const auto index = found - m_items.begin();
        m_byKey.erase(m_keys[static_cast<std::size_t>(index)]);
        m_keys.erase(m_keys.begin() + index);
        m_items.erase(found);
        ItemRemoved(removed);
    }

    std::vector<Pointer> m_items;
    std::vector<QString> m_keys;
    TextMap<Pointer> m_byKey;
    qsizetype m_lastTemporaryNumber = 0;
    std::shared_ptr<CDataBase> m_dataSource;
};

} // namespace Quarn
