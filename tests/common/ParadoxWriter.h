#pragma once

// Writes small Paradox tables (.DB with a .MB memo file) for the tests, in
// the published file layout: a non-indexed table of version 7 with 4 KB data
// blocks. Memo texts that fit the record's leader stay in the record; longer
// ones go to the memo file, in blocks of their own or, with shareMemoBlocks,
// in blocks of the kind that holds small memos.

#include "platform/office/ParadoxTable.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace paradoxfixture {

struct Column {
    QString name;
    office::ParadoxType type = office::ParadoxType::Alpha;
    int size = 0; // bytes in the record: alpha length, memo leader + 10
};

// Values as the reader gives them (invalid = empty). Texts are written in the
// code page (1251 or any the system converts to, as "CP<n>").
void writeTable(const QString &path, const QList<Column> &columns, const QList<QVariantList> &rows,
                int codePage = 1251, bool shareMemoBlocks = false);

// The other feed product's three catalogue tables, with the fields the import
// binds; a row gives the values in the order of the columns below.
QList<Column> sourceIndicatorColumns();   // PKZT.DB
QList<Column> sourceRawMaterialColumns(); // SRVN.DB
QList<Column> sourceValueColumns();       // HrSt.DB

} // namespace paradoxfixture
