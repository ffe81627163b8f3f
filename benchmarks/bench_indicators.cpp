/*
 * Times the opening of the catalogue form and a cascading delete on a database filled through the
 * data module's tables. The form and the catalogue object are handed no database, so each
 * benchmark calls catalogueDb() first to have one set up. The delete benchmark adds its own
 * indicator with values on each pass and removes it again, which leaves the shared catalogue as it
 * was for the next pass.
 */
#include <benchmark/benchmark.h>

#include <QApplication>

#include "BenchDb.h"
#include "common/DialogScript.h"
#include "core/IZP.h"
#include "indicators/PkztCatalog.h"
#include "indicators/PkztNew.h"
#include "platform/db/Transaction.h"

// The indicator catalogue: opening its window on 250 indicators (each but the
// first with a dependency term), and deleting an indicator whose cascade
// removes the values of 5,000 ingredients.

namespace {

struct CatalogueDb : BenchDb {
    CatalogueDb() : BenchDb(true)
    {
        BuildFormulaFuncs();
        db::Transaction t(session);
        db::Table &p = dm->PokazTable;
        p.open();
        qint32 previous = 0;
        for (int i = 1; i <= 250; ++i) {
            p.append();
            p.field(QStringLiteral("PKZT_NAME")).setAsString(QStringLiteral("Показател %1").arg(i));
            p.field(QStringLiteral("PKZT_OZN")).setAsString(QStringLiteral("P%1").arg(i));
            p.field(QStringLiteral("PKZT_ORDER")).setAsInteger(i);
            p.field(QStringLiteral("PKZT_DIM")).setAsInteger(1);
            p.field(QStringLiteral("PKZT_DDIM")).setAsInteger(1);
            p.field(QStringLiteral("PKZT_PREC")).setAsInteger(3);
            p.post();
            // Read back after post instead of being taken from i, because the terms must name the
            // stored key.
            const qint32 code = p.field(QStringLiteral("PKZT_CODE ID")).asInteger();
            // The terms form a chain: the second indicator depends on the first, the third on the
            // second, and so on, 249 terms in all. Zero marks the first row, which has nothing
            // before it.
            if (previous > 0)
                addTerm(code, previous);
            previous = code;
        }
        p.close();
        t.commit();
    }
    // Makes indicator d depend on o with coefficient 0.5. The table is opened on the first call
    // and left open, so the later calls only append.
    void addTerm(qint32 d, qint32 o)
    {
        db::Table &t = dm->PDpndTable;
        if (!t.active())
            t.open();
        t.append();
        t.field(QStringLiteral("PDPND_DCODE")).setAsInteger(d);
        t.field(QStringLiteral("PDPND_OCODE")).setAsInteger(o);
        t.field(QStringLiteral("PDPND_ORDER")).setAsInteger(1);
        t.field(QStringLiteral("PDPND_KOEF")).setAsFloat(0.5);
        t.post();
    }
    // An indicator at the end of the catalogue with one value in each of
    // 5,000 ingredients; its code.
    qint32 indicatorWithValues()
    {
        // The indicator and its values are committed together, before the caller opens its own
        // view of the catalogue.
        db::Transaction t(session);
        db::Table &p = dm->PokazTable;
        p.open();
        p.append();
        p.field(QStringLiteral("PKZT_NAME")).setAsString(QStringLiteral("Изтриван"));
        p.field(QStringLiteral("PKZT_OZN")).setAsString(QStringLiteral("DEL"));
        p.field(QStringLiteral("PKZT_ORDER")).setAsInteger(1);
        p.post();
        const qint32 code = p.field(QStringLiteral("PKZT_CODE ID")).asInteger();
        p.close();
        db::Table &h = dm->HrStTable;
        h.open();
        for (int s = 1; s <= 5000; ++s) {
            h.append();
            h.field(QStringLiteral("HRST_SRVN")).setAsInteger(s);
            h.field(QStringLiteral("HRST_PKZT")).setAsInteger(code);
            h.field(QStringLiteral("HRST_STOIN")).setAsFloat(s);
            h.post();
        }
        h.close();
        t.commit();
        return code;
    }
};

CatalogueDb &catalogueDb()
{
    static CatalogueDb db;
    return db;
}

void BM_OpenCatalogueWindow(benchmark::State &state)
{
    catalogueDb(); // the catalogue the window opens on
    for (auto _ : state) {
        // Construction, showing and the handling of queued events are timed; hiding is not. The
        // form is destroyed after the timer resumes, so its destruction counts as well.
        TGreenPokazForm form;
        form.show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        form.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenCatalogueWindow)->Unit(benchmark::kMillisecond);

void BM_DeleteIndicatorWith5000Values(benchmark::State &state)
{
    CatalogueDb &db = catalogueDb();
    for (auto _ : state) {
        state.PauseTiming();
        const qint32 code = db.indicatorWithValues();
        TPkztCatalog catalog;
        catalog.Open();
        // DeleteIndicator takes no argument and works on the current record, so the cursor has to
        // stand on the new indicator first. The confirming answer is also scripted beforehand.
        catalog.PokazTable().locate(QStringLiteral("PKZT_CODE ID"), code);
        DialogScript script;
        script.yes();
        state.ResumeTiming();
        catalog.DeleteIndicator();
        state.PauseTiming();
        db.dm->HrStTable.open();
        const int left = db.dm->HrStTable.recordCount();
        db.dm->HrStTable.close();
        // The count covers the whole value table, not just this code, so the check holds only
        // while nothing else stores values in this database.
        if (left != 0)
            state.SkipWithError("the values were not deleted");
        state.ResumeTiming();
    }
}
// The count is fixed because the library would choose it from the timed part alone, while each
// pass also costs 5,000 untimed inserts.
BENCHMARK(BM_DeleteIndicatorWith5000Values)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Must exist before a benchmark builds a widget. It also takes Qt's own options out of argv
    // before the benchmark library parses the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
