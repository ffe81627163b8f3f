// The raw-material page of the norm editor's model, without a window: the
// checks of a typed limit, one basis per row, the ban question, "Не се
// препоръчва", the dry-matter formulas and the group limit formulas.

#include <QTest>

#include "common/DialogScript.h"
#include "norms/NormFixture.h"
#include "platform/db/DbError.h"

using db::Table;

namespace {

// Latin-1 text only, such as column names and ASCII messages. Cyrillic passed through here would
// become one wrong character per byte, so Bulgarian strings use QStringLiteral instead.
QString S(const char *s)
{
    return QString::fromLatin1(s);
}

using Values = QVariantMap;

// The row of the first raw material with the given values, posted by the
// program (no edit flag, so no check and no reconciliation).
void preset(NormEditor &e, const Values &values)
{
    Table &t = e.NrSrvnTable;
    t.first();
    t.edit();
    // All eight limits are emptied first, so the row holds exactly the given values whatever the
    // fixture stored or an earlier step left behind.
    for (const char *f : {"NRSRVN_MIN", "NRSRVN_MAX", "NRSRVN_MINSU", "NRSRVN_MAXSU", "NRSRVN_KMIN",
                          "NRSRVN_KMAX", "NRSRVN_FMIN", "NRSRVN_FMAX"})
        t.field(S(f)).clear();
    for (auto it = values.begin(); it != values.end(); ++it)
        t.field(it.key()).setValue(it.value());
    t.post();
}

// Types values into limit columns of the current row and posts it.
void type(NormEditor &e, const Values &values)
{
    Table &t = e.NrSrvnTable;
    t.edit();
    // A QVariantMap runs in key order, so NRSRVN_MAX is set before NRSRVN_MIN. The order does not
    // matter to the checks, since both values are in the row before the single post.
    for (auto it = values.begin(); it != values.end(); ++it) {
        t.field(it.key()).setValue(it.value());
        // The mark is what tells a typed value from one set by the program. Without it the post
        // would behave as in preset() and the tests would exercise no check.
        e.MarkSrvnEdited(it.key());
    }
    // A refused value makes this throw db::Abort with the row still in edit; the caller then has
    // to cancel or correct it.
    t.post();
}

// Empty columns are left out, so a limit of 0 and no limit stay distinct: a row with only
// NRSRVN_MAX = 0 gives one entry, an empty row gives none. A comparison with the result therefore
// also proves that every limit not named is empty.
Values limits(Table &t)
{
    Values v;
    for (const char *f : {"NRSRVN_MIN", "NRSRVN_MAX", "NRSRVN_MINSU", "NRSRVN_MAXSU", "NRSRVN_KMIN",
                          "NRSRVN_KMAX", "NRSRVN_FMIN", "NRSRVN_FMAX"})
        if (!t.field(S(f)).isNull())
            v.insert(S(f), t.field(S(f)).value());
    return v;
}

// An editor for the calf norms, standing on the first raw material, the row that preset() fills
// and type() then edits. Callers declare the fixture before the editor, so the editor is destroyed
// first.
std::unique_ptr<NormEditor> editor(NormFixture &n)
{
    auto e = n.open(n.calf);
    e->NrSrvnCalcOn = true;
    e->NrSrvnTable.first();
    return e;
}

} // namespace

// Each test builds its own fixture and editor, and a test with a _data slot does so again for
// every data row, so no limit, flag or order carries over from one case to the next.
class TestNormSrvn : public QObject {
    Q_OBJECT
private slots:
    void refusedLimits_data();
    void refusedLimits();
    void saveChecksAPendingRow_data();
    void saveChecksAPendingRow();
    void oneBasisPerRow_data();
    void oneBasisPerRow();
    void notRecommended();
    void dryMatterFormulas();
    void groupFormulas();
    void catalogueOrder();
    void printNotes();
};

// An empty message means the value is accepted. The texts are compared letter for letter,
// including whether they end in a full stop.
void TestNormSrvn::refusedLimits_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<Values>("typed");
    QTest::addColumn<QString>("message");
    const QString minPos = QStringLiteral("Минимумът трябва да е по-голям от 0.");
    const QString maxNeg = QStringLiteral("Максимумът трябва да е >=0");
    const QString order = QStringLiteral("Минимумът трябва да е по-малък или равен на максимума.");
    const QString kmin = QStringLiteral("Минимумът трябва да е между 0 и 1");
    const QString kmax = QStringLiteral("Максимумът трябва да е между 0 и 1.");
    QTest::newRow("minimum 0") << 0 << Values{{"NRSRVN_MIN", 0.0}} << minPos;
    QTest::newRow("dry-matter minimum negative") << 0 << Values{{"NRSRVN_MINSU", -1.0}} << minPos;
    // The minimum check has no tolerance around 0: 0.00001 is above 0 and passes, while exactly 0
    // is refused.
    QTest::newRow("tiny dry-matter minimum") << 0 << Values{{"NRSRVN_MINSU", 0.00001}} << QString();
    QTest::newRow("empty minimum") << 0 << Values{{"NRSRVN_MIN", QVariant()}} << QString();
    QTest::newRow("maximum negative") << 0 << Values{{"NRSRVN_MAX", -0.5}} << maxNeg;
    // Both values pass their own range check (3 > 0 and 2 >= 0), so only the comparison of the two
    // can refuse the row.
    QTest::newRow("minimum above maximum")
        << 0 << Values{{"NRSRVN_MIN", 3.0}, {"NRSRVN_MAX", 2.0}} << order;
    QTest::newRow("concentrate 0 and 1")
        << 1 << Values{{"NRSRVN_KMIN", 0.0}, {"NRSRVN_KMAX", 1.0}} << QString();
    // The upper bound of 1 has a small tolerance: 1.0000004 exceeds it by 0.0000004 and passes,
    // while the next row exceeds it by 0.000001 and is refused.
    QTest::newRow("concentrate max 1.0000004")
        << 1 << Values{{"NRSRVN_KMAX", 1.0000004}} << QString();
    QTest::newRow("concentrate max 1.000001") << 1 << Values{{"NRSRVN_KMAX", 1.000001}} << kmax;
    QTest::newRow("concentrate min negative") << 1 << Values{{"NRSRVN_KMIN", -0.1}} << kmin;
    QTest::newRow("concentrate min above max")
        << 1 << Values{{"NRSRVN_KMIN", 0.5}, {"NRSRVN_KMAX", 0.2}} << order;
    // The concentrate view checks only the concentrate limits.
    QTest::newRow("as-fed 0 in the concentrate view")
        << 1 << Values{{"NRSRVN_MIN", 0.0}} << QString();
}

void TestNormSrvn::refusedLimits()
{
    QFETCH(int, view);
    QFETCH(Values, typed);
    QFETCH(QString, message);
    NormFixture n;
    auto e = editor(n);
    // Set before the post, because the view decides which group of limits is checked.
    e->NormView = view;
    DialogScript script;
    if (message.isEmpty()) {
        type(*e, typed);
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(e->NrSrvnTable.state(), Table::State::Browse);
    } else {
        // The answer is queued before the post, which shows the message and waits for it.
        script.ok();
        QVERIFY_THROWS_EXCEPTION(db::Abort, type(*e, typed));
        QCOMPARE(script.texts(), QStringList{message});
        // A refusal leaves the row in edit, so the typed value is still there to be corrected.
        QCOMPARE(e->NrSrvnTable.state(), Table::State::Edit);
        e->NrSrvnTable.cancel();
        // Cancelling has to drop the edit flags too; a flag left over would make a later post by
        // the program count as typed.
        QVERIFY(!e->EditedMin && !e->EditedKLimit && !e->EditedMinSu);
    }
}

// The accepted values 4, 1.5 and 0.25 have exact binary forms, so the stored number can be
// compared without a tolerance.
void TestNormSrvn::saveChecksAPendingRow_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("refused");
    QTest::addColumn<double>("accepted");
    QTest::addColumn<QString>("message");
    QTest::newRow("minimum -4") << 0 << S("NRSRVN_MIN") << -4.0 << 4.0
                                << QStringLiteral("Минимумът трябва да е по-голям от 0.");
    QTest::newRow("maximum -1") << 0 << S("NRSRVN_MAXSU") << -1.0 << 1.5
                                << QStringLiteral("Максимумът трябва да е >=0");
    QTest::newRow("concentrate maximum 2") << 1 << S("NRSRVN_KMAX") << 2.0 << 0.25
                                           << QStringLiteral("Максимумът трябва да е между 0 и 1.");
}

// A save with a raw-material row still in edit checks that row as its post
// does: a refused value is shown, nothing is written and the row stays in
// edit; once corrected, the save stores it.
void TestNormSrvn::saveChecksAPendingRow()
{
    QFETCH(int, view);
    QFETCH(QString, field);
    QFETCH(double, refused);
    QFETCH(double, accepted);
    QFETCH(QString, message);
    NormFixture n;
    auto e = editor(n);
    e->NormView = view;
    Table &t = e->NrSrvnTable;
    const int code = t.field(S("NRSRVN_CODE")).asInteger();
    // Drops the seven characters of "NRSRVN_" and puts the stored table's prefix in their place:
    // NRSRVN_MAXSU becomes NSRALL_MAXSU.
    const QString column = S("NSRALL_") + field.mid(7);
    const QString storedValue = QStringLiteral("SELECT %1 FROM DNSrAll WHERE NSRALL_ACODE = %2 AND "
                                               "NSRALL_SCODE = %3")
                                    .arg(column)
                                    .arg(n.calf)
                                    .arg(code);
    // Runs a new statement at each call and so sees what the latest save wrote. It gives an
    // invalid QVariant when no row matches.
    auto stored = [&] {
        db::Statement st(&n.f.session(), storedValue);
        return st.step() ? st.value(0) : QVariant();
    };
    // The row is deliberately not posted here: SaveNorms() itself has to find it in edit and check
    // it.
    t.edit();
    t.field(field).setAsFloat(refused);
    e->MarkSrvnEdited(field);
    {
        DialogScript script;
        script.ok();
        QVERIFY_THROWS_EXCEPTION(db::Abort, e->SaveNorms());
        QCOMPARE(script.texts(), QStringList{message});
    }
    QCOMPARE(t.state(), Table::State::Edit);
    QVERIFY(!stored().isValid());
    // The same edit goes on, with no new edit() and no second mark, as when a user corrects the
    // cell after the message.
    t.field(field).setAsFloat(accepted);
    {
        // No answer is queued: the second save must go through without showing a dialog.
        DialogScript script;
        e->SaveNorms();
        QVERIFY(script.texts().isEmpty());
    }
    QCOMPARE(t.state(), Table::State::Browse);
    QCOMPARE(stored(), QVariant(accepted));
    QVERIFY(!e->NormChanged);
}

// As-fed bounds (MIN, MAX) and dry-matter bounds (MINSU, MAXSU) exclude each other: a typed value
// in one pair empties the other. A typed maximum of 0 also asks whether to ban the material in
// concentrates; "yes" sets KMAX to 0 and empties KMIN, "no" leaves both alone.
void TestNormSrvn::oneBasisPerRow_data()
{
    QTest::addColumn<Values>("before");
    QTest::addColumn<Values>("typed");
    QTest::addColumn<QString>("answer"); // "" no question, "yes", "no"
    QTest::addColumn<Values>("after");
    QTest::newRow("as-fed max 5 over a dry-matter minimum")
        << Values{{"NRSRVN_MINSU", 2.0}} << Values{{"NRSRVN_MAX", 5.0}} << QString()
        << Values{{"NRSRVN_MAX", 5.0}};
    QTest::newRow("as-fed max 0, ban yes")
        << Values{{"NRSRVN_MINSU", 2.0}, {"NRSRVN_KMIN", 0.1}, {"NRSRVN_KMAX", 0.3}}
        << Values{{"NRSRVN_MAX", 0.0}} << QStringLiteral("yes")
        << Values{{"NRSRVN_MAX", 0.0}, {"NRSRVN_KMAX", 0.0}};
    QTest::newRow("as-fed max 0, ban no")
        << Values{{"NRSRVN_KMIN", 0.1}} << Values{{"NRSRVN_MAX", 0.0}} << QStringLiteral("no")
        << Values{{"NRSRVN_MAX", 0.0}, {"NRSRVN_KMIN", 0.1}};
    QTest::newRow("dry-matter max 0 empties the as-fed bounds")
        << Values{{"NRSRVN_MIN", 1.0}, {"NRSRVN_MAX", 4.0}} << Values{{"NRSRVN_MAXSU", 0.0}}
        << QStringLiteral("yes") << Values{{"NRSRVN_MAXSU", 0.0}, {"NRSRVN_KMAX", 0.0}};
    // A minimum this small passes the check for being above 0 but does not count as a dry-matter
    // bound here, so 1 and 4 stay beside it.
    QTest::newRow("dry-matter minimum 0.00001 keeps the as-fed bounds")
        << Values{{"NRSRVN_MIN", 1.0}, {"NRSRVN_MAX", 4.0}} << Values{{"NRSRVN_MINSU", 0.00001}}
        << QString() << Values{{"NRSRVN_MIN", 1.0}, {"NRSRVN_MAX", 4.0}, {"NRSRVN_MINSU", 0.00001}};
    QTest::newRow("as-fed minimum empties the dry-matter bounds")
        << Values{{"NRSRVN_MINSU", 1.0}, {"NRSRVN_MAXSU", 3.0}} << Values{{"NRSRVN_MIN", 2.0}}
        << QString() << Values{{"NRSRVN_MIN", 2.0}};
    QTest::newRow("concentrate limit leaves the others")
        << Values{{"NRSRVN_MINSU", 1.0}, {"NRSRVN_MAX", 3.0}} << Values{{"NRSRVN_KMAX", 0.4}}
        << QString() << Values{{"NRSRVN_MINSU", 1.0}, {"NRSRVN_MAX", 3.0}, {"NRSRVN_KMAX", 0.4}};
}

void TestNormSrvn::oneBasisPerRow()
{
    QFETCH(Values, before);
    QFETCH(Values, typed);
    QFETCH(QString, answer);
    QFETCH(Values, after);
    NormFixture n;
    auto e = editor(n);
    preset(*e, before);
    // Cleared after the preset, so that the check at the end can only be met by the typed change.
    e->NormChanged = false;
    DialogScript script;
    if (answer == QStringLiteral("yes"))
        script.yes();
    else if (answer == QStringLiteral("no"))
        script.no();
    type(*e, typed);
    const QStringList shown = script.texts();
    QCOMPARE(shown, answer.isEmpty()
                        ? QStringList{}
                        : QStringList{QStringLiteral("Забранa на суровината в концентрати?")});
    QCOMPARE(limits(e->NrSrvnTable), after);
    QVERIFY(e->NormChanged);
    // The flags end with a successful post; the next post by the program is then not taken for
    // typing.
    QVERIFY(!e->EditedMax && !e->EditedMaxSu && !e->EditedMin && !e->EditedMinSu);
}

void TestNormSrvn::notRecommended()
{
    NormFixture n;
    auto e = editor(n);
    Table &t = e->NrSrvnTable;
    preset(*e,
           {{"NRSRVN_MIN", 1.0}, {"NRSRVN_KMIN", 0.1}, {"NRSRVN_FMAX", QStringLiteral("Жм*0.01")}});
    // NoPrepChecked() returns the mark itself and reports through the pointer whether the choice
    // is available.
    bool enabled = false;
    QVERIFY(!e->NoPrepChecked(&enabled));
    QVERIFY(enabled);
    e->NNoPrepClick();
    // One click empties the minima and the maximum formula and sets all three maxima to 0. The
    // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(limits(t), (Values{{"NRSRVN_MAX", 0.0}, {"NRSRVN_MAXSU", 0.0}, {"NRSRVN_KMAX", 0.0}}));
    QVERIFY(e->NoPrepChecked(&enabled));
    QVERIFY(enabled);
    // A non-zero as-fed maximum empties the dry-matter maximum: no longer banned.
    DialogScript script;
    type(*e, {{"NRSRVN_MAX", 3.0}});
    // No ban question this time, since the maximum typed is 3 and not 0. KMAX stays 0, yet that
    // alone does not keep the mark.
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(limits(t), (Values{{"NRSRVN_MAX", 3.0}, {"NRSRVN_KMAX", 0.0}}));
    QVERIFY(!e->NoPrepChecked(&enabled));
}

void TestNormSrvn::dryMatterFormulas()
{
    NormFixture n;
    auto e = editor(n);
    Table &t = e->NrSrvnTable;
    preset(*e, {{"NRSRVN_MIN", 1.0}, {"NRSRVN_MAX", 4.0}});
    // A numeric minimum makes the formula cell read-only; the end of this test shows the reverse,
    // a formula locking the numeric minima.
    QVERIFY(e->SrvnCellEditable(S("NRSRVN_MIN")));
    QVERIFY(!e->SrvnCellEditable(S("NRSRVN_FMIN")));
    // Blanks only: stored empty, the numeric minimum stays.
    e->BeginSrvnFormula(true);
    t.edit();
    t.field(S("NRSRVN_FMIN")).setAsString(S("   "));
    t.post();
    QCOMPARE(limits(t), (Values{{"NRSRVN_MIN", 1.0}, {"NRSRVN_MAX", 4.0}}));
    // NoFormulaEdit means that no formula edit is under way. Both a post and a cancel return to
    // it, so BeginSrvnFormula() is called again before each new edit.
    QCOMPARE(e->OldFMin, NormEditor::NoFormulaEdit);
    // A formula that does not reduce to one value is refused.
    {
        DialogScript script;
        script.ok();
        e->BeginSrvnFormula(true);
        t.edit();
        t.field(S("NRSRVN_FMIN")).setAsString(QStringLiteral("Жм*"));
        QVERIFY_THROWS_EXCEPTION(db::Abort, t.post());
        QCOMPARE(script.texts().size(), 1);
        t.cancel();
        QCOMPARE(e->OldFMin, NormEditor::NoFormulaEdit);
    }
    // A separator outside a function: the grid's own post refuses without a
    // word; the post asked for shows the postfix conversion's message and
    // the refusal.
    {
        DialogScript script;
        e->BeginSrvnFormula(true);
        t.edit();
        t.field(S("NRSRVN_FMIN")).setAsString(QStringLiteral("1|2"));
        // PostNormSrvnRow() reports the refusal by returning false instead of throwing, and the
        // row stays in edit, so the same text can be posted again below.
        QVERIFY(!e->PostNormSrvnRow());
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(t.state(), Table::State::Edit);
        // Two answers, because the direct post shows two messages one after the other.
        script.ok();
        script.ok();
        QVERIFY_THROWS_EXCEPTION(db::Abort, t.post());
        QCOMPARE(script.texts(), (QStringList{S("Error in IPZ - closing bracket or separator"),
                                              QStringLiteral("Неправилна формула")}));
        t.cancel();
    }
    // A valid formula empties both numeric minima; they are read-only then.
    e->BeginSrvnFormula(true);
    t.edit();
    t.field(S("NRSRVN_FMIN")).setAsString(QStringLiteral("Жм*0.002"));
    t.post();
    QCOMPARE(limits(t), (Values{{"NRSRVN_MAX", 4.0}, {"NRSRVN_FMIN", QStringLiteral("Жм*0.002")}}));
    QVERIFY(!e->SrvnCellEditable(S("NRSRVN_MIN")));
    QVERIFY(!e->SrvnCellEditable(S("NRSRVN_MINSU")));
    // Only the minimum side is locked: a minimum formula may stand beside a numeric maximum, as
    // the 4 kept above shows.
    QVERIFY(e->SrvnCellEditable(S("NRSRVN_MAXSU")));
}

void TestNormSrvn::groupFormulas()
{
    NormFixture n;
    // Stored before the editor is opened, because opening loads the norms.
    n.storeCowNorms();
    auto e = n.open(n.cow);
    Table &r = e->NRestrTable;
    QVERIFY(r.locate(S("NRESTR_CODE"), 3));
    QCOMPARE(r.field(S("NRESTR_CalcNAME")).asString(), QStringLiteral("обем. фуражи"));
    // A plain number is a formula.
    e->BeginRestrFormula(true);
    r.edit();
    r.field(S("NRESTR_FMIN")).setAsString(S("6.5"));
    r.post();
    // The text is kept as typed, not turned into a number.
    QCOMPARE(r.field(S("NRESTR_FMIN")).asString(), S("6.5"));
    // Blanks only are stored as empty.
    e->BeginRestrFormula(true);
    r.edit();
    r.field(S("NRESTR_FMIN")).setAsString(S("  "));
    r.post();
    QVERIFY(r.field(S("NRESTR_FMIN")).isNull());
    QVERIFY(e->NormChanged);
}

void TestNormSrvn::catalogueOrder()
{
    NormFixture n;
    n.storeCowNorms();
    // The column name contains a space and must be quoted in the SQL. Both updates come before the
    // editor is opened.
    db::Statement(&n.f.session(), QStringLiteral("UPDATE DPkzt SET PKZT_ORDER = 7 WHERE "
                                                 "\"PKZT_CODE ID\" = %1")
                                      .arg(n.energy))
        .step();
    db::Statement(&n.f.session(), QStringLiteral("UPDATE DPkzt SET PKZT_ORDER = 3 WHERE "
                                                 "\"PKZT_CODE ID\" = %1")
                                      .arg(n.protein))
        .step();
    auto e = n.open(n.cow);
    e->RefreshCatalogue();
    // Cleared after the refresh, so the last check speaks for NAsDBClick() alone.
    e->NormChanged = false;
    e->NAsDBClick();
    Table &t = e->NrPkztTable;
    QList<QPair<int, int>> rows;
    for (t.first(); !t.eof(); t.next())
        rows << qMakePair(t.field(S("NRPKZT_CODE")).asInteger(),
                          t.field(S("NRPKZT_ORDER")).asInteger());
    // The rows are numbered anew from 1 instead of taking the catalogue's numbers: protein with 3
    // becomes 2 and energy with 7 becomes 3.
    QCOMPARE(rows, (QList<QPair<int, int>>{{n.dm, 1}, {n.protein, 2}, {n.energy, 3}}));
    QVERIFY(e->NormChanged);
}

void TestNormSrvn::printNotes()
{
    NormFixture n;
    n.storeCowNorms();
    auto calf = n.open(n.calf);
    // Without notes the list is wholly empty; not even the heading is returned.
    QVERIFY(calf->PrintNotes().isEmpty());
    calf.reset();
    auto e = n.open(n.cow);
    e->AnimalName = QStringLiteral("Лактиращи крави");
    QCOMPARE(e->PrintTitle(), QStringLiteral("НОРМИ ЗА ХРАНЕНЕ НА ЛАКТИРАЩИ КРАВИ"));
    Table &t = e->NrSrvnTable;
    QVERIFY(t.locate(S("NRSRVN_CODE"), n.srvn[0]));
    t.edit();
    t.field(S("NRSRVN_NOTE")).setAsString(QStringLiteral("само сухо"));
    t.post();
    // The row left current is not the first one with a note, so the check at the end would notice
    // if PrintNotes() moved it.
    QVERIFY(t.locate(S("NRSRVN_CODE"), n.srvn[2]));
    // The heading comes once, then for each raw material with a note its name in capitals and the
    // note's lines, each indented by four spaces. A note of two lines gives two entries.
    QCOMPARE(e->PrintNotes(),
             (QStringList{QStringLiteral("ЗАБЕЛЕЖКИ:"), QStringLiteral("ФУРАЖ 1"),
                          QStringLiteral("    само сухо"), QStringLiteral("ФУРАЖ 2"),
                          QStringLiteral("    ред 1"), QStringLiteral("    ред 2")}));
    // The current row is kept.
    QCOMPARE(t.field(S("NRSRVN_CODE")).asInteger(), n.srvn[2]);
}

// Runs under a QCoreApplication, where no widget can be created, so every question must be
// answered by a DialogScript. The moc include after it is needed because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestNormSrvn)
#include "test_normsrvn.moc"
