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
#include <QTimer>

#include <functional>
#include <memory>

#include "platform/ui/Modal.h"

// Runs `command`, which opens a modal form of type Form, with the real modal
// loop; once that form is shown and active, `inside(form)` runs in the loop.
// A form the case left open is rejected after it. Returns whether the case
// ran: false when no such form opened within the timeout (any other modal
// window that stood in its way is rejected). Nests: a case may open a
// sub-form through another call.
template <class Form>
bool RunInModalForm(const std::function<void()> &command,
                    const std::function<void(Form *)> &inside, int timeout = 10000)
{
    Modal::ScopedHandler realLoop{Modal::Handler()};
    struct State {
        bool ran = false;
        bool over = false;
        bool finished = false;
        QElapsedTimer clock;
        std::function<void()> poll;
    };
    auto state = std::make_shared<State>();
    state->clock.start();
    std::weak_ptr<State> weak = state;
    // A modal form left open would hold the command's loop for ever: it is
    // rejected, and when its own close refuses (a row pending), hidden,
    // which ends its loop all the same.
    const auto leave = [](QWidget *modal) {
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (!dialog || !dialog->isVisible())
            return;
        dialog->reject();
        if (dialog->isVisible())
            dialog->hide();
    };
    state->poll = [weak, inside, timeout, leave] {
        auto s = weak.lock();
        if (!s || s->finished)
            return;
        QWidget *modal = QApplication::activeModalWidget();
        auto *form = qobject_cast<Form *>(modal);
        if (!s->over && form && form->isVisible()) {
            s->over = true;
            form->raise();
            form->activateWindow();
            QApplication::setActiveWindow(form);
            if (!QTest::qWaitForWindowActive(form, 5000))
                QTest::qFail("the form did not become the active window", __FILE__, __LINE__);
            s->ran = true;
            QPointer<Form> guard(form);
            inside(form);
            leave(guard);
            return;
        }
        if (!s->over && s->clock.elapsed() > timeout)
            s->over = true;
        // Past the timeout whatever modal window stands in the way goes, the
        // form too when it opens late, so that the command returns.
        if (s->over)
            leave(modal);
        QTimer::singleShot(10, [weak] {
            if (auto s2 = weak.lock())
                s2->poll();
        });
    };
    QTimer::singleShot(0, [weak] {
        if (auto s = weak.lock())
            s->poll();
    });
    command();
    state->finished = true;
    return state->ran;
}
