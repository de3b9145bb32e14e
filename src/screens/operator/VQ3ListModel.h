#pragma once

#include "records/VQ3Listing.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QString>

#include <functional>

namespace Quarn {

// The enquiry grid's rows over the screen's listing: the key (a column never
// shown), the VRM and the date of event of each listed enquiry. The grid
// always has a data row: with no enquiry listed it shows one blank row.
class VQ3ListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        KeyColumn = 0,
        VrmColumn = 1,
        DateOfEventColumn = 2,
    };

    explicit VQ3ListModel(QObject *parent = nullptr);

    const VQ3Listing &Listing() const { return m_listing; }
    // Refills the listing; the grid shows it afresh, also when the refill
    // fails and leaves it empty.
    void Refill(const std::function<void(VQ3Listing &listing)> &fill);
    void SetHeadings(const QString &vrm, const QString &dateOfEvent);

    // The key of a grid row, counted from 0; empty for the blank row.
    QString KeyAt(int row) const;
    // A new enquiry: at the end, or in the blank row when none was listed.
    // Returns its grid row.
    int AppendRow(const QString &key, const QString &vrm, const QDate &dateOfEvent);
    void UpdateRow(int row, const QString &vrm, const QDate &dateOfEvent);
    // The last enquiry leaves the blank row behind.
    void RemoveRow(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant
    headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void RowChanged(int row);

    VQ3Listing m_listing;
    QString m_vrmHeading;
    QString m_dateOfEventHeading;
};

} // namespace Quarn
