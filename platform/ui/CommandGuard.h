#pragma once

#include <QApplication>
#include <QString>

#include <QObject>

#include <exception>
#include <functional>
#include <type_traits>

// The one boundary between a user command and the data layer. A command (a
// menu or popup item, a tool button, a drop, an edit that posts) runs through
// RunCommand; an error that leaves it is shown in an error dialog as
// "Error in <command>" with the engine's text, after the transaction that
// failed has rolled back. A silent refusal (db::Abort) has already been told
// and shows nothing.
//
// Returns false when the command ended with an error.
bool RunCommand(const QString &command, const std::function<void()> &body);

// A command of a control (a menu or popup item, a shortcut, a tool or push
// button), however it was set off: a click, a key, or a trigger from code (a
// timer, a handler calling another command). The text typed into a cell of
// the sender's window is taken first, as for a click; a text refused there
// has shown its message, and the command does not run (false). An error is
// told under the command's name, or the sender's when it has none.
bool RunControlCommand(const QObject *sender, const QString &command,
                       const std::function<void()> &body);

// Connects a control's signal to a command that runs through
// RunControlCommand. The handler is a member of the context or a callable,
// with or without the signal's checked state.
template <typename Sender, typename Signal, typename Context, typename Handler>
QMetaObject::Connection ConnectCommand(Sender *sender, Signal signal, Context *context,
                                       Handler handler)
{
    return QObject::connect(sender, signal, context, [sender, context, handler] {
        RunControlCommand(sender, QString(), [&] {
            if constexpr (std::is_member_function_pointer_v<Handler>) {
                if constexpr (std::is_invocable_v<Handler, Context *>)
                    (context->*handler)();
                else
                    (context->*handler)(sender->isChecked());
            } else if constexpr (std::is_invocable_v<Handler>) {
                handler();
            } else {
                handler(sender->isChecked());
            }
        });
    });
}

template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection ConnectCommand(Sender *sender, Signal signal, Handler handler)
{
    return ConnectCommand(sender, signal, sender, handler);
}

// The text shown for an error that left a command.
QString CommandErrorText(const QString &command, const std::exception &error);

// The net under the event loop: an exception that leaves an event handler
// (a command connected without the guard, a paint, a timer) is shown like a
// command's error and the loop goes on; nothing reaches std::terminate. An
// error of an event the user did not cause (a paint, a model's data read
// while painting, a layout, a timer) is shown once, after the event, and not
// again until the user acts (a click, a key, the wheel); meanwhile a widget
// whose painting failed stays blank, so the repaint after the message does not
// bring the message back.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // The name a caught error is reported under: the object the event was
    // for, or the menu item that was active in it.
    static QString commandName(QObject *receiver);
};
