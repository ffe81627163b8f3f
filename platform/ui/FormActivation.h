#pragma once

// The activation of a form as the program counts it: the moment the form
// becomes the program's focused window again while another window of the
// program had the focus. That is its first showing and every return from a
// window of the program that was shown without being modal. Qt reports more
// than that as activation: the close of a modal dialog or of a message box
// gives the focus back to the form, and so does a return from another
// application; neither is an activation here.

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class QWindow;

class FormActivation : public QObject {
    Q_OBJECT
public:
    // onActivate runs from the event loop, never inside the focus change.
    FormActivation(QWidget *form, std::function<void()> onActivate);

    // The form's show handler calls this: the first show is an activation.
    void formShown();
    // True while a modeless window of the program had the focus last.
    bool returnPending() const { return m_fromModeless; }

private:
    void focusWindowChanged(QWindow *window);
    void fire();

    QPointer<QWidget> m_form;
    std::function<void()> m_onActivate;
    bool m_shownOnce = false;
    bool m_fromModeless = false;
};
