/*
 * Carries out help calls with one window per help file. Call settles CloseAll and pop-ups first,
 * since they need no help window; other commands get theirs from WindowFor, which reuses or
 * creates it, then choose what it shows and present it. Windows delete themselves when closed, so
 * m_windows holds QPointers, and a null entry means that the window has to be made anew. If the
 * help file for a window cannot be opened, a message box says so and the call answers 0.
 */
#include "printing/HelpWindowViewer.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "printing/CompiledHelpFile.h"
#include "printing/HelpWindow.h"

#include <QLabel>
#include <QRegularExpression>

namespace Quarn {

namespace {

const QString ViewerTitle = QStringLiteral("Quarn Help");
constexpr int DefaultPopupMargin = 6;

// Our help files define no window types of their own, so every window name
// is the file's one window.
QString WindowKey(const HelpTarget &target)
{
    return target.file;
}

// A Windows colour value: red in the low byte; -1 leaves the palette's colour.
void SetColour(QPalette &palette, QPalette::ColorRole role, qint32 colour)
{
    if (colour == -1)
        return;
    const auto value = static_cast<quint32>(colour);
    // For example, 0x0000FF gives pure red and 0xFF0000 pure blue.
    palette.setColor(role, QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF));
}

// "face, size, charset, styles".
QFont PopupFont(const QString &description)
{
    // Missing parts read as empty and leave the default font's value. "Courier, 9, , Bold" gives
    // Courier at 9 points in bold; the charset is not used, and everything after the third comma
    // counts as styles.
    const QStringList parts = description.split(QLatin1Char(','));
    QFont font;
    if (!parts.value(0).trimmed().isEmpty())
        font.setFamily(parts.value(0).trimmed());
    bool sized = false;
    const int size = parts.value(1).trimmed().toInt(&sized);
    if (sized && size > 0)
        font.setPointSize(size);
    const QString styles = parts.mid(3).join(QLatin1Char(','));
    font.setBold(styles.contains(QLatin1StringView("Bold"), Qt::CaseInsensitive));
    font.setItalic(styles.contains(QLatin1StringView("Italic"), Qt::CaseInsensitive));
    font.setUnderline(styles.contains(QLatin1StringView("Underline"), Qt::CaseInsensitive));
    return font;
}

int Margin(int margin)
{
    // 0 is a real margin and is kept; only negative values take the default.
    return margin < 0 ? DefaultPopupMargin : margin;
}

} // namespace

// Collects the lines between the wanted ".topic" line and the next one. With ".topic 12", "First",
// ".topic 13", topic 12 gives "First". Numbers are compared as text, so ".topic 012" does not
// answer to 12. An unknown topic gives an empty string.
QString PopupTopicText(const QString &popupFile, qint32 topic)
{
    static const QRegularExpression topicLine(QStringLiteral("^\\.topic\\s+(\\S+)"));
    QStringList lines;
    bool inTopic = false;
    const QStringList fileLines = popupFile.split(QLatin1Char('\n'));
    for (const QString &rawLine : fileLines) {
        const QString line = QString(rawLine).remove(QLatin1Char('\r'));
        const QRegularExpressionMatch match = topicLine.match(line);
        if (match.hasMatch()) {
            if (inTopic)
                break;
            inTopic = match.captured(1) == QString::number(topic);
            continue;
        }
        if (inTopic)
            lines.append(line);
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

HelpWindow *HelpWindowViewer::OpenWindow(const QString &target) const
{
    // value() adds no entry for an unknown file, as operator[] would; a closed window also comes
    // back as nullptr.
    return m_windows.value(WindowKey(SplitHelpTarget(target))).data();
}

HelpWindow *HelpWindowViewer::WindowFor(const HelpViewerCall &call)
{
    const HelpTarget target = SplitHelpTarget(call.target);
    // A reference into the map, so assigning the new window below also records it.
    QPointer<HelpWindow> &window = m_windows[WindowKey(target)];
    // An open window goes to the new owner (a modal dialog, or none once the
    // dialog has closed) with its place and the pages it has shown.
    if (window && window->parentWidget() != call.owner)
        window->SetOwner(call.owner);
    if (!window) {
        std::shared_ptr<CompiledHelpFile> file;
        try {
            // Opened before any window is made: a failure leaves the entry null, and the next call
            // tries the file again.
            file = std::make_shared<CompiledHelpFile>(target.file);
        } catch (const AppError &failure) {
            MessageBoxRequest box;
            box.title = ViewerTitle;
            box.text = failure.Description();
            box.style = MsgBoxStyle::OkOnly | MsgBoxStyle::Exclamation;
            PresentMessageBox(box);
            return nullptr;
        }
        window = new HelpWindow(std::move(file), call.owner);
        // Only a new window is told its caller; one already open keeps its place.
        window->OpenCentredOn(call.caller);
    }
    return window;
}

void HelpWindowViewer::CloseAll()
{
    for (const QPointer<HelpWindow> &window : std::as_const(m_windows)) {
        // Deleting a window only nulls its QPointer and leaves the map's entries alone, so the
        // loop can go on. Handles given out earlier are invalid from here on.
        if (window)
            delete window.data();
    }
    m_windows.clear();
}

void HelpWindowViewer::Lookup(HelpWindow &window, const HelpLookup &lookup)
{
    const QStringList keywords = lookup.keywords.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The first keyword with a topic wins: for "a;b", b is tried only when a has none. Keywords
    // are not trimmed, so a space after ";" becomes part of the next one.
    for (const QString &keyword : keywords) {
        const QList<QUrl> topics = window.File().TopicsOfKeyword(keyword);
        if (!topics.isEmpty()) {
            window.ShowTopic(topics.constFirst());
            return;
        }
    }
    if (!lookup.defaultUrl.isEmpty()) {
        window.ShowTopic(window.File().FileUrl(lookup.defaultUrl));
    } else if (!lookup.messageText.isEmpty()) {
        MessageBoxRequest box;
        box.title = lookup.messageTitle;
        box.text = lookup.messageText;
        box.style = MsgBoxStyle::OkOnly | MsgBoxStyle::Information;
        PresentMessageBox(box);
    }
    // Comes on top of the default page or the message, not instead of them.
    if (lookup.indexOnFail)
        window.ShowIndex();
}

void HelpWindowViewer::ShowPopup(const HelpViewerCall &call)
{
    QString text = call.popup.text;
    if (!call.target.isEmpty()) {
        const HelpTarget target = SplitHelpTarget(call.target);
        const CompiledHelpFile file(target.file);
        const QUrl popupFile = file.FileUrl(target.innerFile);
        text = PopupTopicText(QString::fromUtf8(file.FileData(popupFile)), call.popup.stringId);
        // A topic that is there but blank raises the same error as a missing one, before any label
        // is made.
        if (popupFile.isEmpty() || text.isEmpty())
            throw AppError(AppErrorBase,
                           QStringLiteral("The help file has no pop-up topic ")
                               + QString::number(call.popup.stringId) + QStringLiteral(" in ")
                               + target.innerFile + QLatin1Char('.'),
                           QStringLiteral("HelpWindowViewer"));
    }
    // Qt::Popup closes the label at a click outside it, and WA_DeleteOnClose then frees it, even
    // without an owner.
    auto *popup = new QLabel(text, call.owner, Qt::Popup);
    popup->setObjectName(QStringLiteral("HelpPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // Keeps characters such as "<" in the text from being read as markup.
    popup->setTextFormat(Qt::PlainText);
    popup->setWordWrap(true);
    popup->setFrameStyle(QFrame::Box | QFrame::Plain);
    popup->setFont(PopupFont(call.popup.font));
    popup->setContentsMargins(Margin(call.popup.margins.left()),
                              Margin(call.popup.margins.top()),
                              Margin(call.popup.margins.right()),
                              Margin(call.popup.margins.bottom()));
    QPalette palette = popup->palette();
    SetColour(palette, QPalette::WindowText, call.popup.textColour);
    SetColour(palette, QPalette::Window, call.popup.backColour);
    popup->setPalette(palette);
    popup->setAutoFillBackground(true);
    // Set before adjustSize, so that long text wraps within 400 pixels and the height is worked
    // out for that width.
    popup->setMaximumWidth(400);
    popup->adjustSize();
    popup->move(call.popup.position);
    popup->show();
}

HelpWindowHandle HelpWindowViewer::Call(const HelpViewerCall &call)
{
    switch (call.command) {
    case HelpCommand::CloseAll:
        CloseAll();
        return 0;
    case HelpCommand::DisplayTextPopup:
        ShowPopup(call);
        return 0;
    default:
        break;
    }

    HelpWindow *window = WindowFor(call);
    if (!window)
        return 0;
    switch (call.command) {
    case HelpCommand::HelpContext: {
        const QUrl topic = window->File().TopicOfContextId(call.topicId);
        if (topic.isEmpty())
            window->ShowMissingTopic(call.topicId);
        else
            window->ShowTopic(topic);
        break;
    }
    case HelpCommand::DisplayTopic:
        window->ShowTopic(call.topicUrl.isEmpty() ? QUrl() : window->File().FileUrl(call.topicUrl));
        break;
    case HelpCommand::DisplayToc:
        window->ShowContents();
        break;
    case HelpCommand::DisplayIndex:
        window->ShowIndex();
        break;
    case HelpCommand::DisplaySearch:
        window->ShowSearch(call.search.query, call.search.execute);
        break;
    case HelpCommand::KeywordLookup:
    case HelpCommand::ALinkLookup:
        Lookup(*window, call.lookup);
        break;
    default:
        break;
    }
    // Contents, index, search or a failed look-up can leave a new window's topic side empty, so
    // the default page fills it. The text is tested as well because the missing-topic notice has
    // no url and would otherwise be replaced at once.
    if (window->CurrentTopic().isEmpty() && window->TopicText().isEmpty())
        window->ShowTopic(QUrl());
    window->Present();
    // The handle is the window's address and means nothing once that window has closed.
    return reinterpret_cast<HelpWindowHandle>(window);
}

IHelpViewer &BuiltInHelpViewer()
{
    // One viewer for the whole run, so that later calls find the windows opened by earlier ones.
    static HelpWindowViewer viewer;
    return viewer;
}

} // namespace Quarn
