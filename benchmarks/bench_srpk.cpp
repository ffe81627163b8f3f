/*
 * Times the model and the window of the group value table on one seeded database that the three
 * cases share. The first case to ask for the database builds it, before its timed loop. Filling
 * and opening make a new model or form in each iteration, while saving keeps one model and edits
 * it again before each save. Each case fills the columns before the rows.
 */
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include "BenchDb.h"
#include "core/RealUtil.h"
#include "ingredients/SrPk.h"
#include "ingredients/SrPkModel.h"
#include "platform/db/Transaction.h"

// The group value table of 200 ingredients and 80 indicators: filling the
// model (every row's moisture and dry-matter check and its values), opening
// the window over it, and saving every row after an edit of each.

namespace {

constexpr int Indicators = 80;
constexpr int Ingredients = 200;

struct GroupDb : BenchDb {
    QList<SrPkSource> sources;

    GroupDb() : BenchDb(true)
    {
        LocaleDecimalSeparator = QLatin1Char('.');
        CalcPrecision = 6;
        db::Transaction t(session);
        addIndicators(Indicators, 2);
        for (int s = 1; s <= Ingredients; ++s) {
            exec(QStringLiteral("INSERT INTO DSrvn (SRVN_NAME, SRVN_SRVN, SRVN_VID) "
                                "VALUES (?, 1, 4)"),
                 {QStringLiteral("Суровина %1").arg(s)});
            // The insert names no code, so s must equal the key the database assigns: keys have to
            // run from 1 without gaps. The values below rely on the same match.
            sources.append({s, false});
            // The first two values add up to 100 for odd ingredients (12 + 88) and to 112 for even
            // ones (12 + 100), so the check meets both cases. The others vary by row and column:
            // ingredient 3, indicator 50 gets 1 + 0.5 + 0.003 = 1.503.
            for (int i = 1; i <= Indicators; ++i)
                exec(QStringLiteral("INSERT INTO DHrSt (HRST_SRVN, HRST_PKZT, HRST_ORDER, "
                                    "HRST_STOIN, HRST_DIM, HRST_PREC) VALUES (?, ?, ?, ?, 1, 2)"),
                     {s, i, i,
                      i == 1   ? 12.0
                      : i == 2 ? (s % 2 ? 88.0 : 100.0)
                               : 1.0 + i / 100.0 + s / 1000.0});
        }
        t.commit();
        findMoistureAndDryMatter();
    }
};

GroupDb &database()
{
    static GroupDb db;
    return db;
}

void BM_FillGroupTable(benchmark::State &state)
{
    GroupDb &db = database();
    for (auto _ : state) {
        SrPkModel m;
        m.FillColumns();
        m.FillRows(db.sources);
        if (m.DataRows() != Ingredients || m.DataCols() != Indicators)
            state.SkipWithError("not every row or column filled");
    }
}
BENCHMARK(BM_FillGroupTable)->Unit(benchmark::kMillisecond);

void BM_OpenGroupWindow(benchmark::State &state)
{
    GroupDb &db = database();
    for (auto _ : state) {
        TSrPkForm form;
        form.Model().FillColumns();
        form.Model().FillRows(db.sources);
        form.FormShow();
        benchmark::DoNotOptimize(form.Model().DataRows());
    }
}
BENCHMARK(BM_OpenGroupWindow)->Unit(benchmark::kMillisecond);

void BM_SaveGroupTable(benchmark::State &state)
{
    GroupDb &db = database();
    SrPkModel m;
    m.FillColumns();
    m.FillRows(db.sources);
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The new k gives each row a value other than the one from the pass before: row 1 gets 3,
        // then 4, and after 50 comes 1.
        ++k;
        for (int r = 1; r <= m.DataRows(); ++r) {
            m.StartCellEdit(3, r);
            m.FinishCellEdit(QString::number(1 + (k + r) % 50));
        }
        state.ResumeTiming();
        m.NSaveClick();
        if (m.AnyChanged())
            state.SkipWithError("rows left unsaved");
    }
}
BENCHMARK(BM_SaveGroupTable)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, true);
}
