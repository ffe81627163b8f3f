#pragma once

#include <QDialog>

#include "ingredients/SManyPrpModel.h"

class DBNavigator;
class QAbstractTableModel;
class QComboBox;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QTableView;
class TWidthPrintForm;

// "ХАРАКТЕРИСТИКИ НА СУРОВИНИТЕ": the properties of a group's ingredients
// in one grid with the setters of one row and of all rows;
// "Запис" writes them back. The components of a composite row are listed
// under the grid. Shown modally over SManyPrpModel.
class TSManyPrpForm : public QDialog {
    Q_OBJECT
public:
    explicit TSManyPrpForm(QWidget *parent = nullptr);
    ~TSManyPrpForm() override;

    bool AddIngredient(int code) { return m_model.AddIngredient(code); }
    int AddIngredients(const QList<int> &codes) { return m_model.AddIngredients(codes); }
    int RowsCount() const { return int(m_model.Rows.size()); }
    void FormShow();

    void NSaveClick();
    void NExitClick() { reject(); }
    void NPrintClick();
    void PrintPreview1Click();
    // Puts the grid as shown, the caption and the notes into a printout.
    void FillPrint(TWidthPrintForm &form);
    // Sets the check marks, captions and visibility of the popups' items by
    // the current row.
    void VidPopupPopup();
    void EachPopupPopup();
    // Orders the grid by a column's title (again: the other direction).
    void SPropDBGridTitleClick(int column);
    // The panel under the grid follows the current row: its read-only note
    // and its components.
    void SPropTableAfterScroll();
    // "Търси": the next ingredient whose name holds the text of COFind.
    void BOFindClick();
    // The popup of the current cell, or none.
    QMenu *CurrentPopup() const;

    SManyPrpModel &Model() { return m_model; }
    int CurrentRow() const;
    // The column of the current cell: 5 "Точност", 6 "Точн.в конц.".
    int CurrentCol() const;
    // Makes a row and column current.
    void GoTo(int row, int column);
    // Marks rows as the user does by selecting several rows.
    void MarkRows(const QList<int> &rows);

    QMenuBar *MainMenu;
    QWidget *FOPanel;
    DBNavigator *SPropDBNavi;
    QComboBox *COFind;
    QTableView *SPropDBGrid;
    QWidget *ROnlyPanel;
    DBNavigator *KompDBNavi;
    QPlainTextEdit *InfoDBMemo;
    QTableView *POsnKncDBGrid;
    QPlainTextEdit *NoteDBMemo;
    QMenu *VidPopup;
    QMenu *EachPopup;
    QMenu *PlusMinusPopup;

protected:
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void changed();
    void takeNote();
    void print(bool preview);
    void refreshView();
    SManyPrpModel m_model;
    QAbstractTableModel *m_view = nullptr;
    QAbstractTableModel *m_kompView = nullptr;
    int m_noteRow = -1;
    bool m_resetting = false;
};
