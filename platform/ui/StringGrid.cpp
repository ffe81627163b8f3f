/*
 * A table of texts addressed by column and row, each cell with a QVariant beside its text.
 * StringGridModel keeps texts and objects in two flat arrays of equal size; StringGrid sizes the
 * model, reports edits and can end an open cell editor on request. The roles in dataChanged tell
 * the two ways of writing apart: setData(), which a cell editor uses, names EditRole and leads to
 * cellEdited, while setCell() does not.
 */
#include "platform/ui/StringGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPalette>

#include "platform/ui/CellEditorKeys.h"

StringGridModel::StringGridModel(QObject *parent) : QAbstractTableModel(parent) {}

int StringGridModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : m_rows;
}

int StringGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_cols;
}

QVariant StringGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int c = index.column();
    const int r = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_cells[at(c, r)];
    case Qt::BackgroundRole:
        // Fixed cells are ordinary cells of the model, set apart here by the button colour and in
        // flags() by being neither selectable nor editable.
        if (r < fixedRows || c < fixedCols)
            return QApplication::palette().brush(QPalette::Button);
        return QVariant();
    default:
        return QVariant();
    }
}

bool StringGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    m_cells[at(index.column(), index.row())] = value.toString();
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.row() < fixedRows || index.column() < fixedCols)
        return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable)
        f |= Qt::ItemIsEditable;
    return f;
}

void StringGridModel::resize(int cols, int rows)
{
    cols = qMax(0, cols);
    rows = qMax(0, rows);
    // A reset makes the view drop its current cell and selection, so an unchanged size must not
    // cause one.
    if (cols == m_cols && rows == m_rows)
        return;
    beginResetModel();
    QVector<QString> cells(qsizetype(cols) * rows);
    QVector<QVariant> objects(qsizetype(cols) * rows);
    // Only the part common to both sizes is kept; cells outside it are lost and new ones start
    // empty. at() still follows the old width here, so m_cols may change only after the moves:
    // going from 2 to 3 columns, cell (1, 1) moves from index 3 to 4.
    for (int r = 0; r < qMin(rows, m_rows); ++r)
        for (int c = 0; c < qMin(cols, m_cols); ++c) {
            cells[r * cols + c] = std::move(m_cells[at(c, r)]);
            objects[r * cols + c] = std::move(m_objects[at(c, r)]);
        }
    m_cells = std::move(cells);
    m_objects = std::move(objects);
    m_cols = cols;
    m_rows = rows;
    endResetModel();
}

QString StringGridModel::cell(int col, int row) const
{
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows)
        return QString();
    return m_cells[at(col, row)];
}

void StringGridModel::setCell(int col, int row, const QString &text)
{
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows)
        return;
    m_cells[at(col, row)] = text;
    const QModelIndex i = index(row, col);
    // Without EditRole the view redraws the cell but cellEdited is not emitted, so a handler of
    // that signal can call setCell() without calling itself again.
    Q_EMIT dataChanged(i, i, {Qt::DisplayRole});
}

QVariant StringGridModel::object(int col, int row) const
{
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows)
        return QVariant();
    return m_objects[at(col, row)];
}

void StringGridModel::setObject(int col, int row, const QVariant &value)
{
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows)
        return;
    // No signal: data() does not give out the objects, so the view has nothing to redraw.
    m_objects[at(col, row)] = value;
}

// Empties the texts only; the size and the objects stay. The single reset replaces a signal for
// each cell, but costs the view its current cell and selection.
void StringGridModel::clearCells()
{
    beginResetModel();
    for (QString &s : m_cells)
        s.clear();
    endResetModel();
}

StringGrid::StringGrid(QWidget *parent) : QTableView(parent), m_model(new StringGridModel(this))
{
    setModel(m_model);
    CellEditEnding::install();
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Widths and heights are the program's: no style minimum.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // Must be read before setRowCount() below, which gives this height to the new rows.
    m_defaultRowHeight = verticalHeader()->defaultSectionSize();
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &tl, const QModelIndex &, const QList<int> &roles) {
                if (roles.contains(Qt::EditRole))
                    Q_EMIT cellEdited(tl.column(), tl.row(), m_model->cell(tl.column(), tl.row()));
            });
    setColCount(5);
    setRowCount(5);
}

void StringGrid::setColCount(int n)
{
    m_model->resize(n, m_model->rowCount());
}

void StringGrid::setRowCount(int n)
{
    const int old = m_model->rowCount();
    m_model->resize(m_model->columnCount(), n);
    // Only added rows get the default height: going from 5 to 8 sets rows 5, 6 and 7. When the
    // count shrinks the loop does not run.
    for (int r = old; r < n; ++r)
        setRowHeight(r, m_defaultRowHeight);
}

void StringGrid::setFixedRows(int n)
{
    m_model->fixedRows = qMax(0, n);
    // The count is a plain member that sends no signal, so the repaint must be asked for. It may
    // exceed the number of rows; then all of them count as fixed.
    viewport()->update();
}

void StringGrid::setFixedCols(int n)
{
    m_model->fixedCols = qMax(0, n);
    viewport()->update();
}

void StringGrid::setDefaultRowHeight(int height)
{
    m_defaultRowHeight = height;
    verticalHeader()->setDefaultSectionSize(height);
    // Also overrides heights that were set for single rows before.
    for (int r = 0; r < rowCount(); ++r)
        setRowHeight(r, height);
}

int StringGrid::row() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

int StringGrid::col() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : -1;
}

void StringGrid::setCurrentCell(int col, int row)
{
    // The model takes the row first, the reverse of this method. A position outside the grid gives
    // an invalid index and leaves no current cell.
    setCurrentIndex(m_model->index(row, col));
}

QWidget *StringGrid::openEditor() const
{
    // The viewport may have other visible children, so the state is asked first.
    if (state() != QAbstractItemView::EditingState)
        return nullptr;
    // A cell editor is a shown child of the viewport.
    const auto children = viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : children)
        if (w->isVisible())
            return w;
    return nullptr;
}

bool StringGrid::hasPendingCellEdit() const
{
    return openEditor() != nullptr;
}

bool StringGrid::endPendingCellEdit()
{
    QWidget *editor = openEditor();
    if (!editor)
        return true;
    // Committing comes first, while the editor still holds the text. It ends in setData(), so
    // cellEdited is emitted before this method returns. NoHint then closes the editor without
    // moving on to another cell.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    // A cell delegate that refuses the text keeps its editor open.
    return openEditor() == nullptr;
}

// True for the grid itself and any widget inside it, an open editor included; false for null.
bool StringGrid::handlesOwnEnding(const QWidget *actor) const
{
    return actor && (actor == this || isAncestorOf(actor));
}

void StringGrid::keyPressEvent(QKeyEvent *event)
{
    // edit() returns false for a fixed cell or a grid that is not editable, and the key then takes
    // the table's usual path. It also needs EditKeyPressed among the triggers set in the
    // constructor.
    if (OpensCellEditor(event) && state() != QAbstractItemView::EditingState &&
        currentIndex().isValid() && edit(currentIndex(), EditKeyPressed, event)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
