#pragma once

// A table of a preview as tab-separated text lines, for the text window.

#include <QStringList>

#include "core/DclDjb.h"

class StringGrid;

// Appends one line per grid row (row 0 the headers): the texts of the printed
// columns separated by tabs, an empty cell as "xxxx". ColPrint is lengthened
// to the column count with entries 0.
void GridToLines(const StringGrid &grid, ArManyYesCols &colPrint, QStringList &lines);
