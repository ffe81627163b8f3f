#pragma once

// The nutritive values of a group of ingredients as one matrix: a row per
// ingredient, a column per catalogue indicator, every value as text in the
// column's measure and precision. Filling repairs each ingredient's moisture
// and dry matter as the data module does; the view switch re-expresses the
// rows as fed or per kg of dry matter; typed values follow the dry-matter
// rules; the changed rows go back to DHrSt.DB in one transaction. Rows and
// columns sort and move with their list entries. No widget: TSrPkForm shows
// it.
//
// Row 0 and column 0 are the fixed row and column of the grid: cell (c, 0)
// holds the designation of column c, cell (0, r) the name of row r.

#include <QHash>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

#include "core/DclDjb.h"
#include "ingredients/HrStRules.h"

// What the caller knows of an ingredient node of the group.
struct SrPkSource {
    qint32 Code = 0;
    // The ingredient is in the open ration (or stands for it).
    bool InRation = false;
};

// The class of a row for the sort by the first two indicators.
struct SrPkRatio {
    double First = 0.0;
    double Second = 0.0;
    quint8 Class = 0; // 0 both non-zero, 1 first 0, 2 second 0, 3 both 0
    double Ratio = 0.0;
};

class SrPkModel : public QObject {
    Q_OBJECT
public:
    explicit SrPkModel(QObject *parent = nullptr);
    ~SrPkModel() override;

    // 0 catalogue mode, 1 ration mode.
    quint8 TableMode = 0;
    // The view of the values (CSuhoAll).
    int View = ViewAsFed;
    // The text of the cell whose edit is under way.
    QString EditOldText;
    // The direction of the value sorts.
    bool Descending = true;

    // Parallel to the grid's columns and rows; entry 0 belongs to the fixed
    // column (row) and has no object.
    TStringList PkztCols;
    TStringList SrvnRows;

    int ColCount() const { return PkztCols.count(); }
    int RowCount() const { return SrvnRows.count(); }
    int DataCols() const { return ColCount() - 1; }
    int DataRows() const { return RowCount() - 1; }
    TNaDiPrec *Col(int c) const;
    TIntShort *Row(int r) const;
    qint32 ColCode(int c) const { return PkztCols.string(c).toInt(); }
    qint32 RowCode(int r) const { return SrvnRows.string(r).toInt(); }
    // The column of an indicator (the row of an ingredient), -1 when none.
    int ColOf(qint32 code) const;
    int RowOf(qint32 code) const;
    // The moisture and dry-matter columns, -1 when the catalogue lacks them.
    int WlagaCol() const { return ColOf(m_wlaga > 0 ? m_wlaga : -1); }
    int SuhoCol() const { return ColOf(m_suho > 0 ? m_suho : -1); }

    QString Cell(int c, int r) const { return m_cells.at(r).at(c).text; }
    void SetCell(int c, int r, const QString &text);
    bool Edited(int c, int r) const { return m_cells.at(r).at(c).edited; }
    bool AnyChanged() const;

    // ---- filling
    // The columns from the catalogue in its order; in ration mode the
    // indicators of the open ration are marked 0.
    void FillColumns(const QSet<qint32> &rationIndicators = {});
    // A row per ingredient found in DSrvn, each filled from its stored values
    // with the moisture and dry-matter repairs, in one transaction.
    void FillRows(const QList<SrPkSource> &sources);
    // Re-reads one ingredient's values into its row in the current view;
    // the row's changed flag and edited marks stay.
    void ReloadSrvnRow(int row);
    // Re-expresses every row in the view; nothing happens without a moisture
    // or a dry-matter column.
    void CSuhoAllChange(int newView);

    // ---- moving (the grid's drags and the sorts)
    void MoveRow(int from, int to);
    void MoveCol(int from, int to);

    // ---- editing
    bool Editing() const { return m_editCol > 0; }
    int EditCol() const { return m_editCol; }
    int EditRow() const { return m_editRow; }
    // Begins an edit of the cell; false (with its message) when refused or
    // not allowed.
    bool StartCellEdit(int c, int r);
    // Ends the edit under way with the typed text; false keeps it open: the
    // cell keeps its old text and EditText() is the refused text, cleaned of
    // blanks, for the editor.
    bool FinishCellEdit(const QString &typed);
    // Ends the edit under way without taking the typed text.
    void CancelCellEdit();
    QString EditText() const { return m_editText; }
    // Divides (multiply false) or multiplies by 10 the values of the cells
    // of the rectangle (grid columns and rows); false when nothing changed.
    bool Del10Click(const QRect &cells, bool multiply);
    // Writes every changed row to DHrSt.DB in one transaction; throws the
    // data layer's error with nothing written.
    void NSaveClick();
    // The closing question, after the edit under way is taken; false while
    // that edit is refused.
    bool FormClose();
    // Copies the catalogue's standard terms onto the marked rows (only those
    // of marked columns' dependents when onlyMarkedCols), after the question;
    // a copy that would make an ingredient's terms circular writes nothing.
    bool CopyStandardTerms(bool onlyMarkedCols);

    // ---- marks
    void ToggleRowMarks(int top, int bottom);
    void ToggleColMarks(int left, int right);
    void SetRowMarks(int mark);
    void SetColMarks(int mark);
    // Ration mode: a row not in the ration toggles between -1 and 1.
    void ToggleChoice(int row);
    QList<qint32> ChosenCodes() const;

    // ---- find: the row (column) after from whose name holds the text, in
    // capitals, wrapping round; -1 when none.
    int FindRow(const QString &text, int from) const;
    int FindCol(const QString &text, int from) const;

    // ---- sorting
    SrPkRatio RowRatioClass(int row) const;
    // "По първи показател", "По първите два показателя": false (with the
    // message) when refused in the dry-matter view.
    bool NSortClick();
    bool NDoubleSortClick();
    void NSDBSortClick();
    void NSRcpSortClick();
    void NPDBSortClick();
    void NPRcpSortClick();
    // Either direction item swaps the direction.
    void NNizhClick() { Descending = !Descending; }
    void NVyzhClick() { Descending = !Descending; }

    // ---- printing: row 0 the designations, row 1 the measures, then one row
    // per printed ingredient.
    QList<QStringList> PrintRows() const;

Q_SIGNALS:
    // Cells, rows or columns changed: the grid shows them again.
    void cellsChanged();

private:
    struct GridCell {
        QString text;
        bool edited = false;
        // The number the text stands for, unrounded: what is saved, and what
        // a rescaling of the row starts from.
        double value = 0.0;
    };
    using GridRow = QVector<GridCell>;

    void clear();
    void addRow(qint32 code, const QString &name, TIntShort *row);
    // Writes the values of an ingredient into row r, as fed or (dmView) per
    // kg of dry matter, repairing its moisture and dry matter first.
    void fillRow(int r, bool dmView);
    void markEdited(int c, int r) { m_cells[r][c].edited = true; }
    double sortValue(int c, int r) const;
    bool refusedInDmView(int columns) const;
    template <typename Pass> void insertionSort(Pass pass);
    template <typename OrderOf> void restoreOrder(int count, OrderOf orderOf, bool rows);

    std::vector<std::unique_ptr<TObject>> m_objects;
    QVector<GridRow> m_cells;
    qint32 m_wlaga = 0;
    qint32 m_suho = 0;
    int m_editCol = 0;
    int m_editRow = 0;
    QString m_editText;
    // Per ingredient: its values are stored per kg of dry matter.
    QHash<qint32, bool> m_storedPerDm;
};

// The message that refuses the value sorts by moisture or dry matter in the
// dry-matter view.
extern const char *const SrPkSortDmText;
