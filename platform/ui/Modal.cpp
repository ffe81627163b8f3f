#include "platform/ui/Modal.h"

#include <QDialog>

#include "platform/ui/Hourglass.h"

namespace {
Modal::Handler &currentHandler()
{
    static Modal::Handler h;
    return h;
}
} // namespace

namespace Modal {

int run(QDialog *dialog)
{
    if (!dialog)
        return QDialog::Rejected;
    // A dialog waits for the user: never under the busy cursor.
    Hourglass::suspend();
    if (const Handler &h = currentHandler()) {
        const int r = h(dialog);
        dialog->setResult(r);
        return r;
    }
    return dialog->exec();
}

Handler setHandler(Handler handler)
{
    Handler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

} // namespace Modal
