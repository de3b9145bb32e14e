/*
 * Chooses the viewer that gets the help calls, and takes their target strings apart. An installed
 * viewer comes first, then the built-in one if the application has widgets, else one that does
 * nothing.
 */
#include "printing/HelpViewer.h"

#include "printing/HelpWindowViewer.h"

#include <QApplication>

namespace Quarn {

namespace {

IHelpViewer *s_installed = nullptr;

// Without widgets there is nowhere to show help: every call is passed over.
class NoHelpViewer : public IHelpViewer
{
public:
    HelpWindowHandle Call(const HelpViewerCall &) override { return 0; }
};

} // namespace

HelpTarget SplitHelpTarget(const QString &target)
{
    HelpTarget split;
    QString rest = target;
    // Cut off first, because its slash would hide the window name from the test below.
    const qsizetype inner = rest.indexOf(QLatin1StringView("::/"));
    if (inner >= 0) {
        split.innerFile = rest.mid(inner + 3);
        rest = rest.left(inner);
    }
    const qsizetype window = rest.lastIndexOf(QLatin1Char('>'));
    // "d>x/a.chm>main" gives the window "main"; "d>x/a.chm" stays whole, as its ">" belongs to a
    // folder.
    if (window > rest.lastIndexOf(QLatin1Char('/'))) {
        split.windowName = rest.mid(window + 1);
        rest = rest.left(window);
    }
    split.file = rest;
    return split;
}

IHelpViewer::~IHelpViewer() = default;

IHelpViewer *InstallHelpViewer(IHelpViewer *viewer)
{
    IHelpViewer *previous = s_installed;
    s_installed = viewer;
    return previous;
}

IHelpViewer &CurrentHelpViewer()
{
    static NoHelpViewer none;
    if (s_installed)
        return *s_installed;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        return BuiltInHelpViewer();
    return none;
}

} // namespace Quarn
