#pragma once

// The indicator catalogue window, shown modally from the main window, the
// norm editor and the nutritive-value editor. The caller creates it, sets
// CatalogMode and the synchronisation item NSinh, shows it and releases it.
// The rules of the rows live in TPkztCatalog; the window shows the catalogue,
// offers the commands by the rules' state and forwards them.

#include <QDialog>

#include <memory>

#include "indicators/PkztCatalog.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;
class QToolButton;
class QWidget;
class DBGrid;
class DBNavigator;
class TableDataLink;
class TPkztDpndEditor;

class TGreenPokazForm : public QDialog {
    Q_OBJECT
    // First, so that the members below may refer to it.
    std::unique_ptr<TPkztCatalog> m_catalog;

public:
    explicit TGreenPokazForm(QWidget *parent = nullptr);
    ~TGreenPokazForm() override;

    // True only when opened from the catalogue view (the rules' own flag).
    bool &CatalogMode;
    bool CloseAllowed = true;

    TPkztCatalog &Catalog() { return *m_catalog; }
    TPkztDpndEditor &DpndEditor() { return *m_dpnd; }

    // Components the callers and tests reach.
    QAction *NSinh = nullptr;
    DBGrid *PkztDBGrid = nullptr;
    DBNavigator *DBPkztNavi = nullptr;
    QMenu *FullPopup = nullptr;
    QMenu *PlusMinus = nullptr;
    QMenu *PkztDim = nullptr;
    QMenu *DjbDim = nullptr;
    QComboBox *CFind = nullptr;
    QWidget *CutPanel = nullptr;
    QWidget *AllPkztPanel = nullptr;
    DBGrid *PListDBGrid = nullptr;
    QComboBox *CPFind = nullptr;
    // The dependency editor's panel.
    QWidget *DpndPanel = nullptr;
    DBGrid *DpndDBGrid = nullptr;
    DBGrid *DListDBGrid = nullptr;
    // The terms' navigator (first, prior, next, last, edit, post, cancel)
    // and the candidates' (first, prior, next, last).
    DBNavigator *DpndDBNavi = nullptr;
    DBNavigator *DListDBNavi = nullptr;
    QWidget *DListPanel = nullptr;
    QMenu *DpndPopup = nullptr;
    QPushButton *BSave = nullptr;
    QPushButton *BCancel = nullptr;
    QComboBox *COFind = nullptr;

    void OpenDependencyEditor();
    void DpndPopupPopup();
    void NOtherClick();
    void DListDBGridDblClick();

    // The popup the grid shows on a column of the current row (null: none),
    // its items enabled for the moment.
    QMenu *PopupForColumn(int column);
    void FullPopupPopup();
    void PlusMinusPopup();
    void PkztDimPopup();
    void DjbDimPopup();

    // Handlers of the window's commands.
    void PInsClick();
    void DeleteIndicator();
    void NCutClick();
    void NMultiClick();
    void CutSpeedButtonClick();
    void NPasteClick();
    void CancelMove();
    void NTowardClick();
    void PListDBGridDblClick();
    void CloseReferencePanel();
    void SBEditClick();
    void BSFindClick();
    void BPFindClick();
    void PrintCatalog(int mode);
    void PkztDBGridCellClick(int column);
    void PkztDBGridDblClick(int column);
    void PkztDBGridTitleClick(int column);
    // Keys of the grid: "+", "-" on the precision column, Esc during a move.
    bool PkztDBGridKeyPress(int key);
    // The focus left the grid for another control of the window: the
    // pending row is posted (CloseAllowed tells whether it was).
    void PkztDBGridExit();

    void EnableCatalogCommands();
    void DisableCatalogCommands();

    // Closes unless the close is refused (commands disabled, a pending edit
    // that cannot be posted, a move pending).
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildMenus();
    void BuildGrid();
    void BuildReferencePanel();
    void BuildMeasurePopups();
    void BuildDependencyPanel();
    void ShowDependencyPanel(bool on);
    // Opens the coefficient of a term (the current one for -1) for typing,
    // while the formula may change and no term is marked for moving.
    void StartTermKoefEdit(int row = -1);
    QAction *item(QMenu *menu, const QString &name, const QString &caption,
                  const QKeySequence &shortcut = QKeySequence());
    bool FormClose();
    void UpdateMoveControls();
    QString ColumnField(int column) const;
    qint32 RowCode(int row);
    void SaveLayouts();

    std::unique_ptr<TPkztDpndEditor> m_dpnd;
    TableDataLink *m_link = nullptr;
    TableDataLink *m_dpndLink = nullptr;
    TableDataLink *m_dlistLink = nullptr;
    QLabel *m_dpndHeading = nullptr;
    QLabel *m_dpndFormula = nullptr;
    TableDataLink *m_candidateLink = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QAction *m_nIns = nullptr;
    QAction *m_nPrint = nullptr;
    QMenu *m_printSetup = nullptr;
    QAction *m_preview = nullptr;
    QAction *m_exit = nullptr;
    QToolButton *m_bsFind = nullptr;
    QToolButton *m_cutButton = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_refSplitterHandle = nullptr;
    bool m_closing = false;
    bool m_layoutsSaved = false;
};
