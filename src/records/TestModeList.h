#pragma once

#include "store/CDataBase.h"
#include "store/KeyedCollection.h"
#include "store/RecordSet.h"
#include "store/Sql.h"

#include <memory>

namespace Quarn {

// What the enquiry, response and statement lists share: a keyed list bound
// to a database and to the test mode whose rows alone it reads, counts and
// purges.
template<class Record>
class TestModeList : public KeyedCollection<Record>
{
    using Base = KeyedCollection<Record>;

public:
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
    bool m_testFlag = false;
};

} // namespace Quarn
