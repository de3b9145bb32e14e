#pragma once

namespace Quarn {

class CDataBase;

// One nesting level of a CDataBase held for a scope: the constructor begins
// it, Commit() ends it as done, and leaving the scope any other way (an
// exception, an early return) ends it with Rollback, which marks the whole
// transaction for rollback.
class Transaction
{
public:
    explicit Transaction(CDataBase &database);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void Commit();
    void Rollback();

private:
    CDataBase &m_database;
    bool m_open = true;
};

} // namespace Quarn
