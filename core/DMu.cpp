/*
 * Sets up the data module: every table member receives its layout from the stored table
 * declarations and is registered in one list, through which the session is handed out, tables are
 * found by name and all are closed. The constructor needs no database; setDatabase() supplies the
 * session before a table can be opened. Creating a new database file is a separate function that
 * works from the global schema, not from the module's tables.
 */
#include "core/DMu.h"

#include "core/DMSchema.h"
#include "core/RealUtil.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"

TDM *DM = nullptr;

// Layouts come first, because the index choice and field changes below work on tables that already
// have one. Events are bound and the services started last, on finished tables.
TDM::TDM(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DM"));
    // Field display texts use the locale's decimal sign taken at start-up.
    db::Field::setDecimalSeparator(LocaleDecimalSeparator);
    // The sequence of these calls becomes the order of m_tables, which tables(), setDatabase() and
    // closeAll() follow. A name that is not among the stored tables throws here.
    declare(PokazTable, QStringLiteral("DPkzt.DB"), QStringLiteral("PokazTable"));
    declare(PDpndTable, QStringLiteral("DPDPND.db"), QStringLiteral("PDpndTable"));
    declare(ParamTable, QStringLiteral("DPARAM.db"), QStringLiteral("ParamTable"));
    declare(PardimTable, QStringLiteral("DPARDIM.db"), QStringLiteral("PardimTable"));
    declare(SrvnTable, QStringLiteral("DSrvn.DB"), QStringLiteral("SrvnTable"));
    declare(HrStTable, QStringLiteral("DHrSt.DB"), QStringLiteral("HrStTable"));
    declare(SDpndTable, QStringLiteral("DSDPND.db"), QStringLiteral("SDpndTable"));
    declare(CeniTable, QStringLiteral("DCENI.db"), QStringLiteral("CeniTable"));
    declare(AnimalTable, QStringLiteral("DAnimals.DB"), QStringLiteral("AnimalTable"));
    declare(SNoteTable, QStringLiteral("DSNote.db"), QStringLiteral("SNoteTable"));
    declare(NPkAllTable, QStringLiteral("DNPkAll.DB"), QStringLiteral("NPkAllTable"));
    declare(NDpndTable, QStringLiteral("DNDPND.db"), QStringLiteral("NDpndTable"));
    declare(NSrAllTable, QStringLiteral("DNSrAll.DB"), QStringLiteral("NSrAllTable"));
    declare(NormZblTable, QStringLiteral("DNORMZBL.db"), QStringLiteral("NormZblTable"));
    declare(NParamTable, QStringLiteral("DNPARAM.db"), QStringLiteral("NParamTable"));
    declare(NSumAllTable, QStringLiteral("DNSumAll.DB"), QStringLiteral("NSumAllTable"));
    declare(AllRcpTable, QStringLiteral("DAllrcp.DB"), QStringLiteral("AllRcpTable"));
    declare(RPAllTable, QStringLiteral("DRPALL.db"), QStringLiteral("RPAllTable"));
    declare(RDpndTable, QStringLiteral("DRDpnd.DB"), QStringLiteral("RDpndTable"));
    declare(RSAllTable, QStringLiteral("DRSAll.DB"), QStringLiteral("RSAllTable"));
    declare(ROKAllTable, QStringLiteral("DROKAll.DB"), QStringLiteral("ROKAllTable"));
    declare(RSumAllTable, QStringLiteral("DRSumAll.DB"), QStringLiteral("RSumAllTable"));
    declare(RParamTable, QStringLiteral("DRPARAM.db"), QStringLiteral("RParamTable"));
    declare(AllOsnTable, QStringLiteral("DAllOsn.DB"), QStringLiteral("AllOsnTable"));
    declare(OPallTable, QStringLiteral("DOPALL.db"), QStringLiteral("OPallTable"));
    declare(ODpndTable, QStringLiteral("DODpnd.DB"), QStringLiteral("ODpndTable"));
    declare(OSAllTable, QStringLiteral("DOSAll.DB"), QStringLiteral("OSAllTable"));
    declare(OSumAllTable, QStringLiteral("DOSumAll.DB"), QStringLiteral("OSumAllTable"));
    declare(OParamTable, QStringLiteral("DOPARAM.db"), QStringLiteral("OParamTable"));
    declare(AllKncTable, QStringLiteral("DAllKnc.DB"), QStringLiteral("AllKncTable"));
    declare(KPAllTable, QStringLiteral("DKPALL.db"), QStringLiteral("KPAllTable"));
    declare(KSAllTable, QStringLiteral("DKSAll.DB"), QStringLiteral("KSAllTable"));

    // DPkzt is read on its secondary index unless a routine sets an order.
    PokazTable.setIndexName(QStringLiteral("ORDER_INDEX"));
    // The ingredient code is bound as a plain integer field.
    {
        // A copy is changed and set back below; the shared declaration keeps its auto-increment
        // field.
        db::TableDef def = SrvnTable.tableDef();
        for (db::FieldDef &f : def.fields) {
            if (f.name == QLatin1String("SRVN_CODE")) {
                f.type = db::FieldType::Integer;
                f.readOnly = false;
            }
        }
        SrvnTable.setTableDef(def);
    }
    // A calculated text that the module itself never computes.
    {
        db::FieldDef calcDim =
            db::calcField(QStringLiteral("PARAM_CalcDIM"), db::FieldType::String, 20);
        calcDim.displayWidth = 20;
        ParamTable.addField(calcDim);
    }
    BindDeleteEvents();
    DataModuleCreate();
}

// Closing happens in the body because m_session, declared after the table members, is destroyed
// before them.
TDM::~TDM()
{
    closeAll();
    // Another module may have taken over the pointer; it is cleared only when it still refers to
    // this one.
    if (DM == this)
        DM = nullptr;
}

// The layout is copied, so later changes to one table do not reach the shared list. m_tables keeps
// a bare pointer, which holds because the tables are members of the module.
void TDM::declare(db::Table &table, const QString &fileName, const QString &objectName)
{
    db::TableDef def = StoredTableDef(fileName);
    table.setTableDef(def);
    table.setObjectName(objectName);
    m_tables.push_back(&table);
}

// Tables are closed before the switch so that none stays open on the previous session; callers
// must reopen what they need.
void TDM::setDatabase(std::shared_ptr<db::Session> session)
{
    closeAll();
    m_session = session;
    for (db::Table *t : m_tables)
        t->setSession(session);
    db::Session::setCurrent(session);
}

// Accepts a name with or without extension, in any letter case. An unknown name gives nullptr,
// where StoredTableDef() throws.
db::Table *TDM::tableByName(const QString &tableName) const
{
    const QString base = db::baseTableName(tableName);
    for (db::Table *t : m_tables)
        if (t->tableName().compare(base, Qt::CaseInsensitive) == 0)
            return t;
    return nullptr;
}

// Also reaches tables that were never opened, as when the first session is set.
void TDM::closeAll()
{
    for (db::Table *t : m_tables)
        t->close();
}

// The subsystems must have declared their working tables beforehand, since the file is made from
// what the schema holds at this moment. The module is not switched to the new file; that takes
// setDatabase().
void CreateDatabase(const QString &filePath)
{
    DeclareStoredTables();
    db::createDatabase(filePath);
}
