#include "platform/ui/CommandGuard.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "platform/db/DbError.h"
#include "platform/db/FailureText.h"
#include "platform/ui/CellEditEnding.h"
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

QString errorDetail(const std::exception &error)
{
    if (const auto *db = dynamic_cast<const db::DbError *>(&error))
        return db::FailureText(db->message());
    return QString::fromUtf8(error.what());
}

// An error from an event the user did not cause (a paint, a model's data
// read while painting, a timer) comes back with every repaint, and the repaint
// after its message would throw again. It is shown once; until the user acts
// again such errors are not shown, and a widget whose painting failed is left
// blank instead of being painted.
bool g_quiet = false;
QList<QPointer<QWidget>> g_blank;

bool userActs(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        return true;
    default:
        return false;
    }
}

bool isBlank(QObject *receiver)
{
    for (const QPointer<QWidget> &w : std::as_const(g_blank))
        if (w == receiver)
            return true;
    return false;
}

// The user acts on the program (not on a message being shown): errors are
// shown again and blank widgets paint again.
void userActed(QObject *receiver)
{
    if (g_showing)
        return;
    if (auto *w = qobject_cast<QWidget *>(receiver); w && qobject_cast<QMessageBox *>(w->window()))
        return;
    g_quiet = false;
    const QList<QPointer<QWidget>> blank = std::exchange(g_blank, {});
    for (const QPointer<QWidget> &w : blank)
        if (w)
            w->update();
}

// A message out of a paint waits for the event loop: no dialog runs inside
// a paint event.
void showLater(const QString &text)
{
    QMetaObject::invokeMethod(
        qApp,
        [text] {
            if (g_showing)
                return;
            g_showing = true;
            Dialogs::error(text);
            g_showing = false;
        },
        Qt::QueuedConnection);
}

// Events that come from the program itself, not from what the user does.
bool passive(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::LayoutRequest:
    case QEvent::Resize:
    case QEvent::Timer:
        return true;
    default:
        return false;
    }
}

} // namespace

QString CommandErrorText(const QString &command, const std::exception &error)
{
    return QStringLiteral("Error in ") + command + QStringLiteral("\n\n") + errorDetail(error);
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

bool RunControlCommand(const QObject *sender, const QString &command,
                       const std::function<void()> &body)
{
    const QString name = command.isEmpty()
                             ? GuardedApplication::commandName(const_cast<QObject *>(sender))
                             : command;
    bool taken = true;
    if (!RunCommand(name, [&] { taken = CellEditEnding::endBeforeCommand(sender); }) || !taken)
        return false;
    return RunCommand(name, body);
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
    const bool acts = userActs(event);
    if (acts)
        userActed(receiver);
    const bool paint = event->type() == QEvent::Paint;
    if (paint && !g_blank.isEmpty() && isBlank(receiver))
        return true;
    auto caught = [&](const std::exception &e) {
        if (!passive(event)) {
            showError(commandName(receiver), e);
            return;
        }
        if (paint)
            if (auto *w = qobject_cast<QWidget *>(receiver); w && !isBlank(w))
                g_blank << w;
        if (g_quiet)
            return;
        g_quiet = true;
        showLater(CommandErrorText(commandName(receiver), e));
    };
    try {
        return QApplication::notify(receiver, event);
    } catch (const db::Abort &) {
    } catch (const std::exception &e) {
        caught(e);
    } catch (...) {
        caught(std::runtime_error("unknown error"));
    }
    return false;
}
