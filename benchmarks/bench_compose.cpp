// Composing a ration.
// BM_QuantityEdit: a stored full ration of 100 ingredients and 80 indicators,
// 20 of them with limit formulas on other indicators and a parameter, is
// loaded; each iteration changes one quantity and recomputes the totals, the
// indicator values and the bounds (with formulas: RecalcFormulas as well).
// BM_NewFullRation: a new full ration from a category with 80 indicator norms
// (20 with formulas) and 30 standard ingredients with nutritive values, from
// emptying the working tables to the loaded ration, in one transaction.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/IZP.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"

namespace {

// The category code shared by the stored ration, the norms and the limit terms; they have to agree
// for the load to find its rows.
constexpr int Animal = 2;
constexpr int RationCode = 30;

// A temporary database with the catalogue both benchmarks need: 80 indicators, the given number of
// ingredients and two parameters. Members are destroyed in reverse order, so the data module goes
// before the session and the session before its folder.
struct Database {
    QTemporaryDir dir;
    std::shared_ptr<db::Session> session;
    std::unique_ptr<TDM> dm;

    // Fills the tables with generated rows, so every run measures the same data. The nutritive
    // values use one counter for both keys: i = 81 gives ingredient 2 and indicator 1, and i = 83
    // gives ingredient 2, indicator 3 and the value 581 % 50 + 1 = 32.
    Database(int ingredients)
    {
        DataFolder = dir.path();
        const QString file = dir.filePath(QStringLiteral("deved.sqlite"));
        CreateDatabase(file);
        session = db::Session::open(file);
        auto run = [&](const char *sql) { session->execute(QString::fromUtf8(sql)); };
        // A prefix for INSERT ... SELECT that supplies the numbers 1 to n as n(i), so one
        // statement writes all the rows.
        auto seq = [](int n) {
            return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                                  "n WHERE i < %1) ")
                .arg(n);
        };
        // The unit code cycles with i % 3, and the nutritive values below repeat the same rule, so
        // a value and its indicator agree in unit. Every seventh indicator has PKZT_ME set.
        session->execute(seq(80) +
                         "INSERT INTO DPkzt (\"PKZT_CODE ID\", PKZT_ORDER, PKZT_NAME, PKZT_OZN, "
                         "PKZT_DIM, PKZT_PREC, PKZT_ME) SELECT i, i, CASE i WHEN 1 THEN 'ВЛАГА' "
                         "WHEN 2 THEN 'СУХО ВЕЩЕСТВО' ELSE 'Показател ' || i END, 'P' || i, "
                         "CASE WHEN i % 3 = 0 THEN 2 WHEN i % 3 = 1 THEN 1 ELSE 7 END, 2, "
                         "i % 7 = 0 FROM n");
        session->execute(seq(ingredients) +
                         "INSERT INTO DSrvn (SRVN_CODE, SRVN_ORDER, SRVN_NAME, SRVN_OWNER, "
                         "SRVN_SRVN, SRVN_VID, SRVN_EACH, SRVN_CENA, SRVN_ME) SELECT i, i, "
                         "'Суровина ' || i, 0, 1, 3 + i % 3, 3, 100 + i, i % 10 = 0 FROM n");
        // Nutritive values of every ingredient for every indicator.
        session->execute(
            seq(ingredients * 80) +
            "INSERT INTO DHrSt (HRST_ORDER, HRST_SRVN, HRST_PKZT, HRST_STOIN, HRST_DIM) SELECT "
            "i, (i - 1) / 80 + 1, (i - 1) % 80 + 1, CASE (i - 1) % 80 WHEN 0 THEN 12 WHEN 1 THEN "
            "88 ELSE ((i * 7) % 50) + 1 END, CASE WHEN ((i - 1) % 80 + 1) % 3 = 0 THEN 2 WHEN "
            "((i - 1) % 80 + 1) % 3 = 1 THEN 1 ELSE 7 END FROM n");
        run("INSERT INTO DPARAM (PARAM_CODE, PARAM_ORDER, PARAM_NAME, PARAM_OZN) VALUES "
            "(1, 1, 'Жива маса', 'ЖМ'), (2, 2, 'Надой', 'НАД')");
        dm = std::make_unique<TDM>();
        dm->setDatabase(session);
        // The global is set before the Build calls below, which are given no module or session of
        // their own.
        DM = dm.get();
        DMRestrGroups = {3, 4};
        BuildFormulaFuncs();
        BuildFormulaParams();
        dm->WlagaAndSuho();
    }
    // Runs before the members are destroyed, so DM never points to a deleted module.
    ~Database() { DM = nullptr; }

    // Limit formulas are kept in the tables in stored form, so test formulas written for display
    // pass through here first.
    QString stored(const QString &display)
    {
        QString out;
        (void)SaveConvert(display, FormulaParams, out);
        return out;
    }
};

// 20 dependent indicators (codes 41..60): lower limit = 0.5 x the value of
// indicator code - 30 + the live weight / 100.
void addTerms(Database &d, const QString &table, const QString &p, bool stored)
{
    // Only the table of a stored ration has a ration code column. For the norms both pieces are
    // empty and the same statement fits either table.
    const QString ration = stored ? QStringLiteral("%1RCODE, ").arg(p) : QString();
    const QString rationValue = stored ? QStringLiteral("%1, ").arg(RationCode) : QString();
    for (int i = 0; i < 20; ++i) {
        // For i = 0 indicator 41 gets two rows: half the value of indicator 11 with order 1, and
        // ЖМ/100 with order 2. At a live weight of 650 the second adds 6.5. The last pass writes
        // indicator 60 with orders 39 and 40.
        const int dep = 41 + i;
        // The first arg call fills %1 to %4 together, and each later one fills the lowest number
        // left, so the calls must keep the order of the placeholders. A value holding a percent
        // sign and a digit would be taken for a placeholder by the next call.
        d.session->execute(
            QStringLiteral("INSERT INTO %1 (%2%3ACODE, %3DCODE, %3OCODE, %3ORDER, %3MINMAX, "
                           "%3MKOEF) VALUES (%4%5, %6, %7, %8, 1, '%9'), (%4%5, %6, 0, %10, 1, "
                           "'%11')")
                .arg(table, ration, p, rationValue)
                .arg(Animal)
                .arg(dep)
                .arg(dep - 30)
                .arg(2 * i + 1)
                .arg(d.stored(QStringLiteral("1/2")))
                .arg(2 * i + 2)
                .arg(d.stored(QStringLiteral("ЖМ/100"))));
    }
}

void BM_QuantityEdit(benchmark::State &state)
{
    // Both variants load the same ration with its formulas; the argument only decides whether
    // RecalcFormulas is part of each pass.
    const bool formulas = state.range(0) != 0;
    Database d(100);
    auto seq = [](int n) {
        return QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
            .arg(n);
    };
    d.session->execute(QStringLiteral("INSERT INTO DAllrcp (ALLRCP_CODE, ALLRCP_ANMCODE, "
                                      "ALLRCP_NAME) VALUES (%1, %2, 'Б')")
                           .arg(RationCode)
                           .arg(Animal));
    d.session->execute(seq(80) + QStringLiteral("INSERT INTO DRPALL (RPALL_RCODE, RPALL_ACODE, "
                                                "RPALL_PCODE, RPALL_ORDER, RPALL_DIM, RPALL_PREC, "
                                                "RPALL_BALMIN, RPALL_PRINT) SELECT %1, %2, i, i, "
                                                "CASE WHEN i % 3 = 0 THEN 2 WHEN i % 3 = 1 THEN 1 "
                                                "ELSE 7 END, 2, 1, 1 FROM n")
                                     .arg(RationCode)
                                     .arg(Animal));
    // Quantities run from 0.1 to 10, so ingredient 50 starts at 5 and the first edit to 1 is
    // already a change.
    d.session->execute(seq(100) + QStringLiteral("INSERT INTO DRSAll (RSALL_RCODE, RSALL_ACODE, "
                                                 "RSALL_SCODE, RSALL_ORDER, RSALL_KOLICH, "
                                                 "RSALL_CENA) SELECT %1, %2, i, i, 0.1 * i, 100 "
                                                 "FROM n")
                                      .arg(RationCode)
                                      .arg(Animal));
    // The value behind ЖМ in the limit terms.
    d.session->execute(QStringLiteral("INSERT INTO DRPARAM (RPARAM_RCODE, RPARAM_ACODE, "
                                      "RPARAM_PCODE, RPARAM_STOIN) VALUES (%1, %2, 1, 650)")
                           .arg(RationCode)
                           .arg(Animal));
    addTerms(d, QStringLiteral("DRDpnd"), QStringLiteral("RDPND_"), true);

    RationSession s;
    {
        // Table preparation, matrix and load share one transaction, and the block ends it before
        // the first timed edit.
        db::Transaction t;
        s.prepareTables(RationSession::FullRation, false, false);
        s.createMatrix();
        RationCompose c(s);
        c.LoadDjb(RationSession::FullRation, Animal, RationCode, false, false);
        t.commit();
    }
    // Guards against timing the wrong thing: besides the row counts, indicator 41 must have its
    // lower-limit formula, or the formula variant would have little to compute. Find is tested for
    // null before its result is used. After SkipWithError the timed loop does not run.
    if (s.RcSrvnTable.recordCount() != 100 || s.RcPkztTable.recordCount() != 80 ||
        !s.MinDpndOrder->Find(QStringLiteral("41")) ||
        s.MinDpndOrder->Find(QStringLiteral("41"))->Stored.isEmpty())
        state.SkipWithError("the ration did not load as built");
    RationCompose c(s);
    double q = 1.0;
    // As the editor does it: the typed quantity is posted on its own, then
    // the recalculation runs (in its own transaction).
    for (auto _ : state) {
        // The row is located anew in each pass, so the edit does not depend on where the
        // recalculation left the cursor.
        s.RcSrvnTable.locate(QStringLiteral("RCSRVN_CODE"), 50);
        s.RcSrvnTable.edit();
        s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(q);
        s.RcSrvnTable.post();
        // Alternates between 1 and 2, so every post really changes the quantity.
        q = q == 1.0 ? 2.0 : 1.0;
        // The formulas are recalculated before the totals and bounds, in the same pass.
        if (formulas)
            c.RecalcFormulas();
        c.QuantityChanged();
    }
    // Closes the working tables while the database is still there; s is also destroyed before d.
    s.closeTables();
}
BENCHMARK(BM_QuantityEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NewFullRation(benchmark::State &state)
{
    Database d(30);
    auto seq = [](int n) {
        return QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
            .arg(n);
    };
    d.session->execute(seq(80) + QStringLiteral("INSERT INTO DNPkAll (NPKALL_ACODE, NPKALL_PCODE, "
                                                "NPKALL_ORDER, NPKALL_DIM, NPKALL_PREC, "
                                                "NPKALL_FULL, NPKALL_PLUS) SELECT %1, i, i, "
                                                "CASE WHEN i % 3 = 0 THEN 2 WHEN i % 3 = 1 THEN 1 "
                                                "ELSE 7 END, 2, 1, 10 FROM n")
                                     .arg(Animal));
    d.session->execute(seq(30) + QStringLiteral("INSERT INTO DNSrAll (NSRALL_ACODE, NSRALL_SCODE, "
                                                "NSRALL_ORDER, NSRALL_MIN, NSRALL_MAX) SELECT %1, "
                                                "i, i, 0.5, 5 FROM n")
                                     .arg(Animal));
    d.session->execute(QStringLiteral("INSERT INTO DNPARAM (NPARAM_ACODE, NPARAM_PCODE, "
                                      "NPARAM_ORDER, NPARAM_STOIN) VALUES (%1, 1, 1, 650)")
                           .arg(Animal));
    // The terms go into the norm table here, so the new ration has to take its limit formulas from
    // the category.
    addTerms(d, QStringLiteral("DNDPND"), QStringLiteral("NDPND_"), false);
    QList<RationTreeNode> nodes;
    // The last value repeats the SRVN_VID rule of the catalogue, 3 + i % 3, so node and ingredient
    // agree.
    for (int i = 1; i <= 30; ++i)
        nodes << RationTreeNode{i, 14, 3 + i % 3};
    // Stands in for the main window: the layout question is answered with 0 at once, and the tree
    // is a fixed list of the 30 ingredients.
    RationHost host;
    host.askLayout = []() -> std::optional<int> { return 0; };
    host.treeNodes = [nodes] { return nodes; };
    RationSession s;
    for (auto _ : state) {
        db::Transaction t;
        s.prepareTables(RationSession::FullRation, false, false);
        s.createMatrix();
        RationCompose c(s, host);
        // Ration code 0 asks for a new ration built from the category's norms instead of a stored
        // one.
        c.LoadDjb(RationSession::FullRation, Animal, 0, false, false);
        t.commit();
        // The check and the clean-up stay out of the figure.
        state.PauseTiming();
        if (s.RcSrvnTable.recordCount() != 30 || s.RcPkztTable.recordCount() != 80)
            state.SkipWithError("the ration did not load as built");
        // The session is reused, so each pass must give up its tables and per-ration data before
        // the next one prepares them again.
        s.closeTables();
        s.releasePerRation();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NewFullRation)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives until after Shutdown, so the Qt classes the benchmarks use have an application object
    // throughout.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
