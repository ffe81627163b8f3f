#pragma once

// What the user does with the ration matrix, without the window: the switch
// between the as-fed and the dry-matter view (texts only), a column's change
// of unit, and the edit of one value with its refusals and its effect on the
// row's other values. Messages go through Dialogs.

#include <QList>
#include <QString>

class RationMatrix;

enum MatrixView { MatrixAsFed = 0, MatrixDryMatter = 1 };

// The columns of the dry-matter and the moisture indicators (-1 when absent).
struct MatrixKeyColumns {
    int suho = -1;
    int wlaga = -1;
};
MatrixKeyColumns MatrixKeyColumnsOf(const RationMatrix &m, qint32 suhoCode, qint32 wlagaCode);

// Rewrites the texts of every row for the view now chosen; the value objects
// stay. Nothing happens without both the dry-matter and the moisture column.
// False when nothing was done.
bool SwitchMatrixView(RationMatrix &m, int view, const MatrixKeyColumns &keys);

// Gives a column another unit of the same kind: precision, texts and values
// converted. False (nothing changed) for the same unit or another kind.
bool ChangeMatrixColumnUnit(RationMatrix &m, int col, int newDim);

// Whether a cell may be edited: false with nothing shown for the dry-matter
// column in the dry-matter view, false with the information for a row that
// stands for a stored base ration or concentrate.
bool MayEditMatrixCell(const RationMatrix &m, int col, int row, int view,
                       const MatrixKeyColumns &keys);

// Applies the typed text of a cell; false (message shown, nothing changed)
// when the value is refused and the edit must stay open.
bool AcceptMatrixCell(RationMatrix &m, int col, int row, const QString &typed,
                      const QString &oldText, int view, const MatrixKeyColumns &keys);

// One indicator row of the local edit of an ingredient's values.
struct LocalHrStRow {
    qint32 code = 0;
    int order = 0;
    int dim = 0;
    int prec = 0;
    QString value; // as text; empty: no value
};

// The rows the nutritive-value dialog gets for a matrix row: one per data
// column, with the column's unit and precision and the cell's text.
QList<LocalHrStRow> LocalHrStRows(const RationMatrix &m, int row);

// Puts the values the dialog accepted into the matrix row. dialogView and
// matrixView: MatrixAsFed or MatrixDryMatter. Nothing changes without the
// moisture and dry-matter rows or with a dry matter of 0; true when the row
// was written.
bool ApplyLocalHrSt(RationMatrix &m, int row, const QList<LocalHrStRow> &rows, int dialogView,
                    int matrixView, const MatrixKeyColumns &keys, qint32 suhoCode,
                    qint32 wlagaCode);
