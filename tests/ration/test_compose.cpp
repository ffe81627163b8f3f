// Composing a ration without a window: loading stored rations of each kind,
// new rations from the norms, putting ingredients in, the parameter table and
// the recalculation checked against figures computed by hand.

#include <QTest>

#include "ComposeFixture.h"
#include "ration/RationMatrix.h"
#include "core/RclcHrSt.h"
#include "core/RealUtil.h"
#include "platform/db/Table.h"
#include "ration/RationMatrixRules.h"

namespace {

// Adds a header row for the test animal to the header table of the given kind and returns what the
// insert returns. The tests use it as the ration code, so the header must exist before rows made
// with rationRow can point to it.
qint32 addHeader(ComposeFixture &fx, quint8 kind)
{
    const QString p = RationSession::headerPrefix(kind);
    db::Table *t = fx.dm().tableByName(RationSession::headerTableName(kind));
    return fx.db().add(*t, {{p + "ANMCODE", ComposeFixture::Animal}, {p + "NAME", "Д"}});
}

// Completes a stored-ration row with the two columns that tie it to its ration and category. The
// map comes by value, so the caller's copy is untouched, and an RCODE or ACODE already in it would
// be overwritten.
QVariantMap rationRow(const QString &p, qint32 code, QVariantMap more)
{
    more.insert(p + "RCODE", code);
    more.insert(p + "ACODE", ComposeFixture::Animal);
    return more;
}

// The counterpart of rationRow for norms: these rows belong to a category and not to a ration, so
// only ACODE is added.
QVariantMap normRow(const QString &p, QVariantMap more)
{
    more.insert(p + "ACODE", ComposeFixture::Animal);
    return more;
}

// Has to be called after the rows that refer to the indicator are stored and before the ration is
// opened, so that the loader meets references without a target.
void removeIndicator(ComposeFixture &fx, qint32 code)
{
    // Straight from the table: the catalogue's delete cascade would take the
    // stored rows with it; here they stay behind as in an older database.
    fx.db().session().execute(
        QStringLiteral("DELETE FROM DPkzt WHERE \"PKZT_CODE ID\" = %1").arg(code));
}

} // namespace

// Each test builds its own database and session through ComposeFixture, fills the catalogue, norm
// and ration tables, opens a ration and compares the session's working tables, matrix and totals.
// DialogScript is declared before the fixture and so outlives it. An expected answer must be
// queued before the call that asks, and the recorded texts show which dialogs came up. Slots
// ending in _data supply the rows for the slot of the same name.
class TestCompose : public QObject {
    Q_OBJECT
private slots:
    // A stored full ration whose indicator left the catalogue opens without
    // it, orders closed up, without the terms that named it, and with the
    // dry-matter row it lacked appended last; a reference to an indicator
    // outside the ration is cleared.
    void storedRationDropsVanishedIndicatorsAndAddsDryMatter()
    {
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators();
        const qint32 cp = fx.indicator("СУРОВ ПРОТЕИН", "СП", 2, 0);
        const qint32 gone = fx.indicator("ИЗТРИТ", "ИЗ", 2, 0);
        const qint32 ca = fx.indicator("КАЛЦИЙ", "Ca", 2, 1);
        const qint32 code = addHeader(fx, RationSession::FullRation);
        const QString p = QStringLiteral("RPALL_");
        int order = 0;
        // The stored orders are 10, 20 and 30, so the later check for 1, 2, 3 proves renumbering
        // and not mere copying. TOWARD of ca points to the vanished indicator and must be cleared,
        // while that of cp points to itself and must survive.
        for (qint32 pc : {cp, gone, ca})
            fx.db().add(fx.dm().RPAllTable, rationRow(p, code,
                                                      {{p + "PCODE", pc},
                                                       {p + "ORDER", ++order * 10},
                                                       {p + "DIM", 2},
                                                       {p + "PREC", 0},
                                                       {p + "PRINT", true},
                                                       {p + "TOWARD", pc == ca ? gone : cp}}));
        const QString d = QStringLiteral("RDPND_");
        // OCODE names the indicator a term depends on, and 0 makes it a term without one. All four
        // terms are lower-limit ones (MINMAX true), so only the codes decide which of them stay.
        auto term = [&](qint32 dc, qint32 oc, int ord) {
            fx.db().add(fx.dm().RDpndTable, rationRow(d, code,
                                                      {{d + "DCODE", dc},
                                                       {d + "OCODE", oc},
                                                       {d + "ORDER", ord},
                                                       {d + "MINMAX", true},
                                                       {d + "MKOEF", "2"}}));
        };
        term(ca, gone, 1); // names the vanished indicator
        term(gone, cp, 2); // the vanished indicator's own formula
        term(ca, cp, 3);
        term(ca, 0, 4);
        // Only now, with rows and terms stored, does the indicator go. Removed earlier, it would
        // leave nothing for the loader to tidy.
        removeIndicator(fx, gone);

        fx.open(RationSession::FullRation, code);
        RationSession &s = fx.session();
        QCOMPARE(fx.column(s.RcPkztTable, "RCPKZT_CODE"), (QList<int>{cp, ca, fx.suho}));
        QCOMPARE(fx.column(s.RcPkztTable, "RCPKZT_ORDER"), (QList<int>{1, 2, 3}));
        // The filter is lifted so that the column lists the terms of the whole ration, and is put
        // back before the remaining checks.
        s.RADpndTable.setFiltered(false);
        // Terms 1 and 2 are gone, one for its OCODE and one for its DCODE. The survivors keep
        // their stored orders 3 and 4, unlike the indicators, whose orders are closed up.
        QCOMPARE(fx.column(s.RADpndTable, "RADPND_ORDER"), (QList<int>{3, 4}));
        s.RADpndTable.setFiltered(true);
        QVERIFY(fx.pkzt(ca, "RCPKZT_TOWARD").isNull());
        QCOMPARE(fx.pkzt(cp, "RCPKZT_TOWARD").toInt(), cp);
        // No stored row gave dry matter a measure or a precision, so both values come with the row
        // the loader appended.
        QCOMPARE(fx.pkzt(fx.suho, "RCPKZT_DIM").toInt(), 1);
        QCOMPARE(fx.pkzt(fx.suho, "RCPKZT_PREC").toInt(), 3);
        // Every catalogue indicator is a matrix column; those of the ration
        // are marked observed.
        const RationMatrix &m = *s.matrix();
        // The four columns are moisture, dry matter, cp and ca. The removed indicator has none,
        // although stored rows still named it.
        QCOMPARE(m.dataColCount(), 4);
        QCOMPARE(int(m.column(m.colOf(cp)).Mark), 0);
        // Moisture is in the catalogue but not in the ration: it gets a column with Mark -1,
        // against 0 for an observed one.
        QCOMPARE(int(m.column(m.colOf(fx.wlaga)).Mark), -1);
        // Dropping stale rows, renumbering and appending dry matter are part of loading and do not
        // count as an edit by the user.
        QVERIFY(!s.DjbChanged);
        QCOMPARE(script.texts(), QStringList());
    }

    // Stored balancing flags stay only where the limit to balance exists.
    void storedBalancingFlagsFollowTheLimits_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("minFormula");
        QTest::addColumn<bool>("maxFormula");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<bool>("kmin");
        QTest::addColumn<bool>("balMin");
        QTest::addColumn<bool>("balMax");
        QTest::newRow("full, no formula")
            << 0 << false << false << false << false << false << false;
        // The plus percentage turns the lower limit into an upper one as well, so both flags stay.
        // In the next row the same formula without it keeps only the lower flag.
        QTest::newRow("full, lower formula, + %")
            << 0 << true << false << true << false << true << true;
        QTest::newRow("full, lower formula only")
            << 0 << true << false << false << false << true << false;
        QTest::newRow("full, upper formula")
            << 0 << false << true << false << false << false << true;
        // A concentrate takes its limits from shares and not from formulas here, so a stored
        // BALMIN without KMIN has nothing to balance to and is cleared.
        QTest::newRow("concentrate, BALMIN without KMIN")
            << 2 << false << false << false << false << false << false;
        // KMIN alone keeps only the lower flag. No upper share is stored, so BALMAX goes.
        QTest::newRow("concentrate, with KMIN")
            << 2 << false << false << false << true << true << false;
    }
    // Stores one indicator with both flags set and varies only the limits around it, so that any
    // cleared flag is the loader's doing.
    void storedBalancingFlagsFollowTheLimits()
    {
        QFETCH(int, kind);
        QFETCH(bool, minFormula);
        QFETCH(bool, maxFormula);
        QFETCH(bool, plus);
        QFETCH(bool, kmin);
        QFETCH(bool, balMin);
        QFETCH(bool, balMax);
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators();
        const qint32 ca = fx.indicator("КАЛЦИЙ", "Ca", 2, 1);
        const qint32 code = addHeader(fx, quint8(kind));
        // Indicator rows of a concentrate live in another table with another prefix than those of
        // a full ration. The data use only kinds 0 and 2, so two branches suffice.
        const QString p = kind == 2 ? QStringLiteral("KPALL_") : QStringLiteral("RPALL_");
        QVariantMap row{{p + "PCODE", ca}, {p + "ORDER", 1},     {p + "DIM", 2},
                        {p + "PREC", 1},   {p + "BALMIN", true}, {p + "BALMAX", true}};
        // PLUS and KMIN are inserted only when wanted, which leaves the field without a value
        // otherwise. A stored zero would be a different case from a missing limit.
        if (plus)
            row.insert(p + "PLUS", 10.0);
        if (kmin)
            row.insert(p + "KMIN", 0.005);
        fx.db().add(kind == 2 ? fx.dm().KPAllTable : fx.dm().RPAllTable, rationRow(p, code, row));
        const QString d = QStringLiteral("RDPND_");
        // The first pass writes the lower-limit formula (MINMAX true, order 1), the second the
        // upper one (MINMAX false, order 2). OCODE 0 makes each a plain constant of 5 that needs
        // no other indicator.
        for (bool side : {true, false}) {
            if (side ? minFormula : maxFormula)
                fx.db().add(fx.dm().RDpndTable, rationRow(d, code,
                                                          {{d + "DCODE", ca},
                                                           {d + "OCODE", 0},
                                                           {d + "ORDER", side ? 1 : 2},
                                                           {d + "MINMAX", side},
                                                           {d + "MKOEF", "5"}}));
        }
        fx.open(quint8(kind), code);
        QCOMPARE(fx.pkzt(ca, "RCPKZT_BALMIN").toBool(), balMin);
        QCOMPARE(fx.pkzt(ca, "RCPKZT_BALMAX").toBool(), balMax);
    }

    // The measure of a stored row stays its own unless it is of another kind
    // than the catalogue's; then the catalogue's wins after a warning.
    void storedMeasureKindMismatch()
    {
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators();
        // The catalogue has measure 7 and the stored row below has 2, which is of another kind, so
        // the row must end with the catalogue's measure and precision. The name is in small
        // letters because the warning is expected to show it in capitals.
        const qint32 nel = fx.indicator("нетна енергия", "НЕЛ", 7, 2);
        // Measures 1 and 2 differ but are of the same kind, a percentage and grams per kg, so this
        // row keeps its stored 2 and precision 0 without a warning.
        const qint32 cp = fx.indicator("протеин", "СП", 1, 1);
        const qint32 code = addHeader(fx, RationSession::FullRation);
        const QString p = QStringLiteral("RPALL_");
        fx.db().add(
            fx.dm().RPAllTable,
            rationRow(p, code,
                      {{p + "PCODE", nel}, {p + "ORDER", 1}, {p + "DIM", 2}, {p + "PREC", 0}}));
        fx.db().add(
            fx.dm().RPAllTable,
            rationRow(p, code,
                      {{p + "PCODE", cp}, {p + "ORDER", 2}, {p + "DIM", 2}, {p + "PREC", 0}}));
        // The warning appears while the ration loads, so its answer has to be waiting before open
        // is called.
        script.ok();
        fx.open(RationSession::FullRation, code);
        QCOMPARE(fx.pkzt(nel, "RCPKZT_DIM").toInt(), 7);
        QCOMPARE(fx.pkzt(nel, "RCPKZT_PREC").toInt(), 2);
        QCOMPARE(fx.pkzt(cp, "RCPKZT_DIM").toInt(), 2);
        QCOMPARE(fx.pkzt(cp, "RCPKZT_PREC").toInt(), 0);
        const QStringList texts = script.texts();
        // One text for two rows that differ from the catalogue: only the difference in kind is
        // reported.
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts[0].contains(QStringLiteral("НЕТНА ЕНЕРГИЯ")));
        QVERIFY(texts[0].contains(QStringLiteral("дажба =>")));
        QVERIFY(texts[0].contains(QStringLiteral("показатели =>")));
    }

    // The values of an ingredient come into the matrix per kg as fed in the
    // column's unit; the text follows the view.
    void matrixValuesFromTheCatalogue_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<double>("cpValue");
        QTest::addColumn<QString>("cpText");
        QTest::addColumn<QString>("dmText");
        // Grass has 60 % moisture, so 40 % is dry matter. Protein of 200 g per kg of dry matter
        // becomes 200 x 0.4 = 80 as fed, and the stored dry matter of 100 becomes 40.
        QTest::newRow("as fed") << 0 << 80.0 << "80"
                                << "40.0";
        // The stored number stays 80 in this view too. Only the text is divided by the dry-matter
        // share: 80 / 0.4 = 200, and 40 / 0.4 = 100.
        QTest::newRow("in the dry matter") << 1 << 80.0 << "200"
                                           << "100.0";
    }
    // Puts two ingredients straight into the matrix, one stored per kg of dry matter and one as
    // fed, and checks that both arrive on the same basis.
    void matrixValuesFromTheCatalogue()
    {
        QFETCH(int, view);
        QFETCH(double, cpValue);
        QFETCH(QString, cpText);
        QFETCH(QString, dmText);
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        const qint32 cp = fx.indicator("СУРОВ ПРОТЕИН", "СП", 2, 0);
        const qint32 fat = fx.indicator("МАЗНИНИ", "М", 1, 1);
        // Values per kg of dry matter: dry matter stored as 100, moisture 60.
        const qint32 grass = fx.ingredient("Трева", 3, 0);
        // Moisture and dry matter add up to 160 here, not 100. The values therefore refer to dry
        // matter and have to be scaled by the 40 % that moisture leaves.
        fx.value(grass, fx.wlaga, 60, 1);
        fx.value(grass, fx.suho, 100, 1);
        fx.value(grass, cp, 200, 2);
        // Values as fed, in another unit than the column's: 50 g/kg is 5 %.
        const qint32 meal = fx.ingredient("Шрот", 4, 0);
        // Here 10 and 90 make 100, so the values are already as fed and only the unit of the fat
        // value has to be converted.
        fx.value(meal, fx.wlaga, 10, 1);
        fx.value(meal, fx.suho, 90, 1);
        fx.value(meal, fat, 50, 2);
        RationHost host;
        // The view is asked for through the host. The lambda holds its own copy of the number, so
        // it does not depend on this function's variable.
        host.matrixView = [view] { return view; };
        RationCompose &c = fx.open(RationSession::FullRation, 0, host);
        // PutSrvnInRation works between openPutTables and closePutTables. One such pair serves
        // several ingredients, while DropSrvn is called elsewhere in these tests without it.
        c.openPutTables(ComposeFixture::Animal);
        for (qint32 s : {grass, meal}) {
            // Both are results of the call, declared anew for each ingredient so that a true from
            // the first cannot hide a failure of the second.
            bool placed = false, formula = false;
            c.PutSrvnInRation(0, ComposeFixture::Animal, s, true, true, true, true, true, true,
                              true, true, 0, placed, formula);
            QVERIFY(placed);
        }
        c.closePutTables();
        const RationMatrix &m = *fx.session().matrix();
        const int r = m.rowOf(grass);
        // Data rows start at 1 and follow the order of insertion, so grass is in row 1 and meal in
        // row 2.
        QCOMPARE(r, 1);
        QCOMPARE(m.rowOf(meal), 2);
        // The value is the same for both views. Code that calculates can rely on it without asking
        // how the matrix is shown.
        QCOMPARE(m.value(m.colOf(cp), r), cpValue);
        QCOMPARE(m.text(m.colOf(cp), r), cpText);
        QCOMPARE(m.value(m.colOf(fx.suho), r), 40.0);
        QCOMPARE(m.text(m.colOf(fx.suho), r), dmText);
        QCOMPARE(m.value(m.colOf(fat), m.rowOf(meal)), 5.0);
    }

    // The limits of the norms come with an ingredient; one the norms do not
    // recommend is asked about on a drop and skipped as a standard one.
    void normLimitsAndRecommendation()
    {
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        const qint32 hay = fx.ingredient("Сено", 3, 250);
        const qint32 straw = fx.ingredient("Слама", 3, 0);
        const qint32 free = fx.ingredient("Без норма", 3, 0);
        fx.value(hay, fx.suho, 80, 1);
        fx.value(hay, fx.wlaga, 20, 1);
        const QString n = QStringLiteral("NSRALL_");
        // Minimum and maximum are equal on purpose: this is what makes the drop below fill in the
        // quantity and mark it fixed.
        fx.db().add(fx.dm().NSrAllTable,
                    normRow(n, {{n + "SCODE", hay}, {n + "MIN", 2.5}, {n + "MAX", 2.5}}));
        // A stored maximum of 0 is what marks an ingredient as not recommended. It differs from
        // having no norm row at all, which the third ingredient covers.
        fx.db().add(fx.dm().NSrAllTable, normRow(n, {{n + "SCODE", straw}, {n + "MAX", 0.0}}));
        // The note lies in a table of its own, keyed by category and ingredient, and must reach
        // the ingredient's row with its line break kept.
        fx.db().add(fx.dm().NormZblTable, {{"NORMZBL_ACODE", ComposeFixture::Animal},
                                           {"NORMZBL_SCODE", hay},
                                           {"NORMZBL_NOTE", "суха\nсмес"}});
        RationCompose &c = fx.open(RationSession::FullRation, 0);
        RationSession &s = fx.session();

        QVERIFY(c.DropSrvn(ComposeFixture::Animal, hay));
        // equal limits from the norms fix the quantity
        QCOMPARE(fx.srvn(hay, "RCSRVN_KOLICH").toDouble(), 2.5);
        QCOMPARE(fx.srvn(hay, "RCSRVN_FIXED").toInt(), 1);
        QCOMPARE(fx.srvn(hay, "RCSRVN_CENA").toDouble(), 250.0);
        QCOMPARE(fx.srvn(hay, "RCSRVN_MINSU").toDouble(), 2.0); // 2.5 x 0.01 x 80
        QCOMPARE(fx.srvn(hay, "RCSRVN_NOTE").toString(), QStringLiteral("суха\nсмес"));
        QVERIFY(s.DjbChanged);
        // The total already includes the 2.5 kg although QuantityChanged was not called: a
        // successful drop recalculates by itself.
        QCOMPARE(s.DjbTotalKol, 2.5);
        QVERIFY(c.srvnInRation(hay));

        // Cleared so that the check after the refused drop can tell whether the refusal itself
        // touched the ration.
        s.DjbChanged = false;
        script.no();
        QVERIFY(!c.DropSrvn(ComposeFixture::Animal, straw));
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Суровината СЛАМА\nне е препоръчителна за "
                                            "категорията.\n\nЩе я включвате ли в дажбата?")});
        QVERIFY(!c.srvnInRation(straw));
        // A refusal must leave neither a table record nor a matrix row. rowOf answers -1 for an
        // ingredient that has no row.
        QCOMPARE(s.matrix()->rowOf(straw), -1);
        QVERIFY(!s.DjbChanged);

        // Without a norm row: its price, no limits, no question.
        QVERIFY(c.DropSrvn(ComposeFixture::Animal, free));
        // Missing limits stay null. A 0 here would read as the "not recommended" maximum.
        QVERIFY(fx.srvn(free, "RCSRVN_MAX").isNull());
        QCOMPARE(s.RcSrvnTable.recordCount(), 2);
        // Only hay and the ingredient without a norm are in. Their orders are 1 and 2, so the
        // refused straw used up no number.
        QCOMPARE(fx.column(s.RcSrvnTable, "RCSRVN_ORDER"), (QList<int>{1, 2}));
    }

    // A base ration or concentrate refuses a composite ingredient.
    void compositeRefusedInBaseRation()
    {
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        // The second argument, 2, makes this a composite ingredient, which is what the drop has to
        // recognise.
        const qint32 conc = fx.ingredient("Готов концентрат", 2, 0);
        RationCompose &c = fx.open(RationSession::BaseRation, 0);
        // The refusal is a message to acknowledge and not a question, so there is no answer with
        // which the drop could go through.
        script.ok();
        QVERIFY(!c.DropSrvn(ComposeFixture::Animal, conc));
        QCOMPARE(script.texts(), QStringList{ComposeTexts::compositeRefused()});
        QCOMPARE(fx.session().RcSrvnTable.recordCount(), 0);
    }

    // A new concentrate shows every norm precision one decimal finer.
    void concentratePrecision_data()
    {
        QTest::addColumn<int>("norm");
        QTest::addColumn<int>("shown");
        // One is added to the norm's precision, but 0 is skipped: -1 gives 1 and not 0, the same
        // as a norm of 0. Further down, -2 gives -1, and above zero 2 gives 3.
        QTest::newRow("-1") << -1 << 1;
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("2") << 2 << 3;
        QTest::newRow("-2") << -2 << -1;
    }
    // Opens a new concentrate from a single norm row and reads back the indicator row made from
    // it.
    void concentratePrecision()
    {
        QFETCH(int, norm);
        QFETCH(int, shown);
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        const qint32 ca = fx.indicator("КАЛЦИЙ", "Ca", 2, 1);
        const QString n = QStringLiteral("NPKALL_");
        fx.db().add(fx.dm().NPkAllTable, normRow(n, {{n + "PCODE", ca},
                                                     {n + "ORDER", 1},
                                                     {n + "DIM", 2},
                                                     {n + "PREC", norm},
                                                     {n + "KNC", true},
                                                     {n + "KMIN", 0.004}}));
        fx.open(RationSession::Concentrate, 0);
        QCOMPARE(fx.pkzt(ca, "RCPKZT_PREC").toInt(), shown);
        // The changed precision governs display only: the limit share 0.004 is carried over
        // unrounded, even where the precision is -1.
        QCOMPARE(fx.pkzt(ca, "RCPKZT_KMIN").toDouble(), 0.004);
        // The norm row has KNC set and a KMIN but no KMAX, so only the lower side has a limit to
        // balance to.
        QVERIFY(fx.pkzt(ca, "RCPKZT_BALMIN").toBool());
        QVERIFY(!fx.pkzt(ca, "RCPKZT_BALMAX").toBool());
        // A new concentrate gets no dry-matter row of its own.
        QCOMPARE(fx.session().RcPkztTable.recordCount(), 1);
    }

    // Which norm indicators come in and which are balanced, by kind.
    void normBalancingFlags_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("osn");
        QTest::addColumn<bool>("knc");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("balanced");
        // For a full ration OSN and KNC together count as much as FULL. OSN alone brings the
        // indicator in without balancing it, and even a row with no flag is taken.
        QTest::newRow("full: OSN and KNC") << 0 << false << true << true << true << true;
        QTest::newRow("full: OSN alone") << 0 << false << true << false << true << false;
        QTest::newRow("full: FULL") << 0 << true << false << false << true << true;
        QTest::newRow("full: no flag") << 0 << false << false << false << true << false;
        // A base ration looks at OSN: FULL alone, as in the next row, brings the indicator in but
        // leaves it unbalanced.
        QTest::newRow("base: OSN") << 1 << false << true << false << true << true;
        QTest::newRow("base: FULL alone") << 1 << true << false << false << true << false;
        // A concentrate is the one kind here that leaves an unflagged indicator out. The balanced
        // column has no meaning in this row, as there is no indicator to read it from.
        QTest::newRow("concentrate: no flag") << 2 << false << false << false << false << false;
    }
    // Stores one norm row with the chosen flags, opens a new ration of the kind and reads whether
    // the indicator came in and whether its lower limit is balanced.
    void normBalancingFlags()
    {
        QFETCH(int, kind);
        QFETCH(bool, full);
        QFETCH(bool, osn);
        QFETCH(bool, knc);
        QFETCH(bool, taken);
        QFETCH(bool, balanced);
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        const qint32 ca = fx.indicator("КАЛЦИЙ", "Ca", 2, 1);
        const QString n = QStringLiteral("NPKALL_");
        fx.db().add(fx.dm().NPkAllTable, normRow(n, {{n + "PCODE", ca},
                                                     {n + "ORDER", 1},
                                                     {n + "DIM", 2},
                                                     {n + "PREC", 1},
                                                     {n + "FULL", full},
                                                     {n + "OSN", osn},
                                                     {n + "KNC", knc}}));
        // a lower-limit formula, so that the loader keeps a set flag
        const QString d = QStringLiteral("NDPND_");
        fx.db().add(fx.dm().NDpndTable, normRow(d, {{d + "DCODE", ca},
                                                    {d + "OCODE", 0},
                                                    {d + "ORDER", 1},
                                                    {d + "MINMAX", true},
                                                    {d + "MKOEF", "5"}}));
        fx.open(quint8(kind), 0);
        // The fixture answers with the text "<no row>" when the indicator is missing, which tells
        // that case apart from a flag that is merely false or null.
        QCOMPARE(fx.pkzt(ca, "RCPKZT_BALMIN").toString() != QStringLiteral("<no row>"), taken);
        if (taken)
            QCOMPARE(fx.pkzt(ca, "RCPKZT_BALMIN").toBool(), balanced);
    }

    // The tolerance of dry matter starts active; every other "- %" not.
    void newRationTolerancesAndDryMatterLimits()
    {
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        const qint32 ca = fx.indicator("КАЛЦИЙ", "Ca", 2, 1);
        const qint32 lw = fx.param("ЖМ");
        const QString n = QStringLiteral("NPKALL_");
        // Both rows carry the same tolerance and flags, so a difference in YESMINUS can come only
        // from the indicator itself. The code serves as the order just to keep the two orders
        // distinct.
        for (qint32 pc : {fx.suho, ca})
            fx.db().add(fx.dm().NPkAllTable, normRow(n, {{n + "PCODE", pc},
                                                         {n + "ORDER", pc},
                                                         {n + "DIM", 1},
                                                         {n + "PREC", 1},
                                                         {n + "MINUS", 5.0},
                                                         {n + "FULL", true}}));
        const QString m = QStringLiteral("NSUMALL_");
        // Only an upper formula for kind 3 is stored, with no balancing flag, so the checks below
        // show what the loader adds on its own.
        fx.db().add(
            fx.dm().NSumAllTable,
            normRow(m, {{m + "VIDCODE", 3}, {m + "FMAX", ComposeFixture::stored("ЖМ/50")}}));
        fx.db().add(fx.dm().NParamTable,
                    normRow(QStringLiteral("NPARAM_"),
                            {{"NPARAM_PCODE", lw}, {"NPARAM_ORDER", 1}, {"NPARAM_STOIN", 600.0}}));
        fx.open(RationSession::FullRation, 0);
        QVERIFY(fx.pkzt(fx.suho, "RCPKZT_YESMINUS").toBool());
        QVERIFY(!fx.pkzt(ca, "RCPKZT_YESMINUS").toBool());
        RationSession &s = fx.session();
        // Both kinds, 3 and 4, get a limit row although the norms hold one for 3 only.
        QCOMPARE(fx.column(s.RestrTable, "RESTR_CODE"), (QList<int>{3, 4}));
        s.RestrTable.first();
        QVERIFY(s.RestrTable.field(QStringLiteral("RESTR_FMIN")).isNull());
        QVERIFY(!s.RestrTable.field(QStringLiteral("RESTR_BMIN")).asBoolean());
        // BMAX comes out true because an upper formula exists, and BMIN false because there is no
        // lower one.
        QVERIFY(s.RestrTable.field(QStringLiteral("RESTR_BMAX")).asBoolean());
        // The formula is evaluated during loading with the parameter from the norms: 600 / 50 =
        // 12.
        QCOMPARE(s.RestrTable.field(QStringLiteral("RESTR_MAX")).asFloat(), 12.0);
    }

    // The standard ingredients a new ration receives by its layout.
    void standardIngredientsByLayout_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("names");
        // With nothing ready, the nodes with images 13, 9 and 14 come in. A ready base ration
        // leaves out image 13, a ready concentrate leaves out image 9, and with both ready nothing
        // is added.
        QTest::newRow("full, none ready") << 0 << 0 << QStringList{"Б", "К", "БК", "Готова"};
        QTest::newRow("full, ready base ration") << 0 << 1 << QStringList{"К", "БК", "Готова"};
        QTest::newRow("full, ready concentrate") << 0 << 2 << QStringList{"Б", "БК", "Готова"};
        QTest::newRow("full, both ready") << 0 << 3 << QStringList{};
        // The fifth node has the same image 14 as "БК" but kind 1, a composite, so it is missing
        // both here and in the concentrate.
        QTest::newRow("base ration") << 1 << 0 << QStringList{"Б", "БК"};
        QTest::newRow("concentrate") << 2 << 0 << QStringList{"К", "БК"};
    }
    // Builds a small ingredient tree, lets the loader pick from it and compares the names in the
    // order in which they entered the ration.
    void standardIngredientsByLayout()
    {
        QFETCH(int, kind);
        QFETCH(int, layout);
        QFETCH(QStringList, names);
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        QList<RationTreeNode> nodes;
        QHash<qint32, QString> nameOf;
        // Creates the ingredient, its tree node and the code-to-name entry together, so the three
        // cannot disagree. The order of the calls is the order of the tree, which the expected
        // lists follow.
        auto add = [&](const char *name, int image, int vid) {
            const qint32 c = fx.ingredient(QString::fromUtf8(name), vid, 0);
            nodes << RationTreeNode{c, image, vid};
            nameOf.insert(c, QString::fromUtf8(name));
            return c;
        };
        // Image 2 does not count as standard, so this name is in none of the expected lists.
        add("П", 2, 3);
        add("Б", 13, 3);
        add("К", 9, 4);
        add("БК", 14, 4);
        add("Готова", 14, 1); // a stored base ration: never in a base ration
        const qint32 zero = add("Непрепоръчана", 14, 4);
        const QString n = QStringLiteral("NSRALL_");
        // Both MAX and KMAX are 0, so the ingredient counts as not recommended in a concentrate as
        // well as in the other kinds. It is passed over without a question, unlike in a drop.
        fx.db().add(fx.dm().NSrAllTable,
                    normRow(n, {{n + "SCODE", zero}, {n + "MAX", 0.0}, {n + "KMAX", 0.0}}));
        QList<qint32> marked;
        RationHost host;
        // Returns the layout as the dialog would. The data give 0 for base rations and
        // concentrates.
        host.askLayout = [layout]() -> std::optional<int> { return layout; };
        host.treeNodes = [nodes] { return nodes; };
        host.markInRation = [&](qint32 c) { marked << c; };
        fx.open(quint8(kind), 0, host);
        QStringList got;
        db::Table &t = fx.session().RcSrvnTable;
        for (t.first(); !t.eof(); t.next())
            got << nameOf.value(t.field(QStringLiteral("RCSRVN_CODE")).asInteger());
        QCOMPARE(got, names);
        QCOMPARE(marked.size(), names.size());
        // A full ration keeps the layout that was answered. The other kinds end with a fixed one,
        // 2 for a base ration and 1 for a concentrate, although the host would have answered 0.
        QCOMPARE(fx.compose().LayoutChoice, kind == 0 ? layout : (kind == 1 ? 2 : 1));
        // Table, matrix and tree marks have to agree: each standard ingredient gets one record,
        // one matrix row and one mark.
        QCOMPARE(fx.session().matrix()->dataRowCount(), names.size());
    }

    // The loading keeps matrix rows of the ration's ingredients only: a row
    // without its ingredient (left by the ration before, in the same
    // category with the same ingredients) goes, the others keep their
    // values.
    void loaderDropsMatrixRowsWithoutAnIngredient()
    {
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators();
        const qint32 x = fx.ingredient(QStringLiteral("Сено"), 3, 200.0);
        const qint32 y = fx.ingredient(QStringLiteral("Ечемик"), 4, 300.0);
        RationCompose &c = fx.open(0, 0);
        RationSession &s = fx.session();
        c.openPutTables(ComposeFixture::Animal);
        bool placed = false, formula = false;
        for (qint32 code : {x, y})
            c.PutSrvnInRation(0, ComposeFixture::Animal, code, true, true, true, false, false,
                              false, false, false, 255, placed, formula);
        c.closePutTables();
        RationMatrix &m = *s.matrix();
        QCOMPARE(m.dataRowCount(), 2);
        // Stands for a row left by an earlier ration: the code 999999 has no record in the
        // ingredient table of this session.
        m.addRow(999999, nullptr, QStringLiteral("без съставка"));
        // A second load in the same session. The last argument is true here and in LoadDjb, and
        // the two ingredients are still there afterwards, although ration code 0 has no stored
        // rows to bring them back.
        s.prepareTables(0, false, true);
        QVERIFY(c.LoadDjb(0, ComposeFixture::Animal, 0, false, true));
        QCOMPARE(s.RcSrvnTable.recordCount(), 2);
        QCOMPARE(m.dataRowCount(), 2);
        // Less than 1 covers both a missing row (-1) and the header row 0, neither of which is a
        // data row.
        QVERIFY(m.rowOf(999999) < 1);
        QVERIFY(m.rowOf(x) > 0 && m.rowOf(y) > 0);
        QCOMPARE(script.texts(), QStringList());
    }

    // Without a layout answer (the dialog could not be made) nothing loads.
    void layoutDialogMissingStopsTheLoader()
    {
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        RationHost host;
        // An empty optional means that there was no answer. It must not be confused with 0, which
        // is the valid layout with nothing ready.
        host.askLayout = []() -> std::optional<int> { return std::nullopt; };
        RationSession &s = fx.session();
        // The steps are done by hand, because the result of LoadDjb itself is checked: tables
        // first, then the matrix, then the composer that works on both.
        s.prepareTables(0, false, false);
        s.createMatrix();
        RationCompose c(s, host);
        QVERIFY(!c.LoadDjb(0, ComposeFixture::Animal, 0, false, false));
        QCOMPARE(s.RcPkztTable.recordCount(), 0);
        // The early way out must also switch the controls back on, or whatever is bound to the
        // table would stay frozen after the failed load.
        QVERIFY(!s.RcPkztTable.controlsDisabled());
    }

    // The parameters of the category come first with their orders, the
    // others follow; the needed ones can be put first.
    void parameterTable()
    {
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        QList<qint32> p;
        for (const char *o : {"А", "Б", "В", "Г", "Д", "Е"})
            p << fx.param(QString::fromUtf8(o));
        // Gets a norm row with order 1 and is then deleted from the catalogue. Were it not
        // skipped, it would head the list.
        const qint32 deleted = fx.param("Х");
        // An invalid QVariant leaves NPARAM_STOIN out of the row, so the value is null. That is
        // how "no value" is told from a value of 0.
        auto norm = [&](qint32 code, int order, QVariant value) {
            QVariantMap row{{"NPARAM_PCODE", code}, {"NPARAM_ORDER", order}};
            if (value.isValid())
                row.insert(QStringLiteral("NPARAM_STOIN"), value);
            fx.db().add(fx.dm().NParamTable, normRow(QStringLiteral("NPARAM_"), row));
        };
        norm(p[3], 2, 0.0);
        norm(p[1], 5, QVariant());
        norm(p[4], 9, 650.0);
        norm(deleted, 1, 1.0);
        fx.db().session().execute(
            QStringLiteral("DELETE FROM DPARAM WHERE PARAM_CODE = %1").arg(deleted));
        RationCompose &c = fx.open(RationSession::FullRation, 0);
        db::Table &t = fx.session().DParamTable;
        // The three parameters with norms come in their norm order. The rest follow in the order
        // in which they were created.
        QCOMPARE(fx.column(t, "DPARAM_PCODE"), (QList<int>{p[3], p[1], p[4], p[0], p[2], p[5]}));
        // The norm orders 2, 5 and 9 are kept with their gaps, and the remaining parameters count
        // on from the largest: 10, 11, 12.
        QCOMPARE(fx.column(t, "DPARAM_ORDER"), (QList<int>{2, 5, 9, 10, 11, 12}));
        QVERIFY(t.locate(QStringLiteral("DPARAM_PCODE"), p[3]));
        QCOMPARE(t.field(QStringLiteral("DPARAM_STOIN")).asFloat(), 0.0);
        // A norm of 0 is a real value: it is not null and it sets DPARAM_DEFAULT. The null norm of
        // the next parameter leaves that flag off.
        QVERIFY(!t.field(QStringLiteral("DPARAM_STOIN")).isNull());
        QVERIFY(t.field(QStringLiteral("DPARAM_DEFAULT")).asBoolean());
        QVERIFY(t.locate(QStringLiteral("DPARAM_PCODE"), p[1]));
        QVERIFY(t.field(QStringLiteral("DPARAM_STOIN")).isNull());
        QVERIFY(!t.field(QStringLiteral("DPARAM_DEFAULT")).asBoolean());

        // With none needed the rows are numbered 1..n in their order; then
        // the needed ones come first.
        c.OrderNeededParams();
        QCOMPARE(fx.column(t, "DPARAM_ORDER"), (QList<int>{1, 2, 3, 4, 5, 6}));
        // Marked in the reverse of their order in the table, to show that the sequence of marking
        // plays no part.
        for (qint32 code : {p[2], p[0]}) {
            QVERIFY(t.locate(QStringLiteral("DPARAM_PCODE"), code));
            t.edit();
            t.field(QStringLiteral("DPARAM_NEED")).setAsBoolean(true);
            t.post();
        }
        c.OrderNeededParams();
        // The needed ones move to the front as a group and keep their former relative order: p[0]
        // was fourth and p[2] fifth. The others close up behind them in the same way.
        QCOMPARE(fx.column(t, "DPARAM_PCODE"), (QList<int>{p[0], p[2], p[3], p[1], p[4], p[5]}));
        QCOMPARE(fx.column(t, "DPARAM_ORDER"), (QList<int>{1, 2, 3, 4, 5, 6}));
    }

    // A ration computed by hand: three ingredients (roughage, concentrated
    // feed, a premix), five indicators of different units (one shown in
    // thousands of the column's unit, a micro-element, one whose lower limit
    // depends on another indicator and a parameter).
    void handComputedRation()
    {
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(3);
        const qint32 cp = fx.indicator("СУРОВ ПРОТЕИН", "СП", 2, 0);
        const qint32 nel = fx.indicator("НЕЛ", "НЕЛ", 7, 2);
        // The last argument is what later gives this indicator a separate premix amount. The other
        // indicators are created without it, and the two checked for it have none.
        const qint32 ca = fx.indicator("КАЛЦИЙ", "Ca", 2, 1, true);
        // The catalogue measure is 4, while the ration row below uses 5, a unit a thousand times
        // larger, so the sum has to be converted before it is shown.
        const qint32 vita = fx.indicator("ВИТАМИН А", "ВА", 4, 0);
        const qint32 lw = fx.param("ЖМ");
        const qint32 yield = fx.param("НАД");
        const qint32 hay = fx.ingredient("Сено", 3, 200);
        const qint32 corn = fx.ingredient("Царевица", 4, 300);
        const qint32 premix = fx.ingredient("Премикс", 0, 2000, true);
        struct V {
            qint32 s;
            double w, d, cp, nel, ca, vita;
        };
        // Moisture and dry matter add up to 100 in each row (15 + 85, 12 + 88, 5 + 95), so the
        // values are as fed and enter the sums unscaled.
        for (const V &v : {V{hay, 15, 85, 100, 5, 5, 1000}, V{corn, 12, 88, 90, 8, 0.5, 0},
                           V{premix, 5, 95, 0, 0, 200, 500000}}) {
            fx.value(v.s, fx.wlaga, v.w, 1);
            fx.value(v.s, fx.suho, v.d, 1);
            fx.value(v.s, cp, v.cp, 2);
            fx.value(v.s, nel, v.nel, 7);
            fx.value(v.s, ca, v.ca, 2);
            fx.value(v.s, vita, v.vita, 4);
        }
        const qint32 code = addHeader(fx, RationSession::FullRation);
        const QString p = QStringLiteral("RPALL_");
        struct I {
            qint32 pc;
            int dim, prec;
        };
        int order = 0;
        // Dry matter is stored in the ration, so the loader need not append it. Both balancing
        // flags are set on all five rows, and the checks further down show which of them the
        // loader clears.
        for (const I &i : {I{fx.suho, 1, 3}, I{cp, 2, 0}, I{nel, 7, 2}, I{ca, 2, 1}, I{vita, 5, 1}})
            fx.db().add(fx.dm().RPAllTable, rationRow(p, code,
                                                      {{p + "PCODE", i.pc},
                                                       {p + "ORDER", ++order},
                                                       {p + "DIM", i.dim},
                                                       {p + "PREC", i.prec},
                                                       {p + "BALMIN", true},
                                                       {p + "BALMAX", true}}));
        const QString d = QStringLiteral("RDPND_");
        auto term = [&](qint32 dc, qint32 oc, bool min, const char *formula, int ord) {
            fx.db().add(fx.dm().RDpndTable,
                        rationRow(d, code,
                                  {{d + "DCODE", dc},
                                   {d + "OCODE", oc},
                                   {d + "ORDER", ord},
                                   {d + "MINMAX", min},
                                   {d + "MKOEF", ComposeFixture::stored(formula)}}));
        };
        term(ca, cp, true, "4/100", 1); // 0.04 x 1450 g
        term(ca, 0, true, "ЖМ/100", 2); // + 6
        term(nel, 0, false, "ЖМ/5", 3); // 120
        term(cp, 0, true, "НАД*50", 4); // a parameter without value: no bound
        // Only the first parameter receives a value. The second has no row here, which leaves the
        // formula that uses it without a result.
        fx.db().add(fx.dm().RParamTable,
                    rationRow(QStringLiteral("RPARAM_"), code,
                              {{"RPARAM_PCODE", lw}, {"RPARAM_STOIN", 600.0}}));
        const QString r = QStringLiteral("RSALL_");
        struct S {
            qint32 s;
            double q, price;
        };
        order = 0;
        // Quantities are in kg and prices per 1000 kg: 10 kg of hay at 200 cost 10 x 0.2 = 2.
        for (const S &x : {S{hay, 10, 200}, S{corn, 5, 300}, S{premix, 0.1, 2000}})
            fx.db().add(fx.dm().RSAllTable, rationRow(r, code,
                                                      {{r + "SCODE", x.s},
                                                       {r + "ORDER", ++order},
                                                       {r + "KOLICH", x.q},
                                                       {r + "CENA", x.price}}));
        const QString m = QStringLiteral("RSUMALL_");
        fx.db().add(fx.dm().RSumAllTable, rationRow(m, code,
                                                    {{m + "VIDCODE", 3},
                                                     {m + "FMIN", ComposeFixture::stored("ЖМ/100")},
                                                     {m + "BMIN", true}}));

        QList<QString> totals;
        RationHost host;
        // Catches the latest totals as they would be displayed. The third argument is not looked
        // at here.
        host.totalsLine = [&](const QString &kol, const QString &cena,
                              const std::optional<QString> &) {
            totals = {kol, cena};
        };
        // Opening also calculates, so the results below can be read without a call to
        // QuantityChanged.
        fx.open(RationSession::FullRation, code, host);
        RationSession &s = fx.session();

        // Values: DM 0.01 x (85 x 10 + 88 x 5 + 95 x 0.1) kg; CP 100 x 10 +
        // 90 x 5 g; NEL 5 x 10 + 8 x 5 MJ; Ca 5 x 10 + 0.5 x 5 + 200 x 0.1 g
        // of which 20 g from the premix; vitamin A (1000 x 10 + 500000 x 0.1)
        // IU shown in thousands.
        QCOMPARE(fx.pkzt(fx.suho, "RCPKZT_STOIN").toDouble(), 12.995);
        QCOMPARE(fx.pkzt(cp, "RCPKZT_STOIN").toDouble(), 1450.0);
        QCOMPARE(fx.pkzt(nel, "RCPKZT_STOIN").toDouble(), 90.0);
        QCOMPARE(fx.pkzt(ca, "RCPKZT_STOIN").toDouble(), 72.5);
        QCOMPARE(fx.pkzt(ca, "RCPKZT_PRESTOIN").toDouble(), 20.0);
        QCOMPARE(fx.pkzt(vita, "RCPKZT_STOIN").toDouble(), 60.0);
        // The premix supplies most of the vitamin, 50 of the 60 thousand, and yet no separate
        // amount is kept: that depends on the indicator's own setting and not on the source.
        QVERIFY(fx.pkzt(vita, "RCPKZT_PRESTOIN").isNull());
        QVERIFY(fx.pkzt(cp, "RCPKZT_PRESTOIN").isNull());
        QCOMPARE(s.DjbDryMatter, 12.995);

        // Bounds: Ca min 0.04 x 1450 + 600/100; NEL max 600/5; CP without.
        const TDpnd *caMin = s.MinDpndOrder->Find(QString::number(ca));
        QVERIFY(caMin);
        QCOMPARE(caMin->Stored, QStringLiteral("64.0"));
        QCOMPARE(caMin->New, QStringLiteral("72.5"));
        QCOMPARE(s.MaxDpndOrder->Find(QString::number(nel))->Stored, QStringLiteral("120.00"));
        // The node exists because a formula exists, but without a parameter value its limit is an
        // empty text and not 0, which would be a real limit.
        QCOMPARE(s.MinDpndOrder->Find(QString::number(cp))->Stored, QString());
        // Ca depends on CP: CP comes first in the graph.
        QVERIFY(s.MinDpndOrder->IndexOf(QString::number(cp)) <
                s.MinDpndOrder->IndexOf(QString::number(ca)));
        // Both parameters are needed, though one has no value.
        for (qint32 pc : {lw, yield}) {
            QVERIFY(s.DParamTable.locate(QStringLiteral("DPARAM_PCODE"), pc));
            QVERIFY(s.DParamTable.field(QStringLiteral("DPARAM_NEED")).asBoolean());
        }
        // Balancing: only where a formula exists.
        QVERIFY(fx.pkzt(ca, "RCPKZT_BALMIN").toBool());
        QVERIFY(!fx.pkzt(ca, "RCPKZT_BALMAX").toBool());
        QVERIFY(!fx.pkzt(nel, "RCPKZT_BALMIN").toBool());
        QVERIFY(fx.pkzt(nel, "RCPKZT_BALMAX").toBool());
        // The flag stays although this limit could not be calculated: what counts is that a
        // formula is there, not that it gives a number.
        QVERIFY(fx.pkzt(cp, "RCPKZT_BALMIN").toBool());

        // Totals: 15.1 kg, 10 x 0.2 + 5 x 0.3 + 0.1 x 2 лв; dry matter of
        // roughage 0.01 x 85 x 10, of concentrated feed 0.01 x 88 x 5.
        QCOMPARE(s.DjbTotalKol, 15.1);
        // The sums of decimal fractions are not exact in binary, so they are compared with a
        // tolerance.
        QVERIFY(qAbs(s.DjbTotalCena - 3.7) < 1e-9);
        QVERIFY(qAbs(s.DjbRoughageDM - 8.5) < 1e-9);
        QVERIFY(qAbs(s.DjbConcentratedDM - 4.4) < 1e-9);
        QCOMPARE(totals,
                 (QList<QString>{QStringLiteral("15.100000 kg"), QStringLiteral("3.70 лв")}));
        s.RestrTable.first();
        QCOMPARE(s.RestrTable.field(QStringLiteral("RESTR_KOLICH")).asFloat(), 8.5);
        // The lower limit of the roughage row is worked out from its stored formula: 600 / 100 =
        // 6. The next row holds the concentrated feed.
        QCOMPARE(s.RestrTable.field(QStringLiteral("RESTR_MIN")).asFloat(), 6.0);
        s.RestrTable.next();
        QCOMPARE(s.RestrTable.field(QStringLiteral("RESTR_KOLICH")).asFloat(), 4.4);
        // Calculating writes to several tables but must not make a freshly opened ration look
        // edited.
        QVERIFY(!s.DjbChanged);

        // A quantity edit: 10 kg of hay become 20.
        QVERIFY(s.RcSrvnTable.locate(QStringLiteral("RCSRVN_CODE"), hay));
        // The new quantity is posted before QuantityChanged is called, since the recalculation
        // works from the ingredient table and gets no arguments.
        s.RcSrvnTable.edit();
        s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(20.0);
        s.RcSrvnTable.post();
        fx.compose().QuantityChanged();
        // 100 x 20 + 90 x 5 = 2450. The calcium limit in the next check must follow it: 0.04 x
        // 2450 + 6 = 104.
        QCOMPARE(fx.pkzt(cp, "RCPKZT_STOIN").toDouble(), 2450.0);
        QCOMPARE(s.MinDpndOrder->Find(QString::number(ca))->Stored, QStringLiteral("104.0"));
        QCOMPARE(s.DjbTotalKol, 25.1);
        QCOMPARE(script.texts(), QStringList());
    }

    // Recalculation rules at their precisions.
    void zeroQuantitiesAndPrices()
    {
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        const qint32 a = fx.ingredient("А", 5, 0.004);
        fx.value(a, fx.wlaga, 80, 1);
        fx.value(a, fx.suho, 20, 1);
        RationCompose &c = fx.open(RationSession::FullRation, 0);
        QVERIFY(c.DropSrvn(ComposeFixture::Animal, a));
        RationSession &s = fx.session();
        // Writes the quantity to the record and recalculates, as an edit in the table would. The
        // record is located each time, so the helper does not depend on where the cursor was left.
        auto setQuantity = [&](double q) {
            QVERIFY(s.RcSrvnTable.locate(QStringLiteral("RCSRVN_CODE"), a));
            s.RcSrvnTable.edit();
            s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(q);
            s.RcSrvnTable.post();
            c.QuantityChanged();
        };
        // Less than half a unit of the sixth decimal, the precision at which the total is shown.
        // It rounds to exactly 0, and the text then has the unit without a number.
        setQuantity(0.0000004);
        QCOMPARE(s.DjbTotalKol, 0.0);
        QCOMPARE(c.LKol, QStringLiteral(" kg"));
        // intermediate feed: half its dry matter to each group, no price
        setQuantity(10);
        // 10 kg with 20 % dry matter give 2 kg, and half of that is 1 for each group.
        QVERIFY(qAbs(s.DjbRoughageDM - 1.0) < 1e-12);
        QVERIFY(qAbs(s.DjbConcentratedDM - 1.0) < 1e-12);
        // A price of 0.004 is too small to count at two decimals, so the total is exactly 0 and
        // not the 0.00004 that 10 kg would come to.
        QCOMPARE(s.DjbTotalCena, 0.0);
    }

    // A concentrate: quantities in % of the mixture, limits as shares; equal
    // limits fix the quantity unless it would pass the desired total.
    void concentrateValuesAndFixedQuantity_data()
    {
        QTest::addColumn<double>("others");
        QTest::addColumn<bool>("fixed");
        // 39 + 60 = 99 stays within the desired 100, so the quantity is filled in. In the next row
        // 40.5 + 60 = 100.5 passes it and the quantity stays empty.
        QTest::newRow("fits") << 39.0 << true;
        QTest::newRow("passes the total") << 40.5 << false;
    }
    // The first ingredient stands for the rest of the mixture with a quantity from the data. The
    // second has equal limits in the norms and is dropped after it.
    void concentrateValuesAndFixedQuantity()
    {
        QFETCH(double, others);
        QFETCH(bool, fixed);
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        const qint32 cp = fx.indicator("ПРОТЕИН", "П", 1, 2);
        const qint32 a = fx.ingredient("А", 4, 0);
        const qint32 b = fx.ingredient("Б", 4, 0);
        // Only the first ingredient has a protein value, so the result at the end is the same
        // whether or not the second got its quantity.
        fx.value(a, cp, 10, 1);
        const QString n = QStringLiteral("NSRALL_");
        // Limits of a concentrate are shares of the mixture: 0.6 becomes a quantity of 60 %.
        fx.db().add(fx.dm().NSrAllTable,
                    normRow(n, {{n + "SCODE", b}, {n + "KMIN", 0.6}, {n + "KMAX", 0.6}}));
        const QString np = QStringLiteral("NPKALL_");
        fx.db().add(fx.dm().NPkAllTable, normRow(np, {{np + "PCODE", cp},
                                                      {np + "ORDER", 1},
                                                      {np + "DIM", 1},
                                                      {np + "PREC", 1},
                                                      {np + "KNC", true}}));
        RationHost host;
        // The desired total against which a fixed quantity is checked before it is filled in.
        host.fixedTotal = []() -> std::optional<double> { return 100.0; };
        RationCompose &c = fx.open(RationSession::Concentrate, 0, host);
        QVERIFY(c.DropSrvn(ComposeFixture::Animal, a));
        RationSession &s = fx.session();
        QVERIFY(s.RcSrvnTable.locate(QStringLiteral("RCSRVN_CODE"), a));
        // The quantity has to be posted before the second drop, which weighs the fixed 60 %
        // against what the mixture already holds.
        s.RcSrvnTable.edit();
        s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(others);
        s.RcSrvnTable.post();
        QVERIFY(c.DropSrvn(ComposeFixture::Animal, b));
        // The drop succeeds in both cases. When the total would be passed, the quantity is null
        // and not 0, so it is left for the user to fill in.
        QCOMPARE(fx.srvn(b, "RCSRVN_KOLICH").isNull(), !fixed);
        if (fixed) {
            QCOMPARE(fx.srvn(b, "RCSRVN_KOLICH").toDouble(), 60.0);
            QCOMPARE(fx.srvn(b, "RCSRVN_FIXED").toInt(), 1);
        }
        // 10 % protein at `others` % of the mixture: per kg of mixture.
        c.QuantityChanged();
        // Rounded to two decimals, one more than the norm's precision, as in any new concentrate:
        // 0.039 and 0.0405 both give 0.04.
        QCOMPARE(fx.pkzt(cp, "RCPKZT_STOIN").toDouble(), RoundReal(2, 0.01 * 10 * others * 0.01));
    }

    // A stored base ration used as an ingredient brings the components that
    // have a quantity; one made for another category is asked about.
    void componentsOfAStoredBaseRation_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<int>("components");
        QTest::newRow("same category") << int(ComposeFixture::Animal) << true << 3;
        QTest::newRow("other category, yes") << 99 << true << 3;
        QTest::newRow("other category, no") << 99 << false << 0;
    }
    // Stores a base ration with four parts, makes a catalogue ingredient of it and drops that
    // ingredient into a full ration.
    void componentsOfAStoredBaseRation()
    {
        QFETCH(int, category);
        QFETCH(bool, answerYes);
        QFETCH(int, components);
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        QList<qint32> parts;
        for (const char *n : {"А", "Б", "В", "Г"})
            parts << fx.ingredient(QString::fromUtf8(n), 3, 0);
        const qint32 header =
            fx.db().add(fx.dm().AllOsnTable, {{"ALLOSN_ANMCODE", category}, {"ALLOSN_NAME", "О"}});
        const qint32 base = fx.ingredient("Основна", 1, 0);
        // Ties the ingredient to the stored base ration through SRVN_OKCODE. Without this link the
        // drop could not find the parts. SRVN_SUOBM is set as well, to check that it is carried
        // over.
        fx.db().session().execute(QStringLiteral("UPDATE DSrvn SET SRVN_OKCODE = %1, SRVN_SUOBM = "
                                                 "0.3 WHERE SRVN_CODE = %2")
                                      .arg(header)
                                      .arg(base));
        // The second part has a quantity of 0 and must not come in, which is why four parts give
        // three components.
        const double q[] = {2, 0, 1.5, 4};
        for (int i = 0; i < 4; ++i)
            fx.db().add(fx.dm().OSAllTable, {{"OSALL_RCODE", header},
                                             {"OSALL_ACODE", category},
                                             {"OSALL_SCODE", parts[i]},
                                             {"OSALL_ORDER", i + 1},
                                             {"OSALL_KOLICH", q[i]}});
        RationCompose &c = fx.open(RationSession::FullRation, 0);
        // An answer is queued only when a question is due. For the same category the test expects
        // no dialog at all.
        if (category != ComposeFixture::Animal)
            script.answer(answerYes ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        // Answering no cancels the whole drop: the result is false and no components are left
        // behind.
        QCOMPARE(c.DropSrvn(ComposeFixture::Animal, base), answerYes);
        QCOMPARE(script.texts(), category != ComposeFixture::Animal
                                     ? QStringList{ComposeTexts::baseForOtherCategory()}
                                     : QStringList{});
        db::Table &o = fx.session().ROsnKncTable;
        // The components keep their stored order, with the part of zero quantity left out.
        QCOMPARE(fx.column(o, "ROSNKNC_KOMPCODE"),
                 components ? (QList<int>{parts[0], parts[2], parts[3]}) : QList<int>{});
        if (answerYes)
            QCOMPARE(fx.srvn(base, "RCSRVN_SUOBM").toDouble(), 0.3);
    }

    // "Подреждане като в БД": the ingredients in the order of the tree.
    void orderAsTheTree()
    {
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        const qint32 a = fx.ingredient("А", 3, 0);
        const qint32 b = fx.ingredient("Б", 3, 0);
        const qint32 d = fx.ingredient("В", 3, 0);
        RationCompose &c = fx.open(RationSession::FullRation, 0);
        for (qint32 x : {a, b, d})
            QVERIFY(c.DropSrvn(ComposeFixture::Animal, x));
        // The second number of each pair is a position in the tree. Only their sequence matters:
        // 7, 15 and 40 become the orders 1, 2 and 3, and the gaps disappear.
        c.OrderSrvnAsTree({{a, 40}, {b, 7}, {d, 15}});
        db::Table &t = fx.session().RcSrvnTable;
        QCOMPARE(fx.column(t, "RCSRVN_CODE"), (QList<int>{b, d, a}));
        QCOMPARE(fx.column(t, "RCSRVN_ORDER"), (QList<int>{1, 2, 3}));
    }

    // Removing the only matrix row leaves the header and an empty row 1.
    void delSpRowKeepsTheHeader()
    {
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        const qint32 a = fx.ingredient("А", 4, 0);
        const qint32 b = fx.ingredient("Б", 4, 0);
        RationCompose &c = fx.open(RationSession::FullRation, 0);
        QVERIFY(c.DropSrvn(ComposeFixture::Animal, a));
        RationMatrix &m = *fx.session().matrix();
        c.DelSpRow(1);
        QCOMPARE(m.dataRowCount(), 0);
        // The grid keeps two rows, the header and one blank row, although there are no data rows.
        // Code that needs the number of ingredients must therefore use dataRowCount.
        QCOMPARE(m.gridRowCount(), 2);
        QVERIFY(c.DropSrvn(ComposeFixture::Animal, b));
        // The next ingredient fills the blank row and is not appended below it as row 2.
        QCOMPARE(m.rowOf(b), 1);
    }
};

// Starts the tests with a QCoreApplication only, so no window can be shown. The moc file is
// included after it because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCompose)
#include "test_compose.moc"
