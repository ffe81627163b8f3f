#pragma once

// Gives a window's commands the way the user gives them: the item of a menu
// bar or of a popup is clicked once its menu has opened (so that the menu sets
// its items' states as it does for the user), a button is clicked. A command
// the user cannot reach (its item hidden or disabled, its menu bar or button
// hidden) is not given: the step says why and returns false, so that the case
// fails on it. Where the command runs a modal form, the step returns when that
// form has closed (see ModalForm.h to act inside it).

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <memory>

namespace UserCommandsDetail {

inline QString describe(const QAction *a)
{
    return a->objectName().isEmpty() ? a->text() : a->objectName();
}

// The menus from Actions down to the item Name: the actions to click in turn,
// the item last; empty when Name is not there.
inline QList<QAction *> pathTo(const QList<QAction *> &actions, const QString &name)
{
    for (QAction *a : actions)
        if (a->objectName() == name)
            return {a};
    for (QAction *a : actions)
        if (QMenu *sub = a->menu()) {
            QList<QAction *> rest = pathTo(sub->actions(), name);
            if (!rest.isEmpty()) {
                rest.prepend(a);
                return rest;
            }
        }
    return {};
}

inline bool usable(const QAction *a, const char *where)
{
    if (!a->isVisible()) {
        qWarning("%s: the item %s is hidden", where, qPrintable(describe(a)));
        return false;
    }
    if (!a->isEnabled()) {
        qWarning("%s: the item %s is disabled", where, qPrintable(describe(a)));
        return false;
    }
    return true;
}

// Clicks the items of Path in the open popup Menu, each submenu opening in
// turn; the last item is the command.
inline bool clickInPopup(QMenu *menu, QList<QAction *> path)
{
    while (!path.isEmpty()) {
        if (!QTest::qWaitFor([&] { return menu->isVisible(); }, 5000)) {
            qWarning("the menu holding %s did not open", qPrintable(describe(path.first())));
            return false;
        }
        QAction *a = path.takeFirst();
        if (!usable(a, "popup"))
            return false;
        const QRect r = menu->actionGeometry(a);
        if (path.isEmpty()) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, r.center());
            return true;
        }
        // A submenu opens when its item is chosen.
        menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Right);
        menu = a->menu();
    }
    return false;
}

} // namespace UserCommandsDetail

// Chooses the item Name of the visible menu bar of Window that holds it: the
// bar's menu opens (its states set as for the user), the item must be visible
// and enabled, and it is clicked. False, with the reason, when the user could
// not choose it.
inline bool ChooseMenuItem(QWidget *window, const QString &name)
{
    using namespace UserCommandsDetail;
    bool hidden = false;
    for (QMenuBar *bar : window->findChildren<QMenuBar *>()) {
        QList<QAction *> path = pathTo(bar->actions(), name);
        if (path.isEmpty())
            continue;
        if (!bar->isVisible()) {
            hidden = true;
            continue;
        }
        QAction *top = path.takeFirst();
        if (!usable(top, "menu bar"))
            return false;
        const QRect r = bar->actionGeometry(top);
        if (r.isEmpty() || !bar->rect().contains(r)) {
            // The bar is too narrow for it: the user opens the bar's
            // extension, which lists the items that do not fit.
            auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
            if (!more || !more->isVisible()) {
                qWarning("menu bar: the item %s has no place in the bar", qPrintable(describe(top)));
                return false;
            }
            // The extension runs its menu in a loop of its own: the item is
            // chosen from inside it.
            path.prepend(top);
            struct Choice {
                bool over = false;
                bool given = false;
            };
            auto choice = std::make_shared<Choice>();
            QTimer::singleShot(0, more, [choice, path] {
                QMenu *extension = nullptr;
                if (QTest::qWaitFor(
                        [&] {
                            return (extension =
                                        qobject_cast<QMenu *>(QApplication::activePopupWidget()));
                        },
                        5000))
                    choice->given = clickInPopup(extension, path);
                else
                    qWarning("menu bar: its extension did not open for %s",
                             qPrintable(describe(path.last())));
                choice->over = true;
            });
            QTest::mouseClick(more, Qt::LeftButton);
            return QTest::qWaitFor([&] { return choice->over; }, 10000) && choice->given;
        }
        QTest::mouseClick(bar, Qt::LeftButton, {}, r.center());
        if (path.isEmpty())
            return true;
        return clickInPopup(top->menu(), path);
    }
    qWarning(hidden ? "%s is only in a hidden menu bar" : "no menu bar holds %s", qPrintable(name));
    return false;
}

// Chooses the item Name of the popup Widget opens on a right click at Pos (of
// Widget, the viewport for a grid or a tree): the popup must open and hold the
// item, visible and enabled; the item is clicked. False, with the reason,
// otherwise.
inline bool ChooseContextItem(QWidget *widget, const QPoint &pos, const QString &name)
{
    using namespace UserCommandsDetail;
    if (!widget->isVisible()) {
        qWarning("the widget for the popup of %s is hidden", qPrintable(name));
        return false;
    }
    // A popup run in a loop of its own (exec) holds the right click until it
    // closes: the item is chosen from inside that loop, or after the click
    // for a popup that returns at once.
    struct Choice {
        bool over = false;
        bool given = false;
    };
    auto choice = std::make_shared<Choice>();
    QTimer::singleShot(0, widget, [choice, name] {
        QMenu *menu = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); },
                5000)) {
            qWarning("no popup opened for %s", qPrintable(name));
            choice->over = true;
            return;
        }
        const QList<QAction *> path = pathTo(menu->actions(), name);
        QPointer<QMenu> guard(menu);
        if (path.isEmpty())
            qWarning("the popup %s holds no item %s", qPrintable(menu->objectName()),
                     qPrintable(name));
        else
            choice->given = clickInPopup(menu, path);
        if (!choice->given && guard)
            guard->close();
        choice->over = true;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &event);
    return QTest::qWaitFor([&] { return choice->over; }, 10000) && choice->given;
}

// The same for the current item of a tree or a grid: the right click lands on
// it.
template <class View>
bool ChooseContextItemAtCurrent(View *view, const QString &name)
{
    const QRect r = view->visualRect(view->currentIndex());
    const QPoint pos = r.isValid() ? r.center() : QPoint(4, 4);
    return ChooseContextItem(view->viewport(), pos, name);
}

// Clicks Button as the user does; it must be visible and enabled.
inline bool ClickEnabled(QAbstractButton *button)
{
    if (!button) {
        qWarning("no such button");
        return false;
    }
    if (!button->isVisible()) {
        qWarning("the button %s is hidden", qPrintable(button->objectName()));
        return false;
    }
    if (!button->isEnabled()) {
        qWarning("the button %s is disabled", qPrintable(button->objectName()));
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// Clicks the title of Column of a grid as the user does; the column must be
// shown.
inline bool ClickTitle(QTableView *grid, int column)
{
    QHeaderView *titles = grid->horizontalHeader();
    if (!grid->isVisible() || column < 0 || titles->isSectionHidden(column)) {
        qWarning("the title of column %d is not shown", column);
        return false;
    }
    // The user scrolls the grid until the title shows.
    QScrollBar *bar = grid->horizontalScrollBar();
    bar->setValue(grid->horizontalScrollMode() == QAbstractItemView::ScrollPerItem
                      ? titles->visualIndex(column)
                      : titles->sectionPosition(column));
    const int x = titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2;
    if (x < 0 || x >= titles->viewport()->width()) {
        qWarning("the title of column %d is out of sight (at %d of %d)", column, x,
                 titles->viewport()->width());
        return false;
    }
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, QPoint(x, titles->height() / 2));
    return true;
}
