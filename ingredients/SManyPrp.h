#pragma once

#include <QDialog>

#include "ingredients/SManyPrpModel.h"

class QAbstractTableModel;
class QMenuBar;
class QPlainTextEdit;
class QTableView;

// "ХАРАКТЕРИСТИКИ НА СУРОВИНИТЕ": the properties of a group's ingredients
// in one grid with the setters of one row and of all rows; "Запис" writes
// them back. Shown modally over SManyPrpModel.
class TSManyPrpForm : public QDialog {
    Q_OBJECT
public:
    explicit TSManyPrpForm(QWidget *parent = nullptr);

    bool AddIngredient(int code) { return m_model.AddIngredient(code); }
    int RowsCount() const { return int(m_model.Rows.size()); }
    void FormShow();

    void NSaveClick();
    void NExitClick() { reject(); }
    void NPrintClick();
    void PrintPreview1Click();

    SManyPrpModel &Model() { return m_model; }
    int CurrentRow() const;
    // The column of the current cell: 5 "Точност", 6 "Точн.в конц.".
    int CurrentCol() const;

    QMenuBar *MainMenu;
    QTableView *SPropDBGrid;
    QPlainTextEdit *InfoDBMemo;
    QPlainTextEdit *NoteDBMemo;

protected:
    void reject() override;

private:
    void changed();
    void takeNote();
    void print(bool preview);
    SManyPrpModel m_model;
    QAbstractTableModel *m_view = nullptr;
    int m_noteRow = -1;
};
