// The desired total of the open ration on the real window: each ration starts
// with its own (a concentrate's 100 %, none for a base ration), the shortfall
// shows whole after every path that sets it, and a negative total is refused
// with the message for a number that may not be negative.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "ration/MainDjb.h"
#include "ration/RationSession.h"

class TestDesiredTotal : public QObject {
    Q_OBJECT

    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

    void open(const char *item, bool concentrateNote)
    {
        QVERIFY(OpenNewRationOfCows(w, QString::fromLatin1(item), concentrateNote));
    }
    void leave()
    {
        DialogScript script;
        w->Session->DjbChanged = false;
        w->item(QStringLiteral("NSpis"))->trigger();
        QVERIFY(!w->rationViewShown());
    }
    static QString dec(const char *a, const char *b)
    {
        return QString::fromLatin1(a) + LocaleDecimalSeparator + QString::fromLatin1(b);
    }
    // The shortfall label shows its text whole, after its caption.
    void shortfallWhole()
    {
        const QString text = w->LOst->text();
        QVERIFY(!text.isEmpty());
        QVERIFY2(w->LOst->width() >= w->LOst->fontMetrics().horizontalAdvance(text),
                 qPrintable(QStringLiteral("%1 px for \"%2\"").arg(w->LOst->width()).arg(text)));
        QVERIFY(w->LOst->x() >= w->LLOst->x() + w->LLOst->width());
    }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        AddCowsAndFeeds(*f);
        f->addSrvn(5, 1, QStringLiteral("Царевица"), true, 4, 0, 4);
        AddIndicators(*f);
        w = f->openWindow();
        w->show();
    }
    void cleanup() { CloseWindow(w, f); }

    // A base ration after a concentrate, or after a base ration with a
    // typed total, starts with none: ticking the box takes the ration's own
    // total.
    void eachRationStartsWithItsOwnTotal_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("after a concentrate") << "NKncDajba";
        QTest::newRow("after a base ration") << "NOsnDajba";
    }
    void eachRationStartsWithItsOwnTotal()
    {
        QFETCH(QString, before);
        const bool concentrate = before == QLatin1String("NKncDajba");
        open(before.toLatin1().constData(), concentrate);
        if (concentrate) {
            QCOMPARE(w->EFullKol->text(), dec("100", "00"));
        } else {
            w->CFullkol->click();
            w->EFullKol->setText(QStringLiteral("50"));
            emit w->EFullKol->editingFinished();
        }
        leave();
        open("NOsnDajba", false);
        QCOMPARE(w->EFullKol->text(), QString());
        QVERIFY(!w->CFullkol->isChecked() && !w->EFullKol->isEnabled());
        w->Session->DjbTotalKol = 12.5;
        w->CFullkol->click();
        QCOMPARE(w->EFullKol->text(), RealToText(0, QuantityPrecision, false, 12.5));
        QVERIFY(w->LOst->text().isEmpty());
    }

    // The shortfall after ticking the box and after the typed total.
    void shortfallShownWhole()
    {
        open("NOsnDajba", false);
        w->Session->DjbTotalKol = 0.0;
        w->EFullKol->setText(dec("56", "905468"));
        w->CFullkol->click();
        QCOMPARE(w->LOst->text(), RealToText(0, QuantityPrecision, true, 56.905468));
        shortfallWhole();
        w->EFullKol->setText(dec("1256", "905468"));
        emit w->EFullKol->editingFinished();
        QCOMPARE(w->LOst->text(), RealToText(0, QuantityPrecision, true, 1256.905468));
        shortfallWhole();
    }

    // A negative desired total: the rounding and the ingredient grid's check
    // say that the number may not be negative.
    void negativeTotalRefusedAsNegative()
    {
        open("NOsnDajba", false);
        w->SrvnTree->setCurrentItem(FindTreeNode(w->SrvnTree, QStringLiteral("Царевица")));
        w->item(QStringLiteral("NInDjb"))->trigger();
        db::Table &t = w->Session->RcSrvnTable;
        QCOMPARE(t.recordCount(), 1);
        w->CFullkol->click();
        w->EFullKol->setText(QStringLiteral("-3"));
        const QString message = QStringLiteral("Числото трябва да е по-голямо или равно на 0 !");
        {
            DialogScript script;
            script.ok();
            w->item(QStringLiteral("NRounding"))->trigger();
            QCOMPARE(script.texts(), QStringList{message});
        }
        {
            // a quantity typed into the grid, then the row posted
            DialogScript script;
            script.ok();
            DBGrid *grid = w->findChild<DBGrid *>(QStringLiteral("RcSrvnDBGrid"));
            QVERIFY(grid);
            t.first();
            const QModelIndex cell =
                grid->model()->index(0, grid->columnIndex(QStringLiteral("RCSRVN_KOLICH")));
            grid->setCurrentIndex(cell);
            Q_EMIT grid->doubleClicked(cell);
            QVERIFY(grid->model()->setData(cell, QStringLiteral("2"), Qt::EditRole));
            try {
                t.post();
            } catch (const std::exception &) {
            }
            QCOMPARE(script.texts(), QStringList{message});
            if (t.state() != db::Table::State::Browse)
                t.cancel();
        }
    }
};

QTEST_MAIN(TestDesiredTotal)
#include "test_desiredtotal.moc"
