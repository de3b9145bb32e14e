#pragma once

#include <QSize>
#include <QString>
#include <Qt>

#include <functional>

class QKeyEvent;
class QLineEdit;
class QPushButton;
class QWidget;

namespace Quarn {

// Key-press filters: each takes the character of a key and returns it when
// the box accepts it, or 0 when the key is to be dropped. Every code below 32
// (Backspace, Enter, Escape, Tab) is accepted unchanged. The same filters
// classify characters for the identifier rules.
char16_t FilterKeyAlphanumeric(char16_t key, const QString &extra); // extra: any case
char16_t FilterKeyDigits(char16_t key, bool allowNegative);
char16_t FilterKeyLetters(char16_t key, Qt::CaseSensitivity compare);
char16_t FilterKeyInSet(char16_t key, const QString &allowed, Qt::CaseSensitivity compare);

// Runs a filter on every typed character of a text box: a character it
// refuses is dropped, one it changes (a screen upper-casing a letter) is
// typed as changed.
using KeyFilter = std::function<char16_t(char16_t)>;
void InstallKeyPressFilter(QWidget *textBox, KeyFilter filter);

// Text boxes are QLineEdit, QTextEdit or QPlainTextEdit; any other widget
// raises an AppError.

// Puts the caret at the start with nothing selected, then selects the whole
// text (select all) or else puts the caret after the last character.
void SelectText(QWidget *textBox, bool selectAll, bool caretAtEnd);

// The got-focus behaviour of entry boxes: the whole text is selected when the
// setting HighlightSelText is on, else the caret goes after the last character.
void SelectTextOnFocus(QWidget *textBox);
// Runs SelectTextOnFocus each time the box gets the focus, after the click
// that gave it the focus has placed the caret.
void InstallSelectTextOnFocus(QWidget *textBox);

// A password box: it hides what is typed, showing an asterisk for each
// character whatever the style would draw.
void MaskPasswordBox(QLineEdit *box);

// Gives a box the look and behaviour of an input box (editable) or of a
// display field: locked, flat and borderless, bold, and a detail box
// (ShowAsDetailBox). The box moves one pixel when its border goes or comes
// back, so its text stays in place; a box that already has the target border
// does not move.
void SetTextBoxEditable(bool editable, QWidget *textBox);

// A read-only box that shows a value too long for it: whenever it is
// read-only it shows the start of its text and carries the whole value as its
// tool tip; it takes the focus by Tab or click (the whole text is selected,
// the start kept in view), so a keyboard user can scroll it and copy. Text
// boxes only; installing it twice does nothing more.
void ShowAsDetailBox(QWidget *textBox);

// The text becomes the addition when it is empty, else the separator and the
// addition are appended.
void AppendWithSeparator(QString &text, const QString &addition, const QString &separator);

// Trims leading and trailing blanks, then removes every character below 32.
QString StripControlChars(const QString &text);

// Places the window at the centre of its whole screen.
void CentreForm(QWidget *form);

// Places a window at the centre of the window it belongs to, or of its
// screen (CentreForm) when that owner is gone or hidden. A window taller or
// wider than its owner stays on the owner's screen, its title bar above all;
// before the window manager has framed it, room is kept for its title bar.
void CentreOnOwner(QWidget *window, const QWidget *owner);

// Keeps the window, its frame included, whole on its screen's available
// area once the window manager has placed and framed it: a window manager
// may put the frame where the window's inside was asked for, or add a frame
// of another size than was allowed for. Watches the window's first moments
// after it is shown only, so that the user may later drag it where they
// like. Installing it again on the same window starts the watch again.
void KeepWholeOnScreen(QWidget *window);

// Opens the window at its starting size, made smaller where its screen has
// less room; the layout's minimum is the only limit.
void StartAtSize(QWidget *window, QSize starting);

// Esc: cancels what is under way (a click on the cancel button, when it is
// given, visible and enabled) or else closes the window. True when the key
// was Esc.
bool HandleEscape(QWidget *window, QKeyEvent *event, QPushButton *cancelButton = nullptr);

} // namespace Quarn
