/*
 * Reads the SetupComplete flag over an SQLite handle of its own and, when that fails, composes the
 * text that tells the user why and what to do. ReadStoredSetup repeats ReadOnce while the file is
 * busy, up to a limit, and passes the last Attempt to WhyUnreadable, which picks its text by the
 * error codes held there. Reading can itself change the disk, because SQLite rolls back a leftover
 * journal first. The journal is therefore looked for before the first attempt and again after the
 * last.
 */
#include "store/StoredSetupReading.h"

#include "foundation/CStopWatch.h"
#include "foundation/IProperty.h"
#include "platform/Accounts.h"
#include "store/CDataBase.h"
#include "store/DatabaseInUse.h"
#include "store/DatabaseInitialisation.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

struct Closer
{
    void operator()(sqlite3 *handle) const { sqlite3_close_v2(handle); }
};
struct Finalizer
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};

// One attempt to read the set-up flag.
struct Attempt
{
    // Stays Unreadable unless a step gives a row or the end of the rows, so the failing paths need
    // not set it.
    StoredSetup::Reading reading = StoredSetup::Reading::Unreadable;
    // Of the failure: SQLite's extended result code, the system's error
    // number where one caused it, and SQLite's words.
    int result = SQLITE_OK;
    int systemError = 0;
    QString message;

    bool Busy() const
    {
        // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and
        // 517 & 0xff is 5, SQLITE_BUSY. A successful read leaves SQLITE_ROW or SQLITE_DONE here,
        // which are not busy either.
        const int primary = result & 0xff;
        return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    }
};

Attempt ReadOnce(const QByteArray &name)
{
    Attempt attempt;
    sqlite3 *raw = nullptr;
    // A file that is not there is reported, never made.
    attempt.result = sqlite3_open_v2(
        name.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually gives a handle even when the open fails, and it must be closed all the same;
    // it is null only when there was no memory for one.
    const std::unique_ptr<sqlite3, Closer> handle(raw);
    if (attempt.result == SQLITE_OK) {
        sqlite3_extended_result_codes(handle.get(), 1);
        // Each attempt fails at once while another program holds the file:
        // the series paces itself, as the program's connection does.
        sqlite3_busy_timeout(handle.get(), 0);
        sqlite3_stmt *prepared = nullptr;
        attempt.result =
            sqlite3_prepare_v2(handle.get(),
                               "SELECT SetupComplete FROM System_Parameters ORDER BY SysId LIMIT 1",
                               -1,
                               &prepared,
                               nullptr);
        // Declared after the handle and in the inner block, so the statement is finalized before
        // its connection closes.
        const std::unique_ptr<sqlite3_stmt, Finalizer> statement(prepared);
        if (attempt.result == SQLITE_OK)
            attempt.result = sqlite3_step(statement.get());
        // A Null or 0 in the first row by SysId means not complete; 1, or another non-zero number,
        // means complete.
        if (attempt.result == SQLITE_ROW) {
            const bool complete = sqlite3_column_type(statement.get(), 0) != SQLITE_NULL
                                  && sqlite3_column_int64(statement.get(), 0) != 0;
            attempt.reading =
                complete ? StoredSetup::Reading::Complete : StoredSetup::Reading::NotComplete;
            return attempt;
        }
        // A table without rows counts as set-up not complete. A missing table is different: the
        // prepare fails and the reading stays Unreadable.
        if (attempt.result == SQLITE_DONE) {
            attempt.reading = StoredSetup::Reading::NotComplete;
            return attempt;
        }
    }
    if (handle) {
        // Asked of the handle because the open ran before extended codes were switched on. The
        // message is copied here since its text belongs to the connection, which closes on return.
        attempt.result = sqlite3_extended_errcode(handle.get());
        attempt.systemError = sqlite3_system_errno(handle.get());
        attempt.message = QString::fromUtf8(sqlite3_errmsg(handle.get()));
    } else {
        attempt.message = QString::fromUtf8(sqlite3_errstr(attempt.result));
    }
    return attempt;
}

// SQLite's words, with the system's where they say more.
QString ReasonOf(const Attempt &attempt)
{
    if (attempt.systemError == 0)
        return attempt.message;
    const QString system = QString::fromLocal8Bit(std::strerror(attempt.systemError));
    // SQLite's message may already hold the system's words, which would otherwise be said twice.
    if (attempt.message.contains(system, Qt::CaseInsensitive))
        return attempt.message;
    return attempt.message + u": "_s + system;
}

// What SQLite did to a change another program left half-done (its journal
// beside the database) while the set-up was read.
enum class PutBack {
    // There was none, or it is still there, not put back.
    Nothing,
    // The file is as it was before that change; the journal is gone.
    Done,
    // The file is as it was before that change, but the journal could not be
    // removed: the next start puts the same change back again.
    DoneJournalStays,
};

// The order of the tests matters: a later, more general case would also catch an earlier one. A
// journal that could not be removed gives an SQLITE_IOERR code with the journal still there, so
// tested later it would be reported as a change not put back.
QString WhyUnreadable(const QString &path, const Attempt &attempt, PutBack putBack)
{
    const QString journal = path + u"-journal"_s;
    // A roll-back SQLite did is a change to the file: never "nothing".
    const QString nothingChanged =
        putBack == PutBack::Done
            ? u" SQLite put back the change that a program stopped in the middle of had left "
              "half-done ("_s
                  + journal + u"); nothing else was changed. "_s
            : u" Nothing was changed. "_s;
    const QString account = ThisAccountName();
    const QString folder = QFileInfo(path).absolutePath();
    const QString owner = OwnerOf(path);
    // The owner is named only when it is known and is another account, as that explains the
    // refused access.
    const QString ownerNote = owner.isEmpty() || owner == account
                                  ? QString()
                                  : u" ("_s + path + u" belongs to the account "_s + owner + u")"_s;
    const QString restore =
        u"Put the program's database back at that name (the last good copy, from a backup), or "
        "name the right file as Database in [Database] of "_s
        + ProgramSettingsFile() + u", then start Quarn again."_s;
    const int primary = attempt.result & 0xff;

    if (putBack == PutBack::DoneJournalStays)
        return u"the database "_s + path
               + u" was left half-written by a program that stopped in the middle of a change; "
                 "SQLite put that change back, but the account "_s
               + account + u" may not remove its journal "_s + journal + u" ("_s + ReasonOf(attempt)
               + u"). Nothing else was changed. Give the account "_s + account
               + u" write access to the folder "_s + folder + ownerNote
               + u"; the next start removes the journal and goes on."_s;
    if (attempt.Busy())
        return DatabaseInUseText(path, ReasonOf(attempt), true) + nothingChanged
               + u"Start Quarn again once that program has let the database go."_s;
    const bool writeRefused =
        primary == SQLITE_READONLY || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN;
    // Comes before the plain SQLITE_READONLY and SQLITE_CANTOPEN cases, whose advice leaves out
    // the journal.
    if (writeRefused && QFileInfo::exists(journal))
        return u"the database "_s + path
               + u" was left half-written by a program that stopped in the middle of a change ("_s
               + journal + u"), and the account "_s + account + u" may not put that change back ("_s
               + ReasonOf(attempt) + u")."_s + nothingChanged + u"Give the account "_s + account
               + u" write access to "_s + path + u", "_s + journal + u" and the folder "_s + folder
               + ownerNote + u"; the next start puts the change back and goes on."_s;
    if (primary == SQLITE_READONLY)
        return u"the database "_s + path + u" cannot be read by the account "_s + account
               + u" without writing to it or its folder, which it may not ("_s + ReasonOf(attempt)
               + u")."_s + nothingChanged + u"Give the account "_s + account
               + u" write access to "_s + path + u" and the folder "_s + folder + ownerNote
               + u", then start Quarn again."_s;
    if (primary == SQLITE_CORRUPT)
        return u"the database "_s + path + u" is damaged ("_s + ReasonOf(attempt) + u")."_s
               + nothingChanged + restore;
    // SQLITE_ERROR is what the prepare gives for a sound SQLite file that lacks the
    // System_Parameters table or its SetupComplete column.
    if (primary == SQLITE_NOTADB || primary == SQLITE_ERROR)
        return path + u" is not a database of Quarn ("_s + ReasonOf(attempt) + u")."_s
               + nothingChanged + restore;
    // SQLITE_CANTOPEN alone does not tell a missing file from a forbidden one; the system's error
    // number does.
    if (primary == SQLITE_CANTOPEN && attempt.systemError == ENOENT)
        return u"the database "_s + path + u" does not exist."_s + nothingChanged + restore;
    if (primary == SQLITE_CANTOPEN && attempt.systemError == EACCES)
        return u"the database "_s + path + u" cannot be opened by the account "_s + account
               + u" ("_s + ReasonOf(attempt) + u")."_s + nothingChanged + u"Give the account "_s
               + account + u" read and write access to "_s + path + u" and the folder "_s + folder
               + ownerNote + u", then start Quarn again."_s;
    return u"the database "_s + path + u" cannot be read ("_s + ReasonOf(attempt) + u")."_s
           + nothingChanged + u"Mend that, then start Quarn again."_s;
}

} // namespace

StoredSetup ReadStoredSetup()
{
    const QString path = DatabasePath();
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const QString journal = path + u"-journal"_s;
    // Must be taken before the first attempt, which may roll the journal back and remove it.
    const bool halfDone = QFileInfo::exists(journal);
    Attempt attempt;
    for (int attempts = 1;; ++attempts) {
        attempt = ReadOnce(name);
        // Only a busy file is tried again; other failures end the series at once. The pause falls
        // between attempts, so a limit of 3 would mean at most three reads and two pauses.
        if (!attempt.Busy() || attempts >= CDataBase::MaximumAttempts)
            break;
        WaitKeepingStepsOut(CDataBase::RetryPauseMilliseconds);
    }
    StoredSetup setup;
    setup.reading = attempt.reading;
    setup.halfDoneChangePutBack = halfDone && !QFileInfo::exists(journal);
    if (setup.reading == StoredSetup::Reading::Unreadable) {
        PutBack putBack = PutBack::Nothing;
        // SQLite deletes the journal as the last step of a roll-back, so SQLITE_IOERR_DELETE means
        // the old content is already back in the file. In the remaining cases nothing is claimed
        // to have been put back.
        if (halfDone && !QFileInfo::exists(journal))
            putBack = PutBack::Done;
        else if (halfDone && attempt.result == SQLITE_IOERR_DELETE)
            putBack = PutBack::DoneJournalStays;
        setup.why = WhyUnreadable(path, attempt, putBack);
    }
    return setup;
}

} // namespace Quarn
