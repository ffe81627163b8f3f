// The nutritive value of one ingredient without its window: loading and its
// repairs, the entry rules, the dry-matter rescaling and view switch, the
// dependent values, measure changes, copying and the term editor.

#include <QTest>

#include "common/DialogScript.h"
#include "ingredients/HrStDpnd.h"
#include "ingredients/HrStFixture.h"
#include "ingredients/HrStRules.h"
#include "ingredients/HrStoinModel.h"

// Drives the ingredient's value model and its term editor without a window, against a fixture that
// each test builds afresh. A test seeds rows and terms, sets the codes on the model and calls
// Show(), which loads, repairs and, when asked, copies. It then edits through the calls the form
// would make and compares both the model and the stored rows. Message boxes are answered by
// DialogScript, so an answer has to be queued before the call that asks. The texts shown are read
// back afterwards, which also empties the list for the next check.
class TestHrStoinModel : public QObject {
    Q_OBJECT

    static QString orders(const THrStoinModel &m)
    {
        // Joins the indicator codes in row order, so that one string comparison checks the whole
        // sequence, its length included.
        QStringList r;
        for (const THrStRow &row : m.Rows())
            r << QString::number(row.Code);
        return r.join(u',');
    }
    // Looks the row up by indicator code, because repairs and moves change row indexes. An empty
    // value comes back as an empty optional. Tests dereference the result only where they expect a
    // value, and test the optional itself where they expect none.
    static std::optional<double> valueOf(const THrStoinModel &m, qint32 code)
    {
        return m.Row(m.RowOf(code)).Value;
    }
    // The ingredient code must be set before Show(), since Show() does the loading.
    static void open(THrStoinModel &m, qint32 srvn)
    {
        m.SrvnCode = srvn;
        m.Show();
    }

private slots:
    void withoutRowsEveryIndicatorAndDryMatterRepaired()
    {
        // The fixture is declared before the model, so it is destroyed after it and outlives it in
        // every test.
        HrStFixture f;
        THrStoinModel m;
        DialogScript script;
        open(m, f.barley);
        QCOMPARE(m.RowCount(), 5);
        // Places are numbered from 1 without gaps, while row indexes start at 0.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(m.Row(i).Order, i + 1);
        QCOMPARE(orders(m), QStringLiteral("%1,%2,%3,%4,%5")
                                .arg(f.wlaga)
                                .arg(f.suho)
                                .arg(f.protein)
                                .arg(f.nitrogen)
                                .arg(f.fat));
        QCOMPARE(m.View, int(ViewAsFed));
        // The repair is written during loading: the ingredient had no rows and now has one for
        // each of the five indicators.
        QCOMPARE(f.rowsOf(f.barley), 5);
        QCOMPARE(f.stored(f.barley, f.suho).toDouble(), 100.0);
        // The protein row exists but its value is null. Only the dry matter gets a value from the
        // repair.
        QVERIFY(!f.stored(f.barley, f.protein).isValid());
        QCOMPARE(f.stored(f.barley, f.nitrogen, QStringLiteral("HRST_PREC")).toInt(), 3);
        // Loading has already stored its repairs, so nothing is left to save, yet SavedChanges
        // still reports that the database was changed.
        QVERIFY(!m.Modified);
        QVERIFY(m.SavedChanges);
    }

    // Two rows for the same indicator cannot both be shown. The one seeded by asFed, with 10.0, is
    // kept, and the later one with 99.0 at place 7 is deleted from the table, not just hidden.
    void duplicateRowDeletedOnLoad()
    {
        HrStFixture f;
        f.asFed(f.barley);
        // Keeps the key of the added row, so that the check below can tell which of the two
        // protein rows was removed.
        const qint32 second = f.value(f.barley, f.protein, 99.0, 7);
        THrStoinModel m;
        open(m, f.barley);
        QCOMPARE(*valueOf(m, f.protein), 10.0);
        QCOMPARE(f.count(QStringLiteral("DHrSt"), QStringLiteral("HRST_KEY"), second), 0);
    }

    // Places 3 and 7 only rank fat before protein. Moisture and dry matter have a row without a
    // place and follow, and nitrogen, which had no row, comes last. The places are then renumbered
    // 1 to 5, closing the gaps.
    void placesGivenComeFirstThenCatalogueOrder()
    {
        HrStFixture f;
        f.value(f.barley, f.fat, 1.0, 3);
        f.value(f.barley, f.protein, 10.0, 7);
        f.value(f.barley, f.wlaga, 12.0, QVariant());
        f.value(f.barley, f.suho, 88.0, QVariant());
        THrStoinModel m;
        open(m, f.barley);
        QCOMPARE(orders(m), QStringLiteral("%1,%2,%3,%4,%5")
                                .arg(f.fat)
                                .arg(f.protein)
                                .arg(f.wlaga)
                                .arg(f.suho)
                                .arg(f.nitrogen));
        QCOMPARE(m.Row(4).Order, 5);
    }

    // Qt Test runs the _data slot first and then the test of the same name once per row. In these
    // rows "saved" says whether loading had to repair the dry matter and write it back.
    void dryMatterOnLoad_data()
    {
        QTest::addColumn<double>("dm");
        QTest::addColumn<double>("moisture");
        QTest::addColumn<double>("shownDm");
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("saved");
        // 88 + 12 is 100, so the pair agrees and the values are taken as fed.
        QTest::newRow("88/12 as fed") << 88.0 << 12.0 << 88.0 << int(ViewAsFed) << false;
        // Dry matter of 100 beside a moisture above zero is no error: it marks values stored per
        // kg of dry matter, and the model opens in that view.
        QTest::newRow("100/12 per dry matter")
            << 100.0 << 12.0 << 100.0 << int(ViewDryMatter) << false;
        // 85 + 12 is 97, which does not agree. The moisture is trusted and the dry matter becomes
        // 100 - 12 = 88.
        QTest::newRow("85/12 repaired") << 85.0 << 12.0 << 88.0 << int(ViewAsFed) << true;
        // The sum 99.8 counts as 100 after rounding, so the stored 99.6 is left alone instead of
        // being turned into 99.8.
        QTest::newRow("99.6/0.2 rounds to 100") << 99.6 << 0.2 << 99.6 << int(ViewAsFed) << false;
        // With no moisture the repair gives 100 - 0 = 100. The view stays as fed, because dry
        // matter of 100 means the other view only when there is moisture.
        QTest::newRow("0/0 repaired to 100") << 0.0 << 0.0 << 100.0 << int(ViewAsFed) << true;
    }
    void dryMatterOnLoad()
    {
        QFETCH(double, dm);
        QFETCH(double, moisture);
        QFETCH(double, shownDm);
        QFETCH(int, view);
        QFETCH(bool, saved);
        HrStFixture f;
        f.value(f.barley, f.wlaga, moisture, 1, 1, 1);
        f.value(f.barley, f.suho, dm, 2, 1, 1);
        THrStoinModel m;
        open(m, f.barley);
        QCOMPARE(*valueOf(m, f.suho), shownDm);
        QCOMPARE(m.View, view);
        // Without a repair the database must still hold the seeded figure.
        QCOMPARE(f.stored(f.barley, f.suho).toDouble(), saved ? shownDm : dm);
        // A repair also stores rows for the three other indicators, which makes five. Without one,
        // opening writes nothing and the two seeded rows remain.
        QCOMPARE(f.rowsOf(f.barley), saved ? 5 : 2);
    }

    void missingMoistureIndicatorIsReported()
    {
        HrStFixture f;
        // Removes the moisture indicator from the catalogue itself, so that the repair cannot
        // simply add a row for it.
        db::Statement(&f.session(), QStringLiteral("DELETE FROM DPkzt WHERE PKZT_NAME = 'Влага'"))
            .exec();
        // The data module holds the moisture code separately from the table, so it has to be
        // cleared as well.
        f.dm().WlagaCode = 0;
        THrStoinModel m;
        DialogScript script;
        script.ok();
        open(m, f.barley);
        QCOMPARE(script.texts(), QStringList{"There is not moisture or dry matter in HrStoin"});
        QCOMPARE(m.View, int(ViewAsFed));
        // Dry matter empty: the switch to the view per kg of dry matter would
        // divide by it.
        script.ok();
        // The refused switch returns false and must leave View as it was, so that the values shown
        // still match their view.
        QVERIFY(!m.CSuhoAllChange(ViewDryMatter));
        QCOMPARE(script.texts(), QStringList{"Сухото вещество не може да е 0% !"});
        QCOMPARE(m.View, int(ViewAsFed));
    }

    // Limits are tested after rounding to the given decimals. Dry matter must be above 0 and at
    // most 100, moisture at least 0 and below 100. Other indicators may go below zero only where
    // that is allowed, and above 100 in measure 1 they lead to a question instead of a refusal.
    void entryRules_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("prec");
        QTest::addColumn<bool>("allowNegative");
        QTest::addColumn<int>("measure");
        QTest::addColumn<int>("action");
        // The enums travel as int, a type the data table knows without registration, and are cast
        // back in the test.
        const int dm = int(HrStRowKind::DryMatter), wl = int(HrStRowKind::Moisture),
                  other = int(HrStRowKind::Other);
        const int accept = int(EntryAction::Accept), refuse = int(EntryAction::Refuse),
                  cancel = int(EntryAction::Cancel), ask = int(EntryAction::Ask);
        QTest::newRow("dm 0") << dm << 0.0 << 1 << false << 1 << refuse;
        // 0.04 is 0.0 at one decimal and is refused, while 0.06 becomes 0.1 and passes.
        QTest::newRow("dm 0.04") << dm << 0.04 << 1 << false << 1 << refuse;
        QTest::newRow("dm 0.06") << dm << 0.06 << 1 << false << 1 << accept;
        // 100.04 is 100.0 at one decimal and is still allowed, while 100.06 becomes 100.1.
        QTest::newRow("dm 100.04") << dm << 100.04 << 1 << false << 1 << accept;
        QTest::newRow("dm 100.06") << dm << 100.06 << 1 << false << 1 << refuse;
        QTest::newRow("moisture 0") << wl << 0.0 << 1 << false << 1 << accept;
        QTest::newRow("moisture 99.94") << wl << 99.94 << 1 << false << 1 << accept;
        // 99.96 rounds to 100.0, which would leave no dry matter, whereas 99.94 rounds to 99.9.
        QTest::newRow("moisture 99.96") << wl << 99.96 << 1 << false << 1 << refuse;
        QTest::newRow("moisture -0.1") << wl << -0.1 << 1 << false << 1 << refuse;
        // -0.004 rounds to zero at two decimals and so does not count as negative.
        QTest::newRow("-0.004 at 2 decimals") << other << -0.004 << 2 << false << 1 << accept;
        QTest::newRow("-0.01 not allowed") << other << -0.01 << 2 << false << 1 << cancel;
        QTest::newRow("-5 allowed") << other << -5.0 << 2 << true << 7 << accept;
        // The question is asked only above 100, so exactly 100 in the next row is accepted without
        // one.
        QTest::newRow("150 %") << other << 150.0 << 2 << false << 1 << ask;
        QTest::newRow("100 %") << other << 100.0 << 2 << false << 1 << accept;
        QTest::newRow("MJ has no range") << other << 5000.0 << 2 << false << 7 << accept;
        QTest::newRow("no measure") << other << 5000.0 << 2 << false << 0 << accept;
    }
    void entryRules()
    {
        QFETCH(int, kind);
        QFETCH(double, value);
        QFETCH(int, prec);
        QFETCH(bool, allowNegative);
        QFETCH(int, measure);
        QFETCH(int, action);
        EntryCase c;
        c.kind = HrStRowKind(kind);
        c.value = value;
        c.prec = prec;
        c.allowNegative = allowNegative;
        c.measure = measure;
        // The rule check is called directly on an EntryCase, so neither a loaded ingredient nor a
        // dialog is needed.
        QCOMPARE(int(CheckValueEntry(c).action), action);
    }

    void refusedDryMatterKeepsTheValue()
    {
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinModel m;
        open(m, f.barley);
        DialogScript script;
        script.ok();
        // The whole entry path is used here: the refusal is shown as a message, returned as the
        // outcome, and the row keeps its 88.
        QCOMPARE(m.EnterValue(m.RowOf(f.suho), QStringLiteral("0")), EntryOutcome::Refused);
        QCOMPARE(script.texts(), QStringList{"Стойността на сухото вещество е\nпо-голяма от 0 и\n"
                                             "по-малка или равна на 100%"});
        QCOMPARE(*valueOf(m, f.suho), 88.0);
    }

    void moistureEditRescales_data()
    {
        QTest::addColumn<bool>("rescale");
        QTest::addColumn<double>("protein");
        // Dry matter falls from 88 to 86, so protein becomes 10 * 86 / 88 = 9.7727, rounded to
        // 9.773.
        QTest::newRow("yes") << true << 9.773;
        QTest::newRow("no") << false << 10.0;
    }
    void moistureEditRescales()
    {
        QFETCH(bool, rescale);
        QFETCH(double, protein);
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinModel m;
        open(m, f.barley);
        DialogScript script;
        // The answer decides only about the other values. Dry matter follows the moisture in both
        // cases, 100 - 14 = 86.
        rescale ? script.yes() : script.no();
        QCOMPARE(m.EnterValue(m.RowOf(f.wlaga), QStringLiteral("14")), EntryOutcome::Posted);
        QCOMPARE(*valueOf(m, f.suho), 86.0);
        QCOMPARE(*valueOf(m, f.protein), protein);
        // Fat has no value in this ingredient, and rescaling must leave it empty instead of making
        // it 0.
        QVERIFY(!valueOf(m, f.fat));
        // The same moisture again asks nothing.
        QCOMPARE(m.EnterValue(m.RowOf(f.wlaga), QStringLiteral("14.0")), EntryOutcome::Posted);
        QVERIFY(m.Modified);
    }

    // An ingredient without values opens with dry matter 100; moisture typed
    // as fed sets the dry matter to 100 - moisture and the values stay as
    // fed, also at the next opening.
    void moistureTypedIntoAnEmptyRowKeepsTheValuesAsFed_data()
    {
        QTest::addColumn<bool>("moistureFirst");
        QTest::newRow("moisture typed") << true;
        QTest::newRow("dry matter typed") << false;
    }
    void moistureTypedIntoAnEmptyRowKeepsTheValuesAsFed()
    {
        QFETCH(bool, moistureFirst);
        HrStFixture f;
        {
            THrStoinModel m;
            open(m, f.barley);
            QCOMPARE(*valueOf(m, f.suho), 100.0);
            QCOMPARE(m.View, int(ViewAsFed));
            // SetValue places the values directly, without the questions and the coupling of
            // EnterValue. Both rows become empty, which is the starting state this test needs.
            m.SetValue(m.RowOf(f.wlaga), std::nullopt);
            m.SetValue(m.RowOf(f.suho), std::nullopt);
            DialogScript script;
            QCOMPARE(m.EnterValue(m.RowOf(f.protein), QStringLiteral("10")), EntryOutcome::Posted);
            // Either of the two entries fills in the other row: moisture 12 gives dry matter 88,
            // and dry matter 88 gives moisture 12.
            if (moistureFirst)
                QCOMPARE(m.EnterValue(m.RowOf(f.wlaga), QStringLiteral("12")),
                         EntryOutcome::Posted);
            else
                QCOMPARE(m.EnterValue(m.RowOf(f.suho), QStringLiteral("88")),
                         EntryOutcome::Posted);
            QCOMPARE(*valueOf(m, f.suho), 88.0);
            QCOMPARE(*valueOf(m, f.wlaga), 12.0);
            // There was no earlier dry matter to rescale from, so the typed protein has to stay
            // 10.
            QCOMPARE(*valueOf(m, f.protein), 10.0);
            QVERIFY(m.SaveSrvnHrSt());
            // An empty list proves that no question about rescaling was asked on the way.
            QVERIFY(script.texts().isEmpty());
        }
        QCOMPARE(f.stored(f.barley, f.suho).toDouble(), 88.0);
        QCOMPARE(f.stored(f.barley, f.wlaga).toDouble(), 12.0);
        QCOMPARE(f.stored(f.barley, f.protein).toDouble(), 10.0);
        THrStoinModel again;
        open(again, f.barley);
        QCOMPARE(again.View, int(ViewAsFed));
        QCOMPARE(*valueOf(again, f.suho), 88.0);
    }

    // The same when the empty moisture row is typed into right after the
    // opening's repair (dry matter 100 stored).
    void moistureTypedAfterTheRepair()
    {
        HrStFixture f;
        THrStoinModel m;
        open(m, f.barley);
        QCOMPARE(f.stored(f.barley, f.suho).toDouble(), 100.0);
        QVERIFY(!valueOf(m, f.wlaga));
        DialogScript script;
        // Dry matter goes from the repaired 100 to 100 - 12 = 88. No answer is queued, since this
        // entry is expected to raise no question.
        QCOMPARE(m.EnterValue(m.RowOf(f.wlaga), QStringLiteral("12")), EntryOutcome::Posted);
        QCOMPARE(*valueOf(m, f.suho), 88.0);
        QVERIFY(m.SaveSrvnHrSt());
        QCOMPARE(f.stored(f.barley, f.suho).toDouble(), 88.0);
    }

    // A save the engine refuses tells why in Bulgarian, the engine's text
    // after it, and keeps the edits.
    void refusedSaveIsToldInBulgarian()
    {
        HrStFixture f;
        THrStoinModel m;
        open(m, f.barley);
        DialogScript script;
        QCOMPARE(m.EnterValue(m.RowOf(f.wlaga), QStringLiteral("12")), EntryOutcome::Posted);
        script.ok();
        // SQLite refuses writes on this connection while query_only is on, but still reads, so a
        // save fails without damaging the data.
        f.session().execute(QStringLiteral("PRAGMA query_only = ON"));
        const bool saved = m.SaveSrvnHrSt();
        f.session().execute(QStringLiteral("PRAGMA query_only = OFF"));
        QVERIFY(!saved);
        const QStringList texts = script.texts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith(QStringLiteral("Базата данни е само за четене")),
                 qPrintable(texts[0]));
        QVERIFY(texts[0].endsWith(QStringLiteral("(attempt to write a readonly database)")));
        // The 100 stored by the repair at opening is still there, so the refused save left no
        // partial change in this row.
        QCOMPARE(f.stored(f.barley, f.suho).toDouble(), 100.0);
        // Nothing is typed again before this second save. That it stores 88 shows that the edits
        // survived the refusal.
        QVERIFY(m.SaveSrvnHrSt());
        QCOMPARE(f.stored(f.barley, f.suho).toDouble(), 88.0);
    }

    // Going to the view per kg of dry matter multiplies by 100 / 88 and coming back by 88 / 100,
    // with rounding to three decimals on each way. Moisture keeps its 12 throughout, and dry
    // matter reads 100 in between.
    void viewSwitchConvertsAndComesBack()
    {
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinModel m;
        open(m, f.barley);
        QVERIFY(m.CSuhoAllChange(ViewDryMatter));
        QCOMPARE(*valueOf(m, f.suho), 100.0);
        QCOMPARE(*valueOf(m, f.wlaga), 12.0);
        // 10 * 100 / 88 is 11.3636, shown as 11.364. The expected figure is rounded the same way,
        // because QCOMPARE allows doubles only a tiny difference.
        QCOMPARE(*valueOf(m, f.protein), RoundReal(3, 10.0 * 100 / 88));
        // Per kg of dry matter the dry matter is not typed.
        QVERIFY(!m.CanEditValue(m.RowOf(f.suho)));
        QCOMPARE(m.EnterValue(m.RowOf(f.suho), QStringLiteral("90")), EntryOutcome::Refused);
        // A moisture edit changes the moisture alone.
        QCOMPARE(m.EnterValue(m.RowOf(f.wlaga), QStringLiteral("12")), EntryOutcome::Posted);
        QVERIFY(m.CSuhoAllChange(ViewAsFed));
        QCOMPARE(*valueOf(m, f.suho), 88.0);
        // The way back starts from the rounded figure: 11.364 * 88 / 100 = 10.00032, which rounds
        // to 10 again, so the round trip loses nothing here.
        QCOMPARE(*valueOf(m, f.protein), RoundReal(3, RoundReal(3, 10.0 * 100 / 88) * 88 / 100));
        DialogScript script;
        QVERIFY(m.SaveSrvnHrSt());
        QCOMPARE(f.stored(f.barley, f.suho).toDouble(), 88.0);
    }

    // Nitrogen and protein are on the same basis in either view, so the factor 0.16 applies
    // unchanged: 20 * 0.16 = 3.2 as fed and per kg of dry matter.
    void dependentValueRecomputedInBothViews_data()
    {
        QTest::addColumn<int>("view");
        QTest::newRow("as fed") << int(ViewAsFed);
        QTest::newRow("per kg of dry matter") << int(ViewDryMatter);
    }
    void dependentValueRecomputedInBothViews()
    {
        QFETCH(int, view);
        HrStFixture f;
        f.asFed(f.barley);
        f.term(f.barley, f.nitrogen, f.protein, 0.16);
        THrStoinModel m;
        open(m, f.barley);
        if (view == ViewDryMatter)
            QVERIFY(m.CSuhoAllChange(ViewDryMatter));
        QCOMPARE(m.EnterValue(m.RowOf(f.protein), QStringLiteral("20")), EntryOutcome::Posted);
        QVERIFY(m.UpdateShown());
        // The panel lists the edited indicator first and then what depends on it, here protein and
        // nitrogen.
        QCOMPARE(m.UpdateRows().size(), 2);
        QVERIFY(m.UpdateFirstFixed());
        QCOMPARE(m.UpdateRows().at(1).Code, f.nitrogen);
        // Calculated and actual values are texts with the indicator's decimals, three for
        // nitrogen, so 3.2 reads 3.200.
        QCOMPARE(m.UpdateRows().at(1).Calc, QStringLiteral("3.200"));
        QCOMPARE(m.UpdateRows().at(1).Actual, QStringLiteral("3.200"));
        // Saving and closing wait for the actual values.
        DialogScript script;
        script.ok().ok();
        QVERIFY(!m.SaveSrvnHrSt());
        QCOMPARE(m.FormClose(false), THrStoinModel::CloseAnswer::Stay);
        QCOMPARE(script.texts(),
                 QStringList({"Посочете актуалните стойности", "Посочете актуалните стойности"}));
        // Applying closes the panel, and only then does the nitrogen row itself take the new
        // value.
        QVERIFY(m.UpdateSaveClick());
        QVERIFY(!m.UpdateShown());
        QCOMPARE(*valueOf(m, f.nitrogen), 3.2);
    }

    // The terms form a chain from protein over nitrogen to fat. Protein 20 gives nitrogen 3.2 and
    // fat 6.4. Overriding nitrogen with 4 must carry on to fat, 2 * 4 = 8, because fat is
    // calculated from the actual value above it.
    void actualValueOfAMiddleRowRecomputesTheRowsBelow()
    {
        HrStFixture f;
        f.asFed(f.barley);
        // The stored 3.2 agrees with the chain before the edit: 10 * 0.16 * 2.
        f.value(f.barley, f.fat, 3.2, 5);
        f.term(f.barley, f.nitrogen, f.protein, 0.16);
        f.term(f.barley, f.fat, f.nitrogen, 2.0);
        THrStoinModel m;
        open(m, f.barley);
        m.EnterValue(m.RowOf(f.protein), QStringLiteral("20"));
        QCOMPARE(m.UpdateRows().size(), 3);
        QCOMPARE(m.UpdateRows().at(2).Code, f.fat);
        QCOMPARE(m.UpdateRows().at(2).Calc, QStringLiteral("6.40"));
        DialogScript script;
        script.ok();
        // Index 1 is nitrogen, the middle row. The warning appears because a row below may be
        // recalculated.
        QVERIFY(m.SetUpdateActual(1, QStringLiteral("4")));
        QCOMPARE(script.texts(),
                 QStringList{"ВНИМАНИЕ! След смяната на стойността евентуално ще се преизчислят\n"
                             "стойностите на показателите по-долу в графата ИЗЧИСЛЕНИ! !"});
        QCOMPARE(m.UpdateRows().at(2).Actual, QStringLiteral("8.00"));
        // A typed text that is no number is refused and changes nothing.
        script.ok();
        QVERIFY(!m.SetUpdateActual(2, QStringLiteral("x")));
        QCOMPARE(script.texts().size(), 1);
        QCOMPARE(m.UpdateRows().at(2).Actual, QStringLiteral("8.00"));
        // "От БД" puts the stored values back; applying stores them.
        m.UpdateDBClick();
        QVERIFY(m.UpdateSaveClick());
        // The typed protein stays at 20. Only the dependent rows return to their stored 1.6 and
        // 3.2, although these no longer fit the formula.
        QCOMPARE(*valueOf(m, f.protein), 20.0);
        QCOMPARE(*valueOf(m, f.nitrogen), 1.6);
        QCOMPARE(*valueOf(m, f.fat), 3.2);
    }

    void noDependentChangeOpensNoPanel()
    {
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinModel m;
        open(m, f.barley);
        QCOMPARE(m.EnterValue(m.RowOf(f.protein), QStringLiteral("12")), EntryOutcome::Posted);
        QVERIFY(!m.UpdateShown());
        // The dependency order keeps its own copy of each value as text, found by the code as a
        // string. It must follow the entry even when no panel opens.
        QCOMPARE(m.DpndOrder().Find(QString::number(f.protein))->Stored, QStringLiteral("12"));
    }

    void negativeActualValueRefused_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<bool>("applied");
        // Nitrogen has 3 decimals: the check is at 4.
        QTest::newRow("-0.00004 is 0 at 4 decimals") << "-0.00004" << true;
        // At four decimals -0.00006 becomes -0.0001, still below zero, while -0.00004 becomes 0.
        QTest::newRow("-0.00006 is negative") << "-0.00006" << false;
    }
    void negativeActualValueRefused()
    {
        QFETCH(QString, actual);
        QFETCH(bool, applied);
        HrStFixture f;
        f.asFed(f.barley);
        f.term(f.barley, f.nitrogen, f.protein, 0.16);
        THrStoinModel m;
        open(m, f.barley);
        m.EnterValue(m.RowOf(f.protein), QStringLiteral("20"));
        QVERIFY(m.UpdateShown());
        // Both are 0 at the indicator's 3 decimals when typed.
        DialogScript script;
        QVERIFY(m.SetUpdateActual(1, actual));
        // The message box appears only in the refused case, so an answer is queued only there.
        if (!applied)
            script.ok();
        QCOMPARE(m.UpdateSaveClick(), applied);
        if (!applied)
            QCOMPARE(script.texts(), QStringList{"Има недопустими актуални стойности < 0"});
    }

    // A term's coefficient is tied to the measures of both its sides. Changing a row's measure
    // must convert the value and every term that uses the row, or the formulas would give wrong
    // results.
    void measureChangeConvertsValueAndTerms()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.term(f.barley, f.nitrogen, f.protein, 0.16);
        f.term(f.barley, f.fat, f.protein, 3.0);
        THrStoinModel m;
        open(m, f.barley);
        // Only measures that can be converted into one another are offered.
        QCOMPARE(m.MeasureChoices(m.RowOf(f.protein)), (QList<int>{1, 2, 3}));
        m.ChangeValueMeasure(m.RowOf(f.protein), 2);
        // Measure 1 is per cent and 2 is g/kg, so 10 becomes 100.
        QCOMPARE(*valueOf(m, f.protein), 100.0);
        for (const THrStTerm &t : m.Terms()) {
            QCOMPARE(t.ODim, 2);
            // The determinant's figure is ten times larger, so each coefficient is divided by ten:
            // 0.16 becomes 0.016 and 3.0 becomes 0.3.
            QCOMPARE(*t.Koef, t.DCode == f.nitrogen ? 0.016 : 0.3);
        }
        m.ChangeValueMeasure(m.RowOf(f.nitrogen), 3);
        // This time the dependent side changes. Its figure grows 10000 times in measure 3, so the
        // coefficient is multiplied: 0.016 * 10000 = 160.
        QCOMPARE(*m.TermsOf(f.nitrogen).at(0).Koef, 160.0);
        QCOMPARE(m.TermsOf(f.nitrogen).at(0).DDim, 3);
        DialogScript script;
        QVERIFY(m.SaveSrvnHrSt());
        QCOMPARE(f.stored(f.barley, f.protein, QStringLiteral("HRST_DIM")).toInt(), 2);
    }

    // The steps pass over 0: 1 goes down to -1, and -1 goes up to 1. An empty precision counts as
    // standing at 0, so its first step gives 1 or -1.
    void precisionSteps_data()
    {
        QTest::addColumn<QVariant>("from");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<int>("to");
        QTest::newRow("empty +") << QVariant() << true << 1;
        QTest::newRow("empty -") << QVariant() << false << -1;
        QTest::newRow("1 -") << QVariant(1) << false << -1;
        QTest::newRow("-1 +") << QVariant(-1) << true << 1;
        QTest::newRow("-3 +") << QVariant(-3) << true << -1;
        QTest::newRow("2 +") << QVariant(2) << true << 3;
    }
    void precisionSteps()
    {
        QFETCH(QVariant, from);
        QFETCH(bool, plus);
        QFETCH(int, to);
        HrStFixture f;
        f.asFed(f.barley);
        // The row is added field by field so that its precision can be null. Fat is used because
        // asFed stores no row for it.
        f.add(f.dm().HrStTable, {{"HRST_SRVN", f.barley},
                                 {"HRST_PKZT", f.fat},
                                 {"HRST_ORDER", 5},
                                 {"HRST_DIM", 1},
                                 {"HRST_PREC", from}});
        THrStoinModel m;
        open(m, f.barley);
        const int row = m.RowOf(f.fat);
        plus ? m.NPlusClick(row) : m.NMinusClick(row);
        QCOMPARE(*m.Row(row).Prec, to);
    }

    // Places are counted from 1 and the result lists the old places in their new order. Cut rows
    // land directly before the target: 5 onto 2 gives 1,5,2,3,4. Moving 2 onto 3 changes nothing,
    // since 2 already stands there.
    void moves_data()
    {
        QTest::addColumn<QList<int>>("cut");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("order");
        QTest::newRow("5 onto 2") << QList<int>{5} << 2 << "1,5,2,3,4";
        QTest::newRow("2 onto 5") << QList<int>{2} << 5 << "1,3,4,2,5";
        QTest::newRow("2 onto 3") << QList<int>{2} << 3 << "1,2,3,4,5";
        QTest::newRow("onto itself") << QList<int>{3} << 3 << "1,2,3,4,5";
        // A group keeps its inner order and moves as one block, even when its rows were apart: 2
        // and 4 end up together before 5.
        QTest::newRow("group 2,4 onto 5") << QList<int>{2, 4} << 5 << "1,3,2,4,5";
        QTest::newRow("group 4,5 onto 2") << QList<int>{4, 5} << 2 << "1,4,5,2,3";
    }
    void moves()
    {
        QFETCH(QList<int>, cut);
        QFETCH(int, target);
        QFETCH(QString, order);
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinModel m;
        open(m, f.barley);
        // A copy taken before the move, needed to translate the codes found afterwards back into
        // old places.
        const QVector<THrStRow> before = m.Rows();
        // A single row is cut by its index, a group by its indicator codes.
        if (cut.size() == 1) {
            QVERIFY(m.NCutClick(cut.at(0) - 1));
        } else {
            QList<qint32> codes;
            for (int p : cut)
                codes << before.at(p - 1).Code;
            m.CutGroup(codes);
        }
        m.NPasteClick(target - 1);
        QStringList places;
        for (const THrStRow &r : m.Rows()) {
            for (int i = 0; i < before.size(); ++i)
                if (before.at(i).Code == r.Code)
                    places << QString::number(i + 1);
            // The places must be renumbered with the move, so each row's Order equals its
            // position.
            QCOMPARE(r.Order, int(places.size()));
        }
        QCOMPARE(places.join(u','), order);
        // Pasting ends the move, even when the rows were dropped onto themselves.
        QVERIFY(!m.MovePending());
    }

    // The copy replaces the target instead of merging with it: a value that the source lacks
    // becomes empty, and terms that the source lacks disappear.
    void copyOverwritesEveryValueAndTerms()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.term(f.barley, f.nitrogen, f.protein, 0.16);
        // The target has a fat value the source lacks and terms of its own.
        f.asFed(f.wheat);
        f.value(f.wheat, f.fat, 2.5, 5);
        f.term(f.wheat, f.fat, f.protein, 0.5);
        f.term(f.wheat, f.nitrogen, f.protein, 0.2);
        THrStoinModel m;
        m.SrvnCode = f.wheat;
        // Both codes are set before Show(), which then loads the source, copies it and saves the
        // target in one go.
        m.CopyFromCode = f.barley;
        m.Show();
        QVERIFY(m.SaveOk);
        QVERIFY(!m.Blocked);
        QVERIFY(!f.stored(f.wheat, f.fat).isValid());
        // The fat row remains in the target with an empty value, so five rows are stored.
        QCOMPARE(f.rowsOf(f.wheat), 5);
        // The target's two terms give way to the single one of the source.
        QCOMPARE(f.termsOf(f.wheat), 1);
        db::Statement q(&f.session(), QStringLiteral("SELECT SDPND_DCODE, SDPND_KOEF FROM DSDPND "
                                                     "WHERE SDPND_SCODE = ?"));
        q.bind(1, f.wheat);
        QVERIFY(q.step());
        QCOMPARE(int(q.int64(0)), f.nitrogen);
        QCOMPARE(q.value(1).toDouble(), 0.16);
        // The source must keep its own term, as this is a copy and not a move.
        QCOMPARE(f.termsOf(f.barley), 1);
    }

    void copiedTermsFollowTheRowsMeasures()
    {
        HrStFixture f;
        f.asFed(f.barley);
        // Made while protein was in g/kg; protein is now in %.
        f.term(f.barley, f.nitrogen, f.protein, 0.016, 1, 1, 2);
        THrStoinModel m;
        m.SrvnCode = f.wheat;
        m.CopyFromCode = f.barley;
        m.Show();
        QCOMPARE(m.TermsOf(f.nitrogen).at(0).ODim, 1);
        // The coefficient was meant for g/kg. With protein in per cent the figure is ten times
        // smaller, so 0.016 becomes 0.16 and the result stays the same.
        QCOMPARE(*m.TermsOf(f.nitrogen).at(0).Koef, 0.16);
    }

    void copyWithCyclicTermsIsRefused()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.term(f.barley, f.nitrogen, f.protein, 0.16);
        // Closes the loop: nitrogen needs protein and protein needs nitrogen, so no order of
        // calculation exists.
        f.term(f.barley, f.protein, f.nitrogen, 6.25);
        f.asFed(f.wheat);
        THrStoinModel m;
        m.SrvnCode = f.wheat;
        m.CopyFromCode = f.barley;
        DialogScript script;
        script.ok();
        m.Show();
        QCOMPARE(script.texts(), QStringList{QString::fromUtf8(HrStCycleText)});
        // A blocked model refuses both saving and editing, and none of the source's terms reach
        // the target.
        QVERIFY(m.Blocked);
        QCOMPARE(f.termsOf(f.wheat), 0);
        QVERIFY(!m.NSaveClick());
        QVERIFY(!m.CanEditValue(0));
    }

    void failedCopySourceBlocksEditing()
    {
        HrStFixture f;
        f.asFed(f.wheat);
        THrStoinModel m;
        m.SrvnCode = f.wheat;
        // No ingredient has this code, so reading the source fails.
        m.CopyFromCode = 9999;
        DialogScript script;
        script.ok();
        m.Show();
        QCOMPARE(script.texts(), QStringList{"Error ##1 in HrStoin"});
        QVERIFY(m.Blocked);
        QVERIFY(!m.SaveSrvnHrSt());
        QVERIFY(!m.CanEditValue(0));
        // Closing a blocked model asks nothing, since there are no edits that could be saved.
        QCOMPARE(m.FormClose(false), THrStoinModel::CloseAnswer::Close);
        // The four seeded rows are untouched: not even the missing fat row was added.
        QCOMPARE(f.rowsOf(f.wheat), 4);
    }

    // EditMode -1 works on the database, and 0 on rows handed over by the caller. Yes closes in
    // both modes but writes to the table only in the first. No closes without writing, and Cancel
    // keeps the form open.
    void closingAsksAndLocalModeWritesNothing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("written");
        QTest::newRow("database yes") << -1 << int(Dialogs::Answer::Yes) << true << true;
        QTest::newRow("database no") << -1 << int(Dialogs::Answer::No) << true << false;
        QTest::newRow("database cancel") << -1 << int(Dialogs::Answer::Cancel) << false << false;
        QTest::newRow("local yes") << 0 << int(Dialogs::Answer::Yes) << true << false;
    }
    void closingAsksAndLocalModeWritesNothing()
    {
        QFETCH(int, mode);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(bool, written);
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinModel m;
        m.EditMode = mode;
        if (mode == 0)
            m.SetLocalRows(
                {{f.wlaga, 1, 1, 1, 12.0}, {f.suho, 2, 1, 1, 88.0}, {f.protein, 3, 1, 2, 10.0}},
                ViewAsFed);
        open(m, f.barley);
        QCOMPARE(m.EnterValue(m.RowOf(f.protein), QStringLiteral("11")), EntryOutcome::Posted);
        DialogScript script;
        script.answer(Dialogs::Answer(answer));
        QCOMPARE(m.FormClose(false) == THrStoinModel::CloseAnswer::Close, closes);
        QCOMPARE(f.stored(f.barley, f.protein).toDouble(), written ? 11.0 : 10.0);
        // In local mode the accepted edits are reported to the caller by EditMode changing from 0
        // to 1.
        if (mode == 0)
            QCOMPARE(m.EditMode, 1);
    }

    void saveOfDeletedIngredientKeepsTheFormOpen()
    {
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinModel m;
        open(m, f.barley);
        m.EnterValue(m.RowOf(f.protein), QStringLiteral("11"));
        // The ingredient is deleted behind the open model, so the save finds nothing to belong to.
        db::Statement d(&f.session(), QStringLiteral("DELETE FROM DSrvn WHERE SRVN_CODE = ?"));
        d.bind(1, f.barley);
        d.exec();
        DialogScript script;
        // Two dialogs follow each other: the question whether to save, answered with yes, and then
        // the error message.
        script.yes().ok();
        QCOMPARE(m.FormClose(false), THrStoinModel::CloseAnswer::Stay);
        QCOMPARE(script.texts(),
                 QStringList({"Запис на направените промени?", "Error ##2 в HrStoin"}));
        // The edits are still there after the failed save, so closing asks again, and No is the
        // way out.
        script.no();
        QCOMPARE(m.FormClose(false), THrStoinModel::CloseAnswer::Close);
    }

    void standardTermsAddedInTheRowsMeasures()
    {
        HrStFixture f;
        f.asFed(f.barley);
        // The standard term is written for protein in g/kg, while the row holds per cent, so it is
        // converted on adding: 0.016 * 10 = 0.16.
        f.add(f.dm().PDpndTable, {{"PDPND_DCODE", f.nitrogen},
                                  {"PDPND_OCODE", f.protein},
                                  {"PDPND_ORDER", 1},
                                  {"PDPND_DDIM", 1},
                                  {"PDPND_ODIM", 2},
                                  {"PDPND_KOEF", 0.016}});
        // A standard term for the dry matter must not be taken over, because dry matter and
        // moisture are tied by their own fixed formula. Only one term is therefore expected below.
        f.add(f.dm().PDpndTable, {{"PDPND_DCODE", f.suho},
                                  {"PDPND_OCODE", f.wlaga},
                                  {"PDPND_ORDER", 1},
                                  {"PDPND_DDIM", 1},
                                  {"PDPND_ODIM", 1},
                                  {"PDPND_KOEF", -1.0}});
        THrStoinModel m;
        open(m, f.barley);
        m.NAllClick();
        QCOMPARE(m.Terms().size(), 1);
        QCOMPARE(*m.Terms().at(0).Koef, 0.16);
        QCOMPARE(m.DpndTextOf(m.RowOf(f.nitrogen)), QStringLiteral("0.16*СП"));
        // The formula of moisture is shown although no term for it is stored.
        QCOMPARE(m.DpndTextOf(m.RowOf(f.wlaga)), QStringLiteral("100-СВ"));
        m.NDelClick();
        QVERIFY(m.Terms().isEmpty());
    }

    // Standard terms that form a cycle are refused with the message and
    // leave the ingredient's own terms, with nothing to save.
    void cyclicStandardTermsLeaveNothingToSave()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.term(f.barley, f.fat, f.protein, 0.5);
        // Adds a pair of standard terms that point at each other, which makes the loop.
        for (const auto &[d, o] : {std::pair{f.nitrogen, f.protein}, {f.protein, f.nitrogen}})
            f.add(f.dm().PDpndTable, {{"PDPND_DCODE", d},
                                      {"PDPND_OCODE", o},
                                      {"PDPND_ORDER", 1},
                                      {"PDPND_DDIM", 1},
                                      {"PDPND_ODIM", 1},
                                      {"PDPND_KOEF", 2.0}});
        THrStoinModel m;
        open(m, f.barley);
        DialogScript script;
        script.ok();
        m.NAllClick();
        QCOMPARE(script.texts(), QStringList{QString::fromUtf8(HrStCycleText)});
        // The refusal must not mark the model as modified. Otherwise the close below would ask
        // about changes that do not exist.
        QVERIFY(!m.Modified);
        QCOMPARE(m.Terms().size(), 1);
        QCOMPARE(m.DpndTextOf(m.RowOf(f.fat)), QStringLiteral("0.5*СП"));
        QCOMPARE(m.FormClose(false), THrStoinModel::CloseAnswer::Close);
        QVERIFY(m.SaveSrvnHrSt());
        QCOMPARE(f.termsOf(f.barley), 1);
        // Neither term of the loop reached the table. The single stored term is the ingredient's
        // own one for fat.
        QCOMPARE(f.count(QStringLiteral("DSDPND"), QStringLiteral("SDPND_DCODE"), f.protein), 0);
    }

    void termEditorRefusesALoop()
    {
        HrStFixture f;
        f.asFed(f.barley);
        // fat depends on nitrogen, nitrogen on protein: protein may not
        // depend on fat.
        f.term(f.barley, f.fat, f.nitrogen, 2.0);
        f.term(f.barley, f.nitrogen, f.protein, 0.16);
        THrStoinModel m;
        open(m, f.barley);
        THrStDpndEditor e(m);
        QVERIFY(e.Open(m.RowOf(f.protein)));
        // Moisture is no candidate, but the dry matter is, so a formula can use the dry matter
        // directly.
        QVERIFY(!e.Candidates().contains(f.wlaga));
        QVERIFY(e.Candidates().contains(f.suho));
        DialogScript script;
        script.ok();
        // The loop would run through nitrogen, so checking the direct terms of fat alone would not
        // find it.
        QVERIFY(!e.AddDeterminant(f.fat));
        QCOMPARE(script.texts(), QStringList{"ПРОТЕИН не може да зависи от МАЗНИНИ защото е "
                                             "налице обратната зависимост!"});
        QVERIFY(e.Work().isEmpty());
        // The dry matter is offered, and a formula with it is saved.
        QVERIFY(e.AddDeterminant(f.suho));
        QVERIFY(e.SetKoefText(0, QStringLiteral("0.1")));
        QCOMPARE(e.Formula(), QStringLiteral("0.1*СВ"));
        e.Save();
        // Saving the formula recalculates at once and opens the panel. Protein itself is the first
        // row here, since its formula changed and not its value.
        QVERIFY(m.UpdateShown());
        QCOMPARE(m.UpdateRows().at(0).Code, f.protein);
        // 0.1 * 88 = 8.8, shown with protein's two decimals.
        QCOMPARE(m.UpdateRows().at(0).Calc, QStringLiteral("8.80"));
        QCOMPARE(m.DpndTextOf(m.RowOf(f.protein)), QStringLiteral("0.1*СВ"));
    }

    // Moisture is always 100 minus the dry matter. The editor shows this as a free term of 100 and
    // a term for the dry matter, but offers no candidates and takes no additions.
    void termEditorOfMoistureShowsItsFixedFormula()
    {
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinModel m;
        open(m, f.barley);
        THrStDpndEditor e(m);
        QVERIFY(e.Open(m.RowOf(f.wlaga)));
        QVERIFY(!e.Editable());
        QCOMPARE(e.Work().size(), 2);
        QCOMPARE(*e.Work().at(0).Koef, 100.0);
        QCOMPARE(e.Work().at(1).Code, f.suho);
        QVERIFY(e.Candidates().isEmpty());
        QVERIFY(!e.AddFreeTerm());
    }
};

// Runs with a core application only, without a window system. The moc file included below is
// needed because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestHrStoinModel)
#include "test_hrstoinmodel.moc"
