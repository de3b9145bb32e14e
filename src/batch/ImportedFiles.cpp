#include "batch/ImportedFiles.h"

#include "store/CDataBase.h"
#include "store/RecordSet.h"

#include <QDateTime>
#include <QFileInfo>

namespace Quarn {

namespace {

ImportedFile Describe(const QString &path)
{
    const QFileInfo file(path);
    return {path, file.size(), file.lastModified().toMSecsSinceEpoch()};
}

} // namespace

bool ImportedFile::StillInPlace() const
{
    const QFileInfo file(path);
    if (!file.isFile())
        return false;
    const ImportedFile now = Describe(path);
    return now.size == size && now.modifiedMs == modifiedMs;
}

void RecordImportedFile(CDataBase &database, const QString &path)
{
    const ImportedFile file = Describe(path);
    database.Execute("INSERT OR REPLACE INTO IMPORTED_FILES (FilePath, FileSize, ModifiedMs) "
                     "VALUES ("
                     + Sql::Text(file.path) + ", " + Sql::Integer(file.size) + ", "
                     + Sql::Integer(file.modifiedMs) + ")");
}

void ForgetImportedFile(CDataBase &database, const QString &path)
{
    database.Execute("DELETE FROM IMPORTED_FILES WHERE FilePath=" + Sql::Text(path));
}

QList<ImportedFile> RecordedImportedFiles(CDataBase &database)
{
    QList<ImportedFile> files;
    auto rows = database.OpenRecordSet("SELECT FilePath, FileSize, ModifiedMs FROM IMPORTED_FILES");
    for (; rows->HasRow(); rows->MoveNext())
        files.append(
            {rows->Value(0).toString(), rows->Value(1).toLongLong(), rows->Value(2).toLongLong()});
    database.CloseRecordSet(rows);
    return files;
}

} // namespace Quarn
