#include "batch/EnquiryImport.h"

#include "batch/DuplicateEnquirySearch.h"
#include "batch/EnquiryValidation.h"
#include "batch/ImportFileText.h"
#include "batch/ImportFolderOwner.h"
#include "batch/ImportedFiles.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/CStopWatch.h"
#include "foundation/CrashTestStop.h"
#include "foundation/DelimitedString.h"
#include "foundation/GlobalDeclarations.h"
#include "foundation/LoggingGlobals.h"
#include "foundation/PreservePointer.h"
#include "foundation/TimeConversion.h"
#include "foundation/Utils.h"
#include "platform/FileNames.h"
#include "platform/FolderEntries.h"
#include "records/VQ3Enquiries.h"
#include "records/VRMBlackList.h"
#include "records/clsDuplicates.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReasons.h"
#include "store/CDataBase.h"
#include "store/DeferredIndexes.h"
#include "store/ErrorPersist.h"
#include "store/LogLine.h"
#include "store/LogLines.h"
#include "store/SysParameters.h"
#include "store/TransmissionResults.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <vector>

namespace Quarn {

namespace {

// How long a file's size must stay the same before it is read, how often
// it is looked at meanwhile (and the Cancel button heard), and how long at
// most it is waited for: a file that keeps growing is imported in part.
constexpr quint32 StableFileMilliseconds = 400;
constexpr quint32 SettleLookMilliseconds = 50;
constexpr quint32 LongestSettleMilliseconds = 5000;

// A last line without its line end may still be written: a producer that
// appends with ">>" closes the file between its writes, so only time tells
// that it has finished. The line is stored once nobody has the file open
// for writing and it has not changed for this long; a file whose writers
// no lease can show counts as written until then, too.
constexpr qint64 QuietMilliseconds = FileQuietMilliseconds;

// Lines read, checked and saved at a time, all in the file's one
// transaction: memory holds the enquiries of one batch, never those of the
// whole file. An enquiry of an earlier batch is a stored one by then, where
// the duplicate searches find it. A batch's marks fill one query of the
// stored marks, and its enquiries are still in the processor's cache when
// they are checked, saved and let go: larger batches spend more time
// fetching them back from memory.
constexpr qsizetype BatchLines = StoredVrms::ChunkSize;

// The indexes that keep the enquiry list's orders. Each orders the rows by
// mark or date, so that every added row lands on a page of its own in each,
// and once they outgrow the page cache nearly every row reads and writes a
// page of each again. A file that adds many rows for those already stored
// sets them aside and makes them again at its end, in one sort each; the
// other indexes stay, since the duplicate searches of the import read them.
const QStringList ListOrderIndexes{QStringLiteral("VQ3_Enquiries_ListByDate"),
                                   QStringLiteral("VQ3_Enquiries_ListByDateDesc"),
                                   QStringLiteral("VQ3_Enquiries_ListByVrm"),
                                   QStringLiteral("VQ3_Enquiries_ListByVrmDesc")};

// Making an index again sorts every row of the table, where keeping it up
// to date costs each added row about as much as sorting two: a file sets
// them aside when its lines still to come are at least half the rows stored.
constexpr qint64 StoredRowsPerDeferringLine = 2;

// The four list orders of a row take about this much (those of 2.11
// million rows filled 96,000 pages of 4 KiB). Until the stored rows' orders
// outgrow the page cache, keeping them up to date costs little, and the
// sorts of a rebuild would only add their memory to the cache's.
constexpr qint64 ListOrderBytesPerRow = 186;

// The connection's page cache in bytes, as PRAGMA cache_size sets it: in
// KiB when negative, else in pages.
qint64 PageCacheBytes(CDataBase &database)
{
    qint64 cacheSize = 0;
    qint64 pageSize = 0;
    database.ReadTextRows(Sql("SELECT cache_size, page_size FROM pragma_cache_size, "
                              "pragma_page_size"),
                          [&](const RowTexts &row) {
                              cacheSize = row.Text(0).toByteArray().toLongLong();
                              pageSize = row.Text(1).toByteArray().toLongLong();
                          });
    return cacheSize < 0 ? -cacheSize * 1024 : cacheSize * pageSize;
}

const QLatin1StringView LineBreak("\r\n");

QString TrueFalse(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// The import of one file, with the state it keeps from line to line.
class EnquiryFileImport
{
public:
    EnquiryFileImport(ReadOnceFile &file,
                      std::unique_ptr<IProgressWindow> progress,
                      LogLines &log,
                      bool autoImport,
                      TransmissionResults &results,
                      const QString &defaultEnquirerId)
        : m_file(file)
        , m_path(file.Path())
        , m_progress(std::move(progress))
        , m_log(log)
        , m_autoImport(autoImport)
        , m_results(results)
        , m_defaultEnquirerId(defaultEnquirerId)
        , m_settings(ApplicationSettings::Instance())
        , m_interactive(m_settings.ProgramRunningMode() == RunningMode::Interactive)
    {}

    ImportedFileOutcome Run();

private:
    bool ClaimFile();
    void RecordSighting();
    bool WaitForStableFile();
    void ShowProgress();
    void Import();
    void EndCancelled();
    void FindEarlierImport();
    void ReadLines(ImportFileText &text);
    void LogStart();
    void PrepareState();
    qint64 ReadBlock(char *into, qint64 most);
    void ImportBatch(const std::vector<ImportFileText::Line> &lines);
    bool ReadEarlier(const ImportFileText::Line &line) const;
    bool StillBeingWritten() const;
    bool Finished() const;
    ImportFileText::Span ImportedSpan(const ImportFileText &text) const;
    bool CountLine(const QString &line);
    void PassLineReadEarlier(const ImportFileText::Line &line);
    void LearnStoredVrms(const std::vector<ImportFileText::Line> &lines);
    void SavePending();
    void SetLayout(ImportFileType layout);
    void RefuseLongLine(const ImportFileText::Line &line);
    void ReadLine(const ImportFileText::Line &line, const std::optional<QStringList> &learntWords);
    void CheckCancelRequest();
    std::shared_ptr<VQ3> MakeEnquiry() const;
    void ApplyDefaults(VQ3 &enquiry) const;
    void NormaliseRemainingDates(VQ3 &enquiry) const;
    bool KeepEnquiryWithErrors(VQ3 &enquiry, const QString &field);
    bool KeepPossibleDuplicate(const VQ3 &enquiry);
    void ChooseListOrderUpkeep();
    ImportAction AskOperator(const QString &message);
    void SaveFile(const ImportFileText::Span &imported);
    void KeepChangedFile();
    void Warn(const QString &text);
    QString FileName() const { return m_file.Name(); }
    void RecordFailure();
    void Finish();

    ReadOnceFile &m_file;
    const QString m_path;
    std::unique_ptr<IProgressWindow> m_progress;
    LogLines &m_log;
    const bool m_autoImport;
    TransmissionResults &m_results;
    const QString m_defaultEnquirerId;
    ApplicationSettings &m_settings;
    const bool m_interactive;
    bool m_testMode = false;
    bool m_skipVrmValidation = false;

    std::unique_ptr<IImportWarningDialog> m_dialog;
    SysParameters m_parameters;
    Enquirers m_enquirers;
    VRMBlackList m_blacklist;
    VQ3Enquiries m_pending;
    StoredVrms m_storedVrms;
    clsDuplicates m_duplicateReport;
    DelimitedString m_fields;
    std::optional<ImportFileType> m_layout;
    qint64 m_fileSize = 0;
    // The file's size and time of change before the first read, and all
    // bytes read: lines added after the last read are left for the next
    // import, and a file shortened or rewritten meanwhile keeps nothing.
    qint64 m_bytesRead = 0;
    qint64 m_modifiedMsBeforeReading = 0;
    // The start of a file that grew after an earlier import stored the
    // enquiries of its lines (a producer that appends without a lock, an
    // import in part): those lines are counted and passed over. The file
    // must still hold those very bytes as they are read again.
    ImportedFile m_earlier;
    QCryptographicHash m_earlierDigest{QCryptographicHash::Sha256};
    bool m_earlierHeld = false;
    // It does not: the file changed while it was read.
    bool m_startChanged = false;
    // The file's last line when it was read without a line break: what
    // became of it decides where what was imported ends.
    enum class OpenLine {
        None,
        // Its enquiry was stored: it belongs to what was imported.
        Stored,
        // It holds no enquiry kept: the next import reads it again.
        NotStored,
        // An earlier import read its start: what was imported ends there.
        StartedBefore,
        // The file may still be written (it grew, a writer has it open, or
        // it has not been quiet long enough): the line is left for the
        // next import, which reads it whole.
        Waiting,
    };
    OpenLine m_openLine = OpenLine::None;
    // The file did not settle within the longest wait: it is still being
    // written, and imported in part.
    bool m_unsettled = false;
    ImportedFileOutcome m_outcome;
    qint64 m_charactersRead = 0;
    qint32 m_lineNumber = 0;
    qint32 m_imported = 0;
    DelimitedString m_learnFields;
    std::optional<ImportFileType> m_learnLayout;
    // The fields of each line of the batch as the learning cut them (none
    // for a line it did not cut), so that reading the line does not cut it
    // again.
    std::vector<std::optional<QStringList>> m_learntWords;
    QString m_lastLine;
    // Set while enquiries are written to the database: a failure then (a
    // full disk) is the file's as a whole, not its last line's.
    bool m_saving = false;
    ImportAction m_errorAction = ImportAction::Cancel;
    ImportAction m_duplicateAction = ImportAction::Cancel;
    // Decided once, after the first batch, from the file's remaining size.
    bool m_listOrderUpkeepChosen = false;
    std::unique_ptr<DeferredIndexes> m_deferredListOrders;
    bool m_cancelled = false;
    // A line too long for any layout stopped the file.
    bool m_lineRefused = false;
};

ImportedFileOutcome EnquiryFileImport::Run()
{
    // Shown first: waiting for the database (the folder's mark, the file's
    // sighting and record) or for the file to settle is long work too, which
    // the operator sees and may cancel. A Cancel during the claim's wait is
    // heard by the settling wait below, before the first line.
    ShowProgress();
    bool claimed = false;
    try {
        claimed = ClaimFile();
    } catch (...) {
        Finish();
        throw;
    }
    if (!claimed) {
        Finish();
        return m_outcome;
    }
    try {
        // For how long this computer has seen the file unchanged, where no
        // lease can tell whether it is still written.
        if (CurrentDatabase) {
            if (const auto seen = RecordedFileSighting(*CurrentDatabase, m_path))
                m_file.SetEarlierSighting(*seen);
        }
        if (WaitForStableFile()) {
            Import();
        } else {
            m_log.AddToLog(LogLines::InformationLevel, QStringLiteral("Importing from: ") + m_path);
            m_log.AddToLog(LogLines::InformationLevel,
                           QStringLiteral("Import cancelled by the user"));
            EndCancelled();
        }
    } catch (...) {
        RecordFailure();
    }
    try {
        Finish();
    } catch (...) {
        const QString description = CurrentAppError().Description();
        const QString text = QStringLiteral(
            "Error reported in error handler of ImportVQ3FromFile.  Data is probably unreliable");
        TellUserWarning(text + QLatin1Char('.'), description);
        m_results.AppendFatalVQ3ImportErrorMessage(text + QStringLiteral(": ") + description);
    }
    RecordSighting();
    return m_outcome;
}

// A folder is imported by one installation only (HoldImportFolder), and
// two runs of it never import one file at once: the file's exclusive lock,
// or its folder's claim, keeps it this run's. Without either, the file is
// not read, and stays for a later run.
bool EnquiryFileImport::ClaimFile()
{
    if (m_file.IsOpen()) {
        if (const QString other = HoldImportFolder(*m_file.Folder(), m_path); !other.isEmpty()) {
            Warn(other);
            m_outcome.state = ImportedFileOutcome::State::NotTaken;
            return false;
        }
    }
    QString why;
    switch (m_file.ClaimForImport(why)) {
    case OpenFolder::Claim::Held:
        return true;
    case OpenFolder::Claim::HeldByAnother:
        Warn(FolderClaimedText(m_path, why));
        break;
    case OpenFolder::Claim::Refused:
        Warn(NoClaimText(m_path, why));
        break;
    }
    m_outcome.state = ImportedFileOutcome::State::NotTaken;
    return false;
}

// What this run saw of the file, for the next one; forgotten once the file
// leaves its folder.
void EnquiryFileImport::RecordSighting()
{
    try {
        if (CurrentDatabase && m_file.IsOpen() && m_file.QuietFromSightings())
            RecordFileSighting(*CurrentDatabase, m_path, m_file.Sighting());
    } catch (...) {
        // Not recorded, the file only waits longer: the next run sees it
        // afresh.
    }
}

// A file still being written is read once its size has stayed the same for a
// while, or once it has been waited for long enough: then the lines it holds
// by then are imported, and the next import reads on. Events go on running
// meanwhile. False when the operator cancelled.
bool EnquiryFileImport::WaitForStableFile()
{
    const CStopWatch waited;
    CStopWatch unchanged;
    qint64 size = m_file.Size();
    forever {
        const quint32 still = unchanged.Elapsed();
        WaitLettingEventsRun(
            std::min(SettleLookMilliseconds,
                     still < StableFileMilliseconds ? StableFileMilliseconds - still : 1u));
        if (m_progress && !m_progress->Status().isEmpty())
            return false;
        const qint64 later = m_file.Size();
        if (later != size) {
            size = later;
            unchanged.Reset();
        } else if (unchanged.Elapsed() >= StableFileMilliseconds) {
            return true;
        }
        if (waited.Elapsed() >= LongestSettleMilliseconds) {
            m_unsettled = true;
            return true;
        }
    }
}

void EnquiryFileImport::ShowProgress()
{
    if (!m_progress)
        return;
    m_progress->SetCaption(QStringLiteral("IMPORTING ENQUIRIES"));
    m_progress->SetInfo(LegibleFileNames(QStringLiteral("Importing from: ") + m_path));
    m_progress->SetStatus(QString());
    m_progress->ShowModeless();
    LetMessagesRun();
}

void EnquiryFileImport::Import()
{
    if (!CurrentDatabase)
        throw AppError(91,
                       QStringLiteral("Object variable or With block variable not set"),
                       QStringLiteral("ImportVQ3FromFile"));
    CurrentDatabase->BeginTrans();
    m_parameters.SetDataSource(CurrentDatabase);
    m_parameters.Load();
    LogStart();
    PrepareState();

    m_fileSize = m_file.Size();
    m_modifiedMsBeforeReading = m_file.ModifiedMs();
    if (m_unsettled)
        m_log.AddToLog(LogLines::DetailLevel,
                       PathLast(QFileInfo(m_path).fileName()
                                    + QStringLiteral(" was still being written after %1 seconds; "
                                                     "the whole lines it holds now are imported.")
                                          .arg(LongestSettleMilliseconds / 1000),
                                m_path));
    FindEarlierImport();
    // A Cancel while these reads waited for the database stops the file
    // before its first line.
    if (m_progress) {
        LetMessagesRun();
        if (!m_progress->Status().isEmpty()) {
            m_log.AddToLog(LogLines::InformationLevel,
                           QStringLiteral("Import cancelled by the user"));
            m_cancelled = true;
            EndCancelled();
            return;
        }
    }
    // One line at a time from the descriptor opened for the import, never
    // the whole file in memory.
    ImportFileText text([this](char *into, qint64 most) { return ReadBlock(into, most); });
    text.SetEarlierEnd(m_earlier.size);
    ReadLines(text);
    if (m_earlier.size > 0 && !m_earlierHeld)
        m_startChanged = true;

    if (m_cancelled) {
        // A line the import cannot read stops the file as a cancel does, but
        // nobody cancelled: the fatal message says what happened.
        if (!m_lineRefused)
            EndCancelled();
        return;
    }
    if (m_startChanged) {
        KeepChangedFile();
        return;
    }
    SaveFile(ImportedSpan(text));
}

// The operator cancelled: nothing of the file is kept.
void EnquiryFileImport::EndCancelled()
{
    m_log.AddToLog(LogLines::InformationLevel,
                   QStringLiteral("No enquiries imported because import was cancelled"));
    m_results.SetUserCancelled(true);
}

// A file that grew after the enquiries of its first bytes were stored: the
// import reads on after them, as long as the file still begins with those
// very bytes. Any other file of a recorded name is a new file.
void EnquiryFileImport::FindEarlierImport()
{
    const std::optional<ImportedFile> record = RecordedImportedFile(*CurrentDatabase, m_path);
    if (!record || record->size <= 0 || m_fileSize < record->size)
        return;
    if (!record->digest.isEmpty() && DigestOfStart(m_file, record->size) == record->digest) {
        m_earlier = *record;
        // Left in its folder by an import that stored all of it (another
        // program held it then): it leaves now, and nothing is read again.
        if (m_fileSize == record->size) {
            LogImportWarning(m_log,
                             PathLast(FileName()
                                          + QStringLiteral(" holds only lines whose enquiries an "
                                                           "earlier import stored; none is "
                                                           "imported again."),
                                      m_path));
            return;
        }
        // Not grown when the rest was there already: a last line that
        // waited for the quiet time.
        const QString since = m_modifiedMsBeforeReading == record->modifiedMs
                                  ? QStringLiteral(" holds more than the first %1 bytes, whose "
                                                   "enquiries an earlier import stored; only the "
                                                   "lines after them are imported.")
                                  : QStringLiteral(" grew after the enquiries of its first %1 "
                                                   "bytes were stored; only the lines after them "
                                                   "are imported.");
        LogImportWarning(m_log, PathLast(FileName() + since.arg(record->size), m_path));
        return;
    }
    LogImportWarning(m_log,
                     PathLast(FileName()
                                  + QStringLiteral(" holds other bytes than the file of that name "
                                                   "whose enquiries an earlier import stored; it "
                                                   "is imported as a new file."),
                              m_path));
}

void EnquiryFileImport::ReadLines(ImportFileText &text)
{
    std::vector<ImportFileText::Line> batch;
    batch.reserve(BatchLines);
    ImportFileText::Line line;
    while (!m_cancelled && !m_startChanged && text.Next(line)) {
        // A last line without its line break is not finished while the
        // file may still be written: the next import reads it whole. One
        // read before, whole or its start, is passed over all the same.
        if (!line.ended && !line.cut && !line.earlierText && line.end > m_earlier.size
            && !Finished()) {
            m_openLine = OpenLine::Waiting;
            break;
        }
        batch.push_back(std::move(line));
        if (static_cast<qsizetype>(batch.size()) < BatchLines && !batch.back().cut)
            continue;
        ImportBatch(batch);
        batch.clear();
    }
    if (!m_cancelled && !m_startChanged && !batch.empty())
        ImportBatch(batch);
}

void EnquiryFileImport::LogStart()
{
    m_log.AddToLog(LogLines::DetailLevel, ProcessDescription(QStringLiteral("VQ3IMP")));
    m_log.AddToLog(LogLines::InformationLevel, QStringLiteral("Importing from: ") + m_path);
    m_log.AddToLog(LogLines::DetailLevel,
                   QStringLiteral("Importing in ") + RunningModeName() + QStringLiteral(" mode"));
    if (m_autoImport)
        m_log.AddToLog(LogLines::DetailLevel,
                       QStringLiteral("Importing in Auto Import (Interactive) mode"));
    if (m_settings.ProgramRunningMode() == RunningMode::Automatic) {
        m_log.AddToLog(LogLines::DetailLevel,
                       QStringLiteral("Duplicates to file: ")
                           + TrueFalse(m_parameters.DuplicatesToFile()));
        m_log.AddToLog(LogLines::DetailLevel,
                       QStringLiteral("Duplicates to print: ")
                           + TrueFalse(m_parameters.DuplicatesToPrint()));
    }
    m_log.AddToLog(LogLines::DetailLevel,
                   QStringLiteral("Duplicate number of days: ")
                       + QString::number(m_parameters.DuplicateNumberOfDays()));
}

void EnquiryFileImport::PrepareState()
{
    // Read once: every line's enquiry takes them.
    m_testMode = m_settings.RunInTestMode();
    m_skipVrmValidation = m_settings.SkipVRMFormatValidation();
    m_pending.SetDataSource(CurrentDatabase, m_testMode);
    m_pending.Reserve(BatchLines);
    m_enquirers.SetDataSource(CurrentDatabase);
    m_enquirers.Load();
    m_blacklist.SetDataSource(CurrentDatabase);
    m_blacklist.Load();
}

qint64 EnquiryFileImport::ReadBlock(char *into, qint64 most)
{
    const qint64 read = m_file.Read(into, most);
    if (read < 0)
        throw AppError(57,
                       QStringLiteral("Device I/O error reading ") + m_path + QStringLiteral(" (")
                           + qt_error_string(errno) + QLatin1Char(')'),
                       QStringLiteral("ImportVQ3FromFile"));
    if (m_bytesRead < m_earlier.size) {
        const qint64 earlier = std::min(read, m_earlier.size - m_bytesRead);
        m_earlierDigest.addData(QByteArrayView(into, earlier));
        if (m_bytesRead + earlier == m_earlier.size)
            m_earlierHeld = m_earlierDigest.result().toHex() == m_earlier.digest;
    }
    m_bytesRead += read;
    return read;
}

void EnquiryFileImport::ImportBatch(const std::vector<ImportFileText::Line> &lines)
{
    LearnStoredVrms(lines);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const ImportFileText::Line &line = lines[index];
        m_charactersRead = line.end;
        if (line.end <= m_earlier.size) {
            PassLineReadEarlier(line);
            if (m_cancelled)
                return;
            continue;
        }
        // Past the start read before, which must have been the very bytes
        // whose enquiries were stored.
        if (m_earlier.size > 0 && !m_earlierHeld) {
            m_startChanged = true;
            return;
        }
        if (line.earlierText) {
            PassLineReadEarlier(line);
            if (m_cancelled)
                return;
            if (!line.ended)
                m_openLine = OpenLine::StartedBefore;
            continue;
        }
        const qsizetype pending = m_pending.Count();
        ReadLine(line, m_learntWords[index]);
        if (m_cancelled)
            return;
        if (!line.ended)
            m_openLine = m_pending.Count() > pending ? OpenLine::Stored : OpenLine::NotStored;
    }
    SavePending();
    if (!m_listOrderUpkeepChosen)
        ChooseListOrderUpkeep();
}

// The file grew after its last read, did not settle before it was read, or
// another program opened it for writing: it is imported in part, and stays.
bool EnquiryFileImport::StillBeingWritten() const
{
    return m_unsettled || m_file.Size() > m_bytesRead || !m_file.NobodyWrites();
}

// Nobody writes the file any more, as far as can be told: nobody has it
// open for writing, and it has not changed for the quiet time.
bool EnquiryFileImport::Finished() const
{
    return !StillBeingWritten() && m_file.UnchangedForMs() >= QuietMilliseconds;
}

// Where what was imported ends: after the last whole line read, and after
// a last line without a line break only when its enquiry was stored; any
// other is read again, whole, by the import that reads on.
ImportFileText::Span EnquiryFileImport::ImportedSpan(const ImportFileText &text) const
{
    switch (m_openLine) {
    case OpenLine::Stored:
        return text.Given();
    case OpenLine::StartedBefore:
        return {m_earlier.size, m_earlier.digest};
    case OpenLine::None:
    case OpenLine::NotStored:
    case OpenLine::Waiting:
        break;
    }
    return text.Ended();
}

// Whether an earlier import read the line, whole or its start.
bool EnquiryFileImport::ReadEarlier(const ImportFileText::Line &line) const
{
    return line.end <= m_earlier.size || line.earlierText.has_value();
}

// Every line is counted, so that later lines keep their numbers, and the
// file's first data line fixes its layout, whether read now or before.
// Gives whether the line holds no enquiry.
bool EnquiryFileImport::CountLine(const QString &line)
{
    m_lastLine = line;
    const bool skipped = IsSkippedImportLine(line);
    ++m_lineNumber;
    if (!m_layout && !skipped)
        SetLayout(DetectImportFormat(line));
    return skipped;
}

// A line an earlier import read is not read again. One whose start alone it
// read, before the rest of it was written, was stored as it stood then: its
// completion is named, not imported.
void EnquiryFileImport::PassLineReadEarlier(const ImportFileText::Line &line)
{
    CountLine(line.text);
    if (m_progress && !m_cancelled)
        CheckCancelRequest();
    // Not complete yet: still being written.
    if (!line.earlierText || *line.earlierText == line.text || (!line.ended && StillBeingWritten()))
        return;
    Warn(PathLast(QStringLiteral("Line %1 of %2 was imported before it was complete, and is not "
                                 "imported again now that it is: correct its enquiry by hand if "
                                 "it needs what was added. Stored as \"%3\"; now \"%4\".")
                      .arg(QString::number(m_lineNumber), FileName(), *line.earlierText, line.text),
                  m_path));
}

void EnquiryFileImport::ChooseListOrderUpkeep()
{
    m_listOrderUpkeepChosen = true;
    if (m_lineNumber <= 0 || m_charactersRead <= 0 || m_charactersRead >= m_fileSize)
        return;
    const qint64 linesToCome = (m_fileSize - m_charactersRead) * m_lineNumber / m_charactersRead;
    // The highest row number stands for the rows stored without counting
    // them: removals only make it more than their number.
    qint64 storedRows = 0;
    CurrentDatabase->ReadTextRows(Sql("SELECT coalesce(max(rowid), 0) FROM VQ3_Enquiries"),
                                  [&storedRows](const RowTexts &row) {
                                      storedRows = row.Text(0).toByteArray().toLongLong();
                                  });
    if (linesToCome * StoredRowsPerDeferringLine < storedRows
        || storedRows * ListOrderBytesPerRow <= PageCacheBytes(*CurrentDatabase))
        return;
    m_deferredListOrders = std::make_unique<DeferredIndexes>(
        *CurrentDatabase, QStringList{QStringLiteral("VQ3_Enquiries")}, ListOrderIndexes);
}

// The marks of a batch are looked up in the database in a few queries, so
// that the duplicate searches ask it only about marks it has. The
// transaction is open and holds the batches saved before, so what is learnt
// here holds for the batch.
void EnquiryFileImport::LearnStoredVrms(const std::vector<ImportFileText::Line> &lines)
{
    QStringList vrms;
    vrms.reserve(static_cast<qsizetype>(lines.size()));
    m_learntWords.assign(lines.size(), std::nullopt);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const QString &line = lines[index].text;
        if (lines[index].cut || line.size() > MaximumImportLineLength)
            break;
        if (IsSkippedImportLine(line))
            continue;
        // From the file's first data line, as the reading fixes it, even
        // when an earlier import read that line.
        if (!m_learnLayout) {
            m_learnLayout = DetectImportFormat(line);
            CutFieldsAs(m_learnFields, *m_learnLayout);
        }
        if (ReadEarlier(lines[index]))
            continue;
        m_learnFields.SetSource(line);
        m_learntWords[index] = m_learnFields.Words();
        const QString vrm = VQ3::HeldVRM(ImportLineVrm(m_learnFields));
        vrms.append(vrm);
        if (vrm.size() > 10)
            vrms.append(vrm.left(10));
    }
    m_storedVrms = StoredVrms();
    m_storedVrms.Load(*CurrentDatabase, m_testMode, vrms);
}

// The batch's enquiries are written in the file's transaction and let go.
void EnquiryFileImport::SavePending()
{
    m_saving = true;
    m_pending.Apply();
    m_saving = false;
    m_imported += static_cast<qint32>(m_pending.Count());
    m_pending.Clear();
    m_pending.Reserve(BatchLines);
}

void EnquiryFileImport::SetLayout(ImportFileType layout)
{
    m_layout = layout;
    m_log.AddToLog(LogLines::DetailLevel,
                   QStringLiteral("Format established as type: ")
                       + ImportFileTypeName(static_cast<int>(layout)));
    CutFieldsAs(m_fields, layout);
}

// The file stops every run that meets it until someone acts, so it says
// which file and line, and the way out. Two log lines, as a line of the log
// holds a limited text.
void EnquiryFileImport::RefuseLongLine(const ImportFileText::Line &line)
{
    // A line cut short was not read to its end: only that it is longer than
    // what was read is known.
    const QString length =
        line.cut
            ? QStringLiteral("is longer than %1 bytes, far more than the %2 characters a "
                             "line may hold.")
                  .arg(QString::number(ImportFileText::LongestLineBytes),
                       QString::number(MaximumImportLineLength))
            : QStringLiteral("has %1 characters, more than the %2 a line may hold.")
                  .arg(QString::number(line.text.size()), QString::number(MaximumImportLineLength));
    const QString fault = QStringLiteral("File import record size is too large: line %1 of %2 ")
                              .arg(QString::number(m_lineNumber), FileName())
                          + length;
    const QString remedy = QStringLiteral(
        "Nothing of the file was imported and it stays where it is: correct the line, or "
        "move the file out of the folder.");
    m_results.AppendFatalVQ3ImportErrorMessage(PathLast(fault + QLatin1Char(' ') + remedy, m_path));
    m_log.AddToLog(LogLines::ErrorLevel, PathLast(fault + QLatin1Char(' ') + remedy, m_path));
    m_lineRefused = true;
    m_cancelled = true;
}

void EnquiryFileImport::ReadLine(const ImportFileText::Line &read,
                                 const std::optional<QStringList> &learntWords)
{
    const QString &line = read.text;
    const bool skipped = CountLine(line);
    if (read.cut || line.size() > MaximumImportLineLength)
        RefuseLongLine(read);
    if (m_progress && !m_cancelled)
        CheckCancelRequest();
    if (m_cancelled || skipped)
        return;

    if (learntWords && m_learnLayout == m_layout)
        m_fields.SetWords(*learntWords);
    else
        m_fields.SetSource(line);
    const std::shared_ptr<VQ3> enquiry = MakeEnquiry();
    const QString field = ValidateVQ3(
        *enquiry, m_enquirers, &m_blacklist, enquiry->Errors(), &m_pending, &m_storedVrms);

    bool keep = true;
    if (enquiry->Errors().Count() > 0)
        keep = KeepEnquiryWithErrors(*enquiry, field);
    else if (m_duplicateAction != ImportAction::IncludeAll)
        keep = KeepPossibleDuplicate(*enquiry);
    if (keep && !m_cancelled)
        m_pending.Add(enquiry);
}

void EnquiryFileImport::CheckCancelRequest()
{
    if (m_charactersRead < m_fileSize)
        m_progress->SetProgress(100.0 * static_cast<double>(m_charactersRead)
                                / static_cast<double>(m_fileSize));
    LetMessagesRun();
    if (!m_progress->Status().isEmpty()) {
        m_cancelled = true;
        m_log.AddToLog(LogLines::InformationLevel, QStringLiteral("Import cancelled by the user"));
    }
}

std::shared_ptr<VQ3> EnquiryFileImport::MakeEnquiry() const
{
    auto enquiry = std::make_shared<VQ3>();
    ReadImportLineFields(m_fields, *m_layout, *enquiry);
    ApplyDefaults(*enquiry);

    enquiry->SetAutoImport(m_autoImport);
    enquiry->SetSkipVRMValidation(m_skipVrmValidation);
    enquiry->SetIsTest(m_testMode);
    return enquiry;
}

// The enquirer, reason and intermediary of a line, completed from the
// enquirer's settings. Enquirers are looked up among all of the database.
void EnquiryFileImport::ApplyDefaults(VQ3 &enquiry) const
{
    QString enquirerId = enquiry.EnquirerId();
    if (enquirerId.isEmpty())
        enquirerId = m_defaultEnquirerId.trimmed();
    enquirerId = enquirerId.toUpper();
    QString code = enquiry.EnquiryCode().toUpper();
    QString intermediaryId = enquiry.IntermediaryId().toUpper();
    QString description = enquiry.EnquiryCodeDesc();

    const auto enquirer = enquirerId.isEmpty() ? nullptr : m_enquirers.Find(enquirerId);
    if (enquirer) {
        if (code.isEmpty()) {
            const auto reason = enquirer->EnquiryReasons()->DefaultReason();
            if (reason && reason->IsDefault()) {
                code = reason->EnquiryCode();
                description = reason->Description();
            }
        }
        if (intermediaryId.isEmpty())
            intermediaryId = enquirer->IntermediaryId();
    }
    enquiry.SetEnquirerId(enquirerId);
    enquiry.SetEnquiryCode(code);
    enquiry.SetIntermediaryId(intermediaryId);
    enquiry.SetEnquiryCodeDesc(description.left(50));
    if (enquirer) {
        enquiry.SetEnquirerName(enquirer->Name());
        if (description.isEmpty()) {
            if (const auto reason = enquirer->EnquiryReasons()->FindByEnquiryCode(code))
                enquiry.SetEnquiryCodeDesc(reason->Description());
        }
    }
}

// The validation stops before the dates of enquiry and entry when the
// enquirer or the date of event fails; an enquiry kept all the same stores
// them in the date form the validation gives (Null when unreadable), never
// as the text of the line.
void EnquiryFileImport::NormaliseRemainingDates(VQ3 &enquiry) const
{
    enquiry.SetDateOfEnquiry(ParseCompactDate(enquiry.DateOfEnquiry()));
    enquiry.SetWhenEntered(ParseCompactDate(enquiry.WhenEntered()));
}

bool EnquiryFileImport::KeepEnquiryWithErrors(VQ3 &enquiry, const QString &field)
{
    const QString errors = enquiry.Errors().ToString(false);
    bool keep = true;
    if (m_interactive) {
        if (m_errorAction != ImportAction::IncludeAll && m_errorAction != ImportAction::SkipAll) {
            m_errorAction = AskOperator(QStringLiteral("Line ") + QString::number(m_lineNumber)
                                        + LineBreak + errors + LineBreak + m_fields.Source());
        }
        switch (m_errorAction) {
        case ImportAction::Cancel:
            m_cancelled = true;
            break;
        case ImportAction::Skip:
        case ImportAction::SkipAll:
            keep = false;
            break;
        case ImportAction::Include:
        case ImportAction::IncludeAll:
            break;
        }
    } else {
        keep = m_parameters.ImportAutoExecuteVQ3Errors();
    }

    const bool stays = keep && !m_cancelled;
    if (stays) {
        if (!CheckEnquirerId(enquiry, m_enquirers).isEmpty())
            enquiry.SetEnquirerId(QString());
        NormaliseRemainingDates(enquiry);
        m_results.AddVQ3ImportWarnings(1);
    }
    LogImportWarning(m_log,
                     errors + QStringLiteral(" (Line:") + QString::number(m_lineNumber)
                         + QStringLiteral(", field:") + field + QStringLiteral(" VRM: ")
                         + enquiry.VRM() + QStringLiteral(" ).")
                         + (stays ? QStringLiteral("VQ3 imported with error")
                                  : QStringLiteral(" Line not imported")));
    return keep;
}

bool EnquiryFileImport::KeepPossibleDuplicate(const VQ3 &enquiry)
{
    const auto duplicates = LoadDuplicateEnquiries(
        enquiry, &m_pending, m_parameters.DuplicateNumberOfDays(), &m_storedVrms);
    if (duplicates->Count() == 0)
        return true;

    if (m_interactive) {
        if (m_duplicateAction != ImportAction::SkipAll)
            m_duplicateAction = AskOperator(duplicates->GetDuplicateEnquiryMessage(enquiry));
        m_log.AddToLog(LogLines::DetailLevel,
                       QStringLiteral("Duplicates warning for ") + enquiry.VRM()
                           + QStringLiteral(", user response was: ")
                           + ImportErrorActionName(static_cast<int>(m_duplicateAction)));
        switch (m_duplicateAction) {
        case ImportAction::Cancel:
            m_cancelled = true;
            return false;
        case ImportAction::Skip:
        case ImportAction::SkipAll:
            return false;
        case ImportAction::Include:
        case ImportAction::IncludeAll:
            break;
        }
        return true;
    }

    if (m_parameters.DuplicatesToFile() || m_parameters.DuplicatesToPrint()) {
        if (m_parameters.OnlyReportCurrentDuplicates())
            m_duplicateReport.AddFromVQ3Duplicate(enquiry);
        else
            m_duplicateReport.AddFromVQ3Duplicates(*duplicates, enquiry);
        m_log.AddToLog(LogLines::DetailLevel,
                       QStringLiteral("Enquiry duplicate added to report and discarded (vrm: ")
                           + enquiry.VRM() + QStringLiteral(", line:")
                           + QString::number(m_lineNumber) + QLatin1Char(')'));
        return false;
    }
    // Nobody is told about duplicates: the rest of the file is not searched.
    m_duplicateAction = ImportAction::IncludeAll;
    return true;
}

// The operator's answer about one enquiry. Without a dialog to ask in, the
// file is not imported: it stays in its folder for a later run.
ImportAction EnquiryFileImport::AskOperator(const QString &message)
{
    if (!m_dialog)
        m_dialog = MakeImportWarningDialog();
    if (!m_dialog)
        return ImportAction::Cancel;
    m_dialog->SetMessage(message);
    m_dialog->ShowModal();
    return m_dialog->GetAction();
}

void EnquiryFileImport::SaveFile(const ImportFileText::Span &imported)
{
    StopOrPauseAtStep("import-read");
    m_saving = true;
    if (m_deferredListOrders)
        m_deferredListOrders->Rebuild();
    // As late as can be before the commit. Lines added after the last read
    // are the next import's; only a file that no longer holds all the bytes
    // read, or whose bytes imported were rewritten in place, keeps nothing.
    // A file written to without growing (yet: an append changes the time
    // before the size) is judged by those bytes themselves.
    const qint64 size = m_file.Size();
    const qint64 modifiedMs = m_file.ModifiedMs();
    const bool writtenTo = size == m_fileSize && modifiedMs != m_modifiedMsBeforeReading;
    if (size < m_bytesRead
        || (writtenTo && DigestOfStart(m_file, imported.end) != imported.digest)) {
        KeepChangedFile();
        return;
    }
    const bool grown = size > m_bytesRead || m_unsettled || writtenTo;
    const ReadOnceFile::Writing writing = m_file.WritingState();
    const bool lastLineWaits = m_openLine == OpenLine::Waiting;
    const bool stays = grown || lastLineWaits || writing != ReadOnceFile::Writing::Finished;
    // With its enquiries: a run stopped before the file leaves its folder
    // must not leave it there to be imported again, and the next import of
    // a file that grew reads on after what was imported. One that is to
    // leave now is recorded with how, for a run that finds it left.
    const ImportedFile::PutAway putAway =
        stays ? ImportedFile::PutAway::AsTheFindingRunDoes
        : m_settings.ProgramRunningMode() == RunningMode::Automatic
            ? ImportedFile::PutAway::Delete
            : ImportedFile::PutAway::Archive;
    RecordImportedFile(*CurrentDatabase,
                       {m_path, imported.end, m_modifiedMsBeforeReading, imported.digest, putAway});
    CurrentDatabase->CommitTrans();
    m_saving = false;
    const qint32 stored = m_imported;
    m_results.AddVQ3sImported(stored);
    m_results.AddVQ3FilesImported(1);
    m_log.AddToLog(LogLines::InformationLevel,
                   CountText(QStringLiteral("enquiry"), stored) + QStringLiteral(" imported"));
    if (stays) {
        m_outcome.state = ImportedFileOutcome::State::ReadInPart;
        Warn(grown                                          ? ReadInPartText(m_path)
             : writing == ReadOnceFile::Writing::WriterCame ? WriterCameText(m_path)
             : lastLineWaits                                ? LastLineWaitsText(m_path)
                                                            : MayStillBeWrittenText(m_path));
    } else {
        m_outcome.size = size;
        m_outcome.modifiedMs = modifiedMs;
    }
    if (m_duplicateReport.Count() > 0) {
        LogImportWarning(m_log,
                         QString::number(m_duplicateReport.Count())
                             + QStringLiteral(" duplicate VRMs recorded"));
        m_duplicateReport.GenerateDuplicateReports(m_log, m_parameters);
    }
}

// Nothing of the file is kept: the next import reads it again, whole, and
// stores each of its lines once.
void EnquiryFileImport::KeepChangedFile()
{
    CurrentDatabase->RollbackAll();
    m_saving = false;
    m_outcome.state = ImportedFileOutcome::State::Changed;
    Warn(ChangedImportFileText(m_path));
}

// A warning about the file itself, which the caller also names where the
// run's user looks (the unattended run's own line, the operator's box).
void EnquiryFileImport::Warn(const QString &text)
{
    LogImportWarning(m_log, text);
    m_outcome.warnings << text;
}

void EnquiryFileImport::RecordFailure()
{
    ErrorPersist &error = ErrorPersist::Instance();
    error.Load();
    if (CurrentDatabase)
        CurrentDatabase->RollbackAll();
    const QString text =
        m_saving ? PathLast(QStringLiteral("The enquiries of ") + FileName()
                                + QStringLiteral(" could not be saved, and none of them were "
                                                 "kept: the file stays in its folder for the "
                                                 "next run. ")
                                + error.Description(),
                            m_path)
                 : error.Description() + QLatin1Char(':') + m_lastLine;
    m_log.AddToLog(LogLines::ErrorLevel, text);
    m_results.AppendFatalVQ3ImportErrorMessage(text);
}

void EnquiryFileImport::Finish()
{
    if (CurrentDatabase)
        CurrentDatabase->RollbackAll();
    if (m_progress) {
        m_progress->SetProgress(100);
        m_progress.reset();
    }
    m_dialog.reset();
}

} // namespace

ImportedFileOutcome ImportVQ3FromFile(ReadOnceFile &file,
                                      std::unique_ptr<IProgressWindow> progress,
                                      LogLines &log,
                                      bool autoImport,
                                      TransmissionResults &results,
                                      const QString &defaultEnquirerId)
{
    return EnquiryFileImport(file, std::move(progress), log, autoImport, results, defaultEnquirerId)
        .Run();
}

ImportedFileOutcome ImportVQ3FromFile(const QString &path,
                                      std::unique_ptr<IProgressWindow> progress,
                                      LogLines &log,
                                      bool autoImport,
                                      TransmissionResults &results,
                                      const QString &defaultEnquirerId)
{
    const std::unique_ptr<ReadOnceFile> file = ReadOnceFile::AtPath(path);
    if (!file->IsOpen()) {
        const QString text = ImportFileRefusal(*file);
        log.AddToLog(LogLines::ErrorLevel, text);
        results.AppendFatalVQ3ImportErrorMessage(text);
        return {};
    }
    return ImportVQ3FromFile(
        *file, std::move(progress), log, autoImport, results, defaultEnquirerId);
}

namespace {

QString NameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// "<name><saying> File: <path>".
QString AboutFile(const QString &path, const QString &saying)
{
    return PathLast(NameOf(path) + saying, path);
}

} // namespace

QString PathLast(const QString &text, const QString &path)
{
    return text + QStringLiteral(" File: ") + path;
}

void LogImportWarning(LogLines &log, const QString &text)
{
    // The scheduler sees only errors besides each run's summary, which
    // counts warnings: each one is named there too.
    log.AddEchoedWarning(text);
}

QString ChangedImportFileText(const QString &path)
{
    return AboutFile(path,
                     QStringLiteral(" changed while it was imported: another program wrote "
                                    "to it after it was read. None of its enquiries were "
                                    "kept; it stays in its folder, and the next import "
                                    "reads it again whole."));
}

QString ReadInPartText(const QString &path)
{
    return AboutFile(path,
                     QStringLiteral(" grew while it was imported: the enquiries of the whole "
                                    "lines read are stored, and it stays in its folder; the "
                                    "next import reads on after them."));
}

QString LastLineWaitsText(const QString &path)
{
    return PathLast(QStringLiteral("The last line of ") + NameOf(path)
                        + QStringLiteral(" has no line end yet, so it may still be written: the "
                                         "whole lines before it are stored, and the file stays "
                                         "in its folder; that line is imported once nobody has "
                                         "the file open and it has stayed unchanged for %1 "
                                         "minutes.")
                              .arg(QuietMilliseconds / 60000),
                    path);
}

QString WriterCameText(const QString &path)
{
    return AboutFile(path,
                     QStringLiteral(" was opened for writing by another program while it "
                                    "was imported: the enquiries of the whole lines read "
                                    "are stored, and it stays in its folder; the next "
                                    "import reads on after them once no other program has "
                                    "it open for writing."));
}

QString MayStillBeWrittenText(const QString &path)
{
    return AboutFile(path,
                     QStringLiteral(" may still be written, so it stays in its folder: the "
                                    "enquiries of its whole lines are stored, and the first "
                                    "import after this computer has seen it unchanged for "
                                    "%1 minutes takes the lines added since and puts it "
                                    "away. Nothing proves that its producer has finished "
                                    "with it (no lease can be had on it: another account's "
                                    "file, or a network file system).")
                         .arg(QuietMilliseconds / 60000));
}

QString FolderClaimedText(const QString &path, const QString &holder)
{
    if (!holder.isEmpty())
        return AboutFile(path,
                         QStringLiteral(" is not imported by this run: %1 holds the claim file "
                                        "%2 of its folder. It stays in its folder, and the next "
                                        "run takes it once the claim is let go.")
                             .arg(holder, QString::fromLatin1(ImportClaimName)));
    return AboutFile(path,
                     QStringLiteral(" is not imported by this run: another run of this "
                                    "installation, or another program, on another computer "
                                    "holds the claim file %1 of its folder now. It stays in "
                                    "its folder, and the next run takes it.")
                         .arg(QString::fromLatin1(ImportClaimName)));
}

QString NoClaimText(const QString &path, const QString &why)
{
    return AboutFile(path,
                     QStringLiteral(" is not imported: nothing keeps two runs from "
                                    "importing it at once (on its file system only the "
                                    "claim file %1 in its folder can, and it could not be "
                                    "had: %2). It stays in its folder; the next run takes "
                                    "it once this account can make and write that file.")
                         .arg(QString::fromLatin1(ImportClaimName), why));
}

QString ImportFileRefusal(const ReadOnceFile &file)
{
    if (file.Status() == ReadOnceFile::State::Locked)
        return PathLast(file.Name()
                            + QStringLiteral(" is not accessible and has not been imported (could "
                                             "not open with file lock). It stays in its folder; "
                                             "the next run takes it once no other program holds "
                                             "it or has it open for writing."),
                        file.Path());
    // Nothing there (any more) stays: it is gone.
    if (file.Status() == ReadOnceFile::State::Missing)
        return NameOf(file.Path()) + QStringLiteral(" has not been imported: ") + file.Refusal()
               + QLatin1Char('.');
    return NameOf(file.Path()) + QStringLiteral(" has not been imported, and stays where it is: ")
           + file.Refusal() + QLatin1Char('.');
}

} // namespace Quarn
