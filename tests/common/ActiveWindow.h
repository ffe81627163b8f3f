#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

// Shows a window and makes it the active one, as a desktop's window manager
// does when a window opens; the test servers run none. False when the window
// did not become active.
inline bool ShowActive(QWidget *window, int timeout = 5000)
{
    window->show();
    window->raise();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window, timeout);
}
