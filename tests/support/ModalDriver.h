#pragma once

#include <QWidget>

#include <functional>

namespace Quarn {

// Acts on a modal window that the code under test is about to open and wait
// on: from inside that window's own event loop, the action gets the first
// active modal widget of type T (a QMessageBox, a QFileDialog) and closes it.
// The watch polls the event loop; it gives up, with a warning, when no such
// window appears within a generous number of turns.
void WhenModalShown(std::function<bool(QWidget *)> action);

template<class T>
void WhenModalShown(std::function<void(T *)> action)
{
    WhenModalShown([action](QWidget *widget) {
        T *modal = qobject_cast<T *>(widget);
        if (!modal)
            return false;
        action(modal);
        return true;
    });
}

} // namespace Quarn
