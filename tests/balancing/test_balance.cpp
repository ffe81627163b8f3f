/*
 * Checks the balancing at two depths. The first tests call BuildPkztConstraints and
 * BuildSrvnBounds alone and inspect the records they fill; the later ones run BalanceDjb and
 * compare the amounts written, the dialogs shown and the steps taken. Most numbers are small
 * enough to verify by hand, and a last test compares the cost of generated rations with an
 * independent solver. DialogScript holds the answers, so each test must queue one for every
 * message it expects before the call that shows it.
 */
#include <QTest>

#include "balancing/Balance.h"
#include "balancing/Optima.h"
#include "common/DialogScript.h"

#include "FakeRation.h"

#include <cmath>
#include <map>

// The balancing of the open ration over a ration that keeps its working
// tables as records: what the records of the programme take from the rows,
// the write-back, the messages, and the order of the editor's steps.

namespace {

// A ration whose answers are plain public members, set by a test before the call. Calls that
// change or lock something add a word to `steps`, which lets a test check their order as well as
// their effect.
class FakeBalanceRation : public TBalanceRation {
public:
    FakeMatrix matrix;
    quint8 kind = 0;
    QList<TBalanceSrvnRow> srvn;
    QList<TBalancePkztRow> pkzt;
    std::map<std::pair<qint32, bool>, QList<TBalanceTermRow>> terms;
    // The default is a present but empty list of restrictions.
    std::optional<QList<TBalanceRestrRow>> restr = QList<TBalanceRestrRow>{};
    bool totalTakesPart = false;
    bool totalAccepted = true;
    double total = 0.0;
    bool premixRule = false;
    quint8 calcMode = 0;
    QStringList steps;
    QList<QPair<qint32, std::optional<double>>> written;
    // Decimals the ingredient table keeps of a written amount; -1 all.
    int storedDecimals = -1;

    void GetSpValue(const QString &pkztCode, const QString &srvnCode, double &value, bool &premix,
                    bool &micro, bool &zero) const override
    {
        matrix.GetSpValue(pkztCode, srvnCode, value, premix, micro, zero);
    }
    bool ColumnDim(qint32 code, int &dim) const override { return matrix.ColumnDim(code, dim); }
    QString RowTitle(qint32 code) const override { return matrix.RowTitle(code); }
    qint32 DryMatterCode() const override { return 1; }
    // For kind 2 amounts are percentages of the mixture, so 30 counts as 0.3.
    double AmountScale() const override { return kind == 2 ? 0.01 : 1.0; }

    quint8 Kind() const override { return kind; }
    QList<TBalanceSrvnRow> SrvnRows() const override { return srvn; }
    QList<TBalancePkztRow> PkztRows() const override { return pkzt; }
    QList<TBalanceTermRow> Terms(qint32 code, bool minMax) const override
    {
        const auto t = terms.find({code, minMax});
        return t == terms.end() ? QList<TBalanceTermRow>() : t->second;
    }
    std::optional<QList<TBalanceRestrRow>> RestrRows() const override { return restr; }
    bool DesiredTotalTakesPart() const override { return totalTakesPart; }
    bool ReadDesiredTotal(double &value) override
    {
        // The step is recorded even when the total is refused, which proves that the question was
        // asked.
        steps << QStringLiteral("read total");
        value = total;
        return totalAccepted;
    }
    bool PremixRule() const override { return premixRule; }
    void Freeze() override { steps << QStringLiteral("freeze"); }
    void Thaw() override { steps << QStringLiteral("thaw"); }
    quint8 PkztCalcMode() const override { return calcMode; }
    void SetPkztCalcMode(quint8 mode) override
    {
        calcMode = mode;
        steps << QStringLiteral("mode %1").arg(mode);
    }
    void WriteQuantities(const QList<QPair<qint32, std::optional<double>>> &amounts) override
    {
        steps << QStringLiteral("write");
        // `written` keeps the amounts as handed over, while the rows below may hold them rounded
        // to storedDecimals. Comparing the two shows what the balancing asked for and what the
        // table kept.
        written = amounts;
        for (const auto &[code, amount] : amounts)
            for (TBalanceSrvnRow &row : srvn)
                if (row.Code == code)
                    row.Kolich = amount && storedDecimals >= 0
                                     ? std::optional<double>(RoundReal(storedDecimals, *amount))
                                     : amount;
    }
    void Recalculate() override { steps << QStringLiteral("recalculate"); }

    TBalanceSrvnRow &addSrvn(qint32 code, const QString &name, quint8 vid, double price)
    {
        TBalanceSrvnRow row;
        row.Code = code;
        row.Name = name;
        row.Vid = vid;
        row.Cena = price;
        srvn << row;
        matrix.row(code, name);
        // The reference points into the list, and a later addSrvn may move the rows; fill in the
        // row before adding the next one. The same goes for addPkzt.
        return srvn.last();
    }
    TBalancePkztRow &addPkzt(qint32 code, const QString &name, int dim)
    {
        TBalancePkztRow row;
        row.Code = code;
        row.Name = name;
        row.Dim = dim;
        row.Prec = 2;
        pkzt << row;
        // The matrix column is registered together with the row; a row put straight into pkzt has
        // no column.
        matrix.col(code, dim);
        return pkzt.last();
    }
    // A lower limit of a constant from its formula text and one term.
    void constantMinimum(TBalancePkztRow &row, double value)
    {
        row.BalMin = true;
        row.CalcMin = value;
        row.CalcFMin = QString::number(value);
        // Code 0 marks a constant term, and true in the key stands for the lower limit.
        terms[{row.Code, true}] = {{0, value}};
    }
};

// Hay (kind 3, 90 % dry matter, 100 g protein per kg, 0.08 per kg) and maize
// (kind 4, 88 %, 200 g/kg, 0.30 per kg); protein at least 1000 g.
void twoFeeds(FakeBalanceRation &r)
{
    // Indicator 1 has measure 1, a percentage, as DryMatterCode names it as the dry matter;
    // protein has measure 2, grams per kg.
    r.addPkzt(1, QStringLiteral("Сухо вещество"), 1);
    TBalancePkztRow &protein = r.addPkzt(10, QStringLiteral("Протеин"), 2);
    r.constantMinimum(protein, 1000);
    r.addSrvn(1, QStringLiteral("Сено"), 3, 0.08);
    r.addSrvn(2, QStringLiteral("Царевица"), 4, 0.30);
    // A gram of protein costs 0.0008 from hay and 0.0015 from maize, so with no other limit hay
    // alone is cheapest. Maize enters only when the total or a dry matter limit leaves too little
    // room for hay.
    r.matrix.cell(1, 1, 90).cell(10, 1, 100).cell(1, 2, 88).cell(10, 2, 200);
}

const TReceptPkzt &pkztOf(const TStringList &list, int code)
{
    // The code must be in the list, since the index is used unchecked. The record belongs to the
    // list, so the reference ends with FreeReceptList.
    return *static_cast<const TReceptPkzt *>(list.object(list.indexOf(QString::number(code))));
}

const TReceptSrvn &srvnOf(const TStringList &list, int code)
{
    return *static_cast<const TReceptSrvn *>(list.object(list.indexOf(QString::number(code))));
}

} // namespace

// Each slot builds its own ration, so no state passes from one test to another. Where a test
// builds a list itself, it also frees the records.
class TestBalance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toleranceAndMaxFromMin()
    {
        // Minus -10 % and plus 5 % in force, a constant lower term of 20: the
        // lower limit is 18, the upper one derived from it 21.
        FakeBalanceRation r;
        TBalancePkztRow &p = r.addPkzt(10, QStringLiteral("Протеин"), 2);
        r.constantMinimum(p, 20);
        p.BalMax = true;
        // 21 is 5 % above the untouched 20; 5 % above the lowered limit of 18 would be 18.9. No
        // term is given for the upper limit.
        p.CalcMax = 21;
        p.Minus = -10;
        p.YesMinus = true;
        p.Plus = 5;
        p.YesPlus = true;
        TStringList list;
        BuildPkztConstraints(r, list);
        const TReceptPkzt &rec = pkztOf(list, 10);
        QCOMPARE(int(rec.MinKind), 1);
        QCOMPARE(rec.Min, 18.0);
        QCOMPARE(int(rec.MaxKind), 1);
        QCOMPARE(rec.Max, 21.0);
        // The row was set up with precision 2, yet the record is expected to hold 3.
        QCOMPARE(int(rec.Prec), 3);
        FreeReceptList(list);
    }

    void formulaTermsTakeTheFactor()
    {
        // Protein >= 150 x dry matter + 10, with minus -10 % in force.
        FakeBalanceRation r;
        r.addPkzt(1, QStringLiteral("СВ"), 1);
        TBalancePkztRow &p = r.addPkzt(10, QStringLiteral("Протеин"), 2);
        p.BalMin = true;
        p.CalcMin = 1000;
        p.CalcFMin = QStringLiteral("150*СВ+10");
        p.Minus = -10;
        p.YesMinus = true;
        // The third term has no value and must be dropped, which is why only the codes 1 and 0 are
        // expected below.
        r.terms[{10, true}] = {{1, 150.0}, {0, 10.0}, {2, std::nullopt}};
        TStringList list;
        BuildPkztConstraints(r, list);
        const TReceptPkzt &rec = pkztOf(list, 10);
        // 255 marks a limit made of terms, where 1 marks a constant one and 0 none.
        QCOMPARE(int(rec.MinKind), 255);
        QCOMPARE(rec.MinTerms.strings(), (QStringList{"1", "0"}));
        // The tolerance applies to each term: 150 x 0.9 = 135 for the dry matter and 10 x 0.9 = 9
        // for the constant.
        QCOMPARE(static_cast<TReal *>(rec.MinTerms.object(0))->Value, 135.0);
        QCOMPARE(static_cast<TReal *>(rec.MinTerms.object(1))->Value, 9.0);
        FreeReceptList(list);
    }

    void missingParametersAreWarnedAndLeaveTheLimitOut()
    {
        // A balanced minimum whose value is empty but whose formula is not;
        // an indicator without a matrix column is left out, the next one
        // still counts.
        FakeBalanceRation r;
        TBalancePkztRow &p = r.addPkzt(10, QStringLiteral("Протеин"), 2);
        p.BalMin = true;
        // The formula text shows that a limit was meant, while CalcMin is left unset; this pairing
        // brings up the warning.
        p.CalcFMin = QStringLiteral("150*СВ");
        TBalancePkztRow ghost;
        ghost.Code = 50;
        ghost.Name = QStringLiteral("Без колона");
        // Inserted directly and not by addPkzt, so the matrix knows no column for it. It stands
        // first to show that the rows after it are still handled.
        r.pkzt.insert(0, ghost);
        TBalancePkztRow &zinc = r.addPkzt(20, QStringLiteral("Цинк"), 3);
        r.constantMinimum(zinc, 50);
        DialogScript script;
        // One answer for one warning.
        script.ok();
        TStringList list;
        BuildPkztConstraints(r, list);
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Ограниченията, за които липсват параметри\n"
                                            "няма да се отчитат при балансирането.")});
        QCOMPARE(list.strings(), (QStringList{"10", "20"}));
        // The indicator stays in the list; only its limit is left out.
        QCOMPARE(int(pkztOf(list, 10).MinKind), 0);
        QCOMPARE(int(pkztOf(list, 20).MinKind), 1);
        FreeReceptList(list);
    }

    void concentrateIndicatorLimits_data()
    {
        QTest::addColumn<double>("kmin");
        QTest::addColumn<bool>("mayBeNegative");
        QTest::addColumn<int>("minKind");
        // The columns are the minimum of the mixture, whether CalcZero is set, and the expected
        // MinKind, where 0 means no lower limit.
        QTest::newRow("a minimum") << 0.05 << false << 1;
        QTest::newRow("a minimum of 0 is none") << 0.0 << false << 0;
        QTest::newRow("a minimum of 0 of an indicator that may be negative") << 0.0 << true << 1;
    }
    void concentrateIndicatorLimits()
    {
        QFETCH(double, kmin);
        QFETCH(bool, mayBeNegative);
        QFETCH(int, minKind);
        FakeBalanceRation r;
        // Kind 2 takes its limits from KMin and KMax; CalcMin and CalcMax are left alone in this
        // test.
        r.kind = 2;
        TBalancePkztRow &p = r.addPkzt(10, QStringLiteral("Протеин"), 1);
        p.BalMin = true;
        p.KMin = kmin;
        p.CalcZero = mayBeNegative;
        p.BalMax = true;
        p.KMax = 0.2;
        TStringList list;
        BuildPkztConstraints(r, list);
        QCOMPARE(int(pkztOf(list, 10).MinKind), minKind);
        // The upper limit does not vary between the data rows, so it must come out the same
        // whatever happens to the minimum.
        QCOMPARE(int(pkztOf(list, 10).MaxKind), 1);
        QCOMPARE(pkztOf(list, 10).Max, 0.2);
        FreeReceptList(list);
    }

    void ingredientBounds()
    {
        FakeBalanceRation r;
        TBalanceSrvnRow &two = r.addSrvn(1, QStringLiteral("Сено"), 3, 0.1);
        // Equal balanced bounds leave no freedom, so the feed becomes fixed at 2 kg and is named
        // in the message.
        two.Min = two.Max = 2;
        two.BalMin = two.BalMax = true;
        two.MinSu = two.MaxSu = 1.8;
        TBalanceSrvnRow &zero = r.addSrvn(2, QStringLiteral("Слама"), 3, 0.1);
        // An upper bound of 0 also fixes the feed, at 0 and not at its present 3 kg, and the
        // message does not name it.
        zero.Max = 0;
        zero.BalMax = true;
        zero.MaxSu = 0;
        zero.Kolich = 3;
        TBalanceSrvnRow &open = r.addSrvn(3, QStringLiteral("Ечемик"), 4, 0.2);
        open.Min = 1;
        open.BalMin = true; // no MinSu: the error message, 0 kept
        open.Max = 4;       // not balanced: no upper bound
        TBalanceSrvnRow &base = r.addSrvn(4, QStringLiteral("Основна"), 1, 0.2);
        base.SuObm = 0.7;
        base.SuKnc = 0.2;
        DialogScript script;
        // Two messages are expected: first the missing MinSu, then the list of feeds with equal
        // bounds.
        script.ok().ok();
        TStringList list;
        BuildSrvnBounds(r, list);
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("Error in MinSu."),
                                              QStringLiteral("Суровините\nСено\nса с равни граници "
                                                             "за балансиране.\nСчитат се за "
                                                             "фиксирани.")}));
        QCOMPARE(int(srvnOf(list, 1).Fixed), 1);
        QCOMPARE(srvnOf(list, 1).Kolich, 2.0);
        QCOMPARE(int(srvnOf(list, 2).Fixed), 1);
        QCOMPARE(srvnOf(list, 2).Kolich, 0.0);
        const TReceptSrvn &e = srvnOf(list, 3);
        QVERIFY(e.HasMin && !e.HasMax);
        QCOMPARE(e.Min, 1.0);
        QCOMPARE(e.MinSu, 0.0);
        // Without an upper bound in force 1000 is stored, although the row has a Max of 4; HasMax
        // is what tells the two cases apart.
        QCOMPARE(e.Max, 1000.0);
        QCOMPARE(e.MaxSu, 1000.0);
        QCOMPARE(srvnOf(list, 4).SuObm, 0.7);
        // SuObm was set only on the feed of kind 1 and stays 0 on this one.
        QCOMPARE(srvnOf(list, 3).SuObm, 0.0);
        FreeReceptList(list);
    }

    void concentrateBoundsAreSharesOfTheMixture()
    {
        // RCSRVN_KMAX 0.3 of the mixture: an upper bound of 30 %; RCSRVN_MIN
        // and RCSRVN_MAX do not count.
        FakeBalanceRation r;
        r.kind = 2;
        TBalanceSrvnRow &row = r.addSrvn(1, QStringLiteral("Царевица"), 4, 0.3);
        // A share of 0.3 divided by the amount scale of 0.01 gives the expected 30.
        row.KMax = 0.3;
        row.BalMax = true;
        row.Min = 5;
        row.BalMin = true;
        TStringList list;
        BuildSrvnBounds(r, list);
        QVERIFY(srvnOf(list, 1).HasMax);
        QCOMPARE(srvnOf(list, 1).Max, 30.0);
        // The lower bound is switched on, but KMin is empty, and the Min of 5 must not take its
        // place.
        QVERIFY(!srvnOf(list, 1).HasMin);
        FreeReceptList(list);
    }

    void balancedAmountsAreWrittenRoundedAndTheRationRecalculated()
    {
        // 8 kg in total: 6 kg of hay and 2 kg of maize meet 1000 g of protein
        // at the least cost; a fixed ingredient keeps its amount and one of
        // 0 kg is written empty.
        FakeBalanceRation r;
        twoFeeds(r);
        TBalanceSrvnRow &fixed = r.addSrvn(3, QStringLiteral("Сол"), 6, 0.5);
        // A fixed feed still takes its part of the total: 8.05 - 0.05 leaves 8 kg for the others.
        fixed.Fixed = 1;
        fixed.Kolich = 0.05;
        TBalanceSrvnRow &unused = r.addSrvn(4, QStringLiteral("Ечемик"), 4, 0.9);
        unused.Kolich = 1.0;
        // At 110 g/kg for 0.9 barley is dearer per gram than hay and maize, so the optimum leaves
        // it at 0 although it held 1 kg before.
        r.matrix.cell(10, 4, 110);
        r.totalTakesPart = true;
        r.total = 8.05;
        DialogScript script;
        script.ok();
        QCOMPARE(int(BalanceDjb(r)), int(OptimaBalanced));
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("УСПЕШНО БАЛАНСИРАНЕ НА ПОКАЗАТЕЛИТЕ")});
        // The total is read before the freeze, and the amounts are written in mode 255. Mode 1 is
        // set before the recalculation, even though the ration started in mode 0, and the thaw
        // comes last.
        QCOMPARE(r.steps, (QStringList{"read total", "freeze", "mode 255", "write", "mode 1",
                                       "recalculate", "thaw"}));
        QCOMPARE(r.written.size(), 4);
        QCOMPARE(r.written[0].first, 1);
        // From x1 + x2 = 8 and 100 x1 + 200 x2 = 1000 follows x2 = 2 and x1 = 6. The fallback of
        // -1 makes a missing amount fail the comparison.
        QCOMPARE(r.written[0].second.value_or(-1), 6.0);
        QCOMPARE(r.written[1].second.value_or(-1), 2.0);
        QCOMPARE(r.written[2].second.value_or(-1), 0.05);
        // No value at all is expected for an unused feed, not a written 0.
        QVERIFY(!r.written[3].second.has_value());
    }

    void amountsAreRoundedAtTheCalculationPrecision()
    {
        // 1000 g from hay at 90 g/kg and maize at 210 g/kg in 7 kg:
        // x2 = (1000 - 630) / 120 = 3.083333... kg.
        FakeBalanceRation r;
        twoFeeds(r);
        // Replaces the protein contents that twoFeeds has set, to get a result that does not end
        // within a few decimals.
        r.matrix.cell(10, 1, 90).cell(10, 2, 210);
        r.totalTakesPart = true;
        r.total = 7;
        DialogScript script;
        script.ok();
        QCOMPARE(int(BalanceDjb(r)), int(OptimaBalanced));
        QCOMPARE(r.written[1].second.value_or(-1), 3.083333);
        // The rest of the total, 7 - 3.083333 = 3.916667; both amounts are rounded to 6 decimals
        // and still add up to 7.
        QCOMPARE(r.written[0].second.value_or(-1), 3.916667);
    }

    // A premix rich in vitamin A meets its minimum with an amount of 7
    // decimals: rounded at 6 the ration falls short by 2e-4 of the minimum.
    // The amounts are written at the precision that keeps every row met, and
    // a success is told only when the amounts as the ration keeps them meet
    // the rows.
    void writtenAmountsMeetTheBalancedRows_data()
    {
        QTest::addColumn<int>("storedDecimals");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        // Both cases run the same ration and expect the same written amounts; only what the table
        // keeps of them differs, and with it the result and the message.
        QTest::newRow("kept as written")
            << -1 << int(OptimaBalanced) << QStringLiteral("УСПЕШНО БАЛАНСИРАНЕ НА ПОКАЗАТЕЛИТЕ");
        QTest::newRow("cut to 6 decimals by the table")
            << 6 << int(OptimaApproximate)
            << QStringLiteral("ПРИБЛИЗИТЕЛНО БАЛАНСИРАНЕ НА ПОКАЗАТЕЛИТЕ");
    }
    void writtenAmountsMeetTheBalancedRows()
    {
        QFETCH(int, storedDecimals);
        QFETCH(int, result);
        QFETCH(QString, message);
        FakeBalanceRation r;
        r.addPkzt(1, QStringLiteral("Сухо вещество"), 1);
        TBalancePkztRow &vitaminA = r.addPkzt(20, QStringLiteral("Витамин А"), 2);
        // 3060.6 / 2,000,000 = 0.0015303 kg of premix. Cut to 6 decimals, 0.00153 brings only
        // 3060, which is 0.6 short.
        r.constantMinimum(vitaminA, 3060.6);
        TBalancePkztRow &protein = r.addPkzt(10, QStringLiteral("Протеин"), 2);
        r.constantMinimum(protein, 150);
        r.addSrvn(1, QStringLiteral("Сено"), 3, 0.08);
        r.addSrvn(2, QStringLiteral("Премикс"), 6, 5.0);
        r.matrix.cell(1, 1, 90).cell(1, 2, 95).cell(10, 1, 100).cell(20, 2, 2e6);
        r.totalTakesPart = true;
        r.total = 2.0;
        // This affects the amounts kept in the rows and not `written`, so the checks on the
        // written amounts hold for both cases.
        r.storedDecimals = storedDecimals;
        DialogScript script;
        script.ok();
        QCOMPARE(int(BalanceDjb(r)), result);
        QCOMPARE(script.texts(), QStringList{message});
        QCOMPARE(r.written.size(), 2);
        const double premix = r.written[1].second.value_or(-1);
        const double hay = r.written[0].second.value_or(-1);
        QCOMPARE(premix, 0.0015303);
        // The written amount itself must meet the minimum within one millionth of it, whatever the
        // table keeps afterwards.
        QVERIFY(2e6 * premix >= 3060.6 * (1 - 1e-6));
        // Hay fills the rest of the 2 kg, about 1.99847 kg; the slack leaves room for the rounding
        // of both amounts.
        QVERIFY(std::fabs(hay + premix - 2.0) <= 2e-6);
    }

    void refusedDesiredTotalEndsBeforeAnythingIsFrozen()
    {
        FakeBalanceRation r;
        twoFeeds(r);
        r.totalTakesPart = true;
        r.totalAccepted = false; // the reader showed its message
        DialogScript script;
        // 255 is the result when the desired total is refused. No dialog answer is queued, as
        // BalanceDjb itself is not expected to show a message here.
        QCOMPARE(int(BalanceDjb(r)), 255);
        QCOMPARE(r.steps, QStringList{"read total"});
    }

    void refusedBalancingWritesNothingAndThaws()
    {
        // Every ingredient fixed: refused with message 8.
        FakeBalanceRation r;
        twoFeeds(r);
        // With both feeds fixed there is no amount left to vary, so the refusal comes before any
        // result exists.
        r.srvn[0].Fixed = 1;
        r.srvn[1].Fixed = 1;
        r.calcMode = 1;
        DialogScript script;
        script.ok();
        QCOMPARE(int(BalanceDjb(r)), int(OptimaRefused));
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral(
                     "БАЛАНСИРАНЕТО Е НЕВЪЗМОЖНО!\n\nВсички суровини са фиксирани !")});
        // The ration is frozen and put into mode 255 before the refusal, so both must be undone:
        // mode 1, then the thaw. Neither a write nor a recalculation appears between them.
        QCOMPARE(r.steps, (QStringList{"freeze", "mode 255", "mode 1", "thaw"}));
        QVERIFY(r.written.isEmpty());
    }

    void dryMatterLimitsOfTheRestrTable()
    {
        // Protein at least 1000 g would take 10 kg of hay, the cheaper source;
        // roughage dry matter at most 6.3 kg allows 7 kg (700 g), maize makes
        // up the rest. The row of another code is ignored.
        FakeBalanceRation r;
        twoFeeds(r);
        // The first row caps kind 3 at 6.3 kg of dry matter. The second has its upper limit
        // switched on but no value, and does not restrict the maize.
        r.restr = QList<TBalanceRestrRow>{{3, false, std::nullopt, true, 6.3},
                                          {4, false, std::nullopt, true, std::nullopt},
                                          {5, true, 100.0, false, std::nullopt}};
        DialogScript script;
        script.ok();
        QCOMPARE(int(BalanceDjb(r)), int(OptimaBalanced));
        // 7 kg of hay at 90 % dry matter use up exactly the 6.3 kg allowed.
        QCOMPARE(r.written[0].second.value_or(-1), 7.0);
        // Hay brings 700 g, and the missing 300 g at 200 g/kg take 1.5 kg of maize.
        QCOMPARE(r.written[1].second.value_or(-1), 1.5);
    }

    void generatedRationsCostGlpksOptimum()
    {
        // Rations of 20 to 60 feeds and 10 to 40 indicators, mostly limits
        // per kg of dry matter: every one is balanced, its daily cost equals
        // GLPK's optimum of the same programme built here from the rows, and
        // every balanced indicator is within its limits.
        for (int seed = 1; seed <= 60; ++seed) {
            LpRandom draw(seed);
            GeneratedRation r(seed, draw.integer(20, 60), draw.integer(10, 40));
            DialogScript script;
            // One answer per ration: a second message would show up in the comparison of the texts
            // below.
            script.ok();
            QCOMPARE(int(BalanceDjb(r)), int(OptimaBalanced));
            QCOMPARE(script.texts(),
                     QStringList{QStringLiteral("УСПЕШНО БАЛАНСИРАНЕ НА ПОКАЗАТЕЛИТЕ")});

            const int n = r.srvn.size();
            std::vector<double> x(n, 0.0);
            double cost = 0.0;
            for (int c = 0; c < n; ++c) {
                // The amounts must come in the order of the rows, since x and the columns of the
                // programme below share that index.
                QCOMPARE(r.written[c].first, r.srvn[c].Code);
                // A feed written empty counts as 0 kg in the cost and in the rows.
                x[c] = r.written[c].second.value_or(0.0);
                cost += x[c] * *r.srvn[c].Cena;
            }
            LpTestProgramme lp;
            lp.colCount = n;
            for (int c = 0; c < n; ++c) {
                lp.cost.push_back(*r.srvn[c].Cena);
                // One row with a single coefficient of 1 holds the upper bound of 15 kg of each
                // feed.
                LpTestRow bound;
                bound.coef.assign(n, 0.0);
                bound.coef[c] = 1.0;
                bound.rhs = *r.srvn[c].Max;
                lp.rows.push_back(bound);
            }
            // A lambda reading the cells of the ration directly, so that the comparison does not
            // pass through the code being tested.
            const auto value = [&](int pkzt, int c) {
                const auto v = r.cells.find({pkzt, r.srvn[c].Code});
                return v == r.cells.end() ? 0.0 : v->second;
            };
            for (const TBalancePkztRow &p : r.pkzt) {
                for (const bool lower : {true, false}) {
                    // Only limits in force become rows; a minimum alone gives one row, a range
                    // gives two.
                    if (!(lower ? p.BalMin : p.BalMax))
                        continue;
                    // The generator gives each limit exactly one term, so the first is the whole
                    // limit.
                    const TBalanceTermRow term = r.terms.at({p.Code, lower}).front();
                    LpTestRow row;
                    row.sense = lower ? 'G' : 'L';
                    // A limit of q per kg of dry matter also depends on the amounts, so it moves
                    // to the left side. A feed with 100 g/kg and 90 % dry matter under q = 50 gets
                    // the coefficient 100 - 50 x 0.01 x 90 = 55, and the right side becomes 0.
                    for (int c = 0; c < n; ++c)
                        row.coef.push_back(term.OCode == 1
                                               ? value(p.Code, c) - *term.Stoin * 0.01 * value(1, c)
                                               : value(p.Code, c));
                    row.rhs = term.OCode == 1 ? 0.0 : *term.Stoin;
                    lp.rows.push_back(row);
                }
            }
            const GlpkOutcome glpk = solveWithGlpk(lp);
            // The generated limits always admit the reference mix, so a failure to find an optimum
            // here points at the programme built above.
            QVERIFY2(glpk.optimal, qPrintable(QStringLiteral("seed %1").arg(seed)));
            // The costs are compared and not the amounts, since different mixes may share the same
            // least cost.
            QVERIFY2(std::fabs(cost - glpk.objective) <= 1e-6 * std::fabs(glpk.objective),
                     qPrintable(QStringLiteral("seed %1: %2 against %3")
                                    .arg(seed)
                                    .arg(cost, 0, 'g', 12)
                                    .arg(glpk.objective, 0, 'g', 12)));
            // Scaled by the content of the row's terms, the rounding of the
            // amounts to 6 decimals stays far below 1e-6.
            for (const LpTestRow &row : lp.rows) {
                // The size starts at 1, so a row whose terms are all near 0 still has a usable
                // tolerance.
                double activity = 0.0, size = 1.0;
                for (int c = 0; c < n; ++c) {
                    activity += row.coef[c] * x[c];
                    // The absolute parts are summed because positive and negative coefficients may
                    // cancel: the activity can be near 0 while its terms, and so their rounding
                    // errors, are large.
                    size += std::fabs(row.coef[c] * x[c]);
                }
                // Positive when the row is violated, whichever its direction; a row met with room
                // to spare gives a negative value and passes.
                const double over = row.sense == 'G' ? row.rhs - activity : activity - row.rhs;
                QVERIFY2(over <= 1e-6 * size, qPrintable(QStringLiteral("seed %1").arg(seed)));
            }
        }
    }
};

// Runs the slots without a GUI application, which suffices because the messages are answered by
// DialogScript. The moc file is included below because the class with Q_OBJECT is defined in this
// source and not in a header.
QTEST_GUILESS_MAIN(TestBalance)
#include "test_balance.moc"
