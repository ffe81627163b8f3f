#pragma once

// What a user does with a window's grid on a real display: the window made
// active, a click on a cell, a text typed into the current cell (the first key
// opens the cell editor, the others go to it), a click on a navigator button.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "common/ActiveWindow.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"

// Shows the window and waits until it is the active one. Also after a real
// message box closed: Xvfb has no window manager to give the focus back.
inline bool activateWindow(QWidget &window)
{
    return ShowActive(&window);
}

inline QModelIndex cellOf(DBGrid *grid, int row, int column)
{
    return grid->model()->index(row, column);
}

inline QString cellText(DBGrid *grid, int row, int column)
{
    return cellOf(grid, row, column).data().toString();
}

// A left click in the middle of the cell.
inline void clickCell(DBGrid *grid, int row, int column)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(cellOf(grid, row, column)).center());
}

// Types Latin text into the grid's current cell; the cell editor that holds
// it, or null when none opened.
inline QLineEdit *typeIntoCell(DBGrid *grid, const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    QTest::keyClick(grid->viewport(), text.at(0).toLatin1());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!editor || !grid->isAncestorOf(editor))
        return nullptr;
    if (text.size() > 1)
        QTest::keyClicks(editor, text.mid(1));
    return editor;
}

// Whether the button is on screen where the user would click it: shown, of
// some size, and the widget found under its middle.
inline bool buttonReachable(QToolButton *button)
{
    if (!button || !button->isVisible() || button->width() <= 0 || button->height() <= 0)
        return false;
    return QApplication::widgetAt(button->mapToGlobal(button->rect().center())) == button;
}

// Clicks a navigator button with the mouse, as the user does.
inline void clickNavigator(DBNavigator *navigator, DBNavigator::Button b)
{
    QTest::mouseClick(navigator->button(b), Qt::LeftButton);
}

// Ends the edit of the cell (row, column), which holds typed in its editor,
// as the user does: "Enter, Down" (the cell shows the text before the move
// down), "other row" (a click on the row below), "Tab, post" (Tab, then the
// navigator's post) or "Esc, Esc" (the cell's edit, then the row's).
inline void endRowEdit(DBGrid *grid, QLineEdit *editor, DBNavigator *navigator, int row,
                       int column, const QString &typed, const QString &ending)
{
    if (ending == u"Enter, Down") {
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!grid->isCellEditing());
        QCOMPARE(cellText(grid, row, column), typed);
        QCOMPARE(grid->currentIndex().row(), row);
        QTest::keyClick(grid, Qt::Key_Down);
    } else if (ending == u"other row") {
        clickCell(grid, row + 1, column);
    } else if (ending == u"Tab, post") {
        QTest::keyClick(editor, Qt::Key_Tab);
        QTRY_VERIFY(!editor || !editor->isVisible());
        QCOMPARE(cellText(grid, row, column), typed);
        clickNavigator(navigator, DBNavigator::Post);
    } else if (ending == u"Esc, Esc") {
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!grid->isCellEditing());
        QTest::keyClick(grid, Qt::Key_Escape);
    } else {
        QFAIL(qPrintable(QStringLiteral("no such ending: ") + ending));
    }
}
