/*
 * Runs the ration optimiser on small rations held in memory and compares the dialog texts, the
 * result code and, where they matter, the amounts it writes back. A table of cases changes one
 * ready-made ration each, and a single test body runs them all through OptimizeDjb. Two further
 * tests follow a run into the solver, once with a reachable optimum and once without. The last
 * test skips the solver: it fills the global Lp arrays by hand and calls ChooseArchivedSolution on
 * them. Those arrays are shared by the whole process, so every value the choice needs is set
 * before the call.
 */
#include <QTest>

#include "balancing/DclSimpl.h"
#include "balancing/Optima.h"
#include "common/DialogScript.h"

#include "FakeRation.h"

#include <functional>

// The optimisation run: every pre-check message, the warnings that let the
// run go on, the choice of the archived solution and a balanced result.

namespace {

// The expected texts are joined from these pieces with line breaks and compared character for
// character, so punctuation and the blank line after the heading count.
const QString Refused = QStringLiteral("БАЛАНСИРАНЕТО Е НЕВЪЗМОЖНО!\n\n");
const QString T1 = QStringLiteral("Фиксираните количества са повече или колкото зададеното.");
// T2 is completed by T3 for the desired total, or by T6 or T7 and then T9 for a dry-matter
// maximum. T4 is completed by T5, or by T6 or T7 and then T8 for a dry-matter minimum.
const QString T2 = QStringLiteral("Фиксираните и задължителните минимални количества");
const QString T3 = QStringLiteral("са повече или колкото зададеното.");
const QString T4 = QStringLiteral("Сумата от максималните количества");
const QString T5 = QStringLiteral("е по-малка от зададеното.");
const QString T6 = QStringLiteral("на сухото вещество на обемистите фуражи");
const QString T7 = QStringLiteral("на сухото вещество на концентрираните фуражи");
const QString T8 = QStringLiteral("е по-малко или колкото исканото минимално количество.");
const QString T9 = QStringLiteral("са повече или колкото исканото максимално количество.");

// With the defaults neither the desired total nor a dry-matter limit is in force; a case raises
// just the flags it needs. The o limits concern the roughages and the k limits the concentrated
// feeds, both in kg of dry matter.
struct Options {
    bool premixRule = false;
    bool hasTotal = false;
    double total = 0;
    bool oMinFlag = false, oMaxFlag = false, kMinFlag = false, kMaxFlag = false;
    double oMin = 0, oMax = 0, kMin = 0, kMax = 0;
};

// A ration of two free feeds: a roughage (kind 3: 90 % dry matter, protein
// 100 g/kg, 80 per kg) and a concentrated feed (kind 4: 88 %, 200 g/kg, 300
// per kg), and a third, fixed feed (kind 4, 90 %, 150 g/kg) at 0 kg; protein
// with a minimum of 1000 g.
struct Ration {
    FakeMatrix grid;
    ReceptLists lists;
    Options options;
    // These point at the items inside lists, so a case can change a feed or the protein limit in
    // place before the run.
    TReceptSrvn *roughage = nullptr;
    TReceptSrvn *concentrate = nullptr;
    TReceptSrvn *fixed = nullptr;
    TReceptPkzt *protein = nullptr;

    Ration()
    {
        // Cells are addressed by column code, then ingredient code: cell(10, 2, 200) is 200 g of
        // protein in ingredient 2. The codes must agree with those given to addSrvn and addPkzt
        // below, as they tie the lists to the grid.
        grid.col(1, 1).col(10, 2);
        grid.row(1, QStringLiteral("Сено")).row(2, QStringLiteral("Царевица"));
        grid.row(3, QStringLiteral("Ечемик"));
        grid.cell(1, 1, 90).cell(10, 1, 100).cell(1, 2, 88).cell(10, 2, 200);
        grid.cell(1, 3, 90).cell(10, 3, 150);
        roughage = &lists.addSrvn(1, 80, 3);
        roughage->Name = QStringLiteral("Сено");
        concentrate = &lists.addSrvn(2, 300, 4);
        concentrate->Name = QStringLiteral("Царевица");
        fixed = &lists.addSrvn(3, 250, 4);
        fixed->Name = QStringLiteral("Ечемик");
        // Fixed is 0 for a free feed, 1 for an amount that must stay as it is, and 2 for a
        // mandatory feed that counts with its minimum.
        fixed->Fixed = 1;
        // Dry matter gets no limit here, so protein is the one balanced indicator; clearing its
        // MinKind leaves nothing to balance.
        lists.addPkzt(1, QStringLiteral("Сухо вещество"), 1);
        protein = &lists.addPkzt(10, QStringLiteral("Протеин"));
        protein->MinKind = 1;
        protein->Min = 1000;
    }

    // Passes the options and lists to OptimizeDjb and returns its result code. The solver's own
    // status is a separate output, copied out just for callers that ask for it.
    quint8 run(quint8 *status = nullptr)
    {
        quint8 result = 0, solver = 0;
        OptimizeDjb(options.premixRule, grid, lists.pkzt, lists.srvn, 6, options.hasTotal,
                    options.total, options.oMinFlag, options.oMaxFlag, options.oMin, options.oMax,
                    options.kMinFlag, options.kMaxFlag, options.kMin, options.kMax, result, solver);
        if (status)
            *status = solver;
        return result;
    }
};

using Setup = std::function<void(Ration &)>;

// One row of the table: setup changes a fresh Ration, messages lists the dialogs in the order they
// must appear, and an empty list means the run must stay silent.
struct Case {
    const char *name;
    Setup setup;
    QStringList messages;
    int result;
};

QList<Case> cases()
{
    return {
        {"T1: fixed amounts reach the desired total",
         [](Ration &r) {
             // The fixed 100 kg equal the desired 100 kg, which leaves nothing for the free feeds;
             // equality is already refused.
             r.options.hasTotal = true;
             r.options.total = 100;
             r.fixed->Kolich = 100;
         },
         {Refused + T1},
         OptimaRefused},
        {"T2, T3: fixed and mandatory minimums reach the desired total",
         [](Ration &r) {
             // The minimum of a free feed counts beside the mandatory one: 2 fixed + 5 + 3 = 10,
             // the whole desired total.
             r.options.hasTotal = true;
             r.options.total = 10;
             r.fixed->Kolich = 2;
             r.roughage->Fixed = 2;
             r.roughage->HasMin = true;
             r.roughage->Min = 5;
             r.concentrate->HasMin = true;
             r.concentrate->Min = 3;
         },
         {Refused + T2 + "\n" + T3},
         OptimaRefused},
        {"T4, T5: the sum of all upper bounds equals the desired total",
         [](Ration &r) {
             // 6 + 4 and the fixed 0 kg make exactly 10, and equality is refused here too.
             r.options.hasTotal = true;
             r.options.total = 10;
             r.roughage->HasMax = true;
             r.roughage->Max = 6;
             r.concentrate->HasMax = true;
             r.concentrate->Max = 4;
         },
         {Refused + T4 + "\n" + T5},
         OptimaRefused},
        {"T4, T6, T8: roughage dry-matter minimum above what the bounds allow",
         [](Ration &r) {
             // At most 4 kg at 90 % give 3.6 kg of dry matter, short of 5. The fixed feed is of
             // kind 4 and adds nothing to the roughages. MaxSu is the dry matter of Max and is set
             // by hand, so the two must be kept in step.
             r.options.oMinFlag = true;
             r.options.oMin = 5;
             r.roughage->HasMax = true;
             r.roughage->Max = 4;
             r.roughage->MaxSu = 3.6;
         },
         {Refused + T4 + "\n" + T6 + "\n" + T8},
         OptimaRefused},
        {"T4, T7, T8: concentrated dry-matter minimum above what the bounds allow",
         [](Ration &r) {
             // 4 kg at 88 % give 3.52 kg, and the fixed concentrated feed at 0 kg adds nothing, so
             // 5 is out of reach.
             r.options.kMinFlag = true;
             r.options.kMin = 5;
             r.concentrate->HasMax = true;
             r.concentrate->Max = 4;
             r.concentrate->MaxSu = 3.52;
         },
         {Refused + T4 + "\n" + T7 + "\n" + T8},
         OptimaRefused},
        {"T2, T6, T9: roughage dry-matter maximum below the mandatory part",
         [](Ration &r) {
             // 3 kg at 90 % are 2.7 kg of dry matter, above the 2 allowed. The feed is not marked
             // mandatory: having a minimum is enough.
             r.options.oMaxFlag = true;
             r.options.oMax = 2;
             r.roughage->HasMin = true;
             r.roughage->Min = 3;
             r.roughage->MinSu = 2.7;
         },
         {Refused + T2 + "\n" + T6 + "\n" + T9},
         OptimaRefused},
        {"T2, T7, T9: concentrated dry-matter maximum below the fixed part",
         [](Ration &r) {
             // No MinSu is set here: the dry matter of a fixed amount is worked out from the grid.
             r.options.kMaxFlag = true;
             r.options.kMax = 2;
             r.fixed->Kolich = 3; // 0.01 x 90 x 3 = 2.7 kg
         },
         {Refused + T2 + "\n" + T7 + "\n" + T9},
         OptimaRefused},
        {"a roughage minimum is not compared when a free roughage has no upper bound",
         [](Ration &r) {
             // The same minimum as in the refused case above, but without HasMax the reachable dry
             // matter has no ceiling, so the solver decides.
             r.options.oMinFlag = true;
             r.options.oMin = 5;
         },
         {},
         OptimaBalanced},
        {"8: every ingredient fixed",
         [](Ration &r) {
             r.roughage->Fixed = 1;
             r.concentrate->Fixed = 1;
         },
         {Refused + "Всички суровини са фиксирани !"},
         OptimaRefused},
        {"20: no ingredient",
         [](Ration &r) { FreeReceptList(r.lists.srvn); },
         {"Липсват суровини!"},
         OptimaNothingToBalance},
        {"21: no balanced indicator",
         [](Ration &r) { r.protein->MinKind = 0; },
         {"Липсват показатели!"},
         OptimaNothingToBalance},
        {"an indicator with only an upper limit is balanced",
         [](Ration &r) {
             // Five kg of roughage hold exactly 500 g, and any concentrated feed would exceed
             // that, so the single possible mix is 5 and 0. A limit met exactly still counts as
             // balanced.
             r.protein->MinKind = 0;
             r.protein->MaxKind = 1;
             r.protein->Max = 500;
             r.options.hasTotal = true;
             r.options.total = 5;
         },
         {},
         OptimaBalanced},
        {"9, 10: an indicator that no ingredient contains",
         [](Ration &r) {
             // The new column gets no cells, so no amount of any feed could supply the indicator.
             r.grid.col(20, 3);
             TReceptPkzt &zinc = r.lists.addPkzt(20, QStringLiteral("Цинк"), 3);
             zinc.MinKind = 1;
             zinc.Min = 10;
         },
         {Refused + "Показателите:\nЦИНК\n\nне участват в суровините."},
         OptimaRefused},
        {"0, 1: an ingredient without a balanced indicator is named, the run goes on",
         [](Ration &r) {
             // Row 4 has no cells either, but this only warns, since the other feeds can still
             // reach the protein minimum.
             r.grid.row(4, QStringLiteral("Слама"));
             r.lists.addSrvn(4, 20, 3);
         },
         {"\nСЛАМА\nне съдържа балансиращи показатели.\n\nПреценете дали да фиксирате."},
         OptimaBalanced},
        {"11, 12, 17: two fixed ingredients each above a maximum, two lines",
         [](Ration &r) {
             // Each feed breaks the 100 g maximum alone, with 200 g and 150 g. The lines follow
             // the order of the ingredient list, and the roughage stays free so that the check for
             // all feeds fixed does not come first.
             r.protein->MinKind = 0;
             r.protein->MaxKind = 1;
             r.protein->Max = 100;
             r.fixed->Kolich = 1; // 150 g
             r.concentrate->Fixed = 1;
             r.concentrate->Kolich = 1; // 200 g
         },
         {Refused + "НЕСЪВМЕСТИМИ ГРАНИЦИ\n\nФикс.ЦАРЕВИЦА - надв.MAX на ПРОТЕИН\n"
                    "Фикс.ЕЧЕМИК - надв.MAX на ПРОТЕИН\n"},
         OptimaRefused},
        {"13: the minimum of a mandatory ingredient above a maximum",
         [](Ration &r) {
             r.protein->MinKind = 0;
             r.protein->MaxKind = 1;
             r.protein->Max = 100;
             // A mandatory feed is judged by its minimum, 1 x 200 = 200 g against 100, and its
             // line starts with MIN instead of the word for fixed.
             r.concentrate->Fixed = 2;
             r.concentrate->HasMin = true;
             r.concentrate->Min = 1; // 200 g
         },
         {Refused + "НЕСЪВМЕСТИМИ ГРАНИЦИ\n\nMIN на ЦАРЕВИЦА - надв.MAX на ПРОТЕИН\n"},
         OptimaRefused},
        {"14: a minimum the upper bounds cannot reach",
         [](Ration &r) {
             // Together the bounds allow 200 + 600 = 800 g, below the 1000 g minimum.
             r.roughage->HasMax = true;
             r.roughage->Max = 2; // 200 g
             r.concentrate->HasMax = true;
             r.concentrate->Max = 3; // 600 g
         },
         {Refused + "НЕСЪВМЕСТИМИ ГРАНИЦИ\n\nПРОТЕИН не достига MIN\n"},
         OptimaRefused},
        {"15: fixed ingredients together above a maximum",
         [](Ration &r) {
             // 225 g and 100 g each stay under 300, so no single feed is named; their sum of 325 g
             // is what is refused.
             r.protein->MinKind = 0;
             r.protein->MaxKind = 1;
             r.protein->Max = 300;
             r.fixed->Kolich = 1.5; // 225 g
             r.concentrate->Fixed = 2;
             r.concentrate->HasMin = true;
             r.concentrate->Min = 0.5; // 100 g
         },
         {Refused +
          "НЕСЪВМЕСТИМИ ГРАНИЦИ\n\nПРОТЕИН надвишен MAX от фиксирани и задължителни суровини\n"},
         OptimaRefused},
        {"a negative value does not lower what the others can reach",
         [](Ration &r) {
             // Adding the -50 would give -20 and a wrong refusal of the minimum of 10. A mix
             // exists: 5 kg of the concentrated feed alone give 1000 g of protein and a balance of
             // 15.
             r.grid.col(30, 2).cell(30, 1, -5).cell(30, 2, 3);
             TReceptPkzt &balance = r.lists.addPkzt(30, QStringLiteral("Баланс"));
             balance.MinKind = 1;
             balance.Min = 10;
             r.roughage->HasMax = true;
             r.roughage->Max = 10;
             r.concentrate->HasMax = true;
             r.concentrate->Max = 10; // 30 reachable, -50 from the roughage
         },
         {},
         OptimaBalanced},
        {"18: an ingredient without a price is a warning, the run goes on",
         [](Ration &r) { r.roughage->Cena = 0.004; },
         {"Има суровини без цени!"},
         OptimaBalanced},
    };
}

} // namespace

class TestOptima : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows carry only an index into cases(), which spares registering the setup function as a
    // test data type.
    void preChecks_data()
    {
        QTest::addColumn<int>("index");
        const auto all = cases();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all[i].name) << i;
    }
    void preChecks()
    {
        QFETCH(int, index);
        // A copy, because cases() returns a temporary list and a reference into it would not
        // outlive this statement.
        const Case c = cases().at(index);
        Ration ration;
        c.setup(ration);
        const double before = ration.roughage ? ration.roughage->Kolich : 0;
        // The script must be in place before the run, with one OK queued for each expected
        // message. Comparing the full list of texts afterwards also catches an extra, absent or
        // reordered dialog.
        DialogScript script;
        for (int i = 0; i < c.messages.size(); ++i)
            script.ok();
        const quint8 result = ration.run();
        QCOMPARE(script.texts(), c.messages);
        QCOMPARE(int(result), c.result);
        // A refusal must come before any amount is written back, so the roughage keeps its old
        // quantity.
        if (result == OptimaRefused)
            QCOMPARE(ration.roughage->Kolich, before);
    }

    void balancedRationMeetsItsLimitsAtTheLeastCost()
    {
        // Protein >= 1000 g in a desired total of 8 kg: x1 + x2 = 8 and
        // 100 x1 + 200 x2 >= 1000. 8 kg of roughage (the cheaper feed) give
        // only 800 g; the least cost takes just enough of the concentrated
        // feed: x2 = 2, x1 = 6.
        Ration ration;
        ration.fixed->Kolich = 0;
        ration.options.hasTotal = true;
        ration.options.total = 8;
        DialogScript script;
        quint8 status = 99;
        QCOMPARE(int(ration.run(&status)), int(OptimaBalanced));
        QCOMPARE(int(status), 0);
        // The cost is 6 x 80 + 2 x 300 = 1080. The tolerance allows for rounding in the solver's
        // arithmetic.
        QVERIFY(std::fabs(ration.roughage->Kolich - 6) < 1e-9);
        QVERIFY(std::fabs(ration.concentrate->Kolich - 2) < 1e-9);
        QCOMPARE(ration.fixed->Kolich, 0.0);
        // The solver's arrays are released.
        QVERIFY(LpMatrix.empty() && LpSolArchive.empty() && LpColSrvnCode.empty());
    }

    void infeasibleRationGivesTheCheapestArchivedMixAsApproximate()
    {
        // A desired total of 8 kg with protein at most 500 g: even 8 kg of
        // roughage have 800 g. No pre-check sees it (the roughage has no upper
        // bound); the solver ends with status 3 and the cheapest archived
        // entry is applied as approximate.
        Ration ration;
        ration.protein->MinKind = 0;
        ration.protein->MaxKind = 1;
        ration.protein->Max = 500;
        ration.options.hasTotal = true;
        ration.options.total = 8;
        DialogScript script;
        // The helper starts its solver status at 0, so the 3 expected below can only come from
        // OptimizeDjb.
        quint8 status = 99;
        QCOMPARE(int(ration.run(&status)), int(OptimaApproximate));
        QCOMPARE(int(status), 3);
    }

    void choiceOfTheArchivedSolution_data()
    {
        // Entry 2 uses 1 kg of the second feed, so this price is also the cost of the whole entry.
        QTest::addColumn<double>("secondCost");
        QTest::addColumn<int>("chosen");
        // Entry 1 costs 2 x 10 = 20; entry 2 puts 1 kg in column 2.
        QTest::newRow("the cheaper one") << 15.0 << 2;
        QTest::newRow("a dearer later one") << 25.0 << 1;
        // A tie goes to the later entry, so the comparison between costs must accept equality.
        QTest::newRow("equal costs: the later one") << 20.0 << 2;
    }
    void choiceOfTheArchivedSolution()
    {
        QFETCH(double, secondCost);
        QFETCH(int, chosen);
        ReceptLists lists;
        TReceptSrvn &a = lists.addSrvn(5, 10);
        TReceptSrvn &b = lists.addSrvn(6, secondCost);
        TReceptSrvn &fixed = lists.addSrvn(7, 1000);
        // The fixed feed has no solver column; its 3 kg must survive the write-back untouched.
        fixed.Fixed = 1;
        fixed.Kolich = 3;
        LpRowCount = 1;
        LpColCount = 3;
        LpSrvnColCount = 2;
        // Solver arrays count from 1 and slot 0 is filler. Column 1 stands for ingredient 5 and
        // column 2 for ingredient 6, while column 3 belongs to no ingredient.
        LpColSrvnCode = {0, 5, 6};
        LpSolCount = 2;
        // The basis archive names the column in each row and the solution archive its value: entry
        // 1 puts 2 in column 1, entry 2 puts 1 in column 2.
        LpSolArchive = {{0}, {0, 2}, {0, 1}};
        LpBasisArchive = {{0}, {0, 1}, {0, 2}};
        // The call returns the number of the entry and also writes its amounts to the list; a feed
        // outside the chosen basis is set to 0.
        QCOMPARE(ChooseArchivedSolution(lists.srvn), chosen);
        QCOMPARE(a.Kolich, chosen == 1 ? 2.0 : 0.0);
        QCOMPARE(b.Kolich, chosen == 2 ? 1.0 : 0.0);
        QCOMPARE(fixed.Kolich, 3.0);
    }
};

QTEST_GUILESS_MAIN(TestOptima)
#include "test_optima.moc"
