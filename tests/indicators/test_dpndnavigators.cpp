// The navigators of the indicator catalogue's dependency editor, with the
// catalogue opened as the user opens it ("Показатели" of the main window,
// modal) and the editor opened by a double click on "Зависимост". The
// candidates' navigator only moves through the catalogue; the terms'
// navigator moves, opens a coefficient for typing and posts or cancels it
// through the editor's rules, a typed coefficient taken before it moves.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/ModalForm.h"
#include "core/DMu.h"
#include "core/RealUtil.h"
#include "indicators/PkztDpnd.h"
#include "indicators/PkztNew.h"
#include "platform/db/Session.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "ration/MainDjb.h"

namespace {

using B = DBNavigator::Button;

// Six indicators; "МАЗНИНИ" = 2*СП + 3*P in the catalogue.
struct Catalogue {
    MainWindowFixture f;
    std::unique_ptr<TDAJBIFORM> w;
    Catalogue()
    {
        LocaleDecimalSeparator = QLatin1Char('.');
        f.addSrvn(1, 0, QStringLiteral("Фуражи"), false, 1);
        f.exec(QStringLiteral(
            "INSERT INTO DPkzt (\"PKZT_CODE ID\", PKZT_ORDER, PKZT_NAME, PKZT_OZN, PKZT_DIM, "
            "PKZT_DDIM, PKZT_PREC) VALUES (1, 1, 'ВЛАГА', 'ВЛ', 1, 1, 1), "
            "(2, 2, 'СУХО ВЕЩЕСТВО', 'СВ', 1, 1, 1), (3, 3, 'ПРОТЕИН', 'СП', 1, 1, 2), "
            "(4, 4, 'МАЗНИНИ', 'СМ', 1, 1, 2), (5, 5, 'ФОСФОР', 'P', 1, 1, 2), "
            "(6, 6, 'КАЛЦИЙ', 'Ca', 1, 1, 2)"));
        f.exec(QStringLiteral("INSERT INTO DPDPND (PDPND_DCODE, PDPND_OCODE, PDPND_ORDER, "
                              "PDPND_DDIM, PDPND_ODIM, PDPND_KOEF) VALUES (4, 3, 1, 1, 1, 2), "
                              "(4, 5, 2, 1, 1, 3)"));
        w.reset(f.openWindow());
    }
    bool run(const std::function<void(TGreenPokazForm *)> &inside)
    {
        ShowActive(w.get());
        return RunInModalForm<TGreenPokazForm>(
            [this] { w->item(QStringLiteral("NDBPkzt"))->trigger(); }, inside);
    }
};

// The catalogue as stored, one text.
QString catalogueRows()
{
    db::Statement q(DM->database().get(),
                    QStringLiteral("SELECT \"PKZT_CODE ID\", PKZT_ORDER, PKZT_NAME, PKZT_OZN, "
                                   "PKZT_DIM FROM DPkzt ORDER BY \"PKZT_CODE ID\""));
    QStringList rows;
    while (q.step())
        rows << QStringLiteral("%1:%2:%3:%4:%5")
                    .arg(q.int64(0))
                    .arg(q.int64(1))
                    .arg(q.value(2).toString(), q.value(3).toString())
                    .arg(q.int64(4));
    return rows.join(u';');
}

// The stored terms of an indicator, "determinant:coefficient" in order.
QStringList storedTerms(qint32 dcode)
{
    db::Statement q(DM->database().get(),
                    QStringLiteral("SELECT PDPND_OCODE, PDPND_KOEF FROM DPDPND WHERE "
                                   "PDPND_DCODE = ? ORDER BY PDPND_ORDER"));
    q.bind(1, dcode);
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

// A button the user could press: shown, enabled, its navigator enabled.
bool live(const DBNavigator *n, B b)
{
    const QToolButton *t = n->button(b);
    return n->isVisible() && n->isEnabled() && t->isVisible() && t->isEnabled();
}

bool anyLive(const DBNavigator *n)
{
    for (int b = 0; b < DBNavigator::ButtonCount; ++b)
        if (live(n, B(b)))
            return true;
    return false;
}

void press(DBNavigator *n, B b)
{
    QTest::mouseClick(n->button(b), Qt::LeftButton);
}

// A double click on a cell, as the user gives it.
void doubleClick(DBGrid *grid, int row, const char *field)
{
    const QModelIndex i =
        grid->model()->index(row, grid->columnIndex(QString::fromLatin1(field)));
    const QPoint at = grid->visualRect(i).center();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// The editor open on "МАЗНИНИ".
void openEditor(TGreenPokazForm *form)
{
    doubleClick(form->PkztDBGrid, 3, "PKZT_CalcDPND");
    QTRY_VERIFY(form->DpndPanel->isVisible());
}

// Types a coefficient into the open cell editor of the term grid.
QLineEdit *typeKoef(TGreenPokazForm *form, const QString &text)
{
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!editor || !form->DpndDBGrid->isCellEditing())
        return nullptr;
    editor->selectAll();
    QTest::keyClicks(editor, text);
    return editor;
}

QVariant koefAt(TGreenPokazForm *form, int row)
{
    db::Table &t = form->DpndEditor().DpndTable();
    const int k = t.field(QStringLiteral("DPND_KOEF")).index();
    return t.rowAt(row).value(k);
}

} // namespace

class TestDpndNavigators : public QObject {
    Q_OBJECT

private slots:
    // The candidates' navigator shows first, prior, next and last and moves
    // the list; no button of it, shown or not, changes the catalogue.
    void candidateNavigatorOnlyMoves_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("insert") << int(B::Insert);
        QTest::newRow("delete") << int(B::Delete);
        QTest::newRow("edit") << int(B::Edit);
        QTest::newRow("refresh") << int(B::Refresh);
    }
    void candidateNavigatorOnlyMoves()
    {
        QFETCH(int, button);
        Catalogue c;
        DialogScript script;
        const QString before = catalogueRows();
        QList<B> shown;
        int last = -1, first = -1, rows = -1, rowsAfter = -1;
        QString after;
        bool browse = false;
        QVERIFY(c.run([&](TGreenPokazForm *form) {
            openEditor(form);
            DBNavigator *n = form->DListDBNavi;
            QVERIFY(n);
            shown = shownButtons(n);
            db::Table &cand = form->Catalog().Candidates();
            rows = cand.recordCount();
            press(n, B::Last);
            last = form->DListDBGrid->currentIndex().row();
            press(n, B::First);
            first = form->DListDBGrid->currentIndex().row();
            press(n, B::Next);
            n->click(B(button));
            browse = cand.state() == db::Table::State::Browse;
            rowsAfter = cand.recordCount();
            after = catalogueRows();
            QTest::mouseClick(form->BCancel, Qt::LeftButton);
        }));
        QCOMPARE(shown, (QList<B>{B::First, B::Prior, B::Next, B::Last}));
        // ВЛ, СВ and Ca: the indicator itself and its determinants are not offered.
        QCOMPARE(rows, 3);
        QCOMPARE(last, 2);
        QCOMPARE(first, 0);
        QVERIFY(browse);
        QCOMPARE(rowsAfter, 3);
        QCOMPARE(after, before);
        QCOMPARE(script.texts(), QStringList());
        QCOMPARE(storedTerms(4), (QStringList{QStringLiteral("3:2"), QStringLiteral("5:3")}));
    }

    // The reference chooser's navigator ("Отч.спр.") is a list over the
    // catalogue as well: no button of it deletes or inserts a catalogue row.
    void referenceNavigatorOnlyMoves_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("insert") << int(B::Insert);
        QTest::newRow("delete") << int(B::Delete);
        QTest::newRow("edit") << int(B::Edit);
    }
    void referenceNavigatorOnlyMoves()
    {
        QFETCH(int, button);
        Catalogue c;
        DialogScript script;
        const QString before = catalogueRows();
        QString after;
        int rows = -1, rowsAfter = -1;
        bool browse = false;
        QVERIFY(c.run([&](TGreenPokazForm *form) {
            doubleClick(form->PkztDBGrid, 3, "PKZT_CalcTOWARD");
            QTRY_VERIFY(form->AllPkztPanel->isVisible());
            auto *n = form->findChild<DBNavigator *>(QStringLiteral("PListNavi"));
            QVERIFY(n);
            QCOMPARE(shownButtons(n), (QList<B>{B::First, B::Prior, B::Next, B::Last}));
            db::Table &cand = form->Catalog().Candidates();
            rows = cand.recordCount();
            press(n, B::Next);
            n->click(B(button));
            browse = cand.state() == db::Table::State::Browse;
            rowsAfter = cand.recordCount();
            after = catalogueRows();
            QTest::keyClick(form->PListDBGrid, Qt::Key_Escape);
        }));
        QVERIFY(rows > 1);
        QVERIFY(browse);
        QCOMPARE(rowsAfter, rows);
        QCOMPARE(after, before);
        QCOMPARE(script.texts(), QStringList());
    }

    // The terms' navigator: its buttons; "edit" opens the coefficient for
    // typing and the candidates' navigator is not live meanwhile; "next"
    // takes the typed coefficient and moves; "cancel" drops one, "post"
    // posts one through the term rules; its delete asks as the popup does;
    // "Запис" stores what the navigator posted.
    void termNavigatorEditsThroughTheEditor()
    {
        Catalogue c;
        DialogScript script;
        QList<B> shown;
        bool listLiveWhileTyping = true, catalogueLive = true, listLiveAfter = false;
        int rowAfterNext = -1;
        QVariant first, cancelled, posted;
        QStringList formulas, question;
        QVERIFY(c.run([&](TGreenPokazForm *form) {
            openEditor(form);
            DBNavigator *n = form->DpndDBNavi;
            QVERIFY(n);
            shown = shownButtons(n);
            catalogueLive = anyLive(form->DBPkztNavi);
            // The first term: edit, 2.5 typed, next.
            press(n, B::Edit);
            QVERIFY(typeKoef(form, QStringLiteral("2.5")));
            listLiveWhileTyping = anyLive(form->DListDBNavi);
            press(n, B::Next);
            QTRY_VERIFY(!form->DpndDBGrid->isCellEditing());
            first = koefAt(form, 0);
            rowAfterNext = form->DpndEditor().DpndTable().recNo() - 1;
            formulas << form->DpndEditor().Formula();
            // The second: 4 typed and cancelled, then 5 typed and posted.
            press(n, B::Edit);
            QVERIFY(typeKoef(form, QStringLiteral("4")));
            press(n, B::Cancel);
            QTRY_VERIFY(!form->DpndDBGrid->isCellEditing());
            cancelled = koefAt(form, 1);
            press(n, B::Edit);
            QVERIFY(typeKoef(form, QStringLiteral("5")));
            press(n, B::Post);
            QTRY_VERIFY(!form->DpndDBGrid->isCellEditing());
            posted = koefAt(form, 1);
            formulas << form->DpndEditor().Formula();
            QTRY_VERIFY(form->DListPanel->isEnabled());
            listLiveAfter = live(form->DListDBNavi, B::Next);
            // The navigator's delete: the popup's question, the term gone,
            // its indicator offered again.
            script.yes();
            n->click(B::Delete);
            question = script.texts();
            formulas << form->DpndEditor().Formula();
            QVERIFY(form->DpndEditor().Candidate(5));
            QTest::mouseClick(form->BSave, Qt::LeftButton);
            QTRY_VERIFY(!form->DpndPanel->isVisible());
        }));
        QCOMPARE(shown, (QList<B>{B::First, B::Prior, B::Next, B::Last, B::Edit, B::Post,
                                  B::Cancel}));
        QVERIFY(!catalogueLive);
        QVERIFY(!listLiveWhileTyping);
        QCOMPARE(first.toDouble(), 2.5);
        QCOMPARE(rowAfterNext, 1);
        QCOMPARE(cancelled.toDouble(), 3.0);
        QCOMPARE(posted.toDouble(), 5.0);
        QVERIFY(listLiveAfter);
        QCOMPARE(question, QStringList{QStringLiteral("Изтриване на\nФОСФОР\nот определящите "
                                                      "показатели?")});
        QCOMPARE(formulas, (QStringList{QStringLiteral("2.5*СП+3*P"), QStringLiteral("2.5*СП+5*P"),
                                        QStringLiteral("2.5*СП")}));
        QCOMPARE(storedTerms(4), QStringList{QStringLiteral("3:2.5")});
        QCOMPARE(script.texts(), QStringList());
    }
};

QTEST_MAIN(TestDpndNavigators)
#include "test_dpndnavigators.moc"
