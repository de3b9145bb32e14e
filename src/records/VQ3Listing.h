#pragma once

#include <QDate>
#include <QString>

#include <vector>

namespace Quarn {

class CDataBase;
class Sql;

// The enquiry screen's list as it shows it: the key, VRM and date of event
// of each enquiry of a selection, in the selection's order. Rows are counted
// from 0. The texts of all rows share one buffer, so a list of a million
// enquiries takes tens of megabytes and is read in a moment, where a million
// enquiries held whole would take gigabytes.
class VQ3Listing
{
public:
    qsizetype Count() const { return static_cast<qsizetype>(m_rows.size()); }
    QString Key(qsizetype row) const;
    QString VRM(qsizetype row) const;
    // Null when the enquiry has none.
    QDate DateOfEvent(qsizetype row) const;
    // The first row of the key, compared without regard to case; -1 for none.
    qsizetype RowOf(const QString &key) const;

    // Replaces the rows with those of the query, whose first three columns
    // are the key, the VRM and the date of event.
    void Read(CDataBase &database, const Sql &query);
    void Append(const QString &key, const QString &vrm, const QDate &dateOfEvent);
    // The row takes the enquiry's new VRM and date of event.
    void Update(qsizetype row, const QString &vrm, const QDate &dateOfEvent);
    void Remove(qsizetype row);
    void Clear();

private:
    struct Row
    {
        qsizetype textStart;
        qint32 keyLength;
        qint32 vrmLength;
        // QDate's Julian day, or NoDate.
        qint64 dateOfEvent;
    };

    Row MakeRow(const QString &key, const QString &vrm, const QDate &dateOfEvent);
    const Row &At(qsizetype row) const;

    std::vector<Row> m_rows;
    // Key and VRM of every row, one after the other; a changed row's old
    // texts stay until the next read.
    QString m_texts;
};

} // namespace Quarn
