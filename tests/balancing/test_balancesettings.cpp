// The balancing settings on the ration's indicator table: main and secondary
// indicators by the category's norm flags, vitamins and micro-elements, the
// extended and exact limits with the estimate they start, the restore after
// an error, and the reading of the solver precisions.

#include <QTest>

#include "balancing/BalanceSettings.h"
#include "core/RealUtil.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/ui/Hourglass.h"
#include "ration/ComposeFixture.h"

namespace {

// Indicator rows of the ration: code, lower and upper formula texts, "+ %",
// "- %", KMIN, KMAX and the starting flags.
struct Row {
    qint32 code;
    const char *fmin;
    const char *fmax;
    QVariant plus, minus, kmin, kmax;
    bool balmin = false, balmax = false;
};

struct Settings {
    ComposeFixture fx;
    int estimates = 0;
    QList<qint32> codes;

    Settings(quint8 kind, const QList<Row> &rows, const QList<bool> &me = {})
    {
        fx.keyIndicators();
        for (int i = 0; i < rows.size(); ++i)
            codes << fx.indicator(QStringLiteral("П%1").arg(i), QStringLiteral("П%1").arg(i), 2, 1,
                                  me.value(i));
        int order = 0, term = 0;
        for (int i = 0; i < rows.size(); ++i) {
            const Row &r = rows[i];
            QVariantMap v{{"RCPKZT_CODE", codes[i]},   {"RCPKZT_ORDER", ++order},
                          {"RCPKZT_PREC", 1},          {"RCPKZT_DIM", 2},
                          {"RCPKZT_PLUS", r.plus},     {"RCPKZT_MINUS", r.minus},
                          {"RCPKZT_KMIN", r.kmin},     {"RCPKZT_KMAX", r.kmax},
                          {"RCPKZT_BALMIN", r.balmin}, {"RCPKZT_BALMAX", r.balmax}};
            insert("TDRcpkzt", v);
            for (auto [text, min] : {std::pair{r.fmin, true}, std::pair{r.fmax, false}})
                if (text)
                    insert("TDRADPND", {{"RADPND_DCODE", codes[i]},
                                        {"RADPND_ORDER", ++term},
                                        {"RADPND_OCODE", 0},
                                        {"RADPND_MINMAX", min},
                                        {"RADPND_MKOEF", QString::fromUtf8(text)}});
        }
        RationSession &s = fx.session();
        s.prepareTables(kind, true, true);
        s.DjbKind = kind;
        s.DjbAnimalCode = ComposeFixture::Animal;
        s.createMatrix();
    }
    void insert(const char *table, const QVariantMap &v)
    {
        QStringList names, marks;
        QVariantList values;
        for (auto it = v.begin(); it != v.end(); ++it) {
            names << it.key();
            marks << QStringLiteral("?");
            values << it.value();
        }
        db::Statement q(&fx.db().session(),
                        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(QString::fromLatin1(table), names.join(','), marks.join(',')));
        q.bindAll(values);
        q.step();
    }
    void norm(qint32 code, bool full, bool osn, bool knc)
    {
        fx.db().add(fx.dm().NPkAllTable, {{"NPKALL_ACODE", ComposeFixture::Animal},
                                          {"NPKALL_PCODE", code},
                                          {"NPKALL_FULL", full},
                                          {"NPKALL_OSN", osn},
                                          {"NPKALL_KNC", knc}});
    }
    BalanceSettings settings()
    {
        return BalanceSettings(fx.session(), {}, [this] { ++estimates; });
    }
    // BALMIN and BALMAX of the i-th row as "mM" flags: "11", "10", "01", "00".
    QString flags(int i)
    {
        return QString::number(int(fx.pkzt(codes[i], "RCPKZT_BALMIN").toBool())) +
               QString::number(int(fx.pkzt(codes[i], "RCPKZT_BALMAX").toBool()));
    }
    QStringList allFlags()
    {
        QStringList r;
        for (int i = 0; i < codes.size(); ++i)
            r << flags(i);
        return r;
    }
    bool flag(int i, const char *field) { return fx.pkzt(codes[i], field).toBool(); }
};

const QVariant none;

} // namespace

class TestBalanceSettings : public QObject {
    Q_OBJECT
private slots:
    void solverPrecision_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("2.5 to the even 2") << dec("2", "5") << 2;
        QTest::newRow("3.5 to the even 4") << dec("3", "5") << 4;
        QTest::newRow("whole") << "7" << 7;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("negative") << "-1" << 8;
        QTest::newRow("not a number") << "a" << 8;
        QTest::newRow("beyond a whole number") << "99999999999" << 8;
    }
    void solverPrecision()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(SolverPrecisionFromText(text, 8), value);
    }

    void mainIndicator_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("osn");
        QTest::addColumn<bool>("knc");
        QTest::addColumn<bool>("main");
        QTest::newRow("full by FULL") << 0 << true << false << false << true;
        QTest::newRow("full by OSN and KNC") << 0 << false << true << true << true;
        QTest::newRow("full by OSN alone") << 0 << false << true << false << false;
        QTest::newRow("base by OSN") << 1 << false << true << false << true;
        QTest::newRow("base not by FULL") << 1 << true << false << true << false;
        QTest::newRow("concentrate by KNC") << 2 << false << false << true << true;
        QTest::newRow("concentrate not by OSN") << 2 << true << true << false << false;
    }
    void mainIndicator()
    {
        QFETCH(int, kind);
        QFETCH(bool, full);
        QFETCH(bool, osn);
        QFETCH(bool, knc);
        QFETCH(bool, main);
        QCOMPARE(IsMainIndicator(quint8(kind), full, osn, knc), main);
    }

    // A full ration: row 0 main by OSN and KNC with a lower formula only,
    // row 1 main by FULL with an upper formula only, row 2 secondary with a
    // lower formula and a "+ %", row 3 secondary and on, row 4 without a
    // norm row and on.
    void mainAndSecondaryIndicators()
    {
        DialogScript script;
        Settings t(RationSession::FullRation,
                   {{0, "10", nullptr, none, none, none, none},
                    {0, nullptr, "20", none, none, none, none},
                    {0, "5", nullptr, 10.0, none, none, none},
                    {0, "7", "9", none, none, none, none, true, true},
                    {0, "3", nullptr, none, none, none, none, true, false}});
        t.norm(t.codes[0], false, true, true);
        t.norm(t.codes[1], true, false, false);
        t.norm(t.codes[2], false, true, false);
        t.norm(t.codes[3], false, false, true);
        RationSession &s = t.fx.session();

        t.settings().SetMainSubBalance(BalanceSettings::MainOn, ComposeFixture::Animal);
        // Switched on only where the limit exists.
        QCOMPARE(t.allFlags(), (QStringList{"10", "01", "00", "11", "10"}));
        QVERIFY(s.DjbChanged);

        s.DjbChanged = false;
        t.settings().SetMainSubBalance(BalanceSettings::SecondaryOff, ComposeFixture::Animal);
        QCOMPARE(t.allFlags(), (QStringList{"10", "01", "00", "00", "10"}));
        t.settings().SetMainSubBalance(BalanceSettings::SecondaryOn, ComposeFixture::Animal);
        // The "+ %" with a lower formula gives the upper limit.
        QCOMPARE(t.allFlags(), (QStringList{"10", "01", "11", "11", "10"}));
        QVERIFY(s.DjbChanged);

        // Another category without norm rows: nothing changes, the ration
        // still counts as changed; any other mode only marks it.
        s.DjbChanged = false;
        t.settings().SetMainSubBalance(BalanceSettings::SecondaryOff, ComposeFixture::Animal + 1);
        QCOMPARE(t.allFlags(), (QStringList{"10", "01", "11", "11", "10"}));
        QVERIFY(s.DjbChanged);
        s.DjbChanged = false;
        t.settings().SetMainSubBalance(4, ComposeFixture::Animal);
        QVERIFY(s.DjbChanged);
        QVERIFY(!s.RcPkztTable.controlsDisabled());
        QVERIFY(!t.fx.dm().NPkAllTable.filtered());
        QCOMPARE(t.estimates, 0);
    }

    // A write that fails in the middle: both tables thawed, the norm table
    // given back, the ration marked changed, the cursor restored.
    void errorRestoresTheFreeze()
    {
        DialogScript script;
        Settings t(RationSession::FullRation, {{0, "10", nullptr, none, none, none, none}});
        t.norm(t.codes[0], true, false, false);
        t.fx.db().session().execute(
            QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON TDRcpkzt BEGIN "
                           "SELECT RAISE(ABORT, 'refused'); END"));
        RationSession &s = t.fx.session();
        bool thrown = false;
        try {
            Hourglass busy;
            t.settings().SetMainSubBalance(BalanceSettings::MainOn, ComposeFixture::Animal);
        } catch (const db::DbError &) {
            thrown = true;
        }
        QVERIFY(thrown);
        QVERIFY(!Hourglass::active());
        QVERIFY(s.DjbChanged);
        QVERIFY(!s.RcPkztTable.controlsDisabled());
        QVERIFY(!s.RcSrvnTable.controlsDisabled());
        QCOMPARE(s.RcPkztTable.state(), db::Table::State::Browse);
        QCOMPARE(int(s.PkztCalcMode), int(RationSession::CalcAll));
        QVERIFY(!t.fx.dm().NPkAllTable.filtered());
        QVERIFY(t.fx.dm().NPkAllTable.filter().isEmpty());
        QVERIFY(!t.flag(0, "RCPKZT_BALMIN"));
    }

    // "Разширен минимум": an empty "- %" changes nothing and estimates
    // nothing; 0 posts the row unchanged, marks the ration and estimates;
    // a negative one with a lower formula switches on, and off again.
    void extendedMinimum_data()
    {
        QTest::addColumn<QVariant>("minus");
        QTest::addColumn<bool>("formula");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("changed");
        QTest::newRow("empty") << none << true << false << false;
        QTest::newRow("zero") << QVariant(0.0) << true << false << true;
        QTest::newRow("negative") << QVariant(-10.0) << true << true << true;
        QTest::newRow("negative, no formula") << QVariant(-10.0) << false << false << true;
        QTest::newRow("below 0 at 3 decimals only") << QVariant(-0.0004) << true << false << true;
    }
    void extendedMinimum()
    {
        QFETCH(QVariant, minus);
        QFETCH(bool, formula);
        QFETCH(bool, on);
        QFETCH(bool, changed);
        DialogScript script;
        Settings t(RationSession::FullRation,
                   {{0, formula ? "10" : nullptr, "20", none, minus, none, none}});
        RationSession &s = t.fx.session();
        s.RcPkztTable.first();
        t.settings().ToggleExtLimit(true);
        QCOMPARE(t.flag(0, "RCPKZT_YESMINUS"), on);
        QCOMPARE(s.DjbChanged, changed);
        QCOMPARE(t.estimates, changed ? 1 : 0);
        QVERIFY(!s.RcPkztTable.controlsDisabled());
        if (on) {
            s.RcPkztTable.first();
            t.settings().ToggleExtLimit(true);
            QVERIFY(!t.flag(0, "RCPKZT_YESMINUS"));
            QCOMPARE(t.estimates, 2);
        }
    }

    // The extended maximum needs a "+ %" above 0 and a lower or upper formula.
    void extendedMaximumAndAllLimits()
    {
        DialogScript script;
        Settings t(RationSession::FullRation, {{0, nullptr, "20", 5.0, -5.0, none, none},
                                               {0, nullptr, nullptr, 5.0, -5.0, none, none},
                                               {0, "10", nullptr, 0.0, 0.0, none, none},
                                               {0, "10", nullptr, 5.0, -5.0, none, none}});
        RationSession &s = t.fx.session();
        s.RcPkztTable.first();
        t.settings().ToggleExtLimit(false);
        QVERIFY(t.flag(0, "RCPKZT_YESPLUS"));

        t.settings().SetAllExtLimits(1);
        t.settings().SetAllExtLimits(2);
        const QList<bool> minus = {false, false, false, true}, plus = {true, false, false, true};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(t.flag(i, "RCPKZT_YESMINUS"), minus[i]);
            QCOMPARE(t.flag(i, "RCPKZT_YESPLUS"), plus[i]);
        }
        QCOMPARE(t.estimates, 1);
        s.DjbChanged = false;
        t.settings().RightLimits();
        for (int i = 0; i < 4; ++i)
            QVERIFY(!t.flag(i, "RCPKZT_YESMINUS") && !t.flag(i, "RCPKZT_YESPLUS"));
        QVERIFY(s.DjbChanged);
        QCOMPARE(t.estimates, 2);
    }

    // Micro-elements of a concentrate: a KMIN of 0 is no lower limit unless
    // the indicator may be negative; the others are not touched; switching
    // off clears both.
    void microElementsOfAConcentrate()
    {
        DialogScript script;
        Settings t(RationSession::Concentrate,
                   {{0, nullptr, nullptr, none, none, 0.0, 5.0},
                    {0, nullptr, nullptr, none, none, 2.0, none},
                    {0, nullptr, nullptr, none, none, 2.0, 3.0}},
                   {true, true, false});
        RationSession &s = t.fx.session();
        t.settings().AllMicroElements();
        QCOMPARE(t.allFlags(), (QStringList{"01", "10", "00"}));
        QVERIFY(!s.DjbChanged);
        t.fx.db().session().execute(
            QStringLiteral("UPDATE DPkzt SET PKZT_ZERO = 1 WHERE \"PKZT_CODE ID\" = %1")
                .arg(t.codes[0]));
        t.settings().AllMicroElements();
        QCOMPARE(t.allFlags(), (QStringList{"11", "10", "00"}));
        t.settings().NoMicroElements();
        QCOMPARE(t.allFlags(), (QStringList{"00", "00", "00"}));
        QVERIFY(s.DjbChanged);
    }

    // The reference indicator: the list leaves out the row's own indicator
    // and its present reference (the dry matter when none); a choice of the
    // dry matter, the moisture or the row itself clears the field; in a
    // concentrate a choice only marks the ration changed.
    void referenceIndicator()
    {
        DialogScript script;
        Settings t(RationSession::FullRation, {{0, "10", nullptr, none, none, none, none},
                                               {0, "10", nullptr, none, none, none, none}});
        RationSession &s = t.fx.session();
        t.insert("TDRcpkzt", {{"RCPKZT_CODE", t.fx.suho}, {"RCPKZT_ORDER", 3}});
        s.RcPkztTable.refresh();
        QVERIFY(s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), t.codes[0]));
        BalanceSettings b = t.settings();
        QVERIFY(!b.TowardOffered(t.codes[0]));
        QVERIFY(!b.TowardOffered(t.fx.suho));
        QVERIFY(b.TowardOffered(t.codes[1]));
        QVERIFY(!b.TowardOffered(t.fx.wlaga)); // not in the ration
        b.ChooseToward(t.codes[1]);
        QCOMPARE(t.fx.pkzt(t.codes[0], "RCPKZT_TOWARD").toInt(), t.codes[1]);
        QVERIFY(s.DjbChanged);
        QVERIFY(s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), t.codes[0]));
        QVERIFY(b.TowardOffered(t.fx.suho));
        QVERIFY(!b.TowardOffered(t.codes[1]));
        for (qint32 cleared : {t.fx.suho, t.fx.wlaga, t.codes[0]}) {
            QVERIFY(s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), t.codes[0]));
            b.ChooseToward(t.codes[1]);
            b.ChooseToward(cleared);
            QVERIFY(t.fx.pkzt(t.codes[0], "RCPKZT_TOWARD").isNull());
        }
        b.ChooseToward(t.codes[1]);
        b.ClearToward();
        QVERIFY(t.fx.pkzt(t.codes[0], "RCPKZT_TOWARD").isNull());

        s.DjbKind = RationSession::Concentrate;
        s.DjbChanged = false;
        QVERIFY(s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), t.codes[0]));
        b.ChooseToward(t.codes[1]);
        QVERIFY(t.fx.pkzt(t.codes[0], "RCPKZT_TOWARD").isNull());
        QVERIFY(s.DjbChanged);
    }

private:
    static QString dec(const char *a, const char *b)
    {
        return QString::fromLatin1(a) + LocaleDecimalSeparator + QString::fromLatin1(b);
    }
};

QTEST_GUILESS_MAIN(TestBalanceSettings)
#include "test_balancesettings.moc"
