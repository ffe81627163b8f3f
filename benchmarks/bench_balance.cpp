// BalanceDjb on a full ration of 40 ingredients and 30 balanced indicators,
// from the reading of the rows to the outcome message: the records, the
// pre-checks, the programme, the solver, the choice and the amounts to write.
// The ration is kept in memory, so the figure leaves out the working tables'
// reads and the write-back (one transaction of 40 posts) and the
// recalculation. Each iteration is one balancing.
//   build/benchmarks/bench_balance

#include <benchmark/benchmark.h>

#include "balancing/Balance.h"
#include "balancing/Optima.h"
#include "common/LpTestPrograms.h"
#include "platform/ui/Dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

class MemoryRation : public TBalanceRation {
public:
    // 40 feeds, 30 indicators: 20 minimums per kg of dry matter, 5 maximums
    // per kg of dry matter, 5 constant ranges; limits drawn around a
    // reference mix, so the ration can be balanced.
    explicit MemoryRation(std::uint64_t seed)
    {
        LpRandom rnd(seed);
        constexpr int feeds = 40, indicators = 30;
        std::vector<double> reference(feeds + 1, 0.0), dm(feeds + 1, 0.0);
        for (int c = 1; c <= feeds; ++c) {
            TBalanceSrvnRow row;
            row.Code = 100 + c;
            row.Name = QStringLiteral("Фураж %1").arg(c);
            row.Vid = rnd.chance(0.4) ? 3 : 4;
            row.Cena = rnd.uniform(0.05, 1.0);
            row.Max = 15.0;
            row.MaxSu = 15.0;
            row.BalMax = true;
            srvn << row;
            dm[c] = row.Vid == 3 ? rnd.uniform(20, 90) : rnd.uniform(85, 92);
            cells[{1, row.Code}] = dm[c];
            if (c <= 3 || rnd.chance(0.25))
                reference[c] = rnd.uniform(0.5, 6.0);
        }
        double refDm = 0;
        for (int c = 1; c <= feeds; ++c)
            refDm += 0.01 * dm[c] * reference[c];
        TBalancePkztRow dryMatter;
        dryMatter.Code = 1;
        dryMatter.Name = QStringLiteral("Сухо вещество");
        dryMatter.Dim = 1;
        pkzt << dryMatter;
        dims[1] = 1;
        for (int p = 0; p < indicators; ++p) {
            const qint32 code = 10 + p;
            dims[code] = 2;
            double content = 0;
            for (int c = 1; c <= feeds; ++c) {
                const double v = rnd.chance(0.8) ? rnd.uniform(1, 300) : 0.0;
                cells[{code, srvn[c - 1].Code}] = v;
                content += v * reference[c];
            }
            TBalancePkztRow row;
            row.Code = code;
            row.Name = QStringLiteral("Показател %1").arg(p);
            row.Dim = 2;
            row.Prec = 2;
            const double perDm = content / refDm;
            if (p < 25) {
                // A limit per kg of dry matter: a term of the dry matter.
                const bool lower = p < 20;
                const double q = perDm * (lower ? 0.85 : 1.2);
                (lower ? row.BalMin : row.BalMax) = true;
                (lower ? row.CalcMin : row.CalcMax) = q * refDm;
                (lower ? row.CalcFMin : row.CalcFMax) = QStringLiteral("q*СВ");
                terms[{code, lower}] = {{1, q}};
            } else {
                row.BalMin = row.BalMax = true;
                row.CalcMin = content * 0.9;
                row.CalcMax = content * 1.1;
                row.CalcFMin = row.CalcFMax = QStringLiteral("c");
                terms[{code, true}] = {{0, content * 0.9}};
                terms[{code, false}] = {{0, content * 1.1}};
            }
            pkzt << row;
        }
    }

    void GetSpValue(const QString &pkztCode, const QString &srvnCode, double &value, bool &premix,
                    bool &micro, bool &zero) const override
    {
        premix = micro = false;
        const auto v = cells.find({pkztCode.toInt(), srvnCode.toInt()});
        value = v == cells.end() ? 0.0 : v->second;
        zero = value == 0.0;
    }
    bool ColumnDim(qint32 code, int &dim) const override
    {
        const auto d = dims.find(code);
        if (d == dims.end())
            return false;
        dim = d->second;
        return true;
    }
    QString RowTitle(qint32 code) const override { return QString::number(code); }
    qint32 DryMatterCode() const override { return 1; }
    quint8 Kind() const override { return 0; }
    QList<TBalanceSrvnRow> SrvnRows() const override { return srvn; }
    QList<TBalancePkztRow> PkztRows() const override { return pkzt; }
    QList<TBalanceTermRow> Terms(qint32 code, bool minMax) const override
    {
        const auto t = terms.find({code, minMax});
        return t == terms.end() ? QList<TBalanceTermRow>() : t->second;
    }
    std::optional<QList<TBalanceRestrRow>> RestrRows() const override
    {
        return QList<TBalanceRestrRow>{};
    }
    bool DesiredTotalTakesPart() const override { return false; }
    bool ReadDesiredTotal(double &) override { return false; }
    bool PremixRule() const override { return false; }
    void Freeze() override {}
    void Thaw() override {}
    quint8 PkztCalcMode() const override { return mode; }
    void SetPkztCalcMode(quint8 m) override { mode = m; }
    void WriteQuantities(const QList<QPair<qint32, std::optional<double>>> &amounts) override
    {
        written = amounts;
    }
    void Recalculate() override {}

    QList<TBalanceSrvnRow> srvn;
    QList<TBalancePkztRow> pkzt;
    std::map<std::pair<int, int>, double> cells;
    std::map<int, int> dims;
    std::map<std::pair<qint32, bool>, QList<TBalanceTermRow>> terms;
    quint8 mode = 0;
    QList<QPair<qint32, std::optional<double>>> written;
};

void BM_BalanceDjb(benchmark::State &state)
{
    std::vector<std::unique_ptr<MemoryRation>> rations;
    for (int seed = 1; seed <= 10; ++seed)
        rations.push_back(std::make_unique<MemoryRation>(seed));
    Dialogs::setScripted(true);
    // One balancing per iteration, over the ten rations in turn.
    int balanced = 0, runs = 0;
    size_t next = 0;
    for (auto _ : state) {
        MemoryRation &r = *rations[next];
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
