// "Допълнителна информация" on a ration ingredient: the kind line, the
// premix line, the notes and, for a base ration used as an ingredient, its
// components with the part of the ration's quantity each stands for.

#include <QRegularExpression>
#include <QTest>

#include "../ration/ComposeFixture.h"
#include "ingredients/InfoModel.h"
#include "platform/db/Table.h"

// Builds a ration holding a base ration and a plain ingredient, then checks what FillInfo reports
// for each. The Ration constructor fills the catalogue, opens a full ration, replaces the
// component rows and leaves the ration table on the base row. FillInfo is given no ingredient
// code, so that table's current row decides which ingredient is described. compositeShares uses
// the row as the constructor leaves it, while plainIngredient first moves to the other one.
class TestInfo : public QObject {
    Q_OBJECT

    struct Ration {
        ComposeFixture fx;
        qint32 base = 0, a = 0, b = 0, zero = 0;
        Ration(double kol)
        {
            fx.keyIndicators(1);
            a = fx.ingredient("Сено", 3, 0);
            b = fx.ingredient("Царевица", 4, 0, true);
            zero = fx.ingredient("Слама", 3, 0);
            base = fx.ingredient("Основна", 1, 0);
            db::Table &srvn = fx.dm().SrvnTable;
            srvn.open();
            QVERIFY(srvn.locate(QStringLiteral("SRVN_CODE"), base));
            srvn.edit();
            // The blank lines around the text are deliberate: compositeShares expects the note to
            // come back as a single line.
            srvn.field(QStringLiteral("SRVN_EDIT")).setValue(QStringLiteral("\nбележка\n\n"));
            srvn.post();
            // The ration's looked-up fields read the open catalogue table.
            for (qint32 c : {a, b, zero, base})
                fx.db().add(fx.dm().NSrAllTable, {{"NSRALL_ACODE", ComposeFixture::Animal},
                                                  {"NSRALL_SCODE", c},
                                                  {"NSRALL_MIN", 10.0},
                                                  {"NSRALL_MAX", 10.0}});
            RationCompose &c = fx.open(RationSession::FullRation, 0);
            QVERIFY(c.DropSrvn(ComposeFixture::Animal, base));
            // Gives plainIngredient a row that is not a base ration.
            QVERIFY(c.DropSrvn(ComposeFixture::Animal, b));
            db::Table &o = fx.session().ROsnKncTable;
            if (!o.active())
                o.open();
            auto part = [&](qint32 comp, double kolich) {
                o.append();
                o.field(QStringLiteral("ROSNKNC_SCODE")).setValue(base);
                o.field(QStringLiteral("ROSNKNC_KOMPCODE")).setValue(comp);
                o.field(QStringLiteral("ROSNKNC_KOLICH")).setValue(kolich);
                o.post();
            };
            // A filter left on would hide component rows from the deletion below, and they would
            // then count in the recipe.
            o.setFiltered(false);
            o.setFilter(QString());
            o.refresh();
            // No step to the next row: each deletion has to bring the following row under the
            // cursor, or the loop would not end.
            for (o.first(); !o.eof();)
                o.deleteRecord();
            part(a, 2);
            part(b, 3);
            // Listed with quantity 0, so it must not appear among the components.
            part(zero, 0);
            part(9999, 4); // a component that no longer exists
            db::Table &rc = fx.session().RcSrvnTable;
            QVERIFY(rc.locate(QStringLiteral("RCSRVN_CODE"), base));
            rc.edit();
            rc.field(QStringLiteral("RCSRVN_KOLICH")).setValue(kol);
            rc.post();
            // Puts the cursor on the base row whatever the post did to it.
            QVERIFY(rc.locate(QStringLiteral("RCSRVN_CODE"), base));
        }
    };

private slots:
    void compositeShares_data()
    {
        QTest::addColumn<double>("kol");
        QTest::addColumn<QStringList>("shares");
        // The recipe is 2 + 3 = 5 kg, so 10 kg gives 10 * 2 / 5 = 4 and 10 * 3 / 5 = 6.
        QTest::newRow("10 kg of a 5 kg recipe") << 10.0 << QStringList{"4", "6"};
        // With no quantity the components stay listed, but their shares are empty text, not 0.
        QTest::newRow("0 kg") << 0.0 << QStringList{"", ""};
    }
    void compositeShares()
    {
        QFETCH(double, kol);
        QFETCH(QStringList, shares);
        // Declared before the ration, so it exists while the fixture is built and outlives it.
        DialogScript script;
        Ration r(kol);
        TInfoData info;
        QVERIFY(FillInfo(r.fx.compose(), info));
        QCOMPARE(info.VidLine, QStringLiteral("Суровина - основна дажба"));
        QVERIFY(info.Composite);
        QCOMPARE(info.EditNote, QStringList{QStringLiteral("бележка")});
        QCOMPARE(info.Components.size(), 2);
        QCOMPARE(info.Components[0].value(1), QStringLiteral("Сено"));
        QCOMPARE(info.Components[1].value(1), QStringLiteral("Царевица"));
        QStringList got;
        // Drops a zero fraction after either decimal separator, so "4.00" and "4,00" both compare
        // as "4".
        for (const auto &row : info.Components)
            got << row.value(2).remove(QRegularExpression(QStringLiteral("[.,]0*$")));
        QCOMPARE(got, shares);
        // The 4 kg of the nonexistent component are left out of the total, which would otherwise
        // be 9.
        QVERIFY(info.TotalTitle.startsWith(QStringLiteral("В 5")));
        QVERIFY(info.TotalTitle.endsWith(QStringLiteral(" [kg]")));
    }

    // A premix shows its line; kind 0 shows no kind line.
    void plainIngredient()
    {
        DialogScript script;
        Ration r(1.0);
        QVERIFY(r.fx.session().RcSrvnTable.locate(QStringLiteral("RCSRVN_CODE"), r.b));
        TInfoData info;
        QVERIFY(FillInfo(r.fx.compose(), info));
        QVERIFY(info.Me);
        QCOMPARE(info.VidLine, QStringLiteral("Концентриран фураж"));
        QVERIFY(!info.Composite);
        QVERIFY(info.Components.isEmpty());
        QVERIFY(info.EditNote.isEmpty());
    }
};

QTEST_MAIN(TestInfo)
#include "test_info.moc"
