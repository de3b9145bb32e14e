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
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSizeGrip>
#include <QStyle>
#include <QTabBar>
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

struct Control
{
    const QWidget *widget;
    QRect area;    // in the window's coordinates
    bool scrolled; // inside a scroll area's contents
};

QString NameOf(const QWidget *widget)
{
    const QString name = widget->objectName();
    return name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name;
}

bool IsPicture(const QLabel *label)
{
    return !label->pixmap().isNull() || label->movie() || label->text().trimmed().isEmpty();
}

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

void Collect(const QWidget *window,
             const QWidget *parent,
             bool scrolled,
             QList<Control> &controls,
             QList<const QGroupBox *> &frames)
{
    const QObjectList children = parent->children();
    for (const QObject *child : children) {
        const auto *widget = qobject_cast<const QWidget *>(child);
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
        Collect(window, widget, scrolled || scrollArea != nullptr, controls, frames);
    }
}

// The text a caption shows: its mnemonic marks taken out.
QString ShownCaption(QString caption)
{
    caption.replace(u"&&"_s, QChar(0x1));
    caption.remove(QLatin1Char('&'));
    caption.replace(QChar(0x1), QLatin1Char('&'));
    return caption;
}

int WidestLine(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

QString LabelCut(const QLabel *label)
{
    const QRect room = label->contentsRect();
    const int indent = std::max(label->indent(), 0) + std::max(label->margin(), 0) * 2;
    if (label->wordWrap() || Qt::mightBeRichText(label->text())) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + Slack)
            return u"needs %1 pixels of height, has %2"_s.arg(needed).arg(label->height());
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
    const QString text = label->buddy() ? ShownCaption(label->text()) : label->text();
    const QFontMetrics metrics = label->fontMetrics();
    const int wide = WidestLine(metrics, text);
    if (wide > room.width() - indent + Slack)
        return u"\"%1\" needs %2 pixels of width, has %3"_s.arg(text).arg(wide).arg(room.width());
    const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    const int high = lines * metrics.height() - (lines > 1 ? 0 : metrics.leading());
    if (high > room.height() + Slack)
        return u"\"%1\" needs %2 pixels of height, has %3"_s.arg(text).arg(high).arg(room.height());
    return {};
}

QString ButtonCut(const QAbstractButton *button)
{
    const QString text = ShownCaption(button->text());
    if (text.isEmpty())
        return {};
    if (const auto *tool = qobject_cast<const QToolButton *>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return {};
    }
    if (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button)) {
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
    const int wide = frame->fontMetrics().horizontalAdvance(text) + (frame->isCheckable() ? 24 : 8);
    if (wide > frame->width() + Slack)
        return u"title \"%1\" needs %2 pixels of width, has %3"_s.arg(text).arg(wide).arg(
            frame->width());
    return {};
}

QString DetailBoxFault(const QLineEdit *box)
{
    if (!box->isReadOnly())
        return {};
    if (!(box->focusPolicy() & Qt::TabFocus))
        return u"is out of the tab order"_s;
    const int wide = box->fontMetrics().horizontalAdvance(box->text());
    if (wide > box->contentsRect().width() - 4 && box->cursorPosition() != 0)
        return u"shows the end of \"%1\", not its start"_s.arg(box->text());
    return {};
}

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
    return {};
}

// The part of the control that its frames let show.
QRect VisiblePart(const QWidget *window, const QWidget *widget)
{
    QRect visible(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget *holder = widget->parentWidget(); holder && holder != window;
         holder = holder->parentWidget()) {
        visible &= QRect(holder->mapTo(window, QPoint(0, 0)), holder->size());
    }
    return visible & window->rect();
}

double Luminance(const QColor &colour)
{
    auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
           + 0.0722 * channel(colour.blueF());
}

} // namespace

QStringList LayoutFaults(const QWidget *window)
{
    QList<Control> controls;
    QList<const QGroupBox *> frames;
    Collect(window, window, false, controls, frames);
    QStringList faults;
    for (const Control &control : controls) {
        const QString name = NameOf(control.widget);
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
    }
    for (const QGroupBox *frame : frames) {
        const QString cut = GroupTitleCut(frame);
        if (!cut.isEmpty())
            faults << NameOf(frame) + u": "_s + cut;
    }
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

QSize RoomOnScreen(QSize screen)
{
    return {screen.width(), screen.height() - TitleBarHeight};
}

QStringList ScreenFitFaults(const QWidget *window, QSize screen)
{
    const QSize room = RoomOnScreen(screen);
    QStringList faults;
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

void ShowWithin(QWidget *window, QSize screen)
{
    const QSize room = RoomOnScreen(screen);
    window->show();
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
        if (mark >= 0 && mark + 1 < caption.size())
            claims[caption.at(mark + 1).toUpper()].append(NameOf(widget));
    }
    QStringList duplicates;
    for (auto claim = claims.cbegin(); claim != claims.cend(); ++claim) {
        if (claim.value().size() > 1)
            duplicates << u"&%1: %2"_s.arg(claim.key(), claim.value().join(u", "_s));
    }
    duplicates.sort();
    return duplicates;
}

double ContrastRatio(const QColor &first, const QColor &second)
{
    const double a = Luminance(first);
    const double b = Luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace Quarn
