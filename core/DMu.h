#pragma once

// The data module: the one owner of a table object for every stored table of
// the database, for the whole run of the program. Every other part of the
// program reads and writes the stored tables through these objects
// (DM->SrvnTable, DM->PokazTable ...). All are closed when the module is
// created; the main window opens DAnimals and DSrvn, every other table is
// opened by the routine that needs it and closed after use.
//
// The objects carry the events that the delete cascades and the module's
// services bind (beforeDelete/afterDelete ...); the table objects' events are
// plain callbacks, so a handler is one assignment in the module's set-up.

#include "platform/db/Table.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace db {
class Session;
}

class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

    // The database every table object of the module uses (also made the
    // current session for table objects of the editors). Closes the tables.
    void setDatabase(std::shared_ptr<db::Session> session);
    std::shared_ptr<db::Session> database() const { return m_session; }

    // Every table object of the module, in declaration order.
    const std::vector<db::Table *> &tables() const { return m_tables; }
    // The module's object on a table file ("DSrvn.DB", "DSrvn"), or nullptr.
    db::Table *tableByName(const QString &tableName) const;
    void closeAll();

    // The catalogue.
    db::Table PokazTable;  // DPkzt.DB, on the index ORDER_INDEX
    db::Table PDpndTable;  // DPDPND.db
    db::Table ParamTable;  // DPARAM.db, with the calculated field PARAM_CalcDIM
    db::Table PardimTable; // DPARDIM.db
    db::Table SrvnTable;   // DSrvn.DB, SRVN_CODE bound as a plain integer
    db::Table HrStTable;   // DHrSt.DB
    db::Table SDpndTable;  // DSDPND.db
    db::Table CeniTable;   // DCENI.db
    db::Table AnimalTable; // DAnimals.DB
    db::Table SNoteTable;  // DSNote.db
    // The norms.
    db::Table NPkAllTable;  // DNPkAll.DB
    db::Table NDpndTable;   // DNDPND.db
    db::Table NSrAllTable;  // DNSrAll.DB
    db::Table NormZblTable; // DNORMZBL.db
    db::Table NParamTable;  // DNPARAM.db
    db::Table NSumAllTable; // DNSumAll.DB
    // Saved full rations.
    db::Table AllRcpTable;  // DAllrcp.DB
    db::Table RPAllTable;   // DRPALL.db
    db::Table RDpndTable;   // DRDpnd.DB
    db::Table RSAllTable;   // DRSAll.DB
    db::Table ROKAllTable;  // DROKAll.DB
    db::Table RSumAllTable; // DRSumAll.DB
    db::Table RParamTable;  // DRPARAM.db
    // Saved base rations.
    db::Table AllOsnTable;  // DAllOsn.DB
    db::Table OPallTable;   // DOPALL.db
    db::Table ODpndTable;   // DODpnd.DB
    db::Table OSAllTable;   // DOSAll.DB
    db::Table OSumAllTable; // DOSumAll.DB
    db::Table OParamTable;  // DOPARAM.db
    // Saved concentrates.
    db::Table AllKncTable; // DAllKnc.DB
    db::Table KPAllTable;  // DKPALL.db
    db::Table KSAllTable;  // DKSAll.DB

private:
    void declare(db::Table &table, const QString &fileName, const QString &objectName);

    std::shared_ptr<db::Session> m_session;
    std::vector<db::Table *> m_tables;
};

// The program's data module, created at start-up before the main window.
extern TDM *DM;

// Creates a new, empty database file with every declared table: the stored
// tables and the working tables the subsystems declared. Throws db::DbError.
void CreateDatabase(const QString &filePath);
