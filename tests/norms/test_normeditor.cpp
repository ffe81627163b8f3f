// The norm editor's model on a fixture database, without a window: load and
// save, what is worth storing, renumbering, formulas over parameters, the unit
// change, the needed parameters and a save that fails half-way.

#include <QTest>

#include "common/DialogScript.h"
#include "core/IZP.h"
#include "norms/NormFixture.h"
#include "platform/db/DbError.h"

using db::Table;

namespace {

// Field, table and SQL names in this file are plain ASCII, so Latin-1 is enough for them. Cyrillic
// text must not pass through here: its UTF-8 bytes would become separate characters, which is why
// such strings are written with QStringLiteral.
QString S(const char *s)
{
    return QString::fromLatin1(s);
}

// The orders of a working table's rows by code, in the table's order.
QList<int> codesInOrder(Table &t, const char *codeField)
{
    // The walk moves the table's own cursor and leaves it past the last row. A test that goes on
    // to work with one row has to locate it again first.
    QList<int> codes;
    for (t.first(); !t.eof(); t.next())
        codes << t.field(S(codeField)).asInteger();
    return codes;
}

// Puts the cursor on the row with the given code and returns false if there is none. The editor's
// calls work on the current row, so the tests wrap this in QVERIFY before calling them; a failed
// search would otherwise leave the next call on a different row.
bool go(Table &t, const char *field, int code)
{
    return t.locate(S(field), code);
}

} // namespace

// Each test builds its own NormFixture, so no test depends on what another stored. A slot ending
// in _data supplies the table of cases for the slot of the same name, which Qt Test then runs once
// per row.
class TestNormEditor : public QObject {
    Q_OBJECT
private slots:
    void loadThenSaveKeepsEveryTable();
    void emptyCategory();
    void worthStoring_data();
    void worthStoring();
    void generalRestrictions();
    void renumbering();
    void movesAndDeletes();
    void formulaOverParameters();
    void formulaCycle();
    void commitKeepsAnEmptyTolerance_data();
    void commitKeepsAnEmptyTolerance();
    void neededParametersFirst();
    void renamedDesignation();
    void rowValidation_data();
    void rowValidation();
    void kindFlags();
    void precisionSteps_data();
    void precisionSteps();
    void referenceIndicator();
    void unitChange_data();
    void unitChange();
    void copyOfRestrictionsOnly();
    void copyAllGivesIdenticalNorms();
    void failedSaveLeavesTables();
    void measureKindWarning();
    void loadKeepsOneBasis_data();
    void loadKeepsOneBasis();
};

// A load followed by a save without edits must be neutral. The dump is taken before the editor
// opens, so a write made during loading would show up as a difference just like one made by the
// save.
void TestNormEditor::loadThenSaveKeepsEveryTable()
{
    NormFixture n;
    n.storeCowNorms();
    const auto before = n.dump();
    auto e = n.open(n.cow);
    QVERIFY(!e->NormChanged);
    QCOMPARE(e->NrPkztTable.recordCount(), 3);
    // The formulas show in display form, the reference indicator its designation.
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", n.energy));
    // This is one term whose coefficient is itself an expression over two parameters. The next
    // bound, 200, is a term without an indicator, and protein's 160*СВ is the coefficient 160
    // times the indicator the term depends on.
    QCOMPARE(e->NrPkztTable.field(S("NRPKZT_CalcMIN")).asString(), QStringLiteral("Жм*0.05+Мл*5"));
    QCOMPARE(e->NrPkztTable.field(S("NRPKZT_CalcMAX")).asString(), QStringLiteral("200"));
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", n.protein));
    QCOMPARE(e->NrPkztTable.field(S("NRPKZT_CalcMIN")).asString(), QStringLiteral("160*СВ"));
    QCOMPARE(e->NrPkztTable.field(S("NRPKZT_CalcTOWARD")).asString(), QStringLiteral("ОЕ"));
    e->SaveNorms();
    QCOMPARE(n.dump(), before);
    // A second round is as quiet as the first.
    auto again = n.open(n.cow);
    // Loading what the editor itself has just written could still change something, for example
    // the numbering, so the round trip is repeated on its own output.
    again->SaveNorms();
    QCOMPARE(n.dump(), before);
}

// Nothing is stored for the calf, so the rows seen here are the ones loading supplies: dry matter
// at order 1, the two feed groups, and both catalogue parameters with an empty default.
void TestNormEditor::emptyCategory()
{
    NormFixture n;
    auto e = n.open(n.calf);
    QCOMPARE(codesInOrder(e->NrPkztTable, "NRPKZT_CODE"), QList<int>{n.dm});
    QCOMPARE(e->NrPkztTable.field(S("NRPKZT_ORDER")).asInteger(), 1);
    QCOMPARE(e->NRestrTable.recordCount(), 2);
    QCOMPARE(codesInOrder(e->DParamTable, "DPARAM_PCODE"), (QList<int>{n.weight, n.milk}));
    for (e->DParamTable.first(); !e->DParamTable.eof(); e->DParamTable.next())
        QVERIFY(e->DParamTable.field(S("DPARAM_STOIN")).isNull());
    e->SaveNorms();
    // Both feed groups are stored after every save, without bounds.
    QCOMPARE(n.f.count(S("DNSumAll"), S("NSUMALL_ACODE"), n.calf), 2);
    // Rows that hold nothing are left out of the save: raw materials without limits and parameters
    // without a default give 0 rows, while the dry matter row supplied by the load is stored as
    // the single indicator.
    QCOMPARE(n.f.count(S("DNSrAll"), S("NSRALL_ACODE"), n.calf), 0);
    QCOMPARE(n.f.count(S("DNPARAM"), S("NPARAM_ACODE"), n.calf), 0);
    QCOMPARE(n.f.count(S("DNPkAll"), S("NPKALL_ACODE"), n.calf), 1);
}

// The cases show that minima and maxima are judged differently. A minimum of 0 demands nothing and
// is dropped, and so is 0.0000001, which is too small to count; a maximum of 0 forbids the raw
// material and has to be kept.
void TestNormEditor::worthStoring_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<bool>("restrictionRow");
    QTest::addColumn<bool>("noteRow");

    QTest::newRow("nothing") << QVariantMap{} << false << false;
    QTest::newRow("minima of 0 only")
        << QVariantMap{{"NRSRVN_MIN", 0.0}, {"NRSRVN_MINSU", 0.0}, {"NRSRVN_KMIN", 0.0000001}}
        << false << false;
    QTest::newRow("a minimum") << QVariantMap{{"NRSRVN_MIN", 0.5}} << true << false;
    QTest::newRow("a maximum of 0 bans") << QVariantMap{{"NRSRVN_MAX", 0.0}} << true << false;
    QTest::newRow("share maximum") << QVariantMap{{"NRSRVN_KMAX", 0.3}} << true << false;
    QTest::newRow("a formula") << QVariantMap{{"NRSRVN_FMAX", "Жм*0.01"}} << true << false;
    // The note lives in a table of its own, yet it also brings a restriction row with no limits in
    // it, so both counts are 1.
    QTest::newRow("a note alone") << QVariantMap{{"NRSRVN_NOTE", "само бележка"}} << true << true;
    // Blanks and line breaks count as an empty note, so neither table gets a row.
    QTest::newRow("a note of blanks") << QVariantMap{{"NRSRVN_NOTE", "  \n  "}} << false << false;
}

void TestNormEditor::worthStoring()
{
    QFETCH(QVariantMap, values);
    NormFixture n;
    n.storeCowNorms();
    auto e = n.open(n.cow);
    // The second raw material had a dry-matter maximum, a formula and a note:
    // every cell is cleared first, then the case's values are written.
    Table &s = e->NrSrvnTable;
    QVERIFY(go(s, "NRSRVN_CODE", n.srvn[1]));
    s.edit();
    // All nine cells are cleared, because one limit left over from the fixture would make the row
    // worth storing and hide the result of the case.
    for (const char *f : {"NRSRVN_MINSU", "NRSRVN_MAXSU", "NRSRVN_MIN", "NRSRVN_MAX", "NRSRVN_KMIN",
                          "NRSRVN_KMAX", "NRSRVN_FMIN", "NRSRVN_FMAX", "NRSRVN_NOTE"})
        s.field(S(f)).clear();
    for (auto it = values.begin(); it != values.end(); ++it)
        s.field(it.key()).setValue(it.value());
    s.post();
    // This holds for the case "nothing" as well: emptying the old limits is an edit, and the save
    // then has to remove the row and the note that were stored before.
    QVERIFY(e->NormChanged);
    e->SaveNorms();
    QVERIFY(!e->NormChanged);
    // The counts filter by raw material and not by category. That is enough here because the cow
    // is the one category that was given norms.
    const int rows = n.f.count(S("DNSrAll"), S("NSRALL_SCODE"), n.srvn[1]);
    const int notes = n.f.count(S("DNORMZBL"), S("NORMZBL_SCODE"), n.srvn[1]);
    QTEST(rows == 1, "restrictionRow");
    QTEST(notes == 1, "noteRow");
    // The other raw materials are untouched.
    QCOMPARE(n.f.count(S("DNSrAll"), S("NSRALL_SCODE"), n.srvn[0]), 1);
}

void TestNormEditor::generalRestrictions()
{
    // A bound not above 0 at 2 decimals is no bound, on load and on save.
    NormFixture n;
    // The two groups are stored straight in the table, with values the test wants the load to
    // clean up: a minimum that vanishes in rounding, a negative minimum and a formula of blanks.
    TDM &d = n.f.dm();
    n.f.add(d.NSumAllTable, {{"NSUMALL_ACODE", n.calf},
                             {"NSUMALL_VIDCODE", 3},
                             {"NSUMALL_MINSUW", 0.004},
                             {"NSUMALL_MAXSUW", 0.01}});
    n.f.add(d.NSumAllTable, {{"NSUMALL_ACODE", n.calf},
                             {"NSUMALL_VIDCODE", 4},
                             {"NSUMALL_MINSUW", -2.0},
                             {"NSUMALL_FMAX", "  "}});
    auto e = n.open(n.calf);
    Table &r = e->NRestrTable;
    QVERIFY(go(r, "NRESTR_CODE", 3));
    // 0.004 at two decimals is 0.00, which is not above 0, so the minimum loads as NULL. The
    // maximum 0.01 survives the same rounding.
    QVERIFY(r.field(S("NRESTR_MIN")).isNull());
    QCOMPARE(r.field(S("NRESTR_MAX")).asFloat(), 0.01);
    QVERIFY(go(r, "NRESTR_CODE", 4));
    QVERIFY(r.field(S("NRESTR_MIN")).isNull());
    r.edit();
    // For a feed group a maximum of 0 is no bound and is stored as NULL. This differs from a raw
    // material, where a maximum of 0 is a ban and is kept.
    r.field(S("NRESTR_MAX")).setAsFloat(0.0);
    r.field(S("NRESTR_FMIN")).setAsString(QStringLiteral("Жм*0.01"));
    r.post();
    e->SaveNorms();
    db::Statement st(&n.f.session(), S("SELECT NSUMALL_VIDCODE, NSUMALL_MINSUW, NSUMALL_MAXSUW, "
                                       "NSUMALL_FMIN FROM DNSumAll WHERE NSUMALL_ACODE = ? "
                                       "ORDER BY NSUMALL_VIDCODE"));
    st.bind(1, n.calf);
    QStringList rows;
    while (st.step())
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(st.text(0), st.isNull(1) ? S("NULL") : st.text(1),
                         st.isNull(2) ? S("NULL") : st.text(2),
                         st.isNull(3) ? S("NULL") : st.text(3));
    // Group 3 went through the save with its minimum gone and its maximum intact. In group 4 the
    // formula typed as Жм*0.01 is stored with the parameter's code between # and $ in place of its
    // designation, so a later renaming does not touch it.
    QCOMPARE(rows, (QStringList{QStringLiteral("3 NULL 0.01 NULL"),
                                QStringLiteral("4 NULL NULL #%1$*0.01").arg(n.weight)}));
}

// Stored orders may have gaps and stored rows may point to things that are gone. Loading closes
// the gaps, drops the dead rows and adds dry matter, and the save then writes this tidied state
// back.
void TestNormEditor::renumbering()
{
    NormFixture n;
    TDM &d = n.f.dm();
    // Energy stored in a measure of another kind takes the catalogue's measure
    // and precision after a warning; protein in mg/kg keeps its own measure.
    for (auto [order, code, dim] :
         {std::tuple{2, n.energy, 1}, {5, n.protein, 3}, {9, n.calcium, 1}})
        n.f.add(d.NPkAllTable, {{"NPKALL_ACODE", n.cow},
                                {"NPKALL_ORDER", order},
                                {"NPKALL_PCODE", code},
                                {"NPKALL_DIM", dim},
                                {"NPKALL_PREC", 4}});
    // Terms of energy at orders 3 and 7; a term over an indicator outside the
    // norm is not loaded; a parameter default of a deleted parameter neither.
    for (auto [order, ocode] : {std::pair{3, 0}, {7, n.protein}, {8, n.moisture}})
        n.f.add(d.NDpndTable, {{"NDPND_ACODE", n.cow},
                               {"NDPND_ORDER", order},
                               {"NDPND_DCODE", n.energy},
                               {"NDPND_OCODE", ocode},
                               {"NDPND_MINMAX", true},
                               {"NDPND_MKOEF", "2"}});
    n.f.add(d.NParamTable, {{"NPARAM_ACODE", n.cow},
                            {"NPARAM_PCODE", 999},
                            {"NPARAM_ORDER", 1},
                            {"NPARAM_STOIN", 1.0}});
    // The answer has to be queued before the editor opens, because the warning about energy's
    // measure comes up during the load itself.
    DialogScript script;
    script.ok();
    auto e = n.open(n.cow);
    QCOMPARE(script.shown().size(), 1);
    // The stored orders 2, 5 and 9 become 1, 2 and 3 in the same sequence. Dry matter was not
    // stored for this category, so it is added behind them as the fourth row.
    QCOMPARE(codesInOrder(e->NrPkztTable, "NRPKZT_CODE"),
             (QList<int>{n.energy, n.protein, n.calcium, n.dm}));
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", n.energy));
    // Measure 1 gives way to the catalogue's 7, and precision 4 to the catalogue's 2. Protein
    // below keeps its stored measure 3 and precision 4, since its measure is of the catalogue's
    // kind.
    QCOMPARE(e->NrPkztTable.field(S("NRPKZT_DIM")).asInteger(), 7);
    QCOMPARE(e->NrPkztTable.field(S("NRPKZT_PREC")).asInteger(), 2);
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", n.protein));
    QCOMPARE(e->NrPkztTable.field(S("NRPKZT_DIM")).asInteger(), 3);
    QCOMPARE(e->NrPkztTable.field(S("NRPKZT_PREC")).asInteger(), 4);
    QList<int> orders;
    for (e->NrPkztTable.first(); !e->NrPkztTable.eof(); e->NrPkztTable.next())
        orders << e->NrPkztTable.field(S("NRPKZT_ORDER")).asInteger();
    QCOMPARE(orders, (QList<int>{1, 2, 3, 4}));
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", n.energy));
    e->NADpndTable.refresh();
    QList<int> termOrders;
    for (e->NADpndTable.first(); !e->NADpndTable.eof(); e->NADpndTable.next())
        termOrders << e->NADpndTable.field(S("NADPND_ORDER")).asInteger();
    // The terms at orders 3 and 7 close up to 1 and 2. The one at order 8 depends on moisture,
    // which is not a row of this norm, so it has no place among them.
    QCOMPARE(termOrders, (QList<int>{1, 2}));
    // Live weight and milk yield remain, the two parameters of the fixture's catalogue; code 999
    // has no catalogue entry to attach to.
    QCOMPARE(e->DParamTable.recordCount(), 2);
    e->SaveNorms();
    QCOMPARE(n.f.count(S("DNDPND"), S("NDPND_OCODE"), n.moisture), 0);
    QCOMPARE(n.f.count(S("DNPARAM"), S("NPARAM_PCODE"), 999), 0);
    // None of the rows inserted above had order 4, so finding one proves that the new numbering
    // and the added dry matter row were both saved.
    QCOMPARE(n.f.count(S("DNPkAll"), S("NPKALL_ORDER"), 4), 1);
}

// Works on the order of rows in two tables, indicators and parameters, first in the editor and
// then in the database after one save.
void TestNormEditor::movesAndDeletes()
{
    NormFixture n;
    n.storeCowNorms();
    auto e = n.open(n.cow);
    for (int code : {n.calcium, n.moisture})
        QVERIFY(e->AddIndicator(code));
    // Rows: СВ, ОЕ, СП, Ca, Вл. Calcium (4) onto energy (2).
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", n.calcium));
    // Cut marks the row to move and paste acts on the row that is current then, so the cursor has
    // to be set before each. Calcium takes energy's place 2, energy and protein shift to 3 and 4,
    // and moisture stays at 5.
    QVERIFY(e->PkztCut());
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", n.energy));
    e->PkztPaste();
    QCOMPARE(codesInOrder(e->NrPkztTable, "NRPKZT_CODE"),
             (QList<int>{n.dm, n.calcium, n.energy, n.protein, n.moisture}));
    // Deleting energy, which protein's reference names: the rows behind move
    // up and the reference is cleared.
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", n.energy));
    {
        DialogScript script;
        // The reply must be waiting before the call, since DeleteIndicator asks its question
        // before it returns.
        script.yes();
        e->DeleteIndicator();
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Сигурни ли сте, че искате да изтриете показателя "
                                            "ОБМЕННА ЕНЕРГИЯ от нормите ?")});
    }
    QList<int> orders;
    for (e->NrPkztTable.first(); !e->NrPkztTable.eof(); e->NrPkztTable.next())
        orders << e->NrPkztTable.field(S("NRPKZT_ORDER")).asInteger();
    QCOMPARE(orders, (QList<int>{1, 2, 3, 4}));
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", n.protein));
    // A reference to an indicator that has left the norm would name a missing row. NULL falls back
    // to dry matter.
    QVERIFY(e->NrPkztTable.field(S("NRPKZT_TOWARD")).isNull());
    // Parameters: moving the second onto the first swaps them.
    QVERIFY(go(e->DParamTable, "DPARAM_PCODE", n.milk));
    QVERIFY(e->ParamCut());
    QVERIFY(go(e->DParamTable, "DPARAM_PCODE", n.weight));
    e->ParamPaste();
    QCOMPARE(codesInOrder(e->DParamTable, "DPARAM_PCODE"), (QList<int>{n.milk, n.weight}));
    e->SaveNorms();
    QCOMPARE(n.f.count(S("DNPkAll"), S("NPKALL_PCODE"), n.energy), 0);
    // Energy's own formula terms go with its row; left behind, they would belong to an indicator
    // the norm no longer holds.
    QCOMPARE(n.f.count(S("DNDPND"), S("NDPND_DCODE"), n.energy), 0);
    QCOMPARE(n.f.count(S("DNPkAll"), S("NPKALL_ACODE"), n.cow), 4);
    db::Statement st(&n.f.session(), S("SELECT NPKALL_PCODE FROM DNPkAll WHERE NPKALL_ACODE = ? "
                                       "ORDER BY NPKALL_ORDER"));
    st.bind(1, n.cow);
    QList<int> stored;
    while (st.step())
        stored << st.value(0).toInt();
    // The order column is read back from the database, so this checks that the move and the
    // closing of the gap were stored and not just shown.
    QCOMPARE(stored, (QList<int>{n.dm, n.calcium, n.protein, n.moisture}));
    db::Statement sp(&n.f.session(), S("SELECT NPARAM_PCODE FROM DNPARAM WHERE NPARAM_ACODE = ? "
                                       "ORDER BY NPARAM_ORDER"));
    sp.bind(1, n.cow);
    QList<int> params;
    while (sp.step())
        params << sp.value(0).toInt();
    QCOMPARE(params, (QList<int>{n.milk, n.weight}));
}

// Follows one formula from an empty bound through refused and accepted coefficients to the commit,
// the save and a reload, and then empties another formula to see its tolerance and parameter flags
// follow.
void TestNormEditor::formulaOverParameters()
{
    NormFixture n;
    n.storeCowNorms();
    auto e = n.open(n.cow);
    // Milk yield is needed by energy's minimum; calcium's new formula will
    // need live weight only.
    QVERIFY(go(e->DParamTable, "DPARAM_PCODE", n.milk));
    // The flag marks parameters that some formula uses. Milk yield appears in energy's minimum,
    // Жм*0.05+Мл*5.
    QVERIFY(e->DParamTable.field(S("DPARAM_NEED")).asBoolean());
    QVERIFY(e->AddIndicator(n.calcium));
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", n.calcium));
    // True opens the minimum of the current row and false its maximum. The terms are then edited
    // in LDpndTable and reach the norm with CommitFormula, or are dropped with CancelFormula.
    e->OpenNormFormula(true);
    QVERIFY(e->FormulaOpen);
    // A free term has a coefficient and no determining indicator, so it contributes the value of
    // its coefficient alone.
    e->AddFreeTerm();
    QCOMPARE(e->LDpndTable.recordCount(), 1);
    {
        DialogScript script;
        script.ok();
        // The first text breaks off after an operator and the second uses an unknown designation.
        // Both are refused, so the coefficient is still empty when the commit is tried.
        QVERIFY(!e->SetCoefficient(QStringLiteral("0.5*")));
        QCOMPARE(script.shown().size(), 1);
        script.ok();
        QVERIFY(!e->SetCoefficient(QStringLiteral("Непознат*2")));
        QCOMPARE(script.shown().size(), 1);
        // An empty coefficient makes the commit refuse.
        script.ok();
        QVERIFY(!e->CommitFormula());
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Попълнете всички коефициенти!")});
    }
    QVERIFY(e->SetCoefficient(QStringLiteral("Жм*0.01")));
    QCOMPARE(e->FormulaText, QStringLiteral("Жм*0.01"));
    {
        // A coefficient of blanks is no refusal: it is cleared.
        DialogScript script;
        QVERIFY(e->SetCoefficient(QStringLiteral("   ")));
        QVERIFY(script.texts().isEmpty());
        QVERIFY(e->LDpndTable.field(S("LDPND_SKOEF")).isNull());
        QVERIFY(e->SetCoefficient(QStringLiteral("Жм*0.01")));
    }
    {
        // A coefficient that makes the formula too long gets its former text back.
        DialogScript script;
        script.ok();
        // The text grows by 2 characters from 1, so the loop ends at exactly 237: 119 ones joined
        // by 118 plus signs. It is a valid expression, which leaves its length as the only ground
        // for refusal.
        QString longSum = QStringLiteral("1");
        while (longSum.size() < 237)
            longSum += QStringLiteral("+1");
        QVERIFY(!e->SetCoefficient(longSum));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Прекалено дълга формула.")});
        // The cell and the shown formula both go back to the last accepted text, so the two cannot
        // disagree after a refusal.
        QCOMPARE(e->LDpndTable.field(S("LDPND_SKOEF")).asString(), QStringLiteral("Жм*0.01"));
        QCOMPARE(e->FormulaText, QStringLiteral("Жм*0.01"));
    }
    QVERIFY(e->CommitFormula());
    QVERIFY(!e->FormulaOpen);
    QVERIFY(e->NormChanged);
    QCOMPARE(e->NrPkztTable.field(S("NRPKZT_CalcMIN")).asString(), QStringLiteral("Жм*0.01"));
    // Calcium's minimum had no terms before, so its tolerance starts at 0 rather than NULL.
    QCOMPARE(e->NrPkztTable.field(S("NRPKZT_MINUS")).asFloat(), 0.0);
    double value = 0;
    QVERIFY(e->EvaluateFormula(QStringLiteral("Жм*0.01"), value));
    // The evaluation uses the default values of the category's parameters: a live weight of 650
    // times 0.01 gives 6.5.
    QCOMPARE(value, 6.5);
    QVERIFY(go(e->DParamTable, "DPARAM_PCODE", n.weight));
    QVERIFY(e->DParamTable.field(S("DPARAM_NEED")).asBoolean());
    e->SaveNorms();
    db::Statement st(&n.f.session(), S("SELECT NDPND_MKOEF FROM DNDPND WHERE NDPND_DCODE = ?"));
    st.bind(1, n.calcium);
    QVERIFY(st.step());
    // The designation is replaced by the parameter's code on saving, and the second editor below
    // turns it back into Жм on loading.
    QCOMPARE(st.text(0), QStringLiteral("#%1$*0.01").arg(n.weight));
    auto again = n.open(n.cow);
    QVERIFY(go(again->NrPkztTable, "NRPKZT_CODE", n.calcium));
    QCOMPARE(again->NrPkztTable.field(S("NRPKZT_CalcMIN")).asString(), QStringLiteral("Жм*0.01"));

    // Emptying energy's minimum clears "- %"; its maximum keeps "+ %".
    QVERIFY(go(again->NrPkztTable, "NRPKZT_CODE", n.energy));
    again->OpenNormFormula(true);
    {
        DialogScript script;
        script.yes();
        // The minimum consists of this one term, so deleting it leaves the formula empty. A commit
        // without terms is accepted, unlike one with a term whose coefficient is missing.
        again->DeleteTerm();
    }
    QVERIFY(again->CommitFormula());
    QVERIFY(again->NrPkztTable.field(S("NRPKZT_MINUS")).isNull());
    QCOMPARE(again->NrPkztTable.field(S("NRPKZT_PLUS")).asFloat(), 10.0);
    QVERIFY(go(again->DParamTable, "DPARAM_PCODE", n.milk));
    // Energy's minimum was the last formula that used milk yield, so the commit takes its flag
    // away.
    QVERIFY(!again->DParamTable.field(S("DPARAM_NEED")).asBoolean());
}

void TestNormEditor::commitKeepsAnEmptyTolerance_data()
{
    // The indicator is given by name because codes exist only once a fixture has been built, and
    // this slot runs before that. An invalid QVariant as the tolerance stands for "stays empty", a
    // valid one for the expected number.
    QTest::addColumn<QString>("indicator");
    QTest::addColumn<bool>("minimum");
    QTest::addColumn<QString>("coefficient");
    QTest::addColumn<QVariant>("tolerance");
    // Protein's minimum 160·СВ with "- %" empty becomes 165·СВ.
    QTest::newRow("minimum rewritten") << S("protein") << true << S("165") << QVariant();
    // Energy's maximum 200 with "+ %" emptied becomes 210.
    QTest::newRow("maximum rewritten") << S("energy") << false << S("210") << QVariant();
    // Dry matter gets its first maximum: "+ %" starts at 0.
    QTest::newRow("first maximum") << S("dm") << false << S("25") << QVariant(0.0);
}

// A formula committed on a bound that had terms leaves a tolerance the user
// left empty empty, in the editor and in the stored norm; a bound that gets
// its first terms starts its tolerance at 0.
void TestNormEditor::commitKeepsAnEmptyTolerance()
{
    QFETCH(QString, indicator);
    QFETCH(bool, minimum);
    QFETCH(QString, coefficient);
    QFETCH(QVariant, tolerance);
    NormFixture n;
    n.storeCowNorms();
    auto e = n.open(n.cow);
    const int code = indicator == S("protein")  ? n.protein
                     : indicator == S("energy") ? n.energy
                                                : n.dm;
    const char *field = minimum ? "NRPKZT_MINUS" : "NRPKZT_PLUS";
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", code));
    // The fixture gives energy a "+ %" of 10, which has to be emptied first. A tolerance that is
    // already NULL is left alone, so no needless edit is made.
    if (!e->NrPkztTable.field(S(field)).isNull()) {
        e->NrPkztTable.edit();
        e->NrPkztTable.field(S(field)).clear();
        e->NrPkztTable.post();
    }
    e->OpenNormFormula(minimum);
    QVERIFY(e->FormulaOpen);
    // Dry matter's maximum has no terms and needs a new one. The other two cases rewrite the term
    // that is there, so protein's term keeps its link to dry matter and only 160 turns into 165.
    if (e->LDpndTable.isEmpty())
        e->AddFreeTerm();
    e->LDpndTable.first();
    {
        DialogScript script;
        QVERIFY(e->SetCoefficient(coefficient));
        QVERIFY(e->CommitFormula());
        // An empty tolerance is a legal state: neither the coefficient nor the commit may bring up
        // a message about it.
        QVERIFY(script.texts().isEmpty());
    }
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", code));
    QCOMPARE(e->NrPkztTable.field(S(field)).isNull(), !tolerance.isValid());
    e->SaveNorms();
    // The stored column is checked as well, because a 0 written in place of NULL at the save would
    // not show in the editor's own row.
    const QVariant stored = n.f.value(S("DNPkAll"), S("NPKALL_PCODE"), code,
                                      S(minimum ? "NPKALL_MINUS" : "NPKALL_PLUS"));
    QCOMPARE(!stored.isNull(), tolerance.isValid());
    if (tolerance.isValid())
        QCOMPARE(stored.toDouble(), tolerance.toDouble());
}

// A formula may not lead back to its own indicator, directly or through others. The check is made
// when the determining indicator is added, so a loop never gets into the terms.
void TestNormEditor::formulaCycle()
{
    NormFixture n;
    n.storeCowNorms();
    auto e = n.open(n.cow);
    QVERIFY(e->AddIndicator(n.calcium));
    // Protein depends on dry matter; dry matter may not depend on protein,
    // calcium may.
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", n.dm));
    e->OpenNormFormula(false);
    {
        DialogScript script;
        script.ok();
        QVERIFY(!e->AddDeterminingIndicator(n.protein));
        QCOMPARE(script.texts(), QStringList{QStringLiteral(
                                     "СУХО ВЕЩЕСТВО не може да зависи от СУРОВ ПРОТЕИН защото е "
                                     "налице обратната зависимост!")});
    }
    QVERIFY(e->AddDeterminingIndicator(n.calcium));
    // An indicator that already has a term in the open formula is not offered again, and neither
    // is the indicator the formula belongs to.
    QVERIFY(!e->OffersDetermining(n.calcium));
    QVERIFY(!e->OffersDetermining(n.dm));
    e->CancelFormula();
    // Cancelling leaves no trace of the calcium term in the table that holds the norm's terms.
    QCOMPARE(n.f.count(S("TDNADPND"), S("NADPND_DCODE"), n.dm), 0);
    // A chain: calcium depends on dry matter, which protein already uses: then
    // dry matter may not depend on calcium either (a loop of the chain never hangs).
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", n.calcium));
    e->OpenNormFormula(true);
    // Calcium now depends on protein, and protein depends on dry matter through 160*СВ. Adding
    // calcium to dry matter would close the loop dry matter, calcium, protein, dry matter, so the
    // check has to follow the chain and not just the direct terms.
    QVERIFY(e->AddDeterminingIndicator(n.protein));
    QVERIFY(e->SetCoefficient(QStringLiteral("2")));
    QVERIFY(e->CommitFormula());
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", n.dm));
    e->OpenNormFormula(true);
    DialogScript script;
    script.ok();
    QVERIFY(!e->AddDeterminingIndicator(n.calcium));
    QCOMPARE(script.shown().size(), 1);
    e->CancelFormula();
}

// An empty message means the row must be accepted. The comparison of minimum and maximum depends
// on the row's precision: 2.9 is below 3.0 at one decimal, but at precision -1 the two count as
// equal and pass.
void TestNormEditor::rowValidation_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("message");
    const QString order = QStringLiteral("Максимумът трябва да е >= минимума");
    QTest::newRow("- % above 0") << QVariantMap{{"NRPKZT_MINUS", 5.0}}
                                 << QStringLiteral("Стойността на \"- %\" трябва да е <=0");
    QTest::newRow("+ % below 0") << QVariantMap{{"NRPKZT_PLUS", -5.0}}
                                 << QStringLiteral("Стойността на \"+ %\" трябва да е >=0");
    QTest::newRow("0 in both") << QVariantMap{{"NRPKZT_MINUS", 0.0}, {"NRPKZT_PLUS", 0.0}}
                               << QString();
    QTest::newRow("max below min at 1")
        << QVariantMap{{"NRPKZT_PREC", 1}, {"NRPKZT_KMIN", 3.0}, {"NRPKZT_KMAX", 2.9}} << order;
    QTest::newRow("equal at -1") << QVariantMap{{"NRPKZT_PREC", -1},
                                                {"NRPKZT_KMIN", 3.0},
                                                {"NRPKZT_KMAX", 2.9}}
                                 << QString();
}

void TestNormEditor::rowValidation()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, message);
    NormFixture n;
    auto e = n.open(n.calf);
    QVERIFY(e->AddIndicator(n.calcium));
    Table &t = e->NrPkztTable;
    QVERIFY(go(t, "NRPKZT_CODE", n.calcium));
    // The values are typed into the grid.
    e->PkztGridEditing = true;
    t.edit();
    for (auto it = values.begin(); it != values.end(); ++it)
        t.field(it.key()).setValue(it.value());
    DialogScript script;
    if (message.isEmpty()) {
        t.post();
        // The newly added calcium row starts without the concentrate kind, so the flag must be set
        // exactly in the case that enters a concentrate minimum.
        QVERIFY(script.texts().isEmpty());
        // A concentrate limit makes the norm one for concentrates; "За пълна" stays.
        QCOMPARE(t.field(S("NRPKZT_KNC")).asBoolean(), values.contains(S("NRPKZT_KMIN")));
        QVERIFY(!t.field(S("NRPKZT_FULL")).asBoolean());
    } else {
        script.ok();
        // A refused post shows the message and then throws, so the row is not stored and the table
        // stays in its edit state with the typed values. The cancel below ends that edit.
        QVERIFY_THROWS_EXCEPTION(db::Abort, t.post());
        QCOMPARE(script.texts(), QStringList{message});
        QCOMPARE(t.state(), Table::State::Edit);
        t.cancel();
    }
}

// The three flags are tied together. Base and concentrate at once imply full, clearing full clears
// both, and a concentrate limit keeps the concentrate flag from being switched off.
void TestNormEditor::kindFlags()
{
    NormFixture n;
    auto e = n.open(n.calf);
    QVERIFY(e->AddIndicator(n.calcium)); // За осн. set, the others clear
    Table &t = e->NrPkztTable;
    QVERIFY(go(t, "NRPKZT_CODE", n.calcium));
    // Reads the current row afresh at each call and gives one letter for each flag that is set, or
    // a dash, so "O--" is base alone.
    auto flags = [&t] {
        return QString(t.field(S("NRPKZT_OSN")).asBoolean() ? 'O' : '-') +
               (t.field(S("NRPKZT_KNC")).asBoolean() ? 'K' : '-') +
               (t.field(S("NRPKZT_FULL")).asBoolean() ? 'F' : '-');
    };
    QCOMPARE(flags(), QStringLiteral("O--"));
    e->ToggleKnc(); // both base and concentrate: full as well
    QCOMPARE(flags(), QStringLiteral("OKF"));
    e->ToggleFull(); // clearing full clears both
    QCOMPARE(flags(), QStringLiteral("---"));
    // From no flags, the first toggle sets concentrate alone. Adding base completes the pair, and
    // full comes with it, whichever of the two was set first.
    e->ToggleKnc();
    e->ToggleOsn();
    QCOMPARE(flags(), QStringLiteral("OKF"));
    // With a concentrate maximum "За конц." stays set.
    t.edit();
    t.field(S("NRPKZT_KMAX")).setAsFloat(2);
    t.post();
    // Without the maximum of 2 this toggle would clear the flag. The limit applies to
    // concentrates, so the flag and the full kind that follows from the pair both stay.
    e->ToggleKnc();
    QCOMPARE(flags(), QStringLiteral("OKF"));
}

// The steps pass over 0: up from -1 gives 1, down from 1 gives -1. -1 is also the floor, NULL
// counts as -1, and a value below the floor such as -3 returns to -1 in either direction.
void TestNormEditor::precisionSteps_data()
{
    QTest::addColumn<QVariant>("from");
    QTest::addColumn<int>("up");
    QTest::addColumn<int>("down");
    QTest::newRow("NULL") << QVariant() << 1 << -1;
    QTest::newRow("-1") << QVariant(-1) << 1 << -1;
    QTest::newRow("1") << QVariant(1) << 2 << -1;
    QTest::newRow("2") << QVariant(2) << 3 << 1;
    QTest::newRow("-3") << QVariant(-3) << -1 << -1;
}

void TestNormEditor::precisionSteps()
{
    QFETCH(QVariant, from);
    NormFixture n;
    auto e = n.open(n.calf);
    Table &t = e->NrPkztTable;
    // The starting value is written again for each direction, because the first step has already
    // changed it. The calf has one indicator row, so the cursor needs no search.
    for (bool up : {true, false}) {
        t.edit();
        t.field(S("NRPKZT_PREC")).setValue(from);
        t.post();
        up ? e->PrecisionUp() : e->PrecisionDown();
        if (up)
            QTEST(t.field(S("NRPKZT_PREC")).asInteger(), "up");
        else
            QTEST(t.field(S("NRPKZT_PREC")).asInteger(), "down");
    }
}

// An indicator can be accounted against another one. NULL means dry matter, and the calculated
// field shows СВ for it, so the display is filled even when nothing is stored.
void TestNormEditor::referenceIndicator()
{
    NormFixture n;
    n.storeCowNorms();
    auto e = n.open(n.cow);
    Table &t = e->NrPkztTable;
    // Protein is accounted against energy; moisture or dry matter store NULL,
    // which shows dry matter's designation.
    QVERIFY(go(t, "NRPKZT_CODE", n.protein));
    e->ChooseReference(n.moisture);
    QVERIFY(t.field(S("NRPKZT_TOWARD")).isNull());
    QCOMPARE(t.field(S("NRPKZT_CalcTOWARD")).asString(), QStringLiteral("СВ"));
    e->ChooseReference(n.energy);
    QCOMPARE(t.field(S("NRPKZT_TOWARD")).asInteger(), n.energy);
    // An indicator cannot be its own reference; choosing it gives NULL, that is dry matter.
    e->ChooseReference(n.protein);
    QVERIFY(t.field(S("NRPKZT_TOWARD")).isNull());
    // An added indicator with a catalogue reference outside the norm loses it
    // when the adding ends.
    {
        db::Statement st(&n.f.session(),
                         S("UPDATE DPkzt SET PKZT_TOWARD = ? WHERE \"PKZT_CODE ID\" = ?"));
        st.bind(1, n.moisture);
        st.bind(2, n.calcium);
        st.exec();
    }
    // The catalogue was changed behind the editor's back by SQL, so it has to be read again before
    // the indicator is added, or the old reference would be used.
    e->RefreshCatalogue();
    QVERIFY(e->AddIndicator(n.calcium));
    QVERIFY(go(t, "NRPKZT_CODE", n.calcium));
    // While indicators are still being added the reference is kept, although moisture is not in
    // the norm yet and СВ is displayed. The check waits for EndAddIndicators, so the order in
    // which related indicators are added does not matter.
    QCOMPARE(t.field(S("NRPKZT_TOWARD")).asInteger(), n.moisture);
    QCOMPARE(t.field(S("NRPKZT_CalcTOWARD")).asString(), QStringLiteral("СВ"));
    e->EndAddIndicators();
    QVERIFY(go(t, "NRPKZT_CODE", n.calcium));
    QVERIFY(t.field(S("NRPKZT_TOWARD")).isNull());
}

// Parameters used by some formula are moved to the front of the list. Within the needed and the
// unneeded ones the former order is kept.
void TestNormEditor::neededParametersFirst()
{
    NormFixture n;
    TDM &d = n.f.dm();
    QList<int> codes{n.weight, n.milk};
    for (int i = 3; i <= 6; ++i)
        codes << n.f.add(d.ParamTable, {{"PARAM_ORDER", i},
                                        {"PARAM_NAME", QStringLiteral("Параметър %1").arg(i)},
                                        {"PARAM_OZN", QStringLiteral("p%1").arg(i)}});
    // The formula parser knows designations through this table, so it is rebuilt before any text
    // with p3 or p5 is entered.
    BuildFormulaParams();
    n.storeCowNorms();
    auto e = n.open(n.cow);
    // Parameters 3 and 5 become needed through a raw-material formula, live
    // weight stays needed through another one.
    Table &s = e->NrSrvnTable;
    QVERIFY(go(s, "NRSRVN_CODE", n.srvn[2]));
    s.edit();
    s.field(S("NRSRVN_FMAX")).setAsString(QStringLiteral("p3+p5"));
    s.post();
    // The cow's energy formula uses live weight and milk: drop it first.
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", n.energy));
    e->OpenNormFormula(true);
    {
        DialogScript script;
        script.yes();
        e->DeleteTerm();
    }
    QVERIFY(e->CommitFormula());
    // The commit changes the flags but not the order; the rows move when OrderNeededNormParams is
    // called.
    QCOMPARE(codesInOrder(e->DParamTable, "DPARAM_PCODE"), codes);
    e->OrderNeededNormParams();
    // Live weight, 3 and 5 are needed and come first, followed by milk yield, 4 and 6. The order
    // numbers are then written anew from 1 to 6.
    QCOMPARE(codesInOrder(e->DParamTable, "DPARAM_PCODE"),
             (QList<int>{codes[0], codes[2], codes[4], codes[1], codes[3], codes[5]}));
    QList<int> orders;
    for (e->DParamTable.first(); !e->DParamTable.eof(); e->DParamTable.next())
        orders << e->DParamTable.field(S("DPARAM_ORDER")).asInteger();
    QCOMPARE(orders, (QList<int>{1, 2, 3, 4, 5, 6}));
    QVERIFY(e->NormChanged);
}

// The order of steps matters: the old table of designations is kept, the catalogue is changed, the
// table is rebuilt, and then the editor is told. It needs both tables to read the open texts by
// the old names and write them by the new ones.
void TestNormEditor::renamedDesignation()
{
    NormFixture n;
    n.storeCowNorms();
    auto e = n.open(n.cow);
    // The parameter catalogue renames Жм to LW: the open formulas follow,
    // the stored ones keep their codes.
    OldFormulaParams = FormulaParams;
    {
        Table &p = n.f.dm().ParamTable;
        if (!p.active())
            p.open();
        QVERIFY(p.locate(S("PARAM_CODE"), n.weight));
        p.edit();
        p.field(S("PARAM_OZN")).setAsString(S("LW"));
        p.post();
    }
    BuildFormulaParams();
    e->AfterParamCatalogue(true);
    // The saved copy serves a single renaming and is emptied afterwards.
    QVERIFY(OldFormulaParams.isEmpty());

    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", n.energy));
    // The designation LW appears in a formula as Lw, with a capital first letter only, as Жм does.
    // Мл was not renamed and stays as it was.
    QCOMPARE(e->NrPkztTable.field(S("NRPKZT_CalcMIN")).asString(), QStringLiteral("Lw*0.05+Мл*5"));
    QVERIFY(go(e->NrSrvnTable, "NRSRVN_CODE", n.srvn[1]));
    QCOMPARE(e->NrSrvnTable.field(S("NRSRVN_FMIN")).asString(), QStringLiteral("Lw*0.002"));
    // This dump is taken after the renaming, so it already contains the changed catalogue and the
    // comparison is about the norms alone.
    const auto before = n.dump();
    e->SaveNorms();
    QCOMPARE(n.dump(), before);
}

void TestNormEditor::unitChange_data()
{
    QTest::addColumn<bool>("convert");
    QTest::addColumn<double>("kmin");
    QTest::newRow("yes converts") << true << 500.0;
    QTest::newRow("no keeps") << false << 0.5;
}

// Changes calcium from measure 1 to measure 2 and checks what follows the unit in either case and
// what depends on the answer given.
void TestNormEditor::unitChange()
{
    QFETCH(bool, convert);
    NormFixture n;
    n.storeCowNorms();
    auto e = n.open(n.cow);
    QVERIFY(e->AddIndicator(n.calcium));
    Table &t = e->NrPkztTable;
    QVERIFY(go(t, "NRPKZT_CODE", n.calcium));
    t.edit();
    t.field(S("NRPKZT_KMIN")).setAsFloat(0.5);
    t.field(S("NRPKZT_PREC")).setAsInteger(3);
    // The flag is off before the change, so the check at the end can tell whether the conversion
    // switched it on.
    t.field(S("NRPKZT_KNC")).setAsBoolean(false);
    t.post();
    // Energy's minimum uses calcium; calcium's maximum is a free term.
    QVERIFY(go(t, "NRPKZT_CODE", n.energy));
    // False opens energy's maximum, which gets a calcium term with the coefficient 3. It gives the
    // unit change a term in another indicator's formula to update.
    e->OpenNormFormula(false);
    QVERIFY(e->AddDeterminingIndicator(n.calcium));
    QVERIFY(e->SetCoefficient(QStringLiteral("3")));
    QVERIFY(e->CommitFormula());
    QVERIFY(go(t, "NRPKZT_CODE", n.calcium));
    QVERIFY(e->NormUnitOffered(2));
    // Measure 7 belongs to another kind than calcium's, so no conversion between them exists and
    // it is not offered.
    QVERIFY(!e->NormUnitOffered(7));
    {
        DialogScript script;
        e->ChangeNormUnit(1); // the present unit: nothing, no question
        e->ChangeNormUnit(7); // another kind: nothing
        // The answer is queued after the two calls that must do nothing, and one box is expected
        // in all, so a question from either of them would make the test fail.
        script.answer(convert ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        e->ChangeNormUnit(2);
        QCOMPARE(script.shown().size(), 1);
    }
    QCOMPARE(t.field(S("NRPKZT_DIM")).asInteger(), 2);
    // Precision goes from 3 to -1 for both answers. The answer decides only about the limit: 0.5
    // becomes 500 with yes and stays 0.5 with no.
    QCOMPARE(t.field(S("NRPKZT_PREC")).asInteger(), -1);
    QTEST(t.field(S("NRPKZT_KMIN")).asFloat(), "kmin");
    // A converted concentrate limit is no typed one: "За конц." stays as it was.
    QVERIFY(!t.field(S("NRPKZT_KNC")).asBoolean());
    db::Statement st(&n.f.session(), S("SELECT NADPND_ODIM FROM TDNADPND WHERE NADPND_OCODE = ?"));
    st.bind(1, n.calcium);
    QVERIFY(st.step());
    // A term carries the measure of the indicator it depends on. If it stayed at 1, energy's
    // formula would still count calcium in the old unit.
    QCOMPARE(st.value(0).toInt(), 2);
}

// With one copy flag set, the raw-material limits and notes come from the cow, and the calf's
// other norms must be left alone.
void TestNormEditor::copyOfRestrictionsOnly()
{
    NormFixture n;
    n.storeCowNorms();
    TDM &d = n.f.dm();
    n.f.add(d.NParamTable, {{"NPARAM_ACODE", n.calf},
                            {"NPARAM_PCODE", n.weight},
                            {"NPARAM_ORDER", 1},
                            {"NPARAM_STOIN", 90.0}});
    // The editor is built step by step because the source category and the copy flags have to be
    // in place before Create and the load, which carries out the copy.
    auto e = std::make_unique<NormEditor>();
    e->AnimalCode = n.calf;
    e->CopyFromAnimal = n.cow;
    e->CopySrvn = true;
    e->Create();
    e->FillNormSrvn(n.srvn);
    e->LoadForShow();
    // The counts below come from the database although SaveNorms was never called: the copy is
    // stored as part of the load, so no change is left pending.
    QVERIFY(!e->NormChanged);
    // The calf keeps its own parameter default and gets the cow's limits and note.
    QCOMPARE(n.f.count(S("DNSrAll"), S("NSRALL_ACODE"), n.calf), 2);
    QCOMPARE(n.f.count(S("DNORMZBL"), S("NORMZBL_ACODE"), n.calf), 1);
    // The cow's two parameters were not asked for. The one row found is the calf's own, stored
    // above with the default 90.
    QCOMPARE(n.f.count(S("DNPARAM"), S("NPARAM_ACODE"), n.calf), 1);
    QCOMPARE(n.f.count(S("DNPkAll"), S("NPKALL_ACODE"), n.calf), 1);
}

// Copying every part of a category's norms gives the target the same norm rows
// under its own category code, its formula terms tied to its own rows.
void TestNormEditor::copyAllGivesIdenticalNorms()
{
    NormFixture n;
    n.storeCowNorms();
    auto e = std::make_unique<NormEditor>();
    e->AnimalCode = n.calf;
    e->CopyFromAnimal = n.cow;
    e->CopyPkzt = e->CopySrvn = e->CopyRestr = e->CopyParams = true;
    e->Create();
    e->FillNormSrvn(n.srvn);
    e->LoadForShow();
    // The queries leave out the category code and the row keys, which must differ between the two
    // categories, and sort by catalogue codes, so equal norms give equal lists.
    const QStringList queries{
        S("SELECT NPKALL_ORDER, NPKALL_PCODE, NPKALL_DIM, NPKALL_PREC, NPKALL_OSN, NPKALL_KNC, "
          "NPKALL_FULL, NPKALL_MINUS, NPKALL_PLUS, NPKALL_TOWARD, NPKALL_KMIN, NPKALL_KMAX FROM "
          "DNPkAll WHERE NPKALL_ACODE = ?1 ORDER BY NPKALL_PCODE"),
        S("SELECT NDPND_ORDER, NDPND_DCODE, NDPND_OCODE, NDPND_DDIM, NDPND_ODIM, NDPND_MINMAX, "
          "NDPND_MKOEF FROM DNDPND WHERE NDPND_ACODE = ?1 ORDER BY NDPND_DCODE, NDPND_MINMAX, "
          "NDPND_OCODE"),
        S("SELECT NPARAM_ORDER, NPARAM_PCODE, NPARAM_STOIN FROM DNPARAM WHERE NPARAM_ACODE = ?1 "
          "ORDER BY NPARAM_PCODE"),
        S("SELECT NSRALL_ORDER, NSRALL_SCODE, NSRALL_MIN, NSRALL_MAX, NSRALL_MINSU, NSRALL_MAXSU, "
          "NSRALL_KMIN, NSRALL_KMAX, NSRALL_FMIN, NSRALL_FMAX FROM DNSrAll WHERE NSRALL_ACODE = ?1 "
          "ORDER BY NSRALL_SCODE"),
        S("SELECT NORMZBL_SCODE, NORMZBL_NOTE FROM DNORMZBL WHERE NORMZBL_ACODE = ?1 ORDER BY 1"),
        S("SELECT NSUMALL_VIDCODE, NSUMALL_FMIN, NSUMALL_FMAX FROM DNSumAll WHERE "
          "NSUMALL_ACODE = ?1 ORDER BY 1")};
    auto rows = [&n](const QString &sql, int category) {
        db::Statement st(&n.f.session(), sql);
        st.bind(1, category);
        QStringList r;
        while (st.step()) {
            QStringList cells;
            // NULL is spelled out, so a missing value and an empty text do not compare as equal.
            for (int c = 0; c < st.columnCount(); ++c)
                cells << (st.isNull(c) ? S("NULL") : st.value(c).toString());
            r << cells.join(QLatin1Char('|'));
        }
        return r;
    };
    for (const QString &q : queries) {
        const QStringList cow = rows(q, n.cow);
        // Two empty results would also be equal, so each part is first shown to exist for the cow.
        QVERIFY2(!cow.isEmpty(), qPrintable(q));
        QCOMPARE(rows(q, n.calf), cow);
    }
    // The link from a term to its indicator row is a key, which the comparison above cannot cover.
    // A term copied with the cow's key would find no row of the calf and lower the count; the
    // three are energy's minimum and maximum and protein's minimum.
    db::Statement own(&n.f.session(),
                      S("SELECT COUNT(*) FROM DNDPND d JOIN DNPkAll p ON d.NDPND_NCODE = "
                        "p.NPKALL_KEY WHERE d.NDPND_ACODE = ?1 AND p.NPKALL_ACODE = ?1"));
    own.bind(1, n.calf);
    QVERIFY(own.step());
    QCOMPARE(own.int64(0), qint64(3));
}

// A save writes several tables and must store all of them or none. The fault is placed in one
// table while edits wait in others, so a partial write would show in the dump.
void TestNormEditor::failedSaveLeavesTables()
{
    NormFixture n;
    n.storeCowNorms();
    auto e = n.open(n.cow);
    const auto before = n.dump();
    // Edits that reach every stored table; the indicator norms refuse a new row.
    QVERIFY(go(e->NrSrvnTable, "NRSRVN_CODE", n.srvn[2]));
    e->NrSrvnTable.edit();
    e->NrSrvnTable.field(S("NRSRVN_MAX")).setAsFloat(3);
    e->NrSrvnTable.post();
    QVERIFY(go(e->DParamTable, "DPARAM_PCODE", n.weight));
    e->DParamTable.edit();
    e->DParamTable.field(S("DPARAM_STOIN")).setAsFloat(700);
    e->DParamTable.post();
    QVERIFY(e->AddIndicator(n.calcium));
    // The trigger makes SQLite reject every insert into the indicator table. It is created after
    // the edits, so that nothing but the save runs into it.
    n.f.session().execute(S("CREATE TRIGGER refuse BEFORE INSERT ON DNPkAll BEGIN "
                            "SELECT RAISE(ABORT, 'disk full'); END"));
    QVERIFY_THROWS_EXCEPTION(db::DbError, e->SaveNorms());
    QCOMPARE(n.dump(), before);
    // The editor must not take the failed save for a finished one: the change flag stays on and
    // the added fourth row is still in the working table, ready for another attempt.
    QVERIFY(e->NormChanged);
    QCOMPARE(e->NrPkztTable.recordCount(), 4);
    // Once the fault is gone the same edits save.
    n.f.session().execute(S("DROP TRIGGER refuse"));
    e->SaveNorms();
    QCOMPARE(n.f.count(S("DNPkAll"), S("NPKALL_ACODE"), n.cow), 4);
    QCOMPARE(n.stored("DNPARAM", "NPARAM_PCODE", n.weight, "NPARAM_STOIN").toDouble(), 700.0);
}

// A norm stored in a measure of another kind than the catalogue's: the
// warning names each side with its own kind, the norm's first as every reader
// of the norms shows it, and the catalogue's measure wins.
void TestNormEditor::measureKindWarning()
{
    NormFixture n;
    n.f.add(n.f.dm().NPkAllTable, {{"NPKALL_ACODE", n.calf},
                                   {"NPKALL_ORDER", 1},
                                   {"NPKALL_PCODE", n.calcium},
                                   {"NPKALL_DIM", 7},
                                   {"NPKALL_PREC", 2},
                                   {"NPKALL_OSN", true}});
    DialogScript script;
    // Queued ahead of the load, which shows the warning.
    script.ok();
    auto e = n.open(n.calf);
    const QStringList texts = script.texts();
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts[0], QStringLiteral("ВНИМАНИЕ!\n\nНесъответствие в типа на показател\nКАЛЦИЙ\n\n"
                                      "  норма => Енергиен\n\n  показатели => Тегловен\n\n"
                                      "Приема се мярката в ПОКАЗАТЕЛИТЕ\n"
                                      "без да се променят никакви стойности\n"));
    QVERIFY(go(e->NrPkztTable, "NRPKZT_CODE", n.calcium));
    // The measure goes from 7 to the catalogue's 1. As the text says, no values are converted,
    // since there is no factor between measures of different kinds.
    QCOMPARE(e->NrPkztTable.field(S("NRPKZT_DIM")).asInteger(), 1);
}

// Limits are given either as fed or in dry matter. With maxima in both, the dry-matter one is
// kept, also when both are 0. A minimum as fed decides for that basis, so the dry-matter maximum
// of 5 beside it is dropped.
void TestNormEditor::loadKeepsOneBasis_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("loaded"); // the limits left, MINSU MAXSU MIN MAX
    QTest::newRow("both maxima: dry matter kept")
        << QVariantMap{{"NSRALL_MAX", 10.0}, {"NSRALL_MAXSU", 8.0}} << S("- 8 - -");
    QTest::newRow("ban in both bases")
        << QVariantMap{{"NSRALL_MAX", 0.0}, {"NSRALL_MAXSU", 0.0}} << S("- 0 - -");
    QTest::newRow("as-fed minimum, dry-matter maximum")
        << QVariantMap{{"NSRALL_MIN", 2.0}, {"NSRALL_MAXSU", 5.0}} << S("- - 2 -");
    QTest::newRow("as fed only") << QVariantMap{{"NSRALL_MIN", 2.0}, {"NSRALL_MAX", 6.0}}
                                 << S("- - 2 6");
    QTest::newRow("dry matter only") << QVariantMap{{"NSRALL_MINSU", 1.0}, {"NSRALL_MAXSU", 4.0}}
                                     << S("1 4 - -");
}

// A raw material stored with limits in both bases (by a write-back from a
// ration or a ban) is loaded with one basis.
void TestNormEditor::loadKeepsOneBasis()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, loaded);
    NormFixture n;
    QVariantMap row{{"NSRALL_ORDER", 1}, {"NSRALL_ACODE", n.calf}, {"NSRALL_SCODE", n.srvn[0]}};
    // The limits of the case are added to the columns every row needs, so fields a case does not
    // name stay NULL in the table.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        row.insert(it.key(), it.value());
    n.f.add(n.f.dm().NSrAllTable, row);
    auto e = n.open(n.calf);
    Table &t = e->NrSrvnTable;
    QVERIFY(go(t, "NRSRVN_CODE", n.srvn[0]));
    QStringList limits;
    // The fields are read in the order in which the expected text lists them, with a dash for
    // NULL, so "- 0 - -" is a ban in dry matter and differs from having no limits.
    for (const char *f : {"NRSRVN_MINSU", "NRSRVN_MAXSU", "NRSRVN_MIN", "NRSRVN_MAX"})
        limits << (t.field(S(f)).isNull() ? S("-") : QString::number(t.field(S(f)).asFloat()));
    QCOMPARE(limits.join(QLatin1Char(' ')), loaded);
    // Dropping the second basis is part of reading and does not count as the user's edit, so
    // opening such a norm leaves nothing to save.
    QVERIFY(!e->NormChanged);
}

// No GUI application is started, so nothing run from here may create a widget; the questions the
// editor asks are answered by DialogScript.
QTEST_GUILESS_MAIN(TestNormEditor)
#include "test_normeditor.moc"
