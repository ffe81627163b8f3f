#pragma once

// The balancing's view of the ration open in the editor: the session's
// working tables and matrix, and what only the window knows (the desired
// total, the premix check box, the grids and the recalculation) through a
// host of functions.

#include "balancing/Balance.h"

#include "platform/db/Table.h"

#include <functional>
#include <map>

class RationSession;

struct TBalanceHost {
    // CFullkol and EFullKol visible and CFullkol checked.
    std::function<bool()> desiredTotalTakesPart;
    // EFullKol read at QuantityPrecision, not negative, with the reader's
    // message; false when refused.
    std::function<bool(double &)> readDesiredTotal;
    // CBalanceME checked.
    std::function<bool()> premixRule;
    // The grids of the ingredient and indicator tables enabled or disabled.
    std::function<void(bool)> enableGrids;
    // The ration's totals and indicator values recomputed (CalcDjbTotals,
    // CalcDjbPkzt).
    std::function<void()> recalculate;
};

class SessionBalanceRation : public TBalanceRation {
public:
    SessionBalanceRation(RationSession &session, TBalanceHost host);

    void GetSpValue(const QString &pkztCode, const QString &srvnCode, double &value, bool &premix,
                    bool &micro, bool &zero) const override;
    bool ColumnDim(qint32 pkztCode, int &dim) const override;
    QString RowTitle(qint32 srvnCode) const override;
    qint32 DryMatterCode() const override;
    double AmountScale() const override;

    quint8 Kind() const override;
    QList<TBalanceSrvnRow> SrvnRows() const override;
    QList<TBalancePkztRow> PkztRows() const override;
    QList<TBalanceTermRow> Terms(qint32 pkztCode, bool minMax) const override;
    std::optional<QList<TBalanceRestrRow>> RestrRows() const override;
    bool DesiredTotalTakesPart() const override;
    bool ReadDesiredTotal(double &total) override;
    bool PremixRule() const override;
    void Freeze() override;
    void Thaw() override;
    quint8 PkztCalcMode() const override;
    void SetPkztCalcMode(quint8 mode) override;
    void WriteQuantities(const QList<QPair<qint32, std::optional<double>>> &amounts) override;
    void Recalculate() override;

private:
    RationSession &m_session;
    TBalanceHost m_host;
    db::Bookmark m_srvnMark;
    db::Bookmark m_pkztMark;
    bool m_frozen = false;
    // The limit terms of every indicator, read once per balancing.
    mutable bool m_termsRead = false;
    mutable std::map<std::pair<qint32, bool>, QList<TBalanceTermRow>> m_terms;
};
