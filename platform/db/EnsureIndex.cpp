/*
 * Compares the declared index with those the database file already has for the table and creates
 * it only when none matches. The match is on fields, not on the index name, so an index made under
 * another name counts. A second call after a creation therefore finds the index and returns false.
 */
#include "platform/db/EnsureIndex.h"

#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"

namespace db {

bool ensureIndex(const std::shared_ptr<Session> &session, const TableDef &table,
                 const QString &indexName)
{
    const IndexDef *index = table.index(indexName);
    if (!index)
        throw DbError(QStringLiteral("Table %1 declares no index %2").arg(table.name, indexName));
    const QString physical = session->physicalName(table.name);
    if (physical.isEmpty())
        throw DbError(QStringLiteral("Table does not exist: %1").arg(table.name));
    QStringList indexNames;
    {
        Statement list(session.get(), QStringLiteral("SELECT name FROM pragma_index_list(?)"));
        list.bind(1, physical);
        while (list.step())
            indexNames << list.text(0);
    }
    for (const QString &name : indexNames) {
        QStringList columns;
        Statement info(session.get(),
                       QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"));
        info.bind(1, name);
        while (info.step())
            columns << info.text(0);
        // An index on more fields does not count: for a declared (A, B), one on (A, B, C) is
        // passed over.
        if (columns.size() != index->fields.size())
            continue;
        bool same = true;
        for (int i = 0; i < columns.size(); ++i)
            same = same && columns[i].compare(index->fields[i], Qt::CaseInsensitive) == 0;
        if (same)
            return false;
    }
    QStringList cols;
    for (const QString &f : index->fields)
        cols << quoteIdentifier(f);
    // SQLite keeps index names unique across the whole database, not per table, so the table's
    // name is put in front: index X of table T becomes T__X.
    session->execute(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                         .arg(index->unique ? QStringLiteral("UNIQUE ") : QString(),
                              quoteIdentifier(table.name + QStringLiteral("__") + index->name),
                              quoteIdentifier(physical), cols.join(QStringLiteral(", "))));
    return true;
}

} // namespace db
