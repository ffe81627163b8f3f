// The indicator chooser without a window: what the lists offer, an indicator
// added with or without its norm, and the choice of the reference indicator.

#include <QTest>

#include "PanelsFixture.h"
#include "ration/RationChooser.h"
#include "ration/RationDpnd.h"

namespace {

void normRow(ComposeFixture &fx, qint32 pc, QVariantMap more)
{
    const QString n = QStringLiteral("NPKALL_");
    more.insert(n + "ACODE", ComposeFixture::Animal);
    more.insert(n + "PCODE", pc);
    more.insert(n + "ORDER", pc);
    fx.db().add(fx.dm().NPkAllTable, more);
}

void normTerm(ComposeFixture &fx, qint32 dc, qint32 oc, bool min, const QString &coef)
{
    const QString d = QStringLiteral("NDPND_");
    fx.db().add(fx.dm().NDpndTable, {{d + "ACODE", ComposeFixture::Animal},
                                     {d + "DCODE", dc},
                                     {d + "OCODE", oc},
                                     {d + "ORDER", 1},
                                     {d + "MINMAX", min},
                                     {d + "DDIM", 2},
                                     {d + "ODIM", oc ? 2 : 0},
                                     {d + "MKOEF", ComposeFixture::stored(coef)}});
}

} // namespace

class TestChooser : public QObject {
    Q_OBJECT
private slots:
    // Without a norm row the indicator comes in bare: the catalogue's amount
    // measure and precision, no limits, not balanced; it leaves the list.
    void withoutNorm()
    {
        DialogScript script;
        PanelsFixture p;
        p.build({});
        const qint32 k = p.fx.indicator("КАЛИЙ", "K", 2, 2);
        RationChooser ch(p.compose());
        QVERIFY(ch.accepts(RationChooser::Adding, k));
        QVERIFY(!ch.accepts(RationChooser::Adding, p.a));
        QVERIFY(ch.AddObservedIndicator(ComposeFixture::Animal, k));
        QVERIFY(!ch.accepts(RationChooser::Adding, k));
        QVERIFY(!ch.AddObservedIndicator(ComposeFixture::Animal, k));
        QCOMPARE(p.fx.pkzt(k, "RCPKZT_ORDER").toInt(), 6);
        QCOMPARE(p.fx.pkzt(k, "RCPKZT_PREC").toInt(), 2);
        QVERIFY(p.fx.pkzt(k, "RCPKZT_MINUS").isNull());
        QVERIFY(p.fx.pkzt(k, "RCPKZT_CalcMIN").isNull());
        QVERIFY(!p.fx.pkzt(k, "RCPKZT_BALMIN").toBool());
        QVERIFY(!p.fx.pkzt(k, "RCPKZT_BALMAX").toBool());
        QVERIFY(p.fx.pkzt(k, "RCPKZT_PRINT").toBool());
        QVERIFY(p.s().DjbChanged);
        QCOMPARE(script.texts(), QStringList());
    }

    // With a norm row and its formula: the limits and the term come in, the
    // minimum is balanced; a norm term on B is left out while B already
    // depends on the new indicator.
    void withNormAndTerms()
    {
        DialogScript script;
        PanelsFixture q;
        q.build({});
        const qint32 kk = q.fx.indicator("КАЛИЙ", "K", 2, 2);
        normRow(q.fx, kk, {{"NPKALL_DIM", 2}, {"NPKALL_PREC", 1}, {"NPKALL_MINUS", 5.0}});
        normTerm(q.fx, kk, 0, true, QStringLiteral("Жм/50"));
        normTerm(q.fx, kk, q.b, false, QStringLiteral("2"));
        // B depends on K already
        db::Table &a = q.s().RADpndTable;
        a.setFilter(QStringLiteral("RADPND_DCODE='%1'").arg(q.b));
        a.append();
        a.field(QStringLiteral("RADPND_DCODE")).setValue(q.b);
        a.field(QStringLiteral("RADPND_OCODE")).setValue(kk);
        a.field(QStringLiteral("RADPND_MINMAX")).setValue(true);
        a.field(QStringLiteral("RADPND_ORDER")).setValue(1);
        a.field(QStringLiteral("RADPND_MKOEF")).setValue(QStringLiteral("1"));
        a.post();
        a.setFilter(QString());
        RationChooser ch(q.compose());
        QVERIFY(ch.AddObservedIndicator(ComposeFixture::Animal, kk));
        QCOMPARE(q.fx.pkzt(kk, "RCPKZT_PREC").toInt(), 1);
        QCOMPARE(q.fx.pkzt(kk, "RCPKZT_MINUS").toDouble(), 5.0);
        QCOMPARE(q.fx.pkzt(kk, "RCPKZT_CalcFMIN").toString(), QStringLiteral("Жм/50"));
        QCOMPARE(q.fx.pkzt(kk, "RCPKZT_CalcMIN").toDouble(), 12.0);
        QCOMPARE(q.fx.pkzt(kk, "RCPKZT_CalcFMAX").toString(), QString());
        QVERIFY(q.fx.pkzt(kk, "RCPKZT_BALMIN").toBool());
        QVERIFY(!q.fx.pkzt(kk, "RCPKZT_BALMAX").toBool());
        QVERIFY(!DependsOn(kk, q.b));
        QCOMPARE(script.texts(), QStringList());
    }

    // A concentrate's indicator takes the norm's precision plus one, and 1
    // where that gives 0; its limits are the norm's shares.
    void concentratePrecision_data()
    {
        QTest::addColumn<int>("normPrec");
        QTest::addColumn<int>("prec");
        QTest::newRow("-1 gives 1") << -1 << 1;
        QTest::newRow("2 gives 3") << 2 << 3;
        QTest::newRow("0 gives 1") << 0 << 1;
    }
    void concentratePrecision()
    {
        QFETCH(int, normPrec);
        QFETCH(int, prec);
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(3);
        fx.open(RationSession::Concentrate, 0);
        const qint32 k = fx.indicator("КАЛИЙ", "K", 2, 2);
        normRow(fx, k, {{"NPKALL_DIM", 2}, {"NPKALL_PREC", normPrec}, {"NPKALL_KMIN", 0.2}});
        RationChooser ch(fx.compose());
        QVERIFY(ch.AddObservedIndicator(ComposeFixture::Animal, k));
        QCOMPARE(fx.pkzt(k, "RCPKZT_PREC").toInt(), prec);
        QCOMPARE(fx.pkzt(k, "RCPKZT_KMIN").toDouble(), 0.2);
        QVERIFY(fx.pkzt(k, "RCPKZT_KMAX").isNull());
        QVERIFY(fx.pkzt(k, "RCPKZT_BALMIN").toBool());
        QVERIFY(!fx.pkzt(k, "RCPKZT_BALMAX").toBool());
    }

    // The reference list: indicators of the ration but the current one and
    // its present reference; the dry matter (the default) clears the field.
    void reference()
    {
        DialogScript script;
        PanelsFixture p;
        p.build({});
        p.at(p.a);
        RationChooser ch(p.compose());
        QVERIFY(!ch.accepts(RationChooser::Reference, p.a));
        QVERIFY(!ch.accepts(RationChooser::Reference, p.fx.suho));
        QVERIFY(ch.accepts(RationChooser::Reference, p.b));
        const qint32 outside = p.fx.indicator("КАЛИЙ", "K", 2, 2);
        QVERIFY(!ch.accepts(RationChooser::Reference, outside));
        QVERIFY(ch.ChooseReference(p.b));
        QCOMPARE(p.fx.pkzt(p.a, "RCPKZT_TOWARD").toInt(), p.b);
        p.at(p.a);
        QVERIFY(!ch.accepts(RationChooser::Reference, p.b));
        QVERIFY(ch.accepts(RationChooser::Reference, p.fx.suho));
        QVERIFY(ch.ChooseReference(p.fx.suho));
        QVERIFY(p.fx.pkzt(p.a, "RCPKZT_TOWARD").isNull());
        QVERIFY(p.s().DjbChanged);
    }
};

QTEST_GUILESS_MAIN(TestChooser)
#include "test_chooser.moc"
