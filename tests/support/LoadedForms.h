#pragma once

#include <QApplication>
#include <QWidget>

// The loaded top-level window of that object name (a form's name), or none.
inline QWidget *LoadedForm(const QString &formName)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == formName)
            return window;
    }
    return nullptr;
}
