// Saving a full ration of 100 ingredients and 80 indicators: the header
// check, the header, 80 indicator rows, 100 ingredient rows, the dry-matter
// groups and the parameters in one transaction, then the per-ration files of
// the 100 x 80 matrix. BM_SaveNew stores it under a new header each time;
// BM_SaveAgain saves the same stored ration again (every row edited).
// BM_OpenStored opens a stored full ration of 40 ingredients and 80
// indicators as the editor does (working tables prepared, the loader run, in
// one transaction) with 40 (shipped size) or 5,000 ingredients in the catalogue.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "ration/RationCompose.h"
#include "ration/RationSave.h"
#include "ration/RationSession.h"

namespace {

// The catalogue, the matrix columns, the working rows and the check in BM_OpenStored share this
// number.
constexpr int Indicators = 80;

// Members are destroyed in reverse order: the session object s, then dm, then the database
// session, and last the directory with the database file. Keep dir first, so that the file
// outlasts what uses it.
struct Ration {
    QTemporaryDir dir;
    std::shared_ptr<db::Session> session;
    std::unique_ptr<TDM> dm;
    RationSession s;

    // Builds a database with both catalogues, then an open ration that has not been saved yet. The
    // ration uses ingredient codes 1 to inRation, so inCatalogue should not be smaller.
    explicit Ration(int inRation = 100, int inCatalogue = 100)
    {
        DataFolder = dir.path();
        const QString file = dir.filePath(QStringLiteral("deved.sqlite"));
        CreateDatabase(file);
        session = db::Session::open(file);
        // The recursive query counts from 1 to the number put in for %1, so one statement inserts
        // the whole catalogue.
        session->execute(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO DSrvn (SRVN_ORDER, SRVN_NAME, SRVN_OWNER, SRVN_SRVN, SRVN_PREC) "
                "SELECT i, 'Суровина ' || i, 0, 1, 3 FROM n")
                .arg(inCatalogue));
        session->execute(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO DPkzt (PKZT_ORDER, PKZT_NAME, PKZT_OZN, PKZT_DIM, PKZT_DDIM, "
                "PKZT_PREC) "
                "SELECT i, 'Показател ' || i, 'P' || i, 1, 1, 3 FROM n")
                .arg(Indicators));
        dm = std::make_unique<TDM>();
        dm->setDatabase(session);
        // The global DM points at an object owned here, so only one Ration can be in use at a
        // time. It is set before the working tables are prepared.
        DM = dm.get();

        // One transaction covers the preparation and all the posts below; otherwise SQLite would
        // commit each posted row by itself, which is far slower.
        db::Transaction t;
        s.prepareTables(RationSession::FullRation, false, false);
        RationMatrix &m = s.createMatrix();
        for (int c = 1; c <= Indicators; ++c) {
            auto col = std::make_unique<TNaDiPrec>();
            col->Prec = 3;
            m.addColumn(c, std::move(col), QStringLiteral("P%1").arg(c));
        }
        // Both modes stay at CalcNone while rows are posted and the matrix is still incomplete;
        // they return to CalcAll once every value is in.
        s.SrvnCalcMode = RationSession::CalcNone;
        s.PkztCalcMode = RationSession::CalcNone;
        for (int i = 1; i <= Indicators; ++i) {
            s.RcPkztTable.append();
            s.RcPkztTable.field(QStringLiteral("RCPKZT_CODE")).setValue(i);
            s.RcPkztTable.field(QStringLiteral("RCPKZT_ORDER")).setValue(i);
            s.RcPkztTable.field(QStringLiteral("RCPKZT_DIM")).setValue(1);
            s.RcPkztTable.field(QStringLiteral("RCPKZT_PREC")).setValue(3);
            s.RcPkztTable.field(QStringLiteral("RCPKZT_STOIN")).setValue(i * 1.5);
            s.RcPkztTable.post();
        }
        for (int i = 1; i <= inRation; ++i) {
            s.RcSrvnTable.append();
            s.RcSrvnTable.field(QStringLiteral("RCSRVN_CODE")).setValue(i);
            s.RcSrvnTable.field(QStringLiteral("RCSRVN_ORDER")).setValue(i);
            s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH")).setValue(1.5);
            s.RcSrvnTable.field(QStringLiteral("RCSRVN_CENA")).setValue(300.0);
            s.RcSrvnTable.post();
            // addRow returns the row's index in the matrix, which setValueAndText needs. The value
            // shows its place: ingredient 3 in column 5 holds 5.03.
            const int r = m.addRow(i, std::make_unique<TIntShort>(), QStringLiteral("С %1").arg(i));
            for (int c = 1; c <= Indicators; ++c)
                m.setValueAndText(c, r, i * 0.01 + c);
        }
        s.SrvnCalcMode = RationSession::CalcAll;
        s.PkztCalcMode = RationSession::CalcAll;
        t.commit();
        // Called after the commit, when the rows are in place. BM_OpenStored hands the same 7 to
        // LoadDjb, so change both together.
        s.opened(RationSession::FullRation, 7);
    }
    // dm is deleted after this body has run, so the global is cleared first and does not dangle
    // until the next Ration sets it.
    ~Ration() { DM = nullptr; }
};

// The name callback holds a reference to n, so the caller's variable must outlive the host. The
// name follows the value at the time of the call: with n = 3 it ends in 3.
SaveHost host(int &n)
{
    SaveHost h;
    h.rationName = [&n] { return QStringLiteral("Дажба %1").arg(n); };
    h.rationDate = [] { return QDate::currentDate(); };
    return h;
}

// The stored rations pile up in one database, so later iterations save into larger tables than the
// first.
void BM_SaveNew(benchmark::State &state)
{
    Ration r;
    int n = 0;
    for (auto _ : state) {
        ++n;
        // A save leaves the stored ration's code in DjbCode, as BM_OpenStored relies on. Setting
        // it back to 0 makes the next save a new ration, and the raised n gives it a name of its
        // own.
        r.s.DjbCode = 0;
        RationSave save(r.s, host(n));
        if (!save.SaveDjb(false))
            state.SkipWithError("not saved");
    }
}
BENCHMARK(BM_SaveNew)->Unit(benchmark::kMillisecond);

void BM_SaveAgain(benchmark::State &state)
{
    Ration r;
    int n = 1;
    // This save outside the loop stores the ration and gives it its code. Neither DjbCode nor n
    // changes afterwards, so the loop saves under the same code and name.
    RationSave(r.s, host(n)).SaveDjb(false);
    for (auto _ : state) {
        RationSave save(r.s, host(n));
        if (!save.SaveDjb(false))
            state.SkipWithError("not saved");
    }
}
BENCHMARK(BM_SaveAgain)->Unit(benchmark::kMillisecond);

// The ration keeps 40 ingredients while the argument sets only the catalogue's size, so the
// difference between the two runs shows what a larger catalogue costs.
void BM_OpenStored(benchmark::State &state)
{
    Ration r(40, int(state.range(0)));
    int n = 1;
    if (!RationSave(r.s, host(n)).SaveDjb(false)) {
        state.SkipWithError("not saved");
        return;
    }
    // The code exists only after the save above, and the loop loads by it.
    const qint32 code = r.s.DjbCode;
    for (auto _ : state) {
        // The tables and matrix of the previous round are let go before they are prepared anew.
        // This is timed along with the opening.
        r.s.closeTables();
        r.s.releaseMatrix();
        db::Transaction t;
        r.s.prepareTables(RationSession::FullRation, false, false);
        r.s.createMatrix();
        RationCompose(r.s).LoadDjb(RationSession::FullRation, 7, code, false, false);
        t.commit();
        // The rows must be exactly the 40 saved, while the columns may be more than the 80
        // indicators. A partly loaded ration would otherwise pass for a fast one.
        if (r.s.matrix()->dataRowCount() != 40 || r.s.matrix()->dataColCount() < Indicators)
            state.SkipWithError("not loaded whole");
    }
}
BENCHMARK(BM_OpenStored)->Arg(40)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // No widget is created here, so the core application object is enough.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
