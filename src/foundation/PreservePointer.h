#pragma once

#include <cstdint>

class QWidget;

namespace Quarn {

// Codes of the application-wide mouse pointer.
enum class MousePointer : std::int16_t {
    Default = 0,
    Hourglass = 11,
};

// Saves the application-wide mouse pointer, shows another one, and puts the
// saved one back when it goes out of scope, so every exit path of a routine
// restores the pointer. Guards nest: an inner guard saves what the outer one
// showed. Under a QCoreApplication (no GUI) the pointer is only tracked.
class PreservePointer
{
public:
    PreservePointer() = default;
    ~PreservePointer();

    PreservePointer(const PreservePointer &) = delete;
    PreservePointer &operator=(const PreservePointer &) = delete;

    void SetNormalCursor();
    void SetGlobalHourGlass();
    // The form plays no part: the pointer is always the application's.
    void SetHourGlass(const QWidget *form);
    // Shows the saved pointer again; may run any number of times.
    void Reset();

    // The pointer the application shows now.
    static MousePointer ScreenPointer();

private:
    void SaveAndShow(MousePointer pointer);

    MousePointer m_saved = MousePointer::Default;
};

// Shows the hourglass for as long as it lives, and the pointer it found
// afterwards, without letting window messages run: for a wait that decides
// itself what runs meanwhile.
class WaitPointer
{
public:
    WaitPointer();
    ~WaitPointer();

    WaitPointer(const WaitPointer &) = delete;
    WaitPointer &operator=(const WaitPointer &) = delete;

private:
    MousePointer m_saved;
};

// Lets pending window messages run once; does nothing without an application
// object.
void LetMessagesRun();

} // namespace Quarn
