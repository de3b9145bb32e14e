#pragma once

#include "store/Sql.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace Quarn {

class CDataBase;

// What a listing reads: the rows of a selection in an order in which every
// row has a place of its own (its sort values, then its key), so that the
// rows after any row are one range of an index, however far down the list.
struct ListingSelection
{
    struct SortValue
    {
        // Never Null: the expression stands in for Null with a value of its
        // own, or the comparisons that find the next page would lose rows.
        Sql value;
        bool descending = false;
    };

    // The key, the VRM and the date of event, in this order.
    Sql columns;
    // "FROM table" and the WHERE clause of the selection.
    Sql from;
    Sql condition;
    std::vector<SortValue> sortValues;
    // Ascending, after the sort values; unique.
    Sql key;
};

// The enquiry screen's list as it shows it: the key, VRM and date of event
// of each enquiry of a selection, in the selection's order, read a page at
// a time as far as it is looked at, and counted by the database. Rows are
// counted from 0. The texts of all held rows share one buffer, so that even
// a list scrolled through to its millionth row takes tens of megabytes.
class VQ3Listing
{
public:
    static constexpr qsizetype DefaultPageSize = 200;

    explicit VQ3Listing(qsizetype pageSize = DefaultPageSize);

    // The rows held (read, or added since).
    qsizetype Count() const { return static_cast<qsizetype>(m_rows.size()); }
    // The enquiries listed: the count of the selection when it was opened,
    // with those added and removed since.
    qsizetype Total() const { return m_total; }
    QString Key(qsizetype row) const;
    QString VRM(qsizetype row) const;
    // Null when the enquiry has none.
    QDate DateOfEvent(qsizetype row) const;
    // The first held row of the key, compared without regard to case; -1
    // for none.
    qsizetype RowOf(const QString &key) const;

    // Counts the selection and reads its first page in place of the rows held.
    void Open(std::shared_ptr<CDataBase> database, ListingSelection selection);
    // Whether the selection has rows not yet read. A page that cannot be
    // read raises and ends the reading.
    bool CanReadMore() const { return m_database != nullptr; }

    // One row of a page, before the listing holds it.
    struct PageRow
    {
        QString key;
        QString vrm;
        QDate dateOfEvent;
    };
    // The next page of the selection, not yet held, so that a view can be
    // told of its rows before AddPage takes them in. Rows added or changed
    // here since the opening are left out: they are held already.
    std::vector<PageRow> ReadPage();
    // Pages come after every row held, those added included: a row added
    // stays where it was shown.
    void AddPage(const std::vector<PageRow> &rows);

    // A row added at the end, with an enquiry new to the list.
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
    // The next page's rows, after the last row read.
    Sql PageQuery() const;

    qsizetype m_pageSize;
    std::vector<Row> m_rows;
    // Key and VRM of every row, one after the other; a changed row's old
    // texts stay until the next opening.
    QString m_texts;
    qsizetype m_total = 0;

    // While rows are left to read: the selection, and the sort values and
    // key of the last row read, after which the next page starts.
    std::shared_ptr<CDataBase> m_database;
    ListingSelection m_selection;
    QStringList m_lastSortValues;
    std::optional<QString> m_lastKey;
    // The keys (CaseKey) of rows added or changed here, whose place in the
    // selection a later page may hold.
    QSet<QString> m_heldElsewhere;
};

} // namespace Quarn
