#pragma once

// The ration matrix window: the open ration's ingredients by the indicators
// of the catalogue, shown as fed or on dry matter, with the unit of a column,
// the edit of one value and the moving of rows and columns. It shows the
// session's RationMatrix and changes it only through the matrix rules.

#include <QDate>
#include <QDialog>

#include "ration/RationMatrixRules.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class StringGrid;
class RationMatrix;

class TSPDjbForm : public QDialog {
    Q_OBJECT
public:
    TSPDjbForm(QWidget *parent, RationMatrix *matrix);
    ~TSPDjbForm() override;

    RationMatrix *matrix() const { return m_matrix; }
    // Copies the matrix (titles, texts, status) into the grid.
    void refresh();
    // The view list's choice: MatrixAsFed or MatrixDryMatter.
    int view() const;
    void setView(int view);

    // What the user does, by grid cell (the fixed row and column are 0).
    void CSuhoAllChange();
    bool startEdit(int col, int row);
    // Ends the edit with the typed text; false while the value is refused.
    bool finishEdit(const QString &text);
    // Ends the edit of a cell without taking its text.
    void cancelEdit();
    bool editing() const { return m_editCol > 0; }
    void chooseUnit(int dim);
    // The local edit of the current row's values in the nutritive-value dialog.
    void NEditHrStClick();

    // Find panel: the next ingredient row or indicator column whose name holds
    // the text of CFind.
    void FindSrvnClick();
    void FindPkztClick();
    // "Сортиране на суровините": by the first column (1), by the ratio of the
    // first two (2), by their order in the ration (0).
    void SortSrvn(int by);
    void SortDirectionClick(QAction *chosen);
    // "Сортиране на показателите": by their order in the ration, the ration's first.
    void SortPkztByOrder();
    void SortPkztInRation();
    // "Печат" (print) and "PrintPreview" (preview) of the ration's indicators.
    void PrintMatrix(bool preview);

    QString DjbName;
    QDate DjbDate;
    QString EditOldText;

    StringGrid *SPGrid = nullptr;
    QComboBox *CSuhoAll = nullptr;
    QLabel *EditLabel = nullptr;
    QLabel *Panel1 = nullptr;
    QMenuBar *MainMenu = nullptr;
    QAction *NExit = nullptr;
    QMenu *NSortSrvn = nullptr; // "Сортиране на суровините"
    QAction *NSortFirst = nullptr, *NSortTwo = nullptr, *NSortOrder = nullptr;
    QAction *NDescending = nullptr, *NAscending = nullptr;
    QMenu *NSortPkzt = nullptr; // "Сортиране на показателите"
    QAction *NPkztOrder = nullptr, *NPkztInRation = nullptr;
    QAction *NPrint = nullptr, *NPrintPreview = nullptr;
    QFrame *FindPanel = nullptr;
    QComboBox *CFind = nullptr;
    QPushButton *BFindSrvn = nullptr; // "Суровина"
    QPushButton *BFindPkzt = nullptr; // "Показател"
    QMenu *SPPopup = nullptr;
    QAction *NPkzt = nullptr;     // "Показател: ..."
    QAction *NOzn = nullptr;      // "Означение: ..."
    QAction *NMicro = nullptr;    // "Микроелемент"
    QAction *NDim = nullptr;      // "Мярка: ..."
    QMenu *NOtherDim = nullptr;   // "Избор на друга мярка"
    QAction *NInRation = nullptr; // "В дажбата"
    QAction *NAsFed = nullptr; // "Съдържание при естествена влажност: ..."
    QAction *NSrvn = nullptr; // "Суровина: ..."
    QAction *NPremix = nullptr; // "Витамини и микроелементи само от премикси"
    QAction *NVid = nullptr;      // "Вид"
    QAction *NEditHrSt = nullptr; // the local edit of one ingredient's values
    // Prepares the popup for the current cell (what it shows and enables).
    void SPPopupPopup();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MatrixKeyColumns keys() const;
    void setEditingUi(bool on);
    // The minimum sizes of the grid and the window, after the grid is fitted.
    void fitMinimumSizes();
    void rowMoved(int from, int to);
    void colMoved(int from, int to);
    void popup(const QPoint &pos);
    void rememberFindText();
    // Runs a command of the window through the command guard.
    template <class Sender, class Signal, class Handler>
    void onCommand(Sender *sender, Signal signal, Handler handler);
    QAction *info(const QString &name, const QString &text);

    RationMatrix *m_matrix;
    int m_editCol = 0;
    int m_editRow = 0;
    bool m_refreshing = false;
    // The last text taken from the cell editor was refused.
    bool m_cellRefused = false;
};
