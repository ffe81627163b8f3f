/*
 * Builds the declarations of the stored tables once and hands out that single list: whole, one
 * table at a time by name, or added to a schema for a new database. Small helpers assemble fields,
 * indexes and tables, and the table shapes that saved rations share are written once and stamped
 * out with a field prefix. The list is built by the first call that needs it and stays constant
 * afterwards, so the data module's tables and a newly created database start from the same layout.
 */
#include "core/DMSchema.h"

#include "platform/db/DbError.h"

using namespace db;

namespace {

// For an index whose name is not made from its fields. Only DPkzt needs it: the data module
// selects ORDER_INDEX by that name, so renaming it here means changing the module's constructor
// too.
IndexDef index(const QString &name, const QStringList &fields)
{
    return IndexDef{name, fields, false};
}

// An index per read order and per field the cascades filter by, named after
// its fields.
IndexDef on(const QStringList &fields)
{
    // {"SRVN_OWNER", "SRVN_ORDER"} gives the name SRVN_OWNER_SRVN_ORDER, and a single field gives
    // its own name. The order of the fields is part of the name, so two indexes over the same
    // fields in another order do not collide, while reordering the fields of an index also renames
    // it.
    return index(fields.join(QLatin1Char('_')), fields);
}

// Sets only name, fields and indexes; whatever else a TableDef holds keeps its default.
TableDef table(const QString &name, const QList<FieldDef> &fields, const QList<IndexDef> &indexes)
{
    TableDef t;
    t.name = name;
    t.fields = fields;
    t.indexes = indexes;
    return t;
}

// A float shown and rounded to 2 decimals by its own settings. Only SRVN_CENA uses it; the other
// CENA fields (CENI, RSALL, OSALL, KSALL) are plain floats without these settings.
FieldDef price(const QString &name)
{
    FieldDef f = floatField(name);
    f.displayFormat = QStringLiteral("#.00");
    f.precision = 2;
    return f;
}

// The indicator rows of a saved full or base ration (DRPALL, DOPALL).
TableDef rationIndicators(const QString &name, const QString &p)
{
    // The prefix p carries its own underscore: "RPALL_" gives RPALL_KEY, and the first index
    // becomes RPALL_RCODE_RPALL_ORDER. A field added here appears in both DRPALL and DOPALL, but
    // not in DKPALL, which is written out separately because its fields differ.
    return table(
        name,
        {autoIncField(p + "KEY"), integerField(p + "RCODE"), integerField(p + "ACODE"),
         integerField(p + "PCODE"), integerField(p + "ORDER"), floatField(p + "STOIN"),
         smallIntField(p + "DIM"), smallIntField(p + "PREC"), booleanField(p + "PRINT"),
         floatField(p + "MINUS"), floatField(p + "PLUS"), booleanField(p + "BALMIN"),
         booleanField(p + "BALMAX"), integerField(p + "TOWARD"), booleanField(p + "YESMINUS"),
         booleanField(p + "YESPLUS")},
        {on({p + "RCODE", p + "ORDER"}), on({p + "ORDER"}), on({p + "PCODE"}), on({p + "TOWARD"})});
}

// The limit formula terms of a saved full or base ration (DRDpnd, DODpnd).
TableDef rationDependencies(const QString &name, const QString &p)
{
    // MKOEF is a memo here, as in DNDPND, while KOEF in DPDPND and DSDPND is a float, so a value
    // cannot be carried between the two kinds without conversion. DCODE and OCODE each have an
    // index, which lets rows be found from either code across all rations.
    return table(name,
                 {autoIncField(p + "KEY"), integerField(p + "RCODE"), integerField(p + "ALRCODE"),
                  integerField(p + "ACODE"), integerField(p + "DCODE"), smallIntField(p + "DDIM"),
                  integerField(p + "ORDER"), integerField(p + "OCODE"), smallIntField(p + "ODIM"),
                  booleanField(p + "MINMAX"), memoField(p + "MKOEF"), floatField(p + "STOIN")},
                 {on({p + "RCODE", p + "ORDER"}), on({p + "DCODE"}), on({p + "OCODE"})});
}

// The fields of DNSumAll plus RCODE and the two flags BMIN and BMAX. There is no ORDER field, so
// the indexes find the rows of a ration or of an ACODE but give them no sequence of their own.
TableDef rationSums(const QString &name, const QString &p)
{
    return table(name,
                 {autoIncField(p + "KEY"), integerField(p + "RCODE"), integerField(p + "ACODE"),
                  smallIntField(p + "VIDCODE"), floatField(p + "MINSUW"), floatField(p + "MAXSUW"),
                  booleanField(p + "BMIN"), booleanField(p + "BMAX"), memoField(p + "FMIN"),
                  memoField(p + "FMAX")},
                 {on({p + "RCODE"}), on({p + "ACODE"})});
}

// DNPARAM with RCODE added. The reading index leads with RCODE instead of ACODE, so the ORDER
// numbers are read within one ration.
TableDef rationParams(const QString &name, const QString &p)
{
    return table(name,
                 {autoIncField(p + "KEY"), integerField(p + "RCODE"), integerField(p + "ACODE"),
                  integerField(p + "PCODE"), integerField(p + "ORDER"), floatField(p + "STOIN")},
                 {on({p + "RCODE", p + "ORDER"}), on({p + "PCODE"})});
}

// The head row of a saved ration or concentrate. withSrvn is true for base rations and
// concentrates, which can stand for an ingredient, and false for full rations, which therefore
// have no SRVN field to read or filter on.
TableDef rationHeader(const QString &name, const QString &p, bool withSrvn)
{
    QList<FieldDef> fields{autoIncField(p + "CODE"), integerField(p + "ANMCODE"),
                           stringField(p + "NAME", 20), dateField(p + "DATE")};
    if (withSrvn)
        fields << integerField(p + "SRVN");
    // Both indexes group by ANMCODE; inside a group the first sorts by name and then date, the
    // second by date and then name.
    QList<IndexDef> indexes{on({p + "ANMCODE", p + "NAME", p + "DATE"}),
                            on({p + "ANMCODE", p + "DATE", p + "NAME"})};
    // Follows the same condition as the field above, since an index must not name a field the
    // table lacks. It finds the header that belongs to a given ingredient.
    if (withSrvn)
        indexes << on({p + "SRVN"});
    return table(name, fields, indexes);
}

// Table names stand here without a file extension, and the data module looks each one up by them:
// renaming a table here without its declare() call makes the module's constructor throw. A new
// table also needs a table object and a declare() call there before the program can reach it
// through the module.
QList<TableDef> buildStoredTables()
{
    QList<TableDef> t;

    // ---- the catalogue
    t << table("DPkzt",
               {autoIncField("PKZT_CODE ID"), integerField("PKZT_ORDER"),
                stringField("PKZT_NAME", 50), stringField("PKZT_OZN", 10),
                smallIntField("PKZT_DIM"), smallIntField("PKZT_DDIM"), smallIntField("PKZT_PREC"),
                booleanField("PKZT_ZERO"), booleanField("PKZT_ME"), integerField("PKZT_TOWARD")},
               {index("ORDER_INDEX", {"PKZT_ORDER"}), on({"PKZT_NAME"}), on({"PKZT_OZN"}),
                on({"PKZT_TOWARD"})});
    // ORDER alone runs through the whole table; DCODE with ORDER reads the rows of one DCODE in
    // that same sequence.
    t << table("DPDPND",
               {autoIncField("PDPND_KEY"), integerField("PDPND_ORDER"), integerField("PDPND_DCODE"),
                integerField("PDPND_OCODE"), smallIntField("PDPND_DDIM"),
                smallIntField("PDPND_ODIM"), floatField("PDPND_KOEF")},
               {on({"PDPND_ORDER"}), on({"PDPND_DCODE", "PDPND_ORDER"}), on({"PDPND_OCODE"})});
    // The calculated field PARAM_CalcDIM is deliberately absent: the data module adds it to its
    // own table object, so it is not part of the stored layout.
    t << table("DPARAM",
               {autoIncField("PARAM_CODE"), integerField("PARAM_ORDER"),
                stringField("PARAM_NAME", 70), stringField("PARAM_OZN", 6),
                integerField("PARAM_DIM")},
               {on({"PARAM_ORDER"}), on({"PARAM_NAME"}), on({"PARAM_OZN"})});
    t << table("DPARDIM", {autoIncField("PARDIM_CODE"), stringField("PARDIM_NAME", 20)},
               {on({"PARDIM_NAME"})});
    // SRVN_CODE is auto-incremented in this declaration. The data module rebinds it as a plain
    // integer on its own copy only, so a database created from this list keeps the auto-increment.
    // The index on OWNER and ORDER reads the rows under one owner in their order.
    t << table("DSrvn",
               {autoIncField("SRVN_CODE"), integerField("SRVN_ORDER"),
                stringField("SRVN_NAME", 255), price("SRVN_CENA"), floatField("SRVN_WEIGHT"),
                smallIntField("SRVN_PREC"), booleanField("SRVN_PRINT"), smallIntField("SRVN_VID"),
                integerField("SRVN_OWNER"), booleanField("SRVN_SRVN"), booleanField("SRVN_ME"),
                integerField("SRVN_OKCODE"), smallIntField("SRVN_EACH"),
                smallIntField("SRVN_KPREC"), floatField("SRVN_SUOBM"), floatField("SRVN_SUKNC"),
                memoField("SRVN_EDIT"), memoField("SRVN_READ")},
               {on({"SRVN_OWNER", "SRVN_ORDER"}), on({"SRVN_ORDER"}), on({"SRVN_NAME"}),
                on({"SRVN_OKCODE"})});
    t << table("DHrSt",
               {autoIncField("HRST_KEY"), integerField("HRST_ORDER"), integerField("HRST_SRVN"),
                integerField("HRST_PKZT"), floatField("HRST_STOIN"), smallIntField("HRST_DIM"),
                smallIntField("HRST_PREC")},
               {on({"HRST_ORDER"}), on({"HRST_SRVN", "HRST_ORDER"}), on({"HRST_PKZT"})});
    // The shape of DPDPND with SCODE added, so the ordered index leads with SCODE.
    t << table("DSDPND",
               {autoIncField("SDPND_KEY"), integerField("SDPND_SCODE"), integerField("SDPND_ORDER"),
                integerField("SDPND_DCODE"), integerField("SDPND_OCODE"),
                smallIntField("SDPND_DDIM"), smallIntField("SDPND_ODIM"), floatField("SDPND_KOEF")},
               {on({"SDPND_SCODE", "SDPND_ORDER"}), on({"SDPND_DCODE"}), on({"SDPND_OCODE"})});
    // The index on SCODE and DATE puts the prices of one ingredient in date order, the latest as
    // the last row.
    t << table("DCENI",
               {autoIncField("CENI_KEY"), integerField("CENI_SCODE"), dateField("CENI_DATE"),
                floatField("CENI_CENA")},
               {on({"CENI_DATE"}), on({"CENI_SCODE", "CENI_DATE"})});
    // Like DSrvn, rows hang under an OWNER and are sorted by ORDER within it.
    t << table("DAnimals",
               {autoIncField("ANIMAL_CODE"), stringField("ANIMAL_NAME", 70),
                integerField("ANIMAL_OWNER"), booleanField("ANIMAL_ANML"),
                integerField("ANIMAL_ORDER")},
               {on({"ANIMAL_OWNER", "ANIMAL_ORDER"}), on({"ANIMAL_ORDER"})});
    // The one table here without an auto-incremented field: whoever adds a row must supply
    // SNOTE_CODE.
    t << table("DSNote",
               {integerField("SNOTE_CODE"), memoField("SNOTE_EDIT"), memoField("SNOTE_READ")},
               {on({"SNOTE_CODE"})});

    // ---- the norms of the animal categories
    t << table(
        "DNPkAll",
        {autoIncField("NPKALL_KEY"), integerField("NPKALL_ACODE"), integerField("NPKALL_ORDER"),
         integerField("NPKALL_PCODE"), smallIntField("NPKALL_DIM"), smallIntField("NPKALL_PREC"),
         floatField("NPKALL_MINUS"), floatField("NPKALL_PLUS"), integerField("NPKALL_TOWARD"),
         floatField("NPKALL_KMIN"), floatField("NPKALL_KMAX"), booleanField("NPKALL_OSN"),
         booleanField("NPKALL_KNC"), booleanField("NPKALL_FULL")},
        {on({"NPKALL_ACODE", "NPKALL_ORDER"}), on({"NPKALL_ORDER"}), on({"NPKALL_PCODE"}),
         on({"NPKALL_TOWARD"})});
    t << table("DNDPND",
               {autoIncField("NDPND_KEY"), integerField("NDPND_NCODE"), integerField("NDPND_ACODE"),
                integerField("NDPND_ORDER"), integerField("NDPND_DCODE"),
                integerField("NDPND_OCODE"), smallIntField("NDPND_DDIM"),
                smallIntField("NDPND_ODIM"), booleanField("NDPND_MINMAX"),
                memoField("NDPND_MKOEF")},
               {on({"NDPND_ACODE", "NDPND_ORDER"}), on({"NDPND_NCODE"}), on({"NDPND_DCODE"}),
                on({"NDPND_OCODE"})});
    // Limits come as floats and, in FMIN and FMAX, also as memos; DRSAll and DOSAll repeat both
    // forms for saved rations.
    t << table("DNSrAll",
               {autoIncField("NSRALL_KEY"), integerField("NSRALL_ORDER"),
                integerField("NSRALL_ACODE"), integerField("NSRALL_SCODE"),
                floatField("NSRALL_MINSU"), floatField("NSRALL_MAXSU"), floatField("NSRALL_MIN"),
                floatField("NSRALL_MAX"), floatField("NSRALL_KMIN"), floatField("NSRALL_KMAX"),
                memoField("NSRALL_FMIN"), memoField("NSRALL_FMAX")},
               {on({"NSRALL_ACODE", "NSRALL_ORDER"}), on({"NSRALL_ORDER"}), on({"NSRALL_SCODE"})});
    t << table("DNORMZBL",
               {autoIncField("NORMZBL_KEY"), integerField("NORMZBL_ACODE"),
                integerField("NORMZBL_SCODE"), memoField("NORMZBL_NOTE")},
               {on({"NORMZBL_ACODE"}), on({"NORMZBL_SCODE"})});
    t << table("DNPARAM",
               {autoIncField("NPARAM_KEY"), integerField("NPARAM_ORDER"),
                integerField("NPARAM_ACODE"), integerField("NPARAM_PCODE"),
                floatField("NPARAM_STOIN")},
               {on({"NPARAM_ACODE", "NPARAM_ORDER"}), on({"NPARAM_ORDER"}), on({"NPARAM_PCODE"})});
    // rationSums() repeats these fields for saved rations, so a change here usually concerns it as
    // well.
    t << table("DNSumAll",
               {autoIncField("NSUMALL_KEY"), integerField("NSUMALL_ACODE"),
                floatField("NSUMALL_MINSUW"), floatField("NSUMALL_MAXSUW"),
                smallIntField("NSUMALL_VIDCODE"), memoField("NSUMALL_FMIN"),
                memoField("NSUMALL_FMAX")},
               {on({"NSUMALL_ACODE"})});

    // ---- saved full rations
    t << rationHeader("DAllrcp", "ALLRCP_", false);
    t << rationIndicators("DRPALL", "RPALL_");
    t << rationDependencies("DRDpnd", "RDPND_");
    // Differs from DOSAll only by SUOBM and SUKNC, which is why the two are written out instead of
    // sharing a helper; any other field change belongs in both.
    t << table("DRSAll",
               {autoIncField("RSALL_KEY"), integerField("RSALL_RCODE"), integerField("RSALL_ACODE"),
                integerField("RSALL_SCODE"), integerField("RSALL_ORDER"),
                floatField("RSALL_KOLICH"), floatField("RSALL_CENA"), floatField("RSALL_MIN"),
                floatField("RSALL_MAX"), smallIntField("RSALL_FIXED"), floatField("RSALL_MINSU"),
                floatField("RSALL_MAXSU"), booleanField("RSALL_BALMIN"),
                booleanField("RSALL_BALMAX"), floatField("RSALL_SUOBM"), floatField("RSALL_SUKNC"),
                memoField("RSALL_FMIN"), memoField("RSALL_FMAX")},
               {on({"RSALL_RCODE", "RSALL_ORDER"}), on({"RSALL_ORDER"}), on({"RSALL_SCODE"})});
    // Exists for full rations only. The index starts with RCODE, so it serves a search by ration
    // alone as well as by ration, ACODE and SCODE together.
    t << table("DROKAll",
               {autoIncField("ROKALL_KEY"), integerField("ROKALL_ACODE"),
                integerField("ROKALL_RCODE"), integerField("ROKALL_SCODE"),
                integerField("ROKALL_OKCODE"), integerField("ROKALL_KOMPCODE"),
                floatField("ROKALL_KOLICH")},
               {on({"ROKALL_RCODE", "ROKALL_ACODE", "ROKALL_SCODE"})});
    t << rationSums("DRSumAll", "RSUMALL_");
    t << rationParams("DRPARAM", "RPARAM_");

    // ---- saved base rations
    t << rationHeader("DAllOsn", "ALLOSN_", true);
    t << rationIndicators("DOPALL", "OPALL_");
    t << rationDependencies("DODpnd", "ODPND_");
    t << table("DOSAll",
               {autoIncField("OSALL_KEY"), integerField("OSALL_RCODE"), integerField("OSALL_ACODE"),
                integerField("OSALL_SCODE"), integerField("OSALL_ORDER"),
                floatField("OSALL_KOLICH"), floatField("OSALL_CENA"), floatField("OSALL_MIN"),
                floatField("OSALL_MAX"), smallIntField("OSALL_FIXED"), floatField("OSALL_MINSU"),
                floatField("OSALL_MAXSU"), booleanField("OSALL_BALMIN"),
                booleanField("OSALL_BALMAX"), memoField("OSALL_FMIN"), memoField("OSALL_FMAX")},
               {on({"OSALL_RCODE", "OSALL_ORDER"}), on({"OSALL_ORDER"}), on({"OSALL_SCODE"})});
    t << rationSums("DOSumAll", "OSUMALL_");
    t << rationParams("DOPARAM", "OPARAM_");

    // ---- saved concentrates
    t << rationHeader("DAllKnc", "ALLKNC_", true);
    // Compared with rationIndicators() it has KMIN and KMAX but no MINUS, PLUS, TOWARD, YESMINUS
    // or YESPLUS.
    t << table("DKPALL",
               {autoIncField("KPALL_KEY"), integerField("KPALL_RCODE"), integerField("KPALL_ACODE"),
                integerField("KPALL_PCODE"), integerField("KPALL_ORDER"), floatField("KPALL_STOIN"),
                smallIntField("KPALL_DIM"), smallIntField("KPALL_PREC"),
                booleanField("KPALL_PRINT"), booleanField("KPALL_BALMIN"),
                booleanField("KPALL_BALMAX"), floatField("KPALL_KMIN"), floatField("KPALL_KMAX")},
               {on({"KPALL_RCODE", "KPALL_ORDER"}), on({"KPALL_ORDER"}), on({"KPALL_PCODE"})});
    // The smallest of the three SCODE row tables: no MINSU, MAXSU or memo limits, so code shared
    // with DRSAll and DOSAll cannot count on those fields.
    t << table("DKSAll",
               {autoIncField("KSALL_KEY"), integerField("KSALL_RCODE"), integerField("KSALL_ACODE"),
                integerField("KSALL_SCODE"), integerField("KSALL_ORDER"),
                floatField("KSALL_KOLICH"), floatField("KSALL_CENA"), floatField("KSALL_MIN"),
                floatField("KSALL_MAX"), smallIntField("KSALL_FIXED"), booleanField("KSALL_BALMIN"),
                booleanField("KSALL_BALMAX")},
               {on({"KSALL_RCODE", "KSALL_ORDER"}), on({"KSALL_ORDER"}), on({"KSALL_SCODE"})});
    return t;
}

} // namespace

// The function-local static is built on the first call, whatever the start-up order of other
// objects, and lives until the program ends. References to it or its elements therefore stay valid
// for the whole run.
const QList<TableDef> &StoredTableDefs()
{
    static const QList<TableDef> tables = buildStoredTables();
    return tables;
}

const TableDef &StoredTableDef(const QString &name)
{
    // Reduces a file name to the base name the list uses, so "DSrvn.DB" finds DSrvn; letter case
    // is ignored.
    const QString base = baseTableName(name);
    // t must stay a reference: the function returns it, and a copy would be gone once the loop
    // ends.
    for (const TableDef &t : StoredTableDefs())
        if (t.name.compare(base, Qt::CaseInsensitive) == 0)
            return t;
    // The message carries the name as the caller gave it, not the reduced one.
    throw DbError(QStringLiteral("No stored table %1").arg(name));
}

// Only adds declarations to the schema; no database is touched until one is created from it.
void DeclareStoredTables(Schema &schema)
{
    schema.declare(StoredTableDefs());
}
