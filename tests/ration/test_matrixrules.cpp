// The ration matrix rules: the view switch rewrites texts only, a column's
// unit change, and the edit of one value with its refusals and effects; and
// the matrix window drives them by object name.

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "common/DialogScript.h"
#include "core/DclDjb.h"
#include "platform/ui/StringGrid.h"
#include "ration/RationMatrix.h"
#include "ration/RationMatrixRules.h"
#include "ration/SPDjb.h"

namespace {

constexpr qint32 Suho = 1;
constexpr qint32 Wlaga = 2;

std::unique_ptr<TNaDiPrec> col(qint8 prec, bool nonNeg, quint8 dim = 1)
{
    auto c = std::make_unique<TNaDiPrec>();
    c->Prec = prec;
    c->NonNeg = nonNeg;
    c->Dim = dim;
    return c;
}

// Columns: dry matter, moisture, A (2 decimals, not negative, g/kg), B (1
// decimal, may be negative). Row 1: 88 % dry matter.
void fill(RationMatrix &m, quint8 vid = 4)
{
    m.addColumn(Suho, col(1, true), QStringLiteral("СВ"));
    m.addColumn(Wlaga, col(1, true), QStringLiteral("Вл"));
    m.addColumn(10, col(2, true, 2), QStringLiteral("A"));
    m.addColumn(11, col(1, false), QStringLiteral("B"));
    auto row = std::make_unique<TIntShort>();
    row->Vid = vid;
    m.addRow(40, std::move(row), QStringLiteral("Ечемик"));
    m.setValueAndText(1, 1, 88.0);
    m.setValueAndText(2, 1, 12.0);
    m.setValueAndText(3, 1, 10.0);
    m.setValueAndText(4, 1, 0.0);
}

QStringList texts(const RationMatrix &m, int row = 1)
{
    QStringList t;
    for (int c = 1; c <= m.dataColCount(); ++c)
        t << m.text(c, row);
    return t;
}

QList<double> values(const RationMatrix &m, int row = 1)
{
    QList<double> v;
    for (int c = 1; c <= m.dataColCount(); ++c)
        v << m.value(c, row);
    return v;
}

} // namespace

class TestMatrixRules : public QObject {
    Q_OBJECT
    MatrixKeyColumns keys(const RationMatrix &m) { return MatrixKeyColumnsOf(m, Suho, Wlaga); }
private slots:
    void viewSwitchAndBackChangesTextsOnly()
    {
        RationMatrix m;
        fill(m);
        const QList<double> before = values(m);
        QVERIFY(SwitchMatrixView(m, MatrixDryMatter, keys(m)));
        QCOMPARE(texts(m), (QStringList{"100.0", "12.0", "11.364", "0.0"}));
        QCOMPARE(values(m), before);
        QVERIFY(SwitchMatrixView(m, MatrixAsFed, keys(m)));
        // From the texts shown, one decimal more than the column's precision.
        QCOMPARE(texts(m), (QStringList{"88.0", "12.0", "10.000", "0.0"}));
        QCOMPARE(values(m), before);
    }

    void zeroInNonNegativeColumnShowsEmpty()
    {
        RationMatrix m;
        fill(m);
        m.setValueAndText(3, 1, 0.0);
        QVERIFY(SwitchMatrixView(m, MatrixDryMatter, keys(m)));
        QCOMPARE(m.text(3, 1), QString());
        QCOMPARE(m.text(4, 1), QStringLiteral("0.0"));
    }

    void rowWithoutMoistureStaysWhenSwitchingBack()
    {
        RationMatrix m;
        fill(m);
        m.setValueAndText(1, 1, 100.0);
        m.setValueAndText(2, 1, 0.0);
        const QStringList shown = texts(m);
        QVERIFY(SwitchMatrixView(m, MatrixAsFed, keys(m)));
        QCOMPARE(texts(m), shown);
    }

    void noDryMatterColumnNoSwitch()
    {
        RationMatrix m;
        fill(m);
        const QStringList shown = texts(m);
        QVERIFY(!SwitchMatrixView(m, MatrixDryMatter, MatrixKeyColumnsOf(m, 99, Wlaga)));
        QCOMPARE(texts(m), shown);
    }

    void unitChange()
    {
        RationMatrix m;
        fill(m);
        // g/kg (factor 10) to % (factor 1): 10 g/kg is 1 %.
        QVERIFY(ChangeMatrixColumnUnit(m, 3, 1));
        QCOMPARE(int(m.column(3).Dim), 1);
        QCOMPARE(m.value(3, 1), 1.0);
        QVERIFY(!ChangeMatrixColumnUnit(m, 3, 1)); // the same unit
        QVERIFY(!ChangeMatrixColumnUnit(m, 3, 7)); // MJ/kg: another kind
        QCOMPARE(int(m.column(3).Dim), 1);
    }

    void refusedValues_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("dry matter 0") << 1 << "0"
                                      << "Сухото вещество не може да е 0% !";
        QTest::newRow("moisture 100") << 2 << "100"
                                      << "Влагата не може да е 100% !";
        QTest::newRow("negative in a non-negative column") << 3 << "-1"
                                                           << "";
        QTest::newRow("no number") << 4 << "abc"
                                   << "";
    }
    void refusedValues()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        RationMatrix m;
        fill(m);
        const QList<double> before = values(m);
        DialogScript script;
        script.ok();
        QVERIFY(!AcceptMatrixCell(m, column, 1, typed, m.text(column, 1), MatrixAsFed, keys(m)));
        const QStringList shown = script.texts();
        QCOMPARE(shown.size(), 1);
        if (!message.isEmpty())
            QCOMPARE(shown.first(), message);
        QCOMPARE(values(m), before);
        QVERIFY(!m.Changed);
    }

    void negativeAcceptedWhereAllowed()
    {
        RationMatrix m;
        fill(m);
        DialogScript script;
        QVERIFY(
            AcceptMatrixCell(m, 4, 1, QStringLiteral("-2.5"), m.text(4, 1), MatrixAsFed, keys(m)));
        QCOMPARE(m.value(4, 1), -2.5);
        QVERIFY(m.Changed);
        QCOMPARE(m.statusText(), QStringLiteral("Локално за дажбата"));
    }

    void dryMatterEditRescalesTheRowOnYes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<double>("a");
        QTest::newRow("yes") << true << 5.0;
        QTest::newRow("no") << false << 10.0;
    }
    void dryMatterEditRescalesTheRowOnYes()
    {
        QFETCH(bool, yes);
        QFETCH(double, a);
        RationMatrix m;
        fill(m);
        DialogScript script;
        yes ? script.yes() : script.no();
        QVERIFY(
            AcceptMatrixCell(m, 1, 1, QStringLiteral("44"), m.text(1, 1), MatrixAsFed, keys(m)));
        QCOMPARE(script.texts(), QStringList{"Преизчисление на останалите показатели\n"
                                             "пропорционално на сухото вещество?"});
        QCOMPARE(m.value(1, 1), 44.0);
        QCOMPARE(m.value(2, 1), 56.0);
        QCOMPARE(m.text(2, 1), QStringLiteral("56.0"));
        QCOMPARE(m.value(3, 1), a);
    }

    void editOnDryMatterViewStoresAsFed()
    {
        RationMatrix m;
        fill(m);
        DialogScript script;
        QVERIFY(AcceptMatrixCell(m, 3, 1, QStringLiteral("20"), m.text(3, 1), MatrixDryMatter,
                                 keys(m)));
        QCOMPARE(m.value(3, 1), 20.0 * 88.0 / 100.0);
        QVERIFY(!MayEditMatrixCell(m, 1, 1, MatrixDryMatter, keys(m)));
    }

    void compositeRowIsNotEdited_data()
    {
        QTest::addColumn<int>("vid");
        QTest::addColumn<QString>("message");
        QTest::newRow("base ration") << 1
                                     << "Суровина - основна дажба. \nХранителната стойност не се "
                                        "редактира директно.";
        QTest::newRow("concentrate") << 2
                                     << "Суровина - концентрат. \nХранителната стойност не се "
                                        "редактира директно.";
    }
    void compositeRowIsNotEdited()
    {
        QFETCH(int, vid);
        QFETCH(QString, message);
        RationMatrix m;
        fill(m, quint8(vid));
        DialogScript script;
        script.ok();
        QVERIFY(!MayEditMatrixCell(m, 3, 1, MatrixAsFed, keys(m)));
        QCOMPARE(script.texts(), QStringList{message});
    }

    // The window: the view list switches the texts shown, not the values.
    void windowSwitchesTheView()
    {
        RationMatrix m;
        fill(m);
        TSPDjbForm form(nullptr, &m);
        form.refresh();
        QCOMPARE(form.findChild<StringGrid *>(QStringLiteral("SPGrid"))->cell(3, 1),
                 QStringLiteral("10.00"));
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("Panel1"))->text(),
                 QStringLiteral("От базата данни"));
        auto *list = form.findChild<QComboBox *>(QStringLiteral("CSuhoAll"));
        QCOMPARE(list->currentText(), QStringLiteral("При естествена влажност"));
        // Without the data module's codes the matrix has no dry-matter column.
        list->setCurrentIndex(1);
        QCOMPARE(form.SPGrid->cell(3, 1), QStringLiteral("10.00"));
        QCOMPARE(m.value(3, 1), 10.0);
    }
};

QTEST_MAIN(TestMatrixRules)
#include "test_matrixrules.moc"
