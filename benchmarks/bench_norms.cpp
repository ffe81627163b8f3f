/*
 * Measures the norm editor at three points: loading the model, opening the window and saving. A
 * static fixture fills a temporary database and publishes it through the global DM, so an editor
 * is told only the category code and the list of raw materials. Where the model is used directly,
 * the order is AnimalCode, Create, FillNormSrvn, LoadForShow, and only then are its tables read or
 * edited. The load and window benchmarks start with a new object on each pass, whereas the save
 * benchmark keeps one editor and changes its rows before each save.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchMain.h"

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/IZP.h"
#include "norms/NormEditor.h"
#include "norms/NormNew.h"
#include "platform/db/Session.h"
#include "platform/db/Transaction.h"

// The norm editor on a category with 80 indicator norms (each with a minimum
// over two parameters and a maximum), 60 raw-material limits and both general
// restrictions: the load with every row's display computed, the window shown
// on it, and the save after every indicator norm was changed.

namespace {

// Destruction runs from the last member to the first: the data module goes before the session, and
// the folder holding the database file goes last.
struct NormDb {
    QTemporaryDir dir;
    std::shared_ptr<db::Session> session;
    std::unique_ptr<TDM> dm;
    QList<int> srvn;
    int category = 0;

    NormDb()
    {
        DataFolder = dir.path();
        DMRestrGroups = {3, 4};
        const QString file = dir.filePath(QStringLiteral("deved.sqlite"));
        CreateDatabase(file);
        session = db::Session::open(file);
        dm = std::make_unique<TDM>();
        DM = dm.get();
        dm->setDatabase(session);
        db::Transaction t(session);
        // Appends one row and returns its first field, read after post, so the key must be the
        // table's first column. A QVariantMap iterates in key order, so fields are assigned
        // alphabetically by name, not in the order written at the call. The table stays open for
        // the next row.
        auto add = [](db::Table &table, const QVariantMap &values) {
            if (!table.active())
                table.open();
            table.append();
            for (auto it = values.begin(); it != values.end(); ++it)
                table.field(it.key()).setValue(it.value());
            table.post();
            return table.field(0).asInteger();
        };
        QList<int> indicators;
        for (int i = 1; i <= 100; ++i)
            indicators << add(dm->PokazTable, {{"PKZT_ORDER", i},
                                               {"PKZT_NAME", QStringLiteral("Показател %1").arg(i)},
                                               {"PKZT_OZN", QStringLiteral("P%1").arg(i)},
                                               {"PKZT_DIM", 2},
                                               {"PKZT_DDIM", 2},
                                               {"PKZT_PREC", 2}});
        // The first indicator also serves below as the one that the maximums refer to.
        dm->SuhoCode = indicators[0];
        add(dm->ParamTable, {{"PARAM_ORDER", 1}, {"PARAM_NAME", "Жива маса"}, {"PARAM_OZN", "Жм"}});
        add(dm->ParamTable, {{"PARAM_ORDER", 2}, {"PARAM_NAME", "Млечност"}, {"PARAM_OZN", "Мл"}});
        // Both calls belong between storing the parameters and converting the formulas: the
        // minimum names Жм and Мл, and SaveConvert is given FormulaParams to resolve them.
        BuildFormulaFuncs();
        BuildFormulaParams();
        for (int i = 1; i <= 60; ++i)
            srvn << add(dm->SrvnTable, {{"SRVN_ORDER", i},
                                        {"SRVN_NAME", QStringLiteral("Фураж %1").arg(i)},
                                        {"SRVN_SRVN", true}});
        category = add(dm->AnimalTable, {{"ANIMAL_NAME", "Крави"}});
        QString minimum, maximum;
        // Converted once; the 80 norms share the two resulting texts.
        if (!SaveConvert(QStringLiteral("Жм*0.05+Мл*5"), FormulaParams, minimum) ||
            !SaveConvert(QStringLiteral("200"), FormulaParams, maximum))
            std::abort(); // the benchmark's own formulas always convert
        for (int i = 0; i < 80; ++i) {
            const int key = add(dm->NPkAllTable, {{"NPKALL_ACODE", category},
                                                  {"NPKALL_ORDER", i + 1},
                                                  {"NPKALL_PCODE", indicators[i]},
                                                  {"NPKALL_DIM", 2},
                                                  {"NPKALL_PREC", 2},
                                                  {"NPKALL_MINUS", -5.0},
                                                  {"NPKALL_OSN", true}});
            // Each norm gets two rows: order 1 is the minimum, with determining code 0, and order
            // 2 is the maximum, tied to the first indicator. For i = 0 that would make the
            // indicator refer to itself, so its code is 0 there too. This gives 160 rows in all.
            int order = 0;
            for (const auto &[ocode, min, coef] :
                 {std::tuple{0, true, minimum}, {i > 0 ? indicators[0] : 0, false, maximum}})
                add(dm->NDpndTable, {{"NDPND_NCODE", key},
                                     {"NDPND_ACODE", category},
                                     {"NDPND_ORDER", ++order},
                                     {"NDPND_DCODE", indicators[i]},
                                     {"NDPND_OCODE", ocode},
                                     {"NDPND_DDIM", 2},
                                     {"NDPND_ODIM", 1},
                                     {"NDPND_MINMAX", min},
                                     {"NDPND_MKOEF", coef}});
        }
        // The maximums run from 2 for the first raw material to 61 for the last, with the same 0.5
        // in NSRALL_MINSU.
        for (int i = 0; i < 60; ++i)
            add(dm->NSrAllTable, {{"NSRALL_ORDER", i + 1},
                                  {"NSRALL_ACODE", category},
                                  {"NSRALL_SCODE", srvn[i]},
                                  {"NSRALL_MAX", 2.0 + i},
                                  {"NSRALL_MINSU", 0.5}});
        // Refers to the parameter stored first, which must have key 1. With 650 for Жм, the term
        // Жм*0.05 of the minimum comes to 32.5.
        add(dm->NParamTable, {{"NPARAM_ORDER", 1},
                              {"NPARAM_ACODE", category},
                              {"NPARAM_PCODE", 1},
                              {"NPARAM_STOIN", 650.0}});
        // The add helper leaves its tables open; closing them here lets the benchmarks start from
        // closed tables.
        for (db::Table *table : dm->tables())
            table->close();
        t.commit();
    }
};

NormDb &database()
{
    // Built on the first call, outside the timed loops, and shared by the three benchmarks.
    static NormDb db;
    return db;
}

// Every row's shown texts, as the grid asks for them.
void showRows(db::Table &t)
{
    for (int i = 0; i < t.recordCount(); ++i)
        benchmark::DoNotOptimize(t.rowAt(i));
}

void BM_LoadAndShowModel(benchmark::State &state)
{
    NormDb &db = database();
    for (auto _ : state) {
        NormEditor e;
        e.AnimalCode = db.category;
        e.Create();
        e.FillNormSrvn(db.srvn);
        e.LoadForShow();
        // Reading the rows is what makes the display texts part of the measurement.
        showRows(e.NrPkztTable);
        showRows(e.DParamTable);
        showRows(e.NrSrvnTable);
    }
}
BENCHMARK(BM_LoadAndShowModel)->Unit(benchmark::kMillisecond);

void BM_OpenWindow(benchmark::State &state)
{
    NormDb &db = database();
    for (auto _ : state) {
        TNormForm form;
        form.AnimalCode = db.category;
        // The category and the raw materials must be set before show(). Create and LoadForShow are
        // not called here, unlike in the model benchmark; that is left to the form.
        form.Norms().FillNormSrvn(db.srvn);
        form.show();
        QApplication::processEvents();
        // Cleared so that close() does not find changed norms to deal with. Closing and destroying
        // the form are timed too.
        form.Norms().NormChanged = false;
        form.close();
    }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond);

void BM_SaveAfterEditingEveryNorm(benchmark::State &state)
{
    NormDb &db = database();
    NormEditor e;
    e.AnimalCode = db.category;
    e.Create();
    e.FillNormSrvn(db.srvn);
    e.LoadForShow();
    double plus = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Grows by one on each pass, so the 80 norms and 60 limits receive a value different from
        // the one they got in the pass before, and there is something new to save.
        plus += 1;
        {
            // One transaction groups the 140 row edits. The inner block ends it before the timer
            // resumes, so SaveNorms does not run inside it and the edits stay out of the measured
            // time.
            db::Transaction t(db.session);
            for (e.NrPkztTable.first(); !e.NrPkztTable.eof(); e.NrPkztTable.next()) {
                e.NrPkztTable.edit();
                e.NrPkztTable.field(QStringLiteral("NRPKZT_PLUS")).setAsFloat(plus);
                e.NrPkztTable.post();
            }
            for (e.NrSrvnTable.first(); !e.NrSrvnTable.eof(); e.NrSrvnTable.next()) {
                e.NrSrvnTable.edit();
                e.NrSrvnTable.field(QStringLiteral("NRSRVN_MAX")).setAsFloat(plus);
                e.NrSrvnTable.post();
            }
            t.commit();
        }
        state.ResumeTiming();
        e.SaveNorms();
    }
}
BENCHMARK(BM_SaveAfterEditingEveryNorm)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, false);
}
