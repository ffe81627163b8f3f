// The matrix window as the user meets it on a real display: the sort items
// that its rows and columns allow, its minimum sizes, and the find panel
// that rests while a cell is edited, however the edit ends.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/ModalForm.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "platform/ui/StringGrid.h"
#include "ration/MainDjb.h"
#include "ration/RationMatrix.h"
#include "ration/SPDjb.h"

namespace {

// cols indicators (1 decimal) and rows ingredients; cell (c, r) holds c + r.
void fill(RationMatrix &m, int cols, int rows)
{
    for (int c = 1; c <= cols; ++c) {
        auto col = std::make_unique<TNaDiPrec>();
        col->Prec = 1;
        col->Dim = 1;
        col->Name = QStringLiteral("Показател ") + QString::number(c);
        m.addColumn(10 + c, std::move(col), QStringLiteral("P") + QString::number(c));
    }
    for (int r = 1; r <= rows; ++r) {
        auto row = std::make_unique<TIntShort>();
        row->Vid = 4;
        row->Order = r;
        const int at = m.addRow(100 + r, std::move(row), QStringLiteral("Суровина ") +
                                                             QString::number(r));
        for (int c = 1; c <= cols; ++c)
            m.setValueAndText(c, at, c + r);
    }
}

QLineEdit *cellEditor(StringGrid *grid)
{
    auto *e = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return e && grid->isAncestorOf(e) ? e : nullptr;
}

// A double click on the cell as a user gives it: a click, then the second
// press that the display reports as a double click.
void doubleClick(StringGrid *grid, int col, int row)
{
    const QPoint at = grid->visualRect(grid->model()->index(row, col)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// The find panel's controls, the warning label aside.
QList<QWidget *> findControls(TSPDjbForm &form)
{
    QList<QWidget *> controls;
    for (QWidget *w : form.findChild<QFrame *>(QStringLiteral("FindPanel"))->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w != form.EditLabel)
            controls << w;
    return controls;
}

bool findPanelEnabled(TSPDjbForm &form)
{
    for (QWidget *w : findControls(form))
        if (!w->isEnabled())
            return false;
    return true;
}

bool findPanelDisabled(TSPDjbForm &form)
{
    for (QWidget *w : findControls(form))
        if (w->isEnabled())
            return false;
    return true;
}

enum class End { Enter, Esc, OtherCell, Close };

} // namespace

Q_DECLARE_METATYPE(End)

class TestMatrixWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        LocaleDecimalSeparator = QLatin1Char('.');
        CalcPrecision = 6;
    }

    // The sorts by value are shown only with a value to sort by; each sort
    // acts only with two rows (columns) to put in order.
    void sortItemsOnShow_data()
    {
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("byValueShown");
        QTest::addColumn<bool>("rowSorts");
        QTest::addColumn<bool>("colSorts");
        QTest::newRow("no ingredient") << 2 << 0 << false << false << true;
        QTest::newRow("no indicator") << 0 << 2 << false << true << false;
        QTest::newRow("one of each") << 1 << 1 << true << false << false;
        QTest::newRow("two rows, one column") << 1 << 2 << true << true << false;
        QTest::newRow("two of each") << 2 << 2 << true << true << true;
    }
    void sortItemsOnShow()
    {
        QFETCH(int, cols);
        QFETCH(int, rows);
        QFETCH(bool, byValueShown);
        QFETCH(bool, rowSorts);
        QFETCH(bool, colSorts);
        RationMatrix m;
        fill(m, cols, rows);
        TSPDjbForm form(nullptr, &m);
        form.NPkztInRation->setText(QStringLiteral("x"));
        QVERIFY(ShowActive(&form));
        QCOMPARE(form.NSortFirst->isVisible(), byValueShown);
        QCOMPARE(form.NSortTwo->isVisible(), byValueShown);
        QVERIFY(form.NSortOrder->isVisible());
        // (A hidden item is a disabled one.)
        for (QAction *a : {form.NSortFirst, form.NSortTwo, form.NSortOrder})
            if (a->isVisible())
                QCOMPARE(a->isEnabled(), rowSorts);
        for (QAction *a : {form.NPkztOrder, form.NPkztInRation})
            QCOMPARE(a->isEnabled(), colSorts);
        QCOMPARE(form.NPkztInRation->text(), QStringLiteral("В дажбата"));
        // A disabled sort does nothing when chosen.
        if (!rowSorts && rows == 1) {
            form.NSortOrder->trigger();
            QCOMPARE(form.SPGrid->cell(0, 1), QStringLiteral("Суровина 1"));
        }
    }

    // Five rows of the grid, the window that much and twice the find panel
    // higher, the grid as wide as the names and two indicators.
    void minimumSizes_data()
    {
        QTest::addColumn<int>("cols");
        QTest::newRow("four indicators") << 4;
        QTest::newRow("one indicator") << 1;
    }
    void minimumSizes()
    {
        QFETCH(int, cols);
        RationMatrix m;
        fill(m, cols, 3);
        TSPDjbForm form(nullptr, &m);
        QVERIFY(ShowActive(&form));
        StringGrid *g = form.SPGrid;
        QVERIFY(g->defaultRowHeight() > 0);
        QCOMPARE(g->minimumHeight(), 5 * g->defaultRowHeight());
        QCOMPARE(form.minimumHeight(), g->minimumHeight() + 2 * form.findChild<QFrame *>(QStringLiteral("FindPanel"))->height());
        int width = 6 * g->gridLineWidth();
        for (int c = 0; c <= 2 && c < g->colCount(); ++c)
            width += g->colWidth(c);
        QCOMPARE(g->minimumWidth(), width);
        QVERIFY(g->colWidth(0) >= QFontMetrics(g->font()).horizontalAdvance(g->cell(0, 1)));
    }

    // A double click starts the edit of a cell: the find panel rests with
    // the menus until the value is taken or the edit is cancelled; the close
    // of the window is refused meanwhile and keeps the edit.
    void findPanelRestsWhileEditing_data()
    {
        QTest::addColumn<End>("end");
        QTest::newRow("Enter") << End::Enter;
        QTest::newRow("Esc") << End::Esc;
        QTest::newRow("click on another cell") << End::OtherCell;
        QTest::newRow("the window's close") << End::Close;
    }
    void findPanelRestsWhileEditing()
    {
        QFETCH(End, end);
        DialogScript script;
        RationMatrix m;
        fill(m, 2, 2);
        TSPDjbForm form(nullptr, &m);
        QVERIFY(ShowActive(&form));
        StringGrid *g = form.SPGrid;
        QVERIFY(findPanelEnabled(form));
        doubleClick(g, 1, 1);
        QLineEdit *editor = cellEditor(g);
        QVERIFY(editor);
        QVERIFY(form.editing());
        QVERIFY(findPanelDisabled(form));
        QVERIFY(form.EditLabel->isVisible());
        QVERIFY(form.EditLabel->isEnabled());
        QVERIFY(!form.NExit->isEnabled());
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("7.5"));
        switch (end) {
        case End::Enter:
            QTest::keyClick(editor, Qt::Key_Return);
            break;
        case End::Esc:
            QTest::keyClick(editor, Qt::Key_Escape);
            break;
        case End::OtherCell:
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                              g->visualRect(g->model()->index(2, 2)).center());
            break;
        case End::Close:
            form.close();
            QTest::qWait(20);
            QVERIFY(form.isVisible());
            QVERIFY(form.editing());
            QVERIFY(findPanelDisabled(form));
            QCOMPARE(cellEditor(g), editor);
            QCOMPARE(editor->text(), QStringLiteral("7.5"));
            QTest::keyClick(editor, Qt::Key_Return);
            break;
        }
        QTest::qWait(20);
        QVERIFY(!form.editing());
        QVERIFY(!cellEditor(g));
        QVERIFY(findPanelEnabled(form));
        QVERIFY(!form.EditLabel->isVisible());
        QVERIFY(form.NExit->isEnabled());
        QCOMPARE(m.value(1, 1), end == End::Esc ? 2.0 : 7.5);
        QCOMPARE(g->cell(1, 1), end == End::Esc ? QStringLiteral("2.0") : QStringLiteral("7.5"));
        QCOMPARE(script.texts(), QStringList());
        // The panel works again: the find moves to the second ingredient.
        form.CFind->setEditText(QStringLiteral("2"));
        g->setCurrentCell(1, 1);
        QTest::mouseClick(form.BFindSrvn, Qt::LeftButton);
        QCOMPARE(g->currentIndex().row(), 2);
    }

    // The window, opened by "Хранителна стойност" of an open ration, keeps
    // to 80 % of the screen when a cell edit starts and shows its warning:
    // the find panel does not push it wider or higher.
    void editKeepsTheWindowOnTheScreen()
    {
        // A screen font of the setup that the window takes when shown, large
        // enough that the warning does not fit beside the find controls.
        const TFontRec keep = ScreenFont;
        const auto restore = qScopeGuard([keep] { ScreenFont = keep; });
        ScreenFont.Size = 13;
        MainWindowFixture f;
        TDAJBIFORM *w = OpenOnCowsWithCorn(f);
        QVERIFY(ShowActive(w));
        {
            DialogScript quiet;
            OpenNewFullRation(w);
        }
        QVERIFY(w->rationViewShown());
        w->SrvnTree->setCurrentItem(FindTreeNode(w->SrvnTree, QStringLiteral("Царевица")));
        w->item(QStringLiteral("NInDjb"))->trigger();
        bool edited = false;
        const bool ran = RunInModalForm<TSPDjbForm>(
            [w] { w->item(QStringLiteral("NDjbHrSt"))->trigger(); },
            [&](TSPDjbForm *form) {
                const QRect screen = form->screen()->geometry();
                const QSize most(qRound(0.8 * screen.width()), qRound(0.8 * screen.height()));
                QVERIFY(form->width() <= most.width() && form->height() <= most.height());
                doubleClick(form->SPGrid, 1, 1);
                QTRY_VERIFY(cellEditor(form->SPGrid));
                QVERIFY(form->EditLabel->isVisible());
                // The layout the warning asks for is done.
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
                QVERIFY2(form->width() <= most.width() && form->height() <= most.height(),
                         qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                        .arg(form->width())
                                        .arg(form->height())
                                        .arg(screen.width())
                                        .arg(screen.height())));
                QTest::keyClick(cellEditor(form->SPGrid), Qt::Key_Escape);
                QTRY_VERIFY(!form->editing());
                edited = true;
            });
        QVERIFY(ran);
        QVERIFY(edited);
        delete w;
    }

    // A refused value keeps the edit, and with it the resting find panel,
    // until a value is taken.
    void refusedValueKeepsThePanelResting()
    {
        DialogScript script;
        script.ok();
        RationMatrix m;
        fill(m, 2, 2);
        m.column(1).NonNeg = true;
        TSPDjbForm form(nullptr, &m);
        QVERIFY(ShowActive(&form));
        StringGrid *g = form.SPGrid;
        doubleClick(g, 1, 1);
        QLineEdit *editor = cellEditor(g);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("-1"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(20);
        QCOMPARE(script.texts().size(), 1);
        QVERIFY(form.editing());
        QVERIFY(findPanelDisabled(form));
        editor = cellEditor(g);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("4"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(20);
        QVERIFY(!form.editing());
        QVERIFY(findPanelEnabled(form));
        QCOMPARE(m.value(1, 1), 4.0);
    }
};

QTEST_MAIN(TestMatrixWindow)
#include "test_matrixwindow.moc"
