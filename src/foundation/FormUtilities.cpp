/*
 * Gives widgets shared behaviour: filtering typed characters, selecting text on focus,
 * display-only and password boxes, window placement and Esc. Reactions to later keys, focus
 * changes and window moves come from small event filter objects that are children of the widget
 * they watch, so they go when it goes. Work that must follow Qt's own handling of an event is put
 * off with a zero timer. SetTextBoxEditable relies on ShowAsDetailBox for its display state, and
 * CentreOnOwner falls back on CentreForm.
 */
#include "foundation/FormUtilities.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/TrimBlanks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace Quarn {

namespace {

// Codes below this are control characters: the key filters let them through so that editing keys
// keep working, and StripControlChars removes them.
constexpr char16_t FirstPrintable = 32;

// Plain a to z only: an accented letter fails here, so FilterKeyAlphanumeric accepts it only when
// extra holds it.
bool IsAsciiLetter(char16_t key)
{
    return (key >= u'a' && key <= u'z') || (key >= u'A' && key <= u'Z');
}

bool IsDigit(char16_t key)
{
    return key >= u'0' && key <= u'9';
}

// Puts each one-character key press through the filter and acts on the answer. The same character
// goes on to the box, 0 swallows the press, and any other is sent as a new press in its place:
// with an upper-casing filter, "a" is withheld and "A" sent.
class KeyPressFilter : public QObject
{
public:
    KeyPressFilter(QWidget *textBox, KeyFilter filter)
        : QObject(textBox)
        , m_filter(std::move(filter))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The replacement press comes back through this same filter. Without the flag it would be
        // judged a second time, and a filter that changes its own output would recurse without
        // end.
        if (event->type() != QEvent::KeyPress || m_retyping)
            return false;
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        const QString text = keyEvent->text();
        // Arrow and function keys carry no text, and the filter takes one UTF-16 unit at a time,
        // so such presses go to the box unjudged.
        if (text.size() != 1)
            return false;
        const char16_t key = text.at(0).unicode();
        const char16_t kept = m_filter(key);
        if (kept == key)
            return false;
        if (kept != 0) {
            QKeyEvent retyped(QEvent::KeyPress,
                              keyEvent->key(),
                              keyEvent->modifiers(),
                              QString(QChar(kept)),
                              keyEvent->isAutoRepeat(),
                              static_cast<ushort>(keyEvent->count()));
            m_retyping = true;
            QCoreApplication::sendEvent(watched, &retyped);
            m_retyping = false;
        }
        // Stops the original press here, whether it was refused or has already been replaced.
        return true;
    }

private:
    KeyFilter m_filter;
    bool m_retyping = false;
};

// Selects the text shortly after each focus-in. The box is the timer's context object, so a
// selection still waiting is dropped if the box is deleted first.
class FocusSelector : public QObject
{
public:
    explicit FocusSelector(QWidget *textBox)
        : QObject(textBox)
        , m_textBox(textBox)
    {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            // A click places the caret after the focus arrives; select after it.
            QTimer::singleShot(0, m_textBox, [textBox = m_textBox] { SelectTextOnFocus(textBox); });
        }
        return false;
    }

private:
    QWidget *m_textBox;
};

// Dynamic property that marks a box already set up, so that repeated calls of ShowAsDetailBox do
// not connect the handlers of a line box again.
constexpr char DetailBoxProperty[] = "quarnDetailBox";

// Keeps a read-only line box showing the start of its value, which setText
// would leave scrolled to its end.
void ShowStartOfValue(QLineEdit *box)
{
    if (!box->isReadOnly())
        return;
    box->setCursorPosition(0);
    box->setToolTip(box->text());
}

class DetailBoxFocus : public QObject
{
public:
    explicit DetailBoxFocus(QLineEdit *box)
        : QObject(box)
        , m_box(box)
    {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            // Selected from the end back to the start, so the caret and the
            // view stay at the start; after the focus handling's own select.
            QTimer::singleShot(0, m_box, [box = m_box] {
                // Tested when the timer runs, because the box may have become editable or lost the
                // focus since. For a value of 12 characters this is setSelection(12, -12), which
                // leaves the caret at 0.
                if (box->isReadOnly() && box->hasFocus())
                    box->setSelection(static_cast<int>(box->text().size()),
                                      -static_cast<int>(box->text().size()));
            });
        }
        return false;
    }

private:
    QLineEdit *m_box;
};

bool IsTextBox(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget);
}

// The default argument is evaluated where the function is called, so the error carries the place
// in the calling routine. A null widget also ends here, named "(none)", because qobject_cast
// returns null for it.
AppError NotATextBox(const QWidget *widget,
                     const char *routine,
                     std::source_location where = std::source_location::current())
{
    const QString name = widget ? widget->objectName() : QStringLiteral("(none)");
    return AppError(AppErrorOffset::General,
                    QStringLiteral("Control %1 is not a text box").arg(name),
                    QLatin1String(routine),
                    where);
}

} // namespace

char16_t FilterKeyAlphanumeric(char16_t key, const QString &extra)
{
    if (key < FirstPrintable || IsAsciiLetter(key) || IsDigit(key)
        || extra.contains(QChar(key), Qt::CaseInsensitive))
        return key;
    return 0;
}

// Judges the character alone, not its position, so with allowNegative a minus sign is accepted
// anywhere in the text.
char16_t FilterKeyDigits(char16_t key, bool allowNegative)
{
    if (key < FirstPrintable || IsDigit(key) || (allowNegative && key == u'-'))
        return key;
    return 0;
}

// With Qt::CaseSensitive only the small letters a to z pass; Qt::CaseInsensitive adds the
// capitals.
char16_t FilterKeyLetters(char16_t key, Qt::CaseSensitivity compare)
{
    if (key < FirstPrintable || (key >= u'a' && key <= u'z')
        || (compare == Qt::CaseInsensitive && key >= u'A' && key <= u'Z'))
        return key;
    return 0;
}

char16_t FilterKeyInSet(char16_t key, const QString &allowed, Qt::CaseSensitivity compare)
{
    if (key < FirstPrintable || allowed.contains(QChar(key), compare))
        return key;
    return 0;
}

// The box owns the filter object. It must not be null, and unlike the routines below, its type is
// not checked.
void InstallKeyPressFilter(QWidget *textBox, KeyFilter filter)
{
    textBox->installEventFilter(new KeyPressFilter(textBox, std::move(filter)));
}

// When both flags are set, selectAll wins; when neither is, the caret stays at the start.
void SelectText(QWidget *textBox, bool selectAll, bool caretAtEnd)
{
    if (auto *line = qobject_cast<QLineEdit *>(textBox)) {
        line->deselect();
        line->setCursorPosition(0);
        if (selectAll)
            line->selectAll();
        else if (caretAtEnd)
            line->end(false);
        return;
    }
    // Works on a copy of the cursor, so the result has to be handed back with setTextCursor.
    // KeepAnchor leaves the anchor at the start, which turns the move to the end into a selection.
    auto place = [selectAll, caretAtEnd](QTextCursor cursor) {
        cursor.movePosition(QTextCursor::Start);
        if (selectAll) {
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        } else if (caretAtEnd) {
            cursor.movePosition(QTextCursor::End);
        }
        return cursor;
    };
    if (auto *edit = qobject_cast<QTextEdit *>(textBox))
        edit->setTextCursor(place(edit->textCursor()));
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(textBox))
        plain->setTextCursor(place(plain->textCursor()));
    else
        throw NotATextBox(textBox, "SelectText");
}

void SelectTextOnFocus(QWidget *textBox)
{
    const bool highlight = ApplicationSettings::Instance().HighlightSelText();
    SelectText(textBox, highlight, !highlight);
}

void InstallSelectTextOnFocus(QWidget *textBox)
{
    // Refused here, so that the focus handler never meets the error.
    if (!IsTextBox(textBox))
        throw NotATextBox(textBox, "InstallSelectTextOnFocus");
    textBox->installEventFilter(new FocusSelector(textBox));
}

namespace {

// Changes only the password character and passes every other hint to the base style, so the box
// otherwise keeps its look.
class PasswordAsterisks : public QProxyStyle
{
public:
    int styleHint(StyleHint hint,
                  const QStyleOption *option,
                  const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void MaskPasswordBox(QLineEdit *box)
{
    box->setEchoMode(QLineEdit::Password);
    // A widget does not own the style it is given.
    auto *asterisks = new PasswordAsterisks;
    // Making the box the parent deletes the style together with it.
    asterisks->setParent(box);
    box->setStyle(asterisks);
}

// The border is read before it is changed, since only a real change moves the box. A bordered box
// at y = 40 goes to 41 when made a display field, stays at 41 if that is repeated, and returns to
// 40 when made editable.
void SetTextBoxEditable(bool editable, QWidget *textBox)
{
    bool hadBorder = false;
    if (auto *line = qobject_cast<QLineEdit *>(textBox)) {
        hadBorder = line->hasFrame();
        line->setReadOnly(!editable);
        line->setFrame(editable);
    } else if (qobject_cast<QTextEdit *>(textBox) || qobject_cast<QPlainTextEdit *>(textBox)) {
        auto *frame = static_cast<QFrame *>(textBox);
        hadBorder = frame->frameShape() != QFrame::NoFrame;
        // QTextEdit and QPlainTextEdit share no base class with setReadOnly, but both have this
        // property.
        textBox->setProperty("readOnly", !editable);
        frame->setFrameShape(editable ? QFrame::StyledPanel : QFrame::NoFrame);
        frame->setFrameShadow(editable ? QFrame::Sunken : QFrame::Plain);
    } else {
        throw NotATextBox(textBox, "SetTextBoxEditable");
    }

    QFont font = textBox->font();
    font.setBold(!editable);
    textBox->setFont(font);
    textBox->setFocusPolicy(Qt::StrongFocus);
    // Has to follow the read-only change: a line box shows its start only while read-only, and
    // setting a multi-line box read-only resets the interaction flags that are added here.
    ShowAsDetailBox(textBox);

    if (editable && !hadBorder)
        textBox->move(textBox->x(), textBox->y() - 1);
    else if (!editable && hadBorder)
        textBox->move(textBox->x(), textBox->y() + 1);
}

void ShowAsDetailBox(QWidget *textBox)
{
    if (!IsTextBox(textBox))
        throw NotATextBox(textBox, "ShowAsDetailBox");
    textBox->setFocusPolicy(Qt::StrongFocus);
    if (auto *line = qobject_cast<QLineEdit *>(textBox)) {
        // Done before the check of the mark, so that a repeated call still brings the start into
        // view.
        ShowStartOfValue(line);
        if (line->property(DetailBoxProperty).toBool())
            return;
        line->setProperty(DetailBoxProperty, true);
        QObject::connect(line, &QLineEdit::textChanged, line, [line] { ShowStartOfValue(line); });
        line->installEventFilter(new DetailBoxFocus(line));
        return;
    }
    // A multi-line box scrolls and selects by itself once it takes the focus.
    textBox->setProperty(DetailBoxProperty, true);
    if (auto *edit = qobject_cast<QTextEdit *>(textBox))
        edit->setTextInteractionFlags(edit->textInteractionFlags() | Qt::TextSelectableByKeyboard
                                      | Qt::TextSelectableByMouse);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(textBox))
        plain->setTextInteractionFlags(plain->textInteractionFlags() | Qt::TextSelectableByKeyboard
                                       | Qt::TextSelectableByMouse);
}

// An empty addition still brings its separator: "a" with ", " and nothing becomes "a, ".
void AppendWithSeparator(QString &text, const QString &addition, const QString &separator)
{
    if (text.isEmpty())
        text = addition;
    else
        text += separator + addition;
}

QString StripControlChars(const QString &text)
{
    // Trimming comes first, so blanks that the removal brings to an edge are not trimmed again.
    QString stripped = TrimBlanks(text);
    stripped.removeIf([](QChar character) { return character.unicode() < FirstPrintable; });
    return stripped;
}

void CentreForm(QWidget *form)
{
    const QScreen *screen = form->screen();
    if (!screen)
        return;
    const QRect whole = screen->geometry();
    const QSize size = form->frameGeometry().size();
    form->move(whole.x() + (whole.width() - size.width()) / 2,
               whole.y() + (whole.height() - size.height()) / 2);
}

namespace {

// What a window manager's title bar takes from the screen while the window
// is not yet shown and has no frame, and what its lower edge (a border, a
// handle) takes below it.
constexpr int TitleBarAllowance = 28;
constexpr int LowerEdgeAllowance = 8;

} // namespace

void CentreOnOwner(QWidget *window, const QWidget *owner)
{
    if (!owner || !owner->isVisible()) {
        CentreForm(window);
        return;
    }
    const QRect area = owner->frameGeometry();
    QSize size = window->frameGeometry().size();
    // Equal sizes mean that no frame has been measured yet, so the allowances stand in for it.
    const bool frameUnknown = size == window->size();
    // A window as tall as the room below its owner's middle would otherwise
    // end with its lower edge past the bottom of the screen.
    if (frameUnknown)
        size.rheight() += TitleBarAllowance + LowerEdgeAllowance;
    QPoint topLeft(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
    if (const QScreen *screen = owner->screen()) {
        const QRect available = screen->availableGeometry();
        topLeft.setX(std::max(available.left(),
                              std::min(topLeft.x(), available.right() + 1 - size.width())));
        // The outer max wins, so a window too tall for the screen keeps its top in view. With 1080
        // rows available from 0, an unframed window 600 high counts as 636; a wanted top of 582
        // becomes 444, and the later 28 makes it 472. It then ends at 1072, leaving 8 for the
        // lower edge.
        topLeft.setY(std::max(available.top(),
                              std::min(topLeft.y(), available.bottom() + 1 - size.height())));
    }
    // A window without its frame yet is placed by its inside, and the
    // window manager puts the title bar above that: the allowance goes
    // above it, or a tall window's title bar lands above the screen.
    if (frameUnknown)
        topLeft.ry() += TitleBarAllowance;
    window->move(topLeft);
}

namespace {

// How long after it is installed a window's placement is watched: the window
// manager frames and places a new window within it, even on a loaded machine.
constexpr int PlacementWatch = 3000; // milliseconds

// The shift along one axis that brings [low, high] inside [first, last],
// its start first when it is longer.
int ShiftInto(int low, int high, int first, int last)
{
    // Moving [50, 130] into [0, 99] gives max(-31, -50) = -31, so it ends at 99. The longer [10,
    // 150] gives max(-51, -10) = -10, so it starts at 0.
    if (high > last)
        return std::max(last - high, first - low);
    if (low < first)
        return first - low;
    return 0;
}

// Refits the window after each show, move or resize until PlacementWatch runs out and the object
// deletes itself. A window already visible is fitted at once, since its show event has passed. The
// object name is how KeepWholeOnScreen finds an earlier watch.
class WholeOnScreen : public QObject
{
public:
    explicit WholeOnScreen(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(QStringLiteral("WholeOnScreen"));
        window->installEventFilter(this);
        QTimer::singleShot(PlacementWatch, this, [this] { deleteLater(); });
        if (window->isVisible())
            FitSoon();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window
            && (event->type() == QEvent::Show || event->type() == QEvent::Move
                || event->type() == QEvent::Resize))
            FitSoon();
        return false;
    }

private:
    // After the events of one placement have all come.
    void FitSoon()
    {
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before Fit, so that the move and resize events Fit causes can ask for
            // another pass.
            m_pending = false;
            Fit();
        });
    }

    void Fit()
    {
        const QScreen *screen = m_window->screen();
        if (!m_window->isVisible() || !screen)
            return;
        const QRect room = screen->availableGeometry();
        QRect frame = m_window->frameGeometry();
        if (room.contains(frame))
            return;
        // Larger than the room: made smaller first, where its layout lets it.
        const QSize over = frame.size() - room.size();
        if (over.width() > 0 || over.height() > 0) {
            // Negative excess counts as 0, so an axis that fits is not enlarged: an excess of
            // (-200, 40) takes off only 40 in height.
            const QSize smaller = m_window->size() - over.expandedTo(QSize(0, 0));
            m_window->resize(smaller.expandedTo(m_window->minimumSize()));
            frame = m_window->frameGeometry();
        }
        const QPoint shift(ShiftInto(frame.left(), frame.right(), room.left(), room.right()),
                           ShiftInto(frame.top(), frame.bottom(), room.top(), room.bottom()));
        if (!shift.isNull())
            m_window->move(m_window->pos() + shift);
    }

    QWidget *m_window;
    bool m_pending = false;
};

} // namespace

void KeepWholeOnScreen(QWidget *window)
{
    // Only direct children are searched, so the watch of a window nested deeper is left alone. The
    // earlier one is deleted at once, and its timers go with it.
    if (auto *earlier = window->findChild<QObject *>(QStringLiteral("WholeOnScreen"),
                                                     Qt::FindDirectChildrenOnly))
        delete earlier;
    new WholeOnScreen(window);
}

void StartAtSize(QWidget *window, QSize starting)
{
    // Brings the layout up to date first, since minimumSizeHint is read from it below.
    if (QLayout *layout = window->layout())
        layout->activate();
    QSize size = starting.expandedTo(window->minimumSizeHint());
    if (const QScreen *screen = window->screen()) {
        // The frame's title bar and edges come off the room.
        const QRect room = screen->availableGeometry();
        const QSize frame = window->frameGeometry().size() - window->geometry().size();
        // Applied after the minimum hint, so the screen's room wins over it. An unframed window
        // has a frame of 0, and 28 is then kept: a room of 1920 by 1080 allows 1920 by 1052.
        size = size.boundedTo(room.size() - frame.expandedTo(QSize(0, TitleBarAllowance)));
    }
    // Set before the resize and limited to the chosen size, because a larger minimum would stop
    // the window from shrinking to it.
    window->setMinimumSize(window->minimumSizeHint().boundedTo(size));
    window->resize(size);
}

bool HandleEscape(QWidget *window, QKeyEvent *event, QPushButton *cancelButton)
{
    // Esc with a modifier, such as Shift, does not count and returns false.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier)
        return false;
    if (cancelButton && cancelButton->isVisible() && cancelButton->isEnabled())
        cancelButton->click();
    else
        window->close();
    return true;
}

} // namespace Quarn
