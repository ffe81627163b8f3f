#pragma once

// The nutritive-value editor of one ingredient, shown modally: the value
// grid of THrStoinModel with its popups, the view switch, the update panel of
// dependent values and the term editor's panel. The caller sets the
// ingredient (and the ingredient to copy from, or the local rows), shows it
// and reads EditMode and SavedChanges afterwards.

#include <QAbstractTableModel>
#include <QDialog>
#include <QPersistentModelIndex>
#include <QPointer>
#include <array>

#include <memory>

#include "ingredients/HrStDpnd.h"
#include "ingredients/HrStoinModel.h"

class DBNavigator;
class QAction;
class QComboBox;
class QStyledItemDelegate;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTableView;
class QTableWidget;
class QWidget;

// The value grid's view of the model's rows.
class THrStGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColOrder, ColName, ColOzn, ColDim, ColValue, ColPrec, ColDpnd, ColCount };

    explicit THrStGridModel(THrStoinModel &model, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void reload();
    // Every cell drawn again, the rows unchanged.
    void refreshValues();

    // Rows drawn as marked (a move or a group pending).
    QList<qint32> Marked;

private:
    THrStoinModel &m_model;
};

class THrStoinForm : public QDialog {
    Q_OBJECT
    // First, so that the members below may refer to it.
    std::unique_ptr<THrStoinModel> m_model;

public:
    explicit THrStoinForm(QWidget *parent = nullptr);
    ~THrStoinForm() override;

    // The caller's members, forwarded to the model.
    qint32 &SrvnCode;
    qint32 &CopyFromCode;
    int &EditMode;
    bool &SavedChanges;

    THrStoinModel &Model() { return *m_model; }
    THrStDpndEditor &DpndEditor() { return *m_dpnd; }

    // Local mode: the rows of the ration's indicator columns and the view.
    void SetLocalRows(const QVector<THrStRow> &rows, int view);

    // FormShow and the first FormActivate: loads and lays out; run when the
    // form is shown (once).
    void Prepare();
    int ActivateCount = 0;

    // The current value row, -1 when none.
    int CurrentRow() const;
    void SetCurrentRow(int row);

    // Components the callers and tests reach.
    QMenuBar *MainMenu = nullptr;
    QAction *NSave = nullptr;
    QAction *NPOrder = nullptr;
    QMenu *NDpnd = nullptr;
    QAction *NAll = nullptr;
    QAction *NDel = nullptr;
    QAction *NFind = nullptr;
    QMenu *NPrintSetup = nullptr;
    // The candidate list's popup: "Определящ показател".
    QMenu *PListPopup = nullptr;
    QAction *NOpr = nullptr;
    QAction *N5 = nullptr;
    QAction *N6 = nullptr;
    QAction *N7 = nullptr;
    QAction *PrintPreview1 = nullptr;
    QAction *NPrint = nullptr;
    QAction *NPkztEdit = nullptr;
    QAction *NExit = nullptr;
    // The value table's navigator (first, prior, next, last, edit, post, cancel).
    DBNavigator *HranDBNavigator = nullptr;
    QComboBox *CSFind = nullptr;
    QPushButton *BSFind = nullptr;
    QComboBox *CSuhoAll = nullptr;
    QTableView *PkztDBGrid = nullptr;
    THrStGridModel *GridModel = nullptr;
    QWidget *CutPanel = nullptr;
    QPushButton *CutSpeedButton = nullptr;
    QMenu *FullPopup = nullptr;
    QAction *NAddDpnd = nullptr;
    QAction *NOtherDim = nullptr;
    QAction *NOtherType = nullptr;
    QAction *NCut = nullptr;
    QAction *NPaste = nullptr;
    QAction *NMulti = nullptr;
    QAction *NCode = nullptr;
    QMenu *PkztDim = nullptr;
    QMenu *PlusMinus = nullptr;
    QAction *NPlus = nullptr;
    QAction *NMinus = nullptr;
    // The update panel.
    QWidget *UpdatePanel = nullptr;
    QLabel *UpdateSrvn = nullptr;
    QTableWidget *UpdateGrid = nullptr;
    QPushButton *UpdateSave = nullptr;
    QPushButton *UpdateDB = nullptr;
    QPushButton *UpdateCalc = nullptr;
    QMenu *UPopup = nullptr;
    QAction *PIzch = nullptr;
    QAction *PBd = nullptr;
    QAction *POth = nullptr;
    // The term editor's panel.
    QWidget *DpndPanel = nullptr;
    QLabel *LZavisimost = nullptr;
    QLabel *LDpnd = nullptr;
    QLabel *LForm = nullptr;
    QTableWidget *DpndDBGrid = nullptr;
    // The terms' navigator (first, prior, next, last, edit, post, cancel).
    DBNavigator *DpndDBNavi = nullptr;
    QWidget *PListPanel = nullptr;
    QTableWidget *PListDBGrid = nullptr;
    // The candidates' navigator (first, prior, next, last).
    DBNavigator *PListDBNavi = nullptr;
    QComboBox *COFind = nullptr;
    QPushButton *BOFind = nullptr;
    QPushButton *BSave = nullptr;
    QPushButton *BCancel = nullptr;
    QMenu *DpndPopup = nullptr;
    QAction *NFreeTerm = nullptr;
    QAction *NOther = nullptr;
    QAction *NDDelete = nullptr;
    QAction *NDCut = nullptr;
    QAction *NDPaste = nullptr;

    // Handlers.
    void NSaveClick();
    void NExitClick();
    void CSuhoAllChange(int item);
    void BSFindClick();
    // Enables the value grid popup's items for a row and column.
    void FullPopupPopup(int row, int column);
    void NOtherDimClick();
    void NAddDpndClick();
    void NCutClick();
    void NPasteClick();
    void NMultiClick();
    void CutSpeedButtonClick();
    void CancelMove();
    void NPlusClick();
    void NMinusClick();
    void NPOrderClick();
    void NPkztEditClick();
    void ChangeValueMeasure(int measure);
    void PrintSrvnCard(int mode);
    void UpdateSaveClick();
    void BSaveClick();
    void BCancelClick();
    void PListDBGridDblClick();
    void NFreeTermClick();
    void NOtherClick();
    void NDDeleteClick();
    void NDCutClick();
    void NDPasteClick();
    // Enables the term popup's items (also their keys in the term grid).
    void DpndPopupPopup();
    // A double click or F2 on the term grid.
    void DpndDBGridDblClick();
    // A coefficient is being typed in the term grid.
    bool TermKoefEditOpen() const { return m_termEditor; }
    // Takes the coefficient being typed through the editor's rules; false
    // when it was refused (the message shown, the typed text back in its
    // editor with the focus on the term grid).
    bool PostSrvnTermEdit();
    // Drops the coefficient being typed; the term keeps its coefficient.
    void CancelSrvnTermEdit();
    // The term grid's delegate reports its editor.
    void termEditorOpened(QWidget *editor, const QModelIndex &index);
    void termEditorClosed(QWidget *editor);
    // Sets the enabled state of the menus from the editor's state.
    void EnableEditMenus();
    // True while a value edit, a move, a marking or the term editor keeps
    // the menus locked.
    bool Locked() const;

    // The value being typed in the value column.
    // A cell editor of the value column is open (or is being opened again
    // with a refused text).
    bool ValueEditOpen() const;
    // Opens the value cell of the current row for typing; false when it takes
    // no value.
    bool StartValueEdit();
    // Posts the value being typed; false when it was refused (the message
    // shown, the typed text left in its editor for correction).
    bool PostSrvnValueEdit();
    // Drops the value being typed; the old value stays.
    void CancelValueEdit();
    // The delegate of the value column reports its editor.
    void valueEditorOpened(QWidget *editor);
    void valueEditorClosed(QWidget *editor);
    void refuseValueText(const QModelIndex &index, const QString &text);

    void done(int result) override;

Q_SIGNALS:
    // A value edit started or ended.
    void valueEditChanged();
    // A coefficient edit of the term grid started or ended.
    void termEditChanged();
    // The term editor's grids were shown again (or hidden with it).
    void dpndEditorShown();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildTopBar(QWidget *bar);
    void buildPopups();
    void buildUpdatePanel();
    void buildDpndPanel();
    void showRows();
    void showUpdatePanel();
    // Sizes the update panel to its grid: every column whole, as wide as its
    // title and its texts, the panel at most 90 % of the window's width.
    void LayoutUpdatePanel();
    void showDpndEditor();
    void gridContextMenu(const QPoint &pos);
    bool tryClose();

    std::unique_ptr<THrStDpndEditor> m_dpnd;
    QStyledItemDelegate *m_valueDelegate = nullptr;
    QPointer<QWidget> m_valueEditor;
    QPointer<QWidget> m_termEditor;
    QPersistentModelIndex m_termEditIndex;
    bool m_reopenPending = false;
    bool m_valueRefused = false;
    bool m_prepared = false;
    // Whether the saved layouts of the list, term and value grids were loaded.
    std::array<bool, 3> m_savedLayouts{};
    bool m_marking = false;
    bool m_closing = false;
    bool m_fillingUpdate = false;
    bool m_fillingDpnd = false;
};
