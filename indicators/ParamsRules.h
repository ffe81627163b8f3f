#pragma once

// The rules of the norm parameters (DPARAM.db) and of their units
// (DPARDIM.db), without widgets: the checks before a row is stored, the
// placing of a new parameter, the delete guard and the removal of a deleted
// parameter's values, the reordering, and the update of the formula
// language's parameter list when the parameter form closes. Every change of
// a row, from the grid, the navigator or a popup, runs through these rules:
// they are the tables' events.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/DclDjb.h"
#include "platform/db/Table.h"

class TParamsCatalog {
public:
    TParamsCatalog();
    ~TParamsCatalog();
    TParamsCatalog(const TParamsCatalog &) = delete;
    TParamsCatalog &operator=(const TParamsCatalog &) = delete;

    void Open();
    void Close();
    db::Table &ParamTable() { return *m_table; }

    TStringList ParamNames; // code text -> TTwinName
    QStringList PkztOzns;   // upper-case indicator designations
    int CutParamCode = -1;
    QStringList MarkedCodes;
    bool Marking = false;
    int InsertOrder = -1;
    QString DeletedCode;
    int DeletedOrder = 0;
    bool OznChanged = false;
    // The caller hid the navigator's delete: the former designations are
    // kept in OldFormulaParams when the form closes.
    bool KeepOldParams = false;

    // The units in table order (code, name), and the unit name of a code.
    QList<QPair<qint32, QString>> Units() const { return m_units; }
    void LoadUnits();
    QString UnitName(const QVariant &code) const;

    bool Editing();
    bool IsEmpty();
    qint32 CurrentCode();
    bool CurrentIsMass();
    bool SortedByOrder() const { return m_sortField == QLatin1String("PARAM_ORDER"); }
    void SortBy(const QString &fieldName);
    // Posts a pending row; false when refused (the message shown).
    bool PostPending();

    // The unit popup's choice (0: "Без мярка").
    void SetUnit(qint32 unitCode);

    // The stored formulas that use the parameter (first line of each).
    bool ParameterUsed(qint32 code);

    // Moves.
    bool MovePending() const { return CutParamCode != -1 || !MarkedCodes.isEmpty(); }
    bool Idle() const { return !MovePending() && !Marking; }
    bool MayCut();
    bool MayPaste();
    bool Cut();
    bool StartMarking();
    void TakeGroup(const QList<qint32> &codes);
    void Paste();
    void CancelMove();
    bool InGroup(qint32 code) const { return MarkedCodes.contains(QString::number(code)); }

    // FormClose: false while a row was pending or cannot be posted; else
    // FormulaParams is brought up to date (OldFormulaParams kept when asked).
    bool CloseForm();

    static bool DesignationChar(QChar c);

private:
    void BeforePost(db::Table &t);
    void AfterPost(db::Table &t);
    void BeforeDelete(db::Table &t);
    void AfterDelete(db::Table &t);
    void WriteOrders(const QHash<qint32, int> &orders);
    void EndMove();

    std::unique_ptr<db::Table> m_table;
    QList<QPair<qint32, QString>> m_units;
    QString m_sortField = QStringLiteral("PARAM_ORDER");
    bool m_filtering = false;
    bool m_orderWrite = false;
};

class TPardimCatalog {
public:
    TPardimCatalog();
    ~TPardimCatalog();
    TPardimCatalog(const TPardimCatalog &) = delete;
    TPardimCatalog &operator=(const TPardimCatalog &) = delete;

    void Open();
    void Close();
    db::Table &PardimTable() { return *m_table; }
    bool Editing();

    TStringList DimNames; // code text -> TName
    QString DeletedDimCode;

private:
    void BeforePost(db::Table &t);
    void AfterPost(db::Table &t);
    void BeforeDelete(db::Table &t);
    void AfterDelete(db::Table &t);

    std::unique_ptr<db::Table> m_table;
};
