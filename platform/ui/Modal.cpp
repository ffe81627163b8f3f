/*
 * Runs a dialog through the installed handler or, without one, through QDialog::exec(). Before
 * either, run() ends the busy cursor and gives a dialog that is not yet visible a FrameKeeper,
 * which waits for the first activation to correct the position.
 */
#include "platform/ui/Modal.h"

#include <QDialog>
#include <QEvent>
#include <QRect>
#include <QScreen>

#include "platform/ui/Hourglass.h"

namespace {
// A local static exists from the first call on, so a handler can be installed even during static
// initialization.
Modal::Handler &currentHandler()
{
    static Modal::Handler h;
    return h;
}

// At the dialog's first activation the window manager has framed it: a frame
// that sticks out of the screen is moved in.
class FrameKeeper : public QObject {
public:
    // The dialog is the parent, so a keeper whose dialog is never activated is deleted with it.
    explicit FrameKeeper(QDialog *dialog) : QObject(dialog), m_dialog(dialog)
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog && event->type() == QEvent::WindowActivate) {
            m_dialog->removeEventFilter(this);
            if (const QScreen *s = m_dialog->screen()) {
                const QRect frame = m_dialog->frameGeometry();
                const QRect kept = Modal::keptOnScreen(frame, s->availableGeometry());
                if (kept != frame)
                    m_dialog->move(kept.topLeft());
            }
            // Deferred, because the keeper is still inside its own event filter.
            deleteLater();
        }
        return false;
    }

private:
    QDialog *m_dialog;
};
} // namespace

namespace Modal {

int run(QDialog *dialog)
{
    if (!dialog)
        return QDialog::Rejected;
    // A dialog waits for the user: never under the busy cursor.
    Hourglass::suspend();
    if (!dialog->isVisible())
        new FrameKeeper(dialog);
    if (const Handler &h = currentHandler()) {
        const int r = h(dialog);
        // Makes dialog->result() agree with the returned value, as it does after exec().
        dialog->setResult(r);
        return r;
    }
    return dialog->exec();
}

QRect keptOnScreen(const QRect &frame, const QRect &available)
{
    QRect r = frame;
    // The order matters: left and top come last and win. With free columns 0 to 1919, a frame 2000
    // wide at 100 is first moved to -80 by its right edge, then to 0 by its left.
    if (r.right() > available.right())
        r.moveRight(available.right());
    if (r.bottom() > available.bottom())
        r.moveBottom(available.bottom());
    if (r.left() < available.left())
        r.moveLeft(available.left());
    if (r.top() < available.top())
        r.moveTop(available.top());
    return r;
}

Handler setHandler(Handler handler)
{
    Handler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

} // namespace Modal
