/*
 * Turns the open ration into a linear programme and solves it apart from the program's own
 * balancing, so a test has a least cost to compare with. A first pass over the ingredient table
 * fixes the order of the columns, and each later row is filled in that order. Rows then come from
 * the ingredients' own bounds, the indicators' limit formulas and, on request, the feed groups,
 * before the whole goes to GLPK. The session's matrix must exist beforehand, and the walk moves
 * the current record of the session's tables.
 */
#pragma once

// The least cost of the open ration's programme as GLPK finds it, built from
// the working tables and the matrix: a column per ingredient at its price, its
// balanced bounds, per balanced indicator limit the row of its terms with the
// tolerance in force, each term's values in the unit of the limits, and with
// groupLimits the dry-matter limits of the feed groups (an intermediate feed
// counts half in each). With premixRule a vitamin or micro-element counts
// from the premixes only, as with "Балансиране с витамини и МЕ само от премикси".

#include <QList>
#include <QPair>
#include <QString>

#include <map>
#include <optional>

#include "common/LpTestPrograms.h"
#include "core/DMu.h"
#include "core/Measure.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "ration/RationMatrix.h"
#include "ration/RationSession.h"

inline GlpkOutcome RationLeastCostByGlpk(RationSession &s, bool groupLimits,
                                         bool premixRule = false)
{
    const RationMatrix &m = *s.matrix();
    // A cell reported as zero counts as 0. Under premixRule so does a micro cell that is not from
    // a premix, whatever its stored value.
    auto cell = [&](qint32 pkzt, qint32 srvn) {
        double v = 0;
        bool premix = false, micro = false, zero = true;
        m.GetSpValue(QString::number(pkzt), QString::number(srvn), v, premix, micro, zero);
        return zero || (premixRule && micro && !premix) ? 0.0 : v;
    };
    // An indicator without a matrix column (colOf below 1) gets factor 0, so it adds nothing to a
    // row and column() is not asked for a bad index.
    auto factor = [&](qint32 pkzt) {
        const int col = m.colOf(pkzt);
        return col < 1 ? 0.0 : Measures[m.column(col).Dim].AmountFactor;
    };
    // Null stays apart from 0: a bound of 0 still makes a row, a null one makes none.
    auto num = [](const db::Table &t, const char *f) {
        const db::Field &x = t.field(QString::fromLatin1(f));
        return x.isNull() ? std::optional<double>() : std::optional<double>(x.asFloat());
    };
    LpTestProgramme lp;
    QList<qint32> codes;
    QList<int> vids;
    db::Table &srvn = s.RcSrvnTable;
    for (srvn.first(); !srvn.eof(); srvn.next()) {
        codes << srvn.field(QStringLiteral("RCSRVN_CODE")).asInteger();
        vids << srvn.field(QStringLiteral("RCSRVN_CalcVID")).asInteger();
        lp.cost.push_back(num(srvn, "RCSRVN_CENA").value_or(0.0));
    }
    // The count must be known before any row is sized, hence the second pass over the same table
    // below; c there matches the index in codes, vids and cost.
    lp.colCount = codes.size();
    int c = 0;
    for (srvn.first(); !srvn.eof(); srvn.next(), ++c)
        for (const bool lower : {true, false}) {
            const auto bound = num(srvn, lower ? "RCSRVN_MIN" : "RCSRVN_MAX");
            if (!bound ||
                !srvn.field(QLatin1String(lower ? "RCSRVN_BALMIN" : "RCSRVN_BALMAX")).asBoolean())
                continue;
            LpTestRow row;
            row.coef.assign(lp.colCount, 0.0);
            row.coef[c] = 1.0;
            row.sense = lower ? 'G' : 'L';
            row.rhs = *bound;
            lp.rows.push_back(row);
        }
    // Keyed by indicator and side, true being the lower limit. A key without terms yields an empty
    // list.
    std::map<std::pair<qint32, bool>, QList<QPair<qint32, double>>> terms;
    db::Statement q(s.RcSrvnTable.session().get(),
                    QStringLiteral("SELECT RADPND_DCODE, RADPND_MINMAX, RADPND_OCODE, RADPND_STOIN "
                                   "FROM TDRADPND WHERE RADPND_STOIN IS NOT NULL"));
    while (q.step())
        terms[{qint32(q.int64(0)), q.int64(1) != 0}]
            << qMakePair(qint32(q.int64(2)), q.value(3).toDouble());
    db::Table &pkzt = s.RcPkztTable;
    for (pkzt.first(); !pkzt.eof(); pkzt.next()) {
        const qint32 code = pkzt.field(QStringLiteral("RCPKZT_CODE")).asInteger();
        const auto minus = num(pkzt, "RCPKZT_MINUS");
        const auto plus = num(pkzt, "RCPKZT_PLUS");
        // The percentage is added with its stored sign: -5 gives 0.95, and an unset or
        // switched-off one gives 1.
        const double lowerFactor =
            1 +
            (minus && pkzt.field(QStringLiteral("RCPKZT_YESMINUS")).asBoolean() ? *minus : 0) / 100;
        const double upperFactor =
            1 +
            (plus && pkzt.field(QStringLiteral("RCPKZT_YESPLUS")).asBoolean() ? *plus : 0) / 100;
        const bool hasFMin = !pkzt.field(QStringLiteral("RCPKZT_CalcFMIN")).asString().isEmpty();
        const bool hasFMax = !pkzt.field(QStringLiteral("RCPKZT_CalcFMAX")).asString().isEmpty();
        for (const bool lower : {true, false}) {
            if (!pkzt.field(QLatin1String(lower ? "RCPKZT_BALMIN" : "RCPKZT_BALMAX")).asBoolean() ||
                !num(pkzt, lower ? "RCPKZT_CalcMIN" : "RCPKZT_CalcMAX"))
                continue;
            // An upper limit with no formula of its own borrows the lower one's terms, provided a
            // plus tolerance is stored. With a lower limit of 100 and plus 10 in force, the row is
            // at most 110; with plus switched off, at most 100.
            const bool fromMin = !lower && !hasFMax && plus && hasFMin;
            if (lower ? !hasFMin : !(hasFMax || fromMin))
                continue;
            const double f = lower ? lowerFactor : upperFactor;
            LpTestRow row;
            row.sense = lower ? 'G' : 'L';
            row.coef.assign(lp.colCount, 0.0);
            for (int i = 0; i < lp.colCount; ++i)
                row.coef[i] = factor(code) * cell(code, codes[i]);
            // The tolerance scales the whole formula, constant included. For 10 + 0.5 of another
            // indicator at 0.95, the right side gets 9.5, and 0.475 of that indicator moves to the
            // left, hence the subtraction.
            for (const auto &[other, k] : terms[{code, lower || fromMin}]) {
                if (other == 0) {
                    row.rhs += k * f;
                    continue;
                }
                for (int i = 0; i < lp.colCount; ++i)
                    row.coef[i] -= factor(other) * k * f * cell(other, codes[i]);
            }
            lp.rows.push_back(row);
        }
    }
    const qint32 suho = DM->SuhoCode;
    db::Table &restr = s.RestrTable;
    for (restr.first(); groupLimits && !restr.eof(); restr.next()) {
        const int group = restr.field(QStringLiteral("RESTR_CODE")).asInteger();
        for (const bool lower : {true, false}) {
            const auto bound = num(restr, lower ? "RESTR_MIN" : "RESTR_MAX");
            if (!bound ||
                !restr.field(QLatin1String(lower ? "RESTR_BMIN" : "RESTR_BMAX")).asBoolean())
                continue;
            LpTestRow row;
            row.sense = lower ? 'G' : 'L';
            row.coef.assign(lp.colCount, 0.0);
            for (int i = 0; i < lp.colCount; ++i) {
                // Kind 5 is the intermediate feed: with 0.8 of dry matter per unit it enters each
                // group's row as 0.4.
                const double share = vids[i] == group ? 1.0 : vids[i] == 5 ? 0.5 : 0.0;
                row.coef[i] = share * factor(suho) * cell(suho, codes[i]);
            }
            row.rhs = *bound;
            lp.rows.push_back(row);
        }
    }
    orientRows(lp);
    return solveWithGlpk(lp);
}
