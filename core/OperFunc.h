#pragma once

// The formula palette: a modeless window beside the norm and ration editors
// that lists what a formula may contain (the norm parameters with their
// designations and units, the functions and the operations). A double click
// on a function or a parameter puts its name into the formula edit that had
// the focus last, at its cursor. Closing the window only hides it.

#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class DBGrid;
class DBNavigator;
class QAction;
class QFrame;
class QLabel;

class StringGrid;
class TableDataLink;
namespace db {
class Table;
}

// The rows of the function grid (name, syntax, description) and of the
// operation grid (operation, syntax, rank, description).
const QList<QStringList> &OperFuncFunctions();
const QList<QStringList> &OperFuncOperations();

class TOperFuncForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TOperFuncForm(QWidget *parent = nullptr);
    ~TOperFuncForm() override;

    // "Параметри, операции, функции" of an editor: shows the window and gives
    // it the focus.
    void showPalette();

    // The formula edit that receives the names; by default the line edit
    // outside this window that had the focus last.
    void setTarget(QLineEdit *edit);
    QLineEdit *target() const { return m_target; }
    // Puts text into the target edit at its cursor; false without a target.
    bool insertIntoFormula(const QString &text);
    // Double click on a row of the function grid / the parameter grid.
    void FuncGridDblClick(int row);
    void ParamDBGridDblClick();

    db::Table &paramTable() { return *m_table; }

    QFrame *ParamHead = nullptr; // "ПАРАМЕТРИ, ОПРЕДЕЛЯЩИ НОРМИТЕ" with the navigator
    QLabel *FuncHead = nullptr;  // "ФУНКЦИИ"
    QLabel *OperHead = nullptr;  // "ОПЕРАЦИИ"
    QLabel *LParam = nullptr;
    DBNavigator *ParamDBNavi = nullptr;
    DBGrid *ParamDBGrid = nullptr;
    StringGrid *FuncGrid = nullptr;
    StringGrid *OperGrid = nullptr;
    QAction *NPrint = nullptr;
    QAction *NExit = nullptr;

    // "Преглед и печат": the printing of the three tables, set by the program
    // that has the generic preview; nothing when empty.
    static std::function<void(TOperFuncForm &)> printer;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void calcFields(db::Table &t);
    void fillTextGrids();
    // Gives an empty parameter table the catalogue's parameters.
    void fillFromCatalogueWhenEmpty();
    // Takes the screen font and lays the grids and headings out for it.
    void layoutPalette();
    void centreOnScreen();

    std::unique_ptr<db::Table> m_table;
    TableDataLink *m_link = nullptr;
    QPointer<QLineEdit> m_target;
    bool m_placed = false;
};

// The palette of the open editor; null while none is open.
extern TOperFuncForm *OperFuncForm;
