#include "foundation/WorkInProgress.h"

#include "foundation/PreservePointer.h"

#include <QCoreApplication>

#include <utility>

namespace Quarn {

namespace {

WorkInProgressWindowFactory &Factory()
{
    static WorkInProgressWindowFactory factory;
    return factory;
}

std::unique_ptr<IWorkInProgressWindow> &Window()
{
    static std::unique_ptr<IWorkInProgressWindow> window;
    return window;
}

void UnloadWindow()
{
    Window().reset();
}

// The window must go before the application object that its widgets need.
void UnloadWindowAtExit()
{
    UnloadWindow();
}

IWorkInProgressWindow *LoadWindow()
{
    if (!Window() && Factory()) {
        Window() = Factory()();
        static bool exitHookAdded = false;
        if (!exitHookAdded && QCoreApplication::instance()) {
            qAddPostRoutine(UnloadWindowAtExit);
            exitHookAdded = true;
        }
    }
    return Window().get();
}

} // namespace

IWorkInProgressWindow::~IWorkInProgressWindow() = default;

void SetWorkInProgressWindowFactory(WorkInProgressWindowFactory factory)
{
    Factory() = std::move(factory);
}

bool IsWorkInProgressWindowLoaded()
{
    return Window() != nullptr;
}

WorkInProgress::~WorkInProgress()
{
    m_count = 1;
    Hide();
}

void WorkInProgress::Show(const QString &message, const std::optional<QString> &caption)
{
    if (IWorkInProgressWindow *window = LoadWindow()) {
        if (!message.isEmpty())
            window->SetMessage(message);
        if (caption)
            window->SetCaption(*caption);
        // Another counter's release may have closed the window while this
        // one still counts it; showing again is what this caller asks for.
        if (!window->IsShown())
            window->ShowModeless();
    }
    ++m_count;
    LetMessagesRun();
}

void WorkInProgress::UpdateMessage(const QString &message)
{
    if (m_count == 0) {
        Show(message);
        return;
    }
    // The window may have been closed by another counter; a message alone does
    // not bring it back.
    if (IWorkInProgressWindow *window = Window().get()) {
        window->SetMessage(message);
        window->RepaintMessage();
    }
}

void WorkInProgress::Hide()
{
    // A Hide without a Show leaves the count at 0 rather than below it.
    if (m_count > 0) {
        --m_count;
        if (m_count == 0)
            UnloadWindow();
    }
    LetMessagesRun();
}

} // namespace Quarn
