#pragma once

#include "records/OxaMessageErrors.h"
#include "records/TestModeList.h"
#include "store/CDataBase.h"
#include "store/RecordSet.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QLatin1StringView>
#include <QString>

#include <memory>

namespace Quarn {

// What the enquiry and the response lists share beyond the test mode: a
// keyed list of records that carry a message reference. New records are held
// under a temporary ID (the prefix and a number) until their first save
// gives them a key of the key table.
template<class Record>
class MessageRecordList : public TestModeList<Record>
{
public:
    explicit MessageRecordList(QLatin1StringView temporaryKeyPrefix)
        : m_temporaryKeyPrefix(temporaryKeyPrefix)
    {}

protected:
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
        AddWithErrors(table, condition, order);
    }

    // The same without emptying the list first, for a selection read in parts.
    void AddWithErrors(const Sql &table, const Sql &condition, const Sql &order)
    {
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

private:
    QString m_temporaryKeyPrefix;
};

} // namespace Quarn
