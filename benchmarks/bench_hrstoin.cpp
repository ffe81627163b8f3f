/*
 * Measures two uses of the nutritive-value editor on one ingredient held in a static database. The
 * fixture writes values and dependency terms with plain SQL, and the benchmarks then read them
 * through the form or the bare model, passing only the ingredient code. Opening builds a new form
 * on each pass, while the edit benchmark keeps one model and saves after each typed value so that
 * the next pass starts from a settled state.
 */
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include "BenchDb.h"
#include "common/DialogScript.h"
#include "core/RealUtil.h"
#include "ingredients/HrStoinModel.h"
#include "ingredients/Hrstoin.h"
#include "platform/db/Transaction.h"

// The nutritive-value editor of an ingredient with 250 indicators: opening
// the window (loading its values and terms), and the recomputation of the
// dependent values after one typed value. Indicator 3 determines every
// fifth indicator, and each of those determines the next one, so one edit
// reaches about 100 dependents.

namespace {

struct HrStDb : BenchDb {
    qint32 srvn = 0;
    QList<qint32> codes;

    HrStDb() : BenchDb(true)
    {
        LocaleDecimalSeparator = QLatin1Char('.');
        db::Transaction t(session);
        addIndicators(250, 3);
        for (int i = 1; i <= 250; ++i)
            codes << qint32(i);
        exec(QStringLiteral("INSERT INTO DSrvn (SRVN_NAME, SRVN_SRVN, SRVN_VID) VALUES (?, 1, 4)"),
             {QStringLiteral("Ечемик")});
        // The code is assumed, not read back: the row inserted above must receive key 1, because
        // the values and terms below refer to it.
        srvn = 1;
        for (int i = 1; i <= 250; ++i)
            exec(QStringLiteral("INSERT INTO DHrSt (HRST_SRVN, HRST_PKZT, HRST_ORDER, HRST_STOIN, "
                                "HRST_DIM, HRST_PREC) VALUES (?, ?, ?, ?, 1, 3)"),
                 {srvn, i, i,
                  i == 1   ? 12.0
                  : i == 2 ? 88.0
                           : 1.0 + i / 100.0});
        // Gives 50 terms on indicator 3 and 49 on the following indicators, since 251 does not
        // exist: 99 dependents, comfortably above the 90 checked after an edit.
        for (int i = 5; i <= 250; i += 5) {
            exec(QStringLiteral("INSERT INTO DSDPND (SDPND_SCODE, SDPND_ORDER, SDPND_DCODE, "
                                "SDPND_OCODE, SDPND_DDIM, SDPND_ODIM, SDPND_KOEF) "
                                "VALUES (?, 1, ?, 3, 1, 1, 0.5)"),
                 {srvn, i});
            if (i + 1 <= 250)
                exec(QStringLiteral("INSERT INTO DSDPND (SDPND_SCODE, SDPND_ORDER, SDPND_DCODE, "
                                    "SDPND_OCODE, SDPND_DDIM, SDPND_ODIM, SDPND_KOEF) "
                                    "VALUES (?, 1, ?, ?, 1, 1, 2)"),
                     {srvn, i + 1, i});
        }
        t.commit();
        findMoistureAndDryMatter();
    }
};

HrStDb &database()
{
    static HrStDb db;
    return db;
}

void BM_OpenEditorWindow(benchmark::State &state)
{
    HrStDb &db = database();
    for (auto _ : state) {
        THrStoinForm form;
        form.SrvnCode = db.srvn;
        form.Prepare();
        benchmark::DoNotOptimize(form.Model().RowCount());
    }
}
BENCHMARK(BM_OpenEditorWindow)->Unit(benchmark::kMillisecond);

void BM_RecomputeAfterOneEdit(benchmark::State &state)
{
    HrStDb &db = database();
    THrStoinModel m;
    m.SrvnCode = db.srvn;
    m.Show();
    const int row = m.RowOf(3);
    int k = 0;
    for (auto _ : state) {
        // Types 11, 12, up to 59, then 10 and 11 again, so two successive passes enter different
        // values and there is a change to recompute.
        m.EnterValue(row, QString::number(10 + (++k % 50)));
        if (!m.UpdateShown() || m.UpdateRows().size() < 90)
            state.SkipWithError("no dependents recomputed");
        // Saving is kept out of the measured time.
        state.PauseTiming();
        m.UpdateSaveClick();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecomputeAfterOneEdit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, true);
}
