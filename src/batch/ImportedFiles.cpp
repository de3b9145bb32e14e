#include "batch/ImportedFiles.h"

#include "platform/FolderEntries.h"
#include "store/CDataBase.h"
#include "store/RecordSet.h"

#include <QCryptographicHash>

#include <algorithm>

namespace Quarn {

void RecordImportedFile(CDataBase &database, const ImportedFile &file)
{
    database.Execute("INSERT OR REPLACE INTO IMPORTED_FILES (FilePath, FileSize, ModifiedMs, "
                     "Digest) VALUES ("
                     + Sql::Text(file.path) + ", " + Sql::Integer(file.size) + ", "
                     + Sql::Integer(file.modifiedMs) + ", "
                     + Sql::Text(QString::fromLatin1(file.digest)) + ")");
}

void ForgetImportedFile(CDataBase &database, const QString &path)
{
    database.Execute("DELETE FROM IMPORTED_FILES WHERE FilePath=" + Sql::Text(path));
}

QList<ImportedFile> RecordedImportedFiles(CDataBase &database)
{
    QList<ImportedFile> files;
    auto rows =
        database.OpenRecordSet("SELECT FilePath, FileSize, ModifiedMs, Digest FROM IMPORTED_FILES");
    for (; rows->HasRow(); rows->MoveNext())
        files.append({rows->Value(0).toString(),
                      rows->Value(1).toLongLong(),
                      rows->Value(2).toLongLong(),
                      rows->Value(3).toString().toLatin1()});
    database.CloseRecordSet(rows);
    return files;
}

std::optional<ImportedFile> RecordedImportedFile(CDataBase &database, const QString &path)
{
    const QList<ImportedFile> records = RecordedImportedFiles(database);
    for (const ImportedFile &record : records) {
        if (record.path == path)
            return record;
    }
    return std::nullopt;
}

QByteArray DigestOfStart(ReadOnceFile &file, qint64 bytes)
{
    if (!file.Rewind())
        return QByteArray();
    QCryptographicHash digest(QCryptographicHash::Sha256);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    qint64 left = bytes;
    while (left > 0) {
        const qint64 read = file.Read(block.data(), std::min<qint64>(block.size(), left));
        if (read < 0)
            return QByteArray();
        if (read == 0)
            break;
        digest.addData(QByteArrayView(block.constData(), read));
        left -= read;
    }
    file.Rewind();
    if (left > 0)
        return QByteArray();
    return digest.result().toHex();
}

} // namespace Quarn
