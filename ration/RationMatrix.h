#pragma once

// The ration matrix: the nutritive values the open ration computes with, one
// row per ingredient of the ration, one column per indicator of the
// catalogue. Every data cell holds a value object (TReal: the as-fed value in
// the column's unit) and, in a separate text layer, the text the matrix window
// shows (as fed or per kg of dry matter). Only edits of values change the
// objects; a switch of view changes the texts alone.
//
// Indexes are those of the matrix window's grid: row 0 and column 0 are the
// fixed header row and column (ingredient names, indicator designations);
// data rows are 1..dataRowCount(), data columns 1..dataColCount().
//
// The matrix owns every row (TIntShort), column (TNaDiPrec) and cell object.
// The loading of a ration builds the columns from the indicator catalogue and
// puts each ingredient in as a row; the recalculation, the balancing and the
// saving read the cells through value()/GetSpValue; SaveLocalHrSt and
// LoadLocalHrSt keep them in the per-ration files.

#include "core/DclDjb.h"

#include <QString>

#include <memory>
#include <vector>

class RationMatrix {
public:
    RationMatrix() = default;
    RationMatrix(const RationMatrix &) = delete;
    RationMatrix &operator=(const RationMatrix &) = delete;

    // ---- shape
    int dataColCount() const { return int(m_cols.size()); }
    int dataRowCount() const { return int(m_rows.size()); }
    // Grid counts with the fixed row and column. The grid keeps one empty row
    // below the header while the ration has no ingredient.
    int colCount() const { return dataColCount() + 1; }
    int rowCount() const { return dataRowCount() + 1; }
    int gridRowCount() const { return std::max(2, rowCount()); }

    // Removes every row, column and cell.
    void clear();
    // Removes the rows (and their cells); the columns stay.
    void clearRows();

    // Appends an indicator column; every existing row gets the value 0 with
    // the text "0". Returns its column index.
    int addColumn(qint32 pkztCode, std::unique_ptr<TNaDiPrec> col, const QString &ozn);
    // Appends an ingredient row with zero values and empty texts. Returns its
    // row index.
    int addRow(qint32 srvnCode, std::unique_ptr<TIntShort> row, const QString &name);
    // Removes a data row; the rows below move up.
    void removeRow(int row);
    // Moves a data row or column to another data position (a drag in the grid).
    void moveRow(int from, int to);
    void moveColumn(int from, int to);

    // ---- look-up by code; -1 when the matrix has no such row or column
    int colOf(qint32 pkztCode) const;
    int rowOf(qint32 srvnCode) const;
    qint32 colCode(int col) const { return m_cols.at(size_t(col - 1)).code; }
    qint32 rowCode(int row) const { return m_rows.at(size_t(row - 1)).code; }

    // ---- rows and columns
    TNaDiPrec &column(int col) { return *m_cols.at(size_t(col - 1)).obj; }
    const TNaDiPrec &column(int col) const { return *m_cols.at(size_t(col - 1)).obj; }
    TIntShort &row(int row) { return *m_rows.at(size_t(row - 1)).obj; }
    const TIntShort &row(int row) const { return *m_rows.at(size_t(row - 1)).obj; }
    // Header texts: the indicator's designation, the ingredient's name.
    const QString &colTitle(int col) const { return m_cols.at(size_t(col - 1)).title; }
    void setColTitle(int col, const QString &t) { m_cols.at(size_t(col - 1)).title = t; }
    const QString &rowTitle(int row) const { return m_rows.at(size_t(row - 1)).title; }
    void setRowTitle(int row, const QString &t) { m_rows.at(size_t(row - 1)).title = t; }

    // ---- cells (col, row), both data indexes
    TReal &cell(int col, int row) { return m_rows.at(size_t(row - 1)).cells.at(size_t(col - 1)); }
    const TReal &cell(int col, int row) const
    {
        return m_rows.at(size_t(row - 1)).cells.at(size_t(col - 1));
    }
    double value(int col, int row) const { return cell(col, row).Value; }
    void setValue(int col, int row, double v) { cell(col, row).Value = v; }
    const QString &text(int col, int row) const
    {
        return m_rows.at(size_t(row - 1)).texts.at(size_t(col - 1));
    }
    void setText(int col, int row, const QString &t)
    {
        m_rows.at(size_t(row - 1)).texts.at(size_t(col - 1)) = t;
    }
    // Sets the value and its text at the column's precision.
    void setValueAndText(int col, int row, double v);

    // The value of an ingredient's indicator by codes; found is false (and
    // the value 0) when the matrix has no such row or column.
    double valueByCode(qint32 srvnCode, qint32 pkztCode, bool *found = nullptr) const;

    // The balancing's look-up of one cell by codes given as decimal texts.
    // Without the row or the column: 0, both flags false, zeroOrMissing.
    // A cell whose text holds no digit 1..9 gives 0 and zeroOrMissing.
    void GetSpValue(const QString &pkztCode, const QString &srvnCode, double &value, bool &isMe,
                    bool &isMicro, bool &zeroOrMissing) const;

    // ---- state of the matrix window
    // A value was changed while the window was shown.
    bool Changed = false;
    // Values local to the ration are in the matrix (status "Локално за дажбата").
    bool LocalValues = false;
    QString statusText() const;

private:
    struct Col {
        qint32 code = 0;
        std::unique_ptr<TNaDiPrec> obj;
        QString title;
    };
    struct Row {
        qint32 code = 0;
        std::unique_ptr<TIntShort> obj;
        QString title;
        std::vector<TReal> cells;
        std::vector<QString> texts;
    };
    std::vector<Col> m_cols;
    std::vector<Row> m_rows;
};
