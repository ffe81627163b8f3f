// The balancing's view of the ration open in the editor: the rows it reads
// from the working tables, every limit term whatever indicator row is current,
// the write-back in one transaction and the return to the current rows.

#include <QTest>

#include "balancing/SessionBalance.h"
#include "core/DmFixture.h"
#include "ration/RationSession.h"

namespace {

// The tests put known rows into the working tables by SQL and compare them with what
// SessionBalanceRation hands to the balancing. Open joins the fixture database, a RationSession on
// its tables and a small matrix; each test builds its own, so no rows pass from one test to
// another. Reading is checked first, then the terms of an indicator that is not current, and last
// the path from Freeze through the reads, the write and the recalculation to Thaw. Nulls are
// spread over the rows on purpose, because they must arrive as empty optionals and not as 0.
void fill(DmFixture &f)
{
    // Row 5 has an amount, a price and limits, row 6 is fixed with null amount and price, and row
    // 7 has an amount without limits. The null amount of row 6 and the plain 1.0 of row 7 matter
    // again in the write test.
    f.session().execute(QStringLiteral(
        "INSERT INTO TDRcsrvn (RCSRVN_CODE, RCSRVN_ORDER, RCSRVN_KOLICH, RCSRVN_CENA, "
        "RCSRVN_MIN, RCSRVN_MAX, RCSRVN_FIXED, RCSRVN_MINSU, RCSRVN_MAXSU, RCSRVN_BALMIN, "
        "RCSRVN_BALMAX, RCSRVN_KMIN) VALUES "
        "(5, 1, 2.5, 0.3, 1, 4, 0, 0.9, 3.6, 1, 0, NULL), "
        "(6, 2, NULL, NULL, NULL, NULL, 1, NULL, NULL, 0, 0, 0.25), "
        "(7, 3, 1.0, 0.1, NULL, NULL, 0, NULL, NULL, 0, 0, NULL)"));
    f.session().execute(
        QStringLiteral("INSERT INTO TDRcpkzt (RCPKZT_CODE, RCPKZT_ORDER, RCPKZT_PREC, RCPKZT_DIM, "
                       "RCPKZT_MINUS, RCPKZT_YESMINUS, RCPKZT_BALMIN, RCPKZT_KMAX) VALUES "
                       "(10, 1, 1, 2, -10, 1, 1, NULL), (20, 2, 2, 3, NULL, 0, 0, 0.4)"));
    // Indicator 10 has two terms with RADPND_MINMAX 1 and none with 0; indicator 20 has one of
    // each, the one with 0 having a null value. These give the counts 2, 0, 1 and 1 expected from
    // Terms.
    f.session().execute(QStringLiteral(
        "INSERT INTO TDRADPND (RADPND_DCODE, RADPND_ORDER, RADPND_OCODE, RADPND_MINMAX, "
        "RADPND_STOIN) VALUES (10, 1, 0, 1, 20), (10, 2, 1, 1, 150), (20, 3, 0, 0, NULL), "
        "(20, 4, 0, 1, 7)"));
    f.session().execute(QStringLiteral(
        "INSERT INTO TDRESTR (RESTR_CODE, RESTR_BMIN, RESTR_MIN, RESTR_BMAX, RESTR_MAX) VALUES "
        "(3, 1, 5, 0, NULL), (4, 0, NULL, 1, 3)"));
}

// The fixture is declared before the session, so it is constructed first and destroyed last, and
// the session never outlives its database. The rows are inserted before prepareTables, so they are
// already there when the tables are prepared.
struct Open {
    DmFixture f;
    RationSession s;
    Open()
    {
        fill(f);
        s.prepareTables(RationSession::FullRation, true, true);
        s.SrvnCalcMode = RationSession::CalcNone;
        s.PkztCalcMode = RationSession::CalcNone;
        RationMatrix &m = s.createMatrix();
        // The matrix gets column 10 and row 5 only. Indicator 20 stays out of it, although it has
        // a row in the table, to give ColumnDim a code it can't find.
        auto col = std::make_unique<TNaDiPrec>();
        col->Dim = 2;
        m.addColumn(10, std::move(col), QStringLiteral("СП"));
        m.addRow(5, std::make_unique<TIntShort>(), QStringLiteral("Царевица"));
    }
};

} // namespace

class TestSessionBalance : public QObject {
    Q_OBJECT
private slots:
    void readsTheWorkingTables()
    {
        Open o;
        SessionBalanceRation r(o.s, {});
        const QList<TBalanceSrvnRow> srvn = r.SrvnRows();
        QCOMPARE(srvn.size(), 3);
        QCOMPARE(srvn[0].Code, 5);
        // The fallback -1 differs from the expected amount, so a value wrongly read as null fails
        // the comparison. Where -10 is expected further down, 0 does the same service.
        QCOMPARE(srvn[0].Kolich.value_or(-1), 2.5);
        QCOMPARE(srvn[0].Min.value_or(-1), 1.0);
        QCOMPARE(srvn[0].MaxSu.value_or(-1), 3.6);
        QVERIFY(srvn[0].BalMin && !srvn[0].BalMax);
        // A null column must stay an empty optional: an amount or minimum of 0 would be a real
        // value.
        QVERIFY(!srvn[1].Kolich && !srvn[1].Cena && !srvn[1].Min);
        QCOMPARE(int(srvn[1].Fixed), 1);
        QCOMPARE(srvn[1].KMin.value_or(-1), 0.25);

        const QList<TBalancePkztRow> pkzt = r.PkztRows();
        QCOMPARE(pkzt.size(), 2);
        QCOMPARE(pkzt[0].Minus.value_or(0), -10.0);
        QVERIFY(pkzt[0].YesMinus && pkzt[0].BalMin);
        QCOMPARE(pkzt[1].Dim, 3);
        QCOMPARE(pkzt[1].KMax.value_or(-1), 0.4);

        const auto restr = r.RestrRows();
        QVERIFY(restr.has_value());
        QCOMPARE(restr->size(), 2);
        QCOMPARE((*restr)[0].Min.value_or(-1), 5.0);
        QVERIFY((*restr)[1].BMax && !(*restr)[1].Min);

        int dim = 0;
        QVERIFY(r.ColumnDim(10, dim));
        QCOMPARE(dim, 2);
        // The dimension comes from the matrix and not from the table, where indicator 20 has
        // dimension 3.
        QVERIFY(!r.ColumnDim(20, dim));
        QCOMPARE(r.RowTitle(5), QStringLiteral("Царевица"));
        QCOMPARE(r.AmountScale(), 1.0);
    }

    void readsTheTermsOfEveryIndicator()
    {
        // The term table follows the current indicator row; the balancing
        // still sees the terms of every indicator.
        Open o;
        // Indicator 10 is made current, so the terms of 20 asked for below belong to a row that is
        // not.
        o.s.RcPkztTable.first();
        SessionBalanceRation r(o.s, {});
        r.Freeze();
        // With true, Terms gives the rows whose RADPND_MINMAX is 1, in their stored order: the
        // value 20 first, then 150 with RADPND_OCODE 1.
        const QList<TBalanceTermRow> lower10 = r.Terms(10, true);
        QCOMPARE(lower10.size(), 2);
        QCOMPARE(lower10[1].OCode, 1);
        QCOMPARE(lower10[1].Stoin.value_or(-1), 150.0);
        QCOMPARE(r.Terms(20, false).size(), 1);
        // A term without a value is still returned as a row, with an empty Stoin.
        QVERIFY(!r.Terms(20, false)[0].Stoin);
        QCOMPARE(r.Terms(20, true).size(), 1);
        QVERIFY(r.Terms(10, false).isEmpty());
        r.Thaw();
    }

    void writesTheAmountsAndReturnsToTheCurrentRows()
    {
        Open o;
        // The current rows are set to ingredient 6 and indicator 20, neither the first of its
        // table, so a return to the top would be noticed.
        o.s.RcSrvnTable.first();
        o.s.RcSrvnTable.next();
        o.s.RcPkztTable.last();
        int recalculated = 0;
        TBalanceHost host;
        host.recalculate = [&] { ++recalculated; };
        SessionBalanceRation r(o.s, host);
        r.Freeze();
        QVERIFY(o.s.RcSrvnTable.controlsDisabled());
        // The results are dropped; the reads are made so that the return to the current rows is
        // tested after them as well as after the write.
        r.SrvnRows();
        r.PkztRows();
        // An empty amount is written as null and does not mean "leave as it is": row 7 loses its
        // 1.0, while row 6 was null before.
        r.WriteQuantities({{5, 3.25}, {6, std::nullopt}, {7, std::nullopt}});
        r.Recalculate();
        r.Thaw();
        QVERIFY(!o.s.RcSrvnTable.controlsDisabled());
        QCOMPARE(recalculated, 1);
        QCOMPARE(o.s.RcSrvnTable.field(QStringLiteral("RCSRVN_CODE")).asInteger(), 6);
        QCOMPARE(o.s.RcPkztTable.field(QStringLiteral("RCPKZT_CODE")).asInteger(), 20);
        QCOMPARE(o.f.count(QStringLiteral("TDRcsrvn"), QStringLiteral("RCSRVN_KOLICH"), 3.25), 1);
        // Counted without a value, the null amounts are meant: rows 6 and 7, with 3.25 in row 5 as
        // the third.
        QCOMPARE(o.f.count(QStringLiteral("TDRcsrvn"), QStringLiteral("RCSRVN_KOLICH")), 2);
    }
};

QTEST_GUILESS_MAIN(TestSessionBalance)
#include "test_sessionbalance.moc"
