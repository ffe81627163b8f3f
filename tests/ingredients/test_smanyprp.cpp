// The properties of a group of ingredients side by side: what the copy
// takes from DSrvn, the setters of one row and of all (or the marked) rows,
// the write-back of every row in one transaction, the components of the
// composite rows, the ordering by a column and the popups' check marks.

#include <QTest>

#include <optional>

#include "core/DmFixture.h"
#include "ingredients/SManyPrpModel.h"
#include "platform/db/Table.h"

// QTest data columns and QFETCH pass values through the meta-type system, so the optional must be
// declared before it can be a column type.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(QList<int>)

namespace {

using Opt = std::optional<int>;

// Reads the value straight from the database, past the model. A missing row and a NULL field both
// give an invalid QVariant, so isNull() on the result does not tell them apart.
QVariant stored(DmFixture &f, int code, const char *field)
{
    // A column name cannot be a bound parameter, so it is put into the text; the callers here pass
    // fixed field names. Only the code is bound, at index 1, while result columns count from 0.
    db::Statement q(
        &f.session(),
        QStringLiteral("SELECT %1 FROM DSrvn WHERE SRVN_CODE = ?").arg(QLatin1String(field)));
    q.bind(1, code);
    return q.step() && !q.isNull(0) ? q.value(0) : QVariant();
}

// Adds an ingredient and returns its code. The given values are laid over the defaults, so a test
// names just the fields it cares about; the others are left out of the insert.
int ingredient(DmFixture &f, const QVariantMap &values)
{
    QVariantMap v{{"SRVN_NAME", "x"}, {"SRVN_SRVN", true}, {"SRVN_OWNER", 0}};
    for (auto it = values.begin(); it != values.end(); ++it)
        v.insert(it.key(), it.value());
    return f.add(f.dm().SrvnTable, v);
}

// Builds a row without a database. Order equals the code, so rows listed by rising code are
// already in the group's order.
SManyPrpModel::Row row(int code, const QString &name, Opt vid, Opt prec)
{
    SManyPrpModel::Row r;
    r.Code = code;
    r.Order = code;
    r.Name = name;
    r.Vid = vid;
    r.Prec = prec;
    return r;
}

// The codes in their present row order, which lets one comparison check a whole sort.
QList<int> codes(const SManyPrpModel &m)
{
    QList<int> c;
    for (const auto &r : m.Rows)
        c << r.Code;
    return c;
}

} // namespace

class TestSManyPrp : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this once before the first test function. CalcPrecision is shared by all the
    // tests, and none of them changes it afterwards.
    void initTestCase() { CalcPrecision = 6; }

    // Saving unchanged writes every row back: empty kind and inclusion
    // become 0, empty precisions 6, notes lose their blank lines.
    void saveUnchanged()
    {
        DmFixture f;
        // The first ingredient leaves kind, inclusion and precisions empty to show what saving
        // puts there. One note has text between blank lines, the other has nothing but blank lines
        // and must end up as NULL.
        const int a = ingredient(f, {{"SRVN_READ", "\n\nпрочети\n"}, {"SRVN_EDIT", "\n \n"}});
        const int b = ingredient(f, {{"SRVN_VID", 4},
                                     {"SRVN_EACH", 2},
                                     {"SRVN_ME", true},
                                     {"SRVN_PREC", -2},
                                     {"SRVN_KPREC", 3}});
        SManyPrpModel m;
        QVERIFY(m.AddIngredient(a));
        QVERIFY(m.AddIngredient(b));
        // A code with no ingredient behind it is refused, and as the next check shows, adding rows
        // does not count as a modification.
        QVERIFY(!m.AddIngredient(9999));
        QVERIFY(!m.Modified);
        f.dm().SrvnTable.open();
        m.Save();
        QCOMPARE(stored(f, a, "SRVN_VID").toInt(), 0);
        // toInt() gives 0 for NULL too, so this check is what proves that a real 0 was written.
        QVERIFY(!stored(f, a, "SRVN_VID").isNull());
        QCOMPARE(stored(f, a, "SRVN_EACH").toInt(), 0);
        QCOMPARE(stored(f, a, "SRVN_PREC").toInt(), 6);
        QCOMPARE(stored(f, a, "SRVN_KPREC").toInt(), 6);
        QCOMPARE(stored(f, a, "SRVN_READ").toString(), QStringLiteral("прочети"));
        QVERIFY(stored(f, a, "SRVN_EDIT").isNull());
        QCOMPARE(stored(f, b, "SRVN_VID").toInt(), 4);
        QCOMPARE(stored(f, b, "SRVN_EACH").toInt(), 2);
        QCOMPARE(stored(f, b, "SRVN_ME").toBool(), true);
        // A precision of -2 stays -2.
        QCOMPARE(stored(f, b, "SRVN_PREC").toInt(), -2);
        QCOMPARE(stored(f, b, "SRVN_KPREC").toInt(), 3);
    }

    // Kinds 1 and 2, the composite rows, are never overwritten by the command for all rows.
    // Choosing kind 0 empties another kind, such as 4, but leaves a 0 as it is.
    void kinds_data()
    {
        QTest::addColumn<Opt>("start");
        QTest::addColumn<int>("kind");
        QTest::addColumn<Opt>("result");
        QTest::newRow("Друг on 0 keeps 0") << Opt(0) << 0 << Opt(0);
        QTest::newRow("Друг on 4 clears") << Opt(4) << 0 << Opt();
        QTest::newRow("roughage on 4") << Opt(4) << 3 << Opt(3);
        QTest::newRow("base ration kept") << Opt(1) << 3 << Opt(1);
        QTest::newRow("concentrate kept") << Opt(2) << 0 << Opt(2);
    }
    void kinds()
    {
        QFETCH(Opt, start);
        QFETCH(int, kind);
        QFETCH(Opt, result);
        SManyPrpModel m;
        SManyPrpModel::Row r;
        r.Vid = start;
        // Two equal rows, so a setter that reached only the first one would fail.
        m.Rows = {r, r};
        m.SetKindAll(kind);
        QCOMPARE(m.Rows[0].Vid, result);
        QCOMPARE(m.Rows[1].Vid, result);
    }

    // The inclusion value works as two bits, 1 for base and 2 for concentrate. Toggling base on 2
    // gives 3, and toggling it on 1 gives empty, not 0. The item for all fills up a partial value,
    // 1 to 3, and clears only a full 3.
    void inclusion_data()
    {
        QTest::addColumn<Opt>("start");
        QTest::addColumn<int>("item"); // 0 all, 1 base, 2 concentrate, 3 none
        QTest::addColumn<Opt>("result");
        QTest::newRow("base on 2") << Opt(2) << 1 << Opt(3);
        QTest::newRow("all on 3") << Opt(3) << 0 << Opt();
        QTest::newRow("all on 1") << Opt(1) << 0 << Opt(3);
        QTest::newRow("base on 0") << Opt(0) << 1 << Opt(1);
        QTest::newRow("base on 1") << Opt(1) << 1 << Opt();
        QTest::newRow("concentrate on 1") << Opt(1) << 2 << Opt(3);
        QTest::newRow("concentrate on empty") << Opt() << 2 << Opt(2);
        QTest::newRow("none") << Opt(3) << 3 << Opt();
    }
    void inclusion()
    {
        QFETCH(Opt, start);
        QFETCH(int, item);
        QFETCH(Opt, result);
        SManyPrpModel m;
        SManyPrpModel::Row r;
        r.Each = start;
        m.Rows = {r};
        switch (item) {
        case 0:
            m.ToggleDefault(0);
            break;
        case 1:
            m.ToggleOsnDefault(0);
            break;
        case 2:
            m.ToggleKncDefault(0);
            break;
        default:
            m.NoDefault(0);
        }
        QCOMPARE(m.Rows[0].Each, result);
        // Checked for every item, so each of the four commands has to mark the model as modified.
        QVERIFY(m.Modified);
    }

    // An empty precision becomes 6 with either button, not 7 or 5. The steps pass over some
    // values: plus takes -1 to 1 and -3 to -1, and minus takes 1 to -1.
    void precisions_data()
    {
        QTest::addColumn<Opt>("start");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<Opt>("result");
        QTest::newRow("+ on empty") << Opt() << true << Opt(6);
        QTest::newRow("+ on -1") << Opt(-1) << true << Opt(1);
        QTest::newRow("- on 1") << Opt(1) << false << Opt(-1);
        QTest::newRow("+ on 8") << Opt(8) << true << Opt(9);
        QTest::newRow("- on empty") << Opt() << false << Opt(6);
        QTest::newRow("+ on -3") << Opt(-3) << true << Opt(-1);
    }
    void precisions()
    {
        QFETCH(Opt, start);
        QFETCH(bool, plus);
        QFETCH(Opt, result);
        SManyPrpModel m;
        SManyPrpModel::Row r;
        r.Prec = start;
        // The false passed below selects the ordinary precision; this 4 must come through
        // unchanged.
        r.KPrec = 4;
        m.Rows = {r};
        if (plus)
            m.PrecPlus(0, false);
        else
            m.PrecMinus(0, false);
        QCOMPARE(m.Rows[0].Prec, result);
        QCOMPARE(m.Rows[0].KPrec, Opt(4));
    }

    // With several rows selected, the commands for all rows still change
    // every row of the group; the ingredient outside the group keeps its
    // stored values, and the working copy in TDSProp follows every change.
    void allRowsDespiteSelection()
    {
        DmFixture f;
        const QVariantMap plain{
            {"SRVN_VID", 4}, {"SRVN_EACH", 2}, {"SRVN_PREC", 3}, {"SRVN_KPREC", 3}};
        const int a = ingredient(f, plain);
        const int b = ingredient(f, plain);
        const int c = ingredient(f, plain);
        // Stored with none of the tested fields, so they are NULL, and any write that reached
        // beyond the group would show at the end.
        const int outside = ingredient(f, {});
        SManyPrpModel m;
        // The repeated code and the unknown 9999 are both skipped, so five codes give three rows.
        QCOMPARE(m.AddIngredients({a, b, c, a, 9999}), 3);
        // Gives the first ingredient a precision unlike the others' 3, so it can be recognised
        // after PrecAll copies it.
        m.Rows[0].Prec = 1;
        m.SetMarked({0, 2});
        // The selection stays on its ingredients when the order changes.
        QVERIFY(m.SortBy(SManyPrpModel::ColOrder));
        // The rows are already ascending by this column, so the first sort on it turns them round.
        // The first ingredient moves from index 0 to index 2.
        QCOMPARE(codes(m), (QList<int>{c, b, a}));
        QVERIFY(m.IsMarked(0) && !m.IsMarked(1) && m.IsMarked(2));
        m.SetKindAll(3);
        m.SetMeAll(true);
        m.NoDefaultAll();
        // Index 2 now holds the first ingredient, so its precision 1 is what spreads to every row.
        // Index 2 before the sort would have given 3.
        m.PrecAll(2, false);
        for (int code : {a, b, c})
            QCOMPARE(f.value("TDSProp", "SPROP_CODE", code, "SPROP_VID").toInt(), 3);
        // Up to here the changes were checked in TDSProp; the loop below reads DSrvn, which needs
        // the save.
        m.Save();
        for (int code : {a, b, c}) {
            QCOMPARE(stored(f, code, "SRVN_VID").toInt(), 3);
            QCOMPARE(stored(f, code, "SRVN_ME").toBool(), true);
            // An inclusion cleared by command is stored as NULL, whereas in saveUnchanged one that
            // was empty from the start is stored as 0.
            QVERIFY(stored(f, code, "SRVN_EACH").isNull());
            QCOMPARE(stored(f, code, "SRVN_PREC").toInt(), 1);
        }
        for (const char *field : {"SRVN_VID", "SRVN_EACH", "SRVN_PREC", "SRVN_ME"})
            QVERIFY2(stored(f, outside, field).isNull(), field);
    }

    // The components of base ration and concentrate ingredients: recipe
    // rows above zero at 6 decimals whose ingredient still exists, in recipe
    // order; a plain ingredient and a missing stored ration list nothing.
    void components()
    {
        DmFixture f;
        const int hay = ingredient(f, {{"SRVN_NAME", "Сено"}});
        // a component's amount is shown at its raw material's precision
        const int corn = ingredient(f, {{"SRVN_NAME", "Царевица"}, {"SRVN_PREC", 1}});
        const int osnCode =
            f.add(f.dm().AllOsnTable, {{"ALLOSN_NAME", "Зимна"}, {"ALLOSN_ANMCODE", 1}});
        const int kncCode =
            f.add(f.dm().AllKncTable, {{"ALLKNC_NAME", "Смеска"}, {"ALLKNC_ANMCODE", 1}});
        // Both recipe tables have the same columns under different prefixes, so the prefix is
        // passed in. The amount is a QVariant so that a row can also be stored with NULL.
        auto recipe = [&](db::Table &t, const QString &p, int header, int order, QVariant scode,
                          QVariant kolich) {
            f.add(t, {{p + "RCODE", header},
                      {p + "SCODE", scode},
                      {p + "ORDER", order},
                      {p + "KOLICH", kolich}});
        };
        // Order 2 is inserted before order 1, so the expected list, corn first, cannot come from
        // insertion order.
        recipe(f.dm().OSAllTable, "OSALL_", osnCode, 2, hay, 2.5);
        recipe(f.dm().OSAllTable, "OSALL_", osnCode, 1, corn, 1.25);
        // The remaining base rows must all drop out: 0.0000004 rounds to 0 at 6 decimals, 9999 is
        // no ingredient, and the last has no amount.
        recipe(f.dm().OSAllTable, "OSALL_", osnCode, 3, hay, 0.0000004);
        recipe(f.dm().OSAllTable, "OSALL_", osnCode, 4, 9999, 3.0);
        recipe(f.dm().OSAllTable, "OSALL_", osnCode, 5, corn, QVariant());
        recipe(f.dm().KSAllTable, "KSALL_", kncCode, 1, corn, 40.0);
        // The kind decides which table SRVN_OKCODE points into: 1 to the base rations, 2 to the
        // concentrates. Code 999 below has no stored ration.
        const int base = ingredient(f, {{"SRVN_VID", 1}, {"SRVN_OKCODE", osnCode}});
        const int conc = ingredient(f, {{"SRVN_VID", 2}, {"SRVN_OKCODE", kncCode}});
        const int lost = ingredient(f, {{"SRVN_VID", 1}, {"SRVN_OKCODE", 999}});
        SManyPrpModel m;
        QCOMPARE(m.AddIngredients({hay, base, conc, lost}), 4);
        m.FillComponents();
        QVERIFY(m.ComponentsOf(0).isEmpty());
        const auto k = m.ComponentsOf(1);
        QCOMPARE(k.size(), 2);
        QCOMPARE(k[0].Name, QStringLiteral("Царевица"));
        QCOMPARE(k[0].Kolich, 1.25);
        QCOMPARE(k[1].Name, QStringLiteral("Сено"));
        QCOMPARE(k[1].Kolich, 2.5);
        QCOMPARE(m.ComponentsOf(2).size(), 1);
        QCOMPARE(m.ComponentsOf(2)[0].Code, corn);
        QVERIFY(m.ComponentsOf(3).isEmpty());
        // Two components of the base ration and one of the concentrate; the plain row and the lost
        // ration add none.
        QCOMPARE(f.count("TDPOsKn"), 3);
        QCOMPARE(m.LinkedCaption(1), QStringLiteral("Основна дажба: Зимна;  код: %1").arg(osnCode));
        QCOMPARE(m.LinkedCaption(2), QStringLiteral("Концентрат: Смеска;  код: %1").arg(kncCode));
        QVERIFY(m.LinkedCaption(3).isEmpty());
        QVERIFY(m.LinkedCaption(0).isEmpty());
        // The printout's notes: a row without notes or components adds
        // nothing; the components follow the read-only note.
        m.Rows[3].EditNote = QStringList{QStringLiteral("моя")};
        m.Rows[1].ReadNote = QStringList{QStringLiteral("рецепта")};
        // Corn has precision 1, so 1.25 is printed as 1.3, while 40 gets no trailing zero. The
        // default name x appears in upper case, an empty string stands before each block, and hay,
        // the first row, is left out.
        QCOMPARE(m.PrintNotes(),
                 (QStringList{QStringLiteral("ЗАБЕЛЕЖКИ"), QString(), QStringLiteral("Осн.дажба X"),
                              QStringLiteral("рецепта"), QStringLiteral("Царевица - 1.3 кг"),
                              QStringLiteral("Сено - 2.5 кг"), QString(),
                              QStringLiteral("Концентрат X"), QStringLiteral("Царевица - 40 кг"),
                              QString(), QStringLiteral("Осн.дажба X"), QStringLiteral("моя")}));
        m.Rows[3].EditNote.clear();
        m.Rows[1].ReadNote.clear();
        SManyPrpModel none;
        // These two rows have neither components nor, now that the notes are cleared, any text, so
        // even the heading must be missing.
        none.Rows = {m.Rows[0], m.Rows[3]};
        QVERIFY(none.PrintNotes().isEmpty());
    }

    // A title orders by its column; the same title again reverses, another
    // one starts ascending; ties keep their place in the group; the premix
    // and inclusion columns do not order.
    void sorting_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QList<int>>("order");
        using C = SManyPrpModel;
        // The names are Б, А, Бв, Г for codes 1 to 4; a name that begins with another one comes
        // after it, so 1 precedes 3.
        QTest::newRow("name") << QList<int>{C::ColName} << QList<int>{2, 1, 3, 4};
        QTest::newRow("name twice") << QList<int>{C::ColName, C::ColName} << QList<int>{4, 3, 1, 2};
        QTest::newRow("kind, ties in place") << QList<int>{C::ColVid} << QList<int>{3, 2, 1, 4};
        // Not a plain reversal of the ascending result, which would put 4 before 1: the kinds run
        // downwards, but the two rows of kind 4 stay in group order. The empty kind moves from
        // first to last.
        QTest::newRow("kind twice, ties in place")
            << QList<int>{C::ColVid, C::ColVid} << QList<int>{1, 4, 2, 3};
        // The column clicked before leaves no trace: precisions 1, 2, 3, 4 belong to rows 4, 1, 2,
        // 3, and the new column starts ascending.
        QTest::newRow("precision after name")
            << QList<int>{C::ColName, C::ColPrec} << QList<int>{4, 1, 2, 3};
        // The rows start in the group's order: "№" first reverses it.
        QTest::newRow("order") << QList<int>{C::ColOrder} << QList<int>{4, 3, 2, 1};
        QTest::newRow("order twice")
            << QList<int>{C::ColOrder, C::ColOrder} << QList<int>{1, 2, 3, 4};
        QTest::newRow("premix does not order") << QList<int>{C::ColMe} << QList<int>{1, 2, 3, 4};
    }
    void sorting()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, order);
        SManyPrpModel m;
        m.Rows = {row(1, QStringLiteral("Б"), 4, 2), row(2, QStringLiteral("А"), 3, 3),
                  row(3, QStringLiteral("Бв"), Opt(), 4), row(4, QStringLiteral("Г"), 4, 1)};
        for (int column : clicks)
            m.SortBy(column);
        QCOMPARE(codes(m), order);
    }

    // The popup of a cell and the check marks of the kind and inclusion
    // popups by the row's values.
    void popups()
    {
        using C = SManyPrpModel;
        SManyPrpModel m;
        // The first row has an ordinary kind, the second is a base ration, and the two get
        // different popups on the same column.
        m.Rows = {row(1, QStringLiteral("x"), 4, 2), row(2, QStringLiteral("y"), 1, 2)};
        QCOMPARE(m.PopupFor(0, C::ColVid), C::Popup::Vid);
        // A base ration's kind is not to be chosen by hand, so its kind cell opens the inclusion
        // popup; its name cell does too, while an ordinary row's name has none.
        QCOMPARE(m.PopupFor(1, C::ColVid), C::Popup::Each);
        QCOMPARE(m.PopupFor(0, C::ColEach), C::Popup::Each);
        QCOMPARE(m.PopupFor(1, C::ColKPrec), C::Popup::PlusMinus);
        QCOMPARE(m.PopupFor(0, C::ColName), C::Popup::None);
        QCOMPARE(m.PopupFor(1, C::ColName), C::Popup::Each);
        // Index 2 is one past the last row and must give no popup.
        QCOMPARE(m.PopupFor(2, C::ColVid), C::Popup::None);
        // The result is a position in the kind popup, not a kind; 0 and empty share position 3.
        QCOMPARE(C::KindItem(Opt(5)), 2);
        QCOMPARE(C::KindItem(Opt(0)), 3);
        QCOMPARE(C::KindItem(Opt()), 3);
        // The caption depends on the state: it says the ingredient is included when true and
        // offers to include it when false.
        QCOMPARE(C::DefaultCaption(true), QStringLiteral("Включва се във всяка нова дажба"));
        QCOMPARE(C::OsnDefaultCaption(false),
                 QStringLiteral("Да се включва във всяка основна нова дажба"));
        QVERIFY(!C::EachChecksOf(m.Rows[1]).Shown);
    }

    void eachChecks_data()
    {
        QTest::addColumn<Opt>("each");
        QTest::addColumn<QList<int>>("checks"); // all, base, concentrate, none
        QTest::newRow("empty") << Opt() << QList<int>{0, 0, 0, 1};
        QTest::newRow("0") << Opt(0) << QList<int>{0, 0, 0, 1};
        QTest::newRow("1") << Opt(1) << QList<int>{0, 1, 0, 0};
        QTest::newRow("2") << Opt(2) << QList<int>{0, 0, 1, 0};
        // Only exactly 3 checks the item for all, together with both parts. The 7 below has the
        // same two bits set, yet counts as no inclusion.
        QTest::newRow("3") << Opt(3) << QList<int>{1, 1, 1, 0};
        QTest::newRow("7") << Opt(7) << QList<int>{0, 0, 0, 1};
    }
    void eachChecks()
    {
        QFETCH(Opt, each);
        QFETCH(QList<int>, checks);
        SManyPrpModel::Row r;
        // The inclusion checks are not shown for a base ration row, so the row needs an ordinary
        // kind.
        r.Vid = 3;
        r.Each = each;
        const auto c = SManyPrpModel::EachChecksOf(r);
        QVERIFY(c.Shown);
        // The bools turn into 0 or 1, in the same order as the items in the data column.
        QCOMPARE((QList<int>{c.Default, c.Osn, c.Knc, c.No}), checks);
    }

    // "Всички с тази точност" on the concentrate column copies that one
    // only; the premix setters pass over composite rows.
    void allRows()
    {
        SManyPrpModel m;
        SManyPrpModel::Row a, b;
        a.Prec = 2;
        a.KPrec = 5;
        b.Prec = 3;
        b.KPrec = 1;
        // Kind 1 makes the second row composite, which is why the premix setters below leave it
        // alone.
        b.Vid = 1;
        m.Rows = {a, b};
        // Row 0 is the source: its concentrate precision 5 replaces the 1 of the second row, whose
        // ordinary precision stays 3.
        m.PrecAll(0, true);
        QCOMPARE(m.Rows[1].KPrec, Opt(5));
        QCOMPARE(m.Rows[1].Prec, Opt(3));
        m.SetMeAll(true);
        QVERIFY(m.Rows[0].Me);
        QVERIFY(!m.Rows[1].Me);
        // The single-row toggle refuses a composite row just as the setter for all rows does.
        m.ToggleMe(1);
        QVERIFY(!m.Rows[1].Me);
        m.NoDefaultAll();
        QCOMPARE(m.Rows[1].Each, Opt());
        QCOMPARE(SManyPrpModel::VidText(Opt(5)), QStringLiteral("Обемист/конц. фураж"));
        QCOMPARE(SManyPrpModel::EachText(Opt(3)), QStringLiteral("всяка дажба"));
    }
};

// The model is tested without widgets, so an application object without a GUI is enough. The moc
// include has to follow because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSManyPrp)
#include "test_smanyprp.moc"
