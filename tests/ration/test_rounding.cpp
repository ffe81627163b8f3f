// Rounding of the ration's quantities (to each ingredient's precision, then
// matching or capping a desired total through the largest quantity, with its
// two errors), removing the ingredients without quantity, deleting one
// ingredient and moving an ingredient row by renumbering.

#include <QTest>

#include "ComposeFixture.h"
#include "ration/RationRounding.h"

namespace {

using Rows = std::vector<RoundingRow>;

// The struct takes the fixed flag before the precision; here the flag comes last so that free rows
// can leave it out.
RoundingRow row(std::optional<double> kol, int prec, bool fixed = false)
{
    return RoundingRow{kol, fixed, prec};
}

// An empty quantity becomes -999, which tells it apart from a typed 0 in the expected lists.
QList<double> quantities(const Rows &rows)
{
    QList<double> q;
    for (const RoundingRow &r : rows)
        q << (r.kol ? *r.kol : -999.0);
    return q;
}

// The sizes are compared first because the loop indexes b by a's length. The tolerance is needed
// where a row takes a difference: 15.2 - 8 is not exactly 7.2 in binary.
bool near(const QList<double> &a, const QList<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (qAbs(a[i] - b[i]) > 1e-9)
            return false;
    return true;
}

} // namespace

// Lets QTest carry the rows in a data column. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Rows)

class TestRounding : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test function, so every test here sees both globals
    // at 6.
    void initTestCase()
    {
        CalcPrecision = 6;
        QuantityPrecision = 6;
    }

    // An empty desired total means no target at all. The error is 0 on success, 1 when no row may
    // take the difference and 2 when the sum still misses the target after the adjustment.
    void rounding_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<std::optional<double>>("desired");
        QTest::addColumn<QList<double>>("expected");
        QTest::addColumn<int>("error");
        using O = std::optional<double>;
        QTest::newRow("no target, only rounded")
            << Rows{row(10.26, 1), row(4.74, 1)} << O{} << QList<double>{10.3, 4.7} << 0;
        // The desired 15.0 equals the unrounded total, so the mode is Match; 7 + 8 already gives
        // 15 and nothing is adjusted.
        QTest::newRow("whole kg, sum matches")
            << Rows{row(7.46, -1), row(7.54, -1)} << O{15.0} << QList<double>{7, 8} << 0;
        // Both round to 8, which makes 16, 0.8 above the target. The second row takes the whole
        // 0.8 and stays at 7.2, although its own precision is whole kg.
        QTest::newRow("equal largest: the later takes the difference")
            << Rows{row(7.6, -1), row(7.6, -1)} << O{15.2} << QList<double>{8, 7.2} << 0;
        // Fixed rows are not even rounded: 7.46 and 7.54 stay as they are, their 15.0 misses 14.0,
        // and no free row is left to change.
        QTest::newRow("all fixed") << Rows{row(7.46, -1, true), row(7.54, -1, true)} << O{14.0}
                                   << QList<double>{7.46, 7.54} << 1;
        // Fixed 20 kg against a desired 15 kg: the free row goes to 0 and the
        // sum still misses the target.
        QTest::newRow("fixed above the target")
            << Rows{row(20, 1, true), row(5, 1)} << O{15.0} << QList<double>{20, 0} << 2;
        // Several free rows and fixed ones above the target: every pass sets
        // another row to 0 until none is left to lower; it must end.
        QTest::newRow("fixed above the target, several free rows")
            << Rows{row(4, 1), row(30, 1, true), row(3, 1), row(5, 1)} << O{20.0}
            << QList<double>{0, 30, 0, 0} << 2;
        // The unrounded total 15.2 is below 15.5, so the mode is Cap; 8 + 8 = 16 exceeds it by
        // 0.5, which comes off the later row.
        QTest::newRow("cap: rounding above the desired total is lowered")
            << Rows{row(7.6, -1), row(7.6, -1)} << O{15.5} << QList<double>{8, 7.5} << 0;
        // The total 14.8 rounds down to 14. A cap only lowers, so the missing 1 kg is not added.
        QTest::newRow("cap: below the desired total stays")
            << Rows{row(7.4, -1), row(7.4, -1)} << O{15.0} << QList<double>{7, 7} << 0;
        QTest::newRow("empty and zero quantities are left alone")
            << Rows{RoundingRow{std::nullopt, false, 1}, row(0, 1), row(2.26, 1)} << O{}
            << QList<double>{-999, 0, 2.3} << 0;
    }
    void rounding()
    {
        QFETCH(Rows, rows);
        QFETCH(std::optional<double>, desired);
        QFETCH(QList<double>, expected);
        QFETCH(int, error);
        // The mode depends on the total before rounding, so it is summed before the rows are
        // changed; an empty quantity counts as 0.
        double total = 0;
        for (const RoundingRow &r : rows)
            total += r.kol.value_or(0.0);
        const RoundingTarget target =
            desired ? RoundingTargetFor(*desired, total) : RoundingTarget::None;
        // The rows are rounded in place, so this call has to come before the comparison that reads
        // them.
        QCOMPARE(RoundQuantities(rows, target, desired.value_or(0.0)), error);
        QVERIFY2(near(quantities(rows), expected), qPrintable(QStringLiteral("%1").arg([&] {
                     QStringList t;
                     for (double q : quantities(rows))
                         t << QString::number(q);
                     return t.join(QLatin1Char(' '));
                 }())));
    }

    // A desired total equal to or below the current one is matched exactly; one above it is only
    // an upper limit.
    void targetMode()
    {
        QCOMPARE(RoundingTargetFor(15.0, 15.2), RoundingTarget::Match);
        QCOMPARE(RoundingTargetFor(15.2, 15.2), RoundingTarget::Match);
        QCOMPARE(RoundingTargetFor(15.5, 15.2), RoundingTarget::Cap);
    }

    // On the open ration: the quantities are written, totals recomputed, and
    // an error of the adjustment is shown while what was rounded stays.
    void roundsTheOpenRation()
    {
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        // Two ingredients weighed in whole kg.
        auto wholeKg = [&](const QString &name, int order) {
            const qint32 code = fx.db().add(fx.dm().SrvnTable, {{"SRVN_NAME", name},
                                                                {"SRVN_VID", 3},
                                                                {"SRVN_SRVN", true},
                                                                {"SRVN_ORDER", order},
                                                                {"SRVN_OWNER", 0},
                                                                {"SRVN_PREC", -1}});
            fx.value(code, fx.suho, 90, 1);
            return code;
        };
        const qint32 a = wholeKg(QStringLiteral("А"), 1);
        const qint32 b = wholeKg(QStringLiteral("Б"), 2);
        // The precision comes from the ingredient catalogue, open as in the program.
        fx.dm().SrvnTable.open();
        RationCompose &c = fx.open(RationSession::FullRation, 0);
        QVERIFY(c.DropSrvn(ComposeFixture::Animal, a));
        QVERIFY(c.DropSrvn(ComposeFixture::Animal, b));
        RationSession &s = fx.session();
        // Writes one row only. The callers set both rows first and then call QuantityChanged once,
        // so the totals cover the two new quantities together.
        auto set = [&](qint32 code, double q, int fixed) {
            QVERIFY(s.RcSrvnTable.locate(QStringLiteral("RCSRVN_CODE"), code));
            s.RcSrvnTable.edit();
            s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(q);
            s.RcSrvnTable.field(QStringLiteral("RCSRVN_FIXED")).setAsInteger(fixed);
            s.RcSrvnTable.post();
        };
        set(a, 7.6, 0);
        set(b, 7.6, 0);
        c.QuantityChanged();
        // Cleared so that the check below proves that the rounding itself marks the ration as
        // changed.
        s.DjbChanged = false;
        RoundRationQuantities(c, 15.2);
        QCOMPARE(fx.srvn(a, "RCSRVN_KOLICH").toDouble(), 8.0);
        QVERIFY(qAbs(fx.srvn(b, "RCSRVN_KOLICH").toDouble() - 7.2) < 1e-9);
        QVERIFY(qAbs(s.DjbTotalKol - 15.2) < 1e-9);
        QVERIFY(s.DjbChanged);

        set(a, 20, 1);
        set(b, 5, 0);
        // 20 fixed and 5 free make 25 against a desired 15. The free row drops to 0, the sum is
        // still 20, and the result is error 2.
        c.QuantityChanged();
        // The answer is queued before the call, since the message appears while the rounding runs.
        script.ok();
        RoundRationQuantities(c, 15.0);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Error #2 in SRounding/MajnDjb")});
        QCOMPARE(fx.srvn(a, "RCSRVN_KOLICH").toDouble(), 20.0);
        QCOMPARE(fx.srvn(b, "RCSRVN_KOLICH").toDouble(), 0.0);
        QCOMPARE(s.DjbTotalKol, 20.0);
    }

    // Empty and negative quantities go with their matrix rows; a typed 0
    // stays; the rest are numbered again.
    void removesEmptyQuantities()
    {
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        QList<qint32> codes;
        for (const char *name : {"А", "Б", "В", "Г"}) {
            codes << fx.ingredient(QString::fromUtf8(name), 3, 0);
            fx.value(codes.last(), fx.suho, 90, 1);
        }
        RationCompose &c = fx.open(RationSession::FullRation, 0);
        RationSession &s = fx.session();
        for (qint32 code : codes)
            QVERIFY(c.DropSrvn(ComposeFixture::Animal, code));
        // One value for each case by position: empty, typed 0, negative and positive. Only the
        // first and third rows should go.
        const QList<QVariant> kol{QVariant(), QVariant(0.0), QVariant(-1.0), QVariant(3.0)};
        for (int i = 0; i < codes.size(); ++i) {
            QVERIFY(s.RcSrvnTable.locate(QStringLiteral("RCSRVN_CODE"), codes[i]));
            s.RcSrvnTable.edit();
            s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH")).setValue(kol[i]);
            s.RcSrvnTable.post();
        }
        QCOMPARE(s.matrix()->dataRowCount(), 4);
        QList<qint32> unmarked;
        // The callback receives the code of each removed row, in row order, and the return value
        // is how many were removed.
        QCOMPARE(RemoveEmptyQuantities(c, [&](qint32 code) { unmarked << code; }), 2);
        QCOMPARE(unmarked, (QList<qint32>{codes[0], codes[2]}));
        QCOMPARE(fx.column(s.RcSrvnTable, "RCSRVN_CODE"), (QList<int>{codes[1], codes[3]}));
        // The two rows left stood second and fourth; their numbers close up to 1 and 2.
        QCOMPARE(fx.column(s.RcSrvnTable, "RCSRVN_ORDER"), (QList<int>{1, 2}));
        QCOMPARE(s.matrix()->dataRowCount(), 2);
        QCOMPARE(s.matrix()->rowOf(codes[0]), -1);
        QCOMPARE(s.DjbTotalKol, 3.0);
    }

    // The moved row lands just before the target row. Moving 2 onto 5 takes it out, leaving 1 3 4
    // 5, and puts it back ahead of 5.
    void moveRenumbers_data()
    {
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<int>>("expected"); // rows in order, by their first number
        QTest::newRow("2 onto 5") << 2 << 5 << QList<int>{1, 3, 4, 2, 5};
        QTest::newRow("5 onto 2") << 5 << 2 << QList<int>{1, 5, 2, 3, 4};
        QTest::newRow("just before the target") << 2 << 3 << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("onto itself") << 3 << 3 << QList<int>{1, 2, 3, 4, 5};
    }
    void moveRenumbers()
    {
        QFETCH(int, moved);
        QFETCH(int, target);
        QFETCH(QList<int>, expected);
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        QList<qint32> codes;
        // The ingredient numbered i is held at codes[i - 1]; dropping them in this order gives the
        // starting order 1 to 5.
        for (int i = 1; i <= 5; ++i)
            codes << fx.ingredient(QStringLiteral("С%1").arg(i), 3, 0);
        RationCompose &c = fx.open(RationSession::FullRation, 0);
        RationSession &s = fx.session();
        for (qint32 code : codes)
            QVERIFY(c.DropSrvn(ComposeFixture::Animal, code));
        MoveSrvnOrder(c, codes[moved - 1], codes[target - 1]);
        // After the move the table's current row is the moved ingredient. This is checked first,
        // before the table is read through for its columns.
        QCOMPARE(s.RcSrvnTable.field(QStringLiteral("RCSRVN_CODE")).asInteger(), codes[moved - 1]);
        QList<int> order;
        // Turns the codes back into their first numbers; a code that is not in the list would show
        // as 0.
        for (int code : fx.column(s.RcSrvnTable, "RCSRVN_CODE"))
            order << int(codes.indexOf(code)) + 1;
        QCOMPARE(order, expected);
        QCOMPARE(fx.column(s.RcSrvnTable, "RCSRVN_ORDER"), (QList<int>{1, 2, 3, 4, 5}));
    }
};

// Runs the tests under a core application without a GUI. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRounding)
#include "test_rounding.moc"
