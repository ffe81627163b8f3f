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
        QElapsedTimer clock;
        std::function<void()> poll;
    };
    auto state = std::make_shared<State>();
    state->clock.start();
    std::weak_ptr<State> weak = state;
    state->poll = [weak, inside, timeout] {
        auto s = weak.lock();
        if (!s || s->over)
            return;
        QWidget *modal = QApplication::activeModalWidget();
        auto *form = qobject_cast<Form *>(modal);
        if (form && form->isVisible()) {
            s->over = true;
            form->raise();
            form->activateWindow();
            QApplication::setActiveWindow(form);
            if (!QTest::qWaitForWindowActive(form, 5000))
                qWarning("%s did not become the active window", Form::staticMetaObject.className());
            s->ran = true;
            QPointer<QDialog> guard(form);
            inside(form);
            // A form the case left open (a form may hide its reject); one
            // that refuses to go (its own close rules) is ended all the
            // same, so that the loop returns.
            if (guard && guard->isVisible())
                guard->reject();
            if (guard && guard->isVisible()) {
                qWarning("%s refused to close; ended", Form::staticMetaObject.className());
                guard->QDialog::done(QDialog::Rejected);
            }
            return;
        }
        if (s->clock.elapsed() > timeout) {
            s->over = true;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            return;
        }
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
    state->over = true;
    return state->ran;
}
