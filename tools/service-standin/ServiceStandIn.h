#pragma once

#include "QuarnServerDouble.h"
#include "StandInKeepers.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTextStream>

namespace Quarn {

// The Quarn service as a person meets it, on this computer: one party's
// account, its enquirers with their reasons, keeper responses to every
// enquiry it receives and, when enquiries were received since the last one,
// a debit statement of the month so far for each of their enquirers, which
// charges every enquiry of that enquirer received this month (a later one
// holds the charges of the earlier). What it received lives as long as the
// process, so a later Send & Receive collects what an earlier one sent.
class ServiceStandIn : public QObject
{
    Q_OBJECT

public:
    struct Account
    {
        QString partyId;
        QString password;
    };

    // The enquirers it can offer.
    static constexpr int EnquirerCount = 3;

    // Offers the first of its enquirers (all when the count is out of
    // range); writes one line for each exchange to the stream given.
    ServiceStandIn(const Account &account,
                   int enquirers,
                   QTextStream &exchanges,
                   QObject *parent = nullptr);

    // Listens on 127.0.0.1 at the port (a free one for 0); raises
    // std::runtime_error when it cannot.
    void Start(quint16 port);
    QString Address() const { return m_server.Address(); }

    // The charge of one enquiry on the statements, with four decimals.
    static constexpr const char *RateOfCharge = "2.5000";

private:
    void CountCharge(const QString &enquirerId);
    void PrepareStatements();
    void ReportExchange(int index);

    QuarnServerDouble m_server;
    StandInKeepers m_keepers;
    QTextStream &m_exchanges;
    // The first day of the month whose charges are counted.
    QDate m_month;
    // The enquiries received in that month, by enquirer id.
    QHash<QString, int> m_monthCharges;
    // The enquirers with enquiries received since their last statement.
    QSet<QString> m_unstated;
    qint32 m_nextStatementReference;
};

} // namespace Quarn
