#include "platform/ui/DBGrid.h"

#include <QStyle>

#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include "platform/ui/CellEditorKeys.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Dialogs.h"

bool ProgramInserting = false;

// Draws a cell in its column's font and the owner's colours; writes a typed
// text into the row being edited, keeping the editor open when it is refused.
class DBGridDelegate : public QStyledItemDelegate {
public:
    explicit DBGridDelegate(DBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        if (!m_grid->beginCellEdit(index))
            return nullptr;
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        // The editor takes no more than the field holds: a longer text would
        // be cut short in the row without a word.
        auto *line = qobject_cast<QLineEdit *>(w);
        if (line && m_grid->m_link && index.column() < m_grid->m_columns.size()) {
            const int most =
                m_grid->m_link->fieldInfo(m_grid->m_columns[index.column()].fieldName).maxLength;
            if (most > 0)
                line->setMaxLength(most);
        }
        m_grid->m_editor = w;
        return w;
    }

    // A typed text is taken when the user ends its edit; a refused one keeps
    // its editor open for correction. A message box or another window taking
    // the focus ends nothing: the editor is there again when the focus comes
    // back.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(object);
        if (!editor)
            return QStyledItemDelegate::eventFilter(object, event);
        if (const auto ending = EditEndingKey(event)) {
            const EndEditHint hint = *ending;
            if (!m_grid->commitEditor(editor))
                return true;
            if (hint == SubmitModelCache) {
                // As the view's own delegate does: the editor sees its Enter,
                // and closes once the key is handled.
                QMetaObject::invokeMethod(
                    this,
                    [this, e = QPointer<QWidget>(editor)] {
                        if (e)
                            Q_EMIT closeEditor(e, SubmitModelCache);
                    },
                    Qt::QueuedConnection);
                return false;
            }
            Q_EMIT closeEditor(editor, hint);
            return true;
        }
        if (event->type() == QEvent::FocusOut) {
            // The focus going to another control of the editor's own window
            // ends the edit, in a modal form as anywhere; a refused text keeps
            // its editor. A click on the grid itself is taken by the grid's
            // press, which first ends the edit.
            QWidget *now = QApplication::focusWidget();
            if (!now || now->window() != editor->window() || now == m_grid ||
                m_grid->isAncestorOf(now))
                return false;
            if (m_grid->commitEditor(editor))
                Q_EMIT closeEditor(editor, NoHint);
            else
                CellEditEnding::holdBack(now);
            return false;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            line->setText(index.data(Qt::EditRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    // The options the cell is painted with.
    void cellOption(QStyleOptionViewItem *option, const QModelIndex &index) const
    {
        initStyleOption(option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        DBGridCellStyle style;
        style.font = m_grid->columnFont(index.column());
        if (m_grid->onDrawCell)
            m_grid->onDrawCell(index.row(), index.column(), style);
        option->font = style.font;
        option->fontMetrics = QFontMetrics(style.font);
        if (style.background.isValid())
            option->backgroundBrush = style.background;
        if (style.foreground.isValid()) {
            option->palette.setColor(QPalette::Text, style.foreground);
            option->palette.setColor(QPalette::HighlightedText, style.foreground);
        }
    }

private:
    DBGrid *m_grid;
};

// ---- model -------------------------------------------------------------------

DBGridModel::DBGridModel(DBGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

int DBGridModel::rowCount(const QModelIndex &parent) const
{
    // The number of rows as of the last reset: the view is told of every
    // change through a reset, never behind its back.
    return parent.isValid() ? 0 : m_rows;
}

int DBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_grid->m_columns.size());
}

QVariant DBGridModel::data(const QModelIndex &index, int role) const
{
    const DataLink *link = m_grid->m_link;
    if (!index.isValid() || !link || !link->isOpen() || index.row() >= link->rowCount())
        return QVariant();
    const DBGridColumn &col = m_grid->m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        if (col.displayFormat)
            return col.displayFormat(link->value(index.row(), col.fieldName));
        return link->displayText(index.row(), col.fieldName);
    case Qt::ToolTipRole: {
        // A text wider than its cell is cut at its end on one line; the
        // whole of it shows in the tooltip.
        const QString text = col.displayFormat
                                 ? col.displayFormat(link->value(index.row(), col.fieldName))
                                 : link->displayText(index.row(), col.fieldName);
        const int room =
            m_grid->columnWidth(index.column()) -
            2 * (m_grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_grid) + 1);
        if (m_grid->fontMetrics().horizontalAdvance(text) > room)
            return text;
        return QVariant();
    }
    case Qt::EditRole:
        if (index.row() == link->currentRow())
            return link->editText(col.fieldName);
        return link->displayText(index.row(), col.fieldName);
    case Qt::TextAlignmentRole: {
        if (col.alignment)
            return QVariant::fromValue(col.alignment | Qt::AlignVCenter);
        const DataLink::FieldInfo f = link->fieldInfo(col.fieldName);
        return QVariant::fromValue(Qt::Alignment(f.isNumber ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    }
    default:
        return QVariant();
    }
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_grid->m_columns.size())
        return QVariant();
    const DBGridColumn &col = m_grid->m_columns[section];
    switch (role) {
    case Qt::DisplayRole:
        return col.title;
    case Qt::FontRole:
        return m_grid->titleFont(section);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(col.titleAlignment);
    default:
        return QVariant();
    }
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const DataLink *link = m_grid->m_link;
    const DBGridColumn &col = m_grid->m_columns[index.column()];
    if (!link || m_grid->m_readOnly || col.readOnly)
        return f;
    const DataLink::FieldInfo info = link->fieldInfo(col.fieldName);
    if (info.exists && !info.calculated && !info.readOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DBGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    DataLink *link = m_grid->m_link;
    if (!index.isValid() || role != Qt::EditRole || !link || !link->isOpen())
        return false;
    if (index.row() != link->currentRow() && !m_grid->goToRow(index.row()))
        return false;
    if (!link->isEditing() && !m_grid->startRowEdit())
        return false;
    const DBGridColumn &col = m_grid->m_columns[index.column()];
    const QString text = value.toString();
    if (link->editText(col.fieldName) == text && !link->isModified())
        return true;
    QString error;
    if (!link->setFieldText(col.fieldName, text, &error)) {
        m_grid->refuseCellText(index, text);
        if (!error.isEmpty())
            m_grid->showError(error);
        return false;
    }
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

void DBGridModel::reset()
{
    beginResetModel();
    const DataLink *link = m_grid->m_link;
    m_rows = link && link->isOpen() ? link->rowCount() : 0;
    endResetModel();
}

// ---- view --------------------------------------------------------------------

DBGrid::DBGrid(QWidget *parent) : QTableView(parent), m_model(new DBGridModel(this))
{
    setModel(m_model);
    setItemDelegate(new DBGridDelegate(this));
    CellEditEnding::install();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // A cell shows its text on one line, cut at the end when it is wider
    // than the column (a number or a formula broken after "0." showed
    // "0...."); the tooltip holds the whole text.
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // Drops reach the owner's hooks, when it sets them.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { Q_EMIT titleClicked(section); });
    // The columns follow what the user does with the titles: a width dragged,
    // a column moved.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int newSize) {
                if (!m_applyingGeometry && newSize > 0 && logical >= 0 &&
                    logical < m_columns.size() && !isColumnHidden(logical))
                    m_columns[logical].width = newSize;
            });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const auto inside = [this](QWidget *w) { return w == this || isAncestorOf(w); };
        if (old && now && inside(old) && !inside(now) && now->window() == window()) {
            Q_EMIT exited();
            // The owner kept the user in the grid (a row it refused): the
            // click that was leaving it does not reach the control.
            if (QWidget *f = window()->focusWidget(); f && inside(f))
                CellEditEnding::holdBack(now);
        }
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
        QTimer::singleShot(0, this, [this] {
            m_columns = currentColumns();
            columnsChanged();
        });
    });
}

QStyleOptionViewItem DBGrid::cellOption(int row, int column) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex index = model()->index(row, column);
    if (auto *d = dynamic_cast<const DBGridDelegate *>(itemDelegateForIndex(index)))
        d->cellOption(&option, index);
    return option;
}

DBGrid::~DBGrid()
{
    if (m_link)
        m_link->detachView(this);
}

void DBGrid::setDataLink(DataLink *link)
{
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    if (m_link && m_link != link)
        m_link->detachView(this);
    m_link = link;
    if (link) {
        link->attachView(this);
        m_connections << connect(link, &DataLink::dataChanged, this, [this] {
            if (m_link && m_link->controlsDisabled())
                return;
            showTableAgain();
        });
        m_connections << connect(link, &DataLink::currentRowChanged, this,
                                 [this](int) { followTable(); });
        m_connections << connect(link, &DataLink::updateRequested, this, [this](bool *ok) {
            if (state() != QAbstractItemView::EditingState || !m_editor)
                return;
            QWidget *editor = m_editor;
            if (!commitEditor(editor))
                *ok = false;
            else
                closeOwnEditor(editor, QAbstractItemDelegate::NoHint);
        });
        m_connections << connect(link, &DataLink::stateChanged, this, [this] {
            const bool editing = m_link && m_link->isEditing();
            // The row was posted or cancelled past the grid: its editor's
            // text belongs to no edit any more.
            if (!editing && m_wasEditing && state() == QAbstractItemView::EditingState && m_editor)
                closeOwnEditor(m_editor, QAbstractItemDelegate::RevertModelCache);
            if (editing != m_wasEditing) {
                m_wasEditing = editing;
                if (editing)
                    Q_EMIT editStarted();
                else
                    Q_EMIT editEnded();
            }
            // An insert or its cancel changes the number of rows.
            followTable();
        });
        m_connections << connect(link, &DataLink::currentValuesChanged, this,
                                 [this] { viewport()->update(); });
        m_connections << connect(link, &QObject::destroyed, this, [this] {
            // The link is half destroyed: never call it again.
            m_link = nullptr;
            m_connections.clear();
            resetModel();
        });
    }
    m_wasEditing = link && link->isEditing();
    resetModel();
    followTable();
}

void DBGrid::setColumns(const QList<DBGridColumn> &columns)
{
    m_columns = columns;
    columnsChanged();
}

void DBGrid::columnsChanged()
{
    const int row = currentIndex().row();
    const int col = currentIndex().column();
    // Columns come back in their logical order.
    {
        const QSignalBlocker block(horizontalHeader());
        resetModel();
        for (int i = 0; i < m_columns.size(); ++i)
            horizontalHeader()->moveSection(horizontalHeader()->visualIndex(i), i);
    }
    applyColumnGeometry();
    if (row >= 0 && col >= 0 && col < m_columns.size()) {
        m_following = true;
        setCurrentIndex(m_model->index(row, col));
        m_following = false;
    } else {
        followTable();
    }
}

QList<DBGridColumn> DBGrid::currentColumns() const
{
    QList<DBGridColumn> out;
    const QHeaderView *h = horizontalHeader();
    for (int v = 0; v < m_columns.size(); ++v) {
        const int logical = h->logicalIndex(v);
        if (logical < 0 || logical >= m_columns.size())
            continue;
        DBGridColumn c = m_columns[logical];
        if (!isColumnHidden(logical))
            c.width = columnWidth(logical);
        out.append(c);
    }
    return out;
}

int DBGrid::columnIndex(const QString &fieldName) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DBGrid::showTableAgain()
{
    // A value being written from its editor changed the table (a
    // recalculation): the table is shown again once the editor's text is in,
    // so that the editor is not dropped while the view still writes it.
    if (m_committing) {
        m_showAgain = true;
        return;
    }
    const int col = qMax(0, currentIndex().column());
    resetModel();
    if (m_link && m_link->currentRow() >= 0) {
        m_following = true;
        setCurrentIndex(m_model->index(m_link->currentRow(), col));
        m_following = false;
    }
}

void DBGrid::resetModel()
{
    // An open editor closes with its cell: the view releases it while it is
    // still the view's, and the focus it held goes to the grid, not on to
    // another cell.
    if (state() == QAbstractItemView::EditingState && m_editor) {
        QWidget *editor = m_editor;
        if (QWidget *f = QApplication::focusWidget(); f && (f == editor || editor->isAncestorOf(f)))
            setFocus(Qt::OtherFocusReason);
        closeOwnEditor(editor, QAbstractItemDelegate::NoHint);
    }
    {
        // A reset gives the titles their default sizes: not the user's.
        const QScopedValueRollback<bool> guard(m_applyingGeometry, true);
        m_model->reset();
    }
    applyColumnGeometry();
}

void DBGrid::applyColumnGeometry()
{
    const QScopedValueRollback<bool> guard(m_applyingGeometry, true);
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_titlesWhole && m_columns[i].visible)
            m_columns[i].width = std::max(m_columns[i].width, titleNeed(i));
        setColumnHidden(i, !m_columns[i].visible);
        if (m_columns[i].visible)
            setColumnWidth(i, m_columns[i].width);
    }
    fitTextColumn();
    // the scroll bars follow the new widths at once: columns that no longer
    // fit stay within reach
    updateGeometries();
}

void DBGrid::setTitlesWhole(bool on)
{
    m_titlesWhole = on;
    if (on)
        applyColumnGeometry();
}

int DBGrid::titleNeed(int col) const
{
    // the title in its font inside the header's margins, as the header
    // draws a section
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
    return QFontMetrics(titleFont(col)).horizontalAdvance(m_columns[col].title) + 2 * margin;
}

void DBGrid::setFitColumn(const QString &fieldName)
{
    m_fitField = fieldName;
    fitTextColumn();
}

void DBGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    if (!m_fitField.isEmpty()) {
        const QScopedValueRollback<bool> guard(m_applyingGeometry, true);
        fitTextColumn();
        updateGeometries();
    }
}

int DBGrid::fitColumnNeed() const
{
    const int c = m_fitField.isEmpty() ? -1 : columnIndex(m_fitField);
    if (c < 0 || !m_columns[c].visible)
        return 0;
    // each cell as the delegate draws it: its font, its margins
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int widest = 0;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QModelIndex i = m_model->index(r, c);
        if (const QAbstractItemDelegate *d = itemDelegateForIndex(i))
            widest = std::max(widest, d->sizeHint(option, i).width() + 1);
    }
    return widest;
}

int DBGrid::columnsNeed() const
{
    const QHeaderView *rows = verticalHeader();
    int w = 2 * frameWidth() + (rows->isVisibleTo(this) ? rows->sizeHint().width() : 0) +
            verticalScrollBar()->sizeHint().width();
    const int fit = m_fitField.isEmpty() ? -1 : columnIndex(m_fitField);
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].visible)
            w += i == fit ? std::max(m_columns[i].width, fitColumnNeed()) : m_columns[i].width;
    return w;
}

void DBGrid::fitTextColumn()
{
    const int c = m_fitField.isEmpty() ? -1 : columnIndex(m_fitField);
    if (c < 0 || !m_columns[c].visible)
        return;
    const int widest = fitColumnNeed();
    int others = 0;
    for (int i = 0; i < m_columns.size(); ++i)
        if (i != c && m_columns[i].visible)
            others += columnWidth(i);
    // the room the other columns leave, and at least half the grid: a name
    // matters more than seeing the last columns without scrolling
    const int room = std::max(viewport()->width() - others, viewport()->width() / 2);
    const int w = std::min(widest, room);
    if (w > m_columns[c].width) {
        m_columns[c].width = w;
        setColumnWidth(c, w);
    }
}

bool DBGrid::saveLayout(const QString &path) const
{
    return GridLayoutFile::save(path, currentColumns());
}

bool DBGrid::loadLayout(const QString &path)
{
    const auto loaded = GridLayoutFile::load(path);
    if (!loaded)
        return false;
    QList<DBGridColumn> merged;
    for (const DBGridColumn &saved : *loaded) {
        const int i = columnIndex(saved.fieldName);
        DBGridColumn c = i >= 0 ? m_columns[i] : DBGridColumn{};
        c.fieldName = saved.fieldName;
        c.title = saved.title;
        c.width = saved.width;
        c.visible = saved.visible;
        c.alignment = saved.alignment;
        c.titleAlignment = saved.titleAlignment;
        merged.append(c);
    }
    setColumns(merged);
    return true;
}

QFont DBGrid::columnFont(int col) const
{
    if (col >= 0 && col < m_columns.size() && m_columns[col].font)
        return *m_columns[col].font;
    return font();
}

QFont DBGrid::titleFont(int col) const
{
    if (col >= 0 && col < m_columns.size() && m_columns[col].titleFont)
        return *m_columns[col].titleFont;
    return horizontalHeader()->font();
}

void DBGrid::setReadOnly(bool on)
{
    m_readOnly = on;
    if (on && state() == QAbstractItemView::EditingState && m_editor)
        closeEditor(m_editor, QAbstractItemDelegate::RevertModelCache);
}

void DBGrid::showError(const QString &text)
{
    Dialogs::error(text);
}

bool DBGrid::startRowEdit()
{
    if (!m_link || !m_link->isOpen() || m_readOnly)
        return false;
    if (m_link->isEditing())
        return true;
    QString error;
    if (!m_link->edit(&error)) {
        if (!error.isEmpty())
            showError(error);
        return false;
    }
    return true;
}

bool DBGrid::ownsEditor(const QWidget *editor) const
{
    return editor && editor == m_editor && state() == QAbstractItemView::EditingState;
}

void DBGrid::closeOwnEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (ownsEditor(editor))
        QTableView::closeEditor(editor, hint);
}

bool DBGrid::commitEditor(QWidget *editor)
{
    m_cellRefused = false;
    // An editor already closed with its cell (a key or a focus change that
    // reaches it on its way out) has nothing more to write.
    if (!ownsEditor(editor))
        return true;
    {
        const QScopedValueRollback<bool> committing(m_committing, true);
        commitData(editor);
    }
    if (m_showAgain && !m_committing) {
        m_showAgain = false;
        showTableAgain();
    }
    if (m_cellRefused && editor) {
        // The typed text was refused: its editor stays open, with the focus.
        editor->setFocus();
        return false;
    }
    return true;
}

void DBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The close asked for by a key that ended the edit comes after the key;
    // by then the editor may have closed with its cell.
    if (!ownsEditor(editor))
        return;
    // The view's own ends of an edit (a click elsewhere) close a refused
    // editor too: it stays open for correction.
    if (m_cellRefused && editor && editor == m_editor &&
        hint != QAbstractItemDelegate::RevertModelCache) {
        m_cellRefused = false;
        editor->setFocus();
        return;
    }
    m_cellRefused = false;
    QTableView::closeEditor(editor, hint);
}

bool DBGrid::endPendingCellEdit()
{
    if (!hasPendingCellEdit())
        return true;
    QWidget *editor = m_editor;
    if (!commitEditor(editor))
        return false;
    if (state() == QAbstractItemView::EditingState && m_editor == editor)
        closeOwnEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

bool DBGrid::handlesOwnEnding(const QWidget *actor) const
{
    // The navigator of the grid's table takes the text itself when it posts
    // or moves, and drops it when it cancels.
    return CellEditEnding::gridHandlesOwnEnding(this, actor, [this](const DBNavigator *n) {
        return m_link && n->dataLink() == m_link;
    });
}

void DBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && m_link)
        Q_EMIT m_link->viewsChanged();
    // titles and names measured again in the new font
    if (event->type() == QEvent::FontChange && (m_titlesWhole || !m_fitField.isEmpty()) &&
        !m_applyingGeometry)
        applyColumnGeometry();
}

void DBGrid::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    if (m_link)
        Q_EMIT m_link->viewsChanged();
}

void DBGrid::hideEvent(QHideEvent *event)
{
    QTableView::hideEvent(event);
    if (m_link)
        Q_EMIT m_link->viewsChanged();
}

bool DBGrid::postEdit()
{
    if (!m_link || !m_link->isEditing())
        return true;
    // A cell still being typed in goes into the row first.
    if (state() == QAbstractItemView::EditingState && m_editor) {
        QWidget *editor = m_editor;
        if (!commitEditor(editor))
            return false;
        closeOwnEditor(editor, QAbstractItemDelegate::NoHint);
    }
    QString error;
    if (!m_link->checkBrowseMode(&error)) {
        if (!error.isEmpty())
            showError(error);
        return false;
    }
    return true;
}

void DBGrid::cancelEdit()
{
    if (state() == QAbstractItemView::EditingState && m_editor)
        closeEditor(m_editor, QAbstractItemDelegate::RevertModelCache);
    if (m_link && m_link->isEditing())
        m_link->cancel();
}

bool DBGrid::mayLeaveRow(int newRow)
{
    if (!m_link || !m_link->isOpen() || newRow == m_link->currentRow())
        return true;
    return postEdit();
}

bool DBGrid::goToRow(int row)
{
    if (!m_link || !m_link->isOpen() || row < 0 || row >= m_link->rowCount())
        return false;
    if (!mayLeaveRow(row))
        return false;
    // The post may have moved the rows: go to the row asked for as it is now.
    if (row >= m_link->rowCount())
        row = m_link->rowCount() - 1;
    if (row != m_link->currentRow() && !m_link->moveTo(row))
        return false;
    followTable();
    return true;
}

bool DBGrid::userInsert(bool append)
{
    if (!m_link || !m_link->isOpen() || m_readOnly || !m_userInsert)
        return false;
    if (m_insertGuarded && !ProgramInserting)
        return false;
    if (!postEdit())
        return false;
    QString error;
    if (!m_link->insert(append, &error)) {
        if (!error.isEmpty())
            showError(error);
        return false;
    }
    followTable();
    return true;
}

void DBGrid::followTable()
{
    if (!m_link || !m_link->isOpen() || m_link->controlsDisabled())
        return;
    const int row = m_link->currentRow();
    if (m_model->rowCount() != m_link->rowCount())
        resetModel();
    int col = currentIndex().column();
    if (col < 0) {
        col = 0;
        while (col < m_columns.size() && isColumnHidden(col))
            ++col;
    }
    m_following = true;
    if (row < 0 || col >= m_columns.size())
        setCurrentIndex(QModelIndex());
    else if (currentIndex().row() != row || currentIndex().column() != col)
        setCurrentIndex(m_model->index(row, col));
    m_following = false;
    viewport()->update();
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_following || !m_link || !current.isValid() || current.row() == previous.row())
        return;
    if (current.row() == m_link->currentRow())
        return;
    // A move that did not come through the checks below (a click on a
    // row header, a programmatic change): post first, or go back.
    if (!mayLeaveRow(current.row()) || !m_link->moveTo(current.row()))
        QTimer::singleShot(0, this, [this] { followTable(); });
}

void DBGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex target = indexAt(event->position().toPoint());
    // A click on another cell takes the typed text first; a refused text
    // keeps its editor open and the click does nothing.
    if (state() == QAbstractItemView::EditingState && m_editor && target != currentIndex() &&
        !commitEditor(m_editor)) {
        event->accept();
        return;
    }
    if (target.isValid() && m_link && target.row() != m_link->currentRow()) {
        if (!mayLeaveRow(target.row())) {
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

QModelIndex DBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QTableView::moveCursor(cursorAction, modifiers);
    if (m_link && next.isValid() && next.row() != currentIndex().row() && !mayLeaveRow(next.row()))
        return currentIndex();
    return next;
}

bool DBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (!index.isValid() || !m_link || !m_link->isOpen() || m_readOnly)
        return false;
    // A click on the current cell schedules its editor after the double-click
    // time, and until then the view drops every typed key. A key typed in
    // that time opens the editor at once, as it does on any other cell: the
    // current-changed trigger (never one of this grid's) only stops the
    // schedule.
    if (trigger == AnyKeyPressed || trigger == EditKeyPressed)
        QTableView::edit(index, CurrentChanged, nullptr);
    return QTableView::edit(index, trigger, event);
}

bool DBGrid::beginCellEdit(const QModelIndex &index)
{
    // The row's edit starts only when an editor really opens on it.
    if (!m_link || !m_link->isOpen() || m_readOnly)
        return false;
    if (index.row() != m_link->currentRow() && !goToRow(index.row()))
        return false;
    return startRowEdit();
}

void DBGrid::refuseCellText(const QModelIndex &index, const QString &text)
{
    // Open the editor again on the cell with the text the user typed, once
    // the refused editor has closed.
    m_cellRefused = true;
    const QPersistentModelIndex at(index);
    QTimer::singleShot(0, this, [this, at, text] {
        if (!at.isValid() || state() == QAbstractItemView::EditingState)
            return;
        setCurrentIndex(at);
        if (QTableView::edit(at, AllEditTriggers, nullptr) && m_editor) {
            if (auto *line = qobject_cast<QLineEdit *>(m_editor.data()))
                line->setText(text);
        }
    });
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && state() != QAbstractItemView::EditingState && m_link &&
        m_link->isEditing()) {
        cancelEdit();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        userInsert(false);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier && m_link &&
        m_link->isOpen() && m_link->currentRow() == m_link->rowCount() - 1 &&
        !(m_link->state() == DataLink::State::Insert && !m_link->isModified())) {
        userInsert(true);
        event->accept();
        return;
    }
    if (OpensCellEditor(event) && state() != QAbstractItemView::EditingState &&
        currentIndex().isValid() && edit(currentIndex(), EditKeyPressed, event)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DBGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
}

void DBGrid::dragEnterEvent(QDragEnterEvent *event)
{
    if (!onDragOver) {
        QTableView::dragEnterEvent(event);
        return;
    }
    event->setAccepted(onDragOver(event, indexAt(event->position().toPoint()).row()));
}

void DBGrid::dragMoveEvent(QDragMoveEvent *event)
{
    if (!onDragOver) {
        QTableView::dragMoveEvent(event);
        return;
    }
    event->setAccepted(onDragOver(event, indexAt(event->position().toPoint()).row()));
}

void DBGrid::dropEvent(QDropEvent *event)
{
    if (!onDragDrop) {
        QTableView::dropEvent(event);
        return;
    }
    const int row = indexAt(event->position().toPoint()).row();
    if (onDragOver && !onDragOver(event, row)) {
        event->ignore();
        return;
    }
    onDragDrop(event, row);
    event->acceptProposedAction();
}
