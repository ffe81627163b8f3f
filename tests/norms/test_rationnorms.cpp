// Limits carried between an open ration and its category's norms: the
// refreshes from the norms, the one-row writes into them, a write followed by
// a refresh giving the ration's limits back, and a failed refresh that leaves
// the ration as it was.

#include <QTest>

#include "norms/RationNorms.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "ration/ComposeFixture.h"
#include "ration/RationMatrix.h"

using db::Table;

namespace {

// Test texts and field prefixes are written as UTF-8 literals. Returning a QString also lets
// S("NSRALL_") be joined with a field suffix by +.
QString S(const char *s)
{
    return QString::fromUtf8(s);
}

// The map is taken by value, so the caller's literal is completed with the category code under the
// table's own prefix. With p = "NSRALL_" the added key is NSRALL_ACODE, which lets one helper
// serve the norm tables of each kind.
QVariantMap normRow(const QString &p, QVariantMap more)
{
    more.insert(p + "ACODE", ComposeFixture::Animal);
    return more;
}

// Writes into whatever row is current, so the caller must have located it first. Fields not named
// in the map keep their values; an invalid QVariant is how the tests empty a field.
void setRow(Table &t, const QVariantMap &values)
{
    t.edit();
    for (auto it = values.begin(); it != values.end(); ++it)
        t.field(it.key()).setValue(it.value());
    t.post();
}

// A category with norms and three raw materials: hay and straw have a norm row, free has none. The
// constructor only fills the database, so a test can add further norms before open() builds the
// ration from it.
struct Ration {
    ComposeFixture fx;
    qint32 hay = 0, straw = 0, free = 0, weight = 0;
    Ration()
    {
        fx.keyIndicators(1);
        weight = fx.param(QStringLiteral("ЖМ"));
        hay = fx.ingredient(QStringLiteral("Сено"), 3, 250);
        straw = fx.ingredient(QStringLiteral("Слама"), 3, 0);
        free = fx.ingredient(QStringLiteral("Без норма"), 3, 0);
        // The two values add up to 100 for each raw material. nutritiveValues() starts from the 80
        // given here.
        for (qint32 s : {hay, straw, free}) {
            fx.value(s, fx.suho, 80, 1);
            fx.value(s, fx.wlaga, 20, 1);
        }
        const QString n = S("NSRALL_");
        // Hay holds the highest number, 4, so the tests expect a raw material appended later to
        // get 5. No formula and no MINSU or MAXSU is set.
        fx.db().add(
            fx.dm().NSrAllTable,
            normRow(n, {{n + "SCODE", hay}, {n + "ORDER", 4}, {n + "MIN", 2.0}, {n + "MAX", 6.0}}));
        fx.db().add(fx.dm().NSrAllTable,
                    normRow(n, {{n + "SCODE", straw}, {n + "ORDER", 2}, {n + "MAXSU", 3.0}}));
        // Only group 3 gets a norm. Group 4 stays without one, which the restriction tests use to
        // see a group emptied by a refresh. Formula fields hold the stored form, hence the
        // conversion of "5".
        fx.db().add(fx.dm().NSumAllTable,
                    normRow(S("NSUMALL_"), {{"NSUMALL_VIDCODE", 3},
                                            {"NSUMALL_FMIN", ComposeFixture::stored(S("5"))}}));
        fx.db().add(fx.dm().NParamTable, normRow(S("NPARAM_"), {{"NPARAM_PCODE", weight},
                                                                {"NPARAM_ORDER", 1},
                                                                {"NPARAM_STOIN", 600.0}}));
    }
    // Opens a full ration and puts the three raw materials in. The helpers stop with qFatal
    // because QVERIFY returns without a value and cannot be used in a function that returns
    // something.
    RationCompose &open()
    {
        RationCompose &c = fx.open(RationSession::FullRation, 0);
        for (qint32 s : {hay, straw, free})
            if (!c.DropSrvn(ComposeFixture::Animal, s))
                qFatal("not dropped");
        // Opening and dropping may have marked the ration as changed. The flag is cleared so that
        // a test finding it set knows the call under test did it.
        fx.session().DjbChanged = false;
        return c;
    }
    // Besides returning the table it makes the raw material's row current, and the one-row calls
    // of RationNorms work on that row. The reference is to the same table for each code, so a
    // later call moves the row under an earlier reference.
    Table &srvn(qint32 code)
    {
        Table &t = fx.session().RcSrvnTable;
        if (!t.locate(S("RCSRVN_CODE"), code))
            qFatal("no row");
        return t;
    }
    // Moves the current row too, so locate the wanted row again before a one-row refresh or write
    // that follows.
    QVariant limit(qint32 code, const char *f) { return srvn(code).field(S(f)).value(); }
    // Reads the norm as it is in the database, opening the table and leaving it closed, so the
    // value is taken before close(). The "<no row>" text is not null and converts to 0, so a
    // missing row cannot pass for an empty limit or for a non-zero one.
    QVariant stored(qint32 code, const char *f)
    {
        Table &t = fx.dm().NSrAllTable;
        t.open();
        QVariant v =
            t.locate(S("NSRALL_SCODE"), code) ? t.field(S(f)).value() : QVariant(S("<no row>"));
        t.close();
        return v;
    }
};

} // namespace

// Each test builds its own script and fixture, so the tests share no state and need no order. The
// script is declared first and therefore outlives the fixture. Qt pairs
// concentrateRoundTrip_data() with its test by the name.
class TestRationNorms : public QObject {
    Q_OBJECT
private slots:
    void limitsFromTheNorms();
    void writeThenRefreshGivesTheLimitsBack();
    void generalRestrictions();
    void parameterDefaults();
    void indicatorsInCatalogueOrder();
    void indicatorsOfAFullRation();
    void concentrateRoundTrip_data();
    void concentrateRoundTrip();
    void failuresChangeNothing();
    void wholeNorm();
    void nutritiveValues();
};

void TestRationNorms::limitsFromTheNorms()
{
    DialogScript script;
    Ration r;
    RationCompose &c = r.open();
    RationNorms link(c, ComposeFixture::Animal, S("Крави"));
    // Both limits differ from the norm's 2 and 6, so it shows whether a refresh reached this row.
    setRow(r.srvn(r.hay), {{"RCSRVN_MIN", 1.0}, {"RCSRVN_MAX", 9.0}});
    setRow(r.srvn(r.free), {{"RCSRVN_MAX", 3.0}});
    setRow(r.srvn(r.hay), {{"RCSRVN_KOLICH", 4.0}});
    // The current row only.
    r.srvn(r.straw);
    // Straw is left as the current row, with 1 against the norm's 3. The refresh with false must
    // bring back 3 here and leave hay's 9 alone.
    setRow(r.srvn(r.straw), {{"RCSRVN_MAXSU", 1.0}});
    link.RestoreSrvnLimits(false);
    QCOMPARE(r.limit(r.straw, "RCSRVN_MAXSU").toDouble(), 3.0);
    QCOMPARE(r.limit(r.hay, "RCSRVN_MAX").toDouble(), 9.0);
    // The flag comes from the refresh: writing fields directly through setRow() does not raise it,
    // as wholeNorm() also shows.
    QVERIFY(c.session().DjbChanged);
    // Every row: a raw material without a norm row keeps its limits; the
    // quantity is not touched.
    link.RestoreSrvnLimits(true);
    QCOMPARE(r.limit(r.hay, "RCSRVN_MIN").toDouble(), 2.0);
    QCOMPARE(r.limit(r.hay, "RCSRVN_MAX").toDouble(), 6.0);
    QCOMPARE(r.limit(r.hay, "RCSRVN_KOLICH").toDouble(), 4.0);
    QCOMPARE(r.limit(r.free, "RCSRVN_MAX").toDouble(), 3.0);
    // The stored norm tables are closed again, without their filters.
    QVERIFY(!r.fx.dm().NSrAllTable.active());
    QVERIFY(r.fx.dm().NSrAllTable.filter().isEmpty());
    QVERIFY(script.texts().isEmpty());
}

void TestRationNorms::writeThenRefreshGivesTheLimitsBack()
{
    DialogScript script;
    Ration r;
    RationCompose &c = r.open();
    RationNorms link(c, ComposeFixture::Animal, S("Крави"));
    // No: nothing is written.
    setRow(r.srvn(r.hay), {{"RCSRVN_MIN", 1.5},
                           {"RCSRVN_MAX", 4.0},
                           {"RCSRVN_MINSU", QVariant()},
                           {"RCSRVN_MAXSU", QVariant()}});
    r.srvn(r.hay);
    // Answers are queued before the call that asks, since the question is put and answered inside
    // it.
    script.no();
    QVERIFY(!link.WriteSrvnLimits());
    // Taking the texts also empties the list, so each later check sees only the questions asked
    // since. The names appear in capitals in the question although they were given as "Сено" and
    // "Крави".
    const QStringList asked = script.texts();
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked[0].startsWith(S("ВНИМАНИЕ!\n\n")));
    QVERIFY(asked[0].contains(QStringLiteral("за суровината СЕНО\nи категорията КРАВИ\n")));
    QVERIFY(asked[0].endsWith(QStringLiteral("СИГУРНИ ЛИ СТЕ, ЧЕ ЩЕ АКТУАЛИЗИРАТЕ НОРМАТА?")));
    QCOMPARE(r.stored(r.hay, "NSRALL_MIN").toDouble(), 2.0);
    // Yes: the row keeps its number and takes the ration's limits.
    r.srvn(r.hay);
    script.yes();
    QVERIFY(link.WriteSrvnLimits());
    QCOMPARE(r.stored(r.hay, "NSRALL_MIN").toDouble(), 1.5);
    QCOMPARE(r.stored(r.hay, "NSRALL_MAX").toDouble(), 4.0);
    QCOMPARE(r.stored(r.hay, "NSRALL_ORDER").toInt(), 4);
    // The ration had no formula for hay, so the norm's formula field is null and not an empty
    // text.
    QVERIFY(r.stored(r.hay, "NSRALL_FMIN").isNull());
    // A raw material without a norm row is appended after the highest number,
    // a dry-matter formula replaces the constants of its side.
    setRow(r.srvn(r.free), {{"RCSRVN_MAX", 7.0}, {"RCSRVN_FMIN", S("ЖМ*0.01")}});
    r.srvn(r.free);
    script.yes();
    QVERIFY(link.WriteSrvnLimits());
    // The highest number in the category is hay's 4, so the new row gets 5. The formula stands on
    // the lower side only: MIN is null while the constant 7 stays in MAX.
    QCOMPARE(r.stored(r.free, "NSRALL_ORDER").toInt(), 5);
    QCOMPARE(r.stored(r.free, "NSRALL_FMIN").toString(), ComposeFixture::stored(S("ЖМ*0.01")));
    QVERIFY(r.stored(r.free, "NSRALL_MIN").isNull());
    QCOMPARE(r.stored(r.free, "NSRALL_MAX").toDouble(), 7.0);
    script.texts();
    // The ration changed and refreshed from the norms: the written limits again.
    setRow(r.srvn(r.hay), {{"RCSRVN_MIN", 0.5}, {"RCSRVN_MAX", 8.0}});
    // The limits just written are overwritten in the ration, otherwise the checks after the
    // refresh would pass even if it did nothing.
    setRow(r.srvn(r.free), {{"RCSRVN_FMIN", QVariant()}, {"RCSRVN_MAX", 1.0}});
    link.RestoreSrvnLimits(true);
    QCOMPARE(r.limit(r.hay, "RCSRVN_MIN").toDouble(), 1.5);
    QCOMPARE(r.limit(r.hay, "RCSRVN_MAX").toDouble(), 4.0);
    // Typed as "ЖМ*0.01", kept in the stored form and shown again with a capitalised word, so the
    // text that comes back differs from the typed one only in letter case.
    QCOMPARE(r.limit(r.free, "RCSRVN_FMIN").toString(), S("Жм*0.01"));
    QCOMPARE(r.limit(r.free, "RCSRVN_MAX").toDouble(), 7.0);
    QVERIFY(script.texts().isEmpty());
}

void TestRationNorms::generalRestrictions()
{
    DialogScript script;
    Ration r;
    RationCompose &c = r.open();
    RationNorms link(c, ComposeFixture::Animal, S("Крави"));
    Table &t = c.session().RestrTable;
    QVERIFY(t.locate(S("RESTR_CODE"), 4));
    // Group 4 has no norm row. Its limit and flag are there to be cleared by the refresh of all
    // groups.
    setRow(t, {{"RESTR_FMIN", S("2")}, {"RESTR_BMIN", true}});
    QVERIFY(t.locate(S("RESTR_CODE"), 3));
    // Group 3 becomes current with 7 against the norm's 5, and is the only one the next call may
    // change.
    setRow(t, {{"RESTR_FMIN", S("7")}});
    // The current restriction only.
    link.RestoreOneRestr();
    QCOMPARE(t.field(S("RESTR_FMIN")).asString(), S("5"));
    QVERIFY(t.field(S("RESTR_BMIN")).asBoolean());
    // Written into the norm and refreshed: the group without a norm row
    // before the write is emptied by the refresh of all.
    QVERIFY(t.locate(S("RESTR_CODE"), 3));
    setRow(t, {{"RESTR_FMIN", S("6.5")}, {"RESTR_FMAX", S("ЖМ*0.02")}});
    script.yes();
    QVERIFY(link.WriteRestr());
    QCOMPARE(script.texts().size(), 1);
    // Both sides are altered after the write, so 6.5 and the upper formula can only come back from
    // the norm.
    setRow(t, {{"RESTR_FMIN", S("1")}, {"RESTR_FMAX", QVariant()}});
    link.RestoreSumRestr();
    QVERIFY(t.locate(S("RESTR_CODE"), 3));
    QCOMPARE(t.field(S("RESTR_FMIN")).asString(), S("6.5"));
    // The display form writes a designation as a capitalised word.
    QCOMPARE(t.field(S("RESTR_FMAX")).asString(), S("Жм*0.02"));
    QVERIFY(t.field(S("RESTR_BMAX")).asBoolean());
    QVERIFY(t.locate(S("RESTR_CODE"), 4));
    // Unlike a raw material, which keeps its limits when it has no norm row, a restriction group
    // without one loses its limit and its balance flag.
    QVERIFY(t.field(S("RESTR_FMIN")).isNull());
    QVERIFY(!t.field(S("RESTR_BMIN")).asBoolean());
    QVERIFY(script.texts().isEmpty());
}

void TestRationNorms::parameterDefaults()
{
    DialogScript script;
    Ration r;
    // Added before open(), so the ration gets two parameter rows, one with a default and one
    // without.
    r.fx.param(S("МЛ")); // no default for the category
    RationCompose &c = r.open();
    // The category name is left out here; the tests that write norms pass it, as it appears in the
    // question.
    RationNorms link(c, ComposeFixture::Animal);
    Table &p = c.session().DParamTable;
    // The same value goes into both rows, so the result tells the two cases apart: 11 becomes 600
    // for the parameter with a default and null for the other.
    for (p.first(); !p.eof(); p.next())
        setRow(p, {{"DPARAM_STOIN", 11.0}});
    link.RestoreParams();
    // Collected by parameter code so that the checks do not depend on the order of the rows.
    QMap<int, QVariant> values;
    for (p.first(); !p.eof(); p.next())
        values.insert(p.field(S("DPARAM_PCODE")).asInteger(), p.field(S("DPARAM_STOIN")).value());
    QCOMPARE(values.value(r.weight).toDouble(), 600.0);
    QCOMPARE(values.size(), 2);
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it.key() != r.weight)
            QVERIFY(it.value().isNull());
    QVERIFY(c.session().DjbChanged);
    QVERIFY(script.texts().isEmpty());
}

void TestRationNorms::indicatorsInCatalogueOrder()
{
    DialogScript script;
    Ration r;
    const QString p = S("NPKALL_");
    int order = 0;
    // The norm numbers the two indicators in the reverse of their catalogue order, 1 for suho and
    // 2 for wlaga, so opening the ration gives an order the call has to turn round.
    for (qint32 code : {r.fx.suho, r.fx.wlaga})
        r.fx.db().add(r.fx.dm().NPkAllTable, normRow(p, {{p + "PCODE", code},
                                                         {p + "ORDER", ++order},
                                                         {p + "DIM", 1},
                                                         {p + "PREC", 1},
                                                         {p + "FULL", true},
                                                         {p + "OSN", true},
                                                         {p + "KNC", false}}));
    RationCompose &c = r.open();
    Table &t = c.session().RcPkztTable;
    QCOMPARE(r.fx.column(t, "RCPKZT_CODE"), (QList<int>{r.fx.suho, r.fx.wlaga}));
    RationNorms(c, ComposeFixture::Animal).OrderPkztAsCatalogue();
    QCOMPARE(r.fx.column(t, "RCPKZT_CODE"), (QList<int>{r.fx.wlaga, r.fx.suho}));
    QCOMPARE(r.fx.column(t, "RCPKZT_ORDER"), (QList<int>{1, 2}));
    // Reordering the indicators does not count as a change of the ration, unlike the refreshes
    // from the norms.
    QVERIFY(!c.session().DjbChanged);
    QVERIFY(script.texts().isEmpty());
}

void TestRationNorms::indicatorsOfAFullRation()
{
    DialogScript script;
    Ration r;
    const QString p = S("NPKALL_");
    // Not for full rations, but for base rations and concentrates: balanced
    // in a full ration; a lower formula, no upper one and no tolerance.
    const qint32 key = r.fx.db().add(r.fx.dm().NPkAllTable, normRow(p, {{p + "PCODE", r.fx.wlaga},
                                                                        {p + "ORDER", 3},
                                                                        {p + "DIM", 1},
                                                                        {p + "PREC", 2},
                                                                        {p + "FULL", false},
                                                                        {p + "OSN", true},
                                                                        {p + "KNC", true}}));
    r.fx.db().add(r.fx.dm().NDpndTable, {{"NDPND_NCODE", key},
                                         {"NDPND_ACODE", ComposeFixture::Animal},
                                         {"NDPND_ORDER", 1},
                                         {"NDPND_DCODE", r.fx.wlaga},
                                         {"NDPND_OCODE", 0},
                                         {"NDPND_MINMAX", true},
                                         {"NDPND_MKOEF", ComposeFixture::stored(S("5"))}});
    RationCompose &c = r.open();
    RationSession &s = c.session();
    // The ration's own indicators are thrown away.
    s.RcPkztTable.first();
    RationNorms link(c, ComposeFixture::Animal);
    link.RestorePkzt();
    Table &t = s.RcPkztTable;
    // Wlaga keeps its norm number 3. Suho has no norm row, yet it is put in with the next number,
    // 4, and is not balanced.
    QCOMPARE(r.fx.column(t, "RCPKZT_CODE"), (QList<int>{r.fx.wlaga, r.fx.suho}));
    QCOMPARE(r.fx.column(t, "RCPKZT_ORDER"), (QList<int>{3, 4}));
    QVERIFY(t.locate(S("RCPKZT_CODE"), r.fx.wlaga));
    QCOMPARE(t.field(S("RCPKZT_PREC")).asInteger(), 2);
    QVERIFY(t.field(S("RCPKZT_BALMIN")).asBoolean());
    QVERIFY(!t.field(S("RCPKZT_BALMAX")).asBoolean());
    QVERIFY(t.field(S("RCPKZT_PRINT")).asBoolean());
    QVERIFY(t.locate(S("RCPKZT_CODE"), r.fx.suho));
    QVERIFY(!t.field(S("RCPKZT_BALMIN")).asBoolean());
    Table &terms = s.RADpndTable;
    // The filter is switched off so that the count covers the whole table. A term left over from
    // the discarded indicators would then show as a second row.
    terms.setFiltered(false);
    QCOMPARE(terms.recordCount(), 1);
    terms.first();
    QCOMPARE(terms.field(S("RADPND_MKOEF")).asString(), S("5"));
    QVERIFY(s.DjbChanged);
    QVERIFY(script.texts().isEmpty());
}

// Concentrate limits per kilogram carry one decimal more than the norm; the
// write-back takes it off, so write and refresh give the limits back.
void TestRationNorms::concentrateRoundTrip_data()
{
    // Zero is stepped over in both directions: -1 goes up to 1, and 1 comes back as -1, so a norm
    // of 0 is written back as -1. Likewise -2 becomes -1 and stays -1 when written. With 2 the way
    // is plainly 2, 3, 2.
    QTest::addColumn<int>("normPrec");
    QTest::addColumn<int>("rationPrec");
    QTest::addColumn<int>("writtenPrec");
    QTest::newRow("-1") << -1 << 1 << -1;
    QTest::newRow("0") << 0 << 1 << -1;
    QTest::newRow("2") << 2 << 3 << 2;
    QTest::newRow("-2") << -2 << -1 << -1;
}

void TestRationNorms::concentrateRoundTrip()
{
    QFETCH(int, normPrec);
    QFETCH(int, rationPrec);
    QFETCH(int, writtenPrec);
    DialogScript script;
    ComposeFixture fx;
    fx.keyIndicators(1);
    const qint32 ca = fx.indicator(S("КАЛЦИЙ"), S("Ca"), 1, 2);
    const QString p = S("NPKALL_");
    // Marked for concentrates only, so the row is taken although the other two flags are off.
    fx.db().add(fx.dm().NPkAllTable, normRow(p, {{p + "PCODE", ca},
                                                 {p + "ORDER", 1},
                                                 {p + "DIM", 1},
                                                 {p + "PREC", normPrec},
                                                 {p + "KMIN", 0.1},
                                                 {p + "FULL", false},
                                                 {p + "OSN", false},
                                                 {p + "KNC", true}}));
    RationCompose &c = fx.open(RationSession::Concentrate, 0);
    RationSession &s = c.session();
    RationNorms link(c, ComposeFixture::Animal, S("Крави"));
    script.no(); // only the norms for concentrates: no dry-matter row
    link.RestorePkzt();
    Table &t = s.RcPkztTable;
    QCOMPARE(fx.column(t, "RCPKZT_CODE"), QList<int>{ca});
    t.first();
    // Only the precision is shifted; the limit itself stays 0.1.
    QCOMPARE(t.field(S("RCPKZT_PREC")).asInteger(), rationPrec);
    QCOMPARE(t.field(S("RCPKZT_KMIN")).asFloat(), 0.1);
    QVERIFY(t.field(S("RCPKZT_BALMIN")).asBoolean());
    QVERIFY(!t.field(S("RCPKZT_BALMAX")).asBoolean());
    setRow(t, {{"RCPKZT_KMIN", 0.15}, {"RCPKZT_KMAX", 0.4}});
    script.yes();
    QVERIFY(link.WritePkzt());
    // Two texts: the question of RestorePkzt(), answered with no, and the one of WritePkzt(),
    // answered with yes.
    QCOMPARE(script.texts().size(), 2);
    db::Table &n = fx.dm().NPkAllTable;
    n.open();
    QVERIFY(n.locate(S("NPKALL_PCODE"), ca));
    QCOMPARE(n.field(S("NPKALL_PREC")).asInteger(), writtenPrec);
    QCOMPARE(n.field(S("NPKALL_KMAX")).asFloat(), 0.4);
    QVERIFY(n.field(S("NPKALL_KNC")).asBoolean()); // the flags of a found row stay
    n.close();
    // One limit is emptied and the other altered, so RepNorm() has to restore both kinds of
    // difference, to 0.15 and 0.4, and it does so without asking. BALMAX is now set because the
    // norm has gained an upper limit.
    setRow(t, {{"RCPKZT_KMIN", QVariant()}, {"RCPKZT_KMAX", 0.9}});
    link.RepNorm();
    QCOMPARE(t.field(S("RCPKZT_KMIN")).asFloat(), 0.15);
    QCOMPARE(t.field(S("RCPKZT_KMAX")).asFloat(), 0.4);
    QVERIFY(t.field(S("RCPKZT_BALMIN")).asBoolean() && t.field(S("RCPKZT_BALMAX")).asBoolean());
    QVERIFY(script.texts().isEmpty());
}

// A refresh that fails half-way leaves the ration as it was; a write that
// fails leaves the norms as they were; the error passes on to the command
// guard.
void TestRationNorms::failuresChangeNothing()
{
    DialogScript script;
    Ration r;
    RationCompose &c = r.open();
    RationSession &s = c.session();
    RationNorms link(c, ComposeFixture::Animal, S("Крави"));
    Table &t = s.RestrTable;
    QVERIFY(t.locate(S("RESTR_CODE"), 3));
    // Group 3 has a norm of 5, so 7 is what an undone refresh must show again.
    setRow(t, {{"RESTR_FMIN", S("7")}, {"RESTR_BMIN", true}});
    QVERIFY(t.locate(S("RESTR_CODE"), 4));
    setRow(t, {{"RESTR_FMIN", S("2")}, {"RESTR_BMIN", true}});
    auto &session = r.fx.db().session();
    // The trigger refuses the update of group 4 only. In SQLite, ABORT takes back just the failing
    // statement, so an update of group 3 already made would stay unless the refresh as a whole is
    // rolled back.
    session.execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON %1 WHEN "
                                   "NEW.RESTR_CODE = 4 BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                        .arg(t.tableName()));
    QVERIFY_THROWS_EXCEPTION(db::DbError, link.RestoreSumRestr());
    session.execute(QStringLiteral("DROP TRIGGER refuse"));
    QVERIFY(t.locate(S("RESTR_CODE"), 3));
    QCOMPARE(t.field(S("RESTR_FMIN")).asString(), S("7"));
    QVERIFY(t.locate(S("RESTR_CODE"), 4));
    QCOMPARE(t.field(S("RESTR_FMIN")).asString(), S("2"));
    // The norm table must be closed on the error path as well, not only after a refresh that
    // succeeds.
    QVERIFY(!r.fx.dm().NSumAllTable.active());

    // Hay already has a norm row, so its write is an UPDATE and meets the trigger. A raw material
    // without a row would be inserted and pass it.
    session.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON DNSrAll BEGIN "
                                   "SELECT RAISE(ABORT, 'disk full'); END"));
    setRow(r.srvn(r.hay), {{"RCSRVN_MIN", 1.5}});
    r.srvn(r.hay);
    // The write has to get past its question, or it would end there without reaching the database.
    script.yes();
    QVERIFY_THROWS_EXCEPTION(db::DbError, link.WriteSrvnLimits());
    session.execute(QStringLiteral("DROP TRIGGER refuse"));
    QCOMPARE(r.stored(r.hay, "NSRALL_MIN").toDouble(), 2.0);
    QVERIFY(!r.fx.dm().NSrAllTable.active());
    script.texts();
}

void TestRationNorms::wholeNorm()
{
    DialogScript script;
    Ration r;
    // An indicator norm the full ration does not have goes with the update.
    const QString p = S("NPKALL_");
    r.fx.db().add(r.fx.dm().NPkAllTable, normRow(p, {{p + "PCODE", r.fx.wlaga},
                                                     {p + "ORDER", 1},
                                                     {p + "DIM", 1},
                                                     {p + "PREC", 1},
                                                     {p + "FULL", true},
                                                     {p + "OSN", true},
                                                     {p + "KNC", false}}));
    RationCompose &c = r.open();
    RationSession &s = c.session();
    RationNorms link(c, ComposeFixture::Animal, S("Крави"));
    Table &pk = s.RcPkztTable;
    QVERIFY(pk.locate(S("RCPKZT_CODE"), r.fx.wlaga));
    // The ration loses the indicator while the norm still has it, so writing the whole norm has to
    // delete a row, not just add and update.
    pk.deleteRecord();
    setRow(r.srvn(r.hay), {{"RCSRVN_MIN", 1.25}, {"RCSRVN_MINSU", QVariant()}});
    QVERIFY(s.RestrTable.locate(S("RESTR_CODE"), 4));
    // Group 3 came from the norm, so with this limit on group 4 the written norm has two
    // restriction rows.
    setRow(s.RestrTable, {{"RESTR_FMIN", S("2")}});
    const auto before = r.fx.db().count(S("DNSrAll"), S("NSRALL_ACODE"), ComposeFixture::Animal);
    // "Отказ" in the checklist writes nothing.
    script.yes();
    bool offered = false;
    // The callback stands for the checklist: it is told whether restrictions can be offered, ticks
    // the parts through its references and returns false to cancel. The question comes before it,
    // so a yes is needed even for the cancelled run.
    QVERIFY(!link.WriteWholeNorm([&](bool offerRestr, bool &, bool &, bool &) {
        offered = offerRestr;
        return false;
    }));
    QVERIFY(offered);
    const QStringList asked = script.texts();
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked[0].contains(QStringLiteral("за категорията КРАВИ\nако бъдат посочени")));
    QCOMPARE(r.stored(r.hay, "NSRALL_MIN").toDouble(), 2.0);
    // Every part.
    script.yes();
    QVERIFY(link.WriteWholeNorm([](bool, bool &pkzt, bool &restr, bool &srvn) {
        pkzt = restr = srvn = true;
        return true;
    }));
    script.texts();
    // The category's indicator norm now has as many rows as the ration: wlaga is gone and suho,
    // which had no norm row, is in.
    QCOMPARE(r.fx.db().count(S("DNPkAll"), S("NPKALL_ACODE"), ComposeFixture::Animal),
             pk.recordCount());
    QCOMPARE(r.fx.db().count(S("DNPkAll"), S("NPKALL_PCODE"), r.fx.wlaga), 0);
    QCOMPARE(r.fx.db().count(S("DNPkAll"), S("NPKALL_PCODE"), r.fx.suho), 1);
    QCOMPARE(r.stored(r.hay, "NSRALL_MIN").toDouble(), 1.25);
    // Free had neither limits nor a norm row and is still appended, after hay's 4. This is the one
    // row by which the count grows.
    QCOMPARE(r.stored(r.free, "NSRALL_ORDER").toInt(), 5);
    QCOMPARE(r.fx.db().count(S("DNSrAll"), S("NSRALL_ACODE"), ComposeFixture::Animal), before + 1);
    QCOMPARE(r.fx.db().count(S("DNSumAll"), S("NSUMALL_ACODE"), ComposeFixture::Animal), 2);
    // The ration is not changed by writing its norm.
    QVERIFY(!s.DjbChanged);
}

void TestRationNorms::nutritiveValues()
{
    DialogScript script;
    Ration r;
    RationCompose &c = r.open();
    RationSession &s = c.session();
    RationMatrix &m = *s.matrix();
    const int col = m.colOf(r.fx.suho);
    QVERIFY(col > 0);
    QCOMPARE(m.value(col, m.rowOf(r.hay)), 80.0);
    // The catalogue changed since the ingredient was put in.
    db::Table &h = r.fx.dm().HrStTable;
    // The catalogue is changed by SQL, past the ration, for hay only. The new pair, 85 and 15,
    // still adds up to 100.
    for (auto [code, v] : {std::pair{r.fx.suho, 85}, std::pair{r.fx.wlaga, 15}})
        r.fx.db().session().execute(
            QStringLiteral(
                "UPDATE DHrSt SET HRST_STOIN = %3 WHERE HRST_SRVN = %1 AND HRST_PKZT = %2")
                .arg(r.hay)
                .arg(code)
                .arg(v));
    Q_UNUSED(h)
    setRow(r.srvn(r.hay), {{"RCSRVN_MIN", 1.0}});
    // Values edited for this ration only give way to the catalogue's, and the
    // matrix window says so.
    m.LocalValues = true;
    RationNorms(c, ComposeFixture::Animal).RestoreNutritiveValues(true);
    // The matrix held 80 from the time the ingredient was dropped in; 85 shows that the value was
    // read from the catalogue again.
    QCOMPARE(m.value(col, m.rowOf(r.hay)), 85.0);
    QCOMPARE(m.statusText(), QStringLiteral("От базата данни"));
    // Limits are not touched.
    QCOMPARE(r.limit(r.hay, "RCSRVN_MIN").toDouble(), 1.0);
    QVERIFY(s.DjbChanged);
    QVERIFY(script.texts().isEmpty());
}

QTEST_GUILESS_MAIN(TestRationNorms)
#include "test_rationnorms.moc"
