#include "store/Transaction.h"

#include "store/CDataBase.h"

namespace Quarn {

Transaction::Transaction(CDataBase &database)
    : m_database(database)
{
    m_database.BeginTrans();
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    try {
        m_database.Rollback();
    } catch (...) {
        // Already leaving on an error; the rollback's own failure adds nothing.
    }
}

void Transaction::Commit()
{
    m_open = false;
    m_database.CommitTrans();
}

void Transaction::Rollback()
{
    m_open = false;
    m_database.Rollback();
}

} // namespace Quarn
