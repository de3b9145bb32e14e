#include "screens/admin/upgrade/PredecessorMigration.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/TextLogFile.h"
#include "foundation/Utils.h"
#include "foundation/WorkInProgress.h"
#include "link/QuarnParameters.h"
#include "platform/Clock.h"
#include "platform/LegacyDatabase.h"
#include "platform/ProgramFolder.h"
#include "records/DebitStatement.h"
#include "records/VQ3.h"
#include "records/VQ7.h"
#include "reference/User.h"
#include "screens/admin/upgrade/PredecessorMappings.h"
#include "screens/admin/upgrade/PredecessorUpgrade.h"
#include "screens/admin/upgrade/PredecessorValues.h"
#include "store/CDataBase.h"
#include "store/DatabaseInitialisation.h"
#include "store/ErrorPersist.h"
#include "store/LogLine.h"
#include "store/SysParameters.h"
#include "store/Transaction.h"

#include <QHash>

#include <algorithm>
#include <memory>
#include <vector>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

const QString LineBreak = u"\n"_s;

// The rows of a table in ascending order of their predecessor number. Rows
// without a usable number come last, in file order: they take their keys
// from the counter, which then stands above every carried-over number.
std::vector<const QVariantList *> InNumberOrder(const LegacyTable &table, QStringView column)
{
    struct Numbered
    {
        const QVariantList *values;
        std::int64_t number;
    };
    constexpr std::int64_t Unnumbered = std::numeric_limits<std::int64_t>::max();
    std::vector<Numbered> rows;
    for (const QVariantList &values : table.Rows) {
        std::int64_t number = Unnumbered;
        try {
            const std::int32_t value = AsLong(PredecessorRow(table, values).Value(column));
            if (value >= 0)
                number = value;
        } catch (const AppError &) {
            // Its copy will report why the number does not convert.
        }
        rows.push_back({&values, number});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Numbered &a, const Numbered &b) {
        return a.number < b.number;
    });
    std::vector<const QVariantList *> ordered;
    for (const Numbered &row : rows)
        ordered.push_back(row.values);
    return ordered;
}

bool IsOutstanding(const PredecessorRow &row, bool &preparedNotSent)
{
    const bool prepared = !row.Value(u"When_Prepared").isNull();
    const bool sent = !row.Value(u"When_Sent").isNull();
    const bool answered = !row.Value(u"Response_Received").isNull();
    preparedNotSent = prepared && !sent;
    return preparedNotSent || (sent && !answered);
}

// The counter of a table's keys in TKEYS, as it stands.
qint64 KeyCounter(CDataBase &database, const QString &table)
{
    std::unique_ptr<RecordSet> counter = database.OpenRecordSet(
        Sql("SELECT KEYVALUE FROM TKEYS WHERE TABLENAME = ") + Sql::Text(table));
    const qint64 value = counter->HasRow() ? counter->Value(0).toLongLong() : 0;
    database.CloseRecordSet(counter);
    return value;
}

// A counter never ends below where it stood: keys it gave out before stay
// unique.
void KeepCounterAtLeast(CDataBase &database, const QString &table, qint64 counter)
{
    if (counter > 0 && KeyCounter(database, table) < counter)
        (void)database.KeyMaker().GenerateKey(table, static_cast<qint32>(counter - 1));
}

class Migration
{
public:
    Migration(TextLogFile &log, WorkInProgress &progress)
        : m_log(log)
        , m_progress(progress)
        , m_database(*CurrentDatabase)
    {}

    void Run()
    {
        Progress(u"Compacting OXA2 Database"_s);
        OpenWorkingCopy();
        AskAboutOutstandingEnquiries();
        CopyTransmissionLog();
        m_context.PartyCode = PartyCode();
        m_context.IsTest = ApplicationSettings::Instance().RunInTestMode();
        m_context.Today = Clock::Now().date();
        m_context.ScrambleKey = ApplicationSettings::Instance().ScrambleKey();
        CopyEnquiries();
        CopyResponses();
        ClearResponseExportDates();
        CopyStatements();
        ClearStatementExportDates();
        UpdateAdministrator();
        UpdateSystemParameters();
        SetServerAccount();
    }

    void Progress(const QString &message) { ReportProgress(message, m_log, m_progress); }

private:
    void OpenWorkingCopy()
    {
        const QString path = ProgramFolderFile(QString::fromLatin1(WorkingCopyName));
        const QString compacted = CompactLegacyDatabase(path);
        if (!compacted.isEmpty())
            throw AppError(AppErrorBase,
                           u"Could not compact the OXA2 database "_s + path + u": "_s + compacted);
        QString failure;
        m_source = OpenLegacyDatabase(path, failure, PredecessorTables());
        if (!m_source)
            throw AppError(AppErrorBase,
                           u"Could not open the OXA2 database "_s + path + u": "_s + failure);
        m_enquiries = Table(u"vq3_enquiries"_s);
    }

    LegacyTable Table(const QString &name)
    {
        std::optional<LegacyTable> table = m_source->ReadTable(name);
        if (!table)
            throw AppError(AppErrorBase,
                           u"Could not read "_s + name + u" of the OXA2 database: "_s
                               + m_source->ErrorString());
        return std::move(*table);
    }

    void AskAboutOutstandingEnquiries()
    {
        qint64 sentNotAnswered = 0;
        qint64 preparedNotSent = 0;
        for (const QVariantList &values : m_enquiries.Rows) {
            bool prepared = false;
            if (!IsOutstanding(PredecessorRow(m_enquiries, values), prepared))
                continue;
            ++(prepared ? preparedNotSent : sentNotAnswered);
        }
        if (sentNotAnswered == 0 && preparedNotSent == 0)
            return;
        QString prompt;
        if (preparedNotSent > 0)
            prompt =
                CountText(u"Enquiry"_s, preparedNotSent) + u" recorded for sending but not sent"_s;
        if (sentNotAnswered > 0) {
            if (!prompt.isEmpty())
                prompt += u" and "_s + LineBreak;
            prompt +=
                CountText(u"Enquiry"_s, sentNotAnswered) + u" recorded as sent but not received."_s;
        }
        prompt = u"There are "_s + prompt;
        const MsgBoxAnswer answer = AskUser(
            prompt,
            u"To cancel the upgrade so that you can process these Enquiries click No, "_s
                + u"to continue with the upgrade and NOT import these enquiries, click Yes"_s
                + LineBreak + u"Continue with the upgrade?"_s,
            MsgBoxStyle::YesNo,
            MsgBoxAnswer::No);
        if (answer != MsgBoxAnswer::Yes)
            throw AppError(AppErrorBase, u"User cancelled because of outstanding VQ3"_s);
    }

    void LogFillError(const QString &prefix, const std::optional<AppError> &error)
    {
        if (!error)
            return;
        ErrorPersist::Instance().Load(*error);
        m_log.WriteToLog(prefix + error->Description());
    }

    void CopyTransmissionLog()
    {
        Progress(u"Copying Transmission log"_s);
        const QString table = u"Transmission_Log"_s;
        const qint64 counter = KeyCounter(m_database, table);
        const LegacyTable log = Table(u"transmission_log"_s);
        for (const QVariantList *values : InNumberOrder(log, u"Log_Sequence")) {
            LogLine line;
            line.SetDataSource(CurrentDatabase);
            LogFillError(u"Database error while copying Transmision_log: "_s,
                         FillLogLine(line, PredecessorRow(log, *values)));
            line.MarkForSaving();
            line.Apply();
        }
        KeepCounterAtLeast(m_database, table, counter);
    }

    QString PartyCode()
    {
        m_systemParameters = Table(u"System_Parameters"_s);
        if (m_systemParameters.Rows.empty())
            throw AppError(AppErrorBase,
                           u"Either BOF or EOF is True, or the current record has been deleted. "
                           "Requested operation requires a current record."_s);
        const QVariant code = PredecessorRow(m_systemParameters, m_systemParameters.Rows.front())
                                  .Value(u"Party_Code");
        const QString text = code.isNull() ? QString() : AsText(code);
        return text.isEmpty() ? u"not used"_s : text;
    }

    void CopyEnquiries()
    {
        Progress(u"Copying VQ3 Enquiries data"_s);
        const QString table = u"VQ3_Enquiries"_s;
        const qint64 counter = KeyCounter(m_database, table);
        for (const QVariantList *values : InNumberOrder(m_enquiries, u"Line_Reference")) {
            const PredecessorRow row(m_enquiries, *values);
            bool prepared = false;
            if (IsOutstanding(row, prepared))
                continue;
            VQ3 enquiry;
            enquiry.SetDataSource(CurrentDatabase);
            LogFillError(u"Database error while copying VQ3: "_s,
                         FillEnquiry(enquiry, row, m_context));
            enquiry.Apply();
        }
        KeepCounterAtLeast(m_database, table, counter);
    }

    void CopyResponses()
    {
        Progress(u"Copying VQ7 Response data"_s);
        const QString table = u"VQ7_Responses"_s;
        const qint64 counter = KeyCounter(m_database, table);
        const LegacyTable responses = Table(u"vq7_Responses"_s);
        for (const QVariantList *values : InNumberOrder(responses, u"Line_Reference")) {
            const PredecessorRow row(responses, *values);
            auto response = std::make_shared<VQ7>();
            response->SetDataSource(CurrentDatabase);
            LogFillError(u"Database error while copying VQ7_Response table: "_s,
                         FillResponse(*response, row, m_context));
            response->Apply();
            // Found again by the predecessor's number, whatever key it got.
            try {
                m_responses.insert(AsLong(row.Value(u"Line_Reference")), response);
            } catch (const AppError &) {
                // Without a number the predecessor could not list it for export.
            }
        }
        KeepCounterAtLeast(m_database, table, counter);
    }

    void ClearResponseExportDates()
    {
        Progress(u"Clearing export date for VQ7s not yet exported"_s);
        const LegacyTable waiting = Table(u"Export_Responses"_s);
        for (const QVariantList &values : waiting.Rows) {
            std::shared_ptr<VQ7> response;
            try {
                response = m_responses.value(
                    AsLong(PredecessorRow(waiting, values).Value(u"Line_Reference")));
            } catch (const AppError &) {
                continue; // no number: no copied response is meant
            }
            if (!response)
                continue;
            response->SetOxaExportedDate(QVariant());
            response->Apply();
        }
    }

    void CopyStatements()
    {
        Progress(u"Copying data from Debit Statement table"_s);
        const LegacyTable statements = Table(u"Deb_Debit_Statements"_s);
        for (const QVariantList &values : statements.Rows) {
            auto statement = std::make_shared<DebitStatement>();
            statement->SetDataSource(CurrentDatabase);
            LogFillError(u"Database error while copying Debit Statements: "_s,
                         FillStatement(*statement, PredecessorRow(statements, values), m_context));
            statement->Apply();
            m_statements.push_back(statement);
        }
    }

    void ClearStatementExportDates()
    {
        Progress(u"Clearing export date for Debit Statements not yet exported"_s);
        const LegacyTable waiting = Table(u"Export_Debit_Statements"_s);
        for (const QVariantList &values : waiting.Rows) {
            const PredecessorRow row(waiting, values);
            std::optional<std::int32_t> controlReference;
            std::optional<QDateTime> whenReceived;
            try {
                const QVariant reference = row.Value(u"Control_Reference");
                if (!reference.isNull())
                    controlReference = AsLong(reference);
                const QVariant received = row.Value(u"When_Received");
                if (!received.isNull())
                    whenReceived = AsStored(received);
            } catch (const AppError &) {
                continue; // a value that does not convert matches no statement
            }
            if (!controlReference || !whenReceived)
                continue;
            for (const auto &statement : m_statements) {
                const QDateTime received = statement->WhenReceived();
                if (statement->ControlReference() == *controlReference && received.isValid()
                    && received.toSecsSinceEpoch() == whenReceived->toSecsSinceEpoch())
                    statement->SetOxaExportedDate(QDate());
            }
        }
        Transaction transaction(m_database);
        for (const auto &statement : m_statements) {
            if (statement->IsDirty())
                statement->Apply();
        }
        transaction.Commit();
    }

    void UpdateAdministrator()
    {
        Progress(u"Changing Admin user name"_s);
        User administrator;
        administrator.SetDataSource(CurrentDatabase);
        administrator.LoadByUserName(u"Admin"_s);
        LogFillError(
            u"Database error while reading system parameters for user name: "_s,
            FillAdministrator(administrator,
                              PredecessorRow(m_systemParameters, m_systemParameters.Rows.front()),
                              m_context));
        administrator.Apply();
    }

    void UpdateSystemParameters()
    {
        Progress(u"Updating System Table"_s);
        SysParameters parameters;
        parameters.SetDataSource(CurrentDatabase);
        parameters.Load();
        LogFillError(
            u"Database error while reading system parameters: "_s,
            FillSystemParameters(
                parameters, PredecessorRow(m_systemParameters, m_systemParameters.Rows.front())));
        SetNewerSystemParameters(parameters, ApplicationSettings::Instance());
        parameters.Apply();
    }

    void SetServerAccount()
    {
        Progress(u"Setting QUARN Parameters"_s);
        const std::optional<QString> userName = ServerAccountUserName(Table(u"IE_Parameters"_s));
        if (!userName)
            return;
        // The one account row is updated when there is one; its password
        // stays until set-up asks for it.
        QuarnParameters account;
        account.SetDataSource(CurrentDatabase);
        account.Load();
        account.SetUserName(*userName);
        account.Apply();
    }

    TextLogFile &m_log;
    WorkInProgress &m_progress;
    CDataBase &m_database;
    std::unique_ptr<LegacyDatabase> m_source;
    LegacyTable m_enquiries;
    LegacyTable m_systemParameters;
    MappingContext m_context;
    QHash<std::int32_t, std::shared_ptr<VQ7>> m_responses;
    std::vector<std::shared_ptr<DebitStatement>> m_statements;
};

} // namespace

void ReportProgress(const QString &message, TextLogFile &log, WorkInProgress &progress)
{
    log.WriteToLog(message);
    progress.UpdateMessage(message);
}

void DoAnyChangesV3(TextLogFile &log, WorkInProgress &progress)
{
    ReportProgress(u"Starting Database update to Quarn Version 1"_s, log, progress);
    if (!CurrentDatabase)
        throw AppError(AppErrorBase, u"No database is open"_s, u"DoAnyChangesV3"_s);
    CDataBase &database = *CurrentDatabase;
    database.BeginTrans();
    Migration migration(log, progress);
    try {
        migration.Run();
        RecordPredecessorTakeOver(database);
        migration.Progress(u"Commiting changes"_s);
        database.CommitTrans();
        migration.Progress(u"Upgrade changes done"_s);
    } catch (...) {
        ErrorPersist &snapshot = ErrorPersist::Instance();
        snapshot.Load();
        const AppError error = snapshot.ToError();
        ReportProgress(u"Rolling back changes "_s, log, progress);
        database.RollbackAll();
        ReportProgress(u"Database upgrade error thrown: "_s + error.Description(), log, progress);
        throw AppError(error.Number(), error.Description(), u"DoAnyChangesV3"_s, error.Where());
    }
}

} // namespace Quarn
