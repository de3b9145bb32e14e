#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace Quarn {

class HTMLHelp;

// The help front end: shows a topic of the help file by its context id.
// A compiled help file (a name holding ".QCH" in any case) is shown through
// the help wrapper HTMLHelp in the help window "Main"; any other file would
// be a WinHelp file, which has no viewer on this platform, so its topics show
// nothing. Screens reach it through HelpConstants (ShowHelpTopic,
// SetFormHelpContext).
//
// The help window opens centred on the form it was asked from, standing
// alone, except while a modal dialog is open: a modal dialog blocks every
// window that is not its own, so the help window then belongs to the dialog
// and can be read and used while it is open (it closes with the dialog).
class HHelper
{
public:
    HHelper();
    // Closes the help windows it opened.
    ~HHelper();

    HHelper(const HHelper &) = delete;
    HHelper &operator=(const HHelper &) = delete;

    // The program-wide instance, made on first use with the help file chosen
    // at start-up (SetProgramHelpFile). ReleaseHelp drops it; the choice
    // stays, so a later use (after a log-off and the next log-on) has help
    // again.
    static HHelper &Instance();

    // True when a help file is set.
    bool HasHelp() const { return !m_helpFile.isEmpty(); }
    QString HelpFile() const { return m_helpFile; }
    // True when the help file is a compiled help file, shown through HTMLHelp.
    bool IsHtmlHelp() const { return m_htmlHelp != nullptr; }

    // Chooses the help file; an empty text leaves the program without help.
    void SetHelpFile(const QString &fileName);
    // Shows the contents of the help file; nothing without help. The
    // calling form is the window help was asked from (none: the screen).
    void DisplayContentsPage(QWidget *callingForm = nullptr);
    // Shows one topic; nothing without help.
    void DisplayTopic(qint32 topicId, QWidget *callingForm = nullptr);
    // Closes the help windows.
    void CloseHelpWindow();

private:
    // Who the help window is shown for: the open modal dialog, which must own
    // it, or else the calling form's window, which it stands beside.
    QWidget *PrepareCaller(QWidget *callingForm);

    QString m_helpFile;
    std::unique_ptr<HTMLHelp> m_htmlHelp;
};

// Start-up's choice of the help file for the whole run (empty: no help);
// the program-wide front end takes it now and whenever it is made again.
void SetProgramHelpFile(const QString &fileName);

// Drops the program-wide help front end, closing its windows. The next use
// makes a new one with the help file chosen at start-up.
void ReleaseHelp();

} // namespace Quarn
