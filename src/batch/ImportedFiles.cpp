/*
 * Keeps in the database what import runs must remember about files: which were imported and up to
 * which byte, and since when a computer has seen a file unchanged. The functions share no state
 * but those tables, and records are written, found and forgotten by the file's path. DigestOfStart
 * supplies the digest by which a caller can tell whether a file still begins with the bytes
 * recorded.
 */
#include "batch/ImportedFiles.h"

#include "platform/FolderEntries.h"
#include "store/CDataBase.h"
#include "store/RecordSet.h"

#include <QCryptographicHash>

#include <algorithm>

namespace Quarn {

namespace {

QString PutAwayText(ImportedFile::PutAway putAway)
{
    switch (putAway) {
    case ImportedFile::PutAway::Delete:
        return QStringLiteral("delete");
    case ImportedFile::PutAway::Archive:
        return QStringLiteral("archive");
    case ImportedFile::PutAway::AsTheFindingRunDoes:
        // No word stands for this value: the null string goes through TextOrNull, and PutAwayOf
        // turns it back into the same value.
        break;
    }
    return QString();
}

ImportedFile::PutAway PutAwayOf(const QString &text)
{
    if (text == QLatin1String("delete"))
        return ImportedFile::PutAway::Delete;
    if (text == QLatin1String("archive"))
        return ImportedFile::PutAway::Archive;
    // NULL and words not known here both end here, so such a record leaves the choice to the run
    // that finds the file.
    return ImportedFile::PutAway::AsTheFindingRunDoes;
}

} // namespace

void RecordImportedFile(CDataBase &database, const ImportedFile &file)
{
    database.Execute("INSERT OR REPLACE INTO IMPORTED_FILES (FilePath, FileSize, ModifiedMs, "
                     "Digest, PutAwayAs) VALUES ("
                     + Sql::Text(file.path) + ", " + Sql::Integer(file.size) + ", "
                     + Sql::Integer(file.modifiedMs) + ", "
                     + Sql::Text(QString::fromLatin1(file.digest)) + ", "
                     + Sql::TextOrNull(PutAwayText(file.putAway)) + ")");
}

void ForgetImportedFile(CDataBase &database, const QString &path)
{
    database.Execute("DELETE FROM IMPORTED_FILES WHERE FilePath=" + Sql::Text(path));
}

void LeaveImportedFileToTheFindingRun(CDataBase &database, const QString &path)
{
    database.Execute("UPDATE IMPORTED_FILES SET PutAwayAs=NULL WHERE FilePath=" + Sql::Text(path));
}

QList<ImportedFile> RecordedImportedFiles(CDataBase &database)
{
    QList<ImportedFile> files;
    auto rows = database.OpenRecordSet(
        "SELECT FilePath, FileSize, ModifiedMs, Digest, PutAwayAs FROM IMPORTED_FILES");
    for (; rows->HasRow(); rows->MoveNext())
        files.append({rows->Value(0).toString(),
                      rows->Value(1).toLongLong(),
                      rows->Value(2).toLongLong(),
                      rows->Value(3).toString().toLatin1(),
                      PutAwayOf(rows->Value(4).toString())});
    database.CloseRecordSet(rows);
    return files;
}

std::optional<ImportedFile> RecordedImportedFile(CDataBase &database, const QString &path)
{
    // Reads the whole table and compares in memory, so each look-up costs more as the table grows;
    // to check many files, read the list once with RecordedImportedFiles.
    const QList<ImportedFile> records = RecordedImportedFiles(database);
    for (const ImportedFile &record : records) {
        if (record.path == path)
            return record;
    }
    return std::nullopt;
}

void RecordFileSighting(CDataBase &database, const QString &path, const FileSighting &seen)
{
    // A sighting without its computer and boot could not be given back, as RecordedFileSighting
    // looks only for a SeenOn that is not empty, so none is stored.
    if (!seen.IsKnown() || seen.seenOn.isEmpty())
        return;
    database.Execute("INSERT OR REPLACE INTO IMPORT_FILE_SIGHTINGS (FilePath, SeenOn, FileSize, "
                     "ModifiedNs, ChangedNs, SeenSinceMs) VALUES ("
                     + Sql::Text(path) + ", " + Sql::Text(seen.seenOn) + ", "
                     + Sql::Integer(seen.size) + ", " + Sql::Integer(seen.modifiedNs) + ", "
                     + Sql::Integer(seen.changedNs) + ", " + Sql::Integer(seen.seenSinceMs) + ")");
}

std::optional<FileSighting> RecordedFileSighting(CDataBase &database, const QString &path)
{
    // Each computer and boot keeps its own: one computer's runs never make
    // another's wait start again.
    const QString here = ThisComputerAndBoot();
    std::optional<FileSighting> seen;
    if (here.isEmpty())
        return seen;
    auto rows = database.OpenRecordSet("SELECT FileSize, ModifiedNs, ChangedNs, SeenSinceMs FROM "
                                       "IMPORT_FILE_SIGHTINGS WHERE FilePath="
                                       + Sql::Text(path) + " AND SeenOn=" + Sql::Text(here));
    if (rows->HasRow())
        seen = FileSighting{rows->Value(0).toLongLong(),
                            rows->Value(1).toLongLong(),
                            rows->Value(2).toLongLong(),
                            rows->Value(3).toLongLong(),
                            here};
    database.CloseRecordSet(rows);
    return seen;
}

void ForgetFileSighting(CDataBase &database, const QString &path)
{
    database.Execute("DELETE FROM IMPORT_FILE_SIGHTINGS WHERE FilePath=" + Sql::Text(path));
}

void ForgetFileSightingsOfOthers(CDataBase &database,
                                 const QString &folder,
                                 const QStringList &names)
{
    // Paths are collected first and deleted after the record set is closed, so that the table does
    // not change while it is read.
    QStringList gone;
    auto rows = database.OpenRecordSet("SELECT FilePath FROM IMPORT_FILE_SIGHTINGS");
    for (; rows->HasRow(); rows->MoveNext()) {
        const QString path = rows->Value(0).toString();
        const QString name = path.mid(folder.size());
        // With the folder "/in/", the sighting of "/in/a.txt" goes unless "a.txt" is among the
        // names, while "/in/sub/b.txt" stays as a file of another folder. An empty list of names
        // forgets all of the folder's own files.
        if (path.startsWith(folder) && !name.contains(QLatin1Char('/')) && !names.contains(name))
            gone << path;
    }
    database.CloseRecordSet(rows);
    for (const QString &path : std::as_const(gone))
        ForgetFileSighting(database, path);
}

QByteArray DigestOfStart(ReadOnceFile &file, qint64 bytes)
{
    if (!file.Rewind())
        return QByteArray();
    QCryptographicHash digest(QCryptographicHash::Sha256);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    qint64 left = bytes;
    while (left > 0) {
        // Asks for at most 1 MiB at a time and not beyond the bytes wanted: 2,500,000 bytes take
        // 1,048,576, the same again and then 402,848, when each read fills its request.
        const qint64 read = file.Read(block.data(), std::min<qint64>(block.size(), left));
        if (read < 0)
            return QByteArray();
        if (read == 0)
            break;
        digest.addData(QByteArrayView(block.constData(), read));
        left -= read;
    }
    file.Rewind();
    // The file ended too soon: 150 bytes wanted from a file of 100 leave 50, and the digest of a
    // shorter start must not pass for the one wanted. Zero bytes wanted give the digest of empty
    // input, not an empty result.
    if (left > 0)
        return QByteArray();
    return digest.result().toHex();
}

} // namespace Quarn
