#pragma once

#include <QString>

#include <memory>

namespace Quarn {

// The help front end: one program-wide instance keeps the help file chosen
// at start-up. Topics are shown in the program's own help window, which
// comes with the screens that have a Help button; until then the front end
// only knows whether there is help.
class HHelper
{
public:
    HHelper() = default;

    // The program-wide instance, made on first use; ReleaseHelp (and
    // ReleaseGlobals) drops it, and a later use makes a fresh one without a
    // help file.
    static HHelper &Instance();

    // True when a help file is set.
    bool HasHelp() const { return !m_helpFile.isEmpty(); }
    QString HelpFile() const { return m_helpFile; }
    // True when the help file is a compiled HTML help file (a name that
    // holds ".CHM" in any case); otherwise it is a WinHelp file.
    bool IsHtmlHelp() const
    {
        return m_helpFile.contains(QLatin1String(".CHM"), Qt::CaseInsensitive);
    }

    // Chooses the help file; an empty text leaves the program without help.
    void SetHelpFile(const QString &fileName) { m_helpFile = fileName; }

private:
    QString m_helpFile;
};

// Drops the program-wide help front end.
void ReleaseHelp();

} // namespace Quarn
