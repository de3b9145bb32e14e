#pragma once

#include "records/VQ3Listing.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QString>

#include <functional>

namespace Quarn {

// The enquiry grid's rows over the screen's listing: the key (a column never
// shown), the VRM and the date of event of each listed enquiry. The grid
// always has a data row: with no enquiry listed it shows one blank row. The
// listing's further pages are read as the grid scrolls to them (fetchMore);
// a selection stays on its enquiry while they come in.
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

    // Reads pages until the grid row is held or the listing has no more.
    void FetchThrough(int row);
    // Told when a further page cannot be read; the grid keeps the rows it
    // has and reads no more.
    void SetReadFailureHandler(std::function<void()> handler);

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
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    void RowChanged(int row);
    std::function<void()> m_readFailed;

    VQ3Listing m_listing;
    QString m_vrmHeading;
    QString m_dateOfEventHeading;
};

} // namespace Quarn
