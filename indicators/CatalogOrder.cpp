/*
 * Reads the rows of a catalogue table as (code, order) pairs, works out new order values for a
 * move, and writes them back. The pairs from CatalogRowsInOrder are the input of
 * CatalogPastedOrders, and the code-to-order map it returns is what WriteCatalogOrders takes. The
 * first two change no table data, so a move can be worked out in full before the table is edited.
 */
#include "indicators/CatalogOrder.h"

#include <algorithm>

#include "platform/db/Transaction.h"

QList<QPair<qint32, int>> CatalogRowsInOrder(db::Table &t, const QString &codeField,
                                             const QString &orderField)
{
    QList<QPair<qint32, int>> rows;
    const int codeIndex = t.field(codeField).index();
    const int orderIndex = t.field(orderField).index();
    const int n = t.recordCount();
    for (int i = 0; i < n; ++i) {
        // An order left empty reads as 0, so such rows come before those numbered from 1.
        const QVector<QVariant> row = t.rowAt(i);
        rows.append({row.value(codeIndex).toInt(), row.value(orderIndex).toInt()});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto &a, const auto &b) { return a.second < b.second; });
    return rows;
}

QHash<qint32, int> CatalogPastedOrders(const QList<QPair<qint32, int>> &rows,
                                       const QList<qint32> &moving, qint32 target,
                                       QList<qint32> &present)
{
    QList<qint32> arranged;
    for (const auto &row : rows)
        if (!moving.contains(row.first))
            arranged << row.first;
    present.clear();
    for (qint32 c : moving)
        if (std::any_of(rows.begin(), rows.end(), [c](const auto &r) { return r.first == c; }))
            present << c;
    // The target is looked up among the rows that stay, so it must be one of them. With rows 10,
    // 20, 30, 40, moving 40, 10 and target 30, the staying rows are 20, 30 and the place is 1; the
    // result 20, 40, 10, 30 is numbered 1 to 4.
    const int at = int(arranged.indexOf(target));
    for (int k = 0; k < present.size(); ++k)
        arranged.insert(at + k, present.at(k));
    QHash<qint32, int> orders;
    for (int i = 0; i < arranged.size(); ++i)
        orders.insert(arranged.at(i), i + 1);
    return orders;
}

void WriteCatalogOrders(db::Table &t, const QString &codeField, const QString &orderField,
                        const QString &sortField, bool &writing, const QHash<qint32, int> &orders)
{
    // 0 stands for no current row; the locate at the end is then skipped.
    const qint32 current = t.isEmpty() ? 0 : t.field(codeField).asInteger();
    const QString sort = sortField;
    const bool wasWriting = writing;
    writing = true;
    t.disableControls();
    try {
        // Declared inside the try block, so on an exception the transaction is destroyed before
        // the handler restores the sort order and the controls.
        db::Transaction transaction(t.session());
        t.setIndexFieldNames(codeField);
        const int codeIndex = t.field(codeField).index();
        const int orderIndex = t.field(orderField).index();
        const int n = t.recordCount();
        for (int i = 0; i < n; ++i) {
            const QVector<QVariant> row = t.rowAt(i);
            const auto it = orders.constFind(row.value(codeIndex).toInt());
            if (it == orders.constEnd())
                continue;
            const QVariant old = row.value(orderIndex);
            if (old.isValid() && old.toInt() == *it)
                continue;
            // Record numbers start at 1, while rowAt counts from 0.
            t.setRecNo(i + 1);
            t.edit();
            t.field(orderField).setAsInteger(*it);
            t.post();
        }
        transaction.commit();
    } catch (...) {
        writing = wasWriting;
        t.setIndexFieldNames(sort);
        t.enableControls();
        throw;
    }
    writing = wasWriting;
    t.setIndexFieldNames(sort);
    if (current > 0)
        t.locate(codeField, current);
    t.enableControls();
}
