// The ration matrix rules: the view switch rewrites texts only, a column's
// unit change, and the edit of one value with its refusals and effects; and
// the matrix window drives them by object name.

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "common/DialogScript.h"
#include "core/DclDjb.h"
#include "core/DmFixture.h"
#include "ingredients/Hrstoin.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "ration/RationMatrix.h"
#include "ration/RationMatrixRules.h"
#include "ration/SPDjb.h"

namespace {

// Key codes as passed to addColumn. They happen to equal the columns' positions in fill, but
// MatrixKeyColumnsOf looks columns up by code, and window tests that need them must put the same
// numbers into the data module.
constexpr qint32 Suho = 1;
constexpr qint32 Wlaga = 2;

// Builds the description that addColumn takes over. Dim is a unit number: in these tests 1 is %,
// with factor 1, and 2 is g/kg, with factor 10.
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
    // Columns and rows count from 1 in the order they are added, so dry matter is column 1,
    // moisture 2, A 3 and B 4. The tests address cells by these positions, and a new column placed
    // before the last would shift them all. Codes 10 and 11 only identify A and B.
    m.addColumn(Suho, col(1, true), QStringLiteral("СВ"));
    m.addColumn(Wlaga, col(1, true), QStringLiteral("Вл"));
    m.addColumn(10, col(2, true, 2), QStringLiteral("A"));
    m.addColumn(11, col(1, false), QStringLiteral("B"));
    auto row = std::make_unique<TIntShort>();
    // The default of 4 is a kind whose values may be edited. Kinds 1 and 2 are refused, as
    // compositeRowIsNotEdited checks.
    row->Vid = vid;
    m.addRow(40, std::move(row), QStringLiteral("Ечемик"));
    // Dry matter and moisture add up to 100, which the dry matter edit relies on when it sets one
    // from the other. Filling the cells this way leaves Changed false, so a test can tell an
    // accepted edit from a refused one.
    m.setValueAndText(1, 1, 88.0);
    m.setValueAndText(2, 1, 12.0);
    m.setValueAndText(3, 1, 10.0);
    m.setValueAndText(4, 1, 0.0);
}

// Collects what a row shows, from column 1 to the last, so that a whole row can be compared in one
// check. Together with values it tells a change of display from a change of data.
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

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Every test fills its own matrix, so none depends on the order of running.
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
        // A is divided by the dry matter share: 10 * 100 / 88 = 11.3636, shown with three
        // decimals. Dry matter itself reads 100.0, while moisture keeps its 12.0.
        QCOMPARE(texts(m), (QStringList{"100.0", "12.0", "11.364", "0.0"}));
        QCOMPARE(values(m), before);
        QVERIFY(SwitchMatrixView(m, MatrixAsFed, keys(m)));
        // From the texts shown, one decimal more than the column's precision.
        QCOMPARE(texts(m), (QStringList{"88.0", "12.0", "10.000", "0.0"}));
        // Going back works on rounded text, 11.364 * 88 / 100 = 10.00032, so the stored value has
        // to stay out of it. Otherwise each round trip would add a small error.
        QCOMPARE(values(m), before);
    }

    void zeroInNonNegativeColumnShowsEmpty()
    {
        RationMatrix m;
        fill(m);
        // A may not be negative and B may, and both now hold 0. Only A's zero is blanked, B still
        // reads 0.0.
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
        // A reads 10.00 here. If the switch recalculated this row, it would come back with three
        // decimals as 10.000, so comparing the texts also proves that the row was skipped.
        const QStringList shown = texts(m);
        QVERIFY(SwitchMatrixView(m, MatrixAsFed, keys(m)));
        QCOMPARE(texts(m), shown);
    }

    void noDryMatterColumnNoSwitch()
    {
        RationMatrix m;
        fill(m);
        const QStringList shown = texts(m);
        // No column has code 99, so there is no dry matter to convert by. The switch must report
        // failure and leave every text as it was, not convert part of the row.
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
        // A refusal returns false and changes neither unit nor value. Callers can therefore take
        // true to mean that the column was really converted.
        QVERIFY(!ChangeMatrixColumnUnit(m, 3, 1)); // the same unit
        QVERIFY(!ChangeMatrixColumnUnit(m, 3, 7)); // MJ/kg: another kind
        QCOMPARE(int(m.column(3).Dim), 1);
    }

    void refusedValues_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // The conversion to dry matter divides by this value, so 0 can't be accepted. Moisture of
        // 100 is the same case seen from the other side, since it leaves no dry matter.
        QTest::newRow("dry matter 0") << 1 << "0"
                                      << "Сухото вещество не може да е 0% !";
        QTest::newRow("moisture 100") << 2 << "100"
                                      << "Влагата не може да е 100% !";
        // An empty message means that the wording isn't compared. The test still requires that
        // exactly one message appears.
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
        // The text shown before the edit is passed along with the typed one. A refusal must leave
        // the whole row's values untouched, not just the edited cell, hence the comparison with
        // before.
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
        // The status text follows the accepted edit: the window test sees a different text, for
        // values from the database, before anything is changed.
        QCOMPARE(m.statusText(), QStringLiteral("Локално за дажбата"));
    }

    void dryMatterEditRescalesTheRowOnYes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<double>("a");
        // Dry matter goes from 88 to 44, a factor of 44 / 88 = 0.5, so on Yes A becomes 10 * 0.5 =
        // 5. On No it keeps 10.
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
        // Moisture becomes 100 - 44 = 56 whichever answer is given. The question covers only the
        // other columns.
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
        // The typed 20 is relative to dry matter, while the matrix stores as fed: 20 * 88 / 100 =
        // 17.6.
        QCOMPARE(m.value(3, 1), 20.0 * 88.0 / 100.0);
        // On this view dry matter reads 100.0 for the row whatever its real content, so its cell
        // can't be edited there.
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
        // The refusal comes before any editing starts: asking whether the cell may be edited
        // already shows the message, so the script needs its answer ready by then.
        QVERIFY(!MayEditMatrixCell(m, 3, 1, MatrixAsFed, keys(m)));
        QCOMPARE(script.texts(), QStringList{message});
    }

    // The window: the view list switches the texts shown, not the values; an
    // edit refused stays open and keeps the window from closing.
    void windowSwitchesTheViewAndEdits()
    {
        DmFixture db;
        // The window isn't given the key columns, it finds them by the data module's codes. They
        // must be set before the view is switched.
        db.dm().SuhoCode = Suho;
        db.dm().WlagaCode = Wlaga;
        RationMatrix m;
        fill(m);
        // The form works on the matrix through a pointer, so the matrix is declared first and
        // outlives it.
        TSPDjbForm form(nullptr, &m);
        form.refresh();
        auto *grid = form.findChild<StringGrid *>(QStringLiteral("SPGrid"));
        // The first display uses the column's own two decimals. After switching there and back the
        // same cell reads 10.000, with one decimal more.
        QCOMPARE(grid->cell(3, 1), QStringLiteral("10.00"));
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("Panel1"))->text(),
                 QStringLiteral("От базата данни"));
        auto *list = form.findChild<QComboBox *>(QStringLiteral("CSuhoAll"));
        QCOMPARE(list->currentText(), QStringLiteral("При естествена влажност"));
        // Index 1 is the dry matter view and index 0 as fed. Changing the index is enough to
        // rewrite the grid.
        list->setCurrentIndex(1);
        QCOMPARE(grid->cell(3, 1), QStringLiteral("11.364"));
        QCOMPARE(grid->cell(1, 1), QStringLiteral("100.0"));
        list->setCurrentIndex(0);
        QCOMPARE(grid->cell(3, 1), QStringLiteral("10.000"));
        QCOMPARE(m.value(3, 1), 10.0);

        DialogScript script;
        script.ok();
        QVERIFY(form.startEdit(3, 1));
        QVERIFY(form.EditLabel->isVisibleTo(&form));
        // The refused value leaves the same edit open, so the next finishEdit needs no new
        // startEdit. NExit stays disabled until an edit is accepted.
        QVERIFY(!form.finishEdit(QStringLiteral("-1")));
        QCOMPARE(script.texts().size(), 1);
        QVERIFY(form.editing());
        QVERIFY(!form.NExit->isEnabled());
        QVERIFY(form.finishEdit(QStringLiteral("12")));
        QVERIFY(!form.editing());
        QCOMPARE(m.value(3, 1), 12.0);
        QVERIFY(m.Changed);
        QCOMPARE(form.Panel1->text(), QStringLiteral("Локално за дажбата"));
    }

    // Dragging a row or a column moves the matrix's entry with its cells.
    void dragMovesRowsAndColumns()
    {
        RationMatrix m;
        fill(m);
        // This row is added without a TIntShort, so dragging has to cope with a row that carries
        // none.
        m.addRow(41, nullptr, QStringLiteral("Царевица"));
        m.setValueAndText(3, 2, 7.0);
        TSPDjbForm form(nullptr, &m);
        form.refresh();
        // Moves the first data row below the second. Afterwards grid row 1 and matrix row 1 must
        // both be the second entry: its code 41, its name and its 7.00 travel together.
        form.SPGrid->verticalHeader()->moveSection(1, 2);
        QCOMPARE(m.rowCode(1), 41);
        QCOMPARE(form.SPGrid->cell(0, 1), QStringLiteral("Царевица"));
        QCOMPARE(form.SPGrid->cell(3, 1), QStringLiteral("7.00"));
        // A goes from position 3 to 1 and pushes dry matter and moisture one place right.
        // Positions found earlier for the key columns no longer hold after such a move.
        form.SPGrid->horizontalHeader()->moveSection(3, 1);
        QCOMPARE(m.colCode(1), 10);
        QCOMPARE(form.SPGrid->cell(1, 0), QStringLiteral("A"));
        QCOMPARE(form.SPGrid->cell(1, 1), QStringLiteral("7.00"));
        // The fixed row and column stay where they are.
        form.SPGrid->horizontalHeader()->moveSection(0, 2);
        QCOMPARE(m.colCode(1), 10);
        QCOMPARE(form.SPGrid->horizontalHeader()->visualIndex(0), 0);
    }

    void popupDescribesTheCell()
    {
        RationMatrix m;
        fill(m, 2);
        m.column(3).Name = QStringLiteral("Протеин");
        m.column(3).IsMicro = true;
        m.column(3).Mark = -1;
        TSPDjbForm form(nullptr, &m);
        form.refresh();
        // The popup describes the current cell, so it has to be chosen first. Column comes before
        // row, as in cell().
        form.SPGrid->setCurrentCell(3, 1);
        form.SPPopupPopup();
        QCOMPARE(form.NPkzt->text(), QStringLiteral("Показател: Протеин"));
        QCOMPARE(form.NOzn->text(), QStringLiteral("Означение: A"));
        QCOMPARE(form.NDim->text(), QStringLiteral("Мярка: g/kg"));
        QCOMPARE(form.NAsFed->text(), QStringLiteral("Съдържание при естествена влажност: 10.00"));
        QCOMPARE(form.NSrvn->text(), QStringLiteral("Суровина: Ечемик"));
        QCOMPARE(form.NVid->text(), QStringLiteral("Суровина - концентрат"));
        QVERIFY(form.NMicro->isVisible());
        QVERIFY(!form.NInRation->isVisible());
        QVERIFY(!form.NPremix->isVisible());
        // Units of another kind are not offered.
        QVERIFY(form.findChild<QAction *>(QStringLiteral("P_1"))->isEnabled());
        QVERIFY(!form.findChild<QAction *>(QStringLiteral("P_7"))->isEnabled());
    }

    void localValues_data()
    {
        QTest::addColumn<int>("dialogView");
        QTest::addColumn<int>("matrixView");
        QTest::addColumn<double>("object");
        QTest::addColumn<QString>("text");
        // A typed in % (2 %), the column in g/kg (20 g/kg); 90 % dry matter.
        QTest::newRow("as fed in both") << 0 << 0 << 20.0 << "20.00";
        // The dialog's view decides how the typed number is read: 20 g/kg of dry matter is stored
        // as 20 * 90 / 100 = 18 as fed.
        QTest::newRow("dialog on dry matter") << 1 << 0 << 18.0 << "18.00";
        // The matrix's view decides only the text: 20 is stored, and 20 * 100 / 90 = 22.22 is
        // shown.
        QTest::newRow("matrix on dry matter") << 0 << 1 << 20.0 << "22.22";
        // Both conversions apply and cancel out in the text: 18 is stored and 18 * 100 / 90 =
        // 20.00 is shown.
        QTest::newRow("both on dry matter") << 1 << 1 << 18.0 << "20.00";
    }
    void localValues()
    {
        QFETCH(int, dialogView);
        QFETCH(int, matrixView);
        QFETCH(double, object);
        QFETCH(QString, text);
        RationMatrix m;
        fill(m);
        // One row for each matrix column, in the same order, so rows 0 and 1 are dry matter and
        // moisture and row 2 is A.
        QList<LocalHrStRow> rows = LocalHrStRows(m, 1);
        QCOMPARE(rows.size(), 4);
        rows[0].value = QStringLiteral("90");
        rows[1].value = QStringLiteral("10");
        rows[2].value = QStringLiteral("2");
        // The unit belongs to the typed row only. The 2 % is converted to the column's g/kg,
        // giving 20, and the column keeps its unit.
        rows[2].dim = 1;
        QVERIFY(ApplyLocalHrSt(m, 1, rows, dialogView, matrixView, keys(m), Suho, Wlaga));
        QCOMPARE(m.value(1, 1), 90.0);
        QCOMPARE(m.text(1, 1), matrixView == 1 ? QStringLiteral("100.0") : QStringLiteral("90.0"));
        QCOMPARE(m.value(2, 1), 10.0);
        // The result comes from several multiplications and divisions, so it is compared with a
        // tolerance.
        QVERIFY(qAbs(m.value(3, 1) - object) < 1e-9);
        QCOMPARE(m.text(3, 1), text);
        QVERIFY(m.Changed);
    }

    void localValuesNeedMoistureAndDryMatter()
    {
        RationMatrix m;
        fill(m);
        QList<LocalHrStRow> rows = LocalHrStRows(m, 1);
        // Takes out the moisture row. Both refusals are tried on the same matrix, so the checks at
        // the end show that neither attempt wrote anything.
        rows.removeAt(1);
        QVERIFY(!ApplyLocalHrSt(m, 1, rows, 0, 0, keys(m), Suho, Wlaga));
        rows = LocalHrStRows(m, 1);
        rows[0].value = QStringLiteral("0");
        QVERIFY(!ApplyLocalHrSt(m, 1, rows, 0, 0, keys(m), Suho, Wlaga));
        QCOMPARE(m.value(3, 1), 10.0);
        QVERIFY(!m.Changed);
    }

    void localEditThroughTheDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("left without accepting") << false;
    }
    void localEditThroughTheDialog()
    {
        QFETCH(bool, accept);
        DmFixture db;
        // The catalogue's dry matter (code 1) and moisture (code 2).
        db.add(db.dm().PokazTable, {{"PKZT_NAME", "Сухо вещество"},
                                    {"PKZT_OZN", "СВ"},
                                    {"PKZT_ORDER", 1},
                                    {"PKZT_DIM", 1},
                                    {"PKZT_PREC", 1}});
        db.add(db.dm().PokazTable, {{"PKZT_NAME", "Влага"},
                                    {"PKZT_OZN", "Вл"},
                                    {"PKZT_ORDER", 2},
                                    {"PKZT_DIM", 1},
                                    {"PKZT_PREC", 1}});
        db.dm().SuhoCode = Suho;
        db.dm().WlagaCode = Wlaga;
        RationMatrix m;
        fill(m);
        TSPDjbForm form(nullptr, &m);
        form.refresh();
        form.SPGrid->setCurrentCell(3, 1);
        DialogScript script;
        // Answers are used in the order they are queued: this one is for the warning shown before
        // the editor opens, and the No below is for the question on closing.
        script.ok();
        // Leaving with the change unsaved: the editor asks, No keeps the matrix.
        if (!accept)
            script.no();
        // Stands in for the modal loop: it gets the dialog, acts as the user and returns the
        // result. It must be in place before the action is triggered, because the whole dialog
        // runs inside that call.
        Modal::ScopedHandler handler([&](QDialog *d) {
            auto *hrst = qobject_cast<THrStoinForm *>(d);
            if (!hrst)
                return int(QDialog::Rejected);
            hrst->show();
            auto *grid = d->findChild<QTableView *>(QStringLiteral("PkztDBGrid"));
            // The row is found by the code of A, not by position, since the editor's order need
            // not be the matrix's.
            grid->model()->setData(
                grid->model()->index(hrst->Model().RowOf(10), THrStGridModel::ColValue),
                QStringLiteral("30"));
            if (accept)
                d->findChild<QAction *>(QStringLiteral("NSave"))->trigger();
            hrst->close();
            return d->result();
        });
        form.NEditHrSt->trigger();
        QStringList expected{"ВНИМАНИЕ!\nРедакцията на хранителната стойност\n"
                             "НЯМА да се отрази\nв базата данни."};
        if (!accept)
            expected << QStringLiteral("Запис на направените промени?");
        QCOMPARE(script.texts(), expected);
        // The editor's value is in A's own unit and as fed, so 30 arrives unconverted. Without
        // acceptance both the value and Changed stay as fill left them.
        QCOMPARE(m.value(3, 1), accept ? 30.0 : 10.0);
        QCOMPARE(m.Changed, accept);
        // The stored nutritive values stay as they were.
        QCOMPARE(db.count(QStringLiteral("DHrSt")), 0);
    }
};

// Supplies main with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMatrixRules)
#include "test_matrixrules.moc"
