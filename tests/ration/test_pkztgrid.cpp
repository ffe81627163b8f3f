// The indicator grid's rules without a window: precision steps, a change of
// unit, the delete of an indicator with what it leaves behind, moving rows,
// the popup's items and the colours of a row.

#include <QTest>

#include "PanelsFixture.h"
#include "core/Measure.h"
#include "ration/RationMatrix.h"
#include "ration/RationPkztGrid.h"
#include "ration/RationRounding.h"

class TestPkztGrid : public QObject {
    Q_OBJECT

    static QList<qint32> codesInOrder(db::Table &t)
    {
        // Sorts by RCPKZT_ORDER for the walk and then puts the caller's index back. Only the index
        // is restored: the walk has moved the current record, so a caller that needs a certain row
        // must position on it again.
        QList<qint32> out;
        const QString index = t.indexFieldNames();
        t.setIndexFieldNames(QStringLiteral("RCPKZT_ORDER"));
        for (t.first(); !t.eof(); t.next())
            out << t.field(QStringLiteral("RCPKZT_CODE")).asInteger();
        t.setIndexFieldNames(index);
        return out;
    }

    static void addTerm(RationSession &s, qint32 dc, qint32 oc, bool min, const char *coef)
    {
        // Writes one term of the formula for dc directly into the table, bypassing the rules under
        // test. An oc of 0 makes a term without a defining indicator, and its ODIM is then 0 too.
        // ORDER is fixed at 1, so a second term for the same dc and the same side would share that
        // number.
        db::Table &a = s.RADpndTable;
        a.setFilter(QStringLiteral("RADPND_DCODE='%1'").arg(dc));
        a.append();
        a.field(QStringLiteral("RADPND_DCODE")).setValue(dc);
        a.field(QStringLiteral("RADPND_OCODE")).setValue(oc);
        a.field(QStringLiteral("RADPND_MINMAX")).setValue(min);
        a.field(QStringLiteral("RADPND_ORDER")).setValue(1);
        a.field(QStringLiteral("RADPND_DDIM")).setValue(2);
        a.field(QStringLiteral("RADPND_ODIM")).setValue(oc ? 2 : 0);
        a.field(QStringLiteral("RADPND_MKOEF")).setValue(QString::fromLatin1(coef));
        a.post();
        a.setFilter(QString());
    }

private slots:
    void precisionSteps_data()
    {
        // The expected scale has no 0: going up leads from -1 to 1, going down from 1 to -1. It
        // ends at 9 upwards and at -1 downwards, -3 rises straight to -1, and an empty precision
        // starts at 1 or -1 depending on the direction.
        QTest::addColumn<int>("prec"); // -100: empty
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("result");
        QTest::newRow("-3 up") << -3 << true << -1;
        QTest::newRow("-1 up skips 0") << -1 << true << 1;
        QTest::newRow("2 up") << 2 << true << 3;
        QTest::newRow("empty up") << -100 << true << 1;
        QTest::newRow("9 up stays") << 9 << true << 9;
        QTest::newRow("1 down") << 1 << false << -1;
        QTest::newRow("-1 down stays") << -1 << false << -1;
        QTest::newRow("3 down") << 3 << false << 2;
        QTest::newRow("empty down") << -100 << false << -1;
    }
    void precisionSteps()
    {
        QFETCH(int, prec);
        QFETCH(bool, up);
        QFETCH(int, result);
        // A column of type int cannot be empty, so -100, which no row uses as a real precision, is
        // turned into nullopt here.
        const std::optional<int> p = prec == -100 ? std::nullopt : std::optional<int>(prec);
        QCOMPARE(up ? PkztPrecisionUp(p) : PkztPrecisionDown(p), result);
    }

    // 2.0 kg becomes 2000 g with the precision NewPrec gives; the terms and
    // the graphs take the new measure; the full ration warns first.
    void unitChangeConvertsTheRow()
    {
        DialogScript script;
        PanelsFixture p;
        p.build({});
        RationSession &s = p.s();
        db::Table &a = s.RADpndTable;
        // A's minimum is 1, B's minimum 2 x A: A defines B.
        addTerm(s, p.a, 0, true, "1");
        addTerm(s, p.b, p.a, true, "2");
        // The terms went straight into the table, so the formulas are recalculated before the unit
        // changes.
        p.compose().RecalcFormulas();
        // ChangePkztUnit receives no indicator code and works on the current row, so the cursor
        // must stand on A.
        p.at(p.a);
        db::Table &t = s.RcPkztTable;
        t.edit();
        t.field(QStringLiteral("RCPKZT_DIM")).setAsInteger(1);
        t.field(QStringLiteral("RCPKZT_STOIN")).setAsFloat(2.0);
        t.post();
        // Taken before the change, because the expected precision below is computed from the old
        // one.
        const int prec = t.field(QStringLiteral("RCPKZT_PREC")).asInteger();
        // The setup may have set the flag already; clearing it means the later check can only be
        // met by the unit change.
        s.DjbChanged = false;
        // another kind of unit is not offered and changes nothing
        QVERIFY(!PkztUnitOffered(1, 7));
        QVERIFY(!ChangePkztUnit(p.compose(), 7));
        QCOMPARE(script.texts(), QStringList());
        // The answer must be queued before the call, since the warning is asked inside it.
        script.ok();
        QVERIFY(ChangePkztUnit(p.compose(), 2));
        QCOMPARE(script.texts(), QStringList{PkztUnitWarning()});
        p.at(p.a);
        QCOMPARE(t.field(QStringLiteral("RCPKZT_DIM")).asInteger(), 2);
        QCOMPARE(t.field(QStringLiteral("RCPKZT_STOIN")).asFloat(), 2000.0);
        QCOMPARE(t.field(QStringLiteral("RCPKZT_PREC")).asInteger(),
                 int(NewPrec(prec, 1, 2, false)));
        QCOMPARE(s.MinDpndOrder->Find(QString::number(p.a))->Dim, 2);
        QVERIFY(s.DjbChanged);
        // Each matching term adds 1 if its unit is 2 and 100 if it is not. A sum of 1 therefore
        // proves both that exactly one term matched and that its unit is right; no match would
        // give 0.
        int odims = 0, ddims = 0;
        // With the filter on, terms of other indicators could be hidden, and the one that names A
        // as its definer belongs to B.
        a.setFiltered(false);
        for (a.first(); !a.eof(); a.next()) {
            if (a.field(QStringLiteral("RADPND_OCODE")).asInteger() == p.a)
                odims += a.field(QStringLiteral("RADPND_ODIM")).asInteger() == 2 ? 1 : 100;
            if (a.field(QStringLiteral("RADPND_DCODE")).asInteger() == p.a)
                ddims += a.field(QStringLiteral("RADPND_DDIM")).asInteger() == 2 ? 1 : 100;
        }
        a.setFiltered(true);
        QCOMPARE(odims, 1);
        QCOMPARE(ddims, 1);
    }

    // Deleting C, the reference of A before it and of D behind it: both lose
    // the reference, the rows behind move up, C's column leaves the ration,
    // C's terms and the terms it defines go.
    void deleteCleansUp()
    {
        DialogScript script;
        PanelsFixture p;
        p.build({});
        RationSession &s = p.s();
        db::Table &t = s.RcPkztTable;
        for (qint32 code : {p.a, p.d}) {
            p.at(code);
            t.edit();
            t.field(QStringLiteral("RCPKZT_TOWARD")).setAsInteger(p.c);
            t.post();
        }
        db::Table &a = s.RADpndTable;
        // Three terms: C's own, D's that refers to C, and B's that refers to A. The first two must
        // disappear with C, while the third has nothing to do with C and must survive.
        addTerm(s, p.c, 0, true, "1");
        addTerm(s, p.d, p.c, true, "1");
        addTerm(s, p.b, p.a, true, "1");
        p.compose().RecalcFormulas();
        // An indicator defines others when its code stands as OCODE in another's term: C does so
        // in D's term, D in none.
        QVERIFY(PkztDefinesOthers(s, p.c));
        QVERIFY(!PkztDefinesOthers(s, p.d));
        p.at(p.c);
        s.DjbChanged = false;
        DeletePkzt(p.compose());
        QCOMPARE(codesInOrder(t), (QList<qint32>{p.fx.suho, p.a, p.b, p.d}));
        QList<int> orders;
        for (t.first(); !t.eof(); t.next())
            orders << t.field(QStringLiteral("RCPKZT_ORDER")).asInteger();
        // The walk follows whatever index is active, so the numbers are sorted first. 1 to 4 then
        // shows neither a gap nor a duplicate after the delete.
        std::sort(orders.begin(), orders.end());
        QCOMPARE(orders, (QList<int>{1, 2, 3, 4}));
        for (qint32 code : {p.a, p.d}) {
            p.at(code);
            QVERIFY(t.field(QStringLiteral("RCPKZT_TOWARD")).isNull());
        }
        // The matrix still finds a column for the deleted code; a Mark of -1 is what takes it out
        // of the ration, while A's column keeps a Mark of 0 or more.
        QCOMPARE(s.matrix()->column(s.matrix()->colOf(p.c)).Mark, -1);
        QVERIFY(s.matrix()->column(s.matrix()->colOf(p.a)).Mark >= 0);
        int left = 0;
        a.setFiltered(false);
        for (a.first(); !a.eof(); a.next()) {
            QVERIFY(a.field(QStringLiteral("RADPND_DCODE")).asInteger() != p.c);
            QVERIFY(a.field(QStringLiteral("RADPND_OCODE")).asInteger() != p.c);
            ++left;
        }
        a.setFiltered(true);
        QCOMPARE(left, 1); // B's term on A
        QVERIFY(s.DjbChanged);
        // DeletePkzt itself asks nothing. The question is a separate text, checked next: the name
        // is put in capitals and the flag adds the word for a defining indicator.
        QCOMPARE(script.texts(), QStringList());
        QCOMPARE(PkztDeleteQuestion(QStringLiteral("Калций"), true),
                 QStringLiteral("Сигурни ли сте, че искате да изтриете ОПРЕДЕЛЯЩИЯ показател "
                                "КАЛЦИЙ от дажбата ?"));
    }

    void pasteRenumbers_data()
    {
        // Both numbers are positions counted from 1. The moved row lands directly in front of the
        // target: 2 onto 5 gives 1, 3, 4, 2, 5, and 2 onto 3 changes nothing because 2 is already
        // in front of 3.
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<int>>("order"); // old numbers in the new order
        QTest::newRow("4 onto 2") << 4 << 2 << QList<int>{1, 4, 2, 3, 5};
        QTest::newRow("2 onto 5") << 2 << 5 << QList<int>{1, 3, 4, 2, 5};
        QTest::newRow("2 onto 3 stays") << 2 << 3 << QList<int>{1, 2, 3, 4, 5};
    }
    void pasteRenumbers()
    {
        QFETCH(int, moved);
        QFETCH(int, target);
        QFETCH(QList<int>, order);
        DialogScript script;
        PanelsFixture p;
        p.build({});
        db::Table &t = p.s().RcPkztTable;
        // MovePkztOrder takes codes, not positions. The list from before the move translates both
        // the arguments and the expected order, since a row keeps its code when its number
        // changes.
        const QList<qint32> before = codesInOrder(t);
        QCOMPARE(before.size(), 5);
        MovePkztOrder(p.compose(), before.at(moved - 1), before.at(target - 1));
        QList<qint32> expected;
        for (int n : order)
            expected << before.at(n - 1);
        QCOMPARE(codesInOrder(t), expected);
    }

    // Which popup items a row offers.
    void popupStates()
    {
        // The same struct is changed step by step, so later checks inherit earlier facts: when the
        // cut is pending, the row is still dry matter with a tolerance of 0.
        PkztRowFacts f;
        auto st = [](const PkztRowFacts &facts, const char *name) {
            return FullPopupStates(facts).value(QString::fromLatin1(name));
        };
        // no row: only the palette and the items without a rule of their own
        QCOMPARE(st(f, "NParOpFu").visible, std::optional<bool>(true));
        for (const char *n : {"NDelete", "NEdit", "NCut", "NPaste", "NExtMin", "NRepNorm"})
            QCOMPARE(st(f, n).visible, std::optional<bool>(false));
        f.rows = true;
        f.fmin = true;
        f.minus = -10;
        f.yesMinus = true;
        QCOMPARE(st(f, "NExtMin").enabled, std::optional<bool>(true));
        QCOMPARE(st(f, "NExtMin").checked, std::optional<bool>(true));
        QCOMPARE(st(f, "NDelete").enabled, std::optional<bool>(true));
        QCOMPARE(st(f, "NPaste").enabled, std::optional<bool>(false));
        QCOMPARE(st(f, "NRepNorm").visible, std::optional<bool>(false));
        // a tolerance of 0 offers no extended minimum, whatever its flag
        f.minus = 0.0;
        QCOMPARE(st(f, "NExtMin").enabled, std::optional<bool>(false));
        QCOMPARE(st(f, "NExtMin").checked, std::optional<bool>(false));
        // The dry matter row must stay in the ration, so its delete is disabled.
        f.dryMatter = true;
        QCOMPARE(st(f, "NDelete").enabled, std::optional<bool>(false));
        // a move pending offers the paste alone
        f.cutPending = true;
        QCOMPARE(st(f, "NPaste").enabled, std::optional<bool>(true));
        QCOMPARE(st(f, "NCut").enabled, std::optional<bool>(false));
        QCOMPARE(st(f, "NEdit").enabled, std::optional<bool>(false));
        // a concentrate: the norm's limits instead of the formula items
        f = {};
        f.rows = f.concentrate = true;
        QCOMPARE(st(f, "NRepNorm").visible, std::optional<bool>(true));
        for (const char *n : {"NParOpFu", "NExtMin", "NExtMax", "NMinusProc", "NPlusProc"})
            QCOMPARE(st(f, n).visible, std::optional<bool>(false));
    }

    void balanceToggles()
    {
        // The first argument picks the side, true for the minimum and false for the maximum. The
        // result is the new state of the balance flag, or nullopt when the toggle is refused.
        PkztRowFacts f;
        f.rows = true;
        QCOMPARE(PkztBalanceToggle(true, f), std::nullopt); // no minimum formula
        f.fmin = true;
        QCOMPARE(PkztBalanceToggle(true, f), std::optional<bool>(true));
        QCOMPARE(PkztBalanceToggle(false, f), std::nullopt); // no maximum at all
        // On the maximum side a tolerance is enough to switch balancing on, even without a maximum
        // formula.
        f.plus = 10;
        QCOMPARE(PkztBalanceToggle(false, f), std::optional<bool>(true));
        f.balMax = true;
        f.fmin = false;
        f.plus.reset();
        QCOMPARE(PkztBalanceToggle(false, f), std::optional<bool>(false)); // off freely
        f = {};
        f.rows = f.concentrate = true;
        QCOMPARE(PkztBalanceToggle(true, f), std::nullopt);
        // For a concentrate the limit kmin takes the place of the minimum formula.
        f.kmin = 0.5;
        QCOMPARE(PkztBalanceToggle(true, f), std::optional<bool>(true));
    }

    void colours()
    {
        // The bounds are not set here, so the cases rest on the defaults of PkztRowLook: 2 has to
        // lie below the minimum and 10 above the maximum.
        PkztRowLook r;
        r.code = 5;
        r.out = 2; // below a balanced minimum
        r.fmin = r.calcMin = true;
        // The row is captured by reference, so each later change to r shows in the next call. A
        // cut of -1 means no move is pending.
        auto look = [&](const char *field, bool focused = false, qint32 cut = -1) {
            return PkztCellLookOf(r, QString::fromLatin1(field), focused, cut);
        };
        QCOMPARE(look("RCPKZT_STOIN").colour, PkztColour::Red);
        QVERIFY(look("RCPKZT_STOIN").bold);
        // Focus wins over the warning colour.
        QCOMPARE(look("RCPKZT_STOIN", true).colour, PkztColour::Aqua);
        QCOMPARE(look("RCPKZT_CalcMIN").colour, PkztColour::Red);
        QCOMPARE(look("RCPKZT_CalcMAX").colour, PkztColour::Default);
        r.out = 10; // above a maximum that is not balanced
        QCOMPARE(look("RCPKZT_STOIN").colour, PkztColour::Blue);
        QCOMPARE(look("RCPKZT_CalcMAX").colour, PkztColour::Blue);
        // a minimum formula without a bound: the value green, the formula red
        r.calcMin = false;
        QCOMPARE(look("RCPKZT_STOIN").colour, PkztColour::Green);
        QCOMPARE(look("RCPKZT_CalcFMIN").colour, PkztColour::Red);
        QVERIFY(look("RCPKZT_CalcFMIN").bold);
        // a move pending: only the moving row, fuchsia and bold
        const PkztCellLook moving = look("RCPKZT_CalcNAME", false, 5);
        QCOMPARE(moving.colour, PkztColour::Fuchsia);
        QVERIFY(moving.bold);
        QCOMPARE(look("RCPKZT_STOIN", false, 6).colour, PkztColour::Default);
        QVERIFY(!look("RCPKZT_STOIN", false, 6).bold);
        // a concentrate row below its minimum, balanced: red
        PkztRowLook k;
        k.out = 2;
        QCOMPARE(PkztCellLookOf(k, QStringLiteral("RCPKZT_STOIN"), false, -1).colour,
                 PkztColour::Red);
        QCOMPARE(PkztCellLookOf(k, QStringLiteral("RCPKZT_KMIN"), false, -1).colour,
                 PkztColour::Red);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPkztGrid)
#include "test_pkztgrid.moc"
