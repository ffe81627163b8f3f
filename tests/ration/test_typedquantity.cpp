// A quantity typed into the ration's ingredient grid as the user types it:
// the cell editor opened by a double click, the text typed, Down to leave the
// row. A number the ration cannot compute with (its products overflow), a
// text that is no number and a negative quantity are refused with their
// messages and leave the row as it was; an accepted one is recomputed. Either
// way the grids show the names and the values of the working tables.

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "common/DialogScript.h"
#include "common/GridTyping.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "core/DMu.h"
#include "core/RealUtil.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"

class TestTypedQuantity : public QObject {
    Q_OBJECT
    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

    db::Table &srvn() { return w->Session->RcSrvnTable; }
    db::Table &pkzt() { return w->Session->RcPkztTable; }
    DBGrid *grid(const char *name) { return w->findChild<DBGrid *>(QString::fromLatin1(name)); }
    void put(const char *name)
    {
        w->SrvnTree->setCurrentItem(FindTreeNode(w->SrvnTree, QString::fromUtf8(name)));
        w->item(QStringLiteral("NInDjb"))->trigger();
    }
    QVariant kol(qint32 code)
    {
        if (!srvn().locate(QStringLiteral("RCSRVN_CODE"), code))
            return QStringLiteral("<no row>");
        return srvn().field(QStringLiteral("RCSRVN_KOLICH")).value();
    }
    // The quantity cell of the ingredient's row edited as the user does;
    // the key given (Down by default) ends it.
    void typeQuantity(qint32 code, const QString &text, Qt::Key end = Qt::Key_Down)
    {
        DBGrid *g = grid("RcSrvnDBGrid");
        QVERIFY(srvn().locate(QStringLiteral("RCSRVN_CODE"), code));
        const QModelIndex i = g->model()->index(srvn().currentIndex(),
                                                g->columnIndex(QStringLiteral("RCSRVN_KOLICH")));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(i).center());
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(i).center());
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY2(editor, "no cell editor");
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, end);
    }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        AddCowsAndFeeds(*f);
        f->addSrvn(5, 1, QStringLiteral("Царевица"), true, 4, 0, 4);
        f->addSrvn(6, 1, QStringLiteral("Слама"), true, 5, 0, 3);
        AddIndicators(*f);
        // moisture and dry matter as fed
        f->exec(QStringLiteral("INSERT INTO DHrSt(HRST_SRVN, HRST_PKZT, HRST_STOIN) VALUES "
                               "(5, 1, 14), (5, 2, 86), (6, 1, 10), (6, 2, 90)"));
        w = OpenOnCows(*f);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    void cleanup() { CloseWindow(w, f); }

    void typedQuantity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<double>("quantity");
        const QStringList none;
        QTest::newRow("1e308") << "1e308" << QStringList{"Числото е твърде голямо !"} << 5.0;
        QTest::newRow("1e20") << "1e20" << none << 1e20;
        QTest::newRow("letters") << "abc" << QStringList{"Неправилно въведено реално число"} << 5.0;
        QTest::newRow("-5") << "-5" << QStringList{"Количеството трябва да е >=0"} << 5.0;
        QTest::newRow("1,5") << "1,5" << none << 1.5;
        QTest::newRow("2.5") << "2.5" << none << 2.5;
    }
    void typedQuantity()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, messages);
        QFETCH(double, quantity);
        DialogScript script;
        OpenNewFullRation(w);
        QVERIFY(w->rationViewShown());
        put("Царевица");
        put("Слама");
        typeQuantity(6, QStringLiteral("3"), Qt::Key_Up);
        typeQuantity(5, QStringLiteral("5"));
        QCOMPARE(kol(5).toDouble(), 5.0);
        QCOMPARE(kol(6).toDouble(), 3.0);
        QCOMPARE(script.texts(), QStringList());

        for (int i = 0; i < messages.size(); ++i)
            script.ok();
        typeQuantity(5, text);
        QCOMPARE(script.texts(), messages);
        if (!messages.isEmpty()) {
            // the user gives the typing up
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            if (srvn().state() != db::Table::State::Browse)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        QVERIFY(srvn().state() == db::Table::State::Browse);
        QCOMPARE(kol(5).toDouble(), quantity);
        QCOMPARE(kol(6).toDouble(), 3.0);

        // the totals and the dry matter of the working tables follow the
        // quantities, and the grids show them with the names
        QCOMPARE(w->Session->DjbTotalKol, quantity + 3.0);
        QVERIFY(pkzt().locate(QStringLiteral("RCPKZT_CODE"), 2));
        const db::Field &dm = pkzt().field(QStringLiteral("RCPKZT_STOIN"));
        const int prec = pkzt().field(QStringLiteral("RCPKZT_PREC")).asInteger();
        QVERIFY2(RealEqual(prec, dm.asFloat(), quantity * 0.86 + 3.0 * 0.9),
                 qPrintable(dm.asString()));
        DBGrid *pg = grid("RcPkztDBGrid");
        const int row = pkzt().currentIndex();
        QCOMPARE(pg->model()
                     ->index(row, pg->columnIndex(QStringLiteral("RCPKZT_CalcNAME")))
                     .data()
                     .toString(),
                 QStringLiteral("СУХО ВЕЩЕСТВО"));
        QString shown = pg->model()
                            ->index(row, pg->columnIndex(QStringLiteral("RCPKZT_STOIN")))
                            .data()
                            .toString();
        shown.replace(u',', u'.');
        QVERIFY2(RealEqual(prec, shown.toDouble(), dm.asFloat()), qPrintable(shown));
        DBGrid *sg = grid("RcSrvnDBGrid");
        for (const auto &[code, name] : {std::pair{5, "Царевица"}, std::pair{6, "Слама"}}) {
            QVERIFY(srvn().locate(QStringLiteral("RCSRVN_CODE"), code));
            QCOMPARE(sg->model()
                         ->index(srvn().currentIndex(),
                                 sg->columnIndex(QStringLiteral("RCSRVN_CalcNAME")))
                         .data()
                         .toString(),
                     QString::fromUtf8(name));
        }
        // the window still answers: the next quantity is taken and recomputed
        QVERIFY(sg->isEnabled() && pg->isEnabled());
        typeQuantity(6, QStringLiteral("4"), Qt::Key_Up);
        QCOMPARE(kol(6).toDouble(), 4.0);
        QCOMPARE(w->Session->DjbTotalKol, quantity + 4.0);
        QCOMPARE(script.texts(), QStringList());
    }

    // A quantity typed and confirmed with Enter keeps its row in edit and
    // locks the rest of the editor; the ingredient grid's own navigator stays
    // live: its post stores the row, its cancel drops it. What the lock holds
    // is drawn disabled.
    void navigatorEndsTheRowInEdit_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<double>("quantity");
        QTest::newRow("post") << int(DBNavigator::Post) << 3.0;
        QTest::newRow("cancel") << int(DBNavigator::Cancel) << 5.0;
    }
    void navigatorEndsTheRowInEdit()
    {
        QFETCH(int, button);
        QFETCH(double, quantity);
        DialogScript script;
        OpenNewFullRation(w);
        QVERIFY(w->rationViewShown());
        put("Царевица");
        put("Слама");
        typeQuantity(6, QStringLiteral("2"), Qt::Key_Up);
        typeQuantity(5, QStringLiteral("5"));
        QCOMPARE(kol(5).toDouble(), 5.0);
        typeQuantity(5, QStringLiteral("3"), Qt::Key_Return);
        DBGrid *g = grid("RcSrvnDBGrid");
        QTRY_VERIFY(!g->isCellEditing());
        QVERIFY(srvn().state() == db::Table::State::Edit);
        // the lock holds the header, not the grid and its navigator
        QVERIFY(!w->EName->isEnabled());
        QVERIFY(g->isEnabled());
        DBNavigator *n = w->SrvnDBNavi;
        QToolButton *b = n->button(DBNavigator::Button(button));
        QVERIFY(b->isEnabled());
        QVERIFY(buttonReachable(b));
        QTest::mouseClick(b, Qt::LeftButton);
        QTRY_VERIFY(srvn().state() == db::Table::State::Browse);
        QCOMPARE(kol(5).toDouble(), quantity);
        QCOMPARE(w->Session->DjbTotalKol, quantity + 2.0);
        QVERIFY(w->EName->isEnabled());
        QCOMPARE(script.texts(), QStringList());
    }

    // A quantity still in its cell editor when the grid's navigator deletes
    // the row: the quantity goes into the row before the question, so that
    // "No" leaves the row with what was typed, and "Yes" removes the row.
    void navigatorDeleteTakesTheTypedQuantity_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("answered No") << false;
        QTest::newRow("answered Yes") << true;
    }
    void navigatorDeleteTakesTheTypedQuantity()
    {
        QFETCH(bool, confirmed);
        DialogScript script;
        OpenNewFullRation(w);
        QVERIFY(w->rationViewShown());
        put("Царевица");
        put("Слама");
        typeQuantity(5, QStringLiteral("5"));
        QCOMPARE(kol(5).toDouble(), 5.0);
        DBGrid *g = grid("RcSrvnDBGrid");
        QVERIFY(srvn().locate(QStringLiteral("RCSRVN_CODE"), 6));
        const QModelIndex i = g->model()->index(srvn().currentIndex(),
                                                g->columnIndex(QStringLiteral("RCSRVN_KOLICH")));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(i).center());
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(i).center());
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY2(editor, "no cell editor");
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("2"));
        QVERIFY(g->isCellEditing());
        script.realBoxes().answer(confirmed ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        QToolButton *b = w->SrvnDBNavi->button(DBNavigator::Delete);
        QVERIFY(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
        QTRY_VERIFY(!g->isCellEditing());
        QTRY_VERIFY(srvn().state() == db::Table::State::Browse);
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Изтриване на суровината\nСЛАМА\nот дажбата?")});
        QCOMPARE(kol(5).toDouble(), 5.0);
        if (confirmed) {
            QCOMPARE(kol(6), QVariant(QStringLiteral("<no row>")));
            QCOMPARE(w->Session->DjbTotalKol, 5.0);
        } else {
            QCOMPARE(kol(6).toDouble(), 2.0);
            QCOMPARE(w->Session->DjbTotalKol, 7.0);
            QVERIFY(srvn().locate(QStringLiteral("RCSRVN_CODE"), 6));
            QCOMPARE(g->model()->index(srvn().currentIndex(), i.column()).data().toString(),
                     QStringLiteral("2"));
        }
    }

    // A recalculation that fails part way (here a quantity the program set
    // itself, whose dry matter adds up beyond the largest number) leaves the
    // calculation modes on and the grids showing the names; the next quantity
    // recomputes.
    void failedRecalculationLeavesTheGridsWhole()
    {
        DialogScript script;
        OpenNewFullRation(w);
        put("Царевица");
        put("Слама");
        for (const qint32 code : {5, 6}) {
            QVERIFY(srvn().locate(QStringLiteral("RCSRVN_CODE"), code));
            srvn().edit();
            srvn().field(QStringLiteral("RCSRVN_KOLICH")).setValue(1.5e308);
            srvn().post();
        }
        bool failed = false;
        try {
            RationCompose(*w->Session, w->composeHost()).QuantityChanged();
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(w->Session->SrvnCalcMode, quint8(RationSession::CalcAll));
        QCOMPARE(w->Session->PkztCalcMode, quint8(RationSession::CalcAll));
        QVERIFY(pkzt().state() == db::Table::State::Browse);
        QVERIFY(!srvn().controlsDisabled() && !pkzt().controlsDisabled());
        DBGrid *sg = grid("RcSrvnDBGrid");
        QVERIFY(srvn().locate(QStringLiteral("RCSRVN_CODE"), 6));
        QCOMPARE(
            sg->model()
                ->index(srvn().currentIndex(), sg->columnIndex(QStringLiteral("RCSRVN_CalcNAME")))
                .data()
                .toString(),
            QStringLiteral("Слама"));
        typeQuantity(6, QStringLiteral("3"), Qt::Key_Up);
        typeQuantity(5, QStringLiteral("5"));
        QCOMPARE(kol(5).toDouble(), 5.0);
        QCOMPARE(w->Session->DjbTotalKol, 8.0);
        QVERIFY(pkzt().locate(QStringLiteral("RCPKZT_CODE"), 2));
        QVERIFY(RealEqual(2, pkzt().field(QStringLiteral("RCPKZT_STOIN")).asFloat(),
                          5 * 0.86 + 3 * 0.9));
        QCOMPARE(script.texts(), QStringList());
    }

    // The ration's name takes at most what its field holds: the user sees the
    // limit while typing, the name is never cut on saving.
    void rationNameTakesNoMoreThanItsField()
    {
        DialogScript script;
        OpenNewFullRation(w);
        QCOMPARE(w->EName->maxLength(), 20);
        w->EName->setFocus();
        w->EName->selectAll();
        QTest::keyClicks(w->EName, QStringLiteral("Dazhba za kravi 2026 mart"));
        QCOMPARE(w->EName->text(), QStringLiteral("Dazhba za kravi 2026"));
        QCOMPARE(script.texts(), QStringList());
    }
};

QTEST_MAIN(TestTypedQuantity)
#include "test_typedquantity.moc"
