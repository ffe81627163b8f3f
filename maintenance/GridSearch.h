#pragma once

// A find function for string grids and the layout of the find panel above a
// grid (an edit box and a find button).

#include <QSet>
#include <QString>

class QWidget;
class StringGrid;

// Searches the text (letter case ignored, anywhere in a cell) in the given
// columns, from the cell after the current one, row by row, wrapping to the
// first data row; the first match becomes the current cell. A miss shows
// "Текстът "<text>" липсва!" when reportMiss is set.
void FindInGrid(const QString &text, StringGrid *grid, const QSet<int> &columns, bool reportMiss);

// Sizes and places the edit box and the buttons of a find panel from the
// font of the form that owns it.
void LayoutFindPanel(QWidget *panel);
