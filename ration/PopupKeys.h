#pragma once

#include <QObject>

class QAction;
class QKeyEvent;
class QMenu;
class QWidget;

// Gives the shortcuts of a control's popup menu to that control: while it has
// the focus, a key that is the shortcut of a visible, enabled item of its popup
// runs that item and takes precedence over the window's menu. The popup's
// items are not registered as window shortcuts, so the same key may serve
// another control or the window's menu elsewhere.
class PopupKeys : public QObject {
    Q_OBJECT
public:
    PopupKeys(QWidget *control, QMenu *popup);

    // The item of the popup whose shortcut is this key and that can run now
    // (visible and enabled, and so is every submenu that holds it), or null.
    QAction *match(const QKeyEvent *event) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMenu *m_popup;
};
