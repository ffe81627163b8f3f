/*
 * Turns the flat rows of a table into a tree of widgets and carries later changes of that tree
 * back to the rows. ReadTreeRows yields a list sorted by owner and order, and BuildTree hangs it
 * under a root, so the table's sort order becomes the order of siblings. Lookups go through locate
 * and so move the table's current row; ReopenOnCode and IsComponentOfStoredComposite go back to
 * the earlier row by its code. Deletes gather the whole subtree before the first row goes, and
 * remove the rows inside a transaction.
 */
#include "ration/TreeTables.h"

#include <QHash>
#include <QTreeWidgetItem>

#include "core/DMu.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

using db::Field;
using db::Table;
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"

// One function serves both tables because they differ in field prefix alone, plus three fields
// that only the SRVN table has. For an Animal row those three keep the defaults of TreeRow.
QList<TreeRow> ReadTreeRows(Table &t, TreeRow::Kind kind)
{
    const bool animal = kind == TreeRow::Animal;
    // The filter must go off before the read, or rows hidden by an earlier filter would be missing
    // from the tree together with everything below them.
    t.setFiltered(false);
    t.setIndexFieldNames(animal ? QStringLiteral("ANIMAL_OWNER;ANIMAL_ORDER")
                                : QStringLiteral("SRVN_OWNER;SRVN_ORDER"));
    // An open table is refreshed rather than reopened, so the loop sees the stored rows under the
    // index just set.
    if (!t.active())
        t.open();
    else
        t.refresh();
    // The field references are looked up once, after the table is open, and read the current
    // record at each step of the loops below.
    const Field &code =
        t.field(animal ? QStringLiteral("ANIMAL_CODE") : QStringLiteral("SRVN_CODE"));
    const Field &owner =
        t.field(animal ? QStringLiteral("ANIMAL_OWNER") : QStringLiteral("SRVN_OWNER"));
    const Field &name =
        t.field(animal ? QStringLiteral("ANIMAL_NAME") : QStringLiteral("SRVN_NAME"));
    const Field &leaf =
        t.field(animal ? QStringLiteral("ANIMAL_ANML") : QStringLiteral("SRVN_SRVN"));
    QList<TreeRow> rows;
    rows.reserve(t.recordCount());
    if (animal) {
        for (t.first(); !t.eof(); t.next())
            rows.append(
                TreeRow{code.asInteger(), owner.asInteger(), name.asString(), leaf.asBoolean()});
    } else {
        const Field &each = t.field(QStringLiteral("SRVN_EACH"));
        const Field &vid = t.field(QStringLiteral("SRVN_VID"));
        const Field &me = t.field(QStringLiteral("SRVN_ME"));
        for (t.first(); !t.eof(); t.next())
            rows.append(TreeRow{code.asInteger(), owner.asInteger(), name.asString(),
                                leaf.asBoolean(), each.asInteger(), vid.asInteger(),
                                me.asBoolean()});
    }
    t.first();
    return rows;
}

// Works through a queue from the root down, so a node exists before its children are added to it.
// The hash of children by owner spares a search of all rows for each node.
void BuildTree(TreeView *tree, QTreeWidgetItem *root, int rootCode, const QList<TreeRow> &rows,
               const std::function<void(QTreeWidgetItem *, const TreeRow &)> &decorate)
{
    // Children by owner, in the order read (owner, then order).
    QHash<int, QList<int>> children;
    children.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        children[rows[i].owner].append(i);
    QList<QPair<int, QTreeWidgetItem *>> work{{rootCode, root}};
    QSet<int> seen{rootCode};
    // The loop runs by index and copies each entry, since the appends below lengthen the list and
    // may move its storage.
    for (qsizetype w = 0; w < work.size(); ++w) {
        const auto [code, node] = work[w];
        // A node that owns no rows has no entry in the hash and is simply passed over.
        const auto it = children.constFind(code);
        if (it == children.constEnd())
            continue;
        for (int i : *it) {
            const TreeRow &r = rows[i];
            if (seen.contains(r.code))
                continue; // a row that names itself or an ancestor as its owner
            // Each code enters the tree once. Seeding the set with rootCode and skipping known
            // codes is what ends the walk when owners form a ring; a second row with a used code
            // is skipped too.
            seen.insert(r.code);
            QTreeWidgetItem *child = tree->addNode(node, r.name);
            decorate(child, r);
            work.append({r.code, child});
        }
    }
}

void ReopenOnCode(Table &t, const QString &codeField)
{
    if (!t.active())
        return;
    // The code is read before the close, while there is still a current row. An empty table gives
    // 0, and then no row is looked for after the reopening.
    const int code = t.isEmpty() ? 0 : t.field(codeField).asInteger();
    t.close();
    t.open();
    if (code > 0)
        t.locate(codeField, code);
}

// Filters to one owner, sorts by the order field and reads the last row: orders 1, 2 and 5 give 5.
// The filter is cleared afterwards, but the index stays on orderField, so a caller that relies on
// another sort order must set it again.
int MaxChildOrder(Table &t, const QString &ownerField, const QString &orderField, int owner)
{
    t.setIndexFieldNames(orderField);
    t.setFilter(ownerField + QStringLiteral("='") + QString::number(owner) + QStringLiteral("'"));
    t.setFiltered(true);
    t.refresh();
    int order = 0;
    t.last();
    if (!t.isEmpty() && !t.field(orderField).isNull())
        order = t.field(orderField).asInteger();
    t.setFiltered(false);
    t.setFilter(QString());
    t.refresh();
    return order;
}

// Leaves the table on the row found, so a caller in the middle of a loop over the same table would
// lose its place.
int RowInt(Table &t, const QString &codeField, int code, const QString &field)
{
    if (!t.locate(codeField, code))
        return 0;
    return t.field(field).isNull() ? 0 : t.field(field).asInteger();
}

// With orders 2 for codeA and 5 for codeB, codeB is written as 2 and then codeA as 5. Both values
// are read before either is written, otherwise the first write would destroy the value the second
// one needs.
bool SwapOrders(Table &t, const QString &codeField, const QString &orderField, int codeA, int codeB)
{
    t.setFiltered(false);
    if (!t.locate(codeField, codeA))
        return false;
    const QVariant a = t.field(orderField).value();
    if (!t.locate(codeField, codeB))
        return false;
    const QVariant b = t.field(orderField).value();
    db::Transaction tx(t.session());
    // The last successful locate was for codeB, so this edit falls on that row without another
    // lookup.
    t.edit();
    t.field(orderField).setValue(a);
    t.post();
    if (t.locate(codeField, codeA)) {
        t.edit();
        t.field(orderField).setValue(b);
        t.post();
    }
    tx.commit();
    return true;
}

void RenumberCodes(Table &t, const QString &codeField, const QString &orderField,
                   const QList<int> &codes)
{
    t.setFiltered(false);
    int n = 0;
    for (int c : codes) {
        // The number advances even for a code that is not found: codes 7, 9, 4 without a row for 9
        // give 7 the order 1 and 4 the order 3.
        ++n;
        if (!t.locate(codeField, c))
            continue;
        // An empty order is written in any case; only a stored value equal to n saves the edit.
        if (!t.field(orderField).isNull() && t.field(orderField).asInteger() == n)
            continue;
        t.edit();
        t.field(orderField).setValue(n);
        t.post();
    }
}

QList<int> ChildCodes(QTreeWidgetItem *parent,
                      const std::function<int(const QTreeWidgetItem *)> &code,
                      const QTreeWidgetItem *moved, const QTreeWidgetItem *before)
{
    QList<int> codes;
    if (!parent)
        return codes;
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem *c = parent->child(i);
        // For children A, B, C with C moved before A the result is C, A, B. This test comes before
        // the skip below, so a node moved before itself keeps its place and is listed once.
        if (moved && c == before)
            codes << code(moved);
        if (c == moved || !TreeView::hasNodeData(c))
            continue;
        codes << code(c);
    }
    // A null `before` means the end. The moved node may still hang under another parent, since its
    // code is taken from the node itself and not from this list of children.
    if (moved && !before)
        codes << code(moved);
    return codes;
}

void RenumberChildren(Table &t, const QString &codeField, const QString &orderField,
                      QTreeWidgetItem *parent,
                      const std::function<int(const QTreeWidgetItem *)> &code)
{
    if (parent)
        RenumberCodes(t, codeField, orderField, ChildCodes(parent, code));
}

void DeleteTreeRows(Table &t, const QString &codeField, QTreeWidgetItem *node,
                    const std::function<int(const QTreeWidgetItem *)> &code)
{
    t.setFiltered(false);
    db::Transaction tx(t.session());
    // The list grows while it is walked, which puts each node ahead of the nodes below it; the
    // deletes then follow that order.
    QList<QTreeWidgetItem *> nodes{node};
    for (qsizetype i = 0; i < nodes.size(); ++i)
        for (int c = 0; c < nodes[i]->childCount(); ++c)
            nodes.append(nodes[i]->child(c));
    for (QTreeWidgetItem *n : nodes) {
        const int k = code(n);
        // Codes of 0 or less never reach the table, and a node whose row is already gone is passed
        // over.
        if (k > 0 && t.locate(codeField, k))
            t.deleteRecord();
    }
    tx.commit();
}

void DeleteSrvnRows(QTreeWidgetItem *node)
{
    Table &t = DM->SrvnTable;
    const SrvnNodeRec rec = TDAJBIFORM::srvnRec(node);
    // A node without children is not enough, as an empty group has none either; the image index
    // tells the two apart, with 0 not counting as an ingredient.
    const bool ingredient = node->childCount() == 0 && TreeView::imageIndex(node) != 0;
    // The questions of the delete come before its transaction, in the order
    // of the deletes (the node, then level by level below it).
    QList<qint32> codes;
    QList<QTreeWidgetItem *> nodes{node};
    for (qsizetype i = 0; i < nodes.size(); ++i)
        for (int c = 0; c < nodes[i]->childCount(); ++c)
            nodes.append(nodes[i]->child(c));
    for (const QTreeWidgetItem *n : nodes)
        if (TreeView::hasNodeData(n))
            codes << TDAJBIFORM::srvnRec(n).Code;
    DM->AskPartnerQuestions(codes);
    // The destructor drops the answers on every way out, an exception included. Being declared
    // before the transaction it is destroyed after it, so the answers last as long as the
    // transaction does.
    struct Forget {
        ~Forget() { DM->ForgetPartnerAnswers(); }
    } forget;
    db::Transaction tx(t.session());
    if (ingredient) {
        Table &knc = DM->AllKncTable;
        // The open state is remembered so that the table is closed again only if it was opened
        // here.
        const bool wasOpen = knc.active();
        knc.setFiltered(false);
        if (!wasOpen)
            knc.open();
        // The link is emptied, not the concentrate deleted: its row stays with no ingredient. This
        // shares the transaction with the deletes below.
        if (knc.locate(QStringLiteral("ALLKNC_SRVN"), rec.Code)) {
            knc.edit();
            knc.field(QStringLiteral("ALLKNC_SRVN")).clear();
            knc.post();
        }
        if (!wasOpen)
            knc.close();
    }
    // The group's own row goes first, then the rows below it.
    DeleteTreeRows(t, QStringLiteral("SRVN_CODE"), node, [](const QTreeWidgetItem *n) {
        return TreeView::hasNodeData(n) ? TDAJBIFORM::srvnRec(n).Code : -1;
    });
    tx.commit();
}

namespace {

// True when a component row (DOSAll or DKSAll) of this ingredient belongs to a
// stored header whose own ingredient still exists.
bool usedBy(Table &rows, const QString &scodeField, const QString &rcodeField, Table &headers,
            const QString &headerCode, const QString &headerSrvn, int srvnCode)
{
    // Both open states are noted first, so that the tables can be left open or closed as they were
    // found.
    const bool rowsOpen = rows.active();
    const bool headersOpen = headers.active();
    rows.setFilter(scodeField + QStringLiteral("='") + QString::number(srvnCode) +
                   QStringLiteral("'"));
    rows.setFiltered(true);
    if (!rowsOpen)
        rows.open();
    else
        rows.refresh();
    headers.setFiltered(false);
    if (!headersOpen)
        headers.open();
    Table &srvn = DM->SrvnTable;
    bool used = false;
    // The header codes are gathered in a first pass; the lookups then run over this list and no
    // longer depend on the position in the component rows.
    QList<int> owners;
    for (rows.first(); !rows.eof(); rows.next()) {
        const int r = rows.field(rcodeField).asInteger();
        if (r > 0)
            owners << r;
    }
    for (int r : owners) {
        if (!headers.locate(headerCode, r))
            continue;
        const int s =
            headers.field(headerSrvn).isNull() ? 0 : headers.field(headerSrvn).asInteger();
        // A header without an ingredient of its own is not used as one, so its components do not
        // count.
        if (s <= 0)
            continue;
        if (srvn.locate(QStringLiteral("SRVN_CODE"), s)) {
            used = true;
            break;
        }
    }
    // The filter on the component rows is cleared, so one set by a caller does not survive the
    // check.
    rows.setFiltered(false);
    rows.setFilter(QString());
    if (!rowsOpen)
        rows.close();
    if (!headersOpen)
        headers.close();
    return used;
}

} // namespace

bool IsComponentOfStoredComposite(int srvnCode)
{
    Table &srvn = DM->SrvnTable;
    srvn.setFiltered(false);
    // The current code is kept because the check moves SrvnTable while it looks for the headers'
    // ingredients; the row is found again at the end.
    const int current = srvn.isEmpty() ? 0 : srvn.field(QStringLiteral("SRVN_CODE")).asInteger();
    // The second search runs only when the first finds nothing.
    const bool used =
        usedBy(DM->OSAllTable, QStringLiteral("OSALL_SCODE"), QStringLiteral("OSALL_RCODE"),
               DM->AllOsnTable, QStringLiteral("ALLOSN_CODE"), QStringLiteral("ALLOSN_SRVN"),
               srvnCode) ||
        usedBy(DM->KSAllTable, QStringLiteral("KSALL_SCODE"), QStringLiteral("KSALL_RCODE"),
               DM->AllKncTable, QStringLiteral("ALLKNC_CODE"), QStringLiteral("ALLKNC_SRVN"),
               srvnCode);
    if (current > 0)
        srvn.locate(QStringLiteral("SRVN_CODE"), current);
    return used;
}
