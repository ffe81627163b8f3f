#pragma once

#include <functional>

class QDialog;
class QRect;

// Every modal dialog of the program is run through this seam. In the program
// it is QDialog::exec(); a test installs a handler that fills the dialog's
// controls and returns the result (QDialog::Accepted or a button's modal
// result) without an event loop of its own.
namespace Modal {

using Handler = std::function<int(QDialog *dialog)>;

// Shows the dialog modally and returns its result.
int run(QDialog *dialog);

// A window's frame moved, never resized, so that it lies within the screen's
// free area where it fits; one larger than the area keeps its top left
// corner, and with it the title bar, inside. A dialog is placed by its
// client area before the window manager has framed it, so a tall one could
// show its title bar above the top of the screen.
QRect keptOnScreen(const QRect &frame, const QRect &available);

// Installs a handler for the next modal runs; an empty handler restores
// QDialog::exec(). Returns the handler that was installed before.
Handler setHandler(Handler handler);

// Installs a handler for the length of a scope (a test function).
class ScopedHandler {
public:
    explicit ScopedHandler(Handler handler) : m_previous(setHandler(std::move(handler))) {}
    ~ScopedHandler() { setHandler(std::move(m_previous)); }
    ScopedHandler(const ScopedHandler &) = delete;
    ScopedHandler &operator=(const ScopedHandler &) = delete;

private:
    Handler m_previous;
};

} // namespace Modal
