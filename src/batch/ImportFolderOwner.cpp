/*
 * Decides whether this installation may import a folder, by means of a mark kept in that folder,
 * so that two installations with separate databases do not both import its files. HoldImportFolder
 * drives the rest: it reads the mark, creates, renews or takes it over, and returns either empty
 * text or a warning put together by the text helpers. The database holds what must last between
 * runs: the installation's identity, the records of imported files that are listed in the mark,
 * and since when another's mark has been seen unchanged.
 */
#include "batch/ImportFolderOwner.h"

#include "batch/ImportedFiles.h"
#include "foundation/Utils.h"
#include "platform/FolderEntries.h"
#include "platform/ImportFolderMark.h"
#include "platform/ProgramFolder.h"
#include "store/CDataBase.h"
#include "store/RecordSet.h"
#include "store/Sql.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

QString MarkName()
{
    return QString::fromLatin1(ImportFolderMarkName);
}

// On a database that has no identity yet, this also stores a new one, through
// InstallationIdentity.
MarkingInstallation ThisInstallation(CDataBase &database)
{
    return {InstallationIdentity(database), ComputerName(), ProgramFolder()};
}

QString DigestOf(const QByteArray &contents)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex());
}

// The files of the folder this installation stored the enquiries of and
// left there, for the mark.
QList<MarkedFile> FilesLeftImported(CDataBase &database, const QString &folder)
{
    QList<MarkedFile> files;
    for (const ImportedFile &record : RecordedImportedFiles(database)) {
        // The folder's path must end in "/": with "/in/", the record "/in/a.txt" leaves "a.txt"
        // and is listed, while "/in/sub/b.txt" leaves "sub/b.txt" and is passed over. Without that
        // slash the folder's own files would leave "/a.txt" and be passed over too.
        if (!record.path.startsWith(folder))
            continue;
        const QString name = record.path.mid(folder.size());
        if (name.isEmpty() || name.contains(u'/'))
            continue;
        files << MarkedFile{
            name, record.size, record.modifiedMs, record.digest, int(record.putAway)};
    }
    return files;
}

// The records of the files the other installation left imported become
// this installation's, so that its import puts them away or reads on
// after what was stored, as its own.
void TakeRecordsOver(CDataBase &database, const QString &folder, const QList<MarkedFile> &files)
{
    for (const MarkedFile &file : files) {
        const QString path = folder + file.name;
        // A record this database already has stands, as it tells what this installation itself
        // stored from the file.
        if (RecordedImportedFile(database, path))
            continue;
        // The number comes out of a mark another installation wrote, so it is brought into the
        // enum's range before the cast: -1 becomes AsTheFindingRunDoes (0), 7 becomes Archive (2).
        const int putAway = std::clamp(file.putAway, 0, int(ImportedFile::PutAway::Archive));
        RecordImportedFile(database,
                           {path,
                            file.size,
                            file.modifiedMs,
                            file.digest,
                            static_cast<ImportedFile::PutAway>(putAway)});
    }
}

// Drops the remembered sighting, so that another's mark found here later starts its wait from the
// beginning.
void ForgetMarkSeen(CDataBase &database, const QString &folder)
{
    database.Execute("DELETE FROM IMPORT_FOLDER_MARKS_SEEN WHERE FolderPath=" + Sql::Text(folder));
}

// Whether the mark, as it stands, has been seen so for long enough by one
// boot of this computer; remembers it as seen now when it was not seen so.
bool UnrenewedLongEnough(CDataBase &database, const QString &folder, const QByteArray &contents)
{
    const QString digest = DigestOf(contents);
    const BootMoment now = BootClockNow();
    auto rows = database.OpenRecordSet(
        "SELECT MarkDigest, BootId, SeenSinceBootMs FROM IMPORT_FOLDER_MARKS_SEEN WHERE "
        "FolderPath="
        + Sql::Text(folder));
    // Milliseconds are compared only within one boot, as readings of two boots have no common
    // start. A changed digest, a different or empty boot id, or a stored time later than now makes
    // the mark count as newly seen.
    const bool seen = rows->HasRow() && rows->Value(0).toString() == digest && !now.bootId.isEmpty()
                      && rows->Value(1).toString() == now.bootId
                      && rows->Value(2).toLongLong() <= now.milliseconds;
    const qint64 since = seen ? rows->Value(2).toLongLong() : now.milliseconds;
    database.CloseRecordSet(rows);
    // A mark already seen keeps its row, so the time of the first sighting stands and the wait
    // adds up over runs. First seen at 1,000,000 ms, a mark is old enough at 605,800,000 ms, which
    // is 604,800,000 later, and not a millisecond before.
    if (!seen)
        database.Execute("INSERT OR REPLACE INTO IMPORT_FOLDER_MARKS_SEEN (FolderPath, "
                         "MarkDigest, BootId, SeenSinceBootMs) VALUES ("
                         + Sql::Text(folder) + ", " + Sql::Text(digest) + ", "
                         + Sql::Text(now.bootId) + ", " + Sql::Integer(since) + ")");
    return seen && now.milliseconds - since >= UnrenewedMarkMilliseconds;
}

QString Days()
{
    // 604,800,000 ms divided by 86,400,000 gives "7". The division drops any part of a day, so the
    // warnings are exact only while the period is a whole number of days.
    return QString::number(UnrenewedMarkMilliseconds / (24 * 60 * 60 * 1000));
}

// The other installation, as its mark names it.
QString Named(const MarkingInstallation &other)
{
    return u"the computer "_s + (other.computer.isEmpty() ? u"(unnamed)"_s : other.computer)
           + u", program folder "_s
           + (other.programFolder.isEmpty() ? u"(unnamed)"_s : other.programFolder);
}

// The warning about the file or folder at the path; subject: how it names
// the folder ("its folder", "this folder").
class HoldText
{
public:
    // Both paths are cleaned before they are compared, since "/in/" and "/in" name the same
    // folder.
    HoldText(const OpenFolder &folder, const QString &path)
        : m_path(path)
        , m_isFolder(QDir::cleanPath(path) == QDir::cleanPath(folder.Path()))
    {}

    QString Folder() const { return m_isFolder ? u"this folder"_s : u"its folder"_s; }

    QString Say(const QString &saying) const
    {
        const QString clean = QDir::cleanPath(m_path);
        const QString name = clean.section(u'/', -1);
        // The saying follows the name directly, so it must begin with a blank. For "/in/a.txt" the
        // text starts with "a.txt" and ends with " File: /in/a.txt"; the root folder has an empty
        // last section, so its whole path serves as the name.
        return (name.isEmpty() ? clean : name) + saying
               + (m_isFolder ? u" Folder: "_s : u" File: "_s) + clean;
    }

private:
    const QString m_path;
    const bool m_isFolder;
};

QString TakenText(const HoldText &text, const ImportFolderMark &mark)
{
    const QString who =
        mark.state == ImportFolderMark::State::Marked
            ? u"which imports "_s + text.Folder() + u": "_s + Named(mark.installation)
            : u"which is marking "_s + text.Folder() + u" as its own now"_s;
    return text.Say(u" stays for another installation, "_s + who
                    + u". Two would send each enquiry twice: give each installation import "
                      "folders of its own, or let both use one database. Its mark "_s
                    + MarkName() + u" frees the folder once removed, or once not renewed for "_s
                    + Days() + u" days."_s);
}

QString TakenOverText(const HoldText &text, const ImportFolderMark &mark)
{
    const QString who =
        mark.state == ImportFolderMark::State::Marked
            ? u"the installation that imported it ("_s + Named(mark.installation) + u")"_s
            : u"an installation that was marking it"_s;
    return text.Say(u" is not imported by this run, and the next run takes it: "_s + text.Folder()
                    + u" is this installation's from now on, as "_s + who
                    + u" has not renewed its mark "_s + MarkName() + u" for "_s + Days()
                    + u" days, as this computer saw."_s);
}

QString RefusedText(const HoldText &text, const QString &why)
{
    return text.Say(u" is not imported, and the next run takes it once this account can make "
                    "and write the mark "_s
                    + MarkName() + u" of "_s + text.Folder() + u" ("_s + why
                    + u"), which tells whether another installation imports it."_s);
}

// Sets the flag and hands the text back, so that one return statement does both; a caller that
// passed no flag gets the text alone.
QString Unusable(bool *markUnusable, const QString &text)
{
    if (markUnusable)
        *markUnusable = true;
    return text;
}

} // namespace

// The first pass inserts an identity when it finds none, and the second reads back the one that
// stands, which may be another computer's. The one made here is therefore not returned directly.
// The result is empty when the second read finds none either.
QString InstallationIdentity(CDataBase &database)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto rows = database.OpenRecordSet(
            "SELECT InstallationId FROM INSTALLATION_IDENTITY WHERE Singleton=1");
        const QString id = rows->HasRow() ? rows->Value(0).toString() : QString();
        database.CloseRecordSet(rows);
        if (!id.isEmpty())
            return id;
        // Of two computers of one installation that make it at once, the
        // first one's stands.
        quint64 random[2];
        QRandomGenerator::system()->fillRange(random);
        // Each half is padded to 16 digits, so that the identity has 32 whatever the numbers are:
        // 0x1a becomes fourteen zeros and "1a".
        const QString made = QString::number(random[0], 16).rightJustified(16, u'0')
                             + QString::number(random[1], 16).rightJustified(16, u'0');
        database.Execute("INSERT OR IGNORE INTO INSTALLATION_IDENTITY (Singleton, InstallationId) "
                         "VALUES (1, "
                         + Sql::Text(made) + ")");
    }
    return QString();
}

QString HoldImportFolder(const OpenFolder &folder, const QString &path, bool *markUnusable)
{
    if (markUnusable)
        *markUnusable = false;
    if (!CurrentDatabase)
        return QString();
    CDataBase &database = *CurrentDatabase;
    const HoldText text(folder, path);
    const MarkingInstallation self = ThisInstallation(database);
    // Sightings are kept under the cleaned path, while file records are matched by folder.Path()
    // as it stands. ForgetMarkSeen must get the same key as UnrenewedLongEnough, or the old
    // sighting would remain.
    const QString key = QDir::cleanPath(folder.Path());
    const QList<MarkedFile> left = FilesLeftImported(database, folder.Path());
    QString why;
    // A mark that changes while it is looked at is looked at again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ImportFolderMark mark = ReadImportFolderMark(folder);
        QByteArray written;
        MarkWritten wrote = MarkWritten::Failed;
        switch (mark.state) {
        case ImportFolderMark::State::Refused:
            return Unusable(markUnusable, RefusedText(text, mark.why));
        case ImportFolderMark::State::None:
            wrote = CreateImportFolderMark(folder, self, left, written, why);
            if (wrote == MarkWritten::NameTaken)
                continue;
            // A folder this account may not write is imported as ever: no
            // file of it can leave it, so every run stops at the first file
            // it imports and says what access to give.
            if (wrote == MarkWritten::Failed
                && ::faccessat(folder.Handle(), ".", W_OK, AT_EACCESS) != 0)
                return QString();
            break;
        case ImportFolderMark::State::Marked:
        case ImportFolderMark::State::Unfinished:
            if (mark.state == ImportFolderMark::State::Marked && mark.installation.id == self.id) {
                // Renewed although it is this installation's already: another one takes the folder
                // once it has seen the same contents for the whole period.
                wrote = ReplaceImportFolderMark(folder, self, left, written, why);
                break;
            }
            // An unfinished mark is not compared with this installation's id, so it has to wait
            // out the period as another's does.
            if (!UnrenewedLongEnough(database, key, mark.contents))
                return TakenText(text, mark);
            wrote = ReplaceImportFolderMark(folder, self, left, written, why);
            // The mark must be written before any record is taken over. When that fails, the
            // records are untouched and the sighting stays, so the next run can try again without
            // a new wait.
            if (wrote != MarkWritten::Written)
                return Unusable(markUnusable, RefusedText(text, why));
            ForgetMarkSeen(database, key);
            // This is the mark as read before it was replaced, so its list is still the other
            // installation's.
            TakeRecordsOver(database, folder.Path(), mark.files);
            // The text is not empty, so the caller holds back for this run although the mark is
            // already this installation's.
            return TakenOverText(text, mark);
        }
        if (wrote != MarkWritten::Written)
            return Unusable(markUnusable, RefusedText(text, why));
        // Another installation that wrote its own at the same moment keeps
        // the folder when its mark stands.
        const ImportFolderMark now = ReadImportFolderMark(folder);
        // The mark read back must equal what this pass wrote. When another's stands instead, the
        // next pass handles it like any mark found, and its wait begins there.
        if (now.state == ImportFolderMark::State::Marked && now.contents == written) {
            ForgetMarkSeen(database, key);
            return QString();
        }
    }
    return Unusable(markUnusable, RefusedText(text, u"another file keeps taking its name"_s));
}

} // namespace Quarn
