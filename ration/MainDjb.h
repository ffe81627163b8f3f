#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include "platform/ui/CommandGuard.h"
#include "platform/ui/FontInfo.h"

#include <functional>
#include <memory>
#include <type_traits>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QSplitter;
class QSplitterHandle;
class QStatusBar;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class DBGrid;
class DBNavigator;
class FormActivation;
namespace db {
class Table;
}
class TreeView;
class RationSession;
class RationGridEdit;
class TSPDjbForm;
class TDocDsgnForm;
class QMimeData;
struct RationHost;
struct SaveHost;
class RationPanelsHost;

// The colours that mark the kind of ration (and the catalogue view).
extern const QColor FullDjbColor;
extern const QColor OsnDjbColor;
extern const QColor KncDjbColor;

// Message table of the main window, filled for the language index when the
// window is created (StartUpLanguage).
extern QString MsgDBFolderLabel;
extern QString MsgFolder;
extern QString MsgHoldsOldArchive;
extern QString MsgCreateNewInPlace;
extern QString MsgPackAdvice1;
extern QString MsgPackAdvice2;
extern QString MsgPackAdvice3;
extern QString MsgPackConfirm;
extern QString MsgRestoreWarn1;
extern QString MsgRestoreWarn2;
extern QString MsgRestoreConfirm;

// Text of the damaged-tables report of the last backup check.
extern QString TableCheckError;
// The folders could not be resolved or the window's creation failed: the
// window does nothing but close at its first activation.
extern bool StartFailed;
// The login was cancelled: the window closes without the exit backup.
extern bool LoginCancelled;

// The record kept with every stored node of the ingredient tree.
struct SrvnNodeRec {
    int Code = 0;
    int Vid = 0;
    bool IsMe = false;
};

// The program's main window: the catalogue view with the trees of animal
// categories and ingredients, and the ration view of the ration editor.
class TDAJBIFORM : public QMainWindow {
    Q_OBJECT
public:
    explicit TDAJBIFORM(QWidget *parent = nullptr);
    ~TDAJBIFORM() override;

    // --- texts, colours, views ------------------------------------------
    void StartUpLanguage();
    void ApplyFormColor(const QColor &color);
    QColor formColor() const { return m_formColor; }
    // The menu the window shows: MainMenu in the catalogue view, MainDjbMenu
    // in the ration view.
    QMenuBar *Menu() const;
    void setMenu(QMenuBar *menu);
    bool rationViewShown() const;
    // Puts the window into the catalogue view (panels, menu, colour).
    void ShowCatalogueView();
    // Puts the panels and the menu of the ration view up; the ration
    // session fills them.
    void ShowRationView(int kind);
    void SetQuantityColumnTitles(int kind);
    // The width the parameter grid needs to show all its columns.
    int ParamGridWidth() const;

    // --- start-up loading ---------------------------------------------------
    // Opens DAnimals.DB and DSrvn.DB and loads the lists; false (with the
    // message shown) when a table does not open.
    bool OpenTreeTablesAndLoad();
    // Opens the database of the alias "Deved" and then the trees; false
    // when the start cannot go on.
    bool FormCreate();
    void LoadAllNeed();

    // --- start and end of the window's life (MainDjbStart.cpp) ----------------
    void FormShow();
    void FormActivate();
    // False when the close is refused.
    // After a cancelled login: the save question of a changed open ration;
    // false when the user goes back to the prompt.
    bool mayEndWithoutLogin();
    bool FormClose();
    void FreeAllNeed();
    void EnsureOkOrderField();
    void NSetupClick();
    void NClearClick();
    void NPaswClick();
    void NAboutClick();
    // True from the creation to the end of the first activation.
    bool FirstShow = false;
    // The window's font as designed, made at creation.
    FontInfo DesignFont;
    FormActivation *Activation = nullptr;
    void LoadAnimals();
    void LoadSrvn();

    // --- locks ----------------------------------------------------------------
    // What the window waits for before other commands may run: a name edit
    // in a tree, a cut or copy waiting for its target in a tree, or a lock of
    // everything (a step of the ration editor).
    enum class Pending { None, AnimalName, SrvnName, AnimalMark, SrvnMark, Locked };
    Pending pending() const { return m_pending; }
    void setPending(Pending pending);
    bool commandPending() const { return m_pending != Pending::None; }
    // Sets the menus, the trees and the tool buttons from what is pending,
    // the view shown, the focused tree and the menu lock. Every lock and
    // unlock ends here.
    void UpdateCommandStates();
    void DisableMenusAndTrees(bool keepAnimalTree, bool keepSrvnTree);
    void EnableMenusAndTrees();
    // After a damaged-tables report: only "За програмата", "Изход" and, with
    // allowRestore, the restores of "Сервиз" stay enabled for the run.
    void LockMainMenu(bool allowRestore);
    bool mainMenuLocked() const { return m_menuLocked; }
    // The ration view's locks; the ration editor's steps take them. The lock
    // holds the ration menus, the name and totals panels and the parameter
    // buttons, and every grid and the ingredient tree but those kept usable.
    void LockRationUi(bool srvnGrid = false, bool pkztGrid = false, bool paramGrid = false,
                      bool restrGrid = false, bool srvnTree = false);
    void UnlockRationUi();

    // --- layout ---------------------------------------------------------------
    void UpdateDjbLayout();
    void ResizingDjbForm();
    void ResizeOtherCatPanel();
    void PlaceTotalsLine();
    // The dependency editor's indicator list as wide as its names need, as
    // far as the caption strip of the terms leaves room.
    void FitDpndList();
    // The ration view's upper part as high as its ingredients need, as far
    // as the parameters and indicators below keep their least height.
    void SplitRationView();
    // The formula line under the term grid: LForm whole, right of LDpnd.
    void PlaceFormulaLine();

    // --- commands of the main menu --------------------------------------------
    void NDBPkztClick();
    void NSaveClick();
    void NTablesClick();
    void NExitClick();
    void N2Click();
    void N4Click();
    void NParamsClick();
    // The "Сервиз" commands on the database as a whole (maintenance/).
    void NAFullClick();
    void NRprFullClick();
    void NAutClick();
    void NPackClick();
    void NFromSilmaClick();
    // The find boxes over the indicator lists of the ration view.
    void BPFindClick();
    void BOFindClick();

    // --- animal tree ----------------------------------------------------------
    void AddAnimalNode(bool isCategory);
    bool SaveAnimalNodeName(const QString &name, QTreeWidgetItem *node);
    void BeginAnimalPaste();
    void EndAnimalPaste();
    void SetAnimalPopupItems();
    void AnimalPopupPopup();
    void SetAnimalToolHints();
    void NADeleteClick();
    void NACutClick();
    void NAPasteClick();
    void ATBUpClick();
    void ATBDnClick();
    void ATBLUpClick();
    void ReopenAnimalTable();
    // A move of node onto target with its stored effect; false when nothing
    // moved. Starts the name edit on a clash among the new siblings.
    bool MoveAnimalNode(QTreeWidgetItem *node, QTreeWidgetItem *target);
    static int animalCode(const QTreeWidgetItem *node);

    // --- ingredient tree ------------------------------------------------------
    static int SrvnSelectedImage(int image);
    bool SaveSrvnNodeName(const QString &name, QTreeWidgetItem *node);
    bool SrvnFreeToDelete(QTreeWidgetItem *node);
    void AddSrvnNode(bool isIngredient);
    void BeginSrvnPaste(bool keepLocked);
    void EndSrvnPaste();
    void ReopenSrvnTable();
    void SetSrvnPopupItems();
    void SrvnPopupPopup();
    void SetSrvnToolHints();
    void NSDeleteClick();
    void NSCutClick();
    void NSPasteClick();
    void NDefaultClick();
    void NOsnDefaultClick();
    void NKncDefaultClick();
    void STBUpClick();
    void STBDnClick();
    void STBLUpClick();
    bool MoveSrvnNode(QTreeWidgetItem *node, QTreeWidgetItem *target);
    static bool hasSrvnRec(const QTreeWidgetItem *node);
    static SrvnNodeRec srvnRec(const QTreeWidgetItem *node);
    // True while the ration being saved as an ingredient waits for a group.
    static bool groupPickingMode();

    // --- composing the ration (MainDjbCompose.cpp) ----------------------------
    // Installs the ration loader and connects the drop, "В ДАЖБАТА" and the
    // standard-ingredient items.
    void connectCompose();
    RationHost composeHost();
    bool CanPutInRation();
    bool RcSrvnDBGridDragOver(const QMimeData *source);
    void RcSrvnDBGridDragDrop(const QMimeData *source);
    void NInDjbClick();
    void NSOrderAsDBClick();
    void DefaultSrvnClick(int layoutChoice);

    // --- the ration document (documents/MainDjbDocum.cpp) ----------------------
    // "Документация": the document of the open ration, previewed modally.
    void MDokumClick();
    // The designer filled from the ration editor; null when no section has
    // anything to show.
    std::unique_ptr<TDocDsgnForm> PrepareDocDesign();

    // --- balancing (balancing/MainDjbOpt.cpp) ---------------------------------
    // "БАЛАНСИРАНЕ" (F10): balances the open ration at least cost.
    void MOptClick();
    // --- panels of the ration view (MainDjbPanels.cpp) -------------------------
    // Parameters, dry-matter restrictions, the dependency editor and the
    // indicator chooser over their models (ration/RationPanels.h,
    // RationDpnd.h, RationChooser.h).
    void connectPanels();
    // Opens the dependency editor on the current indicator: side 1 the
    // minimum, 0 the maximum.
    void OpenDpndEditor(int side);
    void BSaveClick();
    void BCancelClick();
    void DListDBGridDblClick();
    void DpndDBGridDblClick();
    void DpndPopupPopup();
    void NFreeTermClick();
    void NDelTermClick();
    void NDpndCutClick();
    void NDpndPasteClick();
    void NOperFuncClick();
    // "Добавяне" of the menu "Показатели" (mode 0), the reference choice (1).
    void OpenPkztList(quint8 mode);
    void NAddPkztClick();
    void PListDBGridDblClick();
    void ClosePkztList();
    void BParamYesClick();
    // The parameter grid: its popup, the moves of rows, "Подр.".
    void CutPastePopupPopup();
    // The indicator grid's popup: which items it offers for the current row.
    void FullPopupPopup();
    QMenu *FullPopup = nullptr;
    void PCutClick();
    void PPasteClick();
    void PMultiClick();
    void CutSpeedButtonClick();
    void ParamDBGridDblClick(int column);
    // The restriction grid: its popup and the double click on a column.
    void RestrPopupPopup();
    void NRestrMinClick();
    void NRestrMaxClick();
    void RestrDBGridDblClick(int column);
    // Posts a pending edit of the restriction grid; a refusal puts the focus
    // back into the grid and returns false.
    bool PostRestrEdit();
    void RestrDBGridColEnter();
    void RestrDBGridExit();
    QMenu *CutPastePopup = nullptr;
    QMenu *RestrPopup = nullptr;
    RationPanelsHost *panels() const { return Panels.get(); }
    QLabel *LForm = nullptr;
    QMenu *DpndPopup = nullptr;
    // --- the panels' keys, the parameter catalogue, the palette's life,
    // the restriction grid's norm items (MainDjbPanels.cpp,
    // norms/MainDjbRationNorms.cpp)
    void connectPanelKeys();
    // Esc in the term grid during a move of terms.
    void DpndCancelMove();
    // Esc in the parameter grid during a move or the marking of a group.
    void ParamCancelMove();
    void ParamDBGridCellClick(int column);
    // A click on the title "Параметър" puts the needed parameters first.
    void ParamDBGridTitleClick(int column);
    // Leaving the parameter grid posts a pending value.
    void ParamDBGridExit();
    // "Редакция в БД": the parameter catalogue, then the ration's tables again.
    void BDBEditClick();
    // The formula palette of the ration editor: created hidden when a full or
    // base ration opens (shown false: none), freed when the ration is left.
    void CreateOperFuncForm(bool shown);
    void FreeOperFuncForm();
    // The restriction grid's "Ограничения от БД" and "Актуализация на нормата".
    void NSVRestrClick();
    void NOneRestrUpdateClick();

    // --- balancing settings, sufficiency estimate (balancing/MainDjbSettings.cpp)
    // Connects F10, the indicator commands of the ration menu, the popup
    // items of the extended limits and the estimate, the premix and
    // desired-total controls, the solver precision edits and the estimate
    // after every recomputation of the indicators.
    void connectBalancing();
    void SetMainSubBalance(int mode);
    void NMainClick();
    void NSubClick();
    void NNoSubClick();
    void NNoMEClick();
    void NAllMEClick();
    void NAllExtMinClick();
    void NAllExtMaxClick();
    void NRightLimClick();
    void NExtMinClick();
    void NExtMaxClick();
    // "Отчитане спрямо ...": the indicator list in its reference-choice
    // mode (the list's choice goes to BalanceSettings::ChooseToward);
    // "Без относително отчитане".
    void NTowardClick();
    void NNoTowardClick();
    // "ОЦЕНКА НА ДОСТАТЪЧНОСТ": the current parameter becomes the estimated
    // one; the estimate runs with the indicator table frozen.
    void NEstimClick();
    // A click on the title of the "Дост.за" column.
    void DostTitleClick();
    // The estimate over the open ration (the indicator table frozen by the
    // caller), and the same bracketed by FreezePkzt / ThawPkzt.
    void EstimateSufficiency();
    void EstimateFrozen();
    void CBalanceMEClick();
    void CFullkolClick();
    void EFullKolExit();
    void ENameKeyUp(int key);
    void simprExit();
    void CompyExit();
    // --- the ingredients' quantities (MainDjbRounding.cpp) ----------------------
    // Connects "Закръгляне" and "Изтриване на суровините с нулево съдържание".
    void connectRounding();
    void NRoundingClick();
    void NSZeroClick();
    // Clears the in-ration mark of an ingredient's node in the tree (the
    // selected node when it holds the code, else the first that does).
    void UnmarkSrvnInTree(qint32 code);

    // --- the rules of the ration's grids (MainDjbGrids.cpp) ------------------
    // Installs the post and delete events of the indicator and ingredient
    // tables: the user's edits are checked and followed by the recalculation.
    void connectGridRules();
    void RcSrvnTableBeforePost(db::Table &t);
    void RcSrvnTableAfterPost(db::Table &t);
    void RcSrvnTableBeforeDelete(db::Table &t);
    void RcSrvnTableAfterDelete(db::Table &t);
    void RcPkztTableBeforePost(db::Table &t);
    void RcPkztTableAfterPost(db::Table &t);
    // The typed marks and the other state of an edit in the two grids.
    std::unique_ptr<RationGridEdit> GridEdit;
    bool m_srvnNaviDelete = false;
    // The ingredient grid's popup: delete, and the move of a row (cut, paste).
    QMenu *RcSrvnMenu = nullptr;
    qint32 SrvnCutCode = -1;
    void buildRcSrvnMenu();
    void RcSrvnMenuPopup();
    void DSPMenuClick();
    void RSrvnCutClick();
    void RSrvnPasteClick();
    // Posts a pending edit of the ingredient row; false when refused or while
    // a move is pending.
    // Posts a pending edit of the ingredient grid; a refusal gives the grid
    // the focus and returns false, silently unless told is set.
    bool PostSrvnRow(bool told = false);
    bool m_srvnDeleteFormula = false;

    // --- the ingredient grid: edit mode, double clicks, formula edits, popup
    // items, colours and the note panel (MainDjbGrids.cpp; the norm items in
    // norms/MainDjbSrvnNorms.cpp) ----------------------------------------------
    // Installs the grid's and the table's events; run by buildRcSrvnMenu.
    void connectSrvnGrid();
    // Editing on for the current column when its cell may be typed into.
    void SetSrvnEditOptions();
    void setSrvnEditing(bool on);
    // Attaches the popup (only while the table has rows) or removes it.
    void SetSrvnPopup(bool attach);
    void ShowSrvnNote();
    // Also the popup item "Фиксирано кол. [kg]".
    void RcSrvnDBGridDblClick();
    void FSPMenuClick();
    void RcSrvnDBGridKeyUp(int key);
    // Esc while a move is pending ends it; true when the key was used.
    bool RcSrvnDBGridEsc();
    void RcSrvnDBGridColEnter();
    void RcSrvnDBGridEnter();
    void RcSrvnDBGridExit();
    void RcSrvnTableBeforeCancel(db::Table &t);
    void RcSrvnTableBeforeScroll(db::Table &t);
    void RcSrvnTableAfterScroll(db::Table &t);
    void NSFrmMinClick();
    void NSFMaxClick();
    void beginSrvnFormulaEdit(bool lower);
    // "Ограничения от БД", "Хранителна стойност от базата данни" and
    // "Актуализиране на ограниченията в нормата" on the current ingredient.
    void OPMenuClick();
    void NOneHrStDBClick();
    void NOneSrvnActualClick();
    // The pending formula edit of the ingredient grid (FMinOldText, FMaxOldText).
    std::shared_ptr<struct SrvnFormulaEdit> SrvnFormula;
    // A typed cell locked the editor until the row's edit ends.
    bool m_srvnEditLocked = false;
    // Posts that refuse without a message (entering a column, leaving the grid).
    bool m_srvnSilentPost = false;
    int m_srvnColumn = -1;
    bool m_srvnColumnChanging = false;

    // --- neighbouring services (indicator, ingredient and norm editors) --------
    void NHrStClick();
    // The group branch of NHrStClick: the group value table (ingredients/MainDjbHrSt.cpp).
    void NHrStGroupClick(QTreeWidgetItem *group);
    void NPropertiesClick();
    void NPriceClick();
    void NFullCenoClick();
    // "Цени от дата ..." and "Цена от дата ..." (ingredients/MainDjbCeni.cpp).
    void NCeniDataClick();
    void CPMenuClick();
    // "Допълнителна информация" on the current ration ingredient.
    void DopMenuClick();
    void NCopyHrStClick();
    void NPasteHrStClick();
    void NNormClick();
    void NCopyPkztClick();
    void NCopySrvnClick();
    void NCopyRestrClick();
    void NCopyParamsClick();
    void NCopyAllClick();
    void NPasteNormClick();
    void MarkNormCopy(bool pkzt, bool srvn, bool restr, bool params);
    void ClearNormCopy();
    // The ration's limits refreshed from its category's norms (norms/).
    void connectRationNorms();
    void NRestrDBClick();
    void NSumRestrClick();
    void NRestoreParamsClick();
    void NOrderAsDBClick();
    void NRestrPkztClick();
    void NSaveAsNormClick();
    void NHrStBDClick();

    // --- the indicator grid (MainDjbPkztGrid.cpp) ------------------------------
    // Builds the grid's popups (before the balancing commands are connected
    // to their items): FullPopup, PlusMinus on the precision column and
    // PkztDim on the unit column.
    void buildFullPopup();
    // Connects the double click, the keys, the colours and the column
    // changes of the grid and the cancel and delete events of the table.
    void connectPkztGrid();
    // The popup the grid offers at its current column; null: none.
    QMenu *ChoosePkztPopup();
    void RcPkztDBGridColEnter();
    // The focus left the grid: a pending edit of the row is posted.
    void RcPkztDBGridExit();
    void RcPkztDBGridDblClick(int column);
    // A key pressed or released in the grid; true when it was taken.
    bool RcPkztDBGridKey(int key, const QString &text, bool released);
    // Switches editing on for a cell of the current row (the window is
    // locked until the post or cancel), and off again.
    void StartPkztCellEdit(const QString &field);
    void EndPkztCellEdit();
    // Posts a pending edit of the indicator row; false when refused or while
    // a move is pending.
    bool PostPkztEdit();
    void EndPkztMove();
    void BuildUnitMenu();
    void PkztDimPopup();
    void ChangePkztUnit(QAction *unitItem);
    void NEditMinClick();
    void NEditMaxClick();
    void NMinusProcClick();
    void NPlusProcClick();
    void NRepNormClick();
    void NOnePkztActualClick();
    void NCutClick();
    void NPasteClick();
    void NDeleteClick();
    void NParOpFuClick();
    void NPlusClick();
    void NMinusClick();
    QMenu *PlusMinus = nullptr;
    QMenu *PkztDim = nullptr;
    // The indicator row being moved, -1 none; the row being deleted.
    qint32 PkztCutCode = -1;
    QString DeletedPkztCode;
    qint32 DeletedPkztOrder = 0;
    QString pkztField(int column) const;
    bool pkztItemOffered(const char *name);
    QString rationCategoryName() const;
    QMenu *m_pkztPopup = nullptr;
    bool m_pkztEditLocked = false;
    bool m_pkztExiting = false;
    // The colour facts of the last row drawn (-1: none); a paint starts anew.
    int m_pkztLookRow = -1;
    std::shared_ptr<struct PkztRowLook> m_pkztLook;

    // --- saving the ration (MainDjbSave.cpp) -----------------------------------
    // Installs the ration saver and connects the save commands, the group
    // choice of a new ingredient and the split.
    void connectSave();
    SaveHost saveHost();
    void MSaveAsReceptClick();
    // The group-choice mode of a ration saved as a new ingredient: the
    // ingredient tree alone is usable until a group is chosen (Enter or a
    // double click) or Esc abandons the ingredient. The ration waits in it.
    void beginGroupChoice();
    void endGroupChoice();
    void groupChosen(QTreeWidgetItem *node);
    // Enter (the tree's current node is chosen) or Esc of the group choice,
    // wherever the focus is in the window.
    void groupChoiceKey(bool enter);
    // How the save waits for the choice: by default a local event loop until
    // the mode ends; tests put their own step here.
    static std::function<void(TDAJBIFORM &)> GroupChoiceWait;
    // The split of the open full ration (TOsnKncForm).
    void NOsnKncClick();

    // --- ration session (MainDjbSession.cpp) ----------------------------------
    void connectRationSession();
    void NFullDajbaClick();
    void NOsnDajbaClick();
    void NKncDajbaClick();
    void OpenFullRation(bool keepIndicators, bool keepIngredients);
    void OpenBaseRation(bool keepIndicators, bool keepIngredients);
    void OpenConcentrate(bool keepIndicators, bool keepIngredients);
    void CloseRation(int mode, bool &ok);
    // After an opening that failed: back to a usable catalogue view.
    void leaveAfterFailedOpen();
    void SpisVisible();
    void DropDeletedComposites(quint8 kind, QStringList &deletedSrvnCodes);
    void SetSrvnGridTitles();
    void SetRestrGridTitles();
    void MNewReceptClick();
    void MOpenReceptClick();
    void MSaveReceptClick();
    void NNewAnimalClick();
    void BOIzborClick();
    void BOOtkazClick();
    void NSpisClick();
    void ENameChange();
    void PDateChange();
    void NDjbHrStClick();
    void openFromAnimalTree(quint8 kind);
    void openRation(quint8 kind, bool keepIndicators, bool keepIngredients);
    bool chooseStoredRation(quint8 kind, db::Table &header);
    void afterReopen();
    void endOtherCategory();
    // The ration matrix window while a ration is open.
    TSPDjbForm *SPDjbForm = nullptr;

    // --- state (the names the rest of the editor uses) ------------------------
    bool TreesLoading = false;
    quint8 FontChangeLevel = 0;

    bool AnimalEditing = false;
    QTreeWidgetItem *MarkedAnimalNode = nullptr;
    QString AnimalNodeText;
    int CopyNormSource = 0;
    bool CopyNormPkzt = false;
    bool CopyNormSrvn = false;
    bool CopyNormRestr = false;
    bool CopyNormParams = false;

    bool SrvnEditing = false;
    QTreeWidgetItem *MarkedSrvnNode = nullptr;
    QString SrvnNodeText;
    int CopyHrStSrvnCode = 0;

    int DjbKind = 0;
    // The open ration: working tables, its state, the matrix (ration/RationSession.h).
    std::unique_ptr<RationSession> Session;
    // The panels' models over the session; released before it.
    std::shared_ptr<RationPanelsHost> Panels;
    // The ration's ingredients (TDRcsrvn.DB, the session's table).
    db::Table *RcSrvnTable = nullptr;

    // --- components (object names as the editor refers to them) ---------------
    QMenuBar *MainMenu = nullptr;
    QMenuBar *MainDjbMenu = nullptr;
    QHash<QString, QAction *> items; // every menu item by its name

    QAction *item(const QString &name) const { return items.value(name); }

    QWidget *WhatAnimalPanel = nullptr;
    TreeView *AnimalTree = nullptr;
    QToolBar *AnimalToolBar = nullptr;
    QFrame *OtherCatPanel = nullptr;
    QPushButton *BOIzbor = nullptr;
    QPushButton *BOOtkaz = nullptr;
    QMenu *AnimalPopup = nullptr;
    QHash<QString, QToolButton *> toolButtons; // ATB* and STB* by name
    QToolButton *toolButton(const QString &name) const { return toolButtons.value(name); }
    // Shows or hides a tool button (through its place in the tool bar).
    void setToolButtonVisible(const QString &name, bool visible);
    bool toolButtonShown(const QString &name) const;
    // Hides the separators that would stand doubled or at an end.
    static void tidyToolBar(QToolBar *bar);

    QWidget *SrvnPanel = nullptr;
    TreeView *SrvnTree = nullptr;
    QToolBar *SrvnToolBar = nullptr;
    QMenu *SrvnPopup = nullptr;

    QSplitter *ViewSplitter = nullptr;   // animal panel | ingredient panel | ration panels
    QSplitter *BottomSplitter = nullptr; // the views over DjbPanel
    QSplitterHandle *Splitter3 = nullptr;
    QSplitterHandle *Splitter4 = nullptr;
    QSplitterHandle *Splitter1 = nullptr;

    // Ration view: ingredients and header.
    QWidget *SrvnDjbPanel = nullptr;
    QFrame *DNPanel = nullptr;
    // The ration view's controls are held by LockRationUi.
    bool m_rationUiLocked = false;
    QLabel *LName = nullptr;
    QLineEdit *EName = nullptr;
    QLabel *LDate = nullptr;
    QDateEdit *PDate = nullptr;
    QLabel *LSrvn = nullptr;
    QLineEdit *ESrvn = nullptr;
    DBNavigator *SrvnDBNavi = nullptr;
    QLineEdit *simpr = nullptr;
    QLineEdit *Compy = nullptr;
    DBGrid *RcSrvnDBGrid = nullptr;
    QWidget *ZabPanel = nullptr;
    QLabel *ZCPanel = nullptr;
    QPlainTextEdit *DBZabMemo = nullptr;
    QFrame *RestrPanel = nullptr;
    QSplitter *RestrSplitter = nullptr;
    QSplitterHandle *Splitter9 = nullptr;
    QFrame *RestrNaviPanel = nullptr;
    QLabel *LRestr1 = nullptr;
    QLabel *LRestr2 = nullptr;
    DBNavigator *RestrDBNavi = nullptr;
    DBGrid *RestrDBGrid = nullptr;
    QFrame *SrvnAllPanel = nullptr;
    QLabel *LLKol = nullptr;
    QLabel *LKol = nullptr;
    QLabel *LLCena = nullptr;
    QLabel *LCena = nullptr;
    QCheckBox *CBalanceME = nullptr;
    QCheckBox *CFullkol = nullptr;
    QLineEdit *EFullKol = nullptr;
    QLabel *LLOst = nullptr;
    QLabel *LOst = nullptr;

    // Ration view: parameters, indicators, dependencies.
    QWidget *DjbPanel = nullptr;
    QSplitter *DjbSplitter = nullptr;
    QSplitterHandle *Splitter2 = nullptr;
    QWidget *ParamPanel = nullptr;
    QFrame *ParDjbPanel = nullptr;
    QLabel *LParamDjb = nullptr;
    DBNavigator *ParamDBNavi = nullptr;
    DBGrid *ParamDBGrid = nullptr;
    QFrame *CutPanel = nullptr;
    QToolButton *CutSpeedButton = nullptr;
    QFrame *NaviPanel = nullptr;
    QPushButton *BParamYes = nullptr;
    QPushButton *BDBEdit = nullptr;
    QWidget *PkztPanel = nullptr;
    QWidget *PkztDjbPanel = nullptr;
    QFrame *PkztUpDjbPanel = nullptr;
    QLabel *LPkztDjb = nullptr;
    DBNavigator *PkztDBNavi = nullptr;
    DBGrid *RcPkztDBGrid = nullptr;
    QWidget *AllPkztPanel = nullptr;
    QFrame *FPPanel = nullptr;
    QToolButton *SBEdit = nullptr;
    QLabel *LNabl = nullptr;
    DBNavigator *AllPkztDBNavi = nullptr;
    QComboBox *CPFind = nullptr;
    QToolButton *BPFind = nullptr;
    DBGrid *PListDBGrid = nullptr;
    QWidget *DpndPanel = nullptr;
    QFrame *CapDpndPanel = nullptr;
    QLabel *LDpndUp = nullptr;
    DBNavigator *DpndDBNavi = nullptr;
    QPushButton *BSave = nullptr;
    QPushButton *BCancel = nullptr;
    DBGrid *DpndDBGrid = nullptr;
    QWidget *OprPanel = nullptr; // the list of defining indicators beside the terms
    QFrame *CapOprPanel = nullptr;
    QLabel *LIOPkzt = nullptr;
    DBNavigator *LioDBNavi = nullptr;
    DBGrid *DListDBGrid = nullptr;
    QFrame *FOPanel = nullptr;
    QComboBox *COFind = nullptr;
    QToolButton *BOFind = nullptr;
    QFrame *FormPanel = nullptr;
    QLabel *LDpnd = nullptr;

    QLabel *Label2 = nullptr;
    QScrollBar *ScrollBar1 = nullptr;

protected:
    // Start and end of the window's life (MainDjbStart.cpp).
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Connects a user command (a menu or popup item, a tool button) to its
    // handler through the command guard: an error of the data layer ends the
    // command with a message, never the program. The command is named after
    // the sender ("NSPaste" runs as "NSPasteClick").
    template <class Sender, class Signal, class Handler>
    void onCommand(Sender *sender, Signal signal, Handler handler)
    {
        connect(sender, signal, this, [this, sender, handler] {
            RunControlCommand(sender, sender->objectName() + QStringLiteral("Click"), [&] {
                if constexpr (std::is_member_function_pointer_v<Handler>)
                    (this->*handler)();
                else
                    handler();
            });
        });
    }
    // Runs a command that is not a signal of a control (a drop, an edit that
    // posts) through the same guard.
    bool guarded(const QString &name, const std::function<void()> &body)
    {
        return RunCommand(name, body);
    }

private:
    void buildMainMenu();
    void buildRationMenu();
    void buildCatalogueView();
    void buildRationView();
    void buildAnimalPopup();
    void buildSrvnPopup();
    QAction *addItem(QMenu *menu, const QString &name, const QString &caption,
                     const QKeySequence &shortcut = {});
    QMenu *addSubmenu(QMenu *menu, const QString &name, const QString &caption);
    // An item of a grid's popup: its key works while the grid has the focus;
    // without a handler it is connected with the balancing commands.
    QAction *addGridItem(QMenu *menu, QWidget *grid, const char *name, const QString &caption,
                         const QKeySequence &key, void (TDAJBIFORM::*handler)());
    QAction *addBarItem(QMenuBar *bar, const QString &name, const QString &caption,
                        const QKeySequence &shortcut = {});
    QMenu *addBarSubmenu(QMenuBar *bar, const QString &name, const QString &caption);
    QToolButton *addToolButton(QToolBar *bar, const QString &name, const QString &hint,
                               const QString &itemName = {});
    void connectAnimalTree();
    void connectSrvnTree();
    bool treeFocused(const TreeView *tree) const;
    void unlockAfterNameEdit();
    // Name edits of the trees start only here (F2, double click, a new
    // node, a refused name); the tree asks the window before each one.
    bool startTreeEdit(TreeView *tree, QTreeWidgetItem *node);
    void restartTreeEdit(TreeView *tree, QTreeWidgetItem *node);
    // A name whose write failed: the pending row is cancelled, a stored node
    // takes its stored name back, a new node goes (later when the tree is in
    // the middle of changing its current node), and the edit ends.
    void abandonNameEdit(TreeView *tree, QTreeWidgetItem *node, bool later);

    // Animal tree handlers.
    bool animalTreeChanging(QTreeWidgetItem *current, QTreeWidgetItem *next);
    bool animalTreeEditing(QTreeWidgetItem *item);
    void animalTreeEdited(QTreeWidgetItem *item, const QString &text);
    void animalTreeEditCancelled(QTreeWidgetItem *item);
    bool animalTreeDragOver(QTreeWidgetItem *dragged, QTreeWidgetItem *target);
    void animalTreeDragDrop(QTreeWidgetItem *dragged, QTreeWidgetItem *target);
    void animalTreeChange(QTreeWidgetItem *current);
    void animalTreeEnter();
    void animalTreeExit();
    void animalTreeKey(int key, bool released);
    bool animalPasteAllowed(QTreeWidgetItem *target) const;

    // Ingredient tree handlers.
    bool srvnTreeChanging(QTreeWidgetItem *current, QTreeWidgetItem *next);
    bool srvnTreeEditing(QTreeWidgetItem *item);
    void srvnTreeEdited(QTreeWidgetItem *item, const QString &text);
    void srvnTreeEditCancelled(QTreeWidgetItem *item);
    bool srvnTreeDragOver(QTreeWidgetItem *dragged, QTreeWidgetItem *target);
    void srvnTreeDragDrop(QTreeWidgetItem *dragged, QTreeWidgetItem *target);
    void srvnTreeChange(QTreeWidgetItem *current);
    void srvnTreeEnter();
    void srvnTreeExit();
    void srvnTreeKey(int key, bool released);
    bool srvnPasteAllowed(QTreeWidgetItem *target) const;
    void toggleStandard(int which);
    void setSrvnImages(QTreeWidgetItem *node, int image);

    QColor m_formColor;
    QHash<QString, QAction *> m_toolActions;
    bool m_moveClash = false;
    QString m_caption;
    bool m_menuLocked = false;
    bool m_restoreAllowed = false;
    Pending m_pending = Pending::None;
    bool m_lifeCommandsConnected = false;
};

extern TDAJBIFORM *DAJBIFORM;

Q_DECLARE_METATYPE(SrvnNodeRec)
