#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QTableView>
#include <functional>

#include "platform/ui/CellEditEnding.h"
#include "platform/ui/DataLink.h"
#include "platform/ui/GridColumns.h"

// While false, a row that the user starts to insert in a guarded grid is
// refused; the program sets it around its own appends.
extern bool ProgramInserting;

class DBGrid;

// How one cell is drawn; the grid's cell callback may change it.
struct DBGridCellStyle {
    QColor background; // invalid: the grid's own
    QColor foreground;
    QFont font;
};

class DBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DBGridModel(DBGrid *grid);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    void reset();

private:
    DBGrid *m_grid;
    int m_rows = 0;
};

// A grid over a table: one row per table row, columns bound to fields. A row
// that is edited stays in the table's edit state until the user leaves the
// row, which posts it; a refused post shows the table's message and keeps the
// row and its edit. Esc cancels the edit of the row.
class DBGrid : public QTableView, public PendingCellEdit {
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    void setDataLink(DataLink *link);
    DataLink *dataLink() const { return m_link; }

    // The columns in display order.
    const QList<DBGridColumn> &columns() const { return m_columns; }
    void setColumns(const QList<DBGridColumn> &columns);
    // The columns as they are now shown: widths and order as the user left them.
    QList<DBGridColumn> currentColumns() const;
    DBGridColumn &column(int i) { return m_columns[i]; }
    int columnIndex(const QString &fieldName) const;
    // Column changes made through column() take effect.
    void columnsChanged();
    // The column of the field (a column of names) widens to its widest text
    // as the grid draws it, as far as the other shown columns leave room in
    // the grid and at least to half the grid's width, whenever the rows are
    // read again or the grid is resized. An empty name: no column.
    void setFitColumn(const QString &fieldName);
    // The width the column of names needs to show its widest text whole
    // (0 when there is none), and the width the grid needs to show all its
    // shown columns, that one at that width, beside its row titles and its
    // vertical scroll bar.
    int fitColumnNeed() const;
    int columnsNeed() const;
    // Every shown column at least as wide as its title needs in the title's
    // font, whatever width it was given or loaded with.
    void setTitlesWhole(bool on);

    // Saves and loads the column layout (GridLayoutFile).
    bool saveLayout(const QString &path) const;
    bool loadLayout(const QString &path);

    void setReadOnly(bool on);
    bool isReadOnly() const { return m_readOnly; }
    // Refuse rows that the user starts to insert while ProgramInserting is false.
    void setInsertGuarded(bool on) { m_insertGuarded = on; }
    bool isInsertGuarded() const { return m_insertGuarded; }
    // Whether the user may insert rows at all (Insert key, Down past the last row).
    void setUserInsertAllowed(bool on) { m_userInsert = on; }

    // Drops from elsewhere (an ingredient dragged from a tree): when set, the
    // grid accepts drops and asks these; the row under the point or -1.
    std::function<bool(QDropEvent *event, int row)> onDragOver;
    std::function<void(QDropEvent *event, int row)> onDragDrop;

    // Called for every cell before it is drawn.
    std::function<void(int row, int column, DBGridCellStyle &style)> onDrawCell;
    // The options a cell is drawn with as it stands now: its font, text and
    // palette (the text's colour, also on the selection).
    QStyleOptionViewItem cellOption(int row, int column) const;

    // What the user does, as the user would do it.
    // Makes a row current, posting the edited row first; false when refused.
    bool goToRow(int row);
    // Starts the user's insert of a row; false when refused or guarded.
    bool userInsert(bool append);
    // Posts the edited row; false (the refusal shown) when the table refused.
    bool postEdit();
    // Cancels the edit of the row.
    void cancelEdit();
    // A cell editor is open.
    bool isCellEditing() const { return state() == QAbstractItemView::EditingState; }

    // The ending of a cell edit by another control of the window.
    bool hasPendingCellEdit() const override { return isCellEditing() && m_editor; }
    bool endPendingCellEdit() override;
    bool handlesOwnEnding(const QWidget *actor) const override;

    // Typed keys go to the cell they are typed into, never to a search that
    // moves the cursor to a row starting with them.
    void keyboardSearch(const QString &) override {}

Q_SIGNALS:
    void titleClicked(int column);
    // An edit of a row started or ended (posted or cancelled).
    void editStarted();
    void editEnded();
    // The focus left the grid, its cell editor included, for another control
    // of the same window. Opening or closing the grid's own cell editor is no
    // exit, and neither is a message box or another window taking the focus.
    void exited();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusOutEvent(QFocusEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class DBGridModel;
    friend class DBGridDelegate;
    bool mayLeaveRow(int newRow);
    bool startRowEdit();
    // Writes the editor's text into the row; false when it was refused (the
    // editor then keeps the text and the focus).
    bool commitEditor(QWidget *editor);
    // The editor is the one open on the grid's current cell.
    bool ownsEditor(const QWidget *editor) const;
    // Closes the editor past the grid's own rules, when it is still open.
    void closeOwnEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint);
    bool beginCellEdit(const QModelIndex &index);
    void showError(const QString &text);
    void followTable();
    void applyColumnGeometry();
    void resetModel();
    void showTableAgain();
    void fitTextColumn();
    QFont columnFont(int col) const;
    QFont titleFont(int col) const;
    int titleNeed(int col) const;
    void refuseCellText(const QModelIndex &index, const QString &text);

    QPointer<DataLink> m_link;
    DBGridModel *m_model;
    QString m_fitField;
    QList<DBGridColumn> m_columns;
    QPointer<QWidget> m_editor;
    bool m_readOnly = false;
    bool m_titlesWhole = false;
    bool m_insertGuarded = false;
    bool m_userInsert = true;
    bool m_following = false;
    bool m_wasEditing = false;
    bool m_cellRefused = false;
    bool m_committing = false;
    bool m_showAgain = false;
    bool m_applyingGeometry = false;
    QList<QMetaObject::Connection> m_connections;
};
