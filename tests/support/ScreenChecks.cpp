/*
 * Measures the widgets of a laid-out Qt window and reports in words what a user could not read or
 * reach. LayoutFaults gathers the visible controls with Collect, hands each to the check for its
 * kind through CaptionCut, then looks at frame titles and overlaps. The other entry points test
 * growth, screen fit, Alt letters and colour contrast. Sizes are taken as they stand, so a window
 * has to be shown and its layouts run first, which ShowWithin does. An empty string or list from a
 * check means that it found no fault.
 */
#include "ScreenChecks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSizeGrip>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// What a title bar takes from the screen's height.
constexpr int TitleBarHeight = 28;
// Rounding of layouts and frames drawn on the edge.
constexpr int Slack = 1;

// One widget to be judged. The area is its whole rectangle, not clipped by its parents; the
// scrolled mark excuses it from the checks for being cut off and for leaving room empty.
struct Control
{
    const QWidget *widget;
    QRect area;    // in the window's coordinates
    bool scrolled; // inside a scroll area's contents
};

// Falls back to the class name, so a fault about a widget without an object name still says what
// kind it is.
QString NameOf(const QWidget *widget)
{
    const QString name = widget->objectName();
    return name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name;
}

// A blank label counts as a picture as well: it has no text to cut, and leaving it out keeps
// spacers from being reported as overlapping.
bool IsPicture(const QLabel *label)
{
    return !label->pixmap().isNull() || label->movie() || label->text().trimmed().isEmpty();
}

// Decides what is judged as a unit. A widget that fails this test is treated as a container, and
// Collect looks inside it instead.
bool IsControl(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return !IsPicture(label);
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget)
           || qobject_cast<const QComboBox *>(widget)
           || qobject_cast<const QAbstractSpinBox *>(widget)
           || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget)
           || qobject_cast<const QAbstractItemView *>(widget)
           || qobject_cast<const QProgressBar *>(widget)
           || qobject_cast<const QAbstractSlider *>(widget)
           || qobject_cast<const QTabBar *>(widget);
}

// Walks the widget tree depth first. It does not descend into a control, so the viewport and
// headers of a list, or the line edit inside a combo box, are not reported as controls overlapping
// their owner. A group box is noted as a frame and searched as well.
void Collect(const QWidget *window,
             const QWidget *parent,
             bool scrolled,
             QList<Control> &controls,
             QList<const QGroupBox *> &frames)
{
    const QObjectList children = parent->children();
    for (const QObject *child : children) {
        const auto *widget = qobject_cast<const QWidget *>(child);
        // Skipping a hidden widget skips everything below it. Child windows have a layout of their
        // own, and a size grip may lie over other widgets in the corner.
        if (!widget || widget->isWindow() || !widget->isVisible()
            || qobject_cast<const QSizeGrip *>(widget))
            continue;
        const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (IsControl(widget)) {
            controls.append({widget, area, scrolled});
            continue;
        }
        if (const auto *frame = qobject_cast<const QGroupBox *>(widget))
            frames.append(frame);
        const auto *scrollArea = qobject_cast<const QScrollArea *>(widget);
        // Once set, the scrolled mark stays on for every level below the scroll area.
        Collect(window, widget, scrolled || scrollArea != nullptr, controls, frames);
    }
}

// The text a caption shows: its mnemonic marks taken out.
QString ShownCaption(QString caption)
{
    // A doubled ampersand stands for one that is shown, so it is parked as a control character
    // while the single marks are removed: "Save && E&xit" becomes "Save & Exit".
    caption.replace(u"&&"_s, QChar(0x1));
    caption.remove(QLatin1Char('&'));
    caption.replace(QChar(0x1), QLatin1Char('&'));
    return caption;
}

// Gives 0 for an empty text, since splitting it yields one empty line.
int WidestLine(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// Wrapped and rich texts are judged by the height they need at the present width, other texts line
// by line. The answer is the first shortage found, or an empty string.
QString LabelCut(const QLabel *label)
{
    const QRect room = label->contentsRect();
    // Qt uses a negative indent to mean that it picks one itself; that counts as none here. The
    // margin lies on both sides, hence twice.
    const int indent = std::max(label->indent(), 0) + std::max(label->margin(), 0) * 2;
    if (label->wordWrap() || Qt::mightBeRichText(label->text())) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + Slack)
            return u"needs %1 pixels of height, has %2"_s.arg(needed).arg(label->height());
        // A wrapped label can trade width for height, but rich text that does not wrap also has to
        // fit across. The ideal width includes the document's own margin on both sides, which is
        // taken off again.
        if (!label->wordWrap()) {
            QTextDocument document;
            document.setDefaultFont(label->font());
            document.setHtml(label->text());
            const int wide = std::ceil(document.idealWidth()) - 2 * document.documentMargin();
            if (wide > room.width() - indent + Slack)
                return u"needs %1 pixels of width, has %2"_s.arg(wide).arg(room.width());
        }
        return {};
    }
    // Without a buddy a label draws its ampersands as they are, so they have to be measured too.
    const QString text = label->buddy() ? ShownCaption(label->text()) : label->text();
    const QFontMetrics metrics = label->fontMetrics();
    const int wide = WidestLine(metrics, text);
    if (wide > room.width() - indent + Slack)
        return u"\"%1\" needs %2 pixels of width, has %3"_s.arg(text).arg(wide).arg(room.width());
    const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    // A single line is let off the font's leading: with a height of 16 and a leading of 2 it needs
    // 14 pixels, while two lines need 32.
    const int high = lines * metrics.height() - (lines > 1 ? 0 : metrics.leading());
    if (high > room.height() + Slack)
        return u"\"%1\" needs %2 pixels of height, has %3"_s.arg(text).arg(high).arg(room.height());
    return {};
}

// Check boxes and radio buttons are compared with their size hints, other buttons with the
// measured caption plus icon and frame.
QString ButtonCut(const QAbstractButton *button)
{
    const QString text = ShownCaption(button->text());
    if (text.isEmpty())
        return {};
    if (const auto *tool = qobject_cast<const QToolButton *>(button)) {
        // Such a button draws no caption. With no icon to draw it falls back to its text, so it is
        // still measured.
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return {};
    }
    if (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button)) {
        // The hint takes in the indicator and its spacing, which the text measurement further down
        // knows nothing of.
        QSize needed = button->sizeHint();
        // A caption that wraps needs the height of its lines at the width it
        // has, and no more width than the narrowest it can wrap to.
        if (button->hasHeightForWidth())
            needed =
                QSize(button->minimumSizeHint().width(), button->heightForWidth(button->width()));
        if (needed.width() > button->width() + Slack || needed.height() > button->height() + Slack)
            return u"\"%1\" needs %2x%3, has %4x%5"_s.arg(text)
                .arg(needed.width())
                .arg(needed.height())
                .arg(button->width())
                .arg(button->height());
        return {};
    }
    const QFontMetrics metrics = button->fontMetrics();
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    // The frame on both sides and a pixel of air.
    const int margin =
        2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button) + 2;
    // With a caption of 60, an icon of 16 and a frame of 2 this is 60 + 20 + 6 = 86 pixels: a
    // button 85 wide passes because of the slack, one 84 wide is reported.
    const int wide = WidestLine(metrics, text) + icon + margin;
    if (wide > button->width() + Slack)
        return u"\"%1\" needs %2 pixels of width, has %3"_s.arg(text).arg(wide).arg(
            button->width());
    if (metrics.height() > button->height())
        return u"\"%1\" needs %2 pixels of height, has %3"_s.arg(text)
            .arg(metrics.height())
            .arg(button->height());
    return {};
}

// Stops at the first tab that is too narrow, so one bar yields at most one fault. The caption is
// compared with the bare tab width, with no padding added.
QString TabCut(const QTabBar *tabs)
{
    const QFontMetrics metrics = tabs->fontMetrics();
    for (int tab = 0; tab < tabs->count(); ++tab) {
        const QString text = ShownCaption(tabs->tabText(tab));
        const int wide = metrics.horizontalAdvance(text);
        if (wide > tabs->tabRect(tab).width())
            return u"tab \"%1\" needs %2 pixels of width, has %3"_s.arg(text).arg(wide).arg(
                tabs->tabRect(tab).width());
    }
    return {};
}

QString GroupTitleCut(const QGroupBox *frame)
{
    const QString text = ShownCaption(frame->title());
    if (text.isEmpty())
        return {};
    // A checkable frame is charged more beside its title: a title of 100 pixels needs 124 there
    // and 108 otherwise.
    const int wide = frame->fontMetrics().horizontalAdvance(text) + (frame->isCheckable() ? 24 : 8);
    if (wide > frame->width() + Slack)
        return u"title \"%1\" needs %2 pixels of width, has %3"_s.arg(text).arg(wide).arg(
            frame->width());
    return {};
}

// The width a line edit has for its text: its frame and the margin the box
// keeps inside it on each side taken off.
int LineEditTextRoom(const QLineEdit *box)
{
    // With contents 120 wide, a frame of 2 and no text margins, 120 - 2 * (2 + 2) leaves 112
    // pixels for the text.
    constexpr int InnerMargin = 2;
    const int frame =
        box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) : 0;
    const QMargins text = box->textMargins();
    return box->contentsRect().width() - 2 * (frame + InnerMargin) - text.left() - text.right();
}

// A read-only box shows a stored value: the whole of it, from its start.
QString DetailBoxFault(const QLineEdit *box)
{
    // A box the user can type in scrolls with the cursor, so a long text in it is no fault.
    if (!box->isReadOnly())
        return {};
    // Tested before the width, and the first fault ends the check: a box that Tab cannot reach is
    // reported for that alone.
    if (!(box->focusPolicy() & Qt::TabFocus))
        return u"is out of the tab order"_s;
    const int wide = box->fontMetrics().horizontalAdvance(box->text());
    const int room = LineEditTextRoom(box);
    if (wide > room + Slack)
        return u"cuts \"%1\": needs %2 pixels of width, has %3"_s.arg(box->text())
            .arg(wide)
            .arg(room);
    // Setting a text leaves the cursor at its end, and the box scrolls to keep the cursor in view.
    // A text that fills the box therefore needs the cursor back at 0 to show its start.
    if (wide > box->contentsRect().width() - 4 && box->cursorPosition() != 0)
        return u"shows the end of \"%1\", not its start"_s.arg(box->text());
    return {};
}

// A read-only box of several lines that cannot be scrolled holds the whole
// of its text at its width.
QString LongBoxCut(const QPlainTextEdit *box)
{
    if (!box->isReadOnly() || box->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff
        || box->toPlainText().isEmpty())
        return {};
    // The text is laid out again in a plain document because the box's own layout gives its height
    // in lines, not pixels. Font, margin, wrap mode and width are copied so that the lines break
    // in the same places.
    QTextDocument document;
    document.setDefaultFont(box->font());
    document.setDocumentMargin(box->document()->documentMargin());
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(box->wordWrapMode());
    document.setDefaultTextOption(option);
    document.setPlainText(box->toPlainText());
    document.setTextWidth(box->viewport()->width());
    const int needed = static_cast<int>(std::ceil(document.size().height()));
    if (needed > box->viewport()->height() + Slack)
        return u"cuts \"%1\": needs %2 pixels of height, has %3"_s.arg(box->toPlainText())
            .arg(needed)
            .arg(box->viewport()->height());
    return {};
}

// The margin an item view keeps on each side of a cell's text.
int CellTextMargin(const QWidget *view)
{
    // One pixel more than the style's focus frame margin, the same room Qt's standard item
    // delegate leaves.
    return view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}

// The headings of a list are read whole.
QStringList HeadingCuts(const QHeaderView *header)
{
    QStringList cuts;
    // A header that is missing, hidden or without a model has no headings to cut.
    if (!header || !header->isVisible() || !header->model())
        return cuts;
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    QFont font = header->font();
    for (int logical = 0; logical < header->count(); ++logical) {
        if (header->isSectionHidden(logical) || header->sectionSize(logical) <= 0)
            continue;
        const QString text = header->model()->headerData(logical, header->orientation()).toString();
        if (text.isEmpty())
            continue;
        // The model may give a heading its own font, for instance a bold one; measuring with the
        // header's font would then give the wrong width.
        const QVariant headingFont =
            header->model()->headerData(logical, header->orientation(), Qt::FontRole);
        const QFontMetrics metrics(headingFont.isValid() ? headingFont.value<QFont>() : font);
        // A text of 50 with a margin of 4 needs 58 pixels: a section of 57 passes with the slack,
        // one of 56 is reported.
        const int wide = metrics.horizontalAdvance(text) + 2 * margin;
        if (wide > header->sectionSize(logical) + Slack)
            cuts << u"heading \"%1\" needs %2 pixels of width, has %3"_s.arg(text).arg(wide).arg(
                header->sectionSize(logical));
    }
    return cuts;
}

// Every row a list shows holds its texts whole: no cell cut, no line of a
// text left unseen below the first.
QStringList CellCuts(const QAbstractItemView *view)
{
    QStringList cuts;
    const QAbstractItemModel *model = view->model();
    if (!model)
        return cuts;
    const auto *table = qobject_cast<const QTableView *>(view);
    const auto *list = qobject_cast<const QListView *>(view);
    // Only tables and plain lists are asked whether they wrap; the cells of any other view are
    // judged by width.
    const bool wraps = (table && table->wordWrap()) || (list && list->wordWrap());
    const QRect shown = view->viewport()->rect();
    const int margin = CellTextMargin(view);
    // Asks for top-level rows only, so child rows in a tree are not visited.
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const QRect cell = view->visualRect(index);
            if (cell.isEmpty() || (table && table->isColumnHidden(column)))
                continue;
            // Rows are taken to run downwards, so the first cell that starts below the viewport
            // ends the whole search, which saves walking a long model.
            if (cell.top() > shown.bottom())
                return cuts;
            // Cells scrolled off the top or the sides are passed over; a cell partly in view is
            // still judged.
            if (!cell.intersects(shown))
                continue;
            const QString text = index.data().toString();
            if (text.isEmpty())
                continue;
            const QFontMetrics metrics(index.data(Qt::FontRole).isValid()
                                           ? index.data(Qt::FontRole).value<QFont>()
                                           : view->font());
            if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
                // The pattern tries the pair "\r\n" first, so it counts as one break: "a\r\nb" is
                // two lines and at a line spacing of 15 needs 30 pixels. Texts with breaks are
                // judged by height alone.
                const int lines =
                    static_cast<int>(text.split(QRegularExpression(u"\\r\\n|\\r|\\n"_s)).size());
                if (cell.height() < lines * metrics.lineSpacing())
                    cuts << u"row %1 shows only the first line of \"%2\""_s.arg(row).arg(text);
                continue;
            }
            // What the list lets show of the cell: a cell scrolled beyond
            // the list's edge is cut as well.
            const QRect visible = cell & shown;
            const int wide = metrics.horizontalAdvance(text) + 2 * margin;
            if (wraps) {
                // The great height lets the text flow as far down as it must within the cell's
                // width. Breaking anywhere keeps a long word from running out of the side
                // unnoticed.
                const int high = metrics
                                     .boundingRect(QRect(0, 0, cell.width() - 2 * margin, 100000),
                                                   Qt::TextWordWrap | Qt::TextWrapAnywhere,
                                                   text)
                                     .height();
                // A wrapped cell is also reported when part of its width lies outside the
                // viewport, even if its height is enough.
                if (high > cell.height() + Slack || visible.width() < cell.width() - Slack)
                    cuts << u"row %1 cuts \"%2\": needs %3 pixels of height, has %4"_s.arg(row)
                                .arg(text)
                                .arg(high)
                                .arg(cell.height());
            } else if (wide > visible.width() + Slack) {
                // A cell 100 wide with 40 pixels beyond the edge has 60 visible, so a text needing
                // 70 is reported although the cell itself could hold it.
                cuts << u"row %1 cuts \"%2\": needs %3 pixels of width, has %4"_s.arg(row)
                            .arg(text)
                            .arg(wide)
                            .arg(visible.width());
            }
        }
    }
    return cuts;
}

// Joins the cell faults with those of a table's column headings; row headings are not examined.
QStringList ListCuts(const QAbstractItemView *view)
{
    QStringList cuts = CellCuts(view);
    if (const auto *table = qobject_cast<const QTableView *>(view))
        cuts << HeadingCuts(table->horizontalHeader());
    return cuts;
}

// Picks the check by widget class. Combo boxes, spin boxes, rich text edits, progress bars and
// sliders match none of them and give an empty string, so for those only position, size and
// overlap are judged.
QString CaptionCut(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return LabelCut(label);
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return ButtonCut(button);
    if (const auto *tabs = qobject_cast<const QTabBar *>(widget))
        return TabCut(tabs);
    if (const auto *box = qobject_cast<const QLineEdit *>(widget))
        return DetailBoxFault(box);
    if (const auto *view = qobject_cast<const QAbstractItemView *>(widget))
        return ListCuts(view).join(u"; "_s);
    if (const auto *box = qobject_cast<const QPlainTextEdit *>(widget))
        return LongBoxCut(box);
    return {};
}

// A widget that takes room in the window: shown, or hidden while keeping
// its room.
bool TakesRoom(const QWidget *widget, const QWidget *window)
{
    if (widget->isVisible())
        return true;
    // A hidden widget counts only where its parent is on show or is the window itself; inside a
    // hidden page it holds no room the user could see.
    const QWidget *parent = widget->parentWidget();
    return widget->sizePolicy().retainSizeWhenHidden() && parent
           && (parent == window || parent->isVisible());
}

// The empty room between a list and the next thing the other way: another
// widget of the window beside it, or the edge of the frame that holds it.
// Each of the four sides gives its gap in pixels.
struct Gaps
{
    // Zero means that the list touches its neighbour or the edge; a list reaching past the room
    // gives a negative number, which passes as no gap.
    int left, right, top, bottom;
};

Gaps GapsAround(const QWidget *window, const QWidget *list, const QRect &area, const QRect &room)
{
    // Starts with the distances to the edges of the room; each neighbour found below can only make
    // them smaller.
    Gaps gaps{area.left() - room.left(),
              room.right() - area.right(),
              area.top() - room.top(),
              room.bottom() - area.bottom()};
    const QList<const QWidget *> widgets = window->findChildren<const QWidget *>();
    for (const QWidget *other : widgets) {
        // The list's own parts and the widgets that hold it would otherwise count as neighbours.
        if (other == list || other->isWindow() || !TakesRoom(other, window)
            || list->isAncestorOf(other) || other->isAncestorOf(list)
            || qobject_cast<const QSizeGrip *>(other))
            continue;
        // Only what lies inside the frame's room counts.
        const QRect rect(other->mapTo(window, QPoint(0, 0)), other->size());
        if (!rect.intersects(room))
            continue;
        // A neighbour narrows the left or right gap only if it shares rows with the list, and the
        // top or bottom gap only if it shares columns. One that lies diagonally leaves all four
        // alone.
        const bool besideRows = rect.top() < area.bottom() && rect.bottom() > area.top();
        const bool besideColumns = rect.left() < area.right() && rect.right() > area.left();
        // QRect edges are inclusive, hence the extra 1: a neighbour ending at 89 beside a list
        // starting at 100 leaves 10 empty pixels.
        if (besideRows && rect.right() < area.left())
            gaps.left = std::min(gaps.left, area.left() - rect.right() - 1);
        if (besideRows && rect.left() > area.right())
            gaps.right = std::min(gaps.right, rect.left() - area.right() - 1);
        if (besideColumns && rect.bottom() < area.top())
            gaps.top = std::min(gaps.top, area.top() - rect.bottom() - 1);
        if (besideColumns && rect.top() > area.bottom())
            gaps.bottom = std::min(gaps.bottom, rect.top() - area.bottom() - 1);
    }
    return gaps;
}

// The room inside the frame that holds a list (or inside the window), in
// the window's coordinates.
QRect FrameRoom(const QWidget *window, const QWidget *list)
{
    // The nearest group box around the list is the frame; the window stands in when there is none.
    const QWidget *frame = window;
    for (const QWidget *holder = list->parentWidget(); holder && holder != window;
         holder = holder->parentWidget()) {
        if (qobject_cast<const QGroupBox *>(holder)) {
            frame = holder;
            break;
        }
    }
    // A layout's contents rectangle leaves out its margins, so these are not counted as empty
    // room.
    const QRect inner = frame->layout() ? frame->layout()->contentsRect() : frame->contentsRect();
    return {frame->mapTo(window, inner.topLeft()), inner.size()};
}

// A list takes the room its frame has to spare: no more than a layout's
// spacing lies empty between it and its neighbours or the frame's edge.
QString ListRoomFault(const QWidget *window, const QAbstractItemView *list)
{
    const QRect area(list->mapTo(window, QPoint(0, 0)), list->size());
    const QRect room = FrameRoom(window, list);
    // A style may answer -1 for a layout spacing, so the sum below counts at least 6. At a spacing
    // of 6 the limit is 2 * 6 + 1 = 13: a gap of 13 passes, one of 14 is reported.
    const int spacing =
        std::max(list->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, list),
                 list->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, list));
    // Two layouts' spacing: a neighbour in a layout of its own.
    const int allowed = 2 * std::max(spacing, 6) + Slack;
    const Gaps gaps = GapsAround(window, list, area, room);
    QStringList empty;
    if (gaps.left > allowed)
        empty << u"%1 pixels on its left"_s.arg(gaps.left);
    if (gaps.right > allowed)
        empty << u"%1 pixels on its right"_s.arg(gaps.right);
    if (gaps.top > allowed)
        empty << u"%1 pixels above it"_s.arg(gaps.top);
    if (gaps.bottom > allowed)
        empty << u"%1 pixels below it"_s.arg(gaps.bottom);
    if (empty.isEmpty())
        return {};
    return u"does not fill its frame: %1 left empty"_s.arg(empty.join(u", "_s));
}

// The part of the control that its frames let show.
QRect VisiblePart(const QWidget *window, const QWidget *widget)
{
    // Clips the rectangle by each parent in turn and at last by the window. A control wholly
    // outside ends up as 0x0. Siblings lying on top are not considered here; the overlap check
    // finds those.
    QRect visible(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget *holder = widget->parentWidget(); holder && holder != window;
         holder = holder->parentWidget()) {
        visible &= QRect(holder->mapTo(window, QPoint(0, 0)), holder->size());
    }
    return visible & window->rect();
}

// Relative luminance as the web accessibility guidelines define it, from 0 for black to 1 for
// white. Each channel is made linear before weighting, so a mid grey of 0.5 gives about 0.21, not
// 0.5.
double Luminance(const QColor &colour)
{
    auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
           + 0.0722 * channel(colour.blueF());
}

} // namespace

// Faults come control by control, then frame titles, then overlapping pairs. One widget can appear
// several times, once for each thing wrong with it.
QStringList LayoutFaults(const QWidget *window)
{
    QList<Control> controls;
    QList<const QGroupBox *> frames;
    Collect(window, window, false, controls, frames);
    QStringList faults;
    for (const Control &control : controls) {
        const QString name = NameOf(control.widget);
        // Contents of a scroll area may well reach beyond what is visible, since the user can
        // scroll to them.
        if (!control.scrolled) {
            const QRect visible = VisiblePart(window, control.widget);
            if (visible.width() < control.area.width() - Slack
                || visible.height() < control.area.height() - Slack)
                faults << u"%1 is cut off or out of the window (shows %2x%3 of %4x%5)"_s.arg(name)
                              .arg(visible.width())
                              .arg(visible.height())
                              .arg(control.area.width())
                              .arg(control.area.height());
        }
        const QString cut = CaptionCut(control.widget);
        if (!cut.isEmpty())
            faults << name + u": "_s + cut;
        if (const auto *list = qobject_cast<const QAbstractItemView *>(control.widget);
            list && !control.scrolled) {
            const QString room = ListRoomFault(window, list);
            if (!room.isEmpty())
                faults << name + u": "_s + room;
        }
    }
    for (const QGroupBox *frame : frames) {
        const QString cut = GroupTitleCut(frame);
        if (!cut.isEmpty())
            faults << NameOf(frame) + u": "_s + cut;
    }
    // The second index starts past the first, so each pair is compared once and no control with
    // itself. The shared part must exceed the slack both ways: controls that share a single row or
    // column of pixels pass.
    for (qsizetype first = 0; first < controls.size(); ++first) {
        for (qsizetype second = first + 1; second < controls.size(); ++second) {
            const QRect both = controls[first].area & controls[second].area;
            if (both.width() > Slack && both.height() > Slack)
                faults << u"%1 and %2 overlap"_s.arg(NameOf(controls[first].widget),
                                                     NameOf(controls[second].widget));
        }
    }
    return faults;
}

// Enlarges the window for a moment, compares the lists before and after, and puts the old size
// back. It runs the event loop, so handlers waiting in the program may run during the check.
QStringList ListsThatDoNotGrow(QWidget *window)
{
    const QSize before = window->size();
    // A 400x300 window is tried at 520x380. With a maximum width of 450 it is tried at 450x380,
    // and one already at its maximum both ways has nothing to show and returns no faults.
    const QSize bigger = (before + QSize(120, 80)).boundedTo(window->maximumSize());
    if (bigger.width() <= before.width() && bigger.height() <= before.height())
        return {};
    // Guarded pointers, because a view may be deleted while the events below are handled.
    QList<QPair<QPointer<QAbstractItemView>, QSize>> lists;
    const QList<QAbstractItemView *> views = window->findChildren<QAbstractItemView *>();
    for (QAbstractItemView *view : views) {
        // Headers are item views too but belong to their table, and a view in a popup or child
        // dialog does not follow this window's size.
        if (view->isVisible() && view->window() == window && !qobject_cast<QHeaderView *>(view))
            lists.append({view, view->size()});
    }
    window->resize(bigger);
    // The resize posts layout requests, and handling these can post more, so the queue is run
    // several times before measuring.
    for (int round = 0; round < 3; ++round) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    QStringList faults;
    for (const auto &[view, size] : lists) {
        // Growing in one direction is enough; a list is at fault only when neither its width nor
        // its height has increased.
        if (view && view->width() <= size.width() && view->height() <= size.height())
            faults << u"%1 stays %2x%3 in a window grown from %4x%5 to %6x%7"_s.arg(NameOf(view))
                          .arg(size.width())
                          .arg(size.height())
                          .arg(before.width())
                          .arg(before.height())
                          .arg(window->width())
                          .arg(window->height());
    }
    // The events are run again after this, so the caller gets the window back laid out at its
    // former size.
    window->resize(before);
    for (int round = 0; round < 3; ++round) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    return faults;
}

// A 1024x768 screen leaves 1024x740 for the window's contents.
QSize RoomOnScreen(QSize screen)
{
    return {screen.width(), screen.height() - TitleBarHeight};
}

QStringList ScreenFitFaults(const QWidget *window, QSize screen)
{
    const QSize room = RoomOnScreen(screen);
    QStringList faults;
    // Takes the larger of the set minimum and the layout's own minimum in each direction.
    // Exceeding the room here means that the window cannot be made to fit; the second test is
    // about its present size, so both faults can appear together.
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
    if (least.width() > room.width() || least.height() > room.height())
        faults << u"needs at least %1x%2, the screen has room for %3x%4"_s.arg(least.width())
                      .arg(least.height())
                      .arg(room.width())
                      .arg(room.height());
    if (window->width() > room.width() || window->height() > room.height())
        faults << u"is %1x%2, the screen has room for %3x%4"_s.arg(window->width())
                      .arg(window->height())
                      .arg(room.width())
                      .arg(room.height());
    return faults;
}

// Only shrinks a window, and not below its minimum size; one that still does not fit is left for
// ScreenFitFaults to report.
void ShowWithin(QWidget *window, QSize screen)
{
    const QSize room = RoomOnScreen(screen);
    window->show();
    // Showing can change the size, so events are handled before it is compared with the room.
    QApplication::processEvents();
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    window->move(0, 0);
    // Layouts and the screens' own resizing run in the event loop.
    for (int round = 0; round < 3; ++round) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// Looks at visible buttons, labels with a buddy and group boxes of this window. Menus and tabs are
// not searched, and a letter used on a hidden page does not count.
QStringList DuplicateAltLetters(const QWidget *window)
{
    QHash<QChar, QStringList> claims;
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (const QWidget *widget : widgets) {
        if (!widget->isVisible() || widget->window() != window)
            continue;
        QString caption;
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            caption = button->text();
        else if (const auto *label = qobject_cast<const QLabel *>(widget); label && label->buddy())
            caption = label->text();
        else if (const auto *frame = qobject_cast<const QGroupBox *>(widget))
            caption = frame->title();
        const qsizetype mark = QString(caption).replace(u"&&"_s, u"__"_s).indexOf(QLatin1Char('&'));
        // A mark at the very end claims nothing. Letters are folded to upper case, so "&save" and
        // "&Send" clash.
        if (mark >= 0 && mark + 1 < caption.size())
            claims[caption.at(mark + 1).toUpper()].append(NameOf(widget));
    }
    QStringList duplicates;
    for (auto claim = claims.cbegin(); claim != claims.cend(); ++claim) {
        if (claim.value().size() > 1)
            duplicates << u"&%1: %2"_s.arg(claim.key(), claim.value().join(u", "_s));
    }
    // A hash has no fixed order; sorting keeps the result the same from run to run.
    duplicates.sort();
    return duplicates;
}

// Runs from 1 for equal colours to 21 for black and white, (1 + 0.05) / (0 + 0.05). The order of
// the two colours does not matter.
double ContrastRatio(const QColor &first, const QColor &second)
{
    const double a = Luminance(first);
    const double b = Luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace Quarn
