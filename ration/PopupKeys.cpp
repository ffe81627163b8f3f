/*
 * Watches a control's events and turns key presses into items of its popup. A matching key is
 * handled twice: as ShortcutOverride it is only claimed, and as KeyPress it runs the item. Both
 * steps ask match(), so they agree on which keys count.
 */
#include "ration/PopupKeys.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

namespace {

// Searches depth first, and the first match wins. A disabled or hidden submenu is skipped with
// everything in it.
QAction *find(const QMenu *menu, const QKeySequence &key)
{
    for (QAction *a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible() || !a->isEnabled())
            continue;
        if (QMenu *sub = a->menu()) {
            if (QAction *inner = find(sub, key))
                return inner;
        } else if (!a->shortcut().isEmpty() && a->shortcut() == key) {
            return a;
        }
    }
    return nullptr;
}

} // namespace

// As a child of the control this object is deleted with it, but the popup is not owned. Items
// added to the popup later do not get the shortcut context set here.
PopupKeys::PopupKeys(QWidget *control, QMenu *popup) : QObject(control), m_popup(popup)
{
    control->installEventFilter(this);
    // The items act through the control; as window shortcuts they would
    // clash with the window's menu.
    for (QAction *a : popup->findChildren<QAction *>())
        a->setShortcutContext(Qt::WidgetShortcut);
}

QAction *PopupKeys::match(const QKeyEvent *event) const
{
    const int key = event->key();
    if (key == Qt::Key_unknown || key == Qt::Key_Control || key == Qt::Key_Shift ||
        key == Qt::Key_Alt || key == Qt::Key_Meta)
        return nullptr;
    // Dropping the keypad flag lets Ctrl+5 match on either block of keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return find(m_popup, QKeySequence(QKeyCombination(mods, Qt::Key(key))));
}

bool PopupKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (match(k)) {
            k->accept(); // the control takes the key before the window's menu
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (QAction *a = match(k)) {
            a->trigger();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
