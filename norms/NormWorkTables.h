#pragma once

// The working tables of the norm editor: the copy of one category's norms
// that the editor's grids edit and that saving writes back into the stored
// norm tables. They ship in the database; the editor only opens, empties and
// fills them. The formula being edited (TDRDpnd) is shared with the ration
// editor and declared with its working tables.

#include "platform/db/Schema.h"

#include <QList>

namespace NormTables {
inline constexpr const char *Pkzt = "TDNrpkzt";  // indicator norms
inline constexpr const char *ADpnd = "TDNADPND"; // terms of the minimum and maximum formulas
inline constexpr const char *Param = "TDParam";  // parameter defaults of the category
inline constexpr const char *Srvn = "TDNrsrvn";  // raw-material restrictions
inline constexpr const char *Restr = "TDNRESTR"; // general dry-matter restrictions
inline constexpr const char *OsnKnc = "TDNOsKn"; // components of composite raw materials
inline constexpr const char *SNote = "TDSNote";  // general notes of the raw materials
} // namespace NormTables

// Every working table of the norm editor (TDRDpnd apart).
const QList<db::TableDef> &NormWorkTableDefs();
// One of them by its base or file name; throws db::DbError when unknown.
const db::TableDef &NormWorkTableDef(const QString &name);
