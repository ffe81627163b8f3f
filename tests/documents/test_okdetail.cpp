// The document model of a ration's composites: what is added, how the
// components are scaled to the ration, and the detail list.

#include <QtTest>

#include "documents/OKDetail.h"
#include "platform/ui/StringGrid.h"

// Runs the composite model in memory, with no form or database, and checks what it accepts,
// computes and shows. Components go in with AddIngr, SumIngr totals their amounts and ScaleIngr
// turns them into shares of the wanted amount, in that order. IngrToDetail then adds the scaled
// amounts to the detail list, and the grid methods write either list out as text. A test that
// needs a model builds its own, so the tests share no state and can run in any order.
class TestOkDetail : public QObject {
    Q_OBJECT
private slots:
    void addOneRefuses_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("wanted");
        QTest::addColumn<int>("prec");
        QTest::addColumn<bool>("added");
        QTest::newRow("code 0") << 0 << "О" << 5.0 << 2 << false;
        QTest::newRow("no name") << 3 << "" << 5.0 << 2 << false;
        // The amount is judged as it would be displayed: 0.004 at 2 decimals reads 0.00 and is
        // refused, while 0.005 in the last row is just enough to be added.
        QTest::newRow("shows as zero") << 3 << "О" << 0.004 << 2 << false;
        QTest::newRow("negative") << 3 << "О" << -1.0 << 2 << false;
        QTest::newRow("good") << 3 << "О" << 0.005 << 2 << true;
    }
    void addOneRefuses()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QFETCH(double, wanted);
        QFETCH(int, prec);
        QFETCH(bool, added);
        TOsnKnc m;
        m.AddOne(code, name, 1, wanted, qint8(prec));
        QCOMPARE(m.count(), added ? 1 : 0);
    }
    void addDetailRefuses_data()
    {
        QTest::addColumn<QString>("codeText");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("added");
        // The code must be a positive number as a whole text; 12a is not cut down to 12.
        QTest::newRow("12a") << "12a" << 1.0 << false;
        QTest::newRow("0") << "0" << 1.0 << false;
        QTest::newRow("-5") << "-5" << 1.0 << false;
        QTest::newRow("empty") << "" << 1.0 << false;
        QTest::newRow("zero amount") << "12" << 0.0 << false;
        QTest::newRow("12") << "12" << 1.0 << true;
    }
    void addDetailRefuses()
    {
        QFETCH(QString, codeText);
        QFETCH(double, amount);
        QFETCH(bool, added);
        TOsnKnc m;
        m.AddDetail(codeText, QStringLiteral("А"), amount, 2);
        QCOMPARE(m.detailCount(), added ? 1 : 0);
    }

    void scaling_data()
    {
        QTest::addColumn<QList<double>>("amounts");
        QTest::addColumn<double>("wanted");
        QTest::addColumn<int>("prec");
        QTest::addColumn<QList<double>>("scaled");
        // The factor is wanted / sum: 25 / (6 + 4) = 2.5, so 6 becomes 15 and 4 becomes 10.
        QTest::newRow("6+4 at 25") << QList<double>{6, 4} << 25.0 << 0 << QList<double>{15, 10};
        QTest::newRow("1+2 at 10, prec 2")
            << QList<double>{1, 2} << 10.0 << 2 << QList<double>{3.33, 6.67};
        // 0.001 of 1000 at 1 kg is 0.000001 kg: nothing at 3 decimals
        QTest::newRow("tiny dropped")
            << QList<double>{999.999, 0.001} << 1.0 << 3 << QList<double>{1.0};
    }
    void scaling()
    {
        QFETCH(QList<double>, amounts);
        QFETCH(double, wanted);
        QFETCH(int, prec);
        QFETCH(QList<double>, scaled);
        TOneOsnKnc one(QStringLiteral("О"), 1, wanted, 0);
        for (int i = 0; i < amounts.size(); ++i)
            one.AddIngr(i + 1, QStringLiteral("К%1").arg(i), amounts[i], qint8(prec));
        // Nothing is dropped while adding, so a shorter list further down is the work of
        // ScaleIngr.
        QCOMPARE(one.count(), amounts.size());
        one.SumIngr();
        one.ScaleIngr();
        QCOMPARE(one.count(), scaled.size());
        for (int i = 0; i < scaled.size(); ++i)
            QCOMPARE(one.ingr(i).Scaled, scaled[i]);
    }
    // Components that sum to nothing all scale to 0 and are dropped.
    void zeroSumDropsAll()
    {
        TOneOsnKnc one(QStringLiteral("О"), 1, 10.0, 0);
        one.AddIngr(1, QStringLiteral("А"), 1.0, 3);
        one.AddIngr(2, QStringLiteral("Б"), 2.0, 3);
        // Zeroed in the list after AddIngr, so both components are present when the sum comes to
        // 0.
        for (auto &c : one.IngrList)
            c.second->Amount = 0;
        one.SumIngr();
        QCOMPARE(one.Sum, 0.0);
        one.ScaleIngr();
        QCOMPARE(one.count(), 0);
    }

    void detailMerges()
    {
        TOsnKnc m;
        m.AddDetail(QStringLiteral("1"), QStringLiteral("А в дажбата"), 10.0, 1);
        m.AddOne(50, QStringLiteral("Основна"), 1, 25.0, 0);
        m.last()->AddIngr(1, QStringLiteral("А"), 1.0, 2);
        m.last()->AddIngr(2, QStringLiteral("Б"), 9.0, 2);
        m.last()->SumIngr();
        m.last()->ScaleIngr(); // А 2.5, Б 22.5
        m.AddOne(60, QStringLiteral("Конц."), 2, 2.0, 0);
        // Code 2 again under another name: the lists are merged by code, and the name met first,
        // Б, stays.
        m.last()->AddIngr(2, QStringLiteral("Б от конц."), 1.2, 1);
        m.last()->AddIngr(3, QStringLiteral("В"), 0.8, 1);
        m.last()->SumIngr();
        m.last()->ScaleIngr(); // Б 1.2, В 0.8
        m.IngrToDetail();
        // Code 1 gives 10 + 2.5 = 12.5, code 2 gives 22.5 + 1.2 = 23.7, code 3 is new with 0.8.
        // The line entered by hand keeps its name and its precision of 1, though the component
        // came with 2.
        QCOMPARE(m.detailCount(), 3);
        QCOMPARE(m.detail(0).Name, QStringLiteral("А в дажбата"));
        QCOMPARE(m.detail(0).Amount, 12.5);
        QCOMPARE(m.detail(0).Prec, qint8(1));
        QCOMPARE(m.detail(1).Name, QStringLiteral("Б"));
        QCOMPARE(m.detail(1).Amount, 23.7);
        QCOMPARE(m.detail(2).Amount, 0.8);
        // a second call adds the components again
        m.IngrToDetail();
        QCOMPARE(m.detail(2).Amount, 1.6);
    }

    void grids()
    {
        StringGrid g;
        TOsnKnc m;
        m.DetailToGrid(g);
        // An empty list still yields a grid of 3 columns with its header row.
        QCOMPARE(g.rowCount(), 1);
        QCOMPARE(g.colCount(), 3);
        m.AddDetail(QStringLiteral("4"), QStringLiteral("А"), 1.5, 2);
        m.AddDetail(QStringLiteral("5"), QStringLiteral("Б"), 2.0, 0);
        m.DetailToGrid(g);
        QCOMPARE(g.rowCount(), 3);
        QCOMPARE(g.cell(1, 0), QStringLiteral("Суровина"));
        QCOMPARE(g.cell(2, 0), QStringLiteral("Кол.[kg]"));
        QCOMPARE(g.cell(0, 2), QStringLiteral("2"));
        QCOMPARE(g.cell(2, 1), QStringLiteral("1.50"));
        // An index with no composite is allowed: the grid loses the 3 rows of the detail list and
        // keeps the header alone.
        m.OsnKncToGrid(0, g); // no composite
        QCOMPARE(g.rowCount(), 1);
        m.AddOne(9, QStringLiteral("О"), 1, 4.0, 0);
        m.last()->AddIngr(4, QStringLiteral("А"), 1.0, 1);
        m.last()->SumIngr();
        m.last()->ScaleIngr();
        m.OsnKncToGrid(0, g);
        QCOMPARE(g.rowCount(), 2);
        QCOMPARE(g.cell(1, 0), QStringLiteral("Компонент"));
        QCOMPARE(g.cell(2, 1), QStringLiteral("4.0"));
        m.Clear();
        QCOMPARE(m.count(), 0);
        QCOMPARE(m.detailCount(), 0);
    }
};

QTEST_MAIN(TestOkDetail)
#include "test_okdetail.moc"
