// The parameter and dry-matter restriction panels without a window: a changed
// live weight moves every formula limit, the restriction formulas' checks and
// marks, the category's defaults, moving parameter rows, and the ration's
// tables after the parameter catalogue.

#include <QTest>

#include "PanelsFixture.h"
#include "core/CutPasteUtility.h"
#include "core/IZP.h"
#include "platform/db/DbError.h"
#include "ration/RationPanels.h"

// Each test builds a PanelsFixture and works on its session's tables directly, while the panels
// made from the same fixture act on those tables too. Panel methods take the current row as their
// subject, so a locate, first or next comes before the calls, and the results are read from the
// fields afterwards.
class TestPanels : public QObject {
    Q_OBJECT
private slots:
    // Ca min = ЖМ/100, P max = ЖМ/5, roughage DM min = ЖМ/50: from 600 kg
    // to 500 kg the limits go from 6, 120, 12 to 5, 100, 10.
    void liveWeightMovesTheLimits()
    {
        DialogScript script;
        PanelsFixture p;
        p.build({{0, 0, true, "1"}});
        RationSession &s = p.s();
        // Appends one formula row for an indicator: min true makes it a lower limit and false an
        // upper one. The filter is on the indicator while the row is added and is removed
        // afterwards, so the next call starts from the whole table.
        auto term = [&](qint32 dc, bool min, const QString &coef) {
            db::Table &a = s.RADpndTable;
            a.setFilter(QStringLiteral("RADPND_DCODE='%1'").arg(dc));
            a.append();
            a.field(QStringLiteral("RADPND_DCODE")).setValue(dc);
            a.field(QStringLiteral("RADPND_OCODE")).setValue(0);
            a.field(QStringLiteral("RADPND_MINMAX")).setValue(min);
            a.field(QStringLiteral("RADPND_ORDER")).setValue(1);
            a.field(QStringLiteral("RADPND_MKOEF")).setValue(coef);
            a.post();
            a.setFilter(QString());
        };
        term(p.a, true, QStringLiteral("ЖМ/100"));
        term(p.b, false, QStringLiteral("ЖМ/5"));
        RationRestrPanel restr(p.compose());
        RationParamsPanel params(p.compose());
        int unlocks = 0;
        // Both panels count into the same variable. SetFormula adds one and each of the two
        // SetValue calls adds one, which makes the 3 checked at the end.
        params.unlock = restr.unlock = [&] { ++unlocks; };
        s.RestrTable.first();
        QVERIFY(restr.SetFormula(true, QStringLiteral("ЖМ/50")));
        // 600 / 50 = 12. Storing a formula also switches on the balance mark of its side, checked
        // in the next line.
        QCOMPARE(s.RestrTable.field(QStringLiteral("RESTR_MIN")).asFloat(), 12.0);
        QVERIFY(s.RestrTable.field(QStringLiteral("RESTR_BMIN")).asBoolean());
        QCOMPARE(p.fx.pkzt(p.a, "RCPKZT_CalcMIN").toDouble(), 6.0);
        QCOMPARE(p.fx.pkzt(p.b, "RCPKZT_CalcMAX").toDouble(), 120.0);

        // Cleared after the formula is set, so that the flag found later can come only from the
        // new live weight.
        s.DjbChanged = false;
        // SetValue writes to the current parameter row, so the live weight must be current before
        // the call.
        QVERIFY(s.DParamTable.locate(QStringLiteral("DPARAM_PCODE"), p.lw));
        params.SetValue(500.0);
        QCOMPARE(p.fx.pkzt(p.a, "RCPKZT_CalcMIN").toDouble(), 5.0);
        QCOMPARE(p.fx.pkzt(p.b, "RCPKZT_CalcMAX").toDouble(), 100.0);
        // Goes to the first restriction again and does not count on the recalculation having left
        // the cursor there.
        s.RestrTable.first();
        QCOMPARE(s.RestrTable.field(QStringLiteral("RESTR_MIN")).asFloat(), 10.0);
        QVERIFY(s.DjbChanged);
        // a parameter without value leaves the limits empty, without a message
        QVERIFY(s.DParamTable.locate(QStringLiteral("DPARAM_PCODE"), p.lw));
        // An empty value is not a zero: the limits that depend on it become null and not 0, so
        // they cannot be taken for real limits.
        params.SetValue(QVariant());
        QVERIFY(p.fx.pkzt(p.a, "RCPKZT_CalcMIN").isNull());
        s.RestrTable.first();
        QVERIFY(s.RestrTable.field(QStringLiteral("RESTR_MIN")).isNull());
        QCOMPARE(unlocks, 3);
        QCOMPARE(script.texts(), QStringList());
    }

    // A dry-matter limit typed in kg into a row without formulas, and one
    // beside a formula of the other side, stand when a new live weight
    // recalculates the formulas.
    void typedLimitOutlivesTheRecalculation()
    {
        DialogScript script;
        PanelsFixture p;
        p.build({});
        RationSession &s = p.s();
        RationRestrPanel restr(p.compose());
        RationParamsPanel params(p.compose());
        // The callbacks do nothing here, since this test looks at the limits and not at the
        // locking.
        params.unlock = restr.unlock = [] {};
        db::Table &t = s.RestrTable;
        t.first();
        // Set before the edit, so that the post below already finds it. This first row gets a
        // number and no formula on either side.
        restr.ValueTyped = true;
        t.edit();
        t.field(QStringLiteral("RESTR_MIN")).setAsFloat(5.0);
        t.post();
        t.next();
        // The second row gets a formula for its maximum and, after it, a typed minimum. The
        // recalculation has to treat the two sides of one row separately.
        QVERIFY(restr.SetFormula(false, QStringLiteral("ЖМ/50")));
        t.edit();
        t.field(QStringLiteral("RESTR_MIN")).setAsFloat(2.0);
        t.post();
        QVERIFY(s.DParamTable.locate(QStringLiteral("DPARAM_PCODE"), p.lw));
        // 560 / 50 = 11.2 for the maximum of the second row. The typed 5 and 2 have no formula
        // behind them and must not be cleared.
        params.SetValue(560.0);
        t.first();
        QCOMPARE(t.field(QStringLiteral("RESTR_MIN")).value(), QVariant(5.0));
        // A side with neither formula nor number stays null after the recalculation and does not
        // become 0.
        QVERIFY(t.field(QStringLiteral("RESTR_MAX")).isNull());
        t.next();
        QCOMPARE(t.field(QStringLiteral("RESTR_MIN")).value(), QVariant(2.0));
        QCOMPARE(t.field(QStringLiteral("RESTR_MAX")).asFloat(), 11.2);
        QCOMPARE(script.texts(), QStringList());
    }

    // A live weight that makes the limits negative (Ca min = ЖМ/100,
    // roughage DM min = ЖМ*10) is refused with its message: the old value and
    // its limits stay, and the ration is not changed by it.
    void absurdParameterValueRefused()
    {
        // With this weight the limits would be -6.5 for the indicator and -6500 for the roughage.
        const double value = -650.0;
        DialogScript script;
        PanelsFixture p;
        p.build({{0, 0, true, "1"}});
        RationSession &s = p.s();
        db::Table &a = s.RADpndTable;
        a.setFilter(QStringLiteral("RADPND_DCODE='%1'").arg(p.a));
        a.append();
        a.field(QStringLiteral("RADPND_DCODE")).setValue(p.a);
        a.field(QStringLiteral("RADPND_OCODE")).setValue(0);
        a.field(QStringLiteral("RADPND_MINMAX")).setValue(true);
        a.field(QStringLiteral("RADPND_ORDER")).setValue(1);
        a.field(QStringLiteral("RADPND_MKOEF")).setValue(QStringLiteral("ЖМ/100"));
        a.post();
        a.setFilter(QString());
        RationRestrPanel restr(p.compose());
        RationParamsPanel params(p.compose());
        int unlocks = 0;
        params.unlock = restr.unlock = [&] { ++unlocks; };
        s.RestrTable.first();
        QVERIFY(restr.SetFormula(true, QStringLiteral("ЖМ*10")));
        QCOMPARE(p.fx.pkzt(p.a, "RCPKZT_CalcMIN").toDouble(), 6.0);
        // The formula above may have set the flag; after this, a refused value must leave it
        // false.
        s.DjbChanged = false;
        // Prepares the answer to the refusal, which appears during SetValue.
        script.ok();
        QVERIFY(s.DParamTable.locate(QStringLiteral("DPARAM_PCODE"), p.lw));
        params.SetValue(value);
        QCOMPARE(script.texts(), QStringList{RationParamsPanel::absurdValueText()});
        QVERIFY(s.DParamTable.locate(QStringLiteral("DPARAM_PCODE"), p.lw));
        QCOMPARE(s.DParamTable.field(QStringLiteral("DPARAM_STOIN")).asFloat(), 600.0);
        // The refusal must also end the edit. A row left open here could be posted by a later move
        // of the cursor, together with the refused value.
        QCOMPARE(s.DParamTable.state(), db::Table::State::Browse);
        QCOMPARE(p.fx.pkzt(p.a, "RCPKZT_CalcMIN").toDouble(), 6.0);
        s.RestrTable.first();
        QCOMPARE(s.RestrTable.field(QStringLiteral("RESTR_MIN")).asFloat(), 6000.0);
        QVERIFY(!s.DjbChanged);
        // One for SetFormula and one for the refused SetValue: the unlock is called after a
        // refusal too, so the window does not stay locked.
        QCOMPARE(unlocks, 2);
        // a sound value goes through
        QVERIFY(s.DParamTable.locate(QStringLiteral("DPARAM_PCODE"), p.lw));
        // 500 / 100 = 5. This shows that the refusal left the panel and the table ready for the
        // next value.
        params.SetValue(500.0);
        QCOMPARE(p.fx.pkzt(p.a, "RCPKZT_CalcMIN").toDouble(), 5.0);
        QVERIFY(s.DjbChanged);
        QCOMPARE(script.texts(), QStringList());
    }

    // Colours of the restriction grid by the out-of-limit code.
    void restrictionColours_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("field");
        // The marks travel as int, so the enum needs no registration as a meta type for the test's
        // columns.
        QTest::addColumn<int>("mark");
        using M = PanelCellMark;
        // The code has two decimal digits: the units describe the minimum and the tens the
        // maximum. In the rows for the limit columns, 1 gives blue, 2 red and 3 bold red.
        QTest::newRow("min below, not balanced") << 1 << "RESTR_MIN" << int(M::Blue);
        QTest::newRow("min below, balanced") << 2 << "RESTR_FMIN" << int(M::Red);
        QTest::newRow("min without value") << 3 << "RESTR_FMIN" << int(M::RedBold);
        // The 2 stands in the tens and so concerns the maximum; for the minimum column the digit
        // is 0, and it stays plain.
        QTest::newRow("max digit on the min column") << 20 << "RESTR_MIN" << int(M::Plain);
        QTest::newRow("max above, balanced") << 20 << "RESTR_MAX" << int(M::Red);
        QTest::newRow("amount: a formula without value wins")
            << 23 << "RESTR_KOLICH" << int(M::Green);
        // In 21 the maximum gives red and the minimum blue; the balanced side wins.
        QTest::newRow("amount: balanced max") << 21 << "RESTR_KOLICH" << int(M::Red);
        QTest::newRow("amount: within") << 0 << "RESTR_KOLICH" << int(M::Plain);
        QTest::newRow("name column") << 22 << "RESTR_CalcNAME" << int(M::Plain);
    }
    void restrictionColours()
    {
        QFETCH(int, code);
        QFETCH(QString, field);
        QFETCH(int, mark);
        QCOMPARE(int(RestrCellMark(code, field)), mark);
    }

    // Restriction formulas: a syntax error is refused with its text and the
    // row stays in edit; blanks clear the limit and its mark; the mark is not
    // switched on while the formula is empty, but always off.
    void restrictionFormulas()
    {
        DialogScript script;
        PanelsFixture p;
        p.build({});
        RationSession &s = p.s();
        RationRestrPanel restr(p.compose());
        db::Table &t = s.RestrTable;
        t.first();
        script.ok();
        // The division lacks its right operand. SetFormula returns false after the message and
        // leaves the row open, so that the text can be corrected.
        QVERIFY(!restr.SetFormula(true, QStringLiteral("ЖМ/")));
        QCOMPARE(script.texts().size(), 1);
        QVERIFY(t.state() == db::Table::State::Edit);
        // Ends the open edit, as the next attempt needs a fresh start. The cancel must also bring
        // the remembered old text back to its idle mark.
        t.cancel();
        QCOMPARE(restr.RestrFMinOldText, RationRestrPanel::idleMark());
        script.ok();
        // The same refusal on the side of the maximum, this time with the exact message text.
        QVERIFY(!restr.SetFormula(false, QStringLiteral("EXP(1|2)")));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Неправилна формула")});
        t.cancel();
        QVERIFY(restr.SetFormula(true, QStringLiteral("ЖМ/100")));
        QVERIFY(t.field(QStringLiteral("RESTR_BMIN")).asBoolean());
        // Storing the formula switched the mark on, so the first toggle takes it off and the
        // second puts it back, which is allowed while a formula is present.
        restr.ToggleBalance(true);
        QVERIFY(!t.field(QStringLiteral("RESTR_BMIN")).asBoolean());
        restr.ToggleBalance(true);
        QVERIFY(t.field(QStringLiteral("RESTR_BMIN")).asBoolean());
        // A text of blanks counts as no formula: formula, limit and mark go together, so no limit
        // is left without its source.
        QVERIFY(restr.SetFormula(true, QStringLiteral("   ")));
        QVERIFY(t.field(QStringLiteral("RESTR_FMIN")).isNull());
        QVERIFY(t.field(QStringLiteral("RESTR_MIN")).isNull());
        QVERIFY(!t.field(QStringLiteral("RESTR_BMIN")).asBoolean());
        // With the formula gone, the toggle has nothing to balance and leaves the mark off.
        restr.ToggleBalance(true);
        QVERIFY(!t.field(QStringLiteral("RESTR_BMIN")).asBoolean());
        QCOMPARE(script.texts(), QStringList());
    }

    // The category's defaults become exactly the rows marked "Подр." that
    // have a value.
    void storeDefaults()
    {
        DialogScript script;
        PanelsFixture p;
        const qint32 yield = p.fx.param("НАД");
        const qint32 other = p.fx.param("ДР");
        // An old default of the category for "ДР". That parameter will not be marked, so
        // StoreDefaults has to remove this row and not merely add new ones.
        p.fx.db().add(p.fx.dm().NParamTable, {{"NPARAM_ACODE", ComposeFixture::Animal},
                                              {"NPARAM_PCODE", other},
                                              {"NPARAM_ORDER", 1},
                                              {"NPARAM_STOIN", 3.0}});
        // Comes after the parameters and the old default are entered, so that the ration is built
        // with them.
        p.build({});
        RationSession &s = p.s();
        RationParamsPanel params(p.compose());
        for (qint32 code : {p.lw, yield}) {
            QVERIFY(s.DParamTable.locate(QStringLiteral("DPARAM_PCODE"), code));
            // The mark at the start may be on or off. It is first brought to off and then switched
            // on, so both parameters end up marked in either case.
            if (s.DParamTable.field(QStringLiteral("DPARAM_DEFAULT")).asBoolean())
                params.ToggleDefault();
            params.ToggleDefault();
        }
        QVERIFY(s.DParamTable.locate(QStringLiteral("DPARAM_PCODE"), other));
        if (s.DParamTable.field(QStringLiteral("DPARAM_DEFAULT")).asBoolean())
            params.ToggleDefault();
        // НАД is marked but has no value
        QVERIFY(s.DParamTable.locate(QStringLiteral("DPARAM_PCODE"), yield));
        // Leaves "НАД" marked but empty, the case that must not be stored.
        params.SetValue(QVariant());
        params.StoreDefaults(ComposeFixture::Animal);
        const auto db = p.fx.dm().database();
        // Reads the stored rows with its own statement from the database and not through the
        // table, so the result does not depend on a filter or cursor of NParamTable.
        db::Statement q(db.get(), QStringLiteral("SELECT NPARAM_PCODE, NPARAM_STOIN FROM DNPARAM "
                                                 "WHERE NPARAM_ACODE = ?"));
        q.bind(1, ComposeFixture::Animal);
        QVERIFY(q.step());
        QCOMPARE(qint32(q.int64(0)), p.lw);
        QCOMPARE(q.value(1).toDouble(), 600.0);
        // A second row would be either the old default of "ДР" or the empty "НАД"; neither may be
        // there.
        QVERIFY(!q.step());
        // StoreDefaults must leave the table closed when it is done.
        QVERIFY(!p.fx.dm().NParamTable.active());
    }

    // Cut row 2, paste on row 5: 1, 3, 4, 2, 5, with no post seen by the
    // table's handlers and no recalculation.
    void moveParameterRows()
    {
        DialogScript script;
        PanelsFixture p;
        // Four more parameters beside the live weight make the five rows of this test.
        for (const char *o : {"П1", "П2", "П3", "П4"})
            p.fx.param(QString::fromUtf8(o));
        p.build({});
        RationSession &s = p.s();
        RationParamsPanel params(p.compose());
        int locks = 0, unlocks = 0;
        params.lock = [&] { ++locks; };
        params.unlock = [&] { ++unlocks; };
        db::Table &t = s.DParamTable;
        QCOMPARE(t.recordCount(), 5);
        // The codes in their first order. The expected result is written with these positions, so
        // it does not depend on the codes the fixture hands out.
        const QList<int> before = p.fx.column(t, "DPARAM_PCODE");
        int handlerRuns = 0;
        // The handler already on the table is kept and called from the new one, so the count does
        // not change how the table behaves.
        const auto panelPost = t.afterPost;
        t.afterPost = [&](db::Table &tt) {
            ++handlerRuns;
            panelPost(tt);
        };
        t.beforeEdit = [&](db::Table &) { ++handlerRuns; };
        CutPasteGrid grid;
        grid.table = &t;
        t.first();
        t.next();
        // Cut does not move anything yet: it remembers the code of the second row and locks. The
        // lock lasts until Paste, so the two calls form one step with one lock and one unlock.
        QVERIFY(params.Cut(grid));
        QCOMPARE(params.ParamCutCode, before.at(1));
        QCOMPARE(locks, 1);
        t.last();
        // The cut row goes in front of the row that is current. On row 5 it therefore becomes the
        // fourth and not the last.
        params.Paste(grid);
        QCOMPARE(p.fx.column(t, "DPARAM_PCODE"),
                 (QList<int>{before[0], before[2], before[3], before[1], before[4]}));
        // The numbers are given anew from 1 without a gap, although just one row was moved.
        QCOMPARE(p.fx.column(t, "DPARAM_ORDER"), (QList<int>{1, 2, 3, 4, 5}));
        // The rows are rewritten with the handlers kept out; otherwise each changed number would
        // count as an edit by the user and could start a recalculation.
        QCOMPARE(handlerRuns, 0);
        QCOMPARE(unlocks, 1);
        // -1 means that no row is waiting to be pasted.
        QCOMPARE(params.ParamCutCode, -1);
        QVERIFY(s.DjbChanged);
        t.beforeEdit = nullptr;
    }
    // A parameter the catalogue added comes in as the last row without value;
    // when that write fails nothing is added and every table of the ration
    // has its controls, its filter, its calculation and its row back.
    void afterParamCatalogue_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("written") << false;
        QTest::newRow("refused") << true;
    }
    void afterParamCatalogue()
    {
        QFETCH(bool, fails);
        DialogScript script;
        PanelsFixture p;
        p.build({});
        RationSession &s = p.s();
        db::Table &a = s.RADpndTable;
        // One lower limit for the first indicator; the end of the test counts on exactly this row
        // when it checks the filter.
        a.setFilter(QStringLiteral("RADPND_DCODE='%1'").arg(p.a));
        a.append();
        a.field(QStringLiteral("RADPND_DCODE")).setValue(p.a);
        a.field(QStringLiteral("RADPND_OCODE")).setValue(0);
        a.field(QStringLiteral("RADPND_MINMAX")).setValue(true);
        a.field(QStringLiteral("RADPND_ORDER")).setValue(1);
        a.field(QStringLiteral("RADPND_MKOEF")).setValue(QStringLiteral("ЖМ/100"));
        a.post();
        a.setFilter(QString());
        // Entered after the ration is built, so the catalogue knows this parameter and the
        // ration's own table does not have it yet.
        const qint32 milk = p.fx.param(QStringLiteral("НАД"));
        db::Table &t = s.DParamTable;
        QVERIFY(t.locate(QStringLiteral("DPARAM_PCODE"), p.lw));
        // The second indicator is made current, so that a cursor simply left on the first row
        // would be noticed afterwards.
        p.at(p.b);
        if (fails)
            t.beforePost = [](db::Table &) { throw db::Abort(); };
        // Puts the present parameters in place as the old ones for the comparison; the call has to
        // empty this shared list again, even when it fails.
        OldFormulaParams = FormulaParams;
        t.disableControls(); // as the window does for the catalogue
        bool thrown = false;
        try {
            RationParamsPanel(p.compose()).AfterParamCatalogue(false, p.lw);
        } catch (const db::Abort &) {
            thrown = true;
        }
        t.beforePost = nullptr;
        // The abort must reach the caller after the state is restored and not be swallowed on the
        // way.
        QCOMPARE(thrown, fails);
        QCOMPARE(t.recordCount(), fails ? 1 : 2);
        // The live weight is current again in both cases, also when a new last row was appended
        // behind it.
        QCOMPARE(t.field(QStringLiteral("DPARAM_PCODE")).asInteger(), p.lw);
        if (!fails) {
            t.last();
            QCOMPARE(t.field(QStringLiteral("DPARAM_PCODE")).asInteger(), milk);
            QCOMPARE(t.field(QStringLiteral("DPARAM_ORDER")).asInteger(), 2);
            QVERIFY(t.field(QStringLiteral("DPARAM_STOIN")).isNull());
        }
        // This includes the disableControls made by the test itself, so the call also undoes the
        // caller's part, whether it succeeds or throws.
        for (db::Table *table : {&t, &s.RcPkztTable, &s.RestrTable, &s.RcSrvnTable})
            QVERIFY(!table->controlsDisabled());
        QCOMPARE(s.RcPkztTable.field(QStringLiteral("RCPKZT_CODE")).asInteger(), p.b);
        QVERIFY(s.RADpndTable.filtered());
        p.at(p.a);
        // The filter is checked by use: after the move to the first indicator it must let through
        // the single formula entered above.
        s.followCurrentIndicator();
        QCOMPARE(s.RADpndTable.recordCount(), 1);
        // The calculation is switched back on for the parameters, the indicators and the
        // ingredients alike. If one stayed off, later changes would leave old numbers standing.
        QVERIFY(s.ParamCalcOn);
        QCOMPARE(s.PkztCalcMode, RationSession::CalcAll);
        QCOMPARE(s.SrvnCalcMode, RationSession::CalcAll);
        QVERIFY(OldFormulaParams.isEmpty());
        QCOMPARE(script.texts(), QStringList());
    }
};

// The panels run here without a window, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestPanels)
#include "test_panels.moc"
