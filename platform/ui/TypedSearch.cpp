/*
 * Installs an event filter that takes printable key presses from an item view, so its keyboard
 * search cannot move the current cell. Key presses that may open an editor on the current cell,
 * and Ctrl, Alt or Meta combinations, still reach the view.
 */
#include "platform/ui/TypedSearch.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace {

class NoSearch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *view = qobject_cast<QAbstractItemView *>(object);
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!view || key->text().isEmpty() || !key->text().at(0).isPrint() ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        const QModelIndex current = view->currentIndex();
        if ((view->editTriggers() & QAbstractItemView::AnyKeyPressed) && current.isValid() &&
            (current.flags() & Qt::ItemIsEditable))
            return false;
        // Not for the view; the window's own key handling still sees it.
        event->ignore();
        return true;
    }
};

} // namespace

void SwitchOffTypedSearch(QAbstractItemView *view)
{
    // The view is the filter's parent, so the filter is deleted with it.
    if (view)
        view->installEventFilter(new NoSearch(view));
}
