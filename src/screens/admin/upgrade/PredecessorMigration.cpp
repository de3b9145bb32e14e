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
#include "store/DeferredIndexes.h"
#include "store/ErrorPersist.h"
#include "store/LogLine.h"
#include "store/SysParameters.h"
#include "store/Transaction.h"

#include <sqlite3.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

const QString LineBreak = u"\n"_s;

// The number by which the rows of a table are copied: their predecessor
// number, ascending. Rows without a usable number come last, in file order:
// they take their keys from the counter, which then stands above every
// carried-over number.
std::int64_t CopyOrderNumber(const QVariant &value)
{
    try {
        const std::int32_t number = AsLong(value);
        if (number >= 0)
            return number;
    } catch (const AppError &) {
        // Its copy will report why the number does not convert.
    }
    return std::numeric_limits<std::int64_t>::max();
}

RowOrder InNumberOrder(const QString &column)
{
    return {column, &CopyOrderNumber};
}

// Raises the error being handled again, its description after the words
// that name the row it stopped at, so that the administrator can find that
// row in the predecessor.
[[noreturn]] void RaiseAgainAt(const QString &row)
{
    const AppError error = CurrentAppError();
    throw AppError(error.Number(), row + error.Description(), error.Source(), error.Where());
}

// A moment as a row is named by it; "(none)" when there is none.
QString MomentShown(const QDateTime &moment)
{
    return moment.isValid() ? moment.toString(u"yyyy-MM-dd HH:mm:ss"_s) : u"(none)"_s;
}

// The key each copied response was saved under, by its predecessor number,
// kept in a private temporary database of SQLite's (deleted when closed) so
// that it stays small in memory however many responses there are. A number
// given again replaces the key it had.
class CopiedResponseKeys
{
public:
    CopiedResponseKeys()
    {
        try {
            Open();
        } catch (...) {
            Close();
            throw;
        }
    }
    ~CopiedResponseKeys() { Close(); }
    CopiedResponseKeys(const CopiedResponseKeys &) = delete;
    CopiedResponseKeys &operator=(const CopiedResponseKeys &) = delete;

    void Add(std::int32_t number, const QString &key)
    {
        const QByteArray text = key.toUtf8();
        sqlite3_reset(m_insert);
        sqlite3_bind_int64(m_insert, 1, number);
        sqlite3_bind_text(m_insert, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(m_insert) != SQLITE_DONE)
            Raise();
    }
    std::optional<QString> KeyOf(std::int32_t number)
    {
        sqlite3_reset(m_select);
        sqlite3_bind_int64(m_select, 1, number);
        const int step = sqlite3_step(m_select);
        if (step == SQLITE_DONE)
            return std::nullopt;
        if (step != SQLITE_ROW)
            Raise();
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_select, 0)),
                                 sqlite3_column_bytes(m_select, 0));
    }

private:
    void Open()
    {
        if (sqlite3_open_v2("", &m_handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
                != SQLITE_OK
            || sqlite3_exec(m_handle,
                            "CREATE TABLE Copied (Number INTEGER PRIMARY KEY, Key TEXT NOT NULL);"
                            "BEGIN",
                            nullptr,
                            nullptr,
                            nullptr)
                   != SQLITE_OK)
            Raise();
        m_insert = Prepare("INSERT OR REPLACE INTO Copied (Number, Key) VALUES (?, ?)");
        m_select = Prepare("SELECT Key FROM Copied WHERE Number = ?");
    }
    void Close()
    {
        sqlite3_finalize(m_insert);
        sqlite3_finalize(m_select);
        sqlite3_close(m_handle);
    }
    sqlite3_stmt *Prepare(const char *text)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_handle, text, -1, &statement, nullptr) != SQLITE_OK)
            Raise();
        return statement;
    }
    [[noreturn]] void Raise() const
    {
        throw AppError(AppErrorBase,
                       u"Could not keep the keys of the copied responses: "_s
                           + QString::fromUtf8(sqlite3_errmsg(m_handle)));
    }

    sqlite3 *m_handle = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    sqlite3_stmt *m_select = nullptr;
};

// The columns IsOutstanding reads.
QStringList OutstandingColumns()
{
    return {u"When_Prepared"_s, u"When_Sent"_s, u"Response_Received"_s};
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

// The predecessor's numbers carried over as the keys of a table's rows:
// the table's counter is written once, after the last of them, instead of
// with every row. Forgotten unwritten when the copy fails, as the
// transaction it belongs to is then rolled back.
class CarriedKeys
{
public:
    CarriedKeys(CDataBase &database, const QString &table)
        : m_keyMaker(database.KeyMaker())
        , m_table(table)
    {
        m_keyMaker.BeginCarriedKeys(m_table);
    }
    ~CarriedKeys() { m_keyMaker.DropCarriedKeys(m_table); }
    CarriedKeys(const CarriedKeys &) = delete;
    CarriedKeys &operator=(const CarriedKeys &) = delete;

    void End() { m_keyMaker.EndCarriedKeys(m_table); }

private:
    SimpleDBkeyMaker &m_keyMaker;
    QString m_table;
};

class Migration
{
public:
    Migration(TextLogFile &log, WorkInProgress &progress, qsizetype batchRows)
        : m_log(log)
        , m_progress(progress)
        , m_database(*CurrentDatabase)
        , m_batchRows(batchRows)
    {}

    void Run()
    {
        Progress(u"Compacting OXA2 Database"_s);
        OpenWorkingCopy();
        AskAboutOutstandingEnquiries();
        CopyTransmissionLog();
        m_systemParameters = FirstRow(u"System_Parameters"_s);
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
    }

    // Each row of the table in turn, the given order or the file's, read a
    // batch at a time.
    void ForEachRow(const QString &name,
                    const std::function<void(const PredecessorRow &row)> &visit,
                    const RowOrder *order = nullptr,
                    const QStringList &columns = {})
    {
        ColumnPositions positions;
        const bool read = m_source->ReadRows(
            name,
            m_batchRows,
            [&visit, &positions](LegacyTable &batch) {
                for (const QVariantList &values : batch.Rows)
                    visit(PredecessorRow(batch, values, &positions));
                return true;
            },
            order,
            columns);
        if (!read)
            throw ReadFailure(name);
    }

    // The table with its first row only, if it has any.
    LegacyTable FirstRow(const QString &name)
    {
        LegacyTable first;
        const bool read = m_source->ReadRows(name, 1, [&first](LegacyTable &batch) {
            first = std::move(batch);
            return false;
        });
        if (!read)
            throw ReadFailure(name);
        return first;
    }

    AppError ReadFailure(const QString &name) const
    {
        return AppError(AppErrorBase,
                        u"Could not read "_s + name + u" of the OXA2 database: "_s
                            + m_source->ErrorString());
    }

    void AskAboutOutstandingEnquiries()
    {
        qint64 sentNotAnswered = 0;
        qint64 preparedNotSent = 0;
        ForEachRow(
            u"vq3_enquiries"_s,
            [&](const PredecessorRow &row) {
                bool prepared = false;
                if (IsOutstanding(row, prepared))
                    ++(prepared ? preparedNotSent : sentNotAnswered);
            },
            nullptr,
            OutstandingColumns());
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

    // Copies each row of the predecessor's table into the table, in the
    // order of the predecessor's numbers, which the copies take as their
    // keys: the table's counter ends where the last of them leaves it, and
    // never below where it stood.
    void CopyNumberedRows(const QString &source,
                          const QString &table,
                          const QString &numberColumn,
                          const std::function<void(const PredecessorRow &row)> &copy)
    {
        const qint64 counter = KeyCounter(m_database, table);
        const RowOrder order = InNumberOrder(numberColumn);
        CarriedKeys keys(m_database, table);
        // A row that stops the take-over is named, so that the administrator
        // can find it in the predecessor.
        const auto copyNamed = [&](const PredecessorRow &row) {
            try {
                copy(row);
            } catch (...) {
                const QVariant &number = row.Value(numberColumn);
                RaiseAgainAt(u"Could not copy the row of "_s + source + u" with the "_s
                             + numberColumn + u" "_s
                             + (number.isNull() ? u"(none)"_s : number.toString()) + u" into "_s
                             + table + u": "_s);
            }
        };
        ForEachRow(source, copyNamed, &order);
        keys.End();
        KeepCounterAtLeast(m_database, table, counter);
    }

    void CopyTransmissionLog()
    {
        Progress(u"Copying Transmission log"_s);
        CopyNumberedRows(u"transmission_log"_s,
                         u"Transmission_Log"_s,
                         u"Log_Sequence"_s,
                         [&](const PredecessorRow &row) {
                             LogLine line;
                             line.SetDataSource(CurrentDatabase);
                             LogFillError(u"Database error while copying Transmision_log: "_s,
                                          FillLogLine(line, row));
                             line.MarkForSaving();
                             line.Apply();
                         });
    }

    QString PartyCode()
    {
        if (m_systemParameters.Rows.empty())
            throw AppError(AppErrorBase,
                           u"Either BOF or EOF is True, or the current record has been deleted. "
                           "Requested operation requires a current record."_s);
        const QVariant code = SystemParameters().Value(u"Party_Code");
        const QString text = code.isNull() ? QString() : AsText(code);
        return text.isEmpty() ? u"not used"_s : text;
    }

    PredecessorRow SystemParameters() const
    {
        return PredecessorRow(m_systemParameters, m_systemParameters.Rows.front());
    }

    void CopyEnquiries()
    {
        Progress(u"Copying VQ3 Enquiries data"_s);
        CopyNumberedRows(u"vq3_enquiries"_s,
                         u"VQ3_Enquiries"_s,
                         u"Line_Reference"_s,
                         [&](const PredecessorRow &row) {
                             bool prepared = false;
                             if (IsOutstanding(row, prepared))
                                 return;
                             VQ3 enquiry;
                             enquiry.SetDataSource(CurrentDatabase);
                             LogFillError(u"Database error while copying VQ3: "_s,
                                          FillEnquiry(enquiry, row, m_context));
                             enquiry.Apply();
                         });
    }

    void CopyResponses()
    {
        Progress(u"Copying VQ7 Response data"_s);
        m_responseKeys.emplace();
        CopyNumberedRows(u"vq7_Responses"_s,
                         u"VQ7_Responses"_s,
                         u"Line_Reference"_s,
                         [&](const PredecessorRow &row) {
                             VQ7 response;
                             response.SetDataSource(CurrentDatabase);
                             LogFillError(u"Database error while copying VQ7_Response table: "_s,
                                          FillResponse(response, row, m_context));
                             response.Apply();
                             // Found again by the predecessor's number, whatever key it got.
                             try {
                                 m_responseKeys->Add(AsLong(row.Value(u"Line_Reference")),
                                                     response.ID());
                             } catch (const AppError &) {
                                 // Without a number the predecessor could not list it for export.
                             }
                         });
    }

    void ClearResponseExportDates()
    {
        Progress(u"Clearing export date for VQ7s not yet exported"_s);
        ForEachRow(u"Export_Responses"_s, [&](const PredecessorRow &row) {
            std::optional<QString> key;
            try {
                key = m_responseKeys->KeyOf(AsLong(row.Value(u"Line_Reference")));
            } catch (const AppError &) {
                return; // no number: no copied response is meant
            }
            if (!key)
                return;
            VQ7 response;
            response.SetDataSource(CurrentDatabase);
            response.SetID(*key);
            response.Load();
            response.SetOxaExportedDate(QVariant());
            response.Apply();
        });
    }

    void CopyStatements()
    {
        Progress(u"Copying data from Debit Statement table"_s);
        // One statement a charge period: few enough to keep until their
        // export dates are settled.
        qint64 rowNumber = 0;
        ForEachRow(u"Deb_Debit_Statements"_s, [&](const PredecessorRow &row) {
            ++rowNumber;
            // Statements carry no number of their own: the row that stops
            // the take-over is named by what the administrator can find it by.
            try {
                auto statement = std::make_shared<DebitStatement>();
                statement->SetDataSource(CurrentDatabase);
                LogFillError(u"Database error while copying Debit Statements: "_s,
                             FillStatement(*statement, row, m_context));
                statement->Apply();
                m_statements.push_back(statement);
            } catch (...) {
                RaiseAgainAt(u"Could not copy the row of Deb_Debit_Statements "_s
                             + StatementRowName(row, rowNumber) + u" into Debit_Statements: "_s);
            }
        });
    }

    // "with the Control_Reference 12 received 2016-04-02 10:00:05 (row 3)":
    // what names a statement row for a person looking in the predecessor.
    static QString StatementRowName(const PredecessorRow &row, qint64 rowNumber)
    {
        const auto shown = [&row](const char16_t *column) {
            const QVariant value = row.Value(column);
            if (value.isNull())
                return u"(none)"_s;
            if (value.typeId() == QMetaType::QDateTime)
                return MomentShown(value.toDateTime());
            return value.toString();
        };
        return u"with the Control_Reference "_s + shown(u"Control_Reference") + u" received "_s
               + shown(u"When_Received") + u" (row "_s + QString::number(rowNumber) + u")"_s;
    }

    void ClearStatementExportDates()
    {
        Progress(u"Clearing export date for Debit Statements not yet exported"_s);
        ForEachRow(u"Export_Debit_Statements"_s, [&](const PredecessorRow &row) {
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
                return; // a value that does not convert matches no statement
            }
            if (!controlReference || !whenReceived)
                return;
            // By the reading both tables kept, to the second: the instant a
            // reading stands for is a choice in the hour the clocks repeat,
            // and a skipped time is no local instant at all.
            const QTime receivedTime = whenReceived->time();
            for (const auto &statement : m_statements) {
                const QDateTime received = statement->WhenReceived();
                if (statement->ControlReference() == *controlReference && received.isValid()
                    && received.date() == whenReceived->date()
                    && received.time().hour() == receivedTime.hour()
                    && received.time().minute() == receivedTime.minute()
                    && received.time().second() == receivedTime.second())
                    statement->SetOxaExportedDate(QDate());
            }
        });
        Transaction transaction(m_database);
        for (const auto &statement : m_statements) {
            if (!statement->IsDirty())
                continue;
            try {
                statement->Apply();
            } catch (...) {
                RaiseAgainAt(u"Could not clear the export date of the statement with the "
                             "Control_Reference "_s
                             + QString::number(statement->ControlReference()) + u" received "_s
                             + MomentShown(statement->WhenReceived()) + u": "_s);
            }
        }
        transaction.Commit();
    }

    void UpdateAdministrator()
    {
        Progress(u"Changing Admin user name"_s);
        User administrator;
        administrator.SetDataSource(CurrentDatabase);
        administrator.LoadByUserName(u"Admin"_s);
        LogFillError(u"Database error while reading system parameters for user name: "_s,
                     FillAdministrator(administrator, SystemParameters(), m_context));
        administrator.Apply();
    }

    void UpdateSystemParameters()
    {
        Progress(u"Updating System Table"_s);
        SysParameters parameters;
        parameters.SetDataSource(CurrentDatabase);
        parameters.Load();
        LogFillError(u"Database error while reading system parameters: "_s,
                     FillSystemParameters(parameters, SystemParameters()));
        SetNewerSystemParameters(parameters, ApplicationSettings::Instance());
        parameters.Apply();
    }

    void SetServerAccount()
    {
        Progress(u"Setting QUARN Parameters"_s);
        // The last row that names an account wins, whichever batch it is in.
        std::optional<QString> userName;
        const bool read =
            m_source->ReadRows(u"IE_Parameters"_s, m_batchRows, [&userName](LegacyTable &batch) {
                if (std::optional<QString> named = ServerAccountUserName(batch))
                    userName = std::move(named);
                return true;
            });
        if (!read)
            throw ReadFailure(u"IE_Parameters"_s);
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
    qsizetype m_batchRows;
    std::unique_ptr<LegacyDatabase> m_source;
    LegacyTable m_systemParameters;
    MappingContext m_context;
    std::optional<CopiedResponseKeys> m_responseKeys;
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
    DoAnyChangesV3InBatches(log, progress, PredecessorBatchRows);
}

void DoAnyChangesV3InBatches(TextLogFile &log, WorkInProgress &progress, qsizetype batchRows)
{
    ReportProgress(u"Starting Database update to Quarn Version 1"_s, log, progress);
    if (!CurrentDatabase)
        throw AppError(AppErrorBase, u"No database is open"_s, u"DoAnyChangesV3"_s);
    CDataBase &database = *CurrentDatabase;
    database.BeginTrans();
    Migration migration(log, progress, batchRows);
    try {
        DeferredIndexes indexes(
            database,
            {u"Transmission_Log"_s, u"VQ3_Enquiries"_s, u"VQ7_Responses"_s, u"Debit_Statements"_s});
        migration.Run();
        indexes.Rebuild();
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
