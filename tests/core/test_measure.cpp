/*
 * Checks the measure functions against fixed inputs, comparing both what they return and which
 * dialogs they raise. Rows built in a _data slot reach the slot of the same name through QFETCH,
 * one run per row. The functions take neither the decimal separator nor the dialog answers as
 * arguments, so a slot first sets up a SeparatorScope or a DialogScript, then makes the call, then
 * reads back the messages. Conversions are worked out here directly from the factor tables.
 */
#include <QTest>

#include "common/DialogScript.h"
#include "common/SeparatorScope.h"
#include "core/DclDjb.h"
#include "core/Measure.h"
#include "core/RealUtil.h"

// Units of measure: the built-in table, precision masks, the precision after a
// change of measure, the check of a typed value and the kind warning.

namespace {
// Dividing by the old factor and multiplying by the new one goes through the common base of the
// kind: 2.5 % to g/kg is 2.5 * 10 / 1 = 25. The result has a meaning only when both measures share
// a kind.
double convert(double value, int from, int to)
{
    return value * Measures[to].Factor / Measures[from].Factor;
}
// Same rule for amounts, but with the factors of the amount units, which can differ from those of
// the measures with the same index.
double convertAmount(double amount, int from, int to)
{
    return amount * AmountUnits[to].Factor / AmountUnits[from].Factor;
}
} // namespace

// The class has no fields: scripts and separator scopes are locals of each slot, so their effect
// ends with the slot and one row cannot disturb the next.
class TestMeasure : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void builtInTable()
    {
        QCOMPARE(int(MeasureCount), 13);
        QCOMPARE(Measures[1].Name, QStringLiteral("%"));
        QCOMPARE(Measures[5].Name, QStringLiteral("хил.IU/kg"));
        QCOMPARE(AmountUnits[5].Name, QStringLiteral("хил.IU"));
        QCOMPARE(Measures[12].Name, QStringLiteral("ед./kg"));
        QCOMPARE(AmountUnits[12].Name, QStringLiteral("ед."));
        QCOMPARE(Measures[8].Factor, 238.84589662749593);
        QCOMPARE(AmountUnits[8].Factor, 238.84589662749593);
        QCOMPARE(Measures[11].AmountFactor, 1000000.0);
        QCOMPARE(Measures[6].Name, QStringLiteral("g/100 g"));
        QCOMPARE(MeasureKindNames[1], QStringLiteral("Тегловен"));
        QCOMPARE(MeasureKindNames[5], QStringLiteral("Енергиен KE"));
        QCOMPARE(MeasureKindNames[7], QStringLiteral("За ел.баланс"));
        // Both tables are used from index 1 up to and including MeasureCount, hence the <=. They
        // must stay parallel, with the same kind at the same index, because one measure number is
        // used to look into either table.
        for (int i = 1; i <= MeasureCount; ++i) {
            QVERIFY(Measures[i].Kind >= 1 && Measures[i].Kind <= 7);
            QCOMPARE(AmountUnits[i].Kind, Measures[i].Kind);
        }
        // Ranges in force: only the weight measures 1, 2, 3 and 6.
        for (int i = 1; i <= MeasureCount; ++i) {
            // A range counts only when its upper bound is more than twice the lower one in
            // magnitude. With bounds of 0 and 0 the test is 0 > 0, so that measure has no range.
            const bool inForce =
                std::fabs(Measures[i].RangeMax) > 2 * std::fabs(Measures[i].RangeMin);
            QCOMPARE(inForce, i == 1 || i == 2 || i == 3 || i == 6);
        }
    }

    void conversionsWithinAKind_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("% to g/kg") << 1 << 2 << 2.5 << 25.0;
        QTest::newRow("g/kg to mg/kg") << 2 << 3 << 1.5 << 1500.0;
        QTest::newRow("g/100 g to %") << 6 << 1 << 12.0 << 12.0;
        QTest::newRow("IU/kg to thousand IU/kg") << 4 << 5 << 5000.0 << 5.0;
        QTest::newRow("MJ to Kcal") << 7 << 8 << 1.0 << 238.84589662749593;
        QTest::newRow("Kcal back to MJ") << 8 << 7 << 238.84589662749593 << 1.0;
    }
    void conversionsWithinAKind()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(double, value);
        QFETCH(double, expected);
        // Guards the rows themselves: factors of different kinds have no common base, so a mixed
        // row would compare a meaningless number.
        QCOMPARE(Measures[from].Kind, Measures[to].Kind);
        // QCOMPARE compares doubles with a small relative tolerance, so the rounding left by the
        // multiplication and division does not fail a row.
        QCOMPARE(convert(value, from, to), expected);
    }

    // The amount in a unit is content * AmountFactor * kilograms of feed, which is why
    // AmountFactor already includes the step from a share to the amount unit.
    void amountUnits()
    {
        // 500 in the amount unit of g/100 g (grams) is 0.5 kg and 500 g.
        QCOMPARE(convertAmount(500, 6, 1), 0.5);
        QCOMPARE(convertAmount(500, 6, 2), 500.0);
        // 2 % of 50 kg of feed is 1 kg of nutrient; 20 g/kg of 50 kg is 1000 g.
        QCOMPARE(2 * Measures[1].AmountFactor * 50, 1.0);
        QCOMPARE(20 * Measures[2].AmountFactor * 50, 1000.0);
        // Vitamin and energy measures are of different kinds.
        QVERIFY(Measures[4].Kind != Measures[7].Kind);
    }

    void precisionMasks_data()
    {
        QTest::addColumn<QString>("sep");
        QTest::addColumn<int>("prec");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("readBack");
        for (const QString &sep : {QStringLiteral(","), QStringLiteral(".")}) {
            auto row = [&](const char *name, int prec, QString mask, int back) {
                // Masks are written below with a comma and changed here to the separator of the
                // row. The lambda takes the mask by value, so only its own copy changes.
                mask.replace(u',', sep.at(0));
                QTest::newRow((QByteArray(name) + " " + sep.toLatin1()).constData())
                    << sep << prec << mask << back;
            };
            row("three decimals", 3, QStringLiteral("0,001"), 3);
            row("one decimal", 1, QStringLiteral("0,1"), 1);
            // Precisions 0 and -1 both give the mask "1", so reading it back can return only one
            // of them, and that is -1.
            row("whole units", 0, QStringLiteral("1"), -1);
            row("minus one", -1, QStringLiteral("1"), -1);
            // Below -1 each step adds a zero: -2 gives "10" and -3 gives "100". These masks are
            // not read back and return 0, so a negative precision below -1 does not survive the
            // round trip.
            row("tens", -2, QStringLiteral("10"), 0);
            row("hundreds", -3, QStringLiteral("100"), 0);
            row("nine decimals", 9, QStringLiteral("0,000000001"), 9);
        }
    }
    void precisionMasks()
    {
        QFETCH(QString, sep);
        QFETCH(int, prec);
        QFETCH(QString, mask);
        QFETCH(int, readBack);
        // Must exist before the two calls, since both the writing and the reading of a mask depend
        // on the separator in force.
        SeparatorScope scope(sep.at(0));
        QCOMPARE(PrecisionMask(prec), mask);
        QCOMPARE(int(MaskToPrecision(mask)), readBack);
    }

    // An unreadable mask returns 0. Whole units read as -1, so 0 never stands for a valid mask in
    // these tables.
    void masksThatDoNotReadBack_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::newRow("empty") << QString();
        QTest::newRow("no final one") << QStringLiteral("0,0");
        QTest::newRow("two characters") << QStringLiteral("0,");
        // Ends in 1 like a good mask, but the digits between the separator and the final 1 must
        // all be zeros.
        QTest::newRow("digit inside") << QStringLiteral("0,021");
        // The shape is right; it fails only because the slot sets the comma as separator.
        QTest::newRow("other separator") << QStringLiteral("0.01");
        QTest::newRow("ten") << QStringLiteral("10");
        QTest::newRow("text") << QStringLiteral("abc");
    }
    void masksThatDoNotReadBack()
    {
        QFETCH(QString, mask);
        SeparatorScope scope(u',');
        QCOMPARE(int(MaskToPrecision(mask)), 0);
    }

    void newPrec_data()
    {
        QTest::addColumn<int>("prec");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("useMeasures");
        QTest::addColumn<int>("expected");
        // The factor grows tenfold, so one decimal fewer keeps the same detail: 0.01 % is 0.1
        // g/kg, and 2 becomes 1.
        QTest::newRow("% to g/kg") << 2 << 1 << 2 << true << 1;
        // The step gives 1 - 1 = 0, but 0 is not handed back; whole units are returned as -1.
        QTest::newRow("% to g/kg at one decimal") << 1 << 1 << 2 << true << -1;
        QTest::newRow("g/kg to %") << 2 << 2 << 1 << true << 3;
        QTest::newRow("MJ to Kcal") << 2 << 7 << 8 << true << -1;
        // Kinds 1 and 7 have no factor ratio in common, so the old precision is kept.
        QTest::newRow("different kinds") << 2 << 1 << 7 << true << 2;
        // Precision 0 is settled before the factors are looked at. Going by them, a change to g/kg
        // would remove a decimal, yet the answer is 3.
        QTest::newRow("whole units give 3") << 0 << 1 << 2 << true << 3;
        // The kind rule comes after the whole-units rule and keeps the 0, so
        // the factors decide: % to MJ, factors 1 and 1, a resulting 0 is 1.
        QTest::newRow("whole units of another kind follow the factors") << 0 << 1 << 7 << true << 1;
        // The tenfold smaller factor asks for 9 + 1 = 10 decimals, and the result stops at 9.
        QTest::newRow("never past 9") << 9 << 2 << 1 << true << 9;
        // The factor drops a thousandfold: 0.01 IU is 0.00001 thousand IU, so 2 + 3 = 5 decimals.
        QTest::newRow("IU to thousand IU") << 2 << 4 << 5 << true << 5;
        QTest::newRow("same factor") << 4 << 1 << 6 << true << 4;
        // An old measure outside the table leaves no ratio, so the precision is returned as it
        // came, only limited to -1 to 9 as the next two rows show. No dialog appears.
        QTest::newRow("unknown old measure keeps") << 4 << 0 << 2 << true << 4;
        QTest::newRow("unknown old measure clamps high") << 12 << 99 << 2 << true << 9;
        QTest::newRow("unknown old measure clamps low") << -5 << 99 << 2 << true << -1;
        QTest::newRow("different kinds clamp") << 15 << 1 << 7 << true << 9;
        // With useMeasures false the amount units decide. From kg to g the factor is 1000, so 2 -
        // 3 = -1, while the same indexes as measures gave 1 in the first row.
        QTest::newRow("amounts kg to g") << 2 << 1 << 2 << false << -1;
        QTest::newRow("amounts g to kg") << 0 << 2 << 1 << false << 3;
        QTest::newRow("amounts g to kg at one decimal") << 1 << 2 << 1 << false << 4;
        QTest::newRow("amounts same factor") << 3 << 2 << 6 << false << 3;
        // A precision below -1 is accepted as input when both measures are known: -2 + 1 = -1.
        QTest::newRow("whole tens up") << -2 << 2 << 1 << true << -1;
    }
    void newPrec()
    {
        QFETCH(int, prec);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, useMeasures);
        QFETCH(int, expected);
        DialogScript script;
        QCOMPARE(int(NewPrec(prec, from, to, useMeasures)), expected);
        // No row may raise a message, including those with an unknown old measure.
        QVERIFY(script.texts().isEmpty());
    }

    // An unknown new measure is treated differently from an unknown old one: an error is shown and
    // 3 is returned, whatever precision was passed in.
    void newPrecOfUnknownMeasure()
    {
        DialogScript script;
        // One answer is queued for each of the two errors expected below.
        script.ok().ok();
        QCOMPARE(int(NewPrec(2, 1, 0, true)), 3);
        // 14 is the first index past the table of 13, and 0 above is the one just before it.
        QCOMPARE(int(NewPrec(2, 1, 14, false)), 3);
        const auto shown = script.shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QCOMPARE(shown[0].text, QStringLiteral("NewPrec error in Utility"));
    }

    void checkMeasureValue_data()
    {
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("measure");
        QTest::addColumn<bool>("allowNegative");
        QTest::addColumn<QString>("indicator");
        QTest::addColumn<QList<int>>("answers"); // Dialogs::Answer per message
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("accepted");
        const QString moisture = QStringLiteral("Влага");
        const QString other = QStringLiteral("Протеин");
        const QString range = QStringLiteral("Стойност извън границите на мярката?");
        const int yes = int(Dialogs::Answer::Yes), no = int(Dialogs::Answer::No),
                  okA = int(Dialogs::Answer::Ok);
        // Every case runs with both separators, because the typed text is parsed with the one in
        // force.
        for (const QString &sep : {QStringLiteral(","), QStringLiteral(".")}) {
            auto row = [&](const char *name) {
                // A lambda with a deduced return type drops the reference newRow gives, and
                // QTestData cannot be copied, so a pointer is returned and the rows dereference
                // it.
                return &QTest::newRow((QByteArray(name) + " " + sep.toLatin1()).constData());
            };
            *row("empty accepted")
                << sep << QString() << 1 << false << other << QList<int>{} << QStringList{} << true;
            *row("moisture above 100")
                << sep << QStringLiteral("105") << 1 << false << moisture << QList<int>{okA}
                << QStringList{QStringLiteral("Недопустима стойност за ВЛАГА!")} << false;
            *row("moisture 100 itself")
                << sep << QStringLiteral("100") << 1 << false << moisture << QList<int>{okA}
                << QStringList{QStringLiteral("Недопустима стойност за ВЛАГА!")} << false;
            *row("moisture below 100")
                << sep << QString(QStringLiteral("99") + sep + "9") << 1 << false << moisture
                << QList<int>{} << QStringList{} << true;
            *row("out of range refused") << sep << QStringLiteral("150") << 1 << false << other
                                         << QList<int>{no} << QStringList{range} << false;
            *row("out of range confirmed") << sep << QStringLiteral("150") << 1 << false << other
                                           << QList<int>{yes} << QStringList{range} << true;
            *row("negative refused by the sign rule")
                << sep << QStringLiteral("-5") << 1 << false << other << QList<int>{okA}
                << QStringList{QStringLiteral("Числото трябва да е по-голямо или равно на 0 !")}
                << false;
            *row("negative allowed within the symmetric range")
                << sep << QStringLiteral("-5") << 1 << true << other << QList<int>{}
                << QStringList{} << true;
            *row("negative allowed beyond the symmetric range")
                << sep << QStringLiteral("-150") << 1 << true << other << QList<int>{no}
                << QStringList{range} << false;
            *row("no range for MJ") << sep << QStringLiteral("5000") << 7 << false << other
                                    << QList<int>{} << QStringList{} << true;
            *row("not a number") << sep << QStringLiteral("abc") << 1 << false << other
                                 << QList<int>{okA}
                                 << QStringList{QStringLiteral("Неправилно въведено реално число")}
                                 << false;
        }
    }
    void checkMeasureValue()
    {
        QFETCH(QString, sep);
        QFETCH(QString, text);
        QFETCH(int, measure);
        QFETCH(bool, allowNegative);
        QFETCH(QString, indicator);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, messages);
        QFETCH(bool, accepted);
        SeparatorScope scope(sep.at(0));
        DialogScript script;
        for (const int a : answers)
            script.answer(Dialogs::Answer(a));
        // The rows fix the order of the checks. Moisture of 105 is refused outright without the
        // range question, and -5 is refused by the sign rule before the range matters. Only the
        // range message is a question, so only there does the answer decide the result.
        QCOMPARE(CheckMeasureValue(text, measure, 2, allowNegative, indicator), accepted);
        QCOMPARE(script.texts(), messages);
    }

    void kindMismatchWarning()
    {
        DialogScript script;
        // Starts as true so that the first call has to write false into it for the check to pass.
        bool mismatch = true;
        WarnMeasureKindMismatch(1, 6, QStringLiteral("Протеин"), 3, nullptr,
                                QStringLiteral("норма"), QStringLiteral("показатели"), mismatch);
        QVERIFY(!mismatch); // same kind
        // Equal measures return with neither a name nor a lookup function supplied, since no text
        // has to be built.
        WarnMeasureKindMismatch(2, 2, QString(), 3, nullptr, QString(), QString(), mismatch);
        QVERIFY(!mismatch);
        QVERIFY(script.texts().isEmpty());

        script.ok();
        int askedFor = 0;
        WarnMeasureKindMismatch(
            1, 7, QString(), 42,
            [&](int code) {
                askedFor = code;
                return QStringLiteral("Обменна енергия");
            },
            QStringLiteral("норма"), QStringLiteral("показатели"), mismatch);
        QVERIFY(mismatch);
        QCOMPARE(askedFor, 42);
        // Taking the messages here also empties the record; the last check relies on that when it
        // reads the second warning at index 0.
        const auto shown = script.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Warning);
        QCOMPARE(
            shown[0].text,
            QStringLiteral("ВНИМАНИЕ!\n\nНесъответствие в типа на показател\nОБМЕННА ЕНЕРГИЯ\n\n"
                           "  норма => Тегловен\n\n  показатели => Енергиен\n\n"
                           "Приема се мярката в ПОКАЗАТЕЛИТЕ\n"
                           "без да се променят никакви стойности\n"));

        // The text is cut to 255 characters.
        script.ok();
        // The name alone has 300 characters, so the full text is sure to pass the limit.
        WarnMeasureKindMismatch(4, 7, QString(300, u'x'), 1, nullptr, QStringLiteral("a"),
                                QStringLiteral("b"), mismatch);
        QCOMPARE(script.texts().value(0).size(), 255);
    }

    // The column text is the code searched for, and the attached object gives the measure in Dim,
    // whose AmountFactor is returned. Fixed columns and codes not found fall back to 0.01, the
    // factor of measure 1.
    void columnAmountFactor()
    {
        TStringList columns;
        columns.add(QStringLiteral("0"));
        TNaDiPrec grams, energy;
        grams.Dim = 2;
        energy.Dim = 1;
        columns.add(QStringLiteral("7"), &grams);
        columns.add(QStringLiteral("9"), &energy);
        QCOMPARE(ColumnAmountFactor(7, 1, columns), 1.0);
        QCOMPARE(ColumnAmountFactor(9, 1, columns), 0.01);
        QCOMPARE(ColumnAmountFactor(0, 1, columns), 0.01); // the fixed column
        QCOMPARE(ColumnAmountFactor(5, 1, columns), 0.01); // no column
        // The list holds a pointer to this object, so the new Dim takes effect without adding the
        // column again.
        grams.Dim = 11;
        QCOMPARE(ColumnAmountFactor(7, 1, columns), 1000000.0);
        // The second argument is the number of leading fixed columns. Raised to 2 it covers index
        // 1, where code 7 stands, so the object is ignored.
        QCOMPARE(ColumnAmountFactor(7, 2, columns), 0.01); // now a fixed column
    }
};

// Supplies main(), which creates the application object and runs the slots. The .moc include below
// is needed because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestMeasure)
#include "test_measure.moc"
