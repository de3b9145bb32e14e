#pragma once

#include "store/CDataBase.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace Quarn {

// A database file of its own for one test: built from the schema scripts, as
// the installation ships it, in a temporary folder removed afterwards.
class FreshDatabase
{
public:
    static inline const QString FileName = QStringLiteral("Quarn.MDB");

    // Raises when the file cannot be built.
    FreshDatabase();

    QString Path() const { return m_path; }
    QString Folder() const { return m_folder.path(); }

    // A new connection to the file (a second one stands for another
    // computer). Its open series does not wait between attempts and a lock
    // held elsewhere fails an attempt at once, so no test sleeps.
    std::shared_ptr<CDataBase> Connect(bool singleUser = false) const;

private:
    QTemporaryDir m_folder;
    QString m_path;
};

// The first column of the first row the query selects; Null when none.
QVariant QueryValue(CDataBase &database, const Sql &query);
// The first column of every row the query selects, a Null shown as "<null>".
QStringList QueryColumn(CDataBase &database, const Sql &query);

} // namespace Quarn
