#pragma once

// The layout of the stored tables of the database: the catalogue, the norms
// of the animal categories and the saved rations, with the indexes their
// read orders use. Declared once here; the data module's table objects and
// the creation of a new database both take them from here.

#include "platform/db/Schema.h"

#include <QList>

// Every stored table, in the data module's order.
const QList<db::TableDef> &StoredTableDefs();
// The declaration of one stored table by its base name ("DSrvn"); throws
// db::DbError when there is no such stored table.
const db::TableDef &StoredTableDef(const QString &name);
// Adds the stored tables to the schema a new database is created from.
void DeclareStoredTables(db::Schema &schema = db::Schema::global());
