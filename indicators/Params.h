#pragma once

// The norm-parameter form, shown modally from the main window, the ration
// editor and the norm editor. A caller that hides the navigator's delete
// button gets the former designations in OldFormulaParams; every caller reads
// OznChanged after the form closed. The rules live in TParamsCatalog.

#include <QDialog>

#include <memory>

#include "indicators/ParamsRules.h"

class QMenu;
class QPushButton;
class QToolButton;
class DBGrid;
class DBNavigator;
class TableDataLink;

class TParamsForm : public QDialog {
    Q_OBJECT
    std::unique_ptr<TParamsCatalog> m_params;

public:
    explicit TParamsForm(QWidget *parent = nullptr);
    ~TParamsForm() override;

    TParamsCatalog &Params() { return *m_params; }
    bool &OznChanged;
    bool PostOk = true;

    DBGrid *ParamDBGrid = nullptr;
    DBNavigator *ParamDBNavi = nullptr;
    QMenu *CutPastePopup = nullptr;
    QMenu *DimPopup = nullptr;
    QPushButton *BDims = nullptr;
    QWidget *CutPanel = nullptr;

    // The popup of a column of the current row, its items enabled; null
    // when none.
    QMenu *PopupForColumn(int column);
    void CutPastePopupPopup();
    void BuildDimPopup();
    void BDimsClick();
    void NCutClick();
    void NMultiClick();
    void CutSpeedButtonClick();
    void NPasteClick();
    void PrintParams(int mode);
    void ParamDBGridTitleClick(int column);
    // The focus left the grid for another control of the form: the pending
    // row is posted; a refusal clears PostOk and puts the focus back.
    void ParamDBGridExit();

    // FormClose: refused while a row is pending (it is posted) or a move is.
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UpdateMoveControls();
    QList<QPushButton *> m_sideButtons;
    TableDataLink *m_link = nullptr;
    bool m_closing = false;
};

// The units of the norm parameters, opened by the parameter form's "Мерки".
class TPardimForm : public QDialog {
    Q_OBJECT
    std::unique_ptr<TPardimCatalog> m_dims;

public:
    explicit TPardimForm(QWidget *parent = nullptr);
    ~TPardimForm() override;

    TPardimCatalog &Dims() { return *m_dims; }
    DBGrid *PardimDBGrid = nullptr;
    DBNavigator *PardimDBNavi = nullptr;

    void UnvisTask(int mode);
    // Refused while a row is being edited or inserted.
    void done(int result) override;

private:
    TableDataLink *m_link = nullptr;
};
