#pragma once

#include <QList>
#include <QString>

namespace Quarn {

class CDataBase;

// An import file and the enquiries stored from it are one unit across a
// crash. The file is recorded as imported in the transaction that stores its
// enquiries (RecordImportedFile); once it has left its import folder the
// record goes (ForgetImportedFile). A record that a stopped run left behind
// names a file whose enquiries are stored already: the next import puts it
// away instead of importing it again, so that it is never both imported and
// waiting.
struct ImportedFile
{
    QString path;
    qint64 size = 0;
    qint64 modifiedMs = 0;

    // The file at the path is still the one imported: the same size and the
    // same time of change.
    bool StillInPlace() const;
};

// Inside the transaction that stores the file's enquiries.
void RecordImportedFile(CDataBase &database, const QString &path);
void ForgetImportedFile(CDataBase &database, const QString &path);
QList<ImportedFile> RecordedImportedFiles(CDataBase &database);

} // namespace Quarn
