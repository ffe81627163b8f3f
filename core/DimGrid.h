#pragma once

class StringGrid;

// Fits the row heights and column widths of a string grid to its texts and
// gives the size the whole grid needs.
void FitStringGrid(StringGrid *Grid, int &TotalWidth, int &TotalHeight);
