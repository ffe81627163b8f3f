// The tool bars over the trees keep every button in its place while the
// selected node changes (a group, an ingredient, a category): a button whose
// command does not apply to the node is disabled, not removed, so a click
// never lands on the neighbour of the button meant.

#include <QAction>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "ration/MainDjb.h"

class TestTreeToolBars : public QObject {
    Q_OBJECT
    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

    // Every button of the bar, visible or not, by its position on the bar.
    static QMap<QString, QRect> places(QToolBar *bar)
    {
        QMap<QString, QRect> r;
        for (QToolButton *b : bar->findChildren<QToolButton *>())
            if (!b->objectName().isEmpty() && !b->objectName().startsWith(QLatin1String("qt_")))
                r.insert(b->objectName(), b->isVisible() ? b->geometry() : QRect());
        return r;
    }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        w = OpenOnCowsWithCorn(*f);
        QVERIFY(ShowActive(w));
    }
    void cleanup() { CloseWindow(w, f); }

    void buttonsStayInPlace_data()
    {
        QTest::addColumn<bool>("srvnTree");
        QTest::addColumn<bool>("rationView");
        QTest::addColumn<QStringList>("nodes");
        QTest::newRow("ingredients, catalogue")
            << true << false << QStringList{"Фуражи", "Царевица", "Фуражи"};
        QTest::newRow("ingredients, ration view")
            << true << true << QStringList{"Фуражи", "Царевица", "Фуражи"};
        QTest::newRow("animals, catalogue")
            << false << false << QStringList{"Говеда", "Крави", "Говеда"};
    }
    void buttonsStayInPlace()
    {
        QFETCH(bool, srvnTree);
        QFETCH(bool, rationView);
        QFETCH(QStringList, nodes);
        DialogScript script;
        if (rationView) {
            OpenNewFullRation(w);
            QVERIFY(w->rationViewShown());
        }
        QTreeWidget *tree = srvnTree ? static_cast<QTreeWidget *>(w->SrvnTree) : w->AnimalTree;
        QToolBar *bar = srvnTree ? w->SrvnToolBar : w->AnimalToolBar;
        QMap<QString, QRect> first;
        for (const QString &name : nodes) {
            QTreeWidgetItem *n = FindTreeNode(tree, name);
            QVERIFY2(n, qPrintable(name));
            tree->scrollToItem(n);
            const QPoint at = tree->visualItemRect(n).center();
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
            QCOMPARE(tree->currentItem(), n);
            QApplication::processEvents();
            const QMap<QString, QRect> now = places(bar);
            if (first.isEmpty())
                first = now;
            QCOMPARE(now, first);
            // the buttons of the adding commands, which a group and an
            // ingredient treat differently, are there for both
            const QStringList adding = srvnTree ? QStringList{"STBGPlus", "STBIPlus"}
                                                : QStringList{"ATBGPlus", "ATBIPlus"};
            for (const QString &b : adding)
                QVERIFY2(now.value(b).isValid(), qPrintable(b));
        }
        QCOMPARE(script.texts(), QStringList());
    }
};

QTEST_MAIN(TestTreeToolBars)
#include "test_treetoolbars.moc"
