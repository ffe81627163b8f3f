#pragma once

#include <QAbstractItemDelegate>
#include <QKeyEvent>

#include <optional>

// The end of a cell edit that a key asks for: Enter takes the text, Tab and
// Backtab take it and move on; any other key ends nothing. The grids' cell
// delegates take the text themselves on these keys, so that a refused text
// keeps its editor open.
inline std::optional<QAbstractItemDelegate::EndEditHint> EditEndingKey(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return std::nullopt;
    switch (static_cast<const QKeyEvent *>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QAbstractItemDelegate::SubmitModelCache;
    case Qt::Key_Tab:
        return QAbstractItemDelegate::EditNextItem;
    case Qt::Key_Backtab:
        return QAbstractItemDelegate::EditPreviousItem;
    default:
        return std::nullopt;
    }
}

// Enter pressed on a browsing cell, without Ctrl, Alt or Shift: a grid opens
// the cell's editor on it, as on F2, so that the key never falls through to
// a button of the window (a dialog presses its first button on an Enter that
// no widget took).
inline bool OpensCellEditor(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
