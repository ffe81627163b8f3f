#pragma once

// Opens a form the way the program does: the user's command runs (a menu
// item triggered, a button clicked), the form it opens runs in its own modal
// loop, and the case runs inside that loop once the form is the active
// window. What depends on modality (a focus change to a button of the modal
// form, an event filter that looks at the active modal widget) then behaves
// as on a desktop.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QList>
#include <QTimer>

#include <functional>
#include <memory>

#include "platform/ui/Modal.h"

// Runs `command`, which opens a modal form of type Form, with the real modal
// loop; once that form is shown and active, `inside(form)` runs in the loop.
// A form the case left open is rejected after it. Returns whether the case
// ran: false when no such form opened within the timeout; from then on every
// modal window that opens is rejected until the command returns, so that a
// late form never holds the test. Nests: a case may open a sub-form through
// another call, also one of the same type.
namespace ModalFormDetail {
// The forms whose cases are running: a nested call waits for a new form,
// never for one of these, even of the same type.
inline QList<QPointer<QWidget>> &formsInCases()
{
    static QList<QPointer<QWidget>> forms;
    return forms;
}
inline bool inCase(QWidget *w)
{
    for (const QPointer<QWidget> &f : formsInCases())
        if (f == w)
            return true;
    return false;
}
} // namespace ModalFormDetail

template <class Form>
bool RunInModalForm(const std::function<void()> &command,
                    const std::function<void(Form *)> &inside, int timeout = 10000)
{
    Modal::ScopedHandler realLoop{Modal::Handler()};
    struct State {
        bool ran = false;
        // The case ran or the wait gave up: from then on the poll only clears
        // the way (modal windows are rejected) until the command returns.
        bool over = false;
        bool gaveUp = false;
        QElapsedTimer clock;
        std::function<void()> poll;
    };
    auto state = std::make_shared<State>();
    state->clock.start();
    std::weak_ptr<State> weak = state;
    auto again = [weak] {
        QTimer::singleShot(10, [weak] {
            if (auto s = weak.lock())
                s->poll();
        });
    };
    state->poll = [weak, inside, timeout, again] {
        auto s = weak.lock();
        if (!s || (s->over && !s->gaveUp))
            return;
        QWidget *modal = QApplication::activeModalWidget();
        if (s->gaveUp) {
            // A form that opens after the wait gave up would hold the
            // command for ever.
            auto *dialog = qobject_cast<QDialog *>(modal);
            if (dialog && !ModalFormDetail::inCase(dialog))
                dialog->reject();
            again();
            return;
        }
        auto *form = qobject_cast<Form *>(modal);
        if (form && form->isVisible() && !ModalFormDetail::inCase(form)) {
            s->over = true;
            form->raise();
            form->activateWindow();
            QApplication::setActiveWindow(form);
            if (!QTest::qWaitForWindowActive(form, 5000))
                qWarning("the modal form did not become the active window");
            s->ran = true;
            QPointer<Form> guard(form);
            ModalFormDetail::formsInCases().append(guard.data());
            inside(form);
            ModalFormDetail::formsInCases().removeAll(nullptr);
            ModalFormDetail::formsInCases().removeAll(guard.data());
            // Through QDialog: a form may keep its own reject() protected.
            if (guard && guard->isVisible())
                static_cast<QDialog *>(guard.data())->reject();
            // A form that refused to close (its question answered Cancel)
            // would hold the command for ever: hidden, its loop ends.
            if (guard && guard->isVisible())
                guard->hide();
            return;
        }
        if (s->clock.elapsed() > timeout) {
            s->over = true;
            s->gaveUp = true;
            s->poll();
            return;
        }
        again();
    };
    QTimer::singleShot(0, [weak] {
        if (auto s = weak.lock())
            s->poll();
    });
    command();
    state->over = true;
    state->gaveUp = false;
    return state->ran;
}
