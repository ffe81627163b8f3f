// Opening a full ration of 40 ingredients and 80 indicators: the working
// tables emptied and reopened with their orders, the matrix built (80
// columns, 40 rows) and the rows the loading posts (40 ingredients, 80
// indicators), all in the opening's one transaction; then the leaving closes
// the tables. The loading's own reads of the stored ration are not in it.
// Argument: ingredients in the catalogue (31 as shipped, 5,000).
// BM_OpenFromWindow does the same through the main window's command, the
// chooser answered with the stored ration, the loading stood in for by the
// same posts, and leaves the ration again.

#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QAction>
#include <QDialog>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "common/MainWindowFixture.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationSession.h"

namespace {

struct Catalogue {
    QTemporaryDir dir;
    std::shared_ptr<db::Session> session;
    std::unique_ptr<TDM> dm;

    explicit Catalogue(int ingredients)
    {
        DataFolder = dir.path();
        const QString file = dir.filePath(QStringLiteral("deved.sqlite"));
        CreateDatabase(file);
        session = db::Session::open(file);
        session->execute(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO DSrvn (SRVN_ORDER, SRVN_NAME, SRVN_OWNER, SRVN_SRVN, SRVN_PREC) "
                "SELECT i, 'Суровина ' || i, 0, 1, 3 FROM n")
                .arg(ingredients));
        session->execute(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80) "
            "INSERT INTO DPkzt (PKZT_ORDER, PKZT_NAME, PKZT_OZN, PKZT_DIM, PKZT_DDIM, PKZT_PREC) "
            "SELECT i, 'Показател ' || i, 'P' || i, 1, 1, 3 FROM n"));
        dm = std::make_unique<TDM>();
        dm->setDatabase(session);
        DM = dm.get();
        dm->SrvnTable.open();
    }
};

// What the loading writes: the matrix columns and rows, 80 indicator rows and
// 40 ingredient rows.
void standInLoad(RationSession &s)
{
    RationMatrix &m = *s.matrix();
    for (int c = 1; c <= 80; ++c) {
        auto col = std::make_unique<TNaDiPrec>();
        col->Prec = 3;
        m.addColumn(c, std::move(col), QStringLiteral("P%1").arg(c));
    }
    s.SrvnCalcMode = RationSession::CalcNone;
    s.PkztCalcMode = RationSession::CalcNone;
    s.RcSrvnTable.disableControls();
    s.RcPkztTable.disableControls();
    for (int i = 1; i <= 80; ++i) {
        s.RcPkztTable.append();
        s.RcPkztTable.field(QStringLiteral("RCPKZT_CODE")).setValue(i);
        s.RcPkztTable.field(QStringLiteral("RCPKZT_ORDER")).setValue(i);
        s.RcPkztTable.post();
    }
    for (int i = 1; i <= 40; ++i) {
        s.RcSrvnTable.append();
        s.RcSrvnTable.field(QStringLiteral("RCSRVN_CODE")).setValue(i);
        s.RcSrvnTable.field(QStringLiteral("RCSRVN_ORDER")).setValue(i);
        s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH")).setValue(1.5);
        s.RcSrvnTable.post();
        const int r = m.addRow(i, nullptr, QStringLiteral("Суровина %1").arg(i));
        for (int c = 1; c <= 80; ++c)
            m.setValueAndText(c, r, i * 0.01 + c);
    }
    s.RcSrvnTable.enableControls();
    s.RcPkztTable.enableControls();
    s.SrvnCalcMode = RationSession::CalcAll;
    s.PkztCalcMode = RationSession::CalcAll;
}

void openRation(RationSession &s)
{
    db::Transaction t;
    s.prepareTables(RationSession::FullRation, false, false);
    s.createMatrix();
    standInLoad(s);
    t.commit();
    s.RcSrvnTable.first();
}

void BM_OpenFullRation(benchmark::State &state)
{
    Catalogue cat(int(state.range(0)));
    RationSession s;
    openRation(s); // the previous ration's rows are there to be emptied
    for (auto _ : state) {
        openRation(s);
        s.closeTables();
        s.releasePerRation();
        s.releaseMatrix();
        cat.dm->SrvnTable.open();
    }
    DM = nullptr;
}
BENCHMARK(BM_OpenFullRation)->Arg(31)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_OpenFromWindow(benchmark::State &state)
{
    const int ingredients = int(state.range(0));
    MainWindowFixture fixture;
    SettingsFolder = fixture.folder();
    fixture.addAnimal(1, 0, QStringLiteral("Говеда"), false, 1);
    fixture.addAnimal(2, 1, QStringLiteral("Крави"), true, 1);
    fixture.addCatalogue(ingredients >= 1000 ? 200 : 5, ingredients >= 1000 ? 25 : 6);
    fixture.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80) "
        "INSERT INTO DPkzt (PKZT_ORDER, PKZT_NAME, PKZT_OZN, PKZT_DIM, PKZT_DDIM, PKZT_PREC) "
        "SELECT i, 'Показател ' || i, 'P' || i, 1, 1, 3 FROM n"));
    fixture.exec(QStringLiteral("INSERT INTO DAllrcp (ALLRCP_CODE, ALLRCP_ANMCODE, ALLRCP_NAME) "
                                "VALUES (30, 2, 'Зимна')"));
    TDAJBIFORM *w = fixture.openWindow();
    // after the window, which installs the composing loader
    RationSession::setLoader([](RationSession &s, quint8, qint32, qint32, bool, bool) {
        standInLoad(s);
        s.DjbChanged = false;
    });
    w->AnimalTree->setCurrentItem(
        w->AnimalTree->findItems(QStringLiteral("Крави"), Qt::MatchExactly | Qt::MatchRecursive)
            .first());
    Modal::ScopedHandler chooser([](QDialog *) { return int(QDialog::Accepted); });
    for (auto _ : state) {
        w->item(QStringLiteral("NFullDajba"))->trigger();
        state.PauseTiming();
        if (!w->rationViewShown())
            state.SkipWithError("the ration did not open");
        w->item(QStringLiteral("NSpis"))->trigger();
        state.ResumeTiming();
    }
    delete w;
    RationSession::setLoader({});
}
BENCHMARK(BM_OpenFromWindow)->Arg(31)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, false);
}
