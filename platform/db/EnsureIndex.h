#pragma once

// Gives a stored table back an index that its declaration names and the
// database file lacks.

#include <QString>

#include <memory>

namespace db {

class Session;
struct TableDef;

// Gives the stored table the declared index indexName when the file has no
// index on the same fields in the same order (a database of an older
// installation, or one copied without its indexes). Returns true when the
// index was created. Throws DbError when the table is missing or the index
// cannot be created.
bool ensureIndex(const std::shared_ptr<Session> &session, const TableDef &table,
                 const QString &indexName);

} // namespace db
