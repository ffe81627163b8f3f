// Comparisons and rounding at a precision on random values.
//   build/benchmarks/bench_reals
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/RealUtil.h"

namespace {

// 65,536 must stay a power of two: the loops wrap their index with & (Count - 1), so 65535 + 1
// gives 0 without a division in the timed code.
constexpr size_t Count = 1 << 16;

// The vectors run in parallel: x[i] is compared with y[i], and both have Count values.
struct Pairs {
    std::vector<double> x, y;
};

// Values of a feed ration's scale (0.001 to 10000, either sign). With
// `near`, y lies within one unit of the last decimal of x, so that every
// comparison has to round both values.
Pairs makePairs(int prec, bool near)
{
    // The seed is fixed for each precision and kind, so runs repeat the same data: precision 4
    // gives 2012 for random pairs and 2013 for near ones.
    std::mt19937_64 rng(2004 + prec * 2 + (near ? 1 : 0));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Pairs p;
    p.x.resize(Count);
    p.y.resize(Count);
    const double step = std::pow(10.0, -prec);
    for (size_t i = 0; i < Count; ++i) {
        const double sign = (rng() & 1) ? -1.0 : 1.0;
        // The exponent is uniform from -3 to 4, so each power of ten is equally likely and small
        // values are not crowded out: a draw of 0.5 gives 10^0.5, about 3.16.
        const double x = sign * std::pow(10.0, unit(rng) * 7.0 - 3.0);
        p.x[i] = x;
        // A near pair differs by at most one step either way: at precision 4 a draw of 0.75 adds
        // 0.00005. Otherwise y gets a sign and size of its own.
        p.y[i] = near ? x + (unit(rng) - 0.5) * 2.0 * step
                      : ((rng() & 1) ? -1.0 : 1.0) * std::pow(10.0, unit(rng) * 7.0 - 3.0);
    }
    return p;
}

// The two values are drawn independently, so they usually lie far apart compared with the last
// decimal.
void realEqualRandom(benchmark::State &state)
{
    const int prec = int(state.range(0));
    const Pairs p = makePairs(prec, false);
    size_t i = 0;
    for (auto _ : state) {
        // DoNotOptimize keeps the compiler from dropping a call whose result is not used.
        benchmark::DoNotOptimize(RealEqual(prec, p.x[i], p.y[i]));
        i = (i + 1) & (Count - 1);
    }
    // One call per iteration counts as one item, so the report also gives calls per second.
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The pairs differ by less than about one unit of the last decimal, so the answer can go either
// way.
void realEqualNear(benchmark::State &state)
{
    const int prec = int(state.range(0));
    const Pairs p = makePairs(prec, true);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RealEqual(prec, p.x[i], p.y[i]));
        i = (i + 1) & (Count - 1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void realCompareRandom(benchmark::State &state)
{
    const int prec = int(state.range(0));
    const Pairs p = makePairs(prec, false);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RealCompare(prec, p.x[i], p.y[i]));
        i = (i + 1) & (Count - 1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void realCompareNear(benchmark::State &state)
{
    const int prec = int(state.range(0));
    const Pairs p = makePairs(prec, true);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RealCompare(prec, p.x[i], p.y[i]));
        i = (i + 1) & (Count - 1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Only the x values are used.
void roundReal(benchmark::State &state)
{
    const int prec = int(state.range(0));
    const Pairs p = makePairs(prec, false);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RoundReal(prec, p.x[i]));
        i = (i + 1) & (Count - 1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The text made by each call is discarded within the iteration, so its construction counts in the
// time.
void realToText(benchmark::State &state)
{
    const int prec = int(state.range(0));
    const Pairs p = makePairs(prec, false);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RealToText(0, prec, false, p.x[i]));
        i = (i + 1) & (Count - 1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

} // namespace

// The argument is the precision and also picks the data, so the equality and comparison runs of
// the same kind and precision work on the same pairs.
BENCHMARK(realEqualRandom)->Arg(4)->Arg(6)->Arg(8);
BENCHMARK(realEqualNear)->Arg(4)->Arg(6)->Arg(8);
BENCHMARK(realCompareRandom)->Arg(4)->Arg(6)->Arg(8);
BENCHMARK(realCompareNear)->Arg(4)->Arg(6)->Arg(8);
// The precisions 0 and -2 are run only here. For makePairs a negative one merely changes the seed
// and the step (100 for -2), and the step is not used for random pairs.
BENCHMARK(roundReal)->Arg(4)->Arg(6)->Arg(8)->Arg(0)->Arg(-2);
BENCHMARK(realToText)->Arg(4)->Arg(6)->Arg(8);

BENCHMARK_MAIN();
