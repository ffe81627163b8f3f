#include "platform/ui/CellEditEnding.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QWindow>

#include <memory>

#include "platform/ui/DBNavigator.h"

namespace {

// An ending is under way: the commands it sets off (a post, its message)
// end nothing again.
bool g_ending = false;

// A table view of Qt's own (a table widget of a form) with a cell editor
// open: the editor's text goes into its cell as a focus change would put it
// there. A tree's name edit is none of these: it ends by the tree's own rules
// (Enter, or leaving the node), and a command of the tree's popup may give it
// up ("Изтриване" of a node not yet named).
class PlainViewEdit : public PendingCellEdit {
public:
    explicit PlainViewEdit(QAbstractItemView *view) : m_view(view) {}

    static QWidget *editorOf(const QAbstractItemView *view)
    {
        if (!Editing::of(view))
            return nullptr;
        const auto children = view->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *w : children)
            if (w->isVisible() && !w->isWindow())
                return w;
        return nullptr;
    }
    bool hasPendingCellEdit() const override { return m_view && editorOf(m_view); }
    bool endPendingCellEdit() override
    {
        QWidget *editor = m_view ? editorOf(m_view) : nullptr;
        if (!editor)
            return true;
        QMetaObject::invokeMethod(m_view, "commitData", Qt::DirectConnection,
                                  Q_ARG(QWidget *, editor));
        if (m_view && editorOf(m_view) == editor)
            QMetaObject::invokeMethod(
                m_view, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget *, editor),
                Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
        return true;
    }
    bool handlesOwnEnding(const QWidget *actor) const override
    {
        return actor && m_view && (actor == m_view || m_view->isAncestorOf(actor));
    }

private:
    // Whether a view's own state is the edit of a cell (a state Qt keeps to
    // the view and its kind).
    struct Editing : QAbstractItemView {
        static bool of(const QAbstractItemView *view)
        {
            return (view->*(&Editing::state))() == EditingState;
        }
    };

    QPointer<QAbstractItemView> m_view;
};

// The open cell edits of a window's grids; the grids of the program know
// theirs, a view of Qt's own is read from its editor.
QList<std::shared_ptr<PendingCellEdit>> pendingEdits(QWidget *window)
{
    QList<std::shared_ptr<PendingCellEdit>> out;
    if (!window)
        return out;
    const auto views = window->findChildren<QAbstractItemView *>();
    for (QAbstractItemView *v : views) {
        if (v->window() != window)
            continue;
        if (auto *p = dynamic_cast<PendingCellEdit *>(v)) {
            if (p->hasPendingCellEdit())
                out << std::shared_ptr<PendingCellEdit>(p, [](PendingCellEdit *) {});
        } else if (qobject_cast<QTableView *>(v) && PlainViewEdit::editorOf(v)) {
            out << std::make_shared<PlainViewEdit>(v);
        }
    }
    return out;
}

QWidget *widgetOf(QWindow *window)
{
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops)
        if (w->windowHandle() == window)
            return w;
    return nullptr;
}

// The control a press on a widget goes to: the widget or the nearest of its
// parents that is an enabled button, a grid's titles, a tab bar or takes the
// focus on a click; null for a label, a panel or a menu bar (a menu's command
// is taken when it is chosen).
QWidget *controlAt(QWidget *top, QWidget *w)
{
    for (; w && w != top; w = w->parentWidget()) {
        if (!w->isEnabled() || qobject_cast<QMenuBar *>(w))
            return nullptr;
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QHeaderView *>(w) ||
            qobject_cast<QTabBar *>(w) || (w->focusPolicy() & Qt::ClickFocus))
            return w;
    }
    return nullptr;
}

bool isCommand(const QAction *a)
{
    return a && a->isEnabled() && !a->isSeparator() && !a->menu();
}

class Watch : public QObject {
public:
    using QObject::QObject;

    // A refusal shown while the focus went to a control: the press that
    // moved the focus there does not reach it.
    void holdBack(QWidget *control)
    {
        m_held = control;
        QTimer::singleShot(0, this, [this] { m_held = nullptr; });
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            return mouse(object, static_cast<QMouseEvent *>(event));
        case QEvent::KeyPress:
            if (m_busy)
                return false;
            if (auto *menu = qobject_cast<QMenu *>(object)) {
                const int key = static_cast<QKeyEvent *>(event)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter)
                    return menuCommand(menu, menu->activeAction());
            }
            return false;
        case QEvent::Shortcut:
            return !m_busy && shortcut();
        default:
            return false;
        }
    }

private:
    // A press reaches the window first (where nothing has moved the focus
    // yet) and then the widget under it; a press sent to a widget directly
    // is taken there.
    bool mouse(QObject *object, QMouseEvent *event)
    {
        QWidget *top = nullptr;
        QWidget *target = nullptr;
        if (auto *window = qobject_cast<QWindow *>(object)) {
            top = widgetOf(window);
            if (top && !qobject_cast<QMenu *>(top))
                target = top->childAt(top->mapFromGlobal(event->globalPosition().toPoint()));
        } else if (auto *w = qobject_cast<QWidget *>(object)) {
            top = w->window();
            target = w;
        }
        if (!top)
            return false;
        const bool release = event->type() == QEvent::MouseButtonRelease;
        if (m_held && target && (target == m_held || m_held->isAncestorOf(target))) {
            if (release)
                m_held = nullptr;
            return true;
        }
        if (release && m_eatRelease && m_eatRelease == top) {
            m_eatRelease = nullptr;
            return true;
        }
        if (m_busy)
            return false;
        if (auto *menu = qobject_cast<QMenu *>(top)) {
            if (!release)
                return false;
            return menuCommand(
                menu, menu->actionAt(menu->mapFromGlobal(event->globalPosition().toPoint())));
        }
        if (release || !target)
            return false;
        QWidget *actor = controlAt(top, target);
        if (!actor || pendingEdits(top).isEmpty())
            return false;
        if (end(top, actor))
            return false;
        // Refused: neither the press nor its release reaches the control.
        m_eatRelease = top;
        return true;
    }

    // A command chosen in a menu while a cell of the window beneath holds
    // typed text: the menus close as they do for any command, the text is
    // taken, and only then the command runs.
    bool menuCommand(QMenu *menu, QAction *action)
    {
        if (!isCommand(action))
            return false;
        QWidget *owner = QApplication::activeWindow();
        if (!owner || owner == menu || pendingEdits(owner).isEmpty())
            return false;
        const QPointer<QAction> chosen(action);
        const QPointer<QWidget> window(owner);
        for (int i = 0; i < 16; ++i) {
            QWidget *popup = QApplication::activePopupWidget();
            if (!popup)
                break;
            popup->close();
        }
        if (window && end(window, nullptr) && chosen && chosen->isEnabled())
            chosen->activate(QAction::Trigger);
        return true;
    }

    bool shortcut()
    {
        if (QApplication::activePopupWidget())
            return false;
        QWidget *owner = QApplication::activeWindow();
        if (!owner || pendingEdits(owner).isEmpty())
            return false;
        return !end(owner, nullptr);
    }

    bool end(QWidget *window, const QWidget *actor)
    {
        const QScopedValueRollback<bool> guard(m_busy, true);
        return CellEditEnding::endInWindow(window, actor);
    }

    bool m_busy = false;
    QPointer<QWidget> m_eatRelease;
    QPointer<QWidget> m_held;
};

QPointer<Watch> &theWatch()
{
    static QPointer<Watch> watch;
    return watch;
}

} // namespace

namespace CellEditEnding {

void install()
{
    QPointer<Watch> &watch = theWatch();
    if (watch || !qApp)
        return;
    watch = new Watch(qApp);
    qApp->installEventFilter(watch);
}

bool endBeforeCommand(const QObject *sender)
{
    if (g_ending)
        return true;
    // The windows the sender is shown in: a menu's command acts on the window
    // that holds the menu.
    QList<QPointer<QWidget>> windows;
    auto addWindowOf = [&windows](QWidget *w) {
        while (w && (qobject_cast<QMenu *>(w) || qobject_cast<QMenuBar *>(w)) && w->parentWidget())
            w = w->parentWidget();
        if (w && !qobject_cast<QMenu *>(w)) {
            QWidget *top = w->window();
            if (!windows.contains(top))
                windows << top;
        }
    };
    const QWidget *actor = qobject_cast<const QWidget *>(sender);
    if (actor) {
        addWindowOf(const_cast<QWidget *>(actor));
    } else if (auto *action = qobject_cast<const QAction *>(sender)) {
        const auto objects = action->associatedObjects();
        for (QObject *o : objects)
            addWindowOf(qobject_cast<QWidget *>(o));
        if (windows.isEmpty())
            addWindowOf(qobject_cast<QWidget *>(action->parent()));
    }
    if (windows.isEmpty() && QApplication::activeWindow())
        windows << QApplication::activeWindow();
    for (const QPointer<QWidget> &w : std::as_const(windows))
        if (w && !endInWindow(w, actor))
            return false;
    return true;
}

void holdBack(QWidget *control)
{
    if (theWatch() && control)
        theWatch()->holdBack(control);
}

bool endInWindow(QWidget *window, const QWidget *actor)
{
    const QScopedValueRollback<bool> ending(g_ending, true);
    bool ok = true;
    const auto edits = pendingEdits(window);
    for (const std::shared_ptr<PendingCellEdit> &p : edits) {
        if (actor && p->handlesOwnEnding(actor))
            continue;
        if (!p->endPendingCellEdit())
            ok = false;
        if (!ok)
            break;
    }
    return ok;
}

} // namespace CellEditEnding

bool CellEditEnding::gridHandlesOwnEnding(
    const QAbstractItemView *grid, const QWidget *actor,
    const std::function<bool(const DBNavigator *)> &ownNavigator)
{
    if (!grid || !actor)
        return false;
    const auto *table = qobject_cast<const QTableView *>(grid);
    const QHeaderView *titles = table ? table->horizontalHeader() : nullptr;
    if (titles && (actor == titles || titles->isAncestorOf(actor)))
        return false;
    if (actor == grid || grid->isAncestorOf(actor))
        return true;
    for (const QWidget *w = actor; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<const DBNavigator *>(w))
            return ownNavigator(navigator);
    return false;
}
