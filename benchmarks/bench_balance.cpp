// BalanceDjb on a full ration of 40 ingredients and 30 balanced indicators,
// from the reading of the rows to the outcome message: the records, the
// pre-checks, the programme, the solver, the choice and the amounts to write.
// The ration is kept in memory, so the figure leaves out the working tables'
// reads and the write-back (one transaction of 40 posts) and the
// recalculation. Each iteration is one balancing.
//   build/benchmarks/bench_balance

#include <benchmark/benchmark.h>

#include "balancing/Balance.h"
#include "balancing/FakeRation.h"
#include "balancing/Optima.h"
#include "platform/ui/Dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

void BM_BalanceDjb(benchmark::State &state)
{
    std::vector<std::unique_ptr<GeneratedRation>> rations;
    for (int seed = 1; seed <= 10; ++seed)
        rations.push_back(std::make_unique<GeneratedRation>(seed));
    Dialogs::setScripted(true);
    // One balancing per iteration, over the ten rations in turn.
    int balanced = 0, runs = 0;
    size_t next = 0;
    for (auto _ : state) {
        GeneratedRation &r = *rations[next];
        next = (next + 1) % rations.size();
        Dialogs::pushAnswer(Dialogs::Answer::Ok);
        const quint8 result = BalanceDjb(r);
        balanced += result == OptimaBalanced;
        ++runs;
        if (std::getenv("BENCH_BALANCE_MESSAGES"))
            for (const auto &m : Dialogs::takeShown())
                fprintf(stderr, "%d: %s\n", result, qPrintable(m.text));
        Dialogs::takeShown();
        Dialogs::takeUnexpected();
    }
    Dialogs::setScripted(false);
    state.counters["balanced_share"] = runs ? double(balanced) / runs : 0.0;
}

} // namespace

BENCHMARK(BM_BalanceDjb)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
