/*
 * Tests two dialogs without showing them: the inputs are set, Prepare is called, and a direct call
 * to an exit handler or to done() stands in for the user. The coefficient dialog converts by two
 * measures, the dependent and the determining one, or by the dependent one alone for a free term.
 * The value dialog converts by a single measure and returns text with a given number of decimals.
 * In both, another choice of measure changes what is shown, while the result stays in the working
 * measure.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "common/DialogScript.h"
#include "common/SeparatorScope.h"
#include "core/Measure.h"
#include "indicators/Otherd.h"
#include "indicators/OthrDpnd.h"

// The two dialogs that express a coefficient or a value in other measures of
// the same kinds.

namespace {

// A coefficient dialog prepared as its callers do.
struct Coefficient {
    TOthDpndDimForm form;
    // The labels carry the input, so they are filled before Prepare. An empty det makes a free
    // term: the panel of the second measure is hidden and LORab is left alone. A bad initial text
    // brings up its message inside this constructor, so the answer must be queued before the
    // object is made.
    Coefficient(const QString &dep, const QString &det, const QString &initial)
    {
        form.LDRab->setText(dep);
        if (det.isEmpty())
            form.Panel2->hide();
        else
            form.LORab->setText(det);
        form.LVhod->setText(initial);
        form.Prepare();
    }
    void choose(const QString &dep, const QString &det = QString())
    {
        // In a combo box that is not editable, a text missing from the list leaves the choice as
        // it was, so the names must match the items exactly.
        form.CDpnd->setCurrentText(dep);
        if (!det.isEmpty())
            form.COpr->setCurrentText(det);
    }
    void type(const QString &text)
    {
        // setText clears the modified flag, so the flag is set after it. The exit handler is
        // called directly, since a form that is not shown gets no change of focus.
        form.EKoef->setText(text);
        form.EKoef->setModified(true);
        form.EKoefExit();
    }
};

} // namespace

class TestOtherUnits : public QObject {
    Q_OBJECT

private slots:
    // 2 for MJ/kg and % is 47.7692 for Kcal/kg and g/kg; 47.77 typed there
    // gives 2 again.
    void coefficientWorkedExample()
    {
        SeparatorScope sep(u'.');
        Coefficient c(QStringLiteral("MJ/kg"), QStringLiteral("%"), QStringLiteral("2"));
        QCOMPARE(c.form.EKoef->text(), QStringLiteral("2"));
        QCOMPARE(c.form.CDpnd->count(), 2);
        QCOMPARE(c.form.COpr->count(), 4);
        // One % is 10 g/kg and one MJ about 238.846 kcal, so 2 becomes 2 * 238.846 / 10 = 47.7692:
        // the dependent measure multiplies, the determining one divides.
        c.choose(QStringLiteral("Kcal/kg"), QStringLiteral("g/kg"));
        QCOMPARE(c.form.EKoef->text(), QStringLiteral("47.7692"));
        QCOMPARE(c.form.LKoef->text(), QStringLiteral("2"));
        // The way back gives 47.77 * 10 / 238.846 = 2.00003, which is 2 at four decimals.
        c.type(QStringLiteral("47.77"));
        QCOMPARE(c.form.LKoef->text(), QStringLiteral("2"));
        // Back to the working measures shows the working coefficient.
        c.choose(QStringLiteral("MJ/kg"), QStringLiteral("%"));
        QCOMPARE(c.form.EKoef->text(), QStringLiteral("2"));
    }

    void coefficientCases_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("working");
        // With equal measures the typed digits are kept: all eight decimals survive, and just the
        // plus sign goes.
        QTest::newRow("same measures: the text itself") << "+1.23456789"
                                                        << "1.23456789";
        QTest::newRow("zero empties") << "0"
                                      << "";
        QTest::newRow("zero with decimals empties") << "0.000"
                                                    << "";
    }
    void coefficientCases()
    {
        QFETCH(QString, typed);
        QFETCH(QString, working);
        SeparatorScope sep(u'.');
        Coefficient c(QStringLiteral("%"), QStringLiteral("%"), QStringLiteral("1"));
        c.type(typed);
        QCOMPARE(c.form.LKoef->text(), working);
    }

    void smallValueShowsItsFirstDigit()
    {
        SeparatorScope sep(u'.');
        // At four decimals 0.0000123 would read as zero, so it gets as many as its first non-zero
        // digit needs: five, hence 0.00001.
        QCOMPARE(CoefficientToCurrent(0.0000123, 1, 1, 1, 1, false), QStringLiteral("0.00001"));
        Coefficient c(QStringLiteral("g/kg"), QString(), QStringLiteral("0.000123"));
        // 0.000123 g/kg is 0.0000123 %, the number used above, now reached through the dialog.
        c.choose(QStringLiteral("%"));
        QCOMPARE(c.form.EKoef->text(), QStringLiteral("0.00001"));
    }

    void freeTermConvertsByTheDependentMeasure()
    {
        SeparatorScope sep(u'.');
        Coefficient c(QStringLiteral("%"), QString(), QStringLiteral("3"));
        // isHidden is asked because isVisible would be false for any child of a form that is not
        // shown.
        QVERIFY(c.form.Panel2->isHidden());
        c.choose(QStringLiteral("g/kg"));
        // With no determining measure just the factor 10 from % to g/kg applies: 3 gives 30, and
        // 50 typed gives 5 back.
        QCOMPARE(c.form.EKoef->text(), QStringLiteral("30"));
        c.type(QStringLiteral("50"));
        QCOMPARE(c.form.LKoef->text(), QStringLiteral("5"));
    }

    void emptyOrBadInitialCoefficient()
    {
        SeparatorScope sep(u'.');
        Coefficient empty(QStringLiteral("%"), QStringLiteral("%"), QString());
        empty.choose(QStringLiteral("g/kg"), QStringLiteral("mg/kg"));
        // An empty coefficient stays empty through a change of measures and does not turn into 0.
        QCOMPARE(empty.form.EKoef->text(), QString());
        QCOMPARE(empty.form.LKoef->text(), QString());
        DialogScript s;
        s.ok();
        Coefficient bad(QStringLiteral("%"), QStringLiteral("%"), QStringLiteral("x1"));
        // texts() hands over the messages gathered so far and starts afresh, which is why the
        // comparison further down lists the second message alone.
        QCOMPARE(s.texts().size(), 1);
        QCOMPARE(bad.form.LVhod->text(), QString());
        // A typed text that is no number keeps the working coefficient.
        s.ok();
        bad.type(QStringLiteral("abc"));
        QCOMPARE(s.texts(), QStringList{QStringLiteral("Неправилно въведено реално число")});
        QCOMPARE(bad.form.LKoef->text(), QString());
    }

    void typedValueIsConvertedOnOk()
    {
        SeparatorScope sep(u'.');
        Coefficient c(QStringLiteral("%"), QStringLiteral("%"), QStringLiteral("1"));
        c.choose(QStringLiteral("g/kg"));
        c.form.EKoef->setText(QStringLiteral("20"));
        c.form.EKoef->setModified(true);
        // EKoefExit has not been called, so done() must convert the pending text itself: 20 g/kg
        // is 2 %.
        c.form.done(QDialog::Accepted);
        QCOMPARE(c.form.result(), int(QDialog::Accepted));
        QCOMPARE(c.form.LKoef->text(), QStringLiteral("2"));
    }

    // ---- value in another measure

    void valueCases_data()
    {
        QTest::addColumn<int>("work");
        QTest::addColumn<int>("prec");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed"); // empty: OK untouched
        QTest::addColumn<QString>("result");
        // Measure 1 is % and measure 2 is g/kg. Here 2.5 % shows as 25 g/kg, and the typed 30 g/kg
        // comes back as 3 %, written with three decimals.
        QTest::newRow("% to g/kg, 30 typed") << 1 << 3 << "2.5"
                                             << "g/kg"
                                             << "25"
                                             << "30"
                                             << "3.000";
        QTest::newRow("g/kg to mg/kg") << 2 << 2 << "12"
                                       << "mg/kg"
                                       << "12000"
                                       << ""
                                       << "12.00";
        // One % is 10000 mg/kg, so 5 mg/kg is 0.0005 %, which four decimals can just hold. The 4
        // mg/kg of the next row is 0.0004 %; three decimals round it to zero, and a zero result is
        // returned as empty text.
        QTest::newRow("empty value, 5 mg/kg") << 1 << 4 << ""
                                              << "mg/kg"
                                              << ""
                                              << "5"
                                              << "0.0005";
        QTest::newRow("precision hides it") << 1 << 3 << ""
                                            << "mg/kg"
                                            << ""
                                            << "4"
                                            << "";
        QTest::newRow("zero clears") << 1 << 3 << "2.5"
                                     << "%"
                                     << "2.5"
                                     << "0"
                                     << "";
        QTest::newRow("untouched, at the precision") << 1 << 2 << "2.5"
                                                     << "%"
                                                     << "2.5"
                                                     << ""
                                                     << "2.50";
    }
    void valueCases()
    {
        QFETCH(int, work);
        QFETCH(int, prec);
        QFETCH(QString, initial);
        QFETCH(QString, other);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        SeparatorScope sep(u'.');
        TOthDimForm form;
        form.WorkDim = qint8(work);
        form.Prec = qint8(prec);
        form.ValueText = initial;
        form.Prepare();
        form.CDimOther->setCurrentText(other);
        QCOMPARE(form.ENewOther->text(), shown);
        if (!typed.isEmpty())
            form.ENewOther->setText(typed);
        form.done(QDialog::Accepted);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.ValueText.text(), result);
    }

    void valueMeasuresOfTheKind()
    {
        TOthDimForm form;
        form.WorkDim = 1;
        form.Prepare();
        QStringList items;
        for (int i = 0; i < form.CDimOther->count(); ++i)
            items << form.CDimOther->itemText(i);
        QCOMPARE(items, (QStringList{"%", "g/kg", "mg/kg", "g/100 g"}));
        form.CDimOther->setCurrentText(QStringLiteral("mg/kg"));
        form.CDimOther->setCurrentText(QStringLiteral("%"));
        QCOMPARE(form.ENewOther->text(), QString());
    }

    void valueOutOfRangeAsks_data()
    {
        QTest::addColumn<QString>("typed");
        // Both signs must be read as the decimal separator, although the scope sets the point.
        QTest::newRow("point") << "100.4";
        QTest::newRow("comma") << "100,4";
    }
    void valueOutOfRangeAsks()
    {
        QFETCH(QString, typed);
        SeparatorScope sep(u'.');
        DialogScript s;
        TOthDimForm form;
        form.WorkDim = 1;
        form.ValueText = QStringLiteral("2");
        form.Prepare();
        form.ENewOther->setText(typed);
        // The answer is queued first because done() asks before it returns. 100.4 % is beyond the
        // whole, and "no" stops the acceptance: ValueOk is false and result() stays 0.
        s.no();
        form.done(QDialog::Accepted);
        QCOMPARE(s.texts(), QStringList{MsgOutOfMeasureRangeText()});
        QVERIFY(!form.ValueOk);
        QCOMPARE(form.result(), 0);
    }

private:
    // Stands under plain private because QTest runs private slots as tests.
    static QString MsgOutOfMeasureRangeText()
    {
        return QStringLiteral("Стойност извън границите на мярката?");
    }
};

QTEST_MAIN(TestOtherUnits)
#include "test_otherunits.moc"
