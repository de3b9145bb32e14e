#pragma once

#include "FreshDatabase.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace Quarn {

// A database of its own for one test as the program-wide connection
// (CurrentDatabase), with a logged-on user of the given name (CurrentUser,
// not stored) when one is given. Both are emptied again when it goes.
class ProgramDatabase
{
public:
    explicit ProgramDatabase(const QString &userName = {});
    ~ProgramDatabase();
    ProgramDatabase(const ProgramDatabase &) = delete;
    ProgramDatabase &operator=(const ProgramDatabase &) = delete;

    CDataBase &Database() { return *m_connection; }
    const std::shared_ptr<CDataBase> &Connection() const { return m_connection; }
    // A connection of its own to the same file, as another computer has.
    std::shared_ptr<CDataBase> OtherConnection() const { return m_file.Connect(); }

    // Who holds the communications lock; empty while it is free.
    QString CommsLockHolder();

private:
    FreshDatabase m_file;
    std::shared_ptr<CDataBase> m_connection;
};

} // namespace Quarn
