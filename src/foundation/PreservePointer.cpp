/*
 * A file-wide pointer value is mirrored onto Qt's override cursor, and scope guards save it,
 * change it and put it back. PreservePointer also runs pending events after each change, its
 * destructor included, so other handlers may run there; WaitPointer does not.
 */
#include "foundation/PreservePointer.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace Quarn {

namespace {

// The pointer is the application's, not a window's: one value, shown through
// at most one level of Qt's override-cursor stack that we hold.
MousePointer s_screenPointer = MousePointer::Default;
bool s_overrideHeld = false;

void ShowScreenPointer(MousePointer pointer)
{
    // Stored before the GUI check, so ScreenPointer and the guards' saved values stay right
    // without a GUI.
    s_screenPointer = pointer;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    if (pointer == MousePointer::Default) {
        // Restores only a level set here, leaving overrides pushed by other code alone.
        if (s_overrideHeld) {
            QGuiApplication::restoreOverrideCursor();
            s_overrideHeld = false;
        }
        return;
    }
    const QCursor cursor(Qt::WaitCursor);
    // Changing replaces the top of the stack; pushing again would need a second restore.
    if (s_overrideHeld) {
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::setOverrideCursor(cursor);
        s_overrideHeld = true;
    }
}

} // namespace

void LetMessagesRun()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

PreservePointer::~PreservePointer()
{
    Reset();
}

void PreservePointer::SetNormalCursor()
{
    SaveAndShow(MousePointer::Default);
}

void PreservePointer::SetGlobalHourGlass()
{
    SaveAndShow(MousePointer::Hourglass);
}

void PreservePointer::SetHourGlass(const QWidget *)
{
    SaveAndShow(MousePointer::Hourglass);
}

void PreservePointer::Reset()
{
    ShowScreenPointer(m_saved);
    LetMessagesRun();
}

MousePointer PreservePointer::ScreenPointer()
{
    return s_screenPointer;
}

void PreservePointer::SaveAndShow(MousePointer pointer)
{
    // Must be read before ShowScreenPointer overwrites it.
    m_saved = s_screenPointer;
    ShowScreenPointer(pointer);
    LetMessagesRun();
}

WaitPointer::WaitPointer()
    : m_saved(s_screenPointer)
{
    ShowScreenPointer(MousePointer::Hourglass);
}

WaitPointer::~WaitPointer()
{
    ShowScreenPointer(m_saved);
}

} // namespace Quarn
