#pragma once

// "ХРАНИТЕЛНА СТОЙНОСТ НА СУРОВИНИТЕ": the values of a group's ingredients
// side by side over SrPkModel. In catalogue mode the user edits, divides or
// multiplies a selection by 10, saves, marks, prints and copies standard
// terms; in ration mode the table chooses ingredients to add to the open
// ration ("Добавяне на суровини").

#include <QDialog>

#include "ingredients/SrPkModel.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTableView;
class QWidget;
class SrPkGridModel;

class TSrPkForm : public QDialog {
    Q_OBJECT
    SrPkModel m_model;

public:
    explicit TSrPkForm(QWidget *parent = nullptr);
    ~TSrPkForm() override;

    SrPkModel &Model() { return m_model; }
    // Set by the caller before the table is filled and shown.
    quint8 &TableMode = m_model.TableMode;
    int FirstColWidth = 0;

    // The mode-dependent captions and menus; the sorts' availability.
    void FormShow();

    // ---- the grid's current cell in model coordinates (column, row)
    int CurCol() const;
    int CurRow() const;
    void SetCurrentCell(int c, int r);
    // The selected rectangle in model coordinates (the current cell when
    // nothing is selected).
    QRect Selection() const;

    // ---- editing
    void StartCellEdit();
    // Ends the edit under way with the editor's text; false keeps it open.
    bool FinishCellEdit();
    // Esc in the cell editor: the cell keeps its value.
    void CancelCellEdit();
    QLineEdit *CellEditor() const { return m_editor; }

    // ---- commands
    void NSaveClick();
    void Del10Click(bool multiply);
    void NEditClick();
    void SrvnButtonClick();
    void PkztButtonClick();
    void PopupMenu1Popup();
    void SrPkGridDblClick();
    void PrintGroupTable(int mode);
    void SetFirstColWidth(double share);

    QMenuBar *MainMenu;
    QMenu *PopupMenu1;
    QTableView *SrPkGrid;
    QWidget *FindPanel, *ButtonPanel;
    QLabel *LFind, *LSuhoAll, *EditLabel;
    QComboBox *CFind, *CSuhoAll;
    QPushButton *SrvnButton, *PkztButton, *BAdd, *BCancel;
    QMenu *NSrvnSort, *NPkztSort, *NMarks, *NDpnd, *NWidth, *NMass;
    QAction *NSort, *NDoubleSort, *NSDBSort, *NSRcpSort, *NNizh, *NVyzh;
    QAction *NPDBSort, *NPRcpSort, *NSave, *NDSrvn, *NDSrvnPkzt, *NPrint, *PrintPreview1;
    QAction *NSMark, *NPMark, *NAllSrvn, *NNoSrvn, *NAllPkzt, *NNoPkzt, *NExit;
    QAction *NDel10, *NMul10;
    QAction *PPkzt, *PDim, *POzn, *PSrvn, *PMe, *PVid, *PPkMark, *PSrMark, *PInclude, *NEdit;

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildPanels();
    void LockTableMenus(bool lock);
    void applyAvailability();
    void refresh();
    void rowMoved(int logical, int oldVisual, int newVisual);
    void colMoved(int logical, int oldVisual, int newVisual);
    void placeEditor();
    void findLine(bool rows);

    SrPkGridModel *m_grid = nullptr;
    QLineEdit *m_editor = nullptr;
    bool m_moving = false;
    bool m_destroying = false;
};
