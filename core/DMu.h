#pragma once

#include <QHash>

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

#include "core/DMuServices.h"
#include "platform/db/Table.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace db {
class Session;
}
class StringGrid;
class TStringList;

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

    // ---- Delete cascades (DMuCascade.cpp) ----------------------------------
    // The link of a deleted row, carried from its before-delete event to its
    // after-delete event; 0 while nothing is pending.
    qint32 DelSrvnCode = 0;
    qint32 DelSrvnOkCode = 0;
    qint32 DelSrvnVid = 0;
    qint32 DelOsnCode = 0;
    qint32 DelOsnSrvn = 0;
    qint32 DelKncCode = 0;
    qint32 DelKncSrvn = 0;

    void AllRcpTableBeforeDelete(db::Table &table);
    void SrvnTableBeforeDelete(db::Table &table);
    // Asks, before any write of a delete begins, the question that deleting
    // each of these ingredients puts about the base ration or concentrate it
    // stands for, in the order the deletes will come. The answers are kept
    // for the deletes; a question is then not asked while the delete's
    // transaction holds the database.
    void AskPartnerQuestions(const QList<qint32> &srvnCodes);
    void ForgetPartnerAnswers() { m_partnerAnswers.clear(); }
    void SrvnTableAfterDelete(db::Table &table);
    void AnimalTableBeforeDelete(db::Table &table);
    void AllOsnTableBeforeDelete(db::Table &table);
    void AllOsnTableAfterDelete(db::Table &table);
    void AllKncTableBeforeDelete(db::Table &table);
    void AllKncTableAfterDelete(db::Table &table);
    void RSAllTableBeforeDelete(db::Table &table);
    // Removes the per-ration files of the rations whose delete is committed
    // (runs by itself from the event loop after a delete).
    void FlushLocalHrStDeletes();

    // ---- Services (DMuServices.cpp) ----------------------------------------
    // Codes of the moisture and dry-matter indicators and of the live-weight
    // parameter; 0 while not found.
    qint32 WlagaCode = 0;
    qint32 SuhoCode = 0;
    qint32 MassCode = 0;

    void DataModuleCreate();
    // The ingredient's latest dated price that is not 0 at 2 decimals, with
    // its date; 0 and a null date when there is none.
    void GetLastPrice(const QString &code, double &price, QDate &date);
    // Stores the price for the date (asking before another price of that day
    // is overwritten when Ask) and drops repeated prices; Stored tells
    // whether the price was written.
    void SavePriceForDate(const QString &code, bool ask, const QDate &date, double price,
                          bool &stored);
    // Every ingredient's SRVN_CENA := its latest non-zero price, or NULL.
    void LoadLastPrice();
    void WlagaAndSuho();
    void MassIdentific();
    // Completes a unit change journalled in OTDim.OTD and erases the journal.
    void CompletePkztReDim();
    // Reads and repairs the moisture and dry-matter rows of an ingredient on
    // HrStTable, which the caller has filtered to the ingredient. Columns maps
    // indicator code texts to TNaDiPrec columns (measure and precision of a
    // row to be written).
    void EnsureMoistureAndDm(const TStringList &columns, qint32 srvnCode, double &dm,
                             double &moisture, bool &perDm);
    // The components of a stored base ration (kind 1) or concentrate (kind 2)
    // with a quantity above 0; the caller filters and opens OSAllTable or
    // KSAllTable and puts it back afterwards.
    void CompositionToGrid(int kind, qint32 headerCode, StringGrid &grid);
    void CompositionToList(int kind, qint32 headerCode, QStringList &list);
    // Gives the measure to every row of the indicator whose measure is of
    // another kind.
    void SyncPkztDim(qint32 code, int measure, db::Table &table, const QString &keyField,
                     const QString &codeField, const QString &measureField);
    // SyncPkztDim over every stored table that holds rows of an indicator with
    // a measure (nutritive values, own and norm dependencies, norms, saved
    // rations), in one transaction.
    void SyncPkztDimAll(qint32 code, int measure);
    void ReopenSrvnAndAnimalTables();

private:
    QHash<qint32, bool> m_partnerAnswers; // ingredient code -> Yes
    // Delete cascades and services.
    void BindDeleteEvents();
    void QueueLocalHrStDelete(qint32 code, RationKind kind);
    void DeletePartnerIngredient(qint32 srvnCode, qint32 headerCode, int vid);
    void DeleteOrUnlinkPartnerHeader(db::Table &headers, const QString &prefix,
                                     const QString &question, qint32 headerCode, qint32 srvnCode);
    void SelectPrices(const QString &code);
    void UnselectPrices();
    QList<QPair<QString, QString>> CompositionRows(int kind, qint32 headerCode);
    struct PendingLocalFiles {
        qint32 code;
        RationKind kind;
    };
    std::vector<PendingLocalFiles> m_pendingLocalFiles;
    bool m_flushQueued = false;

    void declare(db::Table &table, const QString &fileName, const QString &objectName);

    std::shared_ptr<db::Session> m_session;
    std::vector<db::Table *> m_tables;
};

// The program's data module, created at start-up before the main window.
extern TDM *DM;

// Creates a new, empty database file with every declared table: the stored
// tables and the working tables the subsystems declared. Throws db::DbError.
void CreateDatabase(const QString &filePath);
