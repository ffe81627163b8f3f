// A new full ration on the shipped database: the norms of the 650 kg
// lactating cow come in whole and its energy norm evaluates as its source
// gives it; those of every other category come in whole as well.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "ComposeFixture.h"
#include "common/IngredientNodes.h"
#include "common/SqlRows.h"
#include "core/RclcHrSt.h"
#include "core/RealUtil.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"

#include <algorithm>
#include <cmath>

// Composes new full rations on a temporary copy of the shipped database and checks them against
// counts and values read by SQL from that same copy. Both tests open the copy, point the globals
// DataFolder and DM at it, build the formula functions and parameters and call WlagaAndSuho before
// composing. For each ration a RationSession gets its tables and matrix first; RationCompose then
// fills it in LoadDjb, with the RationHost callbacks giving the layout answer and the tree nodes.
// The DialogScript must end with no recorded texts.
class TestComposeShipped : public QObject {
    Q_OBJECT
private slots:
    void newFullRationForTheLactatingCow()
    {
        DialogScript script;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("deved.sqlite"));
        QVERIFY(QFile::copy(QStringLiteral(ZELTA_SHIPPED_DATABASE), file));
        // QFile::copy carries the source's permissions over, so a read-only shipped file would
        // otherwise give a copy that cannot be written.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        const QString oldData = DataFolder;
        DataFolder = dir.path();
        auto session = db::Session::open(file);
        TDM dm;
        dm.setDatabase(session);
        DM = &dm;
        DMRestrGroups = {3, 4};
        BuildFormulaFuncs();
        BuildFormulaParams();
        dm.WlagaAndSuho();

        auto rowsOf = [&](const QString &sql) { return queryValues(*session, sql); };
        const auto cat = rowsOf(QStringLiteral(
            "SELECT ANIMAL_CODE FROM DAnimals WHERE ANIMAL_NAME = 'Лактиращи крави 650 кг'"));
        // The name must match exactly one category, since the code is taken from the first row.
        QCOMPARE(cat.size(), 1);
        const int animal = cat[0][0].toInt();
        // Reads one default of the category by its mark; a mark without a row counts as 0 in the
        // sum below.
        auto param = [&](const char *ozn) {
            const auto r = rowsOf(QStringLiteral("SELECT NPARAM_STOIN FROM DNPARAM JOIN DPARAM ON "
                                                 "PARAM_CODE = NPARAM_PCODE WHERE NPARAM_ACODE = "
                                                 "%1 AND PARAM_OZN = '%2'")
                                      .arg(animal)
                                      .arg(QString::fromUtf8(ozn)));
            return r.isEmpty() ? 0.0 : r[0][0].toDouble();
        };
        // With ЖМ 650, НАД 20, МАСЛ 4 and ПРОТ 3.2 this gives about 37.72 + 20 * 3.242 = 102.56.
        const double expected = 0.293 * std::pow(param("ЖМ"), 0.75) +
                                param("НАД") * (0.38 * param("МАСЛ") + 0.21 * param("ПРОТ") + 1.05);
        const int nel = rowsOf(QStringLiteral(
            "SELECT \"PKZT_CODE ID\" FROM DPkzt WHERE PKZT_OZN = 'НЕЛ'"))[0][0]
                            .toInt();
        const int norms =
            rowsOf(QStringLiteral("SELECT COUNT(*) FROM DNPkAll JOIN DPkzt ON \"PKZT_CODE ID\" = "
                                  "NPKALL_PCODE WHERE NPKALL_ACODE = %1")
                       .arg(animal))[0][0]
                .toInt();
        // Composing adds a row for SuhoCode when the norms lack it, so the expected row count
        // depends on this.
        const bool dmInNorms =
            rowsOf(QStringLiteral("SELECT COUNT(*) FROM DNPkAll WHERE NPKALL_ACODE = %1 AND "
                                  "NPKALL_PCODE = %2")
                       .arg(animal)
                       .arg(dm.SuhoCode))[0][0]
                .toInt() > 0;
        // The standard ingredients by their marks, in catalogue order.
        const QList<RationTreeNode> nodes = IngredientTreeNodes(*session);
        {
            // The inner block destroys the session and the composer before DM is cleared.
            RationSession s;
            s.prepareTables(RationSession::FullRation, false, false);
            s.createMatrix();
            RationHost host;
            // Answer 0 is the layout without ready components, which takes the standard
            // ingredients of both kinds.
            host.askLayout = []() -> std::optional<int> { return 0; };
            host.treeNodes = [nodes] { return nodes; };
            RationCompose c(s, host);
            QVERIFY(c.LoadDjb(RationSession::FullRation, animal, 0, false, false));
            // Twelve norms without SuhoCode among them make 13 rows; with it they stay 12.
            QCOMPARE(s.RcPkztTable.recordCount(), norms + (dmInNorms ? 0 : 1));
            // The graph finds its items by the indicator code written as decimal text.
            const TDpnd *item = s.MinDpndOrder->Find(QString::number(nel));
            QVERIFY(item);
            // Moves the table to the indicator's row, from which the precision is read next.
            QVERIFY(s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), nel));
            const int prec = s.RcPkztTable.field(QStringLiteral("RCPKZT_PREC")).asInteger();
            // Stored is text, so the expected number is formatted with the indicator's own
            // precision before the two are compared.
            QCOMPARE(item->Stored, RealToText(0, prec, false, expected));
            qInfo("NEL minimum %s (%.6f), %d indicators, %d ingredients", qPrintable(item->Stored),
                  expected, s.RcPkztTable.recordCount(), s.RcSrvnTable.recordCount());
            s.closeTables();
        }
        // DM points at the local dm, so it must be cleared before that object goes out of scope.
        DM = nullptr;
        DataFolder = oldData;
        QCOMPARE(script.texts(), QStringList());
    }
    // A new full ration of every category: its norms come in whole, every
    // coefficient of its limit formulas evaluates with the category's
    // defaults, its standard ingredients are in, and nothing is asked.
    void newFullRationOfEveryCategory()
    {
        DialogScript script;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("deved.sqlite"));
        QVERIFY(QFile::copy(QStringLiteral(ZELTA_SHIPPED_DATABASE), file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        const QString oldData = DataFolder;
        DataFolder = dir.path();
        auto session = db::Session::open(file);
        TDM dm;
        dm.setDatabase(session);
        DM = &dm;
        DMRestrGroups = {3, 4};
        BuildFormulaFuncs();
        BuildFormulaParams();
        dm.WlagaAndSuho();
        auto rowsOf = [&](const QString &sql) { return queryValues(*session, sql); };
        const QList<RationTreeNode> nodes = IngredientTreeNodes(*session);
        // a node imaged as standard (9, 13 or 14) is in some new ration
        const int standard = int(std::count_if(nodes.begin(), nodes.end(),
                                               [](const RationTreeNode &n) { return n.image != 2; }));
        // A lower bound on the tree itself, so that the ingredient comparison below cannot pass on
        // an empty one.
        QVERIFY(standard >= 8);
        const auto categories = rowsOf(
            QStringLiteral("SELECT ANIMAL_CODE, ANIMAL_NAME FROM DAnimals WHERE ANIMAL_ANML = 1"));
        QVERIFY(categories.size() >= 10);
        for (const auto &category : categories) {
            const int animal = category[0].toInt();
            const QByteArray name = category[1].toString().toUtf8();
            // Only norms flagged NPKALL_FULL are counted, and no extra row is allowed for below:
            // each category's norms must already account for every indicator row.
            const int norms = rowsOf(QStringLiteral("SELECT COUNT(*) FROM DNPkAll WHERE "
                                                    "NPKALL_ACODE = %1 AND NPKALL_FULL = 1")
                                         .arg(animal))[0][0]
                                  .toInt();
            QVERIFY2(norms >= 10, name.constData());
            // Each category gets a fresh session, so no rows or limits carry over from the one
            // before.
            RationSession s;
            s.prepareTables(RationSession::FullRation, false, false);
            s.createMatrix();
            RationHost host;
            host.askLayout = []() -> std::optional<int> { return 0; };
            host.treeNodes = [nodes] { return nodes; };
            RationCompose c(s, host);
            // The category name goes with the checks in this loop, to show which one failed.
            QVERIFY2(c.LoadDjb(RationSession::FullRation, animal, 0, false, false),
                     name.constData());
            QVERIFY2(s.RcPkztTable.recordCount() == norms, name.constData());
            // every standard ingredient but those the category's norms keep
            // out (an upper limit of 0: the other species' premix)
            const int keptOut =
                rowsOf(QStringLiteral("SELECT COUNT(*) FROM DNSrAll JOIN DSrvn ON SRVN_CODE = "
                                      "NSRALL_SCODE WHERE NSRALL_ACODE = %1 AND SRVN_EACH "
                                      "BETWEEN 1 AND 3 AND (NSRALL_MAX = 0 OR NSRALL_MAXSU = 0)")
                           .arg(animal))[0][0]
                    .toInt();
            QVERIFY2(s.RcSrvnTable.recordCount() == standard - keptOut, name.constData());
            int limits = 0;
            // Minimum and maximum limits live in separate graphs; both are walked, term by term
            // within each item.
            for (TOrderDpnd *graph : {s.MinDpndOrder.get(), s.MaxDpndOrder.get()}) {
                for (int i = 0; i < graph->Count(); ++i) {
                    const TDpnd *item = graph->Objects(i);
                    for (int t = 0; t < item->Count(); ++t) {
                        // Koef gives an empty optional for a coefficient without a value; the
                        // message names the category and the item's key.
                        QVERIFY2(item->Koef(t).has_value(),
                                 qPrintable(QString::fromUtf8(name) + u' ' + graph->Strings(i)));
                        ++limits;
                    }
                }
            }
            // Without this count the loops above would also pass on empty graphs, having checked
            // nothing.
            QVERIFY2(limits >= norms, name.constData());
            s.closeTables();
        }
        DM = nullptr;
        DataFolder = oldData;
        QCOMPARE(script.texts(), QStringList());
    }
};

// Runs on a QCoreApplication, so nothing reached from these tests may create a widget.
QTEST_GUILESS_MAIN(TestComposeShipped)
#include "test_composeshipped.moc"
