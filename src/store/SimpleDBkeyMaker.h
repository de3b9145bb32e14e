#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

namespace Quarn {

class CDataBase;

// Record keys from table TKEYS: one row per keyed table holds the prefix, the
// key length and the counter the next key takes.
class SimpleDBkeyMaker
{
public:
    // The database it works on; its owning CDataBase binds it on every
    // KeyMaker call.
    void SetDataSource(CDataBase *dataSource) { m_dataSource = dataSource; }

    // The table's prefix followed by the counter, zero-padded to the key
    // length (a longer counter is written in full), and the counter moves on.
    // useThisValue of 0 or more replaces the stored counter (the row then
    // holds that value + 1). Read and update share the caller's transaction;
    // a row this key maker wrote last is not read again while it stands as
    // written, so a run of keys costs one statement each.
    QString GenerateKey(const QString &table, qint32 useThisValue = -1);
    // Moves the table's counter on by count in one statement, in the
    // caller's transaction, and hands those keys out, in order, to the next
    // GenerateKey calls without a counter of their own, until
    // EndReservation; a list saving many new rows takes their keys so. The
    // caller ends the reservation before its transaction ends, whether it
    // commits or not, so that a key rolled back is never handed out. False
    // (nothing done) while the table has a reservation already.
    bool ReserveKeys(const QString &table, qint64 count);
    void EndReservation(const QString &table) { m_reserved.remove(Folded(table)); }
    // Keys given their counter (numbers carried over from another program)
    // for the table are made without writing the counter for each one: the
    // counter the last of them leaves is written once, by the next key the
    // table takes from its counter or by EndCarriedKeys, whichever comes
    // first. For a long run of rows copied with their own numbers, in the
    // caller's transaction; DropCarriedKeys forgets an unwritten counter
    // when that transaction is rolled back.
    void BeginCarriedKeys(const QString &table);
    void EndCarriedKeys(const QString &table);
    void DropCarriedKeys(const QString &table) { m_carried.remove(Folded(table)); }
    // A new GUID in braces; the arguments play no part.
    QString GenerateKeyGUID(const QString &table = QString(), qint32 useThisValue = -1);
    // Inserts the TKEYS row of a table.
    void InitialiseTableEntry(const QString &table,
                              const QString &prefix,
                              qint32 keyLength,
                              qint32 initialValue);

private:
    // What a table's row held when this key maker last wrote it.
    struct KeyRow
    {
        QVariant storedPrefix;
        QVariant storedLength;
        QString prefix;
        qint64 width = 0;
        qint64 next = 0;
    };

    // Moves the counter on by count (or sets it to useThisValue + count);
    // returns the first counter taken and the row's key form.
    qint64 MoveOn(const QString &table, qint32 useThisValue, qint64 count, KeyRow &row);

    // Keys reserved and not yet handed out: from next to end (excluded).
    struct Reserved
    {
        QString prefix;
        qint64 width = 0;
        qint64 next = 0;
        qint64 end = 0;
    };

    // The key of that counter for a table of carried keys whose row is
    // known; false when it must be made the ordinary way.
    bool TakeCarriedKey(const QString &table, qint32 counter, QString &key);
    void WriteCarriedCounter(const QString &table);
    // The table's name case-folded, as the tables above are keyed.
    QString Folded(const QString &table);

    CDataBase *m_dataSource = nullptr;
    // By table name, case-folded.
    QHash<QString, KeyRow> m_lastRows;
    QHash<QString, Reserved> m_reserved;
    // By table name, case-folded: the counter given last and not written, or
    // -1.
    QHash<QString, qint64> m_carried;
    // The name Folded was last given, and its folded form: the keys of a
    // run of rows are all of one table.
    QString m_lastName;
    QString m_lastFolded;
};

} // namespace Quarn
