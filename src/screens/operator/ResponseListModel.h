#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <vector>

namespace Quarn {

// The key and the mark of each response a search found, in its order, held
// in one buffer so that a million of them stay small.
class ResponseRows
{
public:
    void Append(const QString &key, const QString &vrm);
    qsizetype Count() const { return static_cast<qsizetype>(m_starts.size() / 2); }
    // Empty beyond the rows held.
    QString Key(qsizetype row) const { return Part(row * 2); }
    QString Vrm(qsizetype row) const { return Part(row * 2 + 1); }

private:
    QString Part(qsizetype part) const;

    // Key then mark of every row, one after the other.
    QString m_texts;
    // Where each part (key of row 0, mark of row 0, key of row 1, ...) begins.
    std::vector<qsizetype> m_starts;
};

// The rows of the keeper responses screen's list: each response's key
// (column 0, never seen) and mark (column 1), and one blank row while the
// list is empty. The screen reads the response of the selected row afresh.
class ResponseListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { KeyColumn, VrmColumn, ColumnCount };

    explicit ResponseListModel(QObject *parent = nullptr);

    // The list becomes the rows given, the mark column's heading the text.
    void Replace(const QString &vrmHeading, ResponseRows rows);

    // The responses listed (the blank row is none).
    qsizetype Count() const { return m_rows.Count(); }
    // The key of a row; empty for the blank row.
    QString KeyAt(int row) const { return row < 0 ? QString() : m_rows.Key(row); }
    bool HoldsKey(const QString &key) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant
    headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString m_vrmHeading;
    ResponseRows m_rows;
};

} // namespace Quarn
