#pragma once

// A text typed into a grid's cell is taken before anything else of its window
// acts: a push button, a tool button, a navigator button, another grid, the
// grid's own titles, a menu command or a shortcut. Controls that take no
// focus (tool buttons, navigators, menus) end no edit by a focus change, so
// the ending is done here, once for every window. A refused text shows its
// message once, keeps its editor open with the text, and the action does not
// run. A message box or another window taking the focus ends nothing.

#include <functional>

class DBNavigator;
class QAbstractItemView;
class QObject;
class QWidget;

// A grid whose cell editor may hold typed text.
class PendingCellEdit {
public:
    virtual ~PendingCellEdit() = default;
    // A cell editor is open.
    virtual bool hasPendingCellEdit() const = 0;
    // Takes the editor's text into its cell and closes the editor; false
    // when the text was refused (its message shown, the editor kept open
    // with the text and the focus).
    virtual bool endPendingCellEdit() = 0;
    // Whether the control acts on the grid's own cells and ends their edit
    // itself (a click on a cell, the grid's scroll bars, the navigator of the
    // grid's table).
    virtual bool handlesOwnEnding(const QWidget *actor) const = 0;
};

namespace CellEditEnding {

// Installs the watch over the application's windows; once, however often it
// is called. Every grid calls it when it is created.
void install();

// Ends the open cell edits of the grids of a window, but those that handle
// the actor themselves. False when a typed text was refused.
bool endInWindow(QWidget *window, const QWidget *actor = nullptr);

// A command of a control is about to run, however it was set off (a click, a
// key, a shortcut, a trigger from code): the typed text of the cells of the
// sender's window is taken first (of the active window when the sender
// belongs to none). False when a text was refused; its message was shown and
// the command does not run. Nothing is done while an ending is under way.
bool endBeforeCommand(const QObject *sender);

// A refused text was told while the focus went to a control: the click that
// sent it there, now under way, does not reach the control.
void holdBack(QWidget *control);

// Which controls of a grid end its edit themselves: its cells and scroll
// bars do, its titles do not (a click there, a sort or a width dragged,
// takes the typed text first); of the navigators only the grid's own, as
// ownNavigator tells, which post, move and cancel the row themselves.
bool gridHandlesOwnEnding(const QAbstractItemView *grid, const QWidget *actor,
                          const std::function<bool(const DBNavigator *)> &ownNavigator);

} // namespace CellEditEnding
