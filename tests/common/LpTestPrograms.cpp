/*
 * Generates linear programmes from a seed, solves them with GLPK as a reference, and loads the
 * same programmes into the global Lp arrays of the solver under test. Both generators first draw a
 * reference mix of ingredients and then place the limits around it, so a feasible point is known
 * beforehand. makeInfeasible adds a limit that cannot be met, while readMpsProgramme turns an MPS
 * file into the same row form. The solver's basis is turned back into ingredient amounts by
 * solverColumnValues, to be judged by objectiveOf and largestRowViolation. Rows with a negative
 * right-hand side must go through orientRows before loadIntoSolver, which copies them as they are.
 */
#include "common/LpTestPrograms.h"

#include "balancing/DclSimpl.h"

#include <glpk.h>

#include <algorithm>
#include <cmath>

// The state moves by a fixed odd step, so it runs through all 2^64 values before it repeats; the
// shifts and multiplications only mix the returned copy.
std::uint64_t LpRandom::next()
{
    // splitmix64
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53, so unit lies
// in [0, 1).
double LpRandom::uniform(double lo, double hi)
{
    const double unit = static_cast<double>(next() >> 11) * 0x1.0p-53;
    return lo + (hi - lo) * unit;
}

// Both ends are included: integer(0, 9) takes the draw modulo 10. hi must not be below lo, since
// hi = lo - 1 would divide by zero.
int LpRandom::integer(int lo, int hi)
{
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
}

// Uses up one draw whatever p is. As the draw stays below 1, p = 1 always succeeds and p = 0 never
// does.
bool LpRandom::chance(double p)
{
    return uniform(0.0, 1.0) < p;
}

namespace {

enum class FeedKind { Roughage, Concentrate, Mineral };
enum class IndicatorKind { Bulk, Mineral, Micro };

// A bound on one ingredient written as an ordinary row; column counts from 0, unlike the solver's
// and GLPK's columns.
LpTestRow singleColumnRow(int n, int column, char sense, double rhs)
{
    LpTestRow row;
    row.coef.assign(n, 0.0);
    row.coef[column] = 1.0;
    row.sense = sense;
    row.rhs = rhs;
    return row;
}

// Values per kg of one indicator in every ingredient.
std::vector<double> indicatorValues(LpRandom &rnd, const std::vector<FeedKind> &kinds)
{
    const int n = static_cast<int>(kinds.size());
    // Ten equally likely draws: 0 to 4 give Bulk, 5 to 7 Mineral and 8 or 9 Micro, that is 50, 30
    // and 20 percent.
    const int kindDraw = rnd.integer(0, 9);
    const IndicatorKind kind = kindDraw < 5   ? IndicatorKind::Bulk
                               : kindDraw < 8 ? IndicatorKind::Mineral
                                              : IndicatorKind::Micro;
    double scale = 1.0;
    switch (kind) {
    case IndicatorKind::Bulk:
        // The exponent is drawn evenly, not the value, so each power of ten from 0.1 to 1000 is
        // equally likely. This gives the rows of one programme very different magnitudes.
        scale = std::pow(10.0, rnd.uniform(-1.0, 3.0));
        break;
    case IndicatorKind::Mineral:
        scale = std::pow(10.0, rnd.uniform(0.0, 2.0));
        break;
    case IndicatorKind::Micro:
        scale = std::pow(10.0, rnd.uniform(1.0, 4.0));
        break;
    }
    std::vector<double> v(n, 0.0);
    for (int c = 0; c < n; ++c) {
        double presence = 0.0;
        double factor = 1.0;
        switch (kind) {
        case IndicatorKind::Bulk:
            presence = kinds[c] == FeedKind::Mineral ? 0.1 : 0.9;
            break;
        case IndicatorKind::Mineral:
            presence = 0.7;
            factor = kinds[c] == FeedKind::Mineral ? 20.0 : 1.0;
            break;
        case IndicatorKind::Micro:
            presence = kinds[c] == FeedKind::Mineral ? 0.95 : 0.15;
            factor = kinds[c] == FeedKind::Mineral ? 1.0 : 0.01;
            break;
        }
        // An ingredient without the indicator keeps 0. The whole vector can stay 0, or be 0
        // wherever the reference mix is not, so callers must check the content before dividing by
        // it or setting limits from it.
        if (rnd.chance(presence))
            v[c] = scale * factor * rnd.uniform(0.2, 1.5);
    }
    return v;
}

// The amount of an indicator in the mix x; x must have at least as many entries as v.
double contentOf(const std::vector<double> &v, const std::vector<double> &x)
{
    double sum = 0.0;
    for (size_t c = 0; c < v.size(); ++c)
        sum += v[c] * x[c];
    return sum;
}

} // namespace

// Every row is built to hold for the reference mix, apart from rounding, so the programme is
// feasible. The costs are positive and the amounts cannot be negative, so a cheapest mix exists
// too. The same seed and columns give the same programme again.
LpTestProgramme generateRationProgramme(std::uint64_t seed, int columns)
{
    // The multiplier is odd, so different seeds give different starting states. The other
    // generator uses other constants, so that equal seeds do not give both the same draws.
    LpRandom rnd(seed * 0x2545F4914F6CDD1Dull + 17);
    LpTestProgramme lp;
    // A given column count skips this draw, so all later draws shift: seed 5 with 40 columns asked
    // for differs from seed 5 that happens to draw 40.
    const int n = columns > 0 ? columns : rnd.integer(20, 80);
    lp.colCount = n;

    std::vector<FeedKind> kinds(n);
    std::vector<double> reference(n, 0.0);
    int used = 0;
    for (int c = 0; c < n; ++c) {
        const int k = rnd.integer(0, 9);
        kinds[c] = k < 3 ? FeedKind::Roughage : k < 8 ? FeedKind::Concentrate : FeedKind::Mineral;
        // The chance stands first so that its draw is used up for every column. The second
        // condition puts the first three columns into the mix, so it is never empty.
        if (rnd.chance(0.45) || used < 3) {
            ++used;
            switch (kinds[c]) {
            case FeedKind::Roughage:
                reference[c] = rnd.uniform(1.0, 12.0);
                break;
            case FeedKind::Concentrate:
                reference[c] = rnd.uniform(0.2, 5.0);
                break;
            case FeedKind::Mineral:
                reference[c] = rnd.uniform(0.01, 0.3);
                break;
            }
        }
        lp.cost.push_back(rnd.uniform(50.0, 2000.0));
    }

    // Ingredient bounds: the upper bound of an ingredient before its lower bound.
    for (int c = 0; c < n; ++c) {
        // A used ingredient gets a maximum above its reference amount and a minimum below it: with
        // 4.0 and the factors 1.5 and 0.5 the limits are 6.0 and 2.0. An unused one gets at most a
        // small positive maximum, which its amount 0 meets.
        if (rnd.chance(0.6)) {
            const double top = kinds[c] == FeedKind::Mineral ? 0.5 : 10.0;
            const double max =
                reference[c] > 0.0 ? reference[c] * rnd.uniform(1.2, 3.0) : rnd.uniform(0.05, top);
            lp.rows.push_back(singleColumnRow(n, c, 'L', max));
        }
        if (reference[c] > 0.0 && rnd.chance(0.25))
            lp.rows.push_back(singleColumnRow(n, c, 'G', reference[c] * rnd.uniform(0.3, 0.95)));
    }

    // Indicator limits around the reference mix's content.
    const int indicatorRows = rnd.integer(10, 60);
    int made = 0;
    while (made < indicatorRows) {
        std::vector<double> v = indicatorValues(rnd, kinds);
        const double content = contentOf(v, reference);
        // Draws again when the mix contains none of the indicator: limits derived from 0 would say
        // nothing, and the ratio needs a positive content. The negated test would turn away a NaN
        // as well.
        if (!(content > 0.0))
            continue;
        if (rnd.chance(0.15)) {
            // A ratio of two indicators: content(P) >= q content(Q).
            std::vector<double> w = indicatorValues(rnd, kinds);
            const double other = contentOf(w, reference);
            if (!(other > 0.0))
                continue;
            // The factor below 1 leaves the reference mix some room. With contents 120 and 60 and
            // the factor 0.9, q is 1.8, and the row's value at the reference is 120 - 1.8 x 60 =
            // 12, above the required 0.
            const double q = content / other * rnd.uniform(0.7, 0.95);
            LpTestRow row;
            row.coef.resize(n);
            for (int c = 0; c < n; ++c)
                row.coef[c] = v[c] - q * w[c];
            row.sense = 'G';
            row.rhs = 0.0;
            lp.rows.push_back(row);
            ++made;
            continue;
        }
        LpTestRow row;
        row.coef = v;
        const int draw = rnd.integer(0, 99);
        // Of 100 draws, 5 give an equality, 35 a minimum, 30 a maximum and 30 both.
        if (draw < 5) {
            row.sense = 'E';
            row.rhs = content;
            lp.rows.push_back(row);
            ++made;
        } else if (draw < 40) {
            row.sense = 'G';
            row.rhs = content * rnd.uniform(0.8, 1.0);
            lp.rows.push_back(row);
            ++made;
        } else if (draw < 70) {
            row.sense = 'L';
            row.rhs = content * rnd.uniform(1.0, 1.25);
            lp.rows.push_back(row);
            ++made;
        } else {
            row.sense = 'G';
            row.rhs = content * rnd.uniform(0.8, 1.0);
            lp.rows.push_back(row);
            row.sense = 'L';
            row.rhs = content * rnd.uniform(1.0, 1.25);
            lp.rows.push_back(row);
            // A pair counts as two rows, so the total may end one above indicatorRows; the loop
            // therefore tests for less than, not for equality.
            made += 2;
        }
    }

    // Often fixes the total weight to that of the reference mix, which links all columns through
    // one dense equality.
    if (rnd.chance(0.7)) {
        LpTestRow total;
        total.coef.assign(n, 1.0);
        total.sense = 'E';
        for (double x : reference)
            total.rhs += x;
        lp.rows.push_back(total);
    }
    return lp;
}

// Works like generateRationProgramme, around a reference mix that meets every row, but most limits
// here are per kg of dry matter. Those become rows with the right-hand side 0, so many rows meet
// at the origin, while the dry matter minimum and the premix minimum keep the zero mix out.
LpTestProgramme generateDryMatterProgramme(std::uint64_t seed, int columns)
{
    LpRandom rnd(seed * 0x9E3779B97F4A7C15ull + 101);
    LpTestProgramme lp;
    const int n = columns > 0 ? columns : rnd.integer(20, 80);
    lp.colCount = n;

    std::vector<FeedKind> kinds(n);
    std::vector<double> reference(n, 0.0), dryMatter(n, 0.0);
    int used = 0;
    // The first column is the premix.
    for (int c = 0; c < n; ++c) {
        const int k = rnd.integer(0, 9);
        kinds[c] = c == 0  ? FeedKind::Mineral
                   : k < 3 ? FeedKind::Roughage
                   : k < 8 ? FeedKind::Concentrate
                           : FeedKind::Mineral;
        switch (kinds[c]) {
        case FeedKind::Roughage:
            dryMatter[c] = rnd.uniform(0.2, 0.9);
            break;
        case FeedKind::Concentrate:
            dryMatter[c] = rnd.uniform(0.85, 0.92);
            break;
        case FeedKind::Mineral:
            dryMatter[c] = rnd.uniform(0.95, 1.0);
            break;
        }
        // The premix is in the mix without a chance draw, and counts as one of the three columns
        // that are used at least.
        if (c == 0 || rnd.chance(0.45) || used < 3) {
            ++used;
            switch (kinds[c]) {
            case FeedKind::Roughage:
                reference[c] = rnd.uniform(1.0, 12.0);
                break;
            case FeedKind::Concentrate:
                reference[c] = rnd.uniform(0.2, 5.0);
                break;
            case FeedKind::Mineral:
                reference[c] = rnd.uniform(0.1, 0.3);
                break;
            }
        }
        lp.cost.push_back(rnd.uniform(0.05, 2.0));
    }
    // Lifts the premix to 0.12 or more, clear of its fixed minimum of 0.1 set below. This must
    // come before the reference dry matter is computed, or the limits derived from that would
    // belong to another mix.
    reference[0] = std::max(reference[0], rnd.uniform(0.12, 0.3));
    const double referenceDryMatter = contentOf(dryMatter, reference);

    for (int c = 0; c < n; ++c) {
        if (c == 0 || rnd.chance(0.5)) {
            const double top = kinds[c] == FeedKind::Mineral ? 0.5 : 10.0;
            const double max =
                reference[c] > 0.0 ? reference[c] * rnd.uniform(1.2, 3.0) : rnd.uniform(0.05, top);
            lp.rows.push_back(singleColumnRow(n, c, 'L', max));
        }
        // The premix has this fixed minimum in every programme; its maximum is at least 1.2 x 0.12
        // = 0.144, so the two never conflict.
        if (c == 0)
            lp.rows.push_back(singleColumnRow(n, c, 'G', 0.1));
        else if (reference[c] > 0.0 && rnd.chance(0.15))
            lp.rows.push_back(singleColumnRow(n, c, 'G', reference[c] * rnd.uniform(0.3, 0.95)));
    }

    LpTestRow dm;
    dm.coef = dryMatter;
    dm.sense = 'G';
    // The minimum is at most the reference dry matter and the optional maximum at least that, so
    // together they form a band around the mix. dm is reused for the second row, as push_back
    // stored a copy.
    dm.rhs = referenceDryMatter * rnd.uniform(0.9, 1.0);
    lp.rows.push_back(dm);
    if (rnd.chance(0.6)) {
        dm.sense = 'L';
        dm.rhs = referenceDryMatter * rnd.uniform(1.0, 1.1);
        lp.rows.push_back(dm);
    }

    const int indicatorCount = rnd.integer(8, 40);
    int made = 0;
    while (made < indicatorCount) {
        std::vector<double> v = indicatorValues(rnd, kinds);
        const double content = contentOf(v, reference);
        if (!(content > 0.0))
            continue;
        const int draw = rnd.integer(0, 99);
        // Writes the limit v / w >= q (or <= q) in linear form, as the sum of (v - q w) x against
        // 0. It takes v by reference, so it works on the indicator of the current round.
        auto ratioRow = [&](const std::vector<double> &w, double q, char sense) {
            LpTestRow row;
            row.coef.resize(n);
            for (int c = 0; c < n; ++c)
                row.coef[c] = v[c] - q * w[c];
            row.sense = sense;
            row.rhs = 0.0;
            lp.rows.push_back(row);
        };
        if (draw < 70) {
            // Limits per kg of dry matter: a minimum, a maximum or both.
            const double perDryMatter = content / referenceDryMatter;
            // 0 gives a minimum only, 1 a maximum only and 2 both. With a content of 900 in 18 kg
            // of dry matter the mix has 50 per kg; the factor 0.8 sets the minimum to 40, which
            // leaves 900 - 40 x 18 = 180 to spare.
            const int sides = rnd.integer(0, 2);
            if (sides != 1) {
                ratioRow(dryMatter, perDryMatter * rnd.uniform(0.75, 1.0), 'G');
                ++made;
            }
            if (sides != 0) {
                ratioRow(dryMatter, perDryMatter * rnd.uniform(1.0, 1.3), 'L');
                ++made;
            }
        } else if (draw < 85) {
            std::vector<double> w = indicatorValues(rnd, kinds);
            const double other = contentOf(w, reference);
            if (!(other > 0.0))
                continue;
            ratioRow(w, content / other * rnd.uniform(0.7, 1.0), 'G');
            ++made;
        } else {
            LpTestRow row;
            row.coef = v;
            row.sense = rnd.chance(0.5) ? 'G' : 'L';
            // The sense is drawn first and then decides the side: a minimum lies at or below the
            // reference content, a maximum at or above it.
            row.rhs = content * (row.sense == 'G' ? rnd.uniform(0.8, 1.0) : rnd.uniform(1.0, 1.25));
            lp.rows.push_back(row);
            ++made;
        }
    }

    if (rnd.chance(0.5)) {
        LpTestRow total;
        total.coef.assign(n, 1.0);
        total.sense = 'E';
        for (double x : reference)
            total.rhs += x;
        lp.rows.push_back(total);
    }
    return lp;
}

// Finds how far one limit's activity can go within the programme and then demands more than that.
// The programme needs at least one row and one column, as the index draws divide by their number.
// On false lp is unchanged; on true the new row is the last one.
bool makeInfeasible(LpTestProgramme &lp, std::uint64_t seed)
{
    LpRandom rnd(seed * 0xD1B54A32D192ED03ull + 7);
    const int rowIndex = rnd.integer(0, static_cast<int>(lp.rows.size()) - 1);
    LpTestRow limit = lp.rows[rowIndex];
    if (limit.rhs == 0.0 || limit.sense == 'E') {
        // A ratio or an equality: limit one ingredient's amount instead.
        limit.coef.assign(lp.colCount, 0.0);
        limit.coef[rnd.integer(0, lp.colCount - 1)] = 1.0;
    }
    // The largest activity of the limit that the programme allows.
    glp_prob *prob = glpkProblem(lp);
    // Replaces the cost objective that glpkProblem set. GLPK counts columns from 1, the row's
    // coefficients from 0.
    glp_set_obj_dir(prob, GLP_MAX);
    for (int c = 1; c <= lp.colCount; ++c)
        glp_set_obj_coef(prob, c, limit.coef[c - 1]);
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    parm.presolve = GLP_OFF;
    // Both tests are needed: a return of 0 only says that the simplex ran. An activity without an
    // upper end has no optimum, and no limit could be placed beyond it.
    const bool solved = glp_simplex(prob, &parm) == 0 && glp_get_status(prob) == GLP_OPT;
    const double largest = solved ? glp_get_obj_val(prob) : 0.0;
    glp_delete_prob(prob);
    if (!solved)
        return false;
    limit.sense = 'G';
    // For a largest activity of 50 and the factor 1.1 the new minimum is 55.001. Raising a
    // negative value to 0 first matters, since a factor above 1 would move it down; the added
    // 0.001 keeps a gap when the value is 0.
    limit.rhs = std::max(largest, 0.0) * rnd.uniform(1.01, 1.2) + 1e-3;
    lp.rows.push_back(limit);
    return true;
}

// Makes every right-hand side non-negative by multiplying the row by -1, which swaps 'L' and 'G':
// -2x <= -6 becomes 2x >= 6. An equality keeps its sense, and the solutions stay the same.
void orientRows(LpTestProgramme &lp)
{
    for (auto &row : lp.rows) {
        if (row.rhs >= 0.0)
            continue;
        row.rhs = -row.rhs;
        for (double &a : row.coef)
            a = -a;
        if (row.sense == 'L')
            row.sense = 'G';
        else if (row.sense == 'G')
            row.sense = 'L';
    }
}

// Overwrites the solver's globals with the programme in equality form, one slack column for each
// row that is not an equality. With 3 ingredients and the rows L, E, G, column 4 is the slack of
// row 1 and column 5 that of row 3, so LpColCount is 5.
void loadIntoSolver(const LpTestProgramme &lp)
{
    const int m = static_cast<int>(lp.rows.size());
    int slacks = 0;
    for (const auto &row : lp.rows)
        if (row.sense != 'E')
            ++slacks;
    const int n = lp.colCount + slacks;

    LpRowCount = m;
    LpColCount = n;
    LpSrvnColCount = lp.colCount;
    // Each ingredient column gets its own number as its code, so the codes are distinct; slack
    // columns have none.
    LpColSrvnCode.assign(lp.colCount + 1, 0);
    for (int c = 1; c <= lp.colCount; ++c)
        LpColSrvnCode[c] = c;
    // The solver's arrays count from 1, so each is one longer than needed and entry 0 stays
    // unused.
    LpMatrix.assign(m + 1, RealArrayParam(n + 1, 0.0));
    LpRhs.assign(m + 1, 0.0);
    LpCost.assign(n + 1, 0.0);
    LpRedCost.clear();
    for (int c = 1; c <= lp.colCount; ++c)
        LpCost[c] = lp.cost[c - 1];
    int slack = lp.colCount;
    for (int j = 1; j <= m; ++j) {
        const auto &row = lp.rows[j - 1];
        for (int c = 1; c <= lp.colCount; ++c)
            LpMatrix[j][c] = row.coef[c - 1];
        LpRhs[j] = row.rhs;
        // A maximum adds what is left up to the limit, a minimum subtracts the surplus above it.
        // The slack number grows only here, which keeps the slacks in row order.
        if (row.sense == 'L')
            LpMatrix[j][++slack] = 1.0;
        else if (row.sense == 'G')
            LpMatrix[j][++slack] = -1.0;
    }
}

// Reads the amounts from LpRhs, so call it after the solve and before another programme is loaded.
// basis[j] is the column whose value stands in row j. Columns outside the basis are 0, and slacks
// are passed over because their numbers exceed columnCount.
std::vector<double> solverColumnValues(const std::vector<int> &basis, int columnCount)
{
    std::vector<double> x(columnCount, 0.0);
    for (int j = 1; j < static_cast<int>(basis.size()); ++j)
        if (basis[j] >= 1 && basis[j] <= columnCount)
            x[basis[j] - 1] = LpRhs[j];
    return x;
}

double objectiveOf(const LpTestProgramme &lp, const std::vector<double> &x)
{
    // The offset is included so that the sum can be compared with GLPK's objective, which contains
    // it as well.
    double sum = lp.objectiveOffset;
    for (int c = 0; c < lp.colCount; ++c)
        sum += lp.cost[c] * x[c];
    return sum;
}

// Returns 0 when every row and sign condition holds. An equality passes both tests below and so is
// checked on both sides.
double largestRowViolation(const LpTestProgramme &lp, const std::vector<double> &x)
{
    double worst = 0.0;
    for (const auto &row : lp.rows) {
        double activity = 0.0;
        for (int c = 0; c < lp.colCount; ++c)
            activity += row.coef[c] * x[c];
        double violation = 0.0;
        if (row.sense != 'G')
            violation = std::max(violation, activity - row.rhs);
        if (row.sense != 'L')
            violation = std::max(violation, row.rhs - activity);
        // The error is relative for right-hand sides above 1 in size and absolute below, which
        // avoids dividing by 0: an activity of 201 against a maximum of 200 counts as 0.005.
        worst = std::max(worst, violation / std::max(1.0, std::fabs(row.rhs)));
    }
    for (double value : x)
        worst = std::max(worst, -value);
    return worst;
}

namespace {

// Solves the problem as it stands and multiplies the objective by sign, so that a maximised
// problem compares with its minimised form. If the simplex fails, the outcome comes back as
// constructed, with no amounts.
GlpkOutcome solveLoaded(glp_prob *prob, double sign)
{
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    // Without the presolver, infeasible and unbounded problems show up in the status read below
    // instead of as an error code from glp_simplex.
    parm.presolve = GLP_OFF;
    GlpkOutcome outcome;
    if (glp_simplex(prob, &parm) != 0)
        return outcome;
    const int status = glp_get_status(prob);
    outcome.optimal = status == GLP_OPT;
    outcome.unbounded = status == GLP_UNBND;
    outcome.infeasible = status == GLP_NOFEAS;
    outcome.objective = sign * glp_get_obj_val(prob);
    const int n = glp_get_num_cols(prob);
    outcome.x.resize(n);
    for (int c = 1; c <= n; ++c)
        outcome.x[c - 1] = glp_get_col_prim(prob, c);
    return outcome;
}

} // namespace

// Builds the programme as a minimisation over non-negative columns. The caller owns the result and
// must release it with glp_delete_prob.
glp_prob *glpkProblem(const LpTestProgramme &lp)
{
    glp_prob *prob = glp_create_prob();
    glp_set_obj_dir(prob, GLP_MIN);
    const int m = static_cast<int>(lp.rows.size());
    // GLPK stops the program when asked to add zero rows or columns, hence the two tests.
    if (m > 0)
        glp_add_rows(prob, m);
    if (lp.colCount > 0)
        glp_add_cols(prob, lp.colCount);
    glp_set_obj_coef(prob, 0, lp.objectiveOffset);
    for (int c = 1; c <= lp.colCount; ++c) {
        glp_set_col_bnds(prob, c, GLP_LO, 0.0, 0.0);
        glp_set_obj_coef(prob, c, lp.cost[c - 1]);
    }
    // GLPK reads the three arrays from index 1, so each starts with a dummy entry, which is left
    // out of the count passed to glp_load_matrix.
    std::vector<int> ia{0}, ja{0};
    std::vector<double> ar{0.0};
    for (int j = 1; j <= m; ++j) {
        const auto &row = lp.rows[j - 1];
        const int type = row.sense == 'L' ? GLP_UP : row.sense == 'G' ? GLP_LO : GLP_FX;
        // The same value goes in as both bounds; GLPK ignores the one that the row type does not
        // use.
        glp_set_row_bnds(prob, j, type, row.rhs, row.rhs);
        for (int c = 1; c <= lp.colCount; ++c)
            if (row.coef[c - 1] != 0.0) {
                ia.push_back(j);
                ja.push_back(c);
                ar.push_back(row.coef[c - 1]);
            }
    }
    glp_load_matrix(prob, static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());
    return prob;
}

GlpkOutcome solveWithGlpk(const LpTestProgramme &lp)
{
    glp_prob *prob = glpkProblem(lp);
    GlpkOutcome outcome = solveLoaded(prob, 1.0);
    glp_delete_prob(prob);
    return outcome;
}

// Converts an MPS file to a minimisation over non-negative columns with all bounds as rows, and
// also solves the file's own problem with GLPK for comparison. False means that the file could not
// be read, and then neither output is touched. True says nothing about the solution: for that,
// look at glpkOnFile.
bool readMpsProgramme(const QString &path, bool maximise, LpTestProgramme &lp,
                      GlpkOutcome &glpkOnFile)
{
    glp_term_out(GLP_OFF);
    glp_prob *prob = glp_create_prob();
    const QByteArray file = path.toLocal8Bit();
    const bool read = glp_read_mps(prob, GLP_MPS_DECK, nullptr, file.constData()) == 0;
    // Output is switched on again before the result is tested, so a failed read does not leave
    // GLPK silent.
    glp_term_out(GLP_ON);
    if (!read) {
        glp_delete_prob(prob);
        return false;
    }
    // Maximising 3x is done as minimising -3x; the same sign later turns GLPK's maximum into the
    // value of that minimum.
    const double sign = maximise ? -1.0 : 1.0;
    glp_set_obj_dir(prob, maximise ? GLP_MAX : GLP_MIN);

    const int rowCount = glp_get_num_rows(prob);
    const int colCount = glp_get_num_cols(prob);

    // Positive and negative part of each column; -1 when it cannot be negative.
    std::vector<int> positive(colCount + 1), negative(colCount + 1, -1);
    lp = LpTestProgramme();
    for (int j = 1; j <= colCount; ++j) {
        const int type = glp_get_col_type(prob, j);
        // Such a column is split into the difference of two non-negative ones, so -4 is held as 0
        // - 4. GLP_UP belongs here because it has an upper bound only.
        const bool mayBeNegative =
            type == GLP_FR || type == GLP_UP || glp_get_col_lb(prob, j) < 0.0;
        const double cost = sign * glp_get_obj_coef(prob, j);
        positive[j] = lp.colCount++;
        lp.cost.push_back(cost);
        if (mayBeNegative) {
            negative[j] = lp.colCount++;
            lp.cost.push_back(-cost);
        }
    }
    lp.objectiveOffset = sign * glp_get_obj_coef(prob, 0);

    // Sizes the row by lp.colCount, so it may be called only after the loop above has added all
    // split columns.
    auto newRow = [&](char sense, double rhs) {
        LpTestRow row;
        row.coef.assign(lp.colCount, 0.0);
        row.sense = sense;
        row.rhs = rhs;
        return row;
    };
    // Takes the file's column number, counted from 1, and gives the negative part the opposite
    // coefficient, so that the row sees the original value.
    auto put = [&](LpTestRow &row, int j, double a) {
        row.coef[positive[j]] += a;
        if (negative[j] >= 0)
            row.coef[negative[j]] -= a;
    };

    std::vector<int> index(colCount + 1);
    std::vector<double> value(colCount + 1);
    for (int i = 1; i <= rowCount; ++i) {
        const int type = glp_get_row_type(prob, i);
        if (type == GLP_FR)
            continue;
        const int len = glp_get_mat_row(prob, i, index.data(), value.data());
        LpTestRow row = newRow('L', 0.0);
        for (int t = 1; t <= len; ++t)
            put(row, index[t], value[t]);
        const double lb = glp_get_row_lb(prob, i);
        const double ub = glp_get_row_ub(prob, i);
        if (type == GLP_FX) {
            row.sense = 'E';
            row.rhs = lb;
            lp.rows.push_back(row);
            continue;
        }
        // A row with two limits, such as 2 <= a <= 5, passes both tests and becomes a 'G' row with
        // 2 and an 'L' row with 5.
        if (type == GLP_LO || type == GLP_DB) {
            row.sense = 'G';
            row.rhs = lb;
            lp.rows.push_back(row);
        }
        if (type == GLP_UP || type == GLP_DB) {
            row.sense = 'L';
            row.rhs = ub;
            lp.rows.push_back(row);
        }
    }
    for (int j = 1; j <= colCount; ++j) {
        const int type = glp_get_col_type(prob, j);
        const double lb = glp_get_col_lb(prob, j);
        const double ub = glp_get_col_ub(prob, j);
        const bool split = negative[j] >= 0;
        if (type == GLP_FX) {
            LpTestRow row = newRow('E', lb);
            put(row, j, 1.0);
            lp.rows.push_back(row);
            continue;
        }
        // An unsplit column with the lower bound 0 needs no row, as the columns are non-negative
        // anyway. A split one does: x >= -5 becomes p - n >= -5, which orientRows turns into -p +
        // n <= 5.
        if ((type == GLP_LO || type == GLP_DB) && (split || lb > 0.0)) {
            LpTestRow row = newRow('G', lb);
            put(row, j, 1.0);
            lp.rows.push_back(row);
        }
        if (type == GLP_UP || type == GLP_DB) {
            LpTestRow row = newRow('L', ub);
            put(row, j, 1.0);
            lp.rows.push_back(row);
        }
    }
    // Must follow the bound rows, since these too can have negative right-hand sides.
    orientRows(lp);

    // Solves the problem as read, not the converted one, so the amounts in glpkOnFile follow the
    // file's columns, without the split, and do not line up with those of lp when a column was
    // split.
    glpkOnFile = solveLoaded(prob, sign);
    glp_delete_prob(prob);
    return true;
}
