/*
 * Builds the layouts of the ration editor's working tables as TableDef values. Small helpers
 * adjust one field or bundle fields and indexes, one builder function per table lists its columns,
 * and buildWorkTables gathers the results. The list is made once, by the first call of
 * RationWorkTableDefs, and later callers share it by const reference. The namespace-scope object
 * declared passes the same list to the schema during static initialisation, before any window
 * exists. Lookup by name walks that list too, so a table left out of it is neither declared nor
 * found.
 */
#include "ration/RationWorkTables.h"

#include "platform/db/DbError.h"

using namespace db;

namespace {

// Takes the definition by value and returns the changed copy, so calls can be nested round a field
// factory inside an initializer list. A width that is left out is written as 0, replacing whatever
// displayWidth the factory had set; only the RCPKZT_CalcNAME column passes one, 23.
FieldDef labelled(FieldDef f, const QString &label, int width = 0)
{
    f.displayLabel = label;
    f.displayWidth = width;
    return f;
}

// Clears the visible flag and nothing else. The field stays part of the table and can be read,
// written and indexed by name: RCPKZT_CODE is hidden and still serves as the primary key.
FieldDef hidden(FieldDef f)
{
    f.visible = false;
    return f;
}

// Sets the precision of a float column; LDPND_CalcKOEF gets 6 this way.
FieldDef digits(FieldDef f, int precision)
{
    f.precision = precision;
    return f;
}

// Makes a single-field index that carries the field's own name: on("RESTR_CODE", true) gives the
// name RESTR_CODE, the field list {RESTR_CODE} and unique set. An index that needs another name
// has to be written out as an IndexDef.
IndexDef on(const QString &field, bool unique = false)
{
    return IndexDef{field, {field}, unique};
}

// A primary key that is left out is stored as a null string. Only pkztTable passes one; the other
// tables rely on their indexes alone.
TableDef table(const QString &name, const QList<FieldDef> &fields, const QList<IndexDef> &indexes,
               const QString &primaryKey = QString())
{
    TableDef t;
    t.name = name;
    t.fields = fields;
    t.indexes = indexes;
    t.primaryKey = primaryKey;
    return t;
}

// Stored columns come first, calculated ones after them. Neither index is unique, so the
// declaration itself does not stop two rows from having the same ingredient code or the same order
// value.
TableDef srvnTable()
{
    return table(QString::fromLatin1(RationTables::Srvn),
                 {integerField("RCSRVN_CODE"),
                  integerField("RCSRVN_ORDER"),
                  floatField("RCSRVN_KOLICH"),
                  floatField("RCSRVN_CENA"),
                  floatField("RCSRVN_MIN"),
                  floatField("RCSRVN_MAX"),
                  smallIntField("RCSRVN_FIXED"),
                  floatField("RCSRVN_MINSU"),
                  floatField("RCSRVN_MAXSU"),
                  memoField("RCSRVN_NOTE", 4),
                  booleanField("RCSRVN_BALMIN"),
                  booleanField("RCSRVN_BALMAX"),
                  floatField("RCSRVN_KMIN"),
                  floatField("RCSRVN_KMAX"),
                  floatField("RCSRVN_SUOBM"),
                  floatField("RCSRVN_SUKNC"),
                  stringField("RCSRVN_FMIN", 100),
                  stringField("RCSRVN_FMAX", 100),
                  calcField("RCSRVN_CalcFIXED", FieldType::String, 1),
                  calcField("RCSRVN_CalcNAME", FieldType::String, 255),
                  calcField("RCSRVN_CalcPREC", FieldType::Integer),
                  calcField("RCSRVN_CalcOUT", FieldType::String, 1),
                  calcField("RCSRVN_CalcVID", FieldType::SmallInt),
                  calcField("RCSRVN_CalcPROCENA", FieldType::Float),
                  calcField("RCSRVN_CalcPROKOL", FieldType::Float),
                  calcField("RCSRVN_CalcME", FieldType::Boolean),
                  calcField("RCSRVN_CalcBMIN", FieldType::Boolean),
                  calcField("RCSRVN_CalcBMAX", FieldType::Boolean),
                  calcField("RCSRVN_CalcSU", FieldType::Float)},
                 {on("RCSRVN_ORDER"), on("RCSRVN_CODE")});
}

// The primary key allows one row per indicator code, while the order index is not unique, so two
// rows may hold the same RCPKZT_ORDER.
TableDef pkztTable()
{
    // The index is spelled out because its name, RCPKZT_ORDERID, differs from its field
    // RCPKZT_ORDER, which on() cannot express.
    TableDef t =
        table(QString::fromLatin1(RationTables::Pkzt),
              {hidden(integerField("RCPKZT_CODE")),
               integerField("RCPKZT_ORDER"),
               floatField("RCPKZT_STOIN"),
               floatField("RCPKZT_PRESTOIN"),
               hidden(smallIntField("RCPKZT_PREC")),
               hidden(smallIntField("RCPKZT_DIM")),
               floatField("RCPKZT_MINUS"),
               floatField("RCPKZT_PLUS"),
               smallIntField("RCPKZT_TYPE"),
               labelled(booleanField("RCPKZT_BALANCE"), QStringLiteral("БЛ")),
               booleanField("RCPKZT_PRINT"),
               labelled(booleanField("RCPKZT_BALMIN"), QStringLiteral("БMin")),
               labelled(booleanField("RCPKZT_BALMAX"), QStringLiteral("БMax")),
               integerField("RCPKZT_TOWARD"),
               stringField("RCPKZT_DOST", 25),
               floatField("RCPKZT_KMIN"),
               floatField("RCPKZT_KMAX"),
               booleanField("RCPKZT_MAIN"),
               booleanField("RCPKZT_YESMINUS"),
               booleanField("RCPKZT_YESPLUS"),
               labelled(calcField("RCPKZT_CalcNAME", FieldType::String, 50),
                        QStringLiteral("ПОКАЗАТЕЛ"), 23),
               labelled(calcField("RCPKZT_CalcOZN", FieldType::String, 10), QStringLiteral("Озн.")),
               calcField("RCPKZT_CalcMIN", FieldType::Float),
               calcField("RCPKZT_CalcMAX", FieldType::Float),
               calcField("RCPKZT_CalcTYPE", FieldType::String, 1),
               hidden(calcField("RCPKZT_CalcPREC", FieldType::String, 8)),
               hidden(calcField("RCPKZT_CalcDIM", FieldType::String, 20)),
               hidden(calcField("RCPKZT_CalcZERO", FieldType::Boolean)),
               calcField("RCPKZT_CalcME", FieldType::Boolean),
               calcField("RCPKZT_CalcFMAX", FieldType::String, 255),
               calcField("RCPKZT_CalcFMIN", FieldType::String, 255),
               calcField("RCPKZT_CalcETALON", FieldType::Float),
               calcField("RCPKZT_CalcOUT", FieldType::SmallInt),
               calcField("RCPKZT_CalcREL", FieldType::String, 50),
               calcField("RCPKZT_CalcTOWARD", FieldType::String, 30),
               calcField("RCPKZT_CalcETALMIN", FieldType::Float),
               calcField("RCPKZT_CalcETALMAX", FieldType::Float)},
              {IndexDef{QStringLiteral("RCPKZT_ORDERID"), {QStringLiteral("RCPKZT_ORDER")}, false}},
              QStringLiteral("RCPKZT_CODE"));
    return t;
}

// RADPND_KEY numbers the rows but is not declared as the primary key and has no index. Rows are
// reached by order or by either of the two codes, and each of these may repeat.
TableDef aDpndTable()
{
    return table(QString::fromLatin1(RationTables::ADpnd),
                 {autoIncField("RADPND_KEY"), integerField("RADPND_ORDER"),
                  integerField("RADPND_DCODE"), integerField("RADPND_OCODE"),
                  smallIntField("RADPND_DDIM"), smallIntField("RADPND_ODIM"),
                  stringField("RADPND_MKOEF", 255), booleanField("RADPND_MINMAX"),
                  floatField("RADPND_STOIN")},
                 {on("RADPND_ORDER"), on("RADPND_DCODE"), on("RADPND_OCODE")});
}

// The coefficient has a numeric column, LDPND_RKOEF, and a text column, LDPND_SKOEF, beside the
// calculated LDPND_CalcKOEF.
TableDef lDpndTable()
{
    return table(QString::fromLatin1(RationTables::LDpnd),
                 {integerField("LDPND_CODE"), integerField("LDPND_ORDER"),
                  smallIntField("LDPND_DIM"), floatField("LDPND_RKOEF"),
                  stringField("LDPND_SKOEF", 255),
                  calcField("LDPND_CalcNAME", FieldType::String, 50),
                  calcField("LDPND_CalcOZN", FieldType::String, 15),
                  calcField("LDPND_CalcDIM", FieldType::String, 15),
                  digits(calcField("LDPND_CalcKOEF", FieldType::Float), 6)},
                 {on("LDPND_ORDER"), on("LDPND_CODE")});
}

// DPARAM_ORDER and DPARAM_REORDER are two separate orders of the same rows; each has its index, so
// the table can be walked in either.
TableDef paramTable()
{
    return table(QString::fromLatin1(RationTables::Param),
                 {integerField("DPARAM_PCODE"), floatField("DPARAM_STOIN"),
                  integerField("DPARAM_ORDER"), booleanField("DPARAM_DEFAULT"),
                  booleanField("DPARAM_NEED"), integerField("DPARAM_REORDER"),
                  calcField("DPARAM_CalcNAME", FieldType::String, 70),
                  calcField("DPARAM_CalcOZN", FieldType::String, 6),
                  calcField("DPARAM_CalcDIM", FieldType::String, 20)},
                 {on("DPARAM_ORDER"), on("DPARAM_REORDER"), on("DPARAM_PCODE")});
}

TableDef restrTable()
{
    return table(QString::fromLatin1(RationTables::Restr),
                 {smallIntField("RESTR_CODE"), floatField("RESTR_MIN"), floatField("RESTR_MAX"),
                  booleanField("RESTR_BMIN"), booleanField("RESTR_BMAX"),
                  floatField("RESTR_KOLICH"), stringField("RESTR_FMIN", 255),
                  stringField("RESTR_FMAX", 255),
                  calcField("RESTR_CalcNAME", FieldType::String, 25),
                  calcField("RESTR_CalcOUT", FieldType::SmallInt),
                  calcField("RESTR_CalcMIN", FieldType::Float),
                  calcField("RESTR_CalcMAX", FieldType::Float)},
                 // the table's primary order: one row per feed group
                 {on("RESTR_CODE", true)});
}

// As in ADpnd, all columns are stored and the key column is not declared as primary. The single
// index brings together the rows that share a ROSNKNC_SCODE.
TableDef osnKncTable()
{
    return table(QString::fromLatin1(RationTables::OsnKnc),
                 {autoIncField("ROSNKNC_KEY"), integerField("ROSNKNC_SCODE"),
                  integerField("ROSNKNC_OKCODE"), integerField("ROSNKNC_KOMPCODE"),
                  floatField("ROSNKNC_KOLICH")},
                 {on("ROSNKNC_SCODE")});
}

TableDef okTable()
{
    // OK_ORDER is a 32-bit integer: the start-up upgrade of an older table
    // adds it as INTEGER, and a row order needs no narrower type.
    return table(
        QString::fromLatin1(RationTables::Ok),
        {integerField("OK_CODE"), floatField("OK_FULLKOL"), floatField("OK_OKOL"),
         floatField("OK_KKOL"), floatField("OK_KG"), integerField("OK_ORDER"),
         calcField("OK_CalcKOL", FieldType::Float),
         calcField("OK_CalcNAME", FieldType::String, 255),
         calcField("OK_CalcPREC", FieldType::SmallInt), calcField("OK_CalcME", FieldType::Boolean),
         calcField("OK_CalcVID", FieldType::SmallInt),
         labelled(calcField("OK_CalcKPROC", FieldType::Float), QStringLiteral("% в конц."))},
        {on("OK_ORDER"), on("OK_CODE")});
}

// A new table needs its builder and an entry here. The position in this list is the order callers
// see.
QList<TableDef> buildWorkTables()
{
    return {srvnTable(),  pkztTable(),  aDpndTable(),  lDpndTable(),
            paramTable(), restrTable(), osnKncTable(), okTable()};
}

// Every new database holds the working tables.
const SchemaDeclaration declared{RationWorkTableDefs()};

} // namespace

// The function-local static is built on the first call, whichever translation unit makes it, so
// the list is complete even when asked for during static initialisation. The reference stays valid
// until the program ends.
const QList<TableDef> &RationWorkTableDefs()
{
    static const QList<TableDef> tables = buildWorkTables();
    return tables;
}

// Returns a reference into the shared list, so the caller may keep it. Names match whatever their
// case: TDRCSRVN finds TDRcsrvn.
const TableDef &RationWorkTableDef(const QString &name)
{
    const QString base = baseTableName(name);
    for (const TableDef &t : RationWorkTableDefs())
        if (t.name.compare(base, Qt::CaseInsensitive) == 0)
            return t;
    // The message quotes the name as the caller gave it, not the reduced base name that was
    // compared.
    throw DbError(QStringLiteral("No working table %1").arg(name));
}
