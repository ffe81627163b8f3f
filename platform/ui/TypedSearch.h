#pragma once

class QAbstractItemView;

// Typed keys in a grid that is not being edited go to the cell they are
// typed into (when it opens an editor on a key) or nowhere: never to the item
// view's search for a row that starts with them, which moves the cursor.
// For item views of the program that are not DBGrid or StringGrid (those
// switch the search off themselves).
void SwitchOffTypedSearch(QAbstractItemView *view);
