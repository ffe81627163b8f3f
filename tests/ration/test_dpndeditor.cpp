// The dependency editor of the open ration without a window: what "ДА"
// writes into the terms and the indicator's marks, the refusals, and the
// loop check over terms that already hold a loop.

#include <QTest>

#include "PanelsFixture.h"
#include "ration/RationDpnd.h"

class TestDpndEditor : public QObject {
    Q_OBJECT
private slots:
    // Saving an empty minimum clears "- %", its flag and the balancing mark;
    // without a maximum formula the "+ %" side goes too.
    void emptyMinimumClearsTolerances()
    {
        DialogScript script;
        PanelsFixture p;
        p.build({{0, 0, true, "5"}}); // replaced below
        p.at(p.a);
        db::Table &pk = p.s().RcPkztTable;
        pk.edit();
        pk.field(QStringLiteral("RCPKZT_MINUS")).setValue(5.0);
        pk.field(QStringLiteral("RCPKZT_YESMINUS")).setValue(true);
        pk.field(QStringLiteral("RCPKZT_PLUS")).setValue(7.0);
        pk.field(QStringLiteral("RCPKZT_YESPLUS")).setValue(true);
        pk.field(QStringLiteral("RCPKZT_BALMIN")).setValue(true);
        pk.field(QStringLiteral("RCPKZT_BALMAX")).setValue(true);
        pk.post();
        RationDpndEditor e(p.compose());
        int locks = 0, unlocks = 0;
        e.lock = [&] { ++locks; };
        e.unlock = [&] { ++unlocks; };
        QVERIFY(e.OpenDpndEditor(1));
        QVERIFY(e.Save());
        QCOMPARE(locks, 1);
        QCOMPARE(unlocks, 1);
        QVERIFY(p.fx.pkzt(p.a, "RCPKZT_MINUS").isNull());
        QVERIFY(!p.fx.pkzt(p.a, "RCPKZT_YESMINUS").toBool());
        QVERIFY(!p.fx.pkzt(p.a, "RCPKZT_BALMIN").toBool());
        QVERIFY(p.fx.pkzt(p.a, "RCPKZT_PLUS").isNull());
        QVERIFY(!p.fx.pkzt(p.a, "RCPKZT_BALMAX").toBool());
        QVERIFY(p.s().DjbChanged);
        QCOMPARE(script.texts(), QStringList());
    }

    // A first minimum formula: "- %" becomes 0 and the minimum is balanced;
    // the new term reaches the ration's terms and the limit is computed.
    void firstMinimumSetsToleranceAndMark()
    {
        DialogScript script;
        PanelsFixture p;
        p.build({});
        p.at(p.a);
        RationDpndEditor e(p.compose());
        QVERIFY(e.OpenDpndEditor(1));
        QVERIFY(e.LDpndUp.startsWith(QStringLiteral("Зависимост на минимума на КАЛЦИЙ [")));
        QCOMPARE(e.LDpnd, QStringLiteral("Ca = "));
        QVERIFY(e.AddFreeTerm());
        QVERIFY(!e.freeTermAllowed());
        QVERIFY(e.SetCoefficient(QStringLiteral("ЖМ/100")));
        QCOMPARE(e.terms().field(QStringLiteral("LDPND_CalcKOEF")).asFloat(), 6.0);
        QVERIFY(e.Save());
        QCOMPARE(p.fx.pkzt(p.a, "RCPKZT_MINUS").toDouble(), 0.0);
        QVERIFY(p.fx.pkzt(p.a, "RCPKZT_BALMIN").toBool());
        QCOMPARE(p.fx.pkzt(p.a, "RCPKZT_CalcFMIN").toString(), QStringLiteral("ЖМ/100"));
        QCOMPARE(p.fx.pkzt(p.a, "RCPKZT_CalcMIN").toDouble(), 6.0);
        QCOMPARE(script.texts(), QStringList());
    }

    // Refusals: a blank coefficient, a coefficient that does not parse, a
    // formula that would pass 240 characters; the editor stays open.
    void refusals()
    {
        DialogScript script;
        PanelsFixture p;
        p.build({});
        p.at(p.a);
        RationDpndEditor e(p.compose());
        QVERIFY(e.OpenDpndEditor(1));
        QVERIFY(e.AddDefining(p.b));
        // blanks are stored as empty, and "ДА" then asks for the coefficient
        QVERIFY(e.SetCoefficient(QStringLiteral("   ")));
        QVERIFY(e.terms().field(QStringLiteral("LDPND_SKOEF")).isNull());
        script.ok();
        QVERIFY(!e.Save());
        QCOMPARE(script.texts(), QStringList{RationDpndEditor::fillCoefficients()});
        QVERIFY(e.isOpen());
        // a syntax error keeps the row in edit
        script.ok();
        QVERIFY(!e.SetCoefficient(QStringLiteral("2*")));
        QCOMPARE(script.texts().size(), 1);
        QVERIFY(e.terms().state() == db::Table::State::Edit);
        script.ok();
        QVERIFY(!e.Save());
        QCOMPARE(script.texts(), QStringList{RationDpndEditor::postOrCancel()});
        e.terms().cancel();
        // too long: the former coefficient comes back
        QVERIFY(e.SetCoefficient(QStringLiteral("2")));
        script.ok();
        QVERIFY(e.SetCoefficient(QString(QStringLiteral("1+")).repeated(120) + QLatin1Char('1')));
        QCOMPARE(script.texts(), QStringList{RationDpndEditor::tooLong()});
        QCOMPARE(e.terms().field(QStringLiteral("LDPND_SKOEF")).asString(), QStringLiteral("2"));
        QCOMPARE(e.LForm, QStringLiteral("2*P"));
        // adding a term to a formula already near the limit
        e.LForm = QString(239, QLatin1Char('x'));
        script.ok();
        QVERIFY(!e.AddDefining(p.c));
        QCOMPARE(script.texts(), QStringList{RationDpndEditor::tooLong()});
        e.Cancel();
        QVERIFY(!e.isOpen());
        QCOMPARE(p.s().LDpndTable.active(), false);
    }

    // A depending on B is refused while B depends on A; a loop already in
    // the stored terms (B -> C -> D -> B) ends the walk.
    void loopsAreRefused()
    {
        DialogScript script;
        PanelsFixture q;
        q.build({});
        // terms written straight into the working table
        auto term = [&](qint32 dc, qint32 oc) {
            db::Table &t = q.s().RADpndTable;
            t.setFilter(QStringLiteral("RADPND_DCODE='%1'").arg(dc));
            t.append();
            t.field(QStringLiteral("RADPND_DCODE")).setValue(dc);
            t.field(QStringLiteral("RADPND_OCODE")).setValue(oc);
            t.field(QStringLiteral("RADPND_MINMAX")).setValue(false);
            t.field(QStringLiteral("RADPND_ORDER")).setValue(1);
            t.field(QStringLiteral("RADPND_MKOEF")).setValue(QStringLiteral("1"));
            t.post();
            t.setFilter(QString());
        };
        // B -> C -> D -> B, and D on A
        term(q.b, q.c);
        term(q.c, q.d);
        term(q.d, q.b);
        term(q.d, q.a);
        QVERIFY(DependsOn(q.b, q.a));
        QVERIFY(DependsOn(q.d, q.c));
        QVERIFY(!DependsOn(q.b, q.fx.suho));
        q.at(q.a);
        RationDpndEditor e(q.compose());
        QVERIFY(e.OpenDpndEditor(1));
        QVERIFY(!e.listAccepts(q.a));
        QVERIFY(e.listAccepts(q.b));
        script.ok();
        QVERIFY(!e.AddDefining(q.b));
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("КАЛЦИЙ не може да зависи от ФОСФОР защото е налице "
                                            "обратната зависимост!")});
        e.Cancel();
        // The dry matter may depend on B: the walk from B goes round the
        // stored loop and ends.
        q.at(q.fx.suho);
        QVERIFY(e.OpenDpndEditor(0));
        QVERIFY(e.AddDefining(q.b));
        QVERIFY(!e.listAccepts(q.b));
        e.Cancel();
        QCOMPARE(script.texts(), QStringList());
    }

    // Deleting the second of three terms renumbers the third to 2.
    void deleteRenumbers()
    {
        DialogScript script;
        PanelsFixture p;
        p.build({{0, 0, true, "1"}});
        p.at(p.a);
        RationDpndEditor e(p.compose());
        QVERIFY(e.OpenDpndEditor(1));
        QVERIFY(e.AddDefining(p.b));
        QVERIFY(e.AddDefining(p.c));
        QVERIFY(e.AddDefining(p.d));
        db::Table &t = e.terms();
        QVERIFY(t.locate(QStringLiteral("LDPND_CODE"), p.c));
        script.answer(Dialogs::Answer::Yes);
        QVERIFY(e.DeleteTerm());
        QCOMPARE(p.fx.column(t, "LDPND_ORDER"), (QList<int>{1, 2}));
        QCOMPARE(p.fx.column(t, "LDPND_CODE"), (QList<int>{p.b, p.d}));
        QVERIFY(e.listAccepts(p.c));
        e.Cancel();
    }
};

QTEST_GUILESS_MAIN(TestDpndEditor)
#include "test_dpndeditor.moc"
