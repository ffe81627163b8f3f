#include "core/CutPasteUtility.h"

#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"

#include <QHash>
#include <QItemSelectionModel>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

struct OrderedRow {
    int key;
    int order;
};

void call(const std::function<void()> &f)
{
    if (f)
        f();
}

// Steps that every end of a move shares: the state cleared, the grid editable
// with the navigator it had before the move, marking off, the caller unlocked.
void endMove(CutPasteGrid &grid, int &cutKey, QStringList *cutList,
             const std::function<void()> &onEnd)
{
    cutKey = -1;
    if (cutList)
        cutList->clear();
    if (grid.setMoveNavigator)
        grid.setMoveNavigator(false);
    call(grid.endMultiSelect);
    call(grid.hideMarkPanel);
    if (grid.setReadOnly)
        grid.setReadOnly(false);
    call(onEnd);
}

// A second object on the grid's table, with the same order and filter, so that
// the renumbering is seen by the grid's table (and its events) only at the
// final refresh.
class SecondCursor {
public:
    explicit SecondCursor(db::Table &source) : m_table(source.tableDef())
    {
        m_table.setSession(source.session());
        m_table.autoCalcFields = false;
        m_table.setIndexFieldNames(source.indexFieldNames());
        m_table.setFilter(source.filter());
        m_table.onFilterRecord = source.onFilterRecord;
        m_table.setFiltered(source.filtered());
        m_table.open();
    }
    db::Table &table() { return m_table; }

    // The rows that pass the filter, in the table's order.
    std::vector<OrderedRow> rows(const QString &keyField, const QString &orderField)
    {
        std::vector<OrderedRow> result;
        db::Field &key = m_table.field(keyField);
        db::Field &order = m_table.field(orderField);
        for (m_table.first(); !m_table.eof(); m_table.next())
            result.push_back({key.asInteger(), order.asInteger()});
        return result;
    }

    // Writes the new orders, walking the rows by key so that the walk is not
    // disturbed by the rows changing places.
    void write(const QString &keyField, const QString &orderField, const QHash<int, int> &orders)
    {
        if (orders.isEmpty())
            return;
        m_table.setIndexFieldNames(keyField);
        db::Field &key = m_table.field(keyField);
        db::Field &order = m_table.field(orderField);
        for (m_table.first(); !m_table.eof(); m_table.next()) {
            const auto it = orders.constFind(key.asInteger());
            if (it == orders.constEnd() || order.asInteger() == it.value())
                continue;
            m_table.edit();
            order.setAsInteger(it.value());
            m_table.post();
        }
    }

private:
    db::Table m_table;
};

// The new orders of a single-row move of the row `cut` in front of the row
// whose order is `target`. Rows between the two places shift by one; with a
// gap in the numbering the other rows keep their relative order.
QHash<int, int> singleMove(const std::vector<OrderedRow> &rows, int cut, int target)
{
    QHash<int, int> orders;
    const auto at =
        std::find_if(rows.begin(), rows.end(), [cut](const OrderedRow &r) { return r.key == cut; });
    const int src = at->order;
    if (src + 1 == target || src == target)
        return orders;
    const size_t pos = size_t(at - rows.begin());
    if (src > target) {
        for (size_t i = pos; i-- > 0;) {
            if (rows[i].order < target)
                break;
            orders[rows[i].key] = rows[i].order + 1;
        }
        orders[cut] = target;
    } else {
        for (size_t i = pos + 1; i < rows.size(); ++i) {
            if (rows[i].order >= target)
                break;
            orders[rows[i].key] = rows[i].order - 1;
        }
        orders[cut] = target - 1;
    }
    return orders;
}

// The new orders of a group move in front of the row whose order is `target`:
// the rows before the target, then the group in the list's order, then the
// target and the rows after it, numbered 1..n.
QHash<int, int> groupMove(std::vector<OrderedRow> rows, const QList<int> &group, int target)
{
    const int n = int(rows.size());
    QHash<int, int> original;
    for (const OrderedRow &r : rows)
        original[r.key] = r.order;
    // Park the group behind every other row.
    for (int i = 0; i < group.size(); ++i)
        for (OrderedRow &r : rows)
            if (r.key == group[i])
                r.order = n + i + 1;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const OrderedRow &a, const OrderedRow &b) { return a.order < b.order; });
    // The target and the rows after it take the numbers from n downwards.
    int i = int(rows.size()) - 1;
    while (i >= 0 && rows[size_t(i)].order > n)
        --i;
    for (int k = n; i >= 0 && rows[size_t(i)].order >= target; --i, --k)
        if (rows[size_t(i)].order < k)
            rows[size_t(i)].order = k;
    // The rows before the target take the numbers from 1 upwards.
    int k = 1;
    for (size_t j = 0; j < rows.size() && rows[j].order < target; ++j, ++k)
        if (rows[j].order > k)
            rows[j].order = k;
    QHash<int, int> byKey;
    for (const OrderedRow &r : rows)
        byKey[r.key] = r.order;
    for (int g : group) {
        if (byKey.contains(g))
            byKey[g] = k;
        ++k;
    }
    QHash<int, int> orders;
    for (auto it = byKey.constBegin(); it != byKey.constEnd(); ++it)
        if (original.value(it.key()) != it.value())
            orders[it.key()] = it.value();
    return orders;
}

} // namespace

bool CutPending(int cutKey, const QStringList *cutList)
{
    return cutKey != -1 || (cutList && !cutList->isEmpty());
}

bool OrderedBy(db::Table &table, const QString &orderField)
{
    return table.indexFieldNames().compare(orderField, Qt::CaseInsensitive) == 0;
}

bool StartCutRows(CutPasteGrid &grid, const QString &orderField, const QString &keyField,
                  const std::function<void()> &onStart, QStringList *cutList, int &cutKey)
{
    db::Table *t = grid.table;
    if (!t || !t->active() || t->recordCount() < 2 || !OrderedBy(*t, orderField))
        return false;
    if (t->state() == db::Table::State::Edit || t->state() == db::Table::State::Insert)
        return false;
    if ((cutList && !cutList->isEmpty()) || cutKey > -1)
        return false;
    call(onStart);
    if (grid.setMoveNavigator)
        grid.setMoveNavigator(true);
    if (grid.multiSelect && grid.multiSelect())
        CollectMarkedRows(grid, keyField, cutList);
    else
        cutKey = t->field(keyField).asInteger();
    if (grid.setReadOnly)
        grid.setReadOnly(true);
    return true;
}

void CollectMarkedRows(CutPasteGrid &grid, const QString &keyField, QStringList *cutList)
{
    db::Table *t = grid.table;
    if (!t || !grid.multiSelect || !grid.multiSelect() || t->recordCount() < 2)
        return;
    t->disableControls();
    const db::Bookmark here = t->bookmark();
    if (cutList) {
        cutList->clear();
        const QList<int> marked = grid.markedRows ? grid.markedRows() : QList<int>();
        for (int row : marked) {
            t->setRecNo(row + 1);
            cutList->append(QString::number(t->field(keyField).asInteger()));
        }
    }
    call(grid.endMultiSelect);
    call(grid.hideMarkPanel);
    if (here && t->bookmarkValid(here))
        t->gotoBookmark(here);
    t->enableControls();
}

void PasteCutRows(CutPasteGrid &grid, const QString &orderField, const QString &keyField,
                  const std::function<void()> &onEnd, QStringList *cutList, int &cutKey)
{
    db::Table *t = grid.table;
    if (!t || !CutPending(cutKey, cutList) || !t->active() || t->recordCount() < 2)
        return;
    const bool group = cutList && !cutList->isEmpty();
    if (!OrderedBy(*t, orderField) || (!group && t->field(keyField).asInteger() == cutKey)) {
        t->disableControls();
        endMove(grid, cutKey, cutList, onEnd);
        t->enableControls();
        return;
    }
    const int target = t->field(orderField).asInteger();
    const int cut = cutKey;
    QList<int> members;
    if (group)
        for (const QString &s : *cutList) {
            bool ok = false;
            const int key = s.toInt(&ok);
            members << (ok ? key : -1);
        }

    t->disableControls();
    struct Ending {
        CutPasteGrid &grid;
        int &cutKey;
        QStringList *cutList;
        const std::function<void()> &onEnd;
        db::Table *t;
        ~Ending()
        {
            endMove(grid, cutKey, cutList, onEnd);
            try {
                t->refresh();
            } catch (...) {
                // The error that ended the move is the one the caller sees.
            }
            t->enableControls();
        }
    };
    bool found = true;
    {
        Ending ending{grid, cutKey, cutList, onEnd, t};
        db::Transaction tx(t->session());
        SecondCursor cursor(*t);
        const std::vector<OrderedRow> rows = cursor.rows(keyField, orderField);
        if (group) {
            // Entries whose row is gone take no place in the group, so that the
            // group still lands directly in front of the target.
            QList<int> present;
            for (int key : members)
                if (std::any_of(rows.begin(), rows.end(),
                                [key](const OrderedRow &r) { return r.key == key; }))
                    present << key;
            cursor.write(keyField, orderField, groupMove(rows, present, target));
        } else {
            found = std::any_of(rows.begin(), rows.end(),
                                [cut](const OrderedRow &r) { return r.key == cut; });
            if (found)
                cursor.write(keyField, orderField, singleMove(rows, cut, target));
        }
        tx.commit();
    }
    if (!group && found)
        t->locate(keyField, cut);
}

void CancelCutRows(CutPasteGrid &grid, int &cutKey, QStringList *cutList,
                   const std::function<void()> &onEnd)
{
    const bool marking = grid.multiSelect && grid.multiSelect();
    if (!(cutKey > -1 || marking || (cutList && !cutList->isEmpty())))
        return;
    if (grid.table)
        grid.table->disableControls();
    endMove(grid, cutKey, cutList, onEnd);
    if (grid.table)
        grid.table->enableControls();
}

CutPasteGrid GridCutPaste(db::Table *table, DBGrid *grid, DBNavigator *navigator,
                          QWidget *markPanel)
{
    CutPasteGrid g;
    g.table = table;
    QPointer<DBGrid> gp(grid);
    QPointer<DBNavigator> np(navigator);
    QPointer<QWidget> mp(markPanel);
    g.setReadOnly = [gp](bool on) {
        if (gp)
            gp->setReadOnly(on);
    };
    g.setMoveNavigator = [np](bool moving) {
        if (!np)
            return;
        // The buttons the navigator showed before the move come back when it
        // ends (a navigator that offers no insert or delete gains none);
        // refresh is never given back. A move that hid nothing (a marking
        // ended before its cut) leaves the buttons as they are.
        if (!moving && !np->isMoving())
            return;
        np->setMoving(moving);
        if (!moving)
            np->setButtonVisible(DBNavigator::Refresh, false);
    };
    g.multiSelect = [gp] { return gp && gp->selectionMode() == QAbstractItemView::MultiSelection; };
    g.markedRows = [gp] {
        QList<int> rows;
        if (!gp || !gp->selectionModel())
            return rows;
        for (const QModelIndex &i : gp->selectionModel()->selectedRows())
            rows << i.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    g.endMultiSelect = [gp] {
        if (!gp)
            return;
        gp->clearSelection();
        gp->setSelectionMode(QAbstractItemView::SingleSelection);
        gp->setSelectionBehavior(QAbstractItemView::SelectItems);
    };
    g.hideMarkPanel = [mp] {
        if (mp)
            mp->hide();
    };
    return g;
}
