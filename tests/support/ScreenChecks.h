#pragma once

#include <QSize>
#include <QStringList>

class QColor;
class QWidget;

namespace Quarn {

// Checks of a shown window from its widgets' geometry, each fault one line
// naming the control: every visible control lies inside the window and
// inside the frames that hold it, no two visible controls overlap, no
// caption is cut, every read-only detail box shows the whole of its stored
// value from its start and takes the focus, every list shows its headings
// and the rows in view whole (each line of a text), and takes the room its
// frame has to spare. A control inside a scroll area is reachable by
// scrolling and is not held to its frame.
QStringList LayoutFaults(const QWidget *window);

// The faults of a window opened on a screen of that size: it needs more room
// than the screen offers (the window manager's title bar taken off), or it
// does not fit as it stands.
QStringList ScreenFitFaults(const QWidget *window, QSize screen);

// The lists of a window that can grow which stay as they are when it grows:
// a work screen gives the room it is given to its lists. The window is made
// bigger for the check and given back its size.
QStringList ListsThatDoNotGrow(QWidget *window);

// The room a window has on a screen of that size under a window manager.
QSize RoomOnScreen(QSize screen);

// Shows the window on a screen of that size: a window bigger than the room
// is made as big as the room (as a window manager does), then the event loop
// lays it out.
void ShowWithin(QWidget *window, QSize screen);

// Alt letters that two visible controls of the window claim ("&E: cmdEdit,
// cmdExit").
QStringList DuplicateAltLetters(const QWidget *window);

// The contrast ratio of two colours (1 to 21).
double ContrastRatio(const QColor &first, const QColor &second);

} // namespace Quarn
