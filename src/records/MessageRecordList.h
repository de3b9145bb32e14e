#pragma once

#include "records/OxaMessageErrors.h"
#include "store/CDataBase.h"
#include "store/KeyedCollection.h"
#include "store/RecordSet.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QLatin1StringView>
#include <QString>

#include <memory>

namespace Quarn {

// What the enquiry and the response lists share: a keyed list of records
// that carry a message reference, bound to a database and to the test mode
// whose rows alone it reads, counts and purges. New records are held under a
// temporary ID (the prefix and a number) until their first save gives them a
// key of the key table.
template<class Record>
class MessageRecordList : public KeyedCollection<Record>
{
    using Base = KeyedCollection<Record>;

public:
    explicit MessageRecordList(QLatin1StringView temporaryKeyPrefix)
        : m_temporaryKeyPrefix(temporaryKeyPrefix)
    {}

    void SetDataSource(std::shared_ptr<CDataBase> dataSource, bool testFlag)
    {
        Base::SetDataSource(std::move(dataSource));
        m_testFlag = testFlag;
    }
    bool TestFlag() const { return m_testFlag; }

    // A list without a database (one that only carries records) saves nothing.
    void Apply() override
    {
        if (!this->DataSource())
            return;
        Base::Apply();
    }

protected:
    Sql TestCondition() const { return "IsTest=" + Sql::Flag(m_testFlag); }

    void PrepareForAdd(Record &record) override
    {
        if (record.IsNew())
            record.SetID(m_temporaryKeyPrefix + QString::number(this->NextTemporaryNumber()));
    }

    // The rows of "SELECT * FROM table" + condition + order, each record
    // with its stored errors, which are read for all the rows in one more
    // query rather than one query a row.
    void LoadWithErrors(const Sql &table, const Sql &condition, const Sql &order)
    {
        this->Clear();
        CDataBase &database = this->Database();
        Transaction reading(database);
        auto errors = OxaMessageErrors::LoadForReferences(
            database, "SELECT OxaMsgReference FROM " + table + condition);
        auto rows = database.OpenRecordSet("SELECT * FROM " + table + condition + order);
        for (; rows->HasRow(); rows->MoveNext()) {
            auto record = this->NewRecord();
            record->SetDataSource(this->DataSource());
            record->LoadByRecordSet(*rows, errors);
            this->Add(record);
        }
        database.CloseRecordSet(rows);
        reading.Commit();
    }

    // The first column of the first row, 0 when there is none or it is Null.
    qint64 Scalar(const Sql &query) const
    {
        CDataBase &database = this->Database();
        auto rows = database.OpenRecordSet(query);
        const qint64 value = rows->HasRow() ? rows->Value(0).toLongLong() : 0;
        database.CloseRecordSet(rows);
        return value;
    }

private:
    QString m_temporaryKeyPrefix;
    bool m_testFlag = false;
};

} // namespace Quarn
