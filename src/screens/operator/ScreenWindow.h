#pragma once

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "foundation/FormUtilities.h"

#include <QSize>
#include <QString>
#include <Qt>

class QKeyEvent;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace Quarn {

// What the work screens opened from the main menu share.

// A window of its own with title, minimise, maximise and close boxes: a work
// screen gives the room it is given to its list and details.
Qt::WindowFlags ScreenWindowFlags();

// Makes the button the one default button (Enter) of the window: a window
// that is no dialog keeps every button that was ever made its default.
void MakeDefaultButton(QWidget *window, QPushButton *button);

// The strip across the top of a screen with the program's name.
void StyleBanner(QLabel *banner);

// Red text (a notice, a list of server messages).
void ShowInRed(QWidget *widget);

// A control that is hidden keeps its room, so the controls round it stay put.
void RetainSizeWhenHidden(QWidget *widget);

// A list grid: whole rows selected one at a time, nothing edited in place,
// no row headings, rows of one fixed height (quick with a million rows),
// headings clickable for sorting.
void ConfigureListGrid(QTableView *grid);

// A list of messages shows each of them whole, over as many lines as it
// needs at the list's width.
void ShowLinesWhole(QListView *list);

// The boxes in bold show what was read and are never typed in.
void LockDisplayFields(QWidget *screen);

// A handler reports what it did not foresee in an error box with the
// error's text, and the screen stays open.
template<class Work>
void Trapped(const QString &prompt, Work work)
{
    try {
        work();
    } catch (...) {
        TellUserError(prompt, CurrentAppError().Description());
    }
}

// Cuts the box's text to the length when typing or pasting made it longer.
void LimitPlainTextLength(QPlainTextEdit *box, qsizetype length);

// On a screen less than 730 pixels high the banner is dropped and the
// window starts 673 pixels high; otherwise it keeps its banner and starts 52
// pixels higher.
inline constexpr int SmallScreenHeight = 730;
inline constexpr int SmallWindowHeight = 673;
inline constexpr int BannerHeight = 52;
bool KeepsBanner(int screenHeight);
void FitToScreenHeight(QWidget *window, QLabel *banner);

} // namespace Quarn
