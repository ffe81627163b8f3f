// The balancing command on the real window: a new concentrate, whose limits
// are constants of the working tables, balanced to its desired total of 100 %;
// a negative desired total refused by the reader; the ration marked changed
// whatever the outcome.

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "balancing/MainDjbOpt.h"
#include "balancing/Optima.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationSession.h"

class TestMainWindowBalance : public QObject {
    Q_OBJECT

    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

    // A new concentrate of the cows with barley (10 % protein, 250 per t)
    // and maize (20 %, 300 per t); protein at least 0.15 kg per kg of mixture.
    void openConcentrate()
    {
        // with the concentrate's note on own norms
        QVERIFY(OpenNewRationOfCows(w, QStringLiteral("NKncDajba"), true));
        RationSession &s = *w->Session;
        QCOMPARE(int(s.DjbKind), int(RationSession::Concentrate));
        f->exec(QStringLiteral(
            "INSERT INTO TDRcsrvn (RCSRVN_CODE, RCSRVN_ORDER, RCSRVN_KOLICH, RCSRVN_CENA, "
            "RCSRVN_FIXED) VALUES (5, 1, 30, 250, 0), (6, 2, 70, 300, 0)"));
        f->exec(QStringLiteral("INSERT INTO TDRcpkzt (RCPKZT_CODE, RCPKZT_ORDER, RCPKZT_PREC, "
                               "RCPKZT_DIM, RCPKZT_BALMIN, RCPKZT_KMIN) VALUES "
                               "(40, 1, 2, 1, 1, 0.15)"));
        s.RcSrvnTable.refresh();
        s.RcPkztTable.refresh();
        RationMatrix &m = *s.matrix();
        auto col = std::make_unique<TNaDiPrec>();
        col->Dim = 1;
        col->Prec = 2;
        const int c = m.addColumn(40, std::move(col), QStringLiteral("СП"));
        const int barley = m.addRow(5, std::make_unique<TIntShort>(), QStringLiteral("Ечемик"));
        const int maize = m.addRow(6, std::make_unique<TIntShort>(), QStringLiteral("Царевица"));
        m.setValueAndText(c, barley, 10);
        m.setValueAndText(c, maize, 20);
        s.DjbChanged = false;
    }

    double amount(int code)
    {
        db::Table &t = w->Session->RcSrvnTable;
        if (!t.locate(QStringLiteral("RCSRVN_CODE"), code))
            return -1;
        const db::Field &f = t.field(QStringLiteral("RCSRVN_KOLICH"));
        return f.isNull() ? 0.0 : f.asFloat();
    }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        AddCows(*f);
        f->addSrvn(4, 0, QStringLiteral("Концентрати"), false, 1);
        f->addSrvn(5, 4, QStringLiteral("Ечемик"), true, 1, 0, 4);
        f->addSrvn(6, 4, QStringLiteral("Царевица"), true, 2, 0, 4);
        w = f->openWindow();
        w->show();
    }
    void cleanup() { CloseWindow(w, f); }

    void concentrateIsBalancedToItsDesiredTotal()
    {
        openConcentrate();
        QVERIFY(w->CFullkol->isChecked());
        int recalculated = 0;
        DialogScript script;
        script.ok();
        const quint8 result = BalanceOpenRation(*w, [&] { ++recalculated; });
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("УСПЕШНО БАЛАНСИРАНЕ НА ПОКАЗАТЕЛИТЕ")});
        QCOMPARE(int(result), int(OptimaBalanced));
        // 0.001 x1 + 0.002 x2 >= 0.15 kg and x1 + x2 = 100 %: 50 % each.
        QCOMPARE(amount(5), 50.0);
        QCOMPARE(amount(6), 50.0);
        QCOMPARE(recalculated, 1);
        QVERIFY(w->Session->DjbChanged);
        QVERIFY(w->RcSrvnDBGrid->isEnabled());
        QVERIFY(w->RcPkztDBGrid->isEnabled());
        QVERIFY(!w->Session->RcSrvnTable.controlsDisabled());
    }

    void negativeDesiredTotalIsRefusedByTheReader()
    {
        openConcentrate();
        w->EFullKol->setText(QStringLiteral("-5"));
        DialogScript script;
        script.ok();
        const quint8 result = BalanceOpenRation(*w, [] { QFAIL("recalculated"); });
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Числото трябва да е по-голямо или равно на 0 !")});
        QCOMPARE(int(result), 255);
        QCOMPARE(amount(5), 30.0);
        QCOMPARE(amount(6), 70.0);
        // Refused or not, the ration counts as changed.
        QVERIFY(w->Session->DjbChanged);
    }
};

QTEST_MAIN(TestMainWindowBalance)
#include "test_mainwindowbalance.moc"
