#pragma once

#include <functional>

class QDialog;

// Every modal dialog of the program is run through this seam. In the program
// it is QDialog::exec(); a test installs a handler that fills the dialog's
// controls and returns the result (QDialog::Accepted or a button's modal
// result) without an event loop of its own.
namespace Modal {

using Handler = std::function<int(QDialog *dialog)>;

// Shows the dialog modally and returns its result.
int run(QDialog *dialog);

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
