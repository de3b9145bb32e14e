/*
 * Turns the properties set on the wrapper into single HelpViewerCall requests for the current help
 * viewer. Most displays go through PrepareDisplay, which checks the help file and fills in the
 * common fields, and then through Display, which sends the request and swallows viewer failures.
 * Keyword and link lookups make the same checks themselves and share Lookup. Pop-ups build their
 * own request and let failures through. Properties must be set before the display call that reads
 * them.
 */
#include "printing/HTMLHelp.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "platform/ProgramFolder.h"
#include "printing/CompiledHelpFile.h"

#include <QCursor>
#include <QFileInfo>
#include <QWhatsThis>

namespace Quarn {

namespace {

const QString MessageTitle = QStringLiteral("HTML Help Class");
const QString DefaultPopupFont = QStringLiteral("Arial");
const QString DefaultPopupSize = QStringLiteral("10");

// The popup kinds of HHPopupType.
constexpr qint32 PopupFromTextFile = 1;
constexpr qint32 PopupFromStringResource = 2;
constexpr qint32 PopupOfText = 4;

// Compares exactly three characters, so the ending is given without its dot: "Guide.QCH" matches
// "qch".
bool EndsWithNoCase(const QString &name, QLatin1StringView ending)
{
    return name.right(3).compare(ending, Qt::CaseInsensitive) == 0;
}

} // namespace

bool HTMLHelp::CheckChmExtension(const QString &fileName)
{
    if (EndsWithNoCase(fileName, QLatin1StringView("qch")))
        return true;
    ShowWarningMessage(fileName + QStringLiteral(" is not a valid HTML Help file.")
                       + QLatin1Char('\n') + HelpFileRemedy());
    return false;
}

bool HTMLHelp::CheckTxtExtension(const QString &fileName)
{
    if (EndsWithNoCase(fileName, QLatin1StringView("txt")))
        return true;
    ShowWarningMessage(QStringLiteral("The file specified as the text popup source, '") + fileName
                       + QStringLiteral("', is not a valid popup file."));
    return false;
}

void HTMLHelp::ShowWarningMessage(const QString &message)
{
    MessageBoxRequest box;
    box.title = MessageTitle;
    box.text = message;
    box.style = MsgBoxStyle::OkOnly | MsgBoxStyle::Exclamation;
    // These warnings are shown without an owner window, as the static checks that raise them know
    // no calling form.
    box.withoutOwner = true;
    PresentMessageBox(box);
}

// The name is changed in place. Callers pass m_chmFile itself, so a bare name is replaced by the
// result of the search, and a name that holds a slash is used as it stands.
bool HTMLHelp::EnsureFileExists(QString &fileToFind)
{
    // A bare name is looked for in the program folder only.
    if (!fileToFind.contains(QLatin1Char('/')))
        fileToFind = FileInFolderAnyCase(ProgramFolder(), fileToFind);
    if (QFileInfo(fileToFind).isFile())
        return true;
    ShowWarningMessage(
        QStringLiteral("The file ") + fileToFind + QStringLiteral(" does not exist.")
        + QLatin1Char('\n')
        + QStringLiteral("Please make sure the correct path and file name have been specified.")
        + QLatin1Char('\n') + HelpFileRemedy());
    return false;
}

QWidget *HTMLHelp::Owner(QWidget *callingForm) const
{
    return m_showOnTop ? callingForm : nullptr;
}

// On false the user has already been warned and the call must not be sent. The extension is tested
// first, so a wrong kind of file is never searched for.
bool HTMLHelp::PrepareDisplay(HelpViewerCall &call, QWidget *callingForm, HelpCommand command)
{
    if (!CheckChmExtension(m_chmFile))
        return false;
    if (!EnsureFileExists(m_chmFile))
        return false;
    call.owner = Owner(callingForm);
    call.caller = callingForm;
    // The window name follows the file after a ">", as in "/help/Library.qch>Main"; a blank name
    // leaves the file alone.
    call.target =
        m_window.trimmed().isEmpty() ? m_chmFile : m_chmFile + QLatin1Char('>') + m_window;
    call.command = command;
    return true;
}

// When the viewer throws, the assignment is never reached and m_windowHandle keeps the window of
// an earlier display.
void HTMLHelp::Display(const HelpViewerCall &call, bool recordHandle)
{
    try {
        const HelpWindowHandle handle = CurrentHelpViewer().Call(call);
        if (recordHandle)
            m_windowHandle = handle;
    } catch (...) {
        // A viewer that cannot be reached shows nothing; the caller goes on.
    }
}

void HTMLHelp::HHDisplayTopicURL(QWidget *callingForm)
{
    HelpViewerCall call;
    if (!PrepareDisplay(call, callingForm, HelpCommand::DisplayTopic))
        return;
    call.topicUrl = m_topicUrl;
    Display(call, true);
}

void HTMLHelp::HHDisplayTopicID(QWidget *callingForm)
{
    HelpViewerCall call;
    if (!PrepareDisplay(call, callingForm, HelpCommand::HelpContext))
        return;
    call.topicId = m_topicId;
    Display(call, true);
}

void HTMLHelp::HHDisplaySearch(QWidget *callingForm)
{
    HelpViewerCall call;
    if (!PrepareDisplay(call, callingForm, HelpCommand::DisplaySearch))
        return;
    call.search = HelpSearch{QString(), true};
    Display(call, true);
}

void HTMLHelp::HHDisplayIndex(QWidget *callingForm)
{
    HelpViewerCall call;
    if (!PrepareDisplay(call, callingForm, HelpCommand::DisplayIndex))
        return;
    // The handle is recorded only when a window name is set; otherwise the earlier one stays.
    Display(call, !m_window.trimmed().isEmpty());
}

void HTMLHelp::HHDisplayContents(QWidget *callingForm)
{
    HelpViewerCall call;
    if (!PrepareDisplay(call, callingForm, HelpCommand::DisplayToc))
        return;
    Display(call, true);
}

// Makes no checks of its own: callers must have run EnsureFileExists first, so that the target is
// the resolved path. Unlike in PrepareDisplay, the window name travels in its own field and not in
// the target.
void HTMLHelp::Lookup(QWidget *callingForm, HelpCommand command, const QString &keywords)
{
    HelpViewerCall call;
    call.owner = Owner(callingForm);
    call.caller = callingForm;
    call.target = m_chmFile;
    call.command = command;
    call.lookup.keywords = keywords;
    call.lookup.defaultUrl = m_defaultUrl;
    call.lookup.messageText = m_msgText;
    call.lookup.messageTitle = m_msgTitle;
    call.lookup.windowName = m_window.trimmed().isEmpty() ? QString() : m_window;
    call.lookup.indexOnFail = false;
    Display(call, true);
}

void HTMLHelp::HHDisplayKeyword(QWidget *callingForm)
{
    if (!CheckChmExtension(m_chmFile) || !EnsureFileExists(m_chmFile))
        return;
    HelpViewerCall open;
    open.owner = Owner(callingForm);
    open.caller = callingForm;
    open.target = m_chmFile;
    open.command = HelpCommand::DisplayTopic;
    // A failure to open is swallowed in Display, so the lookup is still sent.
    Display(open, true);
    Lookup(callingForm, HelpCommand::KeywordLookup, m_keyword);
}

void HTMLHelp::HHDisplayALink(QWidget *callingForm)
{
    if (!CheckChmExtension(m_chmFile) || !EnsureFileExists(m_chmFile))
        return;
    Lookup(callingForm, HelpCommand::ALinkLookup, m_aLink);
}

void HTMLHelp::HHClose()
{
    HelpViewerCall call;
    call.command = HelpCommand::CloseAll;
    try {
        CurrentHelpViewer().Call(call);
    } catch (...) {
        // Closing is best effort: nothing is left to tell the user.
    }
}

// Builds the font description for the viewer; bold and underlined with the defaults gives "Arial,
// 10, ascii, Bold Underline". Empty font or size fields are filled with the defaults for good, not
// just for this text.
QString HTMLHelp::PopupFontText()
{
    if (m_popupFont.isEmpty())
        m_popupFont = DefaultPopupFont;
    if (m_popupSize.isEmpty())
        m_popupSize = DefaultPopupSize;
    QString font = m_popupFont + QStringLiteral(", ") + m_popupSize + QStringLiteral(", ascii, ");
    if (m_popupBold)
        font += QStringLiteral("Bold ");
    if (m_popupItalic)
        font += QStringLiteral("Italic ");
    if (m_popupUnderline)
        font += QStringLiteral("Underline");
    return font;
}

// Puts colours and font back for the next pop-up. The kind, text, id and file stay set, and so
// does the switch that selects the custom colours.
void HTMLHelp::ResetPopupStyle()
{
    m_popupTextColour = 0;
    m_popupBackColour = 0;
    m_popupCustomTextColour = 0;
    m_popupCustomBackColour = 0;
    m_popupFont = DefaultPopupFont;
    m_popupSize = DefaultPopupSize;
    m_popupBold = false;
    m_popupItalic = false;
    m_popupUnderline = false;
}

void HTMLHelp::HHDisplayPopup(QWidget *callingForm)
{
    if (m_popupType == 0)
        return;
    // Only the text file kind reads from the help file, so the other kinds work without one.
    if (m_popupType == PopupFromTextFile
        && (!CheckChmExtension(m_chmFile) || !EnsureFileExists(m_chmFile)))
        return;

    HelpViewerCall call;
    call.owner = callingForm;
    call.command = HelpCommand::DisplayTextPopup;
    switch (m_popupType) {
    case PopupFromStringResource:
        // The program keeps its texts in its code, not in string resources.
        throw AppError(AppErrorBase,
                       QStringLiteral("Resource with identifier '") + QString::number(m_popupId)
                           + QStringLiteral("' not found"),
                       QStringLiteral("HTMLHelp.HHDisplayPopup"));
    case PopupOfText:
        if (m_popupText.isEmpty())
            return;
        call.popup.text = m_popupText;
        break;
    // Reached by the text file kind and by unknown kinds; the latter return further down, before
    // anything is sent.
    default:
        call.popup.stringId = m_popupId;
        break;
    }
    call.popup.position = QCursor::pos();
    // One switch selects both colours, so a custom text colour is never paired with the ordinary
    // background.
    call.popup.textColour = m_popupCustomColours ? m_popupCustomTextColour : m_popupTextColour;
    call.popup.backColour = m_popupCustomColours ? m_popupCustomBackColour : m_popupBackColour;
    call.popup.font = PopupFontText();

    if (m_popupType == PopupFromTextFile) {
        if (!CheckTxtExtension(m_popupFile))
            return;
        // The text file is addressed inside the help file, as in
        // "/help/Library.qch::/Library.txt".
        call.target = m_chmFile + QStringLiteral("::/") + m_popupFile;
    } else if (m_popupType != PopupOfText) {
        return;
    }
    // Called directly and not through Display, so a viewer error reaches the caller. In that case
    // the style is not reset, and a second try uses the same one.
    CurrentHelpViewer().Call(call);
    ResetPopupStyle();
}

void HTMLHelp::HHInvokeWhatsThisHelp(QWidget *)
{
    QWhatsThis::enterWhatsThisMode();
}

// Changes nothing in the wrapper; the caller has to pass the name on. The first is a full path,
// the second a bare name that fits behind the "::/" of a pop-up target.
QString HTMLHelp::HHSetHelpFile(qint16 selectedHelpFile) const
{
    switch (selectedHelpFile) {
    case 1:
        return ProgramFolder() + QStringLiteral("/Library.qch");
    case 2:
        return QStringLiteral("Library.txt");
    default:
        return QString();
    }
}

HelpWindowHandle HTMLHelp::HHWndHandle() const
{
    // The warning does not stop the call: the caller still receives 0 and has to handle it.
    if (m_windowHandle == 0)
        ShowWarningMessage(QStringLiteral("No HTML Help window handle to retrieve."));
    return m_windowHandle;
}

} // namespace Quarn
