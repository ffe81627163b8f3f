#pragma once

#include <QList>
#include <QString>
#include <functional>

class QTreeWidgetItem;
namespace db {
class Table;
}
class TreeView;

// The table side of the two catalogue trees: reading the rows of a tree table
// in one pass, and the row updates of a rename, move, reorder and delete. The
// trees change node by node; nothing here reloads a whole tree.

struct TreeRow {
    enum Kind { Animal, Srvn };
    int code = 0;
    int owner = 0;
    QString name;
    bool leaf = false; // a category or an ingredient
    int each = 0;      // SRVN_EACH
    int vid = 0;       // SRVN_VID, 0 when empty
    bool me = false;   // SRVN_ME
};

// All rows of DAnimals.DB or DSrvn.DB ordered by owner, then order.
QList<TreeRow> ReadTreeRows(db::Table &table, TreeRow::Kind kind);

// Adds the rows under root level by level: the children of a node are the
// rows whose owner is its code, in the order read. Rows whose owner is not in
// the tree are left out.
void BuildTree(TreeView *tree, QTreeWidgetItem *root, int rootCode, const QList<TreeRow> &rows,
               const std::function<void(QTreeWidgetItem *, const TreeRow &)> &decorate);

// Closes and reopens a table and finds its current row again by its code.
void ReopenOnCode(db::Table &table, const QString &codeField);

// The largest order among the rows of one owner; 0 when none or empty.
int MaxChildOrder(db::Table &table, const QString &ownerField, const QString &orderField,
                  int owner);

// An integer field of the row with this code; 0 when not found or empty.
int RowInt(db::Table &table, const QString &codeField, int code, const QString &field);

// Exchanges the orders of two rows; false (nothing changed) when either is
// not found.
bool SwapOrders(db::Table &table, const QString &codeField, const QString &orderField, int codeA,
                int codeB);

// Numbers the rows of these codes 1..n in the order given, writing only the
// rows whose order changes.
void RenumberCodes(db::Table &table, const QString &codeField, const QString &orderField,
                   const QList<int> &codes);

// The codes of a node's stored children in tree order. With `moved`, the
// order they take once that node has moved: it is left out where it stands
// and put before `before` (a child of parent), or last when `before` is null.
QList<int> ChildCodes(QTreeWidgetItem *parent,
                      const std::function<int(const QTreeWidgetItem *)> &code,
                      const QTreeWidgetItem *moved = nullptr,
                      const QTreeWidgetItem *before = nullptr);

// Numbers the rows of a node's children 1..n in tree order, writing only the
// rows whose order changes.
void RenumberChildren(db::Table &table, const QString &codeField, const QString &orderField,
                      QTreeWidgetItem *parent,
                      const std::function<int(const QTreeWidgetItem *)> &code);

// Deletes the rows of a node and of every node below it (codes of -1 are
// skipped), each through the table's own delete events.
void DeleteTreeRows(db::Table &table, const QString &codeField, QTreeWidgetItem *node,
                    const std::function<int(const QTreeWidgetItem *)> &code);

// Deletes an ingredient or a group with its subtree from DSrvn.DB. An
// ingredient alone also loses its link from a stored concentrate.
void DeleteSrvnRows(QTreeWidgetItem *node);

// True when an ingredient is a component of a stored base ration or
// concentrate that is itself used as an ingredient.
bool IsComponentOfStoredComposite(int srvnCode);
