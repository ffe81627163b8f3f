// The properties of a group of ingredients side by side: what the copy
// takes from DSrvn, the setters of one row and of all rows, and the
// write-back of every row in one transaction.

#include <QTest>

#include <optional>

#include "core/DmFixture.h"
#include "ingredients/SManyPrpModel.h"
#include "platform/db/Table.h"

Q_DECLARE_METATYPE(std::optional<int>)

namespace {

using Opt = std::optional<int>;

QVariant stored(DmFixture &f, int code, const char *field)
{
    db::Statement q(
        &f.session(),
        QStringLiteral("SELECT %1 FROM DSrvn WHERE SRVN_CODE = ?").arg(QLatin1String(field)));
    q.bind(1, code);
    return q.step() && !q.isNull(0) ? q.value(0) : QVariant();
}

int ingredient(DmFixture &f, const QVariantMap &values)
{
    QVariantMap v{{"SRVN_NAME", "x"}, {"SRVN_SRVN", true}, {"SRVN_OWNER", 0}};
    for (auto it = values.begin(); it != values.end(); ++it)
        v.insert(it.key(), it.value());
    return f.add(f.dm().SrvnTable, v);
}

} // namespace

class TestSManyPrp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { CalcPrecision = 6; }

    // Saving unchanged writes every row back: empty kind and inclusion
    // become 0, empty precisions 6, notes lose their blank lines.
    void saveUnchanged()
    {
        DmFixture f;
        const int a = ingredient(f, {{"SRVN_READ", "\n\nпрочети\n"}, {"SRVN_EDIT", "\n \n"}});
        const int b = ingredient(f, {{"SRVN_VID", 4},
                                     {"SRVN_EACH", 2},
                                     {"SRVN_ME", true},
                                     {"SRVN_PREC", -2},
                                     {"SRVN_KPREC", 3}});
        SManyPrpModel m;
        QVERIFY(m.AddIngredient(a));
        QVERIFY(m.AddIngredient(b));
        QVERIFY(!m.AddIngredient(9999));
        QVERIFY(!m.Modified);
        f.dm().SrvnTable.open();
        m.Save();
        QCOMPARE(stored(f, a, "SRVN_VID").toInt(), 0);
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
        m.Rows = {r, r};
        m.SetKindAll(kind);
        QCOMPARE(m.Rows[0].Vid, result);
        QCOMPARE(m.Rows[1].Vid, result);
    }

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
        QVERIFY(m.Modified);
    }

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
        r.KPrec = 4;
        m.Rows = {r};
        if (plus)
            m.PrecPlus(0, false);
        else
            m.PrecMinus(0, false);
        QCOMPARE(m.Rows[0].Prec, result);
        QCOMPARE(m.Rows[0].KPrec, Opt(4));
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
        b.Vid = 1;
        m.Rows = {a, b};
        m.PrecAll(0, true);
        QCOMPARE(m.Rows[1].KPrec, Opt(5));
        QCOMPARE(m.Rows[1].Prec, Opt(3));
        m.SetMeAll(true);
        QVERIFY(m.Rows[0].Me);
        QVERIFY(!m.Rows[1].Me);
        m.ToggleMe(1);
        QVERIFY(!m.Rows[1].Me);
        m.NoDefaultAll();
        QCOMPARE(m.Rows[1].Each, Opt());
        QCOMPARE(SManyPrpModel::VidText(Opt(5)), QStringLiteral("Обемист/конц. фураж"));
        QCOMPARE(SManyPrpModel::EachText(Opt(3)), QStringLiteral("всяка дажба"));
    }
};

QTEST_GUILESS_MAIN(TestSManyPrp)
#include "test_smanyprp.moc"
