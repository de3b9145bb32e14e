#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace Quarn {

class CDataBase;
class ReadOnceFile;

// An import file and the enquiries stored from it are one unit across a
// crash. The file is recorded as imported in the transaction that stores its
// enquiries (RecordImportedFile), with the digest of the bytes imported;
// once it has left its import folder the record goes (ForgetImportedFile). A
// record that a stopped run left behind names a file whose enquiries are
// stored already: the next import puts the file at that name away instead of
// importing it again when it holds the very bytes imported, reads on after
// them when it begins with them and holds more (a file imported in part),
// and imports any other file found there as a new one.
struct ImportedFile
{
    QString path;
    // The bytes imported: the file's whole lines read, each with its whole
    // line break, and a last line without one only when its enquiry was
    // stored. The next import of a file that grew reads on from here; a line
    // running over this end is one whose start was stored before its end
    // was written, and is not imported again.
    qint64 size = 0;
    // The file's time of change before it was read.
    qint64 modifiedMs = 0;
    // SHA-256 of the bytes imported, in hexadecimal; empty for a record of
    // a program that kept none, which no file matches.
    QByteArray digest;
};

// Inside the transaction that stores the file's enquiries.
void RecordImportedFile(CDataBase &database, const ImportedFile &file);
void ForgetImportedFile(CDataBase &database, const QString &path);
QList<ImportedFile> RecordedImportedFiles(CDataBase &database);
// The record of the file at the path, if there is one.
std::optional<ImportedFile> RecordedImportedFile(CDataBase &database, const QString &path);

// The digest of the open file's first bytes, as many as given, in the form
// recorded, read from its start through its descriptor, which is left at
// the start again; empty when they cannot all be read.
QByteArray DigestOfStart(ReadOnceFile &file, qint64 bytes);

} // namespace Quarn
