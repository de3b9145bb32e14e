#pragma once

#include "JetFileWriter.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace Quarn {

// A database of the predecessor, Oxa, as a test builds it: the eight tables
// the upgrade reads, with the columns it reads from them, and the rows a test
// adds. Written as an SQLite file in the predecessor's shape (values stored
// as given, so a test can put a text into a number column) or as a Jet 4
// file.
class PredecessorDatabase
{
public:
    // The tables, without rows.
    PredecessorDatabase();

    // Oxa's installation in a folder: its settings file, which names the
    // database OXA.MDB beside it. The database is the caller's to write.
    static void WriteSettingsFile(const QString &folder);
    // The system parameters of one party, PARTY01 (Acme Parking Ltd), with
    // its password and a control reference.
    void AddParty();

    // Adds a row to the table; the columns it does not name are null. A
    // currency is given in ten-thousandths, a date as QDateTime.
    void Add(const QString &table, const QVariantMap &values);
    // Removes every row of the table.
    void Clear(const QString &table);
    // Gives the column another name, as a damaged file may.
    void RenameColumn(const QString &table, const QString &column, const QString &name);
    const QList<JetTable> &Tables() const { return m_tables; }

    // Raise std::runtime_error when the file cannot be written.
    void WriteSqlite(const QString &path) const;
    void WriteJet(const QString &path) const;

private:
    JetTable &Table(const QString &name);

    QList<JetTable> m_tables;
};

} // namespace Quarn
