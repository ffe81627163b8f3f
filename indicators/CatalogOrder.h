#pragma once

// The order field of the two catalogues kept in a user-chosen order, the
// indicators (DPkzt.DB) and the norm parameters (DPARAM.db): their rows in
// that order, the new order after a cut-and-paste move, and the writing of
// new order values through the table's own edit and post, so that its events
// run.

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include "platform/db/Table.h"

// Every row of the table as (code, order), ordered by order; rows of the same
// order keep the table's order.
QList<QPair<qint32, int>> CatalogRowsInOrder(db::Table &t, const QString &codeField,
                                             const QString &orderField);

// The order 1..n of every row after the moving codes are placed, in their
// given order, before the target row. Present receives the moving codes that
// are among the rows; the others move nothing.
QHash<qint32, int> CatalogPastedOrders(const QList<QPair<qint32, int>> &rows,
                                       const QList<qint32> &moving, qint32 target,
                                       QList<qint32> &present);

// Gives each row whose code is a key of orders that order, in one
// transaction, skipping rows that already hold it. Meanwhile the table is
// ordered by code (so that a changed order does not move the rows still to be
// visited), its controls are disabled and writing is true (the catalogue's
// checks stand aside); afterwards writing is as it was, the table is ordered
// by sortField again and back on the row that was current.
void WriteCatalogOrders(db::Table &t, const QString &codeField, const QString &orderField,
                        const QString &sortField, bool &writing, const QHash<qint32, int> &orders);
