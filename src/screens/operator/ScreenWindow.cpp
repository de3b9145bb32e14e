/*
 * Shared set-up for the operator's work screens: window flags, default button, styling of labels,
 * lists and grids, and the starting height. The functions hold no state and act at once on the
 * widgets passed in, so a screen calls them after its child widgets exist.
 */
#include "screens/operator/ScreenWindow.h"

#include "foundation/FormUtilities.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace Quarn {

Qt::WindowFlags ScreenWindowFlags()
{
    // CustomizeWindowHint switches off the platform's usual title bar set, so each box wanted is
    // named here.
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
           | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
}

void MakeDefaultButton(QWidget *window, QPushButton *button)
{
    // The search goes through all levels of children, so buttons inside frames and group boxes
    // lose the mark too.
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    for (QPushButton *other : buttons) {
        if (other != button && other->isDefault())
            other->setDefault(false);
    }
    button->setDefault(true);
}

void LockDisplayFields(QWidget *screen)
{
    // Bold type is the marker that tells a display box from an entry box, so fonts must be set
    // before this runs.
    const QList<QLineEdit *> boxes = screen->findChildren<QLineEdit *>();
    for (QLineEdit *box : boxes) {
        if (box->font().bold())
            SetTextBoxEditable(false, box);
    }
    const QList<QPlainTextEdit *> longBoxes = screen->findChildren<QPlainTextEdit *>();
    for (QPlainTextEdit *box : longBoxes) {
        if (box->font().bold())
            SetTextBoxEditable(false, box);
    }
}

void ShowLinesWhole(QListView *list)
{
    list->setWordWrap(true);
    // Wrapped messages differ in height; with uniform sizes the view would give all of them the
    // height of the first.
    list->setUniformItemSizes(false);
    // Adjust lays the items out again when the list is resized, so the wrapping follows the new
    // width.
    list->setResizeMode(QListView::Adjust);
    list->setTextElideMode(Qt::ElideNone);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void StyleBanner(QLabel *banner)
{
    banner->setStyleSheet(u"QLabel { background-color: #1f3f73; color: white; font-size: 16pt;"
                          " font-weight: bold; padding-left: 14px; }"_s);
}

void ShowInRed(QWidget *widget)
{
    QPalette red = widget->palette();
    // Labels draw with WindowText, lists and edit boxes with Text; setting both serves either
    // kind.
    red.setColor(QPalette::WindowText, Qt::red);
    red.setColor(QPalette::Text, Qt::red);
    widget->setPalette(red);
}

void RetainSizeWhenHidden(QWidget *widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

void ConfigureListGrid(QTableView *grid)
{
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab then leaves the grid for the next control instead of walking through its cells.
    grid->setTabKeyNavigation(false);
    grid->setWordWrap(false);
    // The view does not sort by itself; a click on a heading is only signalled.
    grid->setSortingEnabled(false);
    QHeaderView *rows = grid->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    QHeaderView *headings = grid->horizontalHeader();
    headings->setSectionsClickable(true);
    headings->setHighlightSections(false);
    headings->setSectionResizeMode(QHeaderView::Interactive);
}

void LimitPlainTextLength(QPlainTextEdit *box, qsizetype length)
{
    const QString text = box->toPlainText();
    if (text.size() <= length)
        return;
    // Taken before the text is replaced, since setPlainText puts the cursor back at the start.
    const int position = box->textCursor().position();
    box->setPlainText(text.left(length));
    QTextCursor cursor = box->textCursor();
    // With a limit of 100, a cursor at 110 goes to 100 and one at 40 stays at 40.
    cursor.setPosition(static_cast<int>(qMin<qsizetype>(position, length)));
    box->setTextCursor(cursor);
}

bool KeepsBanner(int screenHeight)
{
    return screenHeight >= SmallScreenHeight;
}

void FitToScreenHeight(QWidget *window, QLabel *banner)
{
    const QScreen *screen = window->screen();
    // A window without a screen counts as tall enough. A height of 768 keeps the banner and starts
    // at 673 + 52 = 725, while 720 drops it and starts at 673.
    const bool keep = !screen || KeepsBanner(screen->geometry().height());
    banner->setVisible(keep);
    StartAtSize(window, {window->width(), SmallWindowHeight + (keep ? BannerHeight : 0)});
}

} // namespace Quarn
