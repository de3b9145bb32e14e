#include "screens/admin/upgrade/TakeOverRecord.h"

#include "platform/FolderEntries.h"
#include "platform/OwnFiles.h"
#include "platform/ProgramFolder.h"
#include "platform/RunningCopyLock.h"
#include "platform/SaveFileWhole.h"
#include "store/StartUp.h"

#include <QFileInfo>

#include <array>
#include <memory>
#include <utility>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

const QString RenamedEnding = u".ugbak"_s;

constexpr std::array Steps{std::pair{TakeOverRecord::Step::PuttingBack, "putting-back"},
                           std::pair{TakeOverRecord::Step::Copying, "copying"},
                           std::pair{TakeOverRecord::Step::Finishing, "finishing"},
                           std::pair{TakeOverRecord::Step::Undoing, "undoing"}};

// A path may hold any character but NUL: a line break in it must not end
// its line.
QByteArray Encoded(const QString &value)
{
    return value.toUtf8().toPercentEncoding("/ :.+-_~");
}

QString Decoded(const QByteArray &value)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

// The folder and the reason lead, one a line, as the put-back's marker has
// always been written; the rest, one "name=value" a line, only where it says
// something: a put-back of a recorded take-over is written as it always was.
QByteArray Contents(const TakeOverRecord &record)
{
    QString reason = record.Reason;
    reason.replace(u'\n', u' ').replace(u'\r', u' ');
    QByteArray contents = record.Folder.toUtf8() + '\n' + reason.toUtf8() + '\n';
    const auto add = [&contents](const char *name, const QString &value) {
        if (!value.isEmpty())
            contents += QByteArray(name) + '=' + Encoded(value) + '\n';
    };
    for (const auto &[step, name] : Steps) {
        if (step == record.CurrentStep && step != TakeOverRecord::Step::PuttingBack)
            contents += QByteArray("step=") + name + '\n';
    }
    add("database", record.PredecessorDatabase);
    add("settings", record.PredecessorSettings);
    for (const QString &path : record.RenameBegun)
        add("begun", path);
    for (const QString &path : record.Renamed)
        add("renamed", path);
    return contents;
}

} // namespace

bool TakeOverRecord::HoldsRenamedOutOfUse(const QString &path) const
{
    if (!RenameBegun.contains(path) && !Renamed.contains(path))
        return false;
    // A rename out of use begins only while nothing stands at the new name:
    // found there, with the old name free, it is the predecessor's file.
    return !EntryExists(path) && EntryExists(path + RenamedEnding);
}

QString TakeOverRecordPath()
{
    return ProgramFolderFile(u"QuarnPutBack.pending"_s);
}

std::optional<TakeOverRecord> ReadTakeOverRecord()
{
    // Read through the one descriptor it is opened by: a link or a pipe put
    // at its name is no record.
    const std::unique_ptr<ReadOnceFile> file = ReadOnceFile::AtPath(TakeOverRecordPath());
    if (!file->IsOpen())
        return std::nullopt;
    QByteArray bytes;
    char block[4096];
    for (qint64 read; (read = file->Read(block, sizeof block)) > 0;)
        bytes.append(block, read);
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.first().isEmpty())
        return std::nullopt;
    TakeOverRecord record;
    record.Folder = QString::fromUtf8(lines.at(0));
    record.Reason = lines.size() > 1 ? QString::fromUtf8(lines.at(1)) : QString();
    for (qsizetype index = 2; index < lines.size(); ++index) {
        const QByteArray &line = lines.at(index);
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray name = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (name == "step") {
            for (const auto &[step, stepName] : Steps) {
                if (value == stepName)
                    record.CurrentStep = step;
            }
        } else if (name == "database") {
            record.PredecessorDatabase = Decoded(value);
        } else if (name == "settings") {
            record.PredecessorSettings = Decoded(value);
        } else if (name == "begun") {
            record.RenameBegun << Decoded(value);
        } else if (name == "renamed") {
            record.Renamed << Decoded(value);
        }
    }
    return record;
}

QString CommitTakeOverRecord(const TakeOverRecord &record)
{
    const QByteArray contents = Contents(record);
    WholeFile file(TakeOverRecordPath(), OwnerOnlyFileMode);
    QString failure = file.Open();
    if (failure.isEmpty())
        failure = file.write(contents) != contents.size() ? file.errorString() : file.Commit();
    return failure;
}

QString RemoveTakeOverRecord()
{
    const QString path = TakeOverRecordPath();
    if (!EntryExists(path))
        return QString();
    if (QString failure = RemoveEntry(path); !failure.isEmpty())
        return failure;
    return SyncFolder(QFileInfo(path).absolutePath());
}

namespace {

// Held until the process ends, or until set-up settles the take-over: what
// the attempt made (its backups, the working copy, the merged settings)
// stays its own through the migration and the set-up that follow in the
// same start.
std::unique_ptr<RunningCopyLock> &HeldTakeOverLock()
{
    static std::unique_ptr<RunningCopyLock> held;
    return held;
}

} // namespace

void LetGoOfTakeOverLock()
{
    HeldTakeOverLock().reset();
}

QString HoldTakeOverLock()
{
    std::unique_ptr<RunningCopyLock> &held = HeldTakeOverLock();
    const QString path = ProgramFolderFile(QString(TakeOverLockName));
    if (held && held->Path() == path)
        return QString();
    auto lock = std::make_unique<RunningCopyLock>(
        path,
        nullptr,
        u"a second copy of Quarn out of a take-over of OXA, or out of putting OXA back, while "
        "one copy is at it"_s);
    switch (lock->Take()) {
    case RunningCopyLock::Outcome::Held:
        held = std::move(lock);
        return QString();
    case RunningCopyLock::Outcome::HeldByAnotherCopy:
        return u"Another copy of Quarn is taking OXA over, or putting it back, in "_s
               + QFileInfo(path).absolutePath()
               + u": this start leaves that to it. Start Quarn again once that copy has "
                 "ended."_s;
    case RunningCopyLock::Outcome::Refused:
        break;
    }
    return lock->Refusal();
}

} // namespace Quarn
