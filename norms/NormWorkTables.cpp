/*
 * Builds the definitions of the norm editor's working tables once, as one list, and serves that
 * list to two kinds of user. SchemaDeclaration receives it during static initialization, which is
 * how the tables get into a new database. Code that needs a single table asks for it by name and
 * gets a reference into the same list. A column or index changed in buildTables therefore reaches
 * both.
 */
#include "norms/NormWorkTables.h"

#include "platform/db/DbError.h"

using namespace db;

namespace {

// The index covers one column and carries that column's name, so a table can have at most one such
// index per field.
IndexDef on(const QString &field)
{
    return IndexDef{field, {field}, false};
}

// Without a primaryKey argument the table has none. TDNADPND and TDNOsKn rely on that and declare
// an auto-increment column; TDNRESTR has just an index on its code.
TableDef table(const char *name, const QList<FieldDef> &fields, const QList<IndexDef> &indexes,
               const QString &primaryKey = QString())
{
    TableDef t;
    t.name = QString::fromLatin1(name);
    t.fields = fields;
    t.indexes = indexes;
    t.primaryKey = primaryKey;
    return t;
}

// Column names are plain strings, so the compiler does not notice when a rename here no longer
// matches a use elsewhere. Calculated strings give a length, while calculated SmallInt and Integer
// columns leave it out.
QList<TableDef> buildTables()
{
    using T = FieldType;
    return {
        table(NormTables::Pkzt,
              {integerField("NRPKZT_CODE"),
               integerField("NRPKZT_ORDER"),
               smallIntField("NRPKZT_DIM"),
               smallIntField("NRPKZT_PREC"),
               floatField("NRPKZT_MINUS"),
               floatField("NRPKZT_PLUS"),
               integerField("NRPKZT_TOWARD"),
               floatField("NRPKZT_KMIN"),
               floatField("NRPKZT_KMAX"),
               booleanField("NRPKZT_OSN"),
               booleanField("NRPKZT_KNC"),
               booleanField("NRPKZT_FULL"),
               calcField("NRPKZT_CalcNAME", T::String, 50),
               calcField("NRPKZT_CalcOZN", T::String, 10),
               calcField("NRPKZT_CalcDIM", T::String, 15),
               calcField("NRPKZT_CalcPREC", T::String, 11),
               calcField("NRPKZT_CalcMIN", T::String, 255),
               calcField("NRPKZT_CalcMAX", T::String, 255),
               calcField("NRPKZT_CalcTYPE", T::String, 1),
               calcField("NRPKZT_CalcTOWARD", T::String, 15)},
              {on("NRPKZT_ORDER")}, QStringLiteral("NRPKZT_CODE")),
        table(NormTables::ADpnd,
              {autoIncField("NADPND_KEY"), integerField("NADPND_ORDER"),
               integerField("NADPND_DCODE"), integerField("NADPND_OCODE"),
               smallIntField("NADPND_DDIM"), smallIntField("NADPND_ODIM"),
               stringField("NADPND_MKOEF", 255), booleanField("NADPND_MINMAX")},
              {on("NADPND_ORDER"), on("NADPND_DCODE"), on("NADPND_OCODE")}),
        table(NormTables::Param,
              {integerField("DPARAM_ORDER"), integerField("DPARAM_PCODE"),
               floatField("DPARAM_STOIN"), booleanField("DPARAM_NEED"),
               integerField("DPARAM_REORDER"), calcField("DPARAM_CalcNAME", T::String, 70),
               calcField("DPARAM_CalcOZN", T::String, 6),
               calcField("DPARAM_CalcDIM", T::String, 15)},
              {on("DPARAM_ORDER"), on("DPARAM_REORDER")}, QStringLiteral("DPARAM_PCODE")),
        table(
            NormTables::Srvn,
            {integerField("NRSRVN_CODE"), integerField("NRSRVN_ORDER"), floatField("NRSRVN_MINSU"),
             floatField("NRSRVN_MAXSU"), floatField("NRSRVN_MIN"), floatField("NRSRVN_MAX"),
             floatField("NRSRVN_KMIN"), floatField("NRSRVN_KMAX"), stringField("NRSRVN_FMIN", 100),
             stringField("NRSRVN_FMAX", 100), memoField("NRSRVN_NOTE"),
             calcField("NRSRVN_CalcNAME", T::String, 50), calcField("NRSRVN_CalcPREC", T::SmallInt),
             calcField("NRSRVN_CalcOKCODE", T::Integer), calcField("NRSRVN_CalcVID", T::SmallInt)},
            {on("NRSRVN_ORDER")}, QStringLiteral("NRSRVN_CODE")),
        table(NormTables::Restr,
              {smallIntField("NRESTR_CODE"), floatField("NRESTR_MIN"), floatField("NRESTR_MAX"),
               stringField("NRESTR_FMIN", 255), stringField("NRESTR_FMAX", 255),
               calcField("NRESTR_CalcNAME", T::String, 30)},
              {on("NRESTR_CODE")}),
        table(NormTables::OsnKnc,
              {autoIncField("NOSNKNC_KEY"), integerField("NOSNKNC_SCODE"),
               integerField("NOSNKNC_OKCODE"), integerField("NOSNKNC_KOMPCODE"),
               floatField("NOSNKNC_PREPKOL"), calcField("NOSNKNC_CalcNAME", T::String, 150)},
              {on("NOSNKNC_SCODE")}),
        table(NormTables::SNote,
              {integerField("SNOTE_CODE"), memoField("SNOTE_EDIT"), memoField("SNOTE_READ")}, {},
              QStringLiteral("SNOTE_CODE")),
    };
}

// Every new database holds the working tables.
const SchemaDeclaration declared{NormWorkTableDefs()};

} // namespace

const QList<TableDef> &NormWorkTableDefs()
{
    // A function-local static is built by the first call, whichever source file makes it, so
    // static initializers such as the one of declared may call this function without depending on
    // initialization order.
    static const QList<TableDef> tables = buildTables();
    return tables;
}

// Reduces the name with baseTableName and compares it without regard to case. The result refers to
// an element of the static list, so callers may keep the reference and must not free it.
const TableDef &NormWorkTableDef(const QString &name)
{
    const QString base = baseTableName(name);
    for (const TableDef &t : NormWorkTableDefs())
        if (t.name.compare(base, Qt::CaseInsensitive) == 0)
            return t;
    // The message shows the name as the caller passed it, not the reduced one, so that the failing
    // call can be recognized.
    throw DbError(QStringLiteral("No working table %1").arg(name));
}
