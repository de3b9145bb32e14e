#pragma once

#include "screens/operator/StatementDisplay.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <vector>

namespace Quarn {

class DebitStatements;

// The rows of the debit statements screen's list: each statement's key
// (column 0, never seen), the start and the end of its charge period in the
// short-date form, and one blank row while the list is empty.
class StatementListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { KeyColumn, FromColumn, ToColumn, ColumnCount };

    explicit StatementListModel(QObject *parent = nullptr);

    // The list becomes the statements' rows, in list order, under the
    // headings given.
    void Replace(const StatementHeadings &headings, const DebitStatements &statements);

    qsizetype Count() const { return static_cast<qsizetype>(m_rows.size()); }
    // The key of a row; empty for the blank row.
    QString KeyAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant
    headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    StatementHeadings m_headings;
    // Key, from and to of each row.
    std::vector<QStringList> m_rows;
};

} // namespace Quarn
