#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace Quarn {

class CDataBase;
class ReadOnceFile;

// An import file and the enquiries stored from it are one unit across a
// crash. The file is recorded as imported in the transaction that stores its
// enquiries (RecordImportedFile), with the digest of the bytes imported;
// once it has left its import folder the record goes (ForgetImportedFile). A
// record that a stopped run left behind names a file whose enquiries are
// stored already: the next import puts the file at that name away instead of
// importing it again when it holds the very bytes imported, and imports any
// other file found there as a new one.
struct ImportedFile
{
    QString path;
    // The bytes imported, and the file's time of change before they were
    // read: the file leaves its folder only while it still shows both.
    qint64 size = 0;
    qint64 modifiedMs = 0;
    // SHA-256 of the bytes imported, in hexadecimal; empty for a record of
    // a program that kept none, which no file matches.
    QByteArray digest;
};

// Inside the transaction that stores the file's enquiries.
void RecordImportedFile(CDataBase &database, const ImportedFile &file);
void ForgetImportedFile(CDataBase &database, const QString &path);
QList<ImportedFile> RecordedImportedFiles(CDataBase &database);

// The digest of all of the open file, in the form recorded, read from its
// start through its descriptor; empty when it cannot be read.
QByteArray DigestOfFile(ReadOnceFile &file);

// A file that grew after its enquiries were stored, before it could leave
// its folder (a producer that appends without a lock): how many of its first
// bytes are the ones whose enquiries are stored, which its import passes
// over. 0 for any other file: one without a record, one of the very bytes
// recorded, or one whose start is not those bytes any more.
qint64 StoredBytesOf(ReadOnceFile &file, CDataBase &database);

} // namespace Quarn
