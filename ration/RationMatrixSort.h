#pragma once

// Finding, sorting and printing the ration matrix, without the window. All of
// these move whole rows or columns of the matrix (texts, value objects and the
// row or column objects together) and change no value.

#include <QList>
#include <QString>
#include <QStringList>

class RationMatrix;
struct MatrixKeyColumns;

// The next data row (column) after `current` whose ingredient name (whose
// designation or indicator name) holds `text`, ignoring case; the search
// wraps and tests `current` last. -1 when nothing matches or the matrix has
// no data row (column). `current` below 1 starts at the first.
int FindMatrixRow(const RationMatrix &m, const QString &text, int current);
int FindMatrixColumn(const RationMatrix &m, const QString &text, int current);

enum class SortDirection { Descending, Ascending };

// Sorts the rows by the first data column. Rows with equal values end in the
// reverse of their previous order, so that the same sort twice restores them.
void SortMatrixRowsByFirst(RationMatrix &m, SortDirection dir);
// Sorts the rows by the ratio of the first to the second data column, in four
// groups whatever the direction: first value only, both values (by the ratio),
// neither (in their previous order), second value only (against the
// direction).
void SortMatrixRowsByRatio(RationMatrix &m, SortDirection dir);
// Whether a sort by the first `columns` data columns is refused: in the
// dry-matter view the moisture and dry-matter columns cannot be sort keys.
bool MatrixSortRefused(const RationMatrix &m, int columns, int view, const MatrixKeyColumns &keys);
// The text of the refusal.
QString MatrixSortRefusedText();
// Puts the rows (columns) back in their order in the ration (their Order).
void SortMatrixRowsByOrder(RationMatrix &m);
void SortMatrixColumnsByOrder(RationMatrix &m);
// Brings the ration's indicators (Mark not negative) before the others; each
// group keeps its order.
void SortMatrixColumnsByMark(RationMatrix &m);

// The printed table: row 0 the designations, row 1 the units' names, then one
// row per ingredient with the values that are not zero; column 0 the names,
// then the ration's indicators in the matrix's order.
QList<QStringList> MatrixPrintRows(const RationMatrix &m);
