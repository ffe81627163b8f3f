#pragma once

// The working tables of the ration editor: the copy of the open ration (or of
// the category's norms for a new one) that the grids edit and that saving
// copies back into the stored tables. They ship in the database; the editor
// only opens, empties and fills them.

#include "platform/db/Schema.h"

#include <QList>
#include <QString>

// Base names of the working tables.
namespace RationTables {
inline constexpr const char *Srvn = "TDRcsrvn";  // ingredients of the open ration
inline constexpr const char *Pkzt = "TDRcpkzt";  // observed indicators
inline constexpr const char *ADpnd = "TDRADPND"; // terms of the indicators' limit formulas
inline constexpr const char *LDpnd = "TDRDpnd";  // the formula the dependency editor has open
inline constexpr const char *Param = "TDRParam"; // norm parameter values
inline constexpr const char *Restr = "TDRESTR";  // dry-matter limits per feed group
inline constexpr const char *OsnKnc = "TDROsKn"; // components of composite ingredients
inline constexpr const char *Ok = "TDOK";        // the split into base ration and concentrate
} // namespace RationTables

// Every working table of the ration editor, in the window's order. Calculated
// fields are part of the declarations (they are not stored).
const QList<db::TableDef> &RationWorkTableDefs();
// The declaration of one working table by its base or file name
// ("TDRcsrvn.DB"); throws db::DbError when there is no such table.
const db::TableDef &RationWorkTableDef(const QString &name);
