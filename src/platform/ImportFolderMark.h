#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace Quarn {

class OpenFolder;

// An import folder is imported by one installation (one database, whatever
// computers share it): two, each without the other's record of what it
// sent, would send every enquiry twice. The installation that imports a
// folder marks it with a file of its own (ImportFolderMarkName), which it
// writes anew at each run, so that others can tell a mark in use from one
// left behind without comparing clocks. The mark works without locks: it
// is made only where nothing stands at its name, and renewed by a whole new
// file renamed over it, never written through a link or a pipe put there.

// The mark's file: a name no import file pattern ("VQ3*.") matches, and no
// person would choose.
extern const char ImportFolderMarkName[];

// The installation a mark names.
struct MarkingInstallation
{
    // Made at random once for each database.
    QString id;
    // Where it runs, for the administrator: the computer that last wrote
    // the mark, and its program folder.
    QString computer;
    QString programFolder;
};

// A file the installation stored the enquiries of and left in the folder
// (still written, or not yet seen quiet long enough): an installation that
// takes the folder over takes its record with it, so that none of its
// lines is imported twice.
struct MarkedFile
{
    QString name;
    qint64 size = 0;
    qint64 modifiedMs = 0;
    QByteArray digest;
    int putAway = 0;
};

// What stands at the mark's name of a folder.
struct ImportFolderMark
{
    enum class State {
        // Nothing: the folder is nobody's.
        None,
        // A whole mark (installation).
        Marked,
        // A file whose mark is not whole: its installation is writing it
        // now, or stopped while it did.
        Unfinished,
        // A link, a pipe, a folder or anything else but a plain file, or a
        // file this account may not read (why).
        Refused,
    };
    State state = State::None;
    MarkingInstallation installation;
    QList<MarkedFile> files;
    // The bytes read (Marked, Unfinished): a later look that finds the same
    // finds a mark nobody renewed in between.
    QByteArray contents;
    QString why;
};

// Reads the folder's mark, never following a link or waiting on a pipe at
// its name.
ImportFolderMark ReadImportFolderMark(const OpenFolder &folder);

enum class MarkWritten {
    Written,
    // Something stands at the name already (only when made afresh).
    NameTaken,
    // why: the system's reason.
    Failed,
};

// Marks a folder that bears no mark: written whole beside it, then linked
// at its name (an exclusive create where the file system has no links), so
// that of two installations that mark it at once one only does. written:
// the mark's bytes, which differ at every write.
MarkWritten CreateImportFolderMark(const OpenFolder &folder,
                                   const MarkingInstallation &installation,
                                   const QList<MarkedFile> &files,
                                   QByteArray &written,
                                   QString &why);

// Writes the mark whole under a name of its own beside it and renames that
// over whatever stands at the mark's name (the entry itself, never what a
// link there leads to); the new file goes again on a failure.
MarkWritten ReplaceImportFolderMark(const OpenFolder &folder,
                                    const MarkingInstallation &installation,
                                    const QList<MarkedFile> &files,
                                    QByteArray &written,
                                    QString &why);

// A moment by this computer's boot clock, which runs on while it sleeps and
// which no setting of the time moves: two moments compare only when they
// are of one boot (bootId; empty where it cannot be read).
struct BootMoment
{
    QString bootId;
    qint64 milliseconds = 0;
};
BootMoment BootClockNow();

} // namespace Quarn
