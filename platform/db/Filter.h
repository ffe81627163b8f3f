#pragma once

// The filter texts of table objects: conditions FIELD op value, joined by AND
// and grouped by parentheses, for example
//   HRST_SRVN='12'
//   (ROKALL_ACODE='3') and (ROKALL_RCODE='7') and (ROKALL_SCODE='41')
//   OSALL_RCODE=5
// A field name with blanks is written as it is ("PKZT_CODE ID='4'") or in
// brackets. The operators are = <> < > <= >=. A value is quoted ('it''s') or
// a bare word. The text is parsed into an SQL condition whose values are
// bound as parameters: nothing of the text itself reaches the SQL but the
// names of fields the table has, quoted.

#include "platform/db/Schema.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace db {

struct CompiledFilter {
    QString sql;         // "" when the filter is empty
    QVariantList params; // bound in order
    QStringList fields;  // physical names of the fields it reads
};

// Finds a field of the table by a name of the filter: its physical name and
// type, or nothing when the table has no such field.
struct FilterField {
    QString physicalName;
    FieldType type;
};
using FilterFieldLookup = std::function<std::optional<FilterField>(const QString &name)>;

// Throws DbError on a syntax error, an unknown field or a value that does
// not fit the field's type.
CompiledFilter compileFilter(const QString &text, const FilterFieldLookup &lookup);

// A value of a field's type from the text of a filter or a key (for Integer
// fields "12", for Booleans "TRUE"/"FALSE", for Dates "2004-03-05" or
// "05.03.2004"); an invalid QVariant when the text does not fit.
QVariant valueFromText(const QString &text, FieldType type);

} // namespace db
