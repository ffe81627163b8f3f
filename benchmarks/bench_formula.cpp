// Formula evaluation and dependency recalculation:
//   build/benchmarks/bench_formula
#include <benchmark/benchmark.h>

#include <QString>

#include "core/IZP.h"
#include "core/RclcHrSt.h"
#include "core/RealUtil.h"

namespace {

// A norm formula of 40 tokens over four parameters with every kind of token.
const QString Formula =
    QStringLiteral("LW*0,5+MJ/3-EXP(LN(LW)*0,75)+ABS(MJ-LW)^2+GR(LW|MJ)*ЖМ-LG(A_1)");

void setUp()
{
    LocaleDecimalSeparator = u',';
    BuildFormulaFuncs();
    FormulaParams.clear();
    AppendFormulaParam(FormulaParams, QStringLiteral("LW"), 7, QStringLiteral("kg"));
    AppendFormulaParam(FormulaParams, QStringLiteral("MJ"), 3, QString());
    AppendFormulaParam(FormulaParams, QStringLiteral("ЖМ"), 12, QString());
    AppendFormulaParam(FormulaParams, QStringLiteral("A_1"), 20, QString());
}

double paramValue(int code)
{
    switch (code) {
    case 7:
        return 450.0;
    case 3:
        return 12.5;
    case 12:
        return 2.0;
    default:
        return 0.5;
    }
}

// The caller's part of an evaluation: every parameter token becomes a number
// token with the parameter's value, then CalcIPZ.
double evaluate(const TItemArray &postfix, TItemArray &work, int &status)
{
    work.clear();
    for (const TFormulaItem &t : postfix)
        work.append(t.Kind == FormulaKind::Parameter
                        ? TFormulaItem{FormulaKind::Number, paramValue(t.Code), 0}
                        : t);
    double result = 0.0;
    CalcIPZ(work, result, status);
    return result;
}

void BM_EvaluateTokenised(benchmark::State &state)
{
    setUp();
    TItemArray infix, postfix, work;
    QString error;
    RightSyntax(Formula, infix, error, 255);
    bool fail = false;
    IPZ(infix, postfix, fail);
    if (!error.isEmpty() || fail || infix.size() != 40) {
        state.SkipWithError("formula refused");
        return;
    }
    work.reserve(postfix.size());
    int status = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluate(postfix, work, status));
    state.counters["tokens"] = double(infix.size());
    state.counters["status"] = status;
}
BENCHMARK(BM_EvaluateTokenised);

void BM_EvaluateFromText(benchmark::State &state)
{
    setUp();
    TItemArray infix, postfix, work;
    QString error;
    int status = 0;
    for (auto _ : state) {
        RightSyntax(Formula, infix, error, 255);
        bool fail = false;
        IPZ(infix, postfix, fail);
        benchmark::DoNotOptimize(evaluate(postfix, work, status));
    }
    state.counters["tokens"] = double(infix.size());
}
BENCHMARK(BM_EvaluateFromText);

// 100 dependent indicators with 5 terms each over 5 determining ones; every
// dependent names indicator 1, whose value changes. With range 1 the
// dependents also form a chain, each naming the one before it.
void BM_RecalcDependents(benchmark::State &state)
{
    LocaleDecimalSeparator = u',';
    const bool chain = state.range(0) != 0;
    TOrderDpnd g;
    for (int c = 1; c <= 5; ++c) {
        TDpnd *base = g.Add(QString::number(c));
        base->Prec = 3;
        base->Stored = QString::number(c * 10);
    }
    for (int d = 0; d < 100; ++d) {
        TDpnd *item = g.Add(QString::number(1000 - d)); // added in reverse
        item->Prec = 3;
        item->Stored = QStringLiteral("1");
        item->Add(QStringLiteral("1"), 0.5 + d * 0.01);
        item->Add(QStringLiteral("2"), 1.25);
        item->Add(chain && d < 99 ? QString::number(1000 - d - 1) : QStringLiteral("3"), 0.75);
        item->Add(QStringLiteral("4"), 2.0);
        item->Add(QStringLiteral("0"), 3.5);
    }
    if (!g.OrderByDeterminants()) {
        state.SkipWithError("cycle");
        return;
    }
    const QString stored = QStringLiteral("10");
    const QString values[2] = {QStringLiteral("12,5"), QStringLiteral("13,25")};
    int k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            g.RecalcDependents(QStringLiteral("1"), stored, values[k ^= 1], false));
}
BENCHMARK(BM_RecalcDependents)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OrderByDeterminants(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TOrderDpnd g;
        for (int i = n; i >= 1; --i) {
            TDpnd *item = g.Add(QString::number(i));
            if (i > 1)
                item->Add(QString::number(i - 1), 1.0);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(g.OrderByDeterminants());
    }
}
BENCHMARK(BM_OrderByDeterminants)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

// A chain of n indicators built in the worst order, each depending on the one
// before: put in order, then recalculated from a change of the first (the
// dependency test's long chain; it took well under 2 s).
void BM_LongChainOrderAndRecalc(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TOrderDpnd g;
        for (int i = n; i >= 1; --i) {
            TDpnd *item = g.Add(QString::number(i));
            item->Prec = 0;
            if (i > 1)
                item->Add(QString::number(i - 1), 1.0);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(g.OrderByDeterminants());
        benchmark::DoNotOptimize(g.RecalcDependents(QStringLiteral("1"), QStringLiteral("1"),
                                                    QStringLiteral("2"), false));
    }
}
BENCHMARK(BM_LongChainOrderAndRecalc)->Arg(400)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
