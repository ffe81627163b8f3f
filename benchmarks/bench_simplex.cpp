// Median time of SolveSimplex on generated ration-like programmes of 40 and 80
// ingredient columns (second argument 0), and on programmes of rations balanced
// on a dry-matter basis (1), beside GLPK's primal simplex on the same programmes.
//   build/benchmarks/bench_simplex
// Each benchmark iteration solves every programme of its size once; the
// counters give the median over the programmes of one solve, how many ended
// optimal, and (on the GLPK line) the ratio of SolveSimplex's median to GLPK's;
// the *_optimal counters the same over the programmes SolveSimplex ended
// optimal on; went_on how many runs went on past the method's rules, pivots
// the pivots per run.

#include <benchmark/benchmark.h>

#include "balancing/DclSimpl.h"
#include "balancing/Simplex.h"
#include "common/LpTestPrograms.h"

#include <glpk.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace {

constexpr int ProgrammesPerSize = 25;

struct SolverInput {
    int rows = 0, columns = 0, ingredientColumns = 0;
    realmatrix matrix;
    RealArrayParam rhs, cost;
};

const std::vector<LpTestProgramme> &programmes(int columns, int shape)
{
    static std::map<int, std::vector<LpTestProgramme>> cache;
    auto &list = cache[2 * columns + shape];
    if (list.empty())
        for (int seed = 1; seed <= ProgrammesPerSize; ++seed)
            list.push_back(shape == 0 ? generateRationProgramme(1000 * columns + seed, columns)
                                      : generateDryMatterProgramme(1000 * columns + seed, columns));
    return list;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double medianOver(const std::vector<double> &values, const std::vector<char> &chosen)
{
    std::vector<double> picked;
    for (size_t i = 0; i < values.size(); ++i)
        if (chosen[i])
            picked.push_back(values[i]);
    return picked.empty() ? 0.0 : median(picked);
}

// SolveSimplex's median per size, and which programmes it ended optimal on.
std::map<int, double> simplexMedian;
std::map<int, double> simplexOptimalMedian;
std::map<int, std::vector<char>> simplexOptimal;

void BM_SolveSimplex(benchmark::State &state)
{
    const int columns = static_cast<int>(2 * state.range(0) + state.range(1));
    std::vector<SolverInput> inputs;
    for (const auto &lp :
         programmes(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) {
        loadIntoSolver(lp);
        inputs.push_back({LpRowCount, LpColCount, LpSrvnColCount, LpMatrix, LpRhs, LpCost});
    }
    std::vector<double> total(inputs.size(), 0.0);
    std::vector<char> endedOptimal(inputs.size(), 0);
    int optimal = 0, wentOn = 0;
    long pivots = 0;
    std::vector<int> basis;
    for (auto _ : state) {
        double iteration = 0.0;
        optimal = 0;
        wentOn = 0;
        pivots = 0;
        for (size_t p = 0; p < inputs.size(); ++p) {
            const SolverInput &in = inputs[p];
            LpRowCount = in.rows;
            LpColCount = in.columns;
            LpSrvnColCount = in.ingredientColumns;
            LpMatrix = in.matrix;
            LpRhs = in.rhs;
            LpCost = in.cost;
            basis.assign(in.rows + 1, 0);
            int status = -1;
            const auto start = std::chrono::steady_clock::now();
            SolveSimplex(1, 8, 4, status, basis);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            benchmark::DoNotOptimize(basis.data());
            total[p] += took.count();
            iteration += took.count();
            optimal += status == 0;
            endedOptimal[p] = status == 0;
            wentOn += LastSimplexRun.continued();
            pivots += LastSimplexRun.pivots;
        }
        state.SetIterationTime(iteration);
    }
    std::vector<double> perSolve;
    for (double t : total)
        perSolve.push_back(t / static_cast<double>(state.iterations()));
    simplexMedian[columns] = median(perSolve);
    simplexOptimal[columns] = endedOptimal;
    simplexOptimalMedian[columns] = medianOver(perSolve, endedOptimal);
    state.counters["median_ms"] = 1e3 * simplexMedian[columns];
    state.counters["median_optimal_ms"] = 1e3 * simplexOptimalMedian[columns];
    state.counters["optimal"] = optimal;
    state.counters["programmes"] = static_cast<double>(inputs.size());
    // Runs that went on past the method's rules, and pivots per run.
    state.counters["went_on"] = wentOn;
    state.counters["pivots"] = static_cast<double>(pivots) / static_cast<double>(inputs.size());
}

void BM_GlpkSimplex(benchmark::State &state)
{
    const int columns = static_cast<int>(2 * state.range(0) + state.range(1));
    std::vector<glp_prob *> problems;
    for (const auto &lp :
         programmes(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))))
        problems.push_back(glpkProblem(lp));
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    parm.presolve = GLP_OFF;
    std::vector<double> total(problems.size(), 0.0);
    int optimal = 0;
    for (auto _ : state) {
        double iteration = 0.0;
        optimal = 0;
        for (size_t p = 0; p < problems.size(); ++p) {
            glp_std_basis(problems[p]);
            const auto start = std::chrono::steady_clock::now();
            glp_simplex(problems[p], &parm);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            total[p] += took.count();
            iteration += took.count();
            optimal += glp_get_status(problems[p]) == GLP_OPT;
        }
        state.SetIterationTime(iteration);
    }
    for (glp_prob *prob : problems)
        glp_delete_prob(prob);
    std::vector<double> perSolve;
    for (double t : total)
        perSolve.push_back(t / static_cast<double>(state.iterations()));
    const double glpkMedian = median(perSolve);
    state.counters["median_ms"] = 1e3 * glpkMedian;
    state.counters["optimal"] = optimal;
    state.counters["programmes"] = static_cast<double>(problems.size());
    if (simplexMedian.count(columns) && glpkMedian > 0.0) {
        state.counters["SolveSimplex_over_GLPK"] = simplexMedian[columns] / glpkMedian;
        // The same on the programmes that SolveSimplex ended optimal on.
        const double glpkOptimalMedian = medianOver(perSolve, simplexOptimal[columns]);
        state.counters["median_optimal_ms"] = 1e3 * glpkOptimalMedian;
        if (glpkOptimalMedian > 0.0)
            state.counters["optimal_SolveSimplex_over_GLPK"] =
                simplexOptimalMedian[columns] / glpkOptimalMedian;
    }
}

} // namespace

BENCHMARK(BM_SolveSimplex)
    ->Args({40, 0})
    ->Args({80, 0})
    ->Args({40, 1})
    ->Args({80, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlpkSimplex)
    ->Args({40, 0})
    ->Args({80, 0})
    ->Args({40, 1})
    ->Args({80, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
