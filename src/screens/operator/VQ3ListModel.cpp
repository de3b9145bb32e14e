/*
 * Shows a listing that is read page by page as a table that has a row even when empty. Refill
 * starts the listing, and the view or FetchThrough then pulls further pages in through fetchMore.
 * AppendRow, UpdateRow and RemoveRow follow single changes without a reset, so the view keeps its
 * selection and place. Going between no enquiry and the first one leaves the row count at 1, so
 * such steps are signalled as a changed row, not as an inserted or removed one.
 */
#include "screens/operator/VQ3ListModel.h"

#include <QScopeGuard>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

namespace Quarn {

VQ3ListModel::VQ3ListModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_vrmHeading(u"VRM"_s)
    , m_dateOfEventHeading(u"Date of Event"_s)
{}

void VQ3ListModel::Refill(const std::function<void(VQ3Listing &listing)> &fill)
{
    beginResetModel();
    // Guards run in reverse order, so after an error the listing is cleared first and the reset
    // ends after that. The view thus never reads a half-filled list, and the error still goes on
    // to the caller.
    const auto reset = qScopeGuard([this] { endResetModel(); });
    // A list filled in part is shown as none.
    auto clear = qScopeGuard([this] { m_listing.Clear(); });
    fill(m_listing);
    // Reached only when the fill came through without an error; the rows then stay.
    clear.dismiss();
}

void VQ3ListModel::SetHeadings(const QString &vrm, const QString &dateOfEvent)
{
    m_vrmHeading = vrm;
    m_dateOfEventHeading = dateOfEvent;
    emit headerDataChanged(Qt::Horizontal, VrmColumn, DateOfEventColumn);
}

QString VQ3ListModel::KeyAt(int row) const
{
    return row >= 0 && row < m_listing.Count() ? m_listing.Key(row) : QString();
}

int VQ3ListModel::AppendRow(const QString &key, const QString &vrm, const QDate &dateOfEvent)
{
    // The new row goes behind the rows held so far, even if further pages are still unread.
    const int row = static_cast<int>(m_listing.Count());
    if (row == 0) {
        m_listing.Append(key, vrm, dateOfEvent);
        RowChanged(0);
        return 0;
    }
    // Views must hear of an insertion before the row count changes, so the listing is altered
    // between the two calls.
    beginInsertRows(QModelIndex(), row, row);
    m_listing.Append(key, vrm, dateOfEvent);
    endInsertRows();
    return row;
}

void VQ3ListModel::UpdateRow(int row, const QString &vrm, const QDate &dateOfEvent)
{
    m_listing.Update(row, vrm, dateOfEvent);
    RowChanged(row);
}

void VQ3ListModel::RemoveRow(int row)
{
    // The last row held turns into the blank row, so nothing is removed as far as the view knows.
    if (m_listing.Count() == 1) {
        m_listing.Remove(row);
        RowChanged(0);
    } else {
        beginRemoveRows(QModelIndex(), row, row);
        m_listing.Remove(row);
        endRemoveRows();
    }
    // The last row held need not be the last listed.
    if (m_listing.Count() == 0)
        fetchMore(QModelIndex());
}

bool VQ3ListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_listing.CanReadMore();
}

void VQ3ListModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    std::vector<VQ3Listing::PageRow> page;
    try {
        // The page is read before any signal goes out: its size decides the rows announced, and a
        // failed read leaves no insertion half open.
        page = m_listing.ReadPage();
    } catch (...) {
        // The view asks from its own events, which must not see the error.
        if (m_readFailed)
            m_readFailed();
        return;
    }
    if (page.empty())
        return;
    const int first = static_cast<int>(m_listing.Count());
    const int count = static_cast<int>(page.size());
    // An empty listing's blank row takes the page's first row.
    const bool blankShown = m_listing.Count() == 0;
    // With nothing held, a page of 50 changes row 0 and inserts rows 1 to 49. With 10 held it
    // inserts rows 10 to 59. A page of one row over the blank row inserts nothing.
    const int inserted = blankShown ? count - 1 : count;
    if (inserted > 0)
        beginInsertRows(QModelIndex(), first + count - inserted, first + count - 1);
    m_listing.AddPage(page);
    if (inserted > 0)
        endInsertRows();
    // Sent after the insertion has ended, when the listing already holds the row that replaces the
    // blank one.
    if (blankShown)
        RowChanged(0);
}

void VQ3ListModel::FetchThrough(int row)
{
    // With pages of 50 and 50 rows held, row 120 takes two more passes; a row already held reads
    // nothing.
    while (row >= m_listing.Count() && canFetchMore(QModelIndex())) {
        fetchMore(QModelIndex());
    }
}

void VQ3ListModel::SetReadFailureHandler(std::function<void()> handler)
{
    m_readFailed = std::move(handler);
}

void VQ3ListModel::RowChanged(int row)
{
    // The span runs over all three columns, so the hidden key is announced as changed too.
    emit dataChanged(index(row, KeyColumn), index(row, DateOfEventColumn));
}

int VQ3ListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // A view counts its rows in int.
    return static_cast<int>(std::clamp<qsizetype>(m_listing.Count(), 1, INT_MAX));
}

int VQ3ListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant VQ3ListModel::data(const QModelIndex &index, int role) const
{
    // Stops the blank row, which is counted in rowCount but not held in the listing.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_listing.Count())
        return {};
    switch (index.column()) {
    case KeyColumn:
        return m_listing.Key(index.row());
    case VrmColumn:
        return m_listing.VRM(index.row());
    case DateOfEventColumn: {
        const QDate date = m_listing.DateOfEvent(index.row());
        // An enquiry without a date shows an empty cell.
        return date.isNull() ? QString() : date.toString(u"dd/MM/yyyy"_s);
    }
    default:
        return {};
    }
}

QVariant VQ3ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case VrmColumn:
        return m_vrmHeading;
    case DateOfEventColumn:
        return m_dateOfEventHeading;
    default:
        return QString();
    }
}

} // namespace Quarn
