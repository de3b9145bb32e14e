#pragma once

#include "printing/HelpViewer.h"

#include <QMap>
#include <QPointer>

namespace Quarn {

class HelpWindow;

// The viewer of the program: each help file has one help window, made on
// first use and used again while it is open (whatever window name a call
// gives: the files define no window types). A help file
// that cannot be read is reported in a box of the viewer's own.
class HelpWindowViewer : public IHelpViewer
{
public:
    HelpWindowHandle Call(const HelpViewerCall &call) override;

    // The open window of a help file, or none.
    HelpWindow *OpenWindow(const QString &target) const;

private:
    HelpWindow *WindowFor(const HelpViewerCall &call);
    void CloseAll();
    void ShowPopup(const HelpViewerCall &call);
    void Lookup(HelpWindow &window, const HelpLookup &lookup);

    QMap<QString, QPointer<HelpWindow>> m_windows;
};

// The viewer that CurrentHelpViewer gives under a QApplication.
IHelpViewer &BuiltInHelpViewer();

// The text of topic number `topic` of a pop-up text file: the lines after
// ".topic <number>" up to the next ".topic"; empty when there is none.
QString PopupTopicText(const QString &popupFile, qint32 topic);

} // namespace Quarn
