/*
 * Keeps the found responses in one packed text buffer and serves them to a table view. A search
 * fills a ResponseRows through Append, and Replace then swaps the whole set in under a model
 * reset. The view reads back through data, which cuts each key or mark out of the buffer when
 * asked.
 */
#include "screens/operator/ResponseListModel.h"

#include <utility>

namespace Quarn {

void ResponseRows::Append(const QString &key, const QString &vrm)
{
    // The start is noted before the text goes in. Key "AB" and mark "X1" in an empty buffer give
    // the starts 0 and 2 over "ABX1".
    m_starts.push_back(m_texts.size());
    m_texts += key;
    m_starts.push_back(m_texts.size());
    m_texts += vrm;
}

QString ResponseRows::Part(qsizetype part) const
{
    if (part < 0 || part >= static_cast<qsizetype>(m_starts.size()))
        return QString();
    const auto index = static_cast<std::size_t>(part);
    const qsizetype start = m_starts[index];
    // A part ends where the next begins, and the last one at the end of the buffer.
    const qsizetype end = index + 1 < m_starts.size() ? m_starts[index + 1] : m_texts.size();
    return m_texts.mid(start, end - start);
}

ResponseListModel::ResponseListModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

void ResponseListModel::Replace(const QString &vrmHeading, ResponseRows rows)
{
    beginResetModel();
    m_vrmHeading = vrmHeading;
    m_rows = std::move(rows);
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, VrmColumn, VrmColumn);
}

bool ResponseListModel::HoldsKey(const QString &key) const
{
    // The blank row's key reads as empty, so an empty key must not count as held.
    if (key.isEmpty())
        return false;
    for (qsizetype row = 0; row < m_rows.Count(); ++row) {
        if (m_rows.Key(row) == key)
            return true;
    }
    return false;
}

int ResponseListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // The blank row exists only in this count; Part answers its texts with empty strings.
    return static_cast<int>(qMax<qsizetype>(m_rows.Count(), 1));
}

int ResponseListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResponseListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole)
        return index.column() == KeyColumn ? m_rows.Key(index.row()) : m_rows.Vrm(index.row());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return QVariant();
}

QVariant ResponseListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return section == VrmColumn ? m_vrmHeading : QString();
}

} // namespace Quarn
