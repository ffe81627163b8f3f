// The open ration's ingredients take the prices valid at a chosen day: every
// ingredient ("Цени от дата ...") or the current one ("Цена от дата ..."),
// the totals recomputed and the ration marked changed.

#include <QTest>

#include "../ration/ComposeFixture.h"
#include "ingredients/RationCeni.h"
#include "platform/db/Table.h"

namespace {

// Minimum and maximum are equal, so the norm leaves 2.5 as the only amount, and the expected
// totals are built on it.
QVariantMap normRow(qint32 srvn)
{
    return {{"NSRALL_ACODE", ComposeFixture::Animal},
            {"NSRALL_SCODE", srvn},
            {"NSRALL_MIN", 2.5},
            {"NSRALL_MAX", 2.5}};
}

} // namespace

class TestRationCeni : public QObject {
    Q_OBJECT

private slots:
    // Each expected total is the amount 2.5 times 0.001 times the sum of both prices; an emptied
    // price adds nothing.
    void pricesAtDay_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("allRows");
        QTest::addColumn<QVariant>("hay");
        QTest::addColumn<QVariant>("straw");
        QTest::addColumn<double>("total");
        const QVariant none;
        // The 250 both ingredients start with does not survive here: with no price dated on or
        // before the day, the cell is emptied.
        QTest::newRow("all, before any price") << QDate(2026, 2, 28) << true << none << none << 0.0;
        QTest::newRow("all, 30 April") << QDate(2026, 4, 30) << true << QVariant(120.0)
                                       << QVariant(80.0) << 2.5 * 0.001 * 200.0;
        QTest::newRow("all, 1 May") << QDate(2026, 5, 1) << true << QVariant(135.5)
                                    << QVariant(80.0) << 2.5 * 0.001 * 215.5;
        // The latest hay row, of 1 June, holds 0, which empties the price instead of falling back
        // to 135.5. Straw's row is dated on the very day asked for and already counts.
        QTest::newRow("all, a zero row clears")
            << QDate(2026, 6, 2) << true << none << QVariant(100.0) << 2.5 * 0.001 * 100.0;
        // Straw is not the current row and keeps its starting 250, so the sum is 120 + 250 = 370.
        QTest::newRow("the current row only") << QDate(2026, 4, 30) << false << QVariant(120.0)
                                              << QVariant(250.0) << 2.5 * 0.001 * 370.0;
    }
    void pricesAtDay()
    {
        QFETCH(QDate, day);
        QFETCH(bool, allRows);
        QFETCH(QVariant, hay);
        QFETCH(QVariant, straw);
        QFETCH(double, total);
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        const qint32 h = fx.ingredient("Сено", 3, 250);
        const qint32 s = fx.ingredient("Слама", 3, 250);
        fx.value(h, fx.suho, 80, 1);
        fx.value(s, fx.suho, 85, 1);
        fx.db().add(fx.dm().NSrAllTable, normRow(h));
        fx.db().add(fx.dm().NSrAllTable, normRow(s));
        auto price = [&](qint32 code, const QDate &d, double p) {
            fx.db().add(fx.dm().CeniTable,
                        {{"CENI_SCODE", code}, {"CENI_DATE", d}, {"CENI_CENA", p}});
        };
        price(h, QDate(2026, 3, 1), 120);
        price(h, QDate(2026, 5, 1), 135.5);
        price(h, QDate(2026, 6, 1), 0);
        // The expected straw price is 80, so this row also shows that the price reaches the ration
        // rounded.
        price(s, QDate(2026, 4, 1), 79.999);
        price(s, QDate(2026, 6, 2), 100);
        RationCompose &c = fx.open(RationSession::FullRation, 0);
        QVERIFY(c.DropSrvn(ComposeFixture::Animal, h));
        QVERIFY(c.DropSrvn(ComposeFixture::Animal, s));
        RationSession &session = fx.session();
        // Cleared after the ingredients are dropped in, so the last check depends on
        // CeniDataToRation alone.
        session.DjbChanged = false;
        // Makes hay the current row, the one that is priced when allRows is false.
        QVERIFY(session.RcSrvnTable.locate(QStringLiteral("RCSRVN_CODE"), h));
        CeniDataToRation(c, day, allRows);
        QCOMPARE(fx.srvn(h, "RCSRVN_CENA"), hay);
        QCOMPARE(fx.srvn(s, "RCSRVN_CENA"), straw);
        QVERIFY(qAbs(session.DjbTotalCena - total) < 1e-9);
        // Marked changed even when no price differs.
        QVERIFY(session.DjbChanged);
    }
};

QTEST_MAIN(TestRationCeni)
#include "test_rationceni.moc"
