#include "platform/ui/FormActivation.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

QWidget *widgetOf(QWindow *window)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window)
            return w;
    return nullptr;
}

// Menus, tool tips and combo lists take the focus for a moment; they are
// part of the window they open from.
bool isTransient(const QWidget *w)
{
    const Qt::WindowType t = w->windowType();
    return t == Qt::Popup || t == Qt::ToolTip || t == Qt::SplashScreen;
}

bool isModal(const QWidget *w)
{
    return w->isModal() || w->windowModality() != Qt::NonModal;
}

} // namespace

FormActivation::FormActivation(QWidget *form, std::function<void()> onActivate)
    : QObject(form), m_form(form), m_onActivate(std::move(onActivate))
{
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &FormActivation::focusWindowChanged);
}

void FormActivation::formShown()
{
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    m_fromModeless = false;
    fire();
}

void FormActivation::focusWindowChanged(QWindow *window)
{
    if (!window || !m_form)
        return; // the program lost the focus: what had it last still counts
    QWidget *top = widgetOf(window);
    if (!top || isTransient(top))
        return;
    if (top == m_form->window()) {
        if (m_fromModeless && m_shownOnce)
            fire();
        m_fromModeless = false;
        return;
    }
    m_fromModeless = !isModal(top);
}

void FormActivation::fire()
{
    QTimer::singleShot(0, this, [this] {
        if (m_form && m_onActivate)
            m_onActivate();
    });
}
