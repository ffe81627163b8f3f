#pragma once

// The balancing settings of the open ration, without any widget: which
// indicators' limits take part in the balancing (main and secondary
// indicators, vitamins and micro-elements), the extended and exact limits,
// and the solver precisions typed into the hidden edits. Every command works
// on the session's indicator working table with the table frozen, as the
// ration editor's FreezePkzt / ThawPkzt do it.

#include "ration/RationCompose.h"

#include <QString>

#include <functional>

class RationSession;

// The solver precision typed into simpr or Compy: a number that is not
// negative, rounded to the nearest whole number with halves to the even
// neighbour (an empty text is 0); anything else, also a number beyond the
// range of a whole number, gives the fallback.
qint32 SolverPrecisionFromText(const QString &text, qint32 fallback);

// Whether a norm row's flags make its indicator a main indicator for the
// ration kind: a full ration by NPKALL_FULL or both NPKALL_OSN and
// NPKALL_KNC, a base ration by NPKALL_OSN, a concentrate by NPKALL_KNC.
bool IsMainIndicator(quint8 kind, bool full, bool osn, bool knc);

class BalanceSettings {
public:
    // estimate: the sufficiency estimate over the ration (may be empty).
    BalanceSettings(RationSession &session, RationHost host, std::function<void()> estimate);

    // Modes of SetMainSubBalance.
    enum : int { MainOn = 1, SecondaryOn = 2, SecondaryOff = 3 };
    // The category's indicator norms (DNPkAll.DB) decide which ration
    // indicators are main; mode 1 switches the balancing of the main ones
    // on, 2 of the secondary ones on, 3 of the secondary ones off; any other
    // mode changes no row. Both tables are thawed, the norm table given back
    // and the ration marked changed also when an error ends the walk.
    void SetMainSubBalance(int mode, qint32 animalCode);
    // "Изключване на всички МЕ от баланиране": both flags off for every
    // vitamin and micro-element.
    void NoMicroElements();
    // "Балансиране по всички МЕ": both flags on where the limit exists.
    void AllMicroElements();
    // Extended minima (mode 1) or maxima (mode 2) of every indicator on;
    // any other mode does nothing.
    void SetAllExtLimits(int mode);
    // Toggles the extended minimum (or maximum) of the current indicator.
    void ToggleExtLimit(bool minimum);
    // Extended limits off for every indicator, then the estimate.
    void RightLimits();

    // The reference indicator of the current indicator row chosen in the
    // indicator list: a full or base ration stores the code, or clears the
    // field for the dry-matter or moisture indicator or the row's own
    // indicator; a concentrate stores nothing. Either marks the ration
    // changed.
    void ChooseToward(qint32 chosen);
    // Whether the list offers an indicator as reference of the current row:
    // an indicator of the ration other than the row's own and other than its
    // present reference (the dry-matter indicator when it has none).
    bool TowardOffered(qint32 candidate) const;
    // Clears the reference of the current row (not for a concentrate).
    void ClearToward();

private:
    // The lower- and upper-limit formula texts of the current row exist.
    bool hasFMin() const;
    bool hasFMax() const;
    void runEstimate();

    RationSession &s;
    RationCompose m_compose;
    std::function<void()> m_estimate;
};
