#pragma once

#include "printing/HelpViewer.h"

#include <QString>

class QWidget;

namespace Quarn {

// The program's wrapper over the help viewer, for compiled help files (Qt
// help files, ".qch"). Each display checks the file's extension and that it
// exists, sends one command to the viewer (IHelpViewer) and keeps the
// viewer window it answers with. The wrapper shows its own warnings, titled
// "HTML Help Class", and raises no error to its caller, except a pop-up that
// cannot be shown.
//
// A calling form is used as the viewer's owner only while HHShowOnTop is true
// (pop-ups always use it).
class HTMLHelp
{
public:
    // Displays. Each first runs the extension check and EnsureFileExists on
    // CHMFile, which keeps the full path searched for.
    void HHDisplayTopicURL(QWidget *callingForm = nullptr); // HHTopicURL
    void HHDisplayTopicID(QWidget *callingForm = nullptr);  // HHTopicID
    void HHDisplaySearch(QWidget *callingForm = nullptr);   // the search page
    // Opens the file, then looks HHKeyword up in its index.
    void HHDisplayKeyword(QWidget *callingForm = nullptr);
    void HHDisplayIndex(QWidget *callingForm = nullptr);    // the index page
    void HHDisplayContents(QWidget *callingForm = nullptr); // the contents page
    // Looks HHALink up in the index, without opening the file first.
    void HHDisplayALink(QWidget *callingForm = nullptr);
    // Closes every help window the program has open; failures are ignored.
    void HHClose();
    // A text pop-up at the mouse cursor, by HHPopupType: 1 a topic of a text
    // file inside the help file, 2 a string resource of the program, 4
    // HHPopupText; 0 and any other kind show nothing. A failure is raised.
    void HHDisplayPopup(QWidget *callingForm = nullptr);
    // Puts the program into What's This mode: the next click shows the
    // clicked control's What's This text.
    void HHInvokeWhatsThisHelp(QWidget *callingForm = nullptr);
    // True when the file exists. A name without a folder is completed with
    // the program folder first. A missing file shows a warning.
    bool EnsureFileExists(QString &fileToFind);
    // 1: the program folder's "Library.qch"; 2: "Library.txt"; else empty.
    QString HHSetHelpFile(qint16 selectedHelpFile) const;

    void SetHHWindow(const QString &value) { m_window = value; }
    QString HHWindow() const { return m_window; }
    void SetHHTopicURL(const QString &value) { m_topicUrl = value; }
    QString HHTopicURL() const { return m_topicUrl; }
    void SetHHTopicID(qint32 value) { m_topicId = value; }
    qint32 HHTopicID() const { return m_topicId; }
    void SetHHMsgTitle(const QString &value) { m_msgTitle = value; }
    QString HHMsgTitle() const { return m_msgTitle; }
    void SetHHMsgText(const QString &value) { m_msgText = value; }
    QString HHMsgText() const { return m_msgText; }
    void SetHHKeyword(const QString &value) { m_keyword = value; }
    QString HHKeyword() const { return m_keyword; }
    void SetHHDefaultURL(const QString &value) { m_defaultUrl = value; }
    QString HHDefaultURL() const { return m_defaultUrl; }
    void SetHHALink(const QString &value) { m_aLink = value; }
    QString HHALink() const { return m_aLink; }
    void SetCHMFile(const QString &value) { m_chmFile = value; }
    QString CHMFile() const { return m_chmFile; }
    void SetHHShowOnTop(bool value) { m_showOnTop = value; }
    bool HHShowOnTop() const { return m_showOnTop; }
    void SetHHPopupFile(const QString &value) { m_popupFile = value; }
    void SetHHPopupID(qint32 value) { m_popupId = value; }
    void SetHHPopupText(const QString &value) { m_popupText = value; }
    void SetHHPopupType(qint32 value) { m_popupType = value; }
    void SetHHPopupTextColor(qint32 value) { m_popupTextColour = value; }
    void SetHHPopupBackColor(qint32 value) { m_popupBackColour = value; }
    void SetHHPopupCustomTextColor(qint32 value) { m_popupCustomTextColour = value; }
    void SetHHPopupCustomBackColor(qint32 value) { m_popupCustomBackColour = value; }
    void SetHHPopupCustomColors(bool value) { m_popupCustomColours = value; }
    bool HHPopupCustomColors() const { return m_popupCustomColours; }
    void SetHHPopupTextFont(const QString &value) { m_popupFont = value; }
    void SetHHPopupTextSize(const QString &value) { m_popupSize = value; }
    void SetHHPopupTextBold(bool value) { m_popupBold = value; }
    void SetHHPopupTextItalic(bool value) { m_popupItalic = value; }
    void SetHHPopupTextUnderline(bool value) { m_popupUnderline = value; }
    // The window the last recording display answered with; while it is 0, a
    // warning.
    HelpWindowHandle HHWndHandle() const;

private:
    // The steps every display shares: the checks, the target and the owner.
    bool PrepareDisplay(HelpViewerCall &call, QWidget *callingForm, HelpCommand command);
    // One viewer call; a viewer that fails is passed over, leaving the handle.
    void Display(const HelpViewerCall &call, bool recordHandle);
    void Lookup(QWidget *callingForm, HelpCommand command, const QString &keywords);
    QWidget *Owner(QWidget *callingForm) const;
    QString PopupFontText();
    void ResetPopupStyle();

    static bool CheckChmExtension(const QString &fileName);
    static bool CheckTxtExtension(const QString &fileName);
    static void ShowWarningMessage(const QString &message);

    QString m_window;
    QString m_topicUrl;
    qint32 m_topicId = 0;
    QString m_msgTitle;
    QString m_msgText;
    QString m_keyword;
    QString m_defaultUrl;
    QString m_aLink;
    QString m_chmFile;
    bool m_showOnTop = false;
    QString m_popupFile;
    qint32 m_popupId = 0;
    QString m_popupText;
    qint32 m_popupType = 0;
    qint32 m_popupTextColour = 0;
    qint32 m_popupBackColour = 0;
    qint32 m_popupCustomTextColour = 0;
    qint32 m_popupCustomBackColour = 0;
    bool m_popupCustomColours = false;
    QString m_popupFont;
    QString m_popupSize;
    bool m_popupBold = false;
    bool m_popupItalic = false;
    bool m_popupUnderline = false;
    HelpWindowHandle m_windowHandle = 0;
};

} // namespace Quarn
