#pragma once

#include <QMargins>
#include <QPoint>
#include <QString>
#include <QtGlobal>

class QWidget;

namespace Quarn {

// The commands the help wrapper sends to the help viewer, numbered as the
// HTML Help interface numbers them.
enum class HelpCommand : int {
    DisplayTopic = 0,
    DisplayToc = 1,
    DisplayIndex = 2,
    DisplaySearch = 3,
    KeywordLookup = 13,
    DisplayTextPopup = 14,
    HelpContext = 15,
    CloseAll = 18,
    ALinkLookup = 19,
};

// A keyword or associative look-up: the keywords (separated by ";"), what to
// show when none is found, and the window to show the topic in.
struct HelpLookup
{
    QString keywords;
    QString defaultUrl;   // shown when nothing is found (empty: none)
    QString messageText;  // else this message (empty: none)
    QString messageTitle; // the message's title
    QString windowName;   // empty: the help file's default window
    bool indexOnFail = false;
};

// A text pop-up at a point of the screen.
struct HelpPopup
{
    qint32 stringId = 0; // topic number in a pop-up text file
    QString text;        // the literal text, when not taken from a file
    QPoint position;
    qint32 textColour = 0; // Windows colour values (red in the low byte); -1: the system colour
    qint32 backColour = 0;
    QMargins margins{-1, -1, -1, -1}; // -1: the viewer's own margin
    QString font; // "face, size, charset, styles" (styles: "Bold", "Italic", "Underline")
};

// A full-text search: the search page opens, and runs the query when asked.
struct HelpSearch
{
    QString query;
    bool execute = true;
};

// One call of the help viewer.
struct HelpViewerCall
{
    QWidget *owner = nullptr; // the viewer's owner window; none: it stands alone
    // The window help was asked from: a new viewer window opens centred on it
    // (none: on the screen).
    QWidget *caller = nullptr;
    // The help file, then ">" and a window name when one is given; for a pop-up
    // from a text file, the help file, "::/" and that file; empty for a pop-up
    // of literal text and for CloseAll.
    QString target;
    HelpCommand command = HelpCommand::DisplayTopic;
    qint32 topicId = 0; // HelpContext
    QString
        topicUrl; // DisplayTopic: the topic's path inside the help file; empty: the default page
    HelpLookup lookup; // KeywordLookup, ALinkLookup
    HelpPopup popup;   // DisplayTextPopup
    HelpSearch search; // DisplaySearch
};

// A viewer window, as the viewer names it; 0 for none.
using HelpWindowHandle = quintptr;

// The help file and the window name of a target ("file>window"). The window
// name follows the last ">" after the file name's last "/".
struct HelpTarget
{
    QString file;
    QString windowName;
    QString innerFile; // after "::/": a file inside the help file
};
HelpTarget SplitHelpTarget(const QString &target);

// The help viewer: shows help files in windows of its own and answers with
// the window it used. A viewer that cannot carry out a call raises an AppError.
class IHelpViewer
{
public:
    virtual ~IHelpViewer();
    virtual HelpWindowHandle Call(const HelpViewerCall &call) = 0;
};

// Puts a viewer in place for every later call and returns the one it
// replaces. The viewer is not owned; nullptr puts back the built-in one (the
// program's help window, or none without widgets).
IHelpViewer *InstallHelpViewer(IHelpViewer *viewer);

// The viewer in place.
IHelpViewer &CurrentHelpViewer();

} // namespace Quarn
