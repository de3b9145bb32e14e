/*
 * Copies the debit statements into rows of ready-made texts for a table view. Replace does all the
 * conversion inside one model reset, building a distinct key and two date texts for each
 * statement. The view and KeyAt then read only these copies, so later changes to the statements
 * show after another Replace and not before.
 */
#include "screens/operator/StatementListModel.h"

#include "foundation/DateText.h"
#include "records/DebitStatements.h"

#include <QDateTime>
#include <QHash>

namespace Quarn {

namespace {

// A date that is not valid gives an empty cell; a valid one is passed on as midnight of its day.
QString DateText(const QDate &date)
{
    return date.isValid() ? GeneralDateText(QDateTime(date, QTime(0, 0))) : QString();
}

} // namespace

StatementListModel::StatementListModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

void StatementListModel::Replace(const StatementHeadings &headings,
                                 const DebitStatements &statements)
{
    beginResetModel();
    m_headings = headings;
    m_rows.clear();
    // The list holds a second statement of an enquirer's transaction date
    // under the key with "#2" added, a third with "#3": each row names its
    // own statement.
    QHash<QString, int> held;
    for (const auto &statement : statements) {
        QString key =
            DebitStatements::KeyFor(statement->EnquirerId(), statement->TransactionDate());
        // A key not met before starts at 0, so the first statement gets 1 and keeps its plain key.
        // Folding the case makes keys that differ only in capitals share one count. The count goes
        // by the plain key, before any "#2" is added.
        const int number = ++held[key.toCaseFolded()];
        if (number > 1)
            key += QLatin1Char('#') + QString::number(number);
        // The order of the texts must match the Column values, as data and KeyAt use those as
        // positions.
        m_rows.push_back({key,
                          DateText(statement->ChargePeriodStart()),
                          DateText(statement->ChargePeriodEnd())});
    }
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, FromColumn, ToColumn);
}

QString StatementListModel::KeyAt(int row) const
{
    // The blank row of an empty list is row 0 with a count of 0, so it ends here as well.
    if (row < 0 || row >= Count())
        return QString();
    return m_rows[static_cast<std::size_t>(row)].at(KeyColumn);
}

int StatementListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // One row is reported for an empty list, so code that reads m_rows must check against Count
    // and not against this.
    return static_cast<int>(qMax<qsizetype>(Count(), 1));
}

int StatementListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StatementListModel::data(const QModelIndex &index, int role) const
{
    // The blank row has no entry in m_rows and is answered with no value.
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= Count())
        return QVariant();
    return m_rows[static_cast<std::size_t>(index.row())].at(index.column());
}

QVariant StatementListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == FromColumn)
        return m_headings.from;
    if (section == ToColumn)
        return m_headings.to;
    return QString();
}

} // namespace Quarn
