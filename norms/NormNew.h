#pragma once

// The norm editor of one animal category, shown modally: the indicator page
// (indicator norms, the formula editor, the list of observed indicators), the
// raw-material page and the parameter panel of both. The window shows the
// working tables of its NormEditor and forwards the commands to it; with a
// source category set it takes the marked parts of that category's norms and
// stores them at once.

#include "norms/NormEditor.h"

#include <QDialog>
#include <QSet>

#include <memory>

class DBGrid;
class DBNavigator;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QSplitter;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class TableDataLink;
class TOperFuncForm;

class TNormForm : public QDialog {
    Q_OBJECT
public:
    explicit TNormForm(QWidget *parent = nullptr);
    ~TNormForm() override;

    int AnimalCode = 0;
    QString AnimalName;
    QString BaseCaption;
    int CopyFromAnimal = 0;
    bool CopyPkzt = false;
    bool CopySrvn = false;
    bool CopyRestr = false;
    bool CopyParams = false;

    // The model under the window (its working tables and rules).
    NormEditor &Norms() { return *m_norms; }

    void ShowNormPage();
    void LockPkztPage(bool pkztGrid, bool paramGrid);
    void UnlockPkztPage();
    void LockSrvnPage(bool note, bool restr, bool find, bool srvn, bool param);
    void UnlockSrvnPage();

    // Posts a row still being edited in the grids of both pages, with their
    // checks; false when one was refused (its message shown).
    bool PostPendingEdits();

    // Commands (menu items and buttons).
    void NSaveClick();
    void NPExitClick();
    void NAddPkztClick();
    void NTowardClick();
    void SBEditClick();
    void NIzborClick();
    void NDeleteClick();
    // "- %", "+ %": typing the tolerance of the current indicator.
    void NMinusProcClick();
    void NPlusProcClick();
    // "Параметри, операции, функции": the formula palette.
    void NParOpFuClick();
    // The popup of a column of the indicator grid; null for none.
    QMenu *PkztPopupForColumn(int column);
    // The states and marks of FullPopup's items for the current row.
    void UpdateFullPopup();
    // A double-click on a column of the indicator grid: the formula editor,
    // the reference indicator or a kind flag.
    void PkztDBGridDblClick(int column);
    void NEditMinClick();
    void NEditMaxClick();
    void BSaveClick();
    void BCancelClick();
    void NFreeTermClick();
    void NDDeleteClick();
    void NAddOprClick();
    void NCutClick();
    void NPasteClick();
    void PCutClick();
    void PPasteClick();
    void PMultiClick();
    void CutSpeedButtonClick();
    void NEPkztBDClick();
    void NEParamDBClick();
    void ChangeNormUnit(QAction *item);
    // The views for rations and for concentrates of both pages.
    void NDevedClick();
    void NKoncClick();
    void NSDevedClick();
    void NSKoncClick();
    void NAsDBClick();
    // The raw-material page's pop-up commands and the group limit formulas.
    void NSFormMinClick();
    void NSFormMaxClick();
    void NNoPrepClick();
    void NSCutClick();
    void NSPasteClick();
    void NRestrMinClick();
    void NRestrMaxClick();
    // "Настройки на печата": the page, the printer and the printer font.
    void NPPageClick();
    void NPPrinterClick();
    void NPFontClick();
    // The whole norm of the category: 1 the preview, 2 printed at once.
    void PrintNorms(int mode);
    // Lays the information panel out for the current raw material.
    void NrSrvnTableAfterScroll();
    // Which cells of the current raw-material row the grid lets the user type into.
    void UpdateSrvnGridEditing();
    // The same for the current indicator row.
    void UpdatePkztGridEditing();
    // The dry-matter columns titled with the dry-matter indicator's designation.
    void SetNormSrvnGridTitles();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildIndicatorPage(QWidget *page);
    void buildRawMaterialPage(QWidget *page);
    void buildParamPanel(QWidget *panel);
    void buildMenus();
    void watchUserEdits();
    void startTolerance(const char *field);
    // The formula palette the editor created, and the one it replaced.
    void createPalette();
    void freePalette();
    TOperFuncForm *m_palette = nullptr, *m_previousPalette = nullptr;
    void buildSrvnCommands();
    void buildZabelPanel(QSplitter *parent);
    void showCategoryNote();
    void DBZabelChanged();
    // Every shown column of the window's grids as wide as its title and the
    // name columns as their widest names, where no saved layout governs.
    void fitGridColumns(DBGrid *grid);
    void fitGridColumns();
    void showViewColumns(DBGrid *g, const QStringList &shown, const QStringList &hidden,
                         bool onlyShown);
    void refreshFormulaLabels();
    void openFormula(bool minimum);
    void refreshGrids();
    // The grids' layout files in the settings folder.
    QList<QPair<DBGrid *, QString>> layoutFiles() const;
    DBGrid *grid(const char *name, TableDataLink *link, QWidget *parent);
    QAction *item(QMenu *menu, const char *name, const QString &caption,
                  void (TNormForm::*handler)() = nullptr);

    std::unique_ptr<NormEditor> m_norms;
    bool m_shown = false;
    // The grids whose saved layouts were loaded.
    QSet<DBGrid *> m_savedLayouts;
    // Which list the indicator list panel serves: 0 adding, 1 reference, 255 none.
    int m_listMode = 255;
    // The indicator whose reference the list chooses.
    int m_towardCode = 0;

    TableDataLink *m_pkztLink = nullptr, *m_dpndLink = nullptr, *m_paramLink = nullptr,
                  *m_srvnLink = nullptr, *m_restrLink = nullptr, *m_listLink = nullptr,
                  *m_kncLink = nullptr;
    // The note memo is being filled by the program, not typed into.
    bool m_fillingNote = false;
    // An edit step of the raw-material grid, the group-limit grid or the
    // note memo holds the page locked.
    bool m_srvnStep = false, m_restrStep = false;
    // A value typed into the indicator grid holds its page locked.
    bool m_pkztStep = false;
    // A value typed into the parameter grid holds the page it was typed on
    // locked (0 the indicator page, 1 the raw-material page; -1 none).
    int m_paramStep = -1;

public:
    QMenuBar *MainPkztMenu = nullptr;
    QMenuBar *MainSrvnMenu = nullptr;
    QStackedWidget *Notebook1 = nullptr;
    QTabBar *TabSet1 = nullptr;
    DBGrid *PkztDBGrid = nullptr, *DpndDBGrid = nullptr, *PListDBGrid = nullptr,
           *DListDBGrid = nullptr, *ParamDBGrid = nullptr, *SrvnDBGrid = nullptr,
           *RestrDBGrid = nullptr;
    DBNavigator *NormDBNavi = nullptr, *DpndDBNavi = nullptr, *ParamDBNavi = nullptr,
                *SrvnDBNavi = nullptr, *RestrDBNavi = nullptr, *IzborDBNavi = nullptr;
    QWidget *AllPkztPanel = nullptr, *DpndPanel = nullptr, *OprPanel = nullptr,
            *ParamPanel = nullptr, *CutPanel = nullptr;
    QLabel *LNabl = nullptr, *LDpndUp = nullptr, *LDpnd = nullptr, *LForm = nullptr;
    QPushButton *BSave = nullptr, *BCancel = nullptr;
    QToolButton *SBEdit = nullptr, *CutSpeedButton = nullptr;
    QMenu *FullPopup = nullptr, *DpndPopup = nullptr, *CutPastePopup = nullptr, *PkztDim = nullptr,
          *PlusMinus = nullptr, *OprPopup = nullptr, *NormSPopup = nullptr, *RestrPopup = nullptr;
    // The information panel of the raw-material page.
    QSplitter *ZabelPanel = nullptr, *FromSrvnPanel = nullptr, *ROnlyPanel = nullptr;
    QWidget *NormZblPanel = nullptr, *ZPanel = nullptr, *SrvnZblPanel = nullptr, *Panel3 = nullptr;
    QLabel *LVid = nullptr, *LZabel = nullptr, *LSZabel = nullptr;
    QPlainTextEdit *DBZabel = nullptr, *EditDBMemo = nullptr, *InfoDBMemo = nullptr;
    DBGrid *NOsnKncDBGrid = nullptr;
    QAction *NPExit = nullptr, *NSExit = nullptr, *NDeved = nullptr, *NKonc = nullptr,
            *NSDeved = nullptr, *NSKonc = nullptr, *NNoPrep = nullptr;
};
