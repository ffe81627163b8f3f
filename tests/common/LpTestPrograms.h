#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Linear programmes for the solver tests and benchmarks, kept apart from the
// solver's own arrays so that the same programme can be given to GLPK.
// Columns are non-negative; every bound is a row.

struct LpTestRow {
    std::vector<double> coef; // one per structural column
    char sense = 'L';         // 'L' row <= rhs, 'G' row >= rhs, 'E' row = rhs
    double rhs = 0.0;
};

struct LpTestProgramme {
    int colCount = 0;
    std::vector<double> cost; // minimised
    std::vector<LpTestRow> rows;
    double objectiveOffset = 0.0;
};

// Deterministic random numbers, the same on every platform and library.
class LpRandom {
public:
    explicit LpRandom(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next();
    double uniform(double lo, double hi); // [lo, hi)
    int integer(int lo, int hi);          // [lo, hi]
    bool chance(double p);

private:
    std::uint64_t m_state;
};

// A programme shaped like a ration: ingredient columns (columns = 0 draws 20 to
// 80) with costs 50 to 2,000 per tonne, 10 to 60 indicator rows of lower and
// upper limits (some of them ratios of two indicators), ingredient bounds as
// rows and often a desired total. It is feasible by construction: every limit is
// drawn around the content of a reference mix that satisfies them all.
LpTestProgramme generateRationProgramme(std::uint64_t seed, int columns = 0);

// A programme shaped like a ration balanced on a dry-matter basis: ingredient
// columns (columns = 0 draws 20 to 80) with a dry-matter content each, a
// dry-matter minimum and often a maximum, indicator limits that are mostly
// ratios to dry matter (content(P) >= q x dry matter, a row with a right-hand
// side of 0), some ratios of two indicators, ingredient bounds as rows, a premix
// minimum of 0.1 kg and often a desired total. Feasible by construction, as
// generateRationProgramme.
LpTestProgramme generateDryMatterProgramme(std::uint64_t seed, int columns = 0);

// Makes a feasible programme infeasible by a margin: a lower limit on one of its
// rows' activity (or, for a row shaped as a ratio, on an ingredient's amount)
// 1 to 20 % above the largest that the other rows allow, found with GLPK.
// False when the drawn row is unbounded above; lp is then unchanged.
bool makeInfeasible(LpTestProgramme &lp, std::uint64_t seed);

// Rows with a negative right-hand side are multiplied by -1 so that every
// right-hand side is non-negative, as the solver expects.
void orientRows(LpTestProgramme &lp);

// Fills the solver's arrays: the structural columns first, then one slack (+1)
// or surplus (-1) column per inequality row in row order, all of cost 0.
void loadIntoSolver(const LpTestProgramme &lp);

// Values of the columns 1..columnCount after a run: a basic column takes the
// right-hand side of its row, every other column is 0.
std::vector<double> solverColumnValues(const std::vector<int> &basis, int columnCount);

double objectiveOf(const LpTestProgramme &lp, const std::vector<double> &x);

// Largest violation of a row by x, each row's violation divided by
// max(1, |rhs|).
double largestRowViolation(const LpTestProgramme &lp, const std::vector<double> &x);

struct GlpkOutcome {
    bool optimal = false;
    bool unbounded = false;
    bool infeasible = false;
    double objective = 0.0;
    std::vector<double> x;
};

struct glp_prob;

// The programme as a new GLPK problem (minimised, columns non-negative); the
// caller deletes it with glp_delete_prob.
glp_prob *glpkProblem(const LpTestProgramme &lp);

// Solves the programme with GLPK's primal simplex (no presolve, no messages).
GlpkOutcome solveWithGlpk(const LpTestProgramme &lp);

// Reads a fixed-format MPS file with GLPK and converts it to the solver's form:
// with maximise the objective is negated, a column that may be negative is split
// into a positive and a negative part, column bounds and ranged rows become
// rows. glpkOnFile is GLPK's own solution of the file as read, its objective in
// the minimised form of lp. False when the file cannot be read.
bool readMpsProgramme(const QString &path, bool maximise, LpTestProgramme &lp,
                      GlpkOutcome &glpkOnFile);
