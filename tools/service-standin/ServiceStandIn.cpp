/*
 * Runs a local double of the service and keeps the charges for it. The constructor gives the
 * double an account and enquirers and hooks three events: an enquiry is first counted as a charge
 * and then answered from the keeper records, an incoming DEBRequest turns counted charges into
 * queued statements, and a reply sent becomes one line of output. The month's counts and the set
 * of enquirers not yet stated link the first two. Start comes after all this, so the first request
 * finds the handlers in place.
 */
#include "ServiceStandIn.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>

namespace Quarn {

namespace {

// The order matters: a smaller count given to the constructor keeps the front of this list, so 1
// offers CP104 alone and 2 adds HB221. The length must agree with EnquirerCount, which the command
// line checks its number against.
QList<ServerEnquirer> Enquirers()
{
    ServerEnquirer parking = ServerEnquirer::Make(
        QStringLiteral("CP104"),
        QStringLiteral("Castlegate Parking Ltd"),
        {ServerEnquiryReason::Make(
             QStringLiteral("01PK"), QStringLiteral("Parking charge notice"), 180, true),
         ServerEnquiryReason::Make(
             QStringLiteral("02PK"), QStringLiteral("Overstay in a customer car park"), 180)});
    // Only the first enquirer is marked, so the mark is there whatever count is offered.
    parking.isDefault = QStringLiteral("true");
    const ServerEnquirer tolls = ServerEnquirer::Make(
        QStringLiteral("HB221"),
        QStringLiteral("Harbourside Bridge Tolls"),
        {ServerEnquiryReason::Make(
             QStringLiteral("01TL"), QStringLiteral("Unpaid bridge toll"), 90, true),
         ServerEnquiryReason::Make(
             QStringLiteral("02TL"), QStringLiteral("Repeated toll evasion"), 365)});
    const ServerEnquirer council = ServerEnquirer::Make(
        QStringLiteral("LB317"),
        QStringLiteral("Lydney Borough Council"),
        {ServerEnquiryReason::Make(
             QStringLiteral("01BL"), QStringLiteral("Bus lane contravention"), 28, true),
         ServerEnquiryReason::Make(
             QStringLiteral("01AV"), QStringLiteral("Abandoned vehicle"), 365)},
        QStringLiteral("L31"));
    return {parking, tolls, council};
}

// A number that a later start of the stand-in has not used: a statement of
// the same control reference and day would be taken for one already stored.
qint32 FirstStatementReference()
{
    // Counted in UTC, so that a change to or from summer time cannot step it back. One day after
    // the start it is 86400, and a qint32 has room for about 68 years.
    const QDateTime since(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    return static_cast<qint32>(since.secsTo(QDateTime::currentDateTimeUtc()));
}

} // namespace

ServiceStandIn::ServiceStandIn(const Account &account,
                               int enquirers,
                               QTextStream &exchanges,
                               QObject *parent)
    : QObject(parent)
    , m_exchanges(exchanges)
    , m_nextStatementReference(FirstStatementReference())
{
    QuarnServerState &state = m_server.State();
    state.SetAccount(account.partyId, account.password);
    const QList<ServerEnquirer> offered = Enquirers();
    for (const ServerEnquirer &enquirer :
         enquirers > 0 && enquirers < offered.size() ? offered.mid(0, enquirers) : offered)
        state.AddEnquirer(enquirer);
    // The charge is counted before the answer is chosen, so an enquiry that finds no keeper is
    // charged like the others.
    state.SetAutoRespond(true, [this](const ReceivedEnquiry &enquiry) {
        CountCharge(enquiry.enquirerId);
        return m_keepers.AnswerTo(enquiry, QuarnServerState::NowUtc());
    });
    // Building statements here rather than at each enquiry lets several enquiries share one
    // statement.
    connect(&m_server, &QuarnServerDouble::RequestReceived, this, [this](int index) {
        if (m_server.Requests().at(index).messageType == QLatin1String("DEBRequest"))
            PrepareStatements();
    });
    connect(&m_server, &QuarnServerDouble::ReplySent, this, &ServiceStandIn::ReportExchange);
}

void ServiceStandIn::Start(quint16 port)
{
    m_server.Start(port);
}

void ServiceStandIn::CountCharge(const QString &enquirerId)
{
    const QDate today = QDate::currentDate();
    const QDate month(today.year(), today.month(), 1);
    // m_month starts as a null date, which differs from every real one, so the first enquiry also
    // comes in here; nothing is unstated then, and PrepareStatements returns at once.
    if (month != m_month) {
        // The last month's charges not yet stated are stated before the
        // count starts again.
        PrepareStatements();
        m_monthCharges.clear();
        m_month = month;
    }
    ++m_monthCharges[enquirerId];
    // The set only marks who needs a statement; the number comes from m_monthCharges, which a
    // statement does not reset. Three enquiries stated, then two more, give a second statement of
    // 5.
    m_unstated.insert(enquirerId);
}

void ServiceStandIn::PrepareStatements()
{
    QuarnServerState &state = m_server.State();
    // A batch still waiting holds back the next. m_unstated is left as it is on this path, so a
    // later call picks the enquirers up.
    if (m_unstated.isEmpty() || !state.WaitingStatementReferences().isEmpty())
        return;
    // The period follows m_month, not today's month: on 14 March it runs to the 14th, while March
    // charges stated in April run to 1 April less a day, the 31st.
    const QDate today = QDate::currentDate();
    // The month so far, or the whole of a month that has ended.
    const QDate periodEnd = std::min(today, m_month.addMonths(1).addDays(-1));
    QList<ServerStatement> statements;
    for (const QString &enquirerId : std::as_const(m_unstated)) {
        // Charges without an enquirer id go on no statement, yet leave the set below with the
        // rest.
        if (enquirerId.isEmpty())
            continue;
        // For the number 12007 the last part is 7, without leading zeros. The enquirer id keeps
        // the references of one batch apart.
        const QString reference = enquirerId + QLatin1Char('/')
                                  + today.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('/')
                                  + QString::number(m_nextStatementReference % 1000);
        ServerStatement statement = ServerStatement::Make(
            reference, today, m_monthCharges.value(enquirerId), QString::fromLatin1(RateOfCharge));
        statement.chargePeriodStart = m_month.toString(QStringLiteral("yyyy-MM-dd"));
        statement.chargePeriodEnd = periodEnd.toString(QStringLiteral("yyyy-MM-dd"));
        statements.append(statement);
    }
    m_unstated.clear();
    // The statements of a batch share one number, used up only when there is something to queue.
    if (!statements.isEmpty())
        state.QueueStatements(m_nextStatementReference++, statements);
}

void ServiceStandIn::ReportExchange(int index)
{
    const ReceivedRequest &request = m_server.Requests().at(index);
    m_exchanges << QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) << ' '
                << request.messageType << ": " << request.replyType;
    if (!request.enquiries.isEmpty())
        m_exchanges << ", " << request.enquiries.size() << " enquiries";
    if (request.hasBodyControlReference)
        m_exchanges << ", control reference " << request.bodyControlReference;
    // Why it was refused, in the service's words.
    static const QRegularExpression description(
        QStringLiteral("<ErrorDescription>([^<]*)</ErrorDescription>"));
    // Takes the first description up to the next '<', so escaped characters print as they stand in
    // the reply.
    const QRegularExpressionMatch refusal = description.match(QString::fromUtf8(request.replyBody));
    if (request.replyType == QLatin1String("ERR") && refusal.hasMatch())
        m_exchanges << " (" << refusal.captured(1) << ')';
    // Qt::endl also flushes, so the line shows at once even when the output goes to a pipe.
    // Whatever reads the request must stay above the clearing.
    m_exchanges << Qt::endl;
    // A stand-in that runs for days keeps only what it still answers from.
    m_server.ClearRequests();
}

} // namespace Quarn
