#include "platform/ui/CommandGuard.h"

#include <QAction>
#include <QMenu>

#include "platform/db/DbError.h"
#include "platform/ui/Dialogs.h"
#include <stdexcept>

namespace {

// A message while another one is being shown (an error inside the error
// dialog's own event loop) is not stacked.
bool g_showing = false;

void showError(const QString &command, const std::exception &error)
{
    if (g_showing)
        return;
    g_showing = true;
    Dialogs::error(CommandErrorText(command, error));
    g_showing = false;
}

} // namespace

QString CommandErrorText(const QString &command, const std::exception &error)
{
    QString text;
    if (const auto *db = dynamic_cast<const db::DbError *>(&error))
        text = db->message();
    else
        text = QString::fromUtf8(error.what());
    return QStringLiteral("Error in ") + command + QStringLiteral("\n\n") + text;
}

bool RunCommand(const QString &command, const std::function<void()> &body)
{
    try {
        body();
        return true;
    } catch (const db::Abort &) {
        return false;
    } catch (const std::exception &e) {
        showError(command, e);
        return false;
    }
}

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

QString GuardedApplication::commandName(QObject *receiver)
{
    if (auto *menu = qobject_cast<QMenu *>(receiver))
        if (QAction *a = menu->activeAction(); a && !a->objectName().isEmpty())
            return a->objectName();
    for (QObject *o = receiver; o; o = o->parent())
        if (!o->objectName().isEmpty() && !o->objectName().startsWith(QLatin1String("qt_")))
            return o->objectName();
    return receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QString();
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const db::Abort &) {
    } catch (const std::exception &e) {
        showError(commandName(receiver), e);
    } catch (...) {
        showError(commandName(receiver), std::runtime_error("unknown error"));
    }
    return false;
}
