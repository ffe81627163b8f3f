// The navigators of the term editor in the nutritive-value editor of one
// ingredient, opened as the user opens them: "Хранителна стойност" on an
// ingredient of the main window's tree (modal), then a double click on the
// "Зависимост" of a value. The candidates' navigator only moves through the
// list; the terms' navigator moves, opens a coefficient for typing and posts
// or cancels it through the editor's rules; a typed coefficient is taken
// before any navigator of the window acts.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/ModalForm.h"
#include "common/RationWindowSteps.h"
#include "core/DMu.h"
#include "core/RealUtil.h"
#include "ingredients/Hrstoin.h"
#include "platform/db/Session.h"
#include "platform/ui/DBNavigator.h"
#include "ration/MainDjb.h"

namespace {

using B = DBNavigator::Button;

template <class W> W *child(QObject *w, const char *name)
{
    W *c = w->findChild<W *>(QLatin1String(name));
    if (!c)
        qFatal("no %s", name);
    return c;
}

// "Фуражи" > "Ечемик" with its own formula of nitrogen, N = 0.16*СП + 0.1*СМ;
// СВ, P and Ca are the candidates of that formula.
struct Barley {
    MainWindowFixture f;
    std::unique_ptr<TDAJBIFORM> w;
    Barley()
    {
        LocaleDecimalSeparator = QLatin1Char('.');
        f.addSrvn(1, 0, QStringLiteral("Фуражи"), false, 1);
        f.addSrvn(2, 1, QStringLiteral("Ечемик"), true, 1, 0, 4);
        f.exec(QStringLiteral(
            "INSERT INTO DPkzt (\"PKZT_CODE ID\", PKZT_ORDER, PKZT_NAME, PKZT_OZN, PKZT_DIM, "
            "PKZT_PREC) VALUES (1, 1, 'ВЛАГА', 'ВЛ', 1, 1), (2, 2, 'СУХО ВЕЩЕСТВО', 'СВ', 1, 1), "
            "(3, 3, 'СУРОВ ПРОТЕИН', 'СП', 1, 2), (4, 4, 'АЗОТ', 'N', 1, 3), "
            "(5, 5, 'МАЗНИНИ', 'СМ', 1, 2), (6, 6, 'ФОСФОР', 'P', 1, 2), "
            "(7, 7, 'КАЛЦИЙ', 'Ca', 1, 2)"));
        f.exec(QStringLiteral("INSERT INTO DHrSt (HRST_SRVN, HRST_PKZT, HRST_ORDER, HRST_STOIN, "
                              "HRST_DIM, HRST_PREC) VALUES (2, 1, 1, 12, 1, 1), "
                              "(2, 2, 2, 88, 1, 1), (2, 3, 3, 10, 1, 2), (2, 4, 4, 2.6, 1, 3), "
                              "(2, 5, 5, 10, 1, 2)"));
        f.exec(QStringLiteral("INSERT INTO DSDPND (SDPND_SCODE, SDPND_ORDER, SDPND_DCODE, "
                              "SDPND_OCODE, SDPND_DDIM, SDPND_ODIM, SDPND_KOEF) VALUES "
                              "(2, 1, 4, 3, 1, 1, 0.16), (2, 2, 4, 5, 1, 1, 0.1)"));
        w.reset(f.openWindow());
    }
    // The editor of "Ечемик" through the tree's command, the term editor of
    // nitrogen opened by a double click on its "Зависимост"; then the case.
    bool run(const std::function<void(THrStoinForm *)> &inside)
    {
        if (!ShowActive(w.get()))
            return false;
        w->SrvnTree->setCurrentItem(FindTreeNode(w->SrvnTree, QStringLiteral("Ечемик")));
        return RunInModalForm<THrStoinForm>(
            [this] { w->item(QStringLiteral("NHrSt"))->trigger(); },
            [&inside](THrStoinForm *form) {
                auto *grid = child<QTableView>(form, "PkztDBGrid");
                const QModelIndex dpnd = grid->model()->index(form->Model().RowOf(4),
                                                              THrStGridModel::ColDpnd);
                const QPoint at = grid->visualRect(dpnd).center();
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
                QTRY_VERIFY(child<QWidget>(form, "DpndPanel")->isVisible());
                inside(form);
            });
    }
};

QString catalogueRows()
{
    db::Statement q(DM->database().get(),
                    QStringLiteral("SELECT \"PKZT_CODE ID\", PKZT_ORDER, PKZT_NAME, PKZT_OZN "
                                   "FROM DPkzt ORDER BY \"PKZT_CODE ID\""));
    QStringList rows;
    while (q.step())
        rows << QStringLiteral("%1:%2:%3:%4")
                    .arg(q.int64(0))
                    .arg(q.int64(1))
                    .arg(q.value(2).toString(), q.value(3).toString());
    return rows.join(u';');
}

// The stored own terms of nitrogen, "determinant:coefficient" in order.
QStringList storedTerms()
{
    db::Statement q(DM->database().get(),
                    QStringLiteral("SELECT SDPND_OCODE, SDPND_KOEF FROM DSDPND WHERE "
                                   "SDPND_SCODE = 2 AND SDPND_DCODE = 4 ORDER BY SDPND_ORDER"));
    QStringList rows;
    while (q.step())
        rows << QStringLiteral("%1:%2").arg(q.int64(0)).arg(q.value(1).toString());
    return rows;
}

QList<B> shownButtons(const DBNavigator *n)
{
    QList<B> shown;
    for (int b = 0; b < DBNavigator::ButtonCount; ++b)
        if (n->isButtonVisible(B(b)))
            shown << B(b);
    return shown;
}

bool anyLive(const DBNavigator *n)
{
    for (int b = 0; b < DBNavigator::ButtonCount; ++b) {
        const QToolButton *t = n->button(B(b));
        if (n->isVisible() && n->isEnabled() && t->isVisible() && t->isEnabled())
            return true;
    }
    return false;
}

void press(DBNavigator *n, B b)
{
    QTest::mouseClick(n->button(b), Qt::LeftButton);
}

// The coefficient editor open in the term grid, with its text typed.
QLineEdit *typeKoef(THrStoinForm *form, const QString &text)
{
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!editor || !form->TermKoefEditOpen())
        return nullptr;
    editor->selectAll();
    QTest::keyClicks(editor, text);
    return editor;
}

double koefAt(THrStoinForm *form, int i)
{
    const auto &k = form->DpndEditor().Work().at(i).Koef;
    return k ? *k : -1.0;
}

} // namespace

class TestHrStDpndNavigators : public QObject {
    Q_OBJECT

private slots:
    // The candidates' navigator shows first, prior, next and last and moves
    // the list; no button of it, shown or not, changes the terms, the list
    // or the catalogue.
    void candidateNavigatorOnlyMoves_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("insert") << int(B::Insert);
        QTest::newRow("delete") << int(B::Delete);
        QTest::newRow("edit") << int(B::Edit);
        QTest::newRow("post") << int(B::Post);
        QTest::newRow("cancel") << int(B::Cancel);
        QTest::newRow("refresh") << int(B::Refresh);
    }
    void candidateNavigatorOnlyMoves()
    {
        QFETCH(int, button);
        Barley c;
        DialogScript script;
        const QString before = catalogueRows();
        QList<B> shown;
        int rows = -1, last = -1, first = -1, next = -1, rowsAfter = -1, terms = -1;
        QVERIFY(c.run([&](THrStoinForm *form) {
            DBNavigator *n = form->PListDBNavi;
            QVERIFY(n);
            shown = shownButtons(n);
            QTableWidget *list = form->PListDBGrid;
            rows = list->rowCount();
            press(n, B::Last);
            last = list->currentRow();
            press(n, B::First);
            first = list->currentRow();
            press(n, B::Next);
            next = list->currentRow();
            n->click(B(button));
            rowsAfter = list->rowCount();
            terms = int(form->DpndEditor().Work().size());
            QVERIFY(!form->TermKoefEditOpen());
            child<QPushButton>(form, "BCancel")->click();
            script.no();
            child<QAction>(form, "NExit")->trigger();
        }));
        QCOMPARE(shown, (QList<B>{B::First, B::Prior, B::Next, B::Last}));
        QCOMPARE(rows, 3);
        QCOMPARE(last, 2);
        QCOMPARE(first, 0);
        QCOMPARE(next, 1);
        QCOMPARE(rowsAfter, 3);
        QCOMPARE(terms, 2);
        QCOMPARE(catalogueRows(), before);
        QCOMPARE(storedTerms(), (QStringList{QStringLiteral("3:0.16"), QStringLiteral("5:0.1")}));
    }

    // The terms' navigator: its buttons; a coefficient typed after its
    // "edit" is taken when the candidates' navigator is pressed and when
    // its own "next" moves; "cancel" drops one; "post" posts one; a text
    // that is no number is refused with the rules' message and stays in its
    // editor; its delete asks as the popup does; what it posted is what the
    // ingredient stores.
    void termNavigatorEditsThroughTheEditor()
    {
        Barley c;
        DialogScript script;
        QList<B> shown;
        double takenByList = 0, cancelled = 0, posted = 0, afterRefusal = 0;
        int listRow = -1, termRow = -1, termsAfterDelete = -1;
        bool refusedKept = false;
        QString refusedText;
        QStringList formulas, messages;
        QVERIFY(c.run([&](THrStoinForm *form) {
            DBNavigator *n = form->DpndDBNavi;
            QVERIFY(n);
            shown = shownButtons(n);
            QTableWidget *terms = form->DpndDBGrid;
            terms->setCurrentCell(0, 2);
            // 0.2 typed for СП; the candidates' navigator takes it first.
            press(n, B::Edit);
            QVERIFY(typeKoef(form, QStringLiteral("0.2")));
            press(form->PListDBNavi, B::Next);
            QTRY_VERIFY(!form->TermKoefEditOpen());
            takenByList = koefAt(form, 0);
            listRow = form->PListDBGrid->currentRow();
            // 0.25 typed for СП again is taken by "next", which moves to СМ.
            press(n, B::Edit);
            QVERIFY(typeKoef(form, QStringLiteral("0.25")));
            press(n, B::Next);
            QTRY_VERIFY(!form->TermKoefEditOpen());
            termRow = terms->currentRow();
            formulas << form->LForm->text();
            // 0.4 typed and cancelled; 0.5 posted.
            press(n, B::Edit);
            QVERIFY(typeKoef(form, QStringLiteral("0.4")));
            press(n, B::Cancel);
            QTRY_VERIFY(!form->TermKoefEditOpen());
            cancelled = koefAt(form, terms->currentRow());
            press(n, B::Edit);
            QVERIFY(typeKoef(form, QStringLiteral("0.5")));
            press(n, B::Post);
            QTRY_VERIFY(!form->TermKoefEditOpen());
            posted = koefAt(form, terms->currentRow());
            formulas << form->LForm->text();
            // A text that is no number: refused, kept for correction.
            press(n, B::Edit);
            QVERIFY(typeKoef(form, QStringLiteral("x1")));
            script.ok();
            press(n, B::Post);
            messages = script.texts();
            refusedKept = form->TermKoefEditOpen();
            if (auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                refusedText = line->text();
            press(n, B::Cancel);
            QTRY_VERIFY(!form->TermKoefEditOpen());
            afterRefusal = koefAt(form, terms->currentRow());
            // The navigator's delete: the popup's question; СМ offered again.
            script.yes();
            n->click(B::Delete);
            messages << script.texts();
            termsAfterDelete = terms->rowCount();
            formulas << form->LForm->text();
            child<QPushButton>(form, "BSave")->click();
            auto *update = child<QPushButton>(form, "UpdateSave");
            if (update->isVisible())
                update->click();
            script.yes();
            child<QAction>(form, "NExit")->trigger();
        }));
        QCOMPARE(shown, (QList<B>{B::First, B::Prior, B::Next, B::Last, B::Edit, B::Post,
                                  B::Cancel}));
        QCOMPARE(takenByList, 0.2);
        QCOMPARE(listRow, 1);
        QCOMPARE(termRow, 1);
        QCOMPARE(cancelled, 0.1);
        QCOMPARE(posted, 0.5);
        QVERIFY(refusedKept);
        QCOMPARE(refusedText, QStringLiteral("x1"));
        QCOMPARE(afterRefusal, 0.5);
        QCOMPARE(messages, (QStringList{QStringLiteral("Неправилно въведено реално число"),
                                        QStringLiteral("Изтриване на\nМАЗНИНИ\nот определящите "
                                                       "показатели?")}));
        QCOMPARE(termsAfterDelete, 1);
        QCOMPARE(formulas, (QStringList{QStringLiteral("0.25*СП+0.1*СМ"),
                                        QStringLiteral("0.25*СП+0.5*СМ"),
                                        QStringLiteral("0.25*СП")}));
        QCOMPARE(storedTerms(), QStringList{QStringLiteral("3:0.25")});
    }

    // While the term editor is open the value navigator is not live; while a
    // term is marked for moving the candidate list is disabled: its navigator
    // is not live, and the terms' navigator opens no coefficient.
    void navigatorsOfDisabledGridsAreNotLive()
    {
        Barley c;
        DialogScript script;
        bool liveWhileMarked = true, typingWhileMarked = true, liveAfter = false;
        bool valuesLive = true, valuesLiveAfter = false;
        QVERIFY(c.run([&](THrStoinForm *form) {
            // The value grid is disabled while the term editor is open: its
            // navigator does not move the value row under the editor.
            QVERIFY(!child<QTableView>(form, "PkztDBGrid")->isEnabled());
            valuesLive = anyLive(form->HranDBNavigator);
            QTableWidget *terms = form->DpndDBGrid;
            terms->setFocus();
            terms->setCurrentCell(0, 0);
            QTest::keyClick(terms, Qt::Key_R, Qt::ControlModifier);
            QCOMPARE(form->DpndEditor().CutTermCode, 3);
            liveWhileMarked = anyLive(form->PListDBNavi);
            form->DpndDBNavi->click(B::Edit);
            typingWhileMarked = form->TermKoefEditOpen();
            QTest::keyClick(terms, Qt::Key_Escape);
            liveAfter = anyLive(form->PListDBNavi);
            child<QPushButton>(form, "BCancel")->click();
            valuesLiveAfter = anyLive(form->HranDBNavigator);
            script.no();
            child<QAction>(form, "NExit")->trigger();
        }));
        QVERIFY(!valuesLive);
        QVERIFY(valuesLiveAfter);
        QVERIFY(!liveWhileMarked);
        QVERIFY(!typingWhileMarked);
        QVERIFY(liveAfter);
    }
};

QTEST_MAIN(TestHrStDpndNavigators)
#include "test_hrstdpndnavigators.moc"
