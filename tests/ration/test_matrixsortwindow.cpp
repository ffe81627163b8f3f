// The matrix window's find panel, sort menus and print, driven by object name.

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "common/DialogScript.h"
#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "documents/WdtPrint.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "ration/RationMatrix.h"
#include "ration/SPDjb.h"

namespace {

// Columns: moisture (code 2), protein (code 10, in the ration). Rows with
// protein 2, 0, 2, 3.
void fill(RationMatrix &m)
{
    // The code and the place differ: code 2 becomes column 1 and code 10 column 2. Order is left
    // unset, which matters for the sort of the columns in sortsByMenu.
    for (qint32 code : {2, 10}) {
        auto c = std::make_unique<TNaDiPrec>();
        c->Prec = 1;
        c->Dim = 1;
        c->Name = code == 2 ? QStringLiteral("ВЛАГА") : QStringLiteral("СУРОВ ПРОТЕИН");
        c->Mark = code == 2 ? -1 : 0;
        m.addColumn(code, std::move(c), code == 2 ? QStringLiteral("ВЛ") : QStringLiteral("СП"));
    }
    const QStringList names{"Сено", "Слама", "Ечемик", "Соя"};
    // The empty text belongs to "Слама", and the two equal values to "Сено" and "Ечемик", the pair
    // that shows the reversal of equal keys.
    const QStringList protein{"2.0", "", "2.0", "3.0"};
    for (int i = 0; i < names.size(); ++i) {
        auto r = std::make_unique<TIntShort>();
        r->Order = i + 1;
        const int row = m.addRow(100 + i, std::move(r), names[i]);
        m.setText(1, row, protein[i]);
        // Both columns get the same texts, so the row order after a sort is the same whichever of
        // them stands first.
        m.setText(2, row, protein[i]);
    }
}

// Takes the names from column 0 of the grid and starts at row 1, because row 0 is the heading. It
// reads what the window displays and not the matrix behind it.
QStringList names(const StringGrid *g)
{
    QStringList n;
    for (int r = 1; r < g->rowCount(); ++r)
        n << g->cell(0, r);
    return n;
}

} // namespace

// The tests reach the menu items, the find box and the buttons by their object names, so renaming
// one of these in the form breaks them. DialogScript answers the messages and collects their
// texts.
class TestMatrixSortWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        LocaleDecimalSeparator = QLatin1Char('.');
        CalcPrecision = 6;
    }

    void sortsByMenu()
    {
        DialogScript script;
        RationMatrix m;
        fill(m);
        TSPDjbForm form(nullptr, &m);
        // The form is not shown in this test, so the grid is filled by a direct call before its
        // cells are read.
        form.refresh();
        auto *grid = form.findChild<StringGrid *>(QStringLiteral("SPGrid"));
        auto act = [&](const char *name) {
            auto *a = form.findChild<QAction *>(QString::fromLatin1(name));
            // A failed check returns from the lambda alone, before the null pointer could be used;
            // the failure is still recorded for the test.
            QVERIFY2(a, name);
            a->trigger();
        };
        // (The refusal in the dry-matter view is the model's test.)
        form.setView(0);
        act("NSortFirst");
        // Descending is the direction at the start: 3, then the equal pair reversed, then the row
        // without value. The same item chosen again puts "Сено" back in front of "Ечемик".
        QCOMPARE(names(grid), (QStringList{"Соя", "Ечемик", "Сено", "Слама"}));
        act("NSortFirst");
        QCOMPARE(names(grid), (QStringList{"Соя", "Сено", "Ечемик", "Слама"}));
        // The direction items exclude each other; choosing one toggles both.
        act("NAscending");
        QVERIFY(form.NAscending->isChecked());
        QVERIFY(!form.NDescending->isChecked());
        // Choosing the checked item again does not leave it checked but goes over to the other
        // direction. The third choice returns to ascending for the sort that follows.
        act("NAscending");
        QVERIFY(!form.NAscending->isChecked());
        QVERIFY(form.NDescending->isChecked());
        act("NAscending");
        QVERIFY(form.NAscending->isChecked());
        QVERIFY(!form.NDescending->isChecked());
        act("NSortFirst");
        // The sort starts from the order the last one left, with "Сено" before "Ечемик", so the
        // equal pair is reversed once more.
        QCOMPARE(names(grid), (QStringList{"Слама", "Ечемик", "Сено", "Соя"}));
        act("NSortOrder");
        QCOMPARE(names(grid), (QStringList{"Сено", "Слама", "Ечемик", "Соя"}));
        act("NPkztInRation");
        // The protein has mark 0 and the moisture -1, so the protein moves into the first column.
        QCOMPARE(grid->cell(1, 0), QStringLiteral("СП"));
        act("NPkztOrder");
        QCOMPARE(grid->cell(1, 0), QStringLiteral("СП")); // Order 0: not numbered, stays
        QCOMPARE(script.texts(), QStringList());
    }

    void findPanel()
    {
        DialogScript script;
        RationMatrix m;
        fill(m);
        TSPDjbForm form(nullptr, &m);
        form.refresh();
        auto *find = form.findChild<QComboBox *>(QStringLiteral("CFind"));
        auto *srvn = form.findChild<QPushButton *>(QStringLiteral("BFindSrvn"));
        auto *pkzt = form.findChild<QPushButton *>(QStringLiteral("BFindPkzt"));
        QVERIFY(find && srvn && pkzt);
        form.SPGrid->setCurrentCell(1, 1);
        // Three names contain this letter, in rows 1, 2 and 4. From row 1 the clicks go to 2, then
        // to 4, and then wrap round to 1.
        find->setEditText(QStringLiteral("с"));
        srvn->click();
        QCOMPARE(form.SPGrid->currentIndex().row(), 2);
        srvn->click();
        QCOMPARE(form.SPGrid->currentIndex().row(), 4);
        srvn->click();
        QCOMPARE(form.SPGrid->currentIndex().row(), 1);
        find->setEditText(QStringLiteral("протеин"));
        pkzt->click();
        QCOMPARE(form.SPGrid->currentIndex().column(), 2);
        find->setEditText(QStringLiteral("С"));
        srvn->click(); // already in the history, ignoring case
        // The history holds "с" and "протеин". The capital letter finds its small form there and
        // adds no third entry.
        QCOMPARE(find->count(), 2);
        find->setEditText(QStringLiteral("мляко"));
        // The answer has to be ready before the click, because the message opens while the click
        // is still being handled.
        script.ok();
        srvn->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Текстът мляко липсва!")});
    }

    void printsTheRationsIndicators()
    {
        DialogScript script;
        RationMatrix m;
        fill(m);
        TSPDjbForm form(nullptr, &m);
        form.DjbName = QStringLiteral("Зимна");
        form.DjbDate = QDate(2004, 3, 5);
        form.setToolTip(QStringLiteral("Говеда / Крави"));
        form.refresh();
        // Counts the print forms that appeared. The checks sit inside the handler, so without this
        // number the test would also pass if no form ever opened.
        int shown = 0;
        Modal::ScopedHandler handler([&](QDialog *d) {
            auto *p = qobject_cast<TWidthPrintForm *>(d);
            if (!p)
                return int(QDialog::Rejected);
            ++shown;
            const StringGrid &g = *p->FirstGrid;
            // names and the protein column only; its empty and zero values empty
            [&] {
                // A failed QCOMPARE leaves its function with a plain return, which a lambda that
                // returns int does not allow. The checks therefore stand in an inner lambda
                // without result, called at once.
                QCOMPARE(g.colCount(), 2);
                QCOMPARE(g.cell(1, 0), QStringLiteral("СП"));
                // Rows 0 and 1 are the designation and the measure, so "Слама", the second
                // ingredient, is in row 3.
                QCOMPARE(g.cell(0, 3), QStringLiteral("Слама"));
                QCOMPARE(g.cell(1, 3), QString());
                QCOMPARE(g.cell(1, 2), QStringLiteral("2.0"));
                QCOMPARE(p->Title, QStringLiteral("СУРОВИНИ - ХРАНИТЕЛНА СТОЙНОСТ"));
                // The name, the tooltip and the date set on the form above come back here as lines
                // of the heading; the last line names the view.
                QCOMPARE(p->TextBlock[0],
                         (QStringList{"в дажба Зимна", "за Говеда / Крави", "от дата 05 март 2004",
                                      "При естествена влажност"}));
            }();
            return int(QDialog::Rejected);
        });
        // The offscreen page may be narrower than the table: its notice is
        // answered and not part of this test.
        script.ok();
        form.findChild<QAction *>(QStringLiteral("NPrintPreview"))->trigger();
        QCOMPARE(shown, 1);
        // Reading the texts also takes them out of the script. They are not compared, because
        // whether a notice came depends on the page.
        script.texts();
    }
};

// The form and its grid are widgets and need the full application object, unlike the tests of the
// bare matrix.
QTEST_MAIN(TestMatrixSortWindow)
#include "test_matrixsortwindow.moc"
