#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quarn {

class CDataBase;
class ReadOnceFile;
struct FileSighting;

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
    // How the run that stored them meant to put the file away at once, so
    // that a later run that finds it left there (the run stopped) finishes
    // that step as it was begun; a file left on purpose, still written, goes
    // as the mode of the run that finds it whole says.
    enum class PutAway { AsTheFindingRunDoes, Delete, Archive };
    PutAway putAway = PutAway::AsTheFindingRunDoes;
};

// Inside the transaction that stores the file's enquiries.
void RecordImportedFile(CDataBase &database, const ImportedFile &file);
void ForgetImportedFile(CDataBase &database, const QString &path);
// The file stays on purpose after all (written to since it was read): the
// run that finds it whole puts it away as its own mode says.
void LeaveImportedFileToTheFindingRun(CDataBase &database, const QString &path);
QList<ImportedFile> RecordedImportedFiles(CDataBase &database);
// The record of the file at the path, if there is one.
std::optional<ImportedFile> RecordedImportedFile(CDataBase &database, const QString &path);

// What a run saw of an import file at the path (ReadOnceFile::Sighting), so
// that a later run can tell for how long this computer has seen it
// unchanged. Each computer and boot keeps its own, and is given back only
// its own (ThisComputerAndBoot). Forgotten, every computer's, when the file
// leaves its folder; a run of a folder forgets those of its files that are
// gone.
void RecordFileSighting(CDataBase &database, const QString &path, const FileSighting &seen);
std::optional<FileSighting> RecordedFileSighting(CDataBase &database, const QString &path);
void ForgetFileSighting(CDataBase &database, const QString &path);
// Forgets the sightings of the folder's files (the folder's path ending in
// "/") whose names are not among those given.
void ForgetFileSightingsOfOthers(CDataBase &database,
                                 const QString &folder,
                                 const QStringList &names);

// The digest of the open file's first bytes, as many as given, in the form
// recorded, read from its start through its descriptor, which is left at
// the start again; empty when they cannot all be read.
QByteArray DigestOfStart(ReadOnceFile &file, qint64 bytes);

} // namespace Quarn
