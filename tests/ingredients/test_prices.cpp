// Dated prices of the ingredients: the price valid at a day, one
// ingredient's history window, the many-prices window of a group and the
// expanded price list, each on a fixture database through the main window's
// "Редакция на цени" and "Разгънат ценоразпис", each form in its own modal
// loop. After every save SRVN_CENA is the newest non-zero dated price and
// the history holds no repeat.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/ModalForm.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "ingredients/CeniModel.h"
#include "ingredients/FullCeni.h"
#include "ingredients/SManyCn.h"
#include "ingredients/SrvnCeni.h"
#include "platform/db/Session.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"

namespace {

const QDate Today(2026, 5, 1);

using Prices = QList<QPair<QDate, double>>;

Prices history(int code)
{
    Prices r;
    db::Statement q(DM->database().get(),
                    QStringLiteral("SELECT CENI_DATE, CENI_CENA FROM DCENI WHERE CENI_SCODE = ? "
                                   "ORDER BY CENI_DATE, CENI_KEY"));
    q.bind(1, code);
    while (q.step())
        r.append({q.value(0).toDate(), q.value(1).toDouble()});
    return r;
}

QVariant currentPrice(int code)
{
    db::Statement q(DM->database().get(),
                    QStringLiteral("SELECT SRVN_CENA FROM DSrvn WHERE SRVN_CODE = ?"));
    q.bind(1, code);
    return q.step() && !q.isNull(0) ? q.value(0) : QVariant();
}

QTreeWidgetItem *node(QTreeWidget *tree, const QString &name)
{
    const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// The invariant every writer keeps: SRVN_CENA is the newest non-zero price,
// and no stored price repeats the one before it (the first is not 0).
void checkInvariant(int code)
{
    const Prices h = history(code);
    double before = 0.0;
    double newest = 0.0;
    for (const auto &p : h) {
        QVERIFY2(!RealEqual(2, p.second, before),
                 qPrintable(QStringLiteral("repeated price %1").arg(p.second)));
        before = p.second;
        if (!RealEqual(2, p.second, 0.0))
            newest = p.second;
    }
    const QVariant cena = currentPrice(code);
    if (RealEqual(2, newest, 0.0))
        QVERIFY2(cena.isNull(), qPrintable(cena.toString()));
    else
        QCOMPARE(cena.toDouble(), newest);
}

// A catalogue of one group with three ingredients and an empty group.
struct PriceCatalogue {
    MainWindowFixture f;
    std::unique_ptr<TDAJBIFORM> w;
    PriceCatalogue()
    {
        TodayDate = Today;
        f.addSrvn(1, 0, QStringLiteral("Фуражи"), false, 1);
        f.addSrvn(2, 1, QStringLiteral("Царевица"), true, 1);
        f.addSrvn(3, 1, QStringLiteral("Ечемик"), true, 2);
        f.addSrvn(4, 1, QStringLiteral("Овес"), true, 3);
        f.addSrvn(5, 0, QStringLiteral("Празна"), false, 2);
    }
    void price(int code, const QDate &day, const QVariant &cena)
    {
        f.exec(QStringLiteral("INSERT INTO DCENI (CENI_SCODE, CENI_DATE, CENI_CENA) VALUES "
                              "(%1, '%2', %3)")
                   .arg(code)
                   .arg(day.toString(Qt::ISODate))
                   .arg(cena.isNull() ? QStringLiteral("NULL") : cena.toString()));
    }
    TDAJBIFORM *window()
    {
        w.reset(f.openWindow());
        DM->LoadLastPrice();
        return w.get();
    }
    void select(const QString &name) { w->SrvnTree->setCurrentItem(node(w->SrvnTree, name)); }
    // Chooses the node and the tree popup's item as the user does; the form
    // it opens runs modal with inside in its loop. False when no such form
    // opened.
    template <class Form>
    bool run(const QString &name, const char *item, const std::function<void(Form *)> &inside)
    {
        // The main window as the program shows it (a window manager may
        // give the focus elsewhere).
        if (!w->isVisible())
            ShowActive(w.get());
        select(name);
        return RunInModalForm<Form>(
            [this, item] { w->item(QString::fromLatin1(item))->trigger(); }, inside);
    }
};

} // namespace

class TestPrices : public QObject {
    Q_OBJECT

private slots:
    void priceAtDate_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<double>("expected");
        QTest::newRow("before the first") << QDate(2026, 2, 28) << 0.0;
        QTest::newRow("on the first") << QDate(2026, 3, 1) << 120.0;
        QTest::newRow("the day before the second") << QDate(2026, 4, 30) << 120.0;
        QTest::newRow("on the second") << QDate(2026, 5, 1) << 135.5;
        QTest::newRow("a zero row clears") << QDate(2026, 6, 1) << 0.0;
        QTest::newRow("after the zero row") << QDate(2026, 6, 20) << 0.0;
        QTest::newRow("rounded to 2 decimals") << QDate(2026, 7, 1) << 100.0;
    }
    void priceAtDate()
    {
        QFETCH(QDate, day);
        QFETCH(double, expected);
        PriceCatalogue c;
        c.price(2, QDate(2026, 3, 1), 120);
        c.price(2, QDate(2026, 5, 1), 135.5);
        c.price(2, QDate(2026, 6, 1), 0);
        c.price(2, QDate(2026, 7, 1), 99.999);
        c.window();
        QCOMPARE(Ceni::PriceAtDate(2, day), expected);
    }

    // Opening one ingredient's window: no rows shows "ЛИПСВАТ ПРЕДИШНИ ЦЕНИ"
    // and an empty edit; zero and empty rows are deleted and not listed.
    void historyOpens()
    {
        PriceCatalogue c;
        c.price(3, QDate(2026, 1, 1), 0);
        c.price(3, QDate(2026, 2, 1), 80);
        c.price(3, QDate(2026, 3, 1), QVariant());
        c.window();
        QStringList shown;
        bool lipsa = false, gridShown = false;
        QString edit;
        const auto look = [&](TSrvnCeniForm *form) {
            lipsa = form->findChild<QLabel *>(QStringLiteral("LipsaPanel"))->isVisible();
            auto *grid = form->findChild<StringGrid *>(QStringLiteral("CeniGrid"));
            gridShown = grid->isVisible();
            shown.clear();
            for (int r = 1; r < grid->rowCount(); ++r)
                if (!grid->cell(0, r).isEmpty())
                    shown << grid->cell(0, r) + QStringLiteral(" ") + grid->cell(1, r);
            edit = form->findChild<QLineEdit *>(QStringLiteral("ECena"))->text();
        };
        QVERIFY(c.run<TSrvnCeniForm>(QStringLiteral("Царевица"), "NPrice", look));
        QVERIFY(lipsa);
        QVERIFY(!gridShown);
        QCOMPARE(edit, QString());

        QVERIFY(c.run<TSrvnCeniForm>(QStringLiteral("Ечемик"), "NPrice", look));
        QVERIFY(!lipsa);
        QVERIFY(gridShown);
        QCOMPARE(shown, QStringList{QStringLiteral("01 февруари 2026 80.00")});
        QCOMPARE(edit, QStringLiteral("80.00"));
        QCOMPARE(history(3), (Prices{{QDate(2026, 2, 1), 80.0}}));
        checkInvariant(3);
    }

    // Saving in one ingredient's window, typed price and day, with the
    // question answered as scripted.
    void historySave_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("answer"); // "" no question, "yes", "no"
        QTest::addColumn<Prices>("expected");
        const QDate mar(2026, 3, 1), apr(2026, 4, 1);
        const Prices start{{mar, 120.0}, {apr, 130.0}};
        QTest::newRow("unchanged at the working date")
            << QStringLiteral("130.00") << Today << QString() << start;
        QTest::newRow("the same price on its day asks nothing")
            << QStringLiteral("130") << apr << QString() << start;
        QTest::newRow("another price that day, Yes overwrites")
            << QStringLiteral("140") << apr << QStringLiteral("yes")
            << Prices{{mar, 120.0}, {apr, 140.0}};
        QTest::newRow("another price that day, No writes nothing")
            << QStringLiteral("140") << apr << QStringLiteral("no") << start;
        QTest::newRow("0 stores no row") << QStringLiteral("0") << Today << QString() << start;
        QTest::newRow("empty changes nothing") << QString() << Today << QString() << start;
        QTest::newRow("a new day") << QStringLiteral("150.5") << Today << QString()
                                   << Prices{{mar, 120.0}, {apr, 130.0}, {Today, 150.5}};
        QTest::newRow("a past day's repeat is dropped")
            << QStringLiteral("120") << QDate(2026, 3, 15) << QString() << start;
        QTest::newRow("a past day before the newest")
            << QStringLiteral("125") << QDate(2026, 3, 15) << QString()
            << Prices{{mar, 120.0}, {QDate(2026, 3, 15), 125.0}, {apr, 130.0}};
    }
    void historySave()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, day);
        QFETCH(QString, answer);
        QFETCH(Prices, expected);
        PriceCatalogue c;
        c.price(2, QDate(2026, 3, 1), 120);
        c.price(2, QDate(2026, 4, 1), 130);
        c.window();
        DialogScript script;
        if (answer == QLatin1String("yes"))
            script.yes();
        else if (answer == QLatin1String("no"))
            script.no();
        int result = -1;
        bool closed = false;
        QVERIFY(c.run<TSrvnCeniForm>(QStringLiteral("Царевица"), "NPrice",
                                     [&](TSrvnCeniForm *form) {
                                         form->findChild<QLineEdit *>(QStringLiteral("ECena"))
                                             ->setText(typed);
                                         form->findChild<QDateEdit *>(QStringLiteral("DToday"))
                                             ->setDate(day);
                                         form->findChild<QPushButton *>(QStringLiteral("BSave"))
                                             ->click();
                                         result = form->result();
                                         closed = !form->isVisible();
                                     }));
        QCOMPARE(result, int(QDialog::Accepted));
        QVERIFY(closed);
        const QStringList asked = script.texts();
        QCOMPARE(asked,
                 answer.isEmpty()
                     ? QStringList()
                     : QStringList{QStringLiteral("За тази дата има цена. Ще коригирате ли?")});
        QCOMPARE(history(2), expected);
        checkInvariant(2);
    }

    // A bad or negative price keeps the window open and writes nothing.
    void historyRefusesABadPrice_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("negative") << QStringLiteral("-5");
        QTest::newRow("not a number") << QStringLiteral("12x");
    }
    void historyRefusesABadPrice()
    {
        QFETCH(QString, typed);
        PriceCatalogue c;
        c.price(2, QDate(2026, 3, 1), 120);
        c.window();
        DialogScript script;
        script.ok();
        bool visible = false;
        QVERIFY(c.run<TSrvnCeniForm>(
            QStringLiteral("Царевица"), "NPrice", [&](TSrvnCeniForm *form) {
                form->findChild<QLineEdit *>(QStringLiteral("ECena"))->setText(typed);
                form->findChild<QPushButton *>(QStringLiteral("BSave"))->click();
                visible = form->isVisible();
            }));
        QVERIFY(visible);
        QCOMPARE(script.texts().size(), 1);
        QCOMPARE(history(2), (Prices{{QDate(2026, 3, 1), 120.0}}));
        checkInvariant(2);
    }

    // The group's window: latest prices listed, a price of the working day
    // put into the new-price column, saving twice in a day overwrites, an
    // equal price is not stored, a bad cell writes nothing.
    void manyPrices()
    {
        PriceCatalogue c;
        c.price(2, QDate(2026, 3, 1), 120);
        c.price(3, Today, 80);
        c.price(4, QDate(2026, 2, 1), 0);
        c.window();
        DialogScript script;
        QStringList titles, newTexts;
        bool keptOnBad = false, keptOnCancel = false, closed = false;
        QVERIFY(c.run<TSManyCnForm>(QStringLiteral("Фуражи"), "NPrice", [&](TSManyCnForm *form) {
            auto *grid = form->findChild<StringGrid *>(QStringLiteral("CeniGrid"));
            titles.clear();
            for (int col = 0; col < grid->colCount(); ++col)
                titles << grid->cell(col, 0);
            newTexts.clear();
            for (int r = 1; r < grid->rowCount(); ++r)
                newTexts << grid->cell(3, r);
            auto save = form->findChild<QAction *>(QStringLiteral("NSave"));
            grid->setCell(3, 1, QStringLiteral("125"));
            grid->setCell(3, 2, QStringLiteral("80")); // equal to the latest: not stored
            save->trigger();
            grid->setCell(3, 1, QStringLiteral("126"));
            save->trigger();
            // A bad cell: its message, nothing written.
            grid->setCell(3, 3, QStringLiteral("-1"));
            grid->setCell(3, 1, QStringLiteral("127"));
            script.ok();
            save->trigger();
            keptOnBad = form->isVisible();
            // Closing with the edits pending: Cancel stays, No closes.
            grid->setCell(3, 3, QString());
            script.cancel();
            form->findChild<QAction *>(QStringLiteral("NExit"))->trigger();
            keptOnCancel = form->isVisible();
            script.no();
            form->findChild<QAction *>(QStringLiteral("NExit"))->trigger();
            closed = !form->isVisible();
        }));
        QVERIFY(closed);
        QCOMPARE(titles, (QStringList{QStringLiteral("Суровинa"), QStringLiteral("Дата"),
                                      QStringLiteral("Цена (лв/т)"),
                                      QStringLiteral("Цена на 01 май 2026")}));
        QCOMPARE(newTexts, (QStringList{QString(), QStringLiteral("80.00"), QString()}));
        QVERIFY(keptOnBad);
        QVERIFY(keptOnCancel);
        const QStringList texts = script.texts();
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts.at(1), QStringLiteral("Запис на направените промени?"));
        QCOMPARE(history(2), (Prices{{QDate(2026, 3, 1), 120.0}, {Today, 126.0}}));
        QCOMPARE(history(3), (Prices{{Today, 80.0}}));
        QCOMPARE(history(4), (Prices{{QDate(2026, 2, 1), 0.0}}));
        for (int code : {2, 3})
            checkInvariant(code);
        QVERIFY(currentPrice(4).isNull());
    }

    // Typed into the group's window: only the new-price column takes typing;
    // a bad price brings its message once as soon as the edit ends or the
    // cursor would leave the cell, however it does, and stays in the editor
    // for correction while the cell keeps its value; the window opens showing
    // the new-price column.
    void manyPricesTyping_data()
    {
        // 0 Down, 1 Tab, 2 a click on another row, 3 a click into the search
        // box, 4 Enter, 5 Up, 6 a click on another column of the row
        QTest::addColumn<int>("ending");
        QTest::addColumn<int>("row"); // the row typed into
        QTest::newRow("Down") << 0 << 1;
        QTest::newRow("Tab") << 1 << 1;
        QTest::newRow("click on another row") << 2 << 1;
        QTest::newRow("click into the search box") << 3 << 1;
        QTest::newRow("Enter") << 4 << 1;
        QTest::newRow("Up") << 5 << 2;
        QTest::newRow("click on another column") << 6 << 1;
    }
    void manyPricesTyping()
    {
        QFETCH(int, ending);
        QFETCH(int, row);
        PriceCatalogue c;
        c.price(2, QDate(2026, 3, 1), 120);
        c.window();
        DialogScript script;
        script.realBoxes();
        QStringList messages;
        QVERIFY(c.run<TSManyCnForm>(QStringLiteral("Фуражи"), "NPrice", [&](TSManyCnForm *form) {
            auto *grid = form->findChild<StringGrid *>(QStringLiteral("CeniGrid"));
            auto cellAt = [&](int row, int col) {
                return grid->visualRect(grid->model()->index(row, col)).center();
            };
            auto typed = [&](const QString &text) {
                QTest::keyClicks(grid->viewport(), text.left(1));
                QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
            };
            auto editing = [&] {
                QWidget *focus = QApplication::focusWidget();
                return qobject_cast<QLineEdit *>(focus) && grid->viewport()->isAncestorOf(focus);
            };
            auto leave = [&] {
                QWidget *focus = QApplication::focusWidget();
                if (ending == 0)
                    QTest::keyClick(focus, Qt::Key_Down);
                else if (ending == 1)
                    QTest::keyClick(focus, Qt::Key_Tab);
                else if (ending == 2)
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellAt(3, 3));
                else if (ending == 3)
                    QTest::mouseClick(form->COFind->lineEdit(), Qt::LeftButton);
                else if (ending == 4)
                    QTest::keyClick(focus, Qt::Key_Return);
                else if (ending == 5)
                    QTest::keyClick(focus, Qt::Key_Up);
                else
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellAt(row, 1));
            };
            [&] {
                QVERIFY(grid->viewport()->rect().contains(
                    grid->visualRect(grid->model()->index(1, 3))));
                // "Дата" and "Цена (лв/т)" take no typing.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellAt(1, 1));
                QCOMPARE(grid->col(), 3);
                QTest::keyClick(grid, Qt::Key_Left);
                QTest::keyClick(grid, Qt::Key_Left);
                QCOMPARE(grid->col(), 1);
                QTest::keyClicks(grid->viewport(), QStringLiteral("abc"));
                QVERIFY(!editing());
                QCOMPARE(grid->cell(1, 1), QStringLiteral("01 март 2026"));
                QCOMPARE(grid->cell(2, 1), QStringLiteral("120.00"));

                // A negative price, and the cursor moved on.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellAt(row, 3));
                typed(QStringLiteral("-5"));
                QVERIFY(editing());
                script.ok();
                leave();
                // (Enter ends the edit once the events of the key have run.)
                QTRY_COMPARE(Dialogs::pendingAnswers(), 0);
                messages = script.texts();
                // Without a window manager the focus is given back by hand.
                form->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(form));
                QCOMPARE(grid->row(), row);
                QCOMPARE(grid->col(), 3);
                QCOMPARE(grid->cell(3, row), QString());
                QTRY_VERIFY(editing());
                auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
                QVERIFY(editor);
                QCOMPARE(editor->text(), QStringLiteral("-5"));
                editor->selectAll();
                QTest::keyClicks(editor, QStringLiteral("125"));
                leave();
                if (ending == 3)
                    QVERIFY(form->COFind->isAncestorOf(QApplication::focusWidget()));
                else if (ending == 4 || ending == 6)
                    QTRY_VERIFY(grid->row() == row && !editing());
                else
                    QVERIFY(grid->row() != row);
                QTRY_COMPARE(grid->cell(3, row), QStringLiteral("125"));
            }();
            form->findChild<QAction *>(QStringLiteral("NSave"))->trigger();
        }));
        QCOMPARE(messages,
                 QStringList{QStringLiteral("Числото трябва да е по-голямо или равно на 0 !")});
        // The rows are the group's ingredients from code 2 on.
        const int code = row + 1;
        Prices stored{{Today, 125.0}};
        if (code == 2)
            stored.prepend({QDate(2026, 3, 1), 120.0});
        QCOMPARE(history(code), stored);
        checkInvariant(code);
    }

    // A bad price corrected after its message: the grid keeps taking the
    // keyboard, the arrows move its cursor and the next prices are typed and
    // stored (only the corrected one was stored, and nothing typed after it
    // reached the grid until a click).
    void manyPricesCorrectionKeepsTheKeyboard()
    {
        PriceCatalogue c;
        c.price(2, QDate(2026, 3, 1), 120);
        c.window();
        DialogScript script;
        script.realBoxes();
        QStringList messages;
        QVERIFY(c.run<TSManyCnForm>(QStringLiteral("Фуражи"), "NPrice", [&](TSManyCnForm *form) {
            auto *grid = form->findChild<StringGrid *>(QStringLiteral("CeniGrid"));
            auto editor = [&]() -> QLineEdit * {
                auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
                return line && grid->viewport()->isAncestorOf(line) ? line : nullptr;
            };
            auto key = [&](Qt::Key k) {
                QWidget *focus = QApplication::focusWidget();
                QTest::keyClick(focus ? focus : grid, k);
            };
            [&] {
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(1, 3)).center());
                QTest::keyClicks(grid->viewport(), QStringLiteral("a"));
                QTRY_VERIFY(editor());
                QTest::keyClicks(editor(), QStringLiteral("bc"));
                script.ok();
                key(Qt::Key_Down);
                QTRY_COMPARE(Dialogs::pendingAnswers(), 0);
                QTRY_VERIFY(QApplication::activeModalWidget() == form);
                // Without a window manager the focus is given back by hand.
                QVERIFY(ShowActive(form));
                QTRY_VERIFY(editor());
                QCOMPARE(editor()->text(), QStringLiteral("abc"));
                editor()->selectAll();
                QTest::keyClicks(editor(), QStringLiteral("400"));
                key(Qt::Key_Down);
                QTRY_COMPARE(grid->row(), 2);
                QCOMPARE(grid->col(), 3);
                key(Qt::Key_Left);
                QCOMPARE(grid->col(), 2);
                key(Qt::Key_Right);
                QCOMPARE(grid->col(), 3);
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
                QTRY_VERIFY(editor());
                QTest::keyClicks(editor(), QStringLiteral("50"));
                key(Qt::Key_Down);
                QTRY_COMPARE(grid->row(), 3);
                QCOMPARE(grid->cell(3, 1), QStringLiteral("400"));
                QCOMPARE(grid->cell(3, 2), QStringLiteral("250"));
            }();
            messages = script.texts();
            form->findChild<QAction *>(QStringLiteral("NSave"))->trigger();
        }));
        QCOMPARE(messages, QStringList{QStringLiteral("Неправилно въведено реално число")});
        QCOMPARE(history(2), (Prices{{QDate(2026, 3, 1), 120.0}, {Today, 400.0}}));
        QCOMPARE(history(3), (Prices{{Today, 250.0}}));
        for (int code : {2, 3})
            checkInvariant(code);
    }

    // A price still in the cell editor is taken by "Запис" and by the
    // closing question.
    void manyPricesPendingEdit_data()
    {
        QTest::addColumn<bool>("exit"); // "Изход", else "Запис"
        QTest::newRow("Запис") << false;
        QTest::newRow("Изход") << true;
    }
    void manyPricesPendingEdit()
    {
        QFETCH(bool, exit);
        PriceCatalogue c;
        c.price(2, QDate(2026, 3, 1), 120);
        c.window();
        DialogScript script;
        QVERIFY(c.run<TSManyCnForm>(QStringLiteral("Фуражи"), "NPrice", [&](TSManyCnForm *form) {
            auto *grid = form->findChild<StringGrid *>(QStringLiteral("CeniGrid"));
            [&] {
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(1, 3)).center());
                QTest::keyClicks(grid->viewport(), QStringLiteral("1"));
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("25"));
            }();
            if (exit) {
                script.yes();
                form->findChild<QAction *>(QStringLiteral("NExit"))->trigger();
            } else {
                form->findChild<QAction *>(QStringLiteral("NSave"))->trigger();
            }
        }));
        QCOMPARE(script.texts().size(), exit ? 1 : 0);
        QCOMPARE(history(2), (Prices{{QDate(2026, 3, 1), 120.0}, {Today, 125.0}}));
    }

    // A group with no priced ingredient drops the two price columns; a
    // group without ingredients opens no window.
    void manyPricesWithoutPrices()
    {
        PriceCatalogue c;
        c.window();
        int cols = 0;
        const auto count = [&](TSManyCnForm *form) {
            cols = form->findChild<StringGrid *>(QStringLiteral("CeniGrid"))->colCount();
        };
        QVERIFY(!c.run<TSManyCnForm>(QStringLiteral("Празна"), "NPrice", count));
        QVERIFY(c.run<TSManyCnForm>(QStringLiteral("Фуражи"), "NPrice", count));
        QCOMPARE(cols, 2);
    }

    // The expanded list: three days, the valid price on each, the change
    // drawn in red, a zero row adds its day and shows the price before it.
    void expandedList()
    {
        PriceCatalogue c;
        c.price(2, QDate(2026, 3, 1), 120);
        c.price(2, QDate(2026, 5, 1), 135.5);
        c.price(3, QDate(2026, 4, 1), 80);
        c.price(3, QDate(2026, 6, 1), 0);
        c.window();
        QList<QStringList> cells;
        QList<QStringList> printed;
        QStringList sorted, resorted;
        QVariant red, repeated;
        QVERIFY(c.run<TFullCeniForm>(QStringLiteral("Фуражи"), "NFullCeno", [&](TFullCeniForm *form) {
            auto *grid = form->findChild<QTableView *>(QStringLiteral("SrPkGrid"));
            auto *m = grid->model();
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList line;
                for (int col = 0; col < m->columnCount(); ++col)
                    line << m->index(r, col).data().toString();
                cells << line;
            }
            red = m->index(0, 3).data(Qt::ForegroundRole);
            repeated = m->index(0, 2).data(Qt::ForegroundRole);
            // Two ingredients marked and no day: every day, those two.
            form->findChild<QAction *>(QStringLiteral("NAllSrvn"))->trigger();
            form->Model().Rows[1].Mark = false;
            printed = form->Model().PrintRows();
            form->findChild<QAction *>(QStringLiteral("NSRcpSort"))->trigger();
            for (int r = 0; r < m->rowCount(); ++r)
                sorted << m->index(r, 0).data().toString();
            form->findChild<QAction *>(QStringLiteral("NSDBSort"))->trigger();
            for (int r = 0; r < m->rowCount(); ++r)
                resorted << m->index(r, 0).data().toString();
        }));
        QCOMPARE(cells, (QList<QStringList>{{"Царевица", "120.00", "120.00", "135.50", "135.50"},
                                            {"Ечемик", "", "80.00", "80.00", "80.00"},
                                            {"Овес", "", "", "", ""}}));
        QCOMPARE(red.value<QColor>(), QColor(Qt::red));
        QVERIFY(!repeated.isValid());
        QCOMPARE(printed.size(), 3);
        QCOMPARE(printed.at(0).size(), 5);
        QCOMPARE(printed.at(2).first(), QStringLiteral("Овес"));
        QCOMPARE(sorted, (QStringList{"Ечемик", "Овес", "Царевица"}));
        QCOMPARE(resorted, (QStringList{"Царевица", "Ечемик", "Овес"}));
    }

    // The expanded list on a desktop: Ctrl+F in the search box or in the
    // grid searches the names and says when nothing is found; a row and a
    // day column dragged to another place take their marks and prices along.
    void expandedListSearchAndDrag()
    {
        PriceCatalogue c;
        c.price(2, QDate(2026, 3, 1), 120);
        c.price(2, QDate(2026, 5, 1), 135.5);
        c.price(3, QDate(2026, 4, 1), 80);
        c.window();
        DialogScript script;
        QStringList messages;
        QVERIFY(c.run<TFullCeniForm>(QStringLiteral("Фуражи"), "NFullCeno", [&](TFullCeniForm *form) {
            auto *grid = form->findChild<QTableView *>(QStringLiteral("SrPkGrid"));
            auto *m = grid->model();
            // Drags the first section of the titles past the second one.
            auto drag = [&](QHeaderView *titles) {
                const bool rows = titles->orientation() == Qt::Vertical;
                const int first = rows ? 0 : 1;
                const int from =
                    titles->sectionViewportPosition(first) + titles->sectionSize(first) / 2;
                const int to = titles->sectionViewportPosition(first + 1) +
                               titles->sectionSize(first + 1) - 2;
                auto at = [&](int p) {
                    return rows ? QPoint(titles->width() / 2, p) : QPoint(p, titles->height() / 2);
                };
                QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, at(from));
                QTest::mouseMove(titles->viewport(), at((from + to) / 2));
                QTest::mouseMove(titles->viewport(), at(to));
                QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, at(to));
            };
            [&] {
                form->CFind->setEditText(QStringLiteral("ябълка"));
                script.ok();
                QTest::keyClick(form->CFind->lineEdit(), Qt::Key_F, Qt::ControlModifier);
                messages = script.texts();
                form->CFind->setEditText(QStringLiteral("ОВ"));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(m->index(0, 1)).center());
                QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
                QCOMPARE(grid->currentIndex().row(), 2);

                FullCeniModel &model = form->Model();
                model.Rows[0].Mark = true; // Царевица
                model.DayMarks[0] = true;  // 01 март 2026
                drag(grid->verticalHeader());
                QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Ечемик"));
                QCOMPARE(m->index(1, 0).data().toString(), QStringLiteral("Царевица"));
                QVERIFY(model.Rows[1].Mark && !model.Rows[0].Mark);
                drag(grid->horizontalHeader());
                QCOMPARE(m->headerData(1, Qt::Horizontal).toString(),
                         QStringLiteral("01 април 2026"));
                QCOMPARE(m->headerData(2, Qt::Horizontal).toString(),
                         QStringLiteral("01 март 2026"));
                QVERIFY(model.DayMarks[1] && !model.DayMarks[0]);
                QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("80.00"));
                QCOMPARE(m->index(0, 2).data().toString(), QString());
                QCOMPARE(grid->verticalHeader()->logicalIndex(0), 0);
                QCOMPARE(grid->horizontalHeader()->logicalIndex(1), 1);
            }();
        }));
        QCOMPARE(messages, QStringList{QStringLiteral("Текстът ябълка липсва!")});
    }

    // Ctrl+F finds one row at a time: the found cell alone is selected (the
    // Ctrl of the key added it to the selection), so Ctrl+W marks the found
    // ingredient only. The search box holds fifteen wide letters; a changed
    // price stays told apart when selected: drawn yellow.
    void expandedListFindsOneAtATime()
    {
        PriceCatalogue c;
        c.price(2, QDate(2026, 3, 1), 120);
        c.price(2, QDate(2026, 5, 1), 135.5);
        c.price(3, QDate(2026, 4, 1), 80);
        c.window();
        DialogScript script;
        int selected = -1, boxWidth = 0, wanted = 0;
        QList<bool> marks;
        bool yellow = false;
        QVERIFY(c.run<TFullCeniForm>(QStringLiteral("Фуражи"), "NFullCeno", [&](TFullCeniForm *form) {
            auto *grid = form->findChild<QTableView *>(QStringLiteral("SrPkGrid"));
            auto *m = grid->model();
            boxWidth = form->CFind->width();
            wanted = 15 * form->CFind->fontMetrics().horizontalAdvance(QStringLiteral("Щ ")) +
                     CtrlHeightUnit;
            form->CFind->setEditText(QStringLiteral("е"));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(m->index(0, 0)).center());
            QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
            QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
            selected = int(grid->selectionModel()->selectedIndexes().size());
            QTest::keyClick(grid, Qt::Key_W, Qt::ControlModifier);
            for (const auto &r : form->Model().Rows)
                marks << r.Mark;
            // The changed 135.50 of "Царевица", selected and drawn.
            const QModelIndex changed = m->index(0, 3);
            grid->selectionModel()->setCurrentIndex(changed, QItemSelectionModel::ClearAndSelect);
            QStyleOptionViewItem option;
            option.initFrom(grid->viewport());
            option.rect = QRect(QPoint(0, 0), grid->visualRect(changed).size());
            option.state |= QStyle::State_Selected | QStyle::State_Active;
            QImage cell(option.rect.size(), QImage::Format_RGB32);
            cell.fill(Qt::darkBlue);
            QPainter painter(&cell);
            grid->itemDelegate()->paint(&painter, option, changed);
            painter.end();
            for (int y = 0; y < cell.height() && !yellow; ++y)
                for (int x = 0; x < cell.width() && !yellow; ++x) {
                    const QColor p = cell.pixelColor(x, y);
                    yellow = p.red() > 200 && p.green() > 200 && p.blue() < 100;
                }
        }));
        QCOMPARE(selected, 1);
        QCOMPARE(marks, (QList<bool>{false, false, true}));
        QVERIFY2(boxWidth >= wanted, qPrintable(QStringLiteral("%1 < %2").arg(boxWidth).arg(wanted)));
        QVERIFY(yellow);
    }

    // Ctrl+F in the search box of "Цени" searches as "Търси" does; the box
    // opens six layout units wide.
    void manyPricesSearchByKey()
    {
        PriceCatalogue c;
        c.price(2, QDate(2026, 3, 1), 120);
        c.window();
        DialogScript script;
        int row = -1, boxWidth = 0;
        QVERIFY(c.run<TSManyCnForm>(QStringLiteral("Фуражи"), "NPrice", [&](TSManyCnForm *form) {
            boxWidth = form->COFind->width();
            form->COFind->setFocus();
            form->COFind->setEditText(QStringLiteral("Овес"));
            QTest::keyClick(form->COFind->lineEdit(), Qt::Key_F, Qt::ControlModifier);
            row = form->CeniGrid->row();
        }));
        QCOMPARE(row, 3);
        QVERIFY2(boxWidth >= 6 * CtrlHeightUnit, qPrintable(QString::number(boxWidth)));
    }

    void expandedListWithoutPrices()
    {
        PriceCatalogue c;
        c.window();
        DialogScript script;
        script.ok();
        QVERIFY(!c.run<TFullCeniForm>(QStringLiteral("Фуражи"), "NFullCeno",
                                      [](TFullCeniForm *) {}));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Липсват цени или суровини")});
    }

    // Two rows already on one day (older data): a price saved for that day
    // asks once, becomes the day's only price and the current price.
    void twoRowsOnOneDay_data()
    {
        QTest::addColumn<bool>("many"); // the many-prices window's rule, else the single one
        QTest::addColumn<double>("price");
        QTest::addColumn<int>("questions");
        QTest::newRow("one ingredient, another price") << false << 130.0 << 1;
        QTest::newRow("one ingredient, the day's price") << false << 120.0 << 0;
        QTest::newRow("many ingredients, another price") << true << 130.0 << 0;
    }
    void twoRowsOnOneDay()
    {
        QFETCH(bool, many);
        QFETCH(double, price);
        QFETCH(int, questions);
        PriceCatalogue c;
        c.price(2, QDate(2026, 3, 1), 90);
        c.price(2, Today, 100);
        c.price(2, Today, 120);
        c.window();
        DialogScript script;
        for (int i = 0; i < questions; ++i)
            script.yes();
        if (many) {
            SManyCnModel m;
            m.AddRow(2, QString());
            m.FillPrices(Today);
            m.Rows[0].NewText = QString::number(price);
            int stored = 0;
            QCOMPARE(m.Save(Today, stored), -1);
        } else {
            SrvnCeniModel m;
            m.Load(2);
            m.Save(true, price, Today);
        }
        QCOMPARE(script.texts().size(), questions);
        QCOMPARE(history(2), (Prices{{QDate(2026, 3, 1), 90.0}, {Today, price}}));
        checkInvariant(2);
    }

    // Random saves at random days through the single and many-prices
    // windows' rules: after each the invariant holds.
    void invariantOverRandomSaves()
    {
        PriceCatalogue c;
        c.window();
        QRandomGenerator rnd(2026);
        DialogScript script;
        for (int step = 0; step < 120; ++step) {
            const int code = 2 + int(rnd.bounded(3));
            const QDate day = QDate(2026, 1, 1).addDays(int(rnd.bounded(40)));
            const double price = double(rnd.bounded(4)) * 10.0; // repeats and zeros
            if (rnd.bounded(2) == 0) {
                SrvnCeniModel m;
                m.Load(code);
                bool asks = false;
                for (const auto &p : history(code))
                    asks = asks || (p.first == day && !RealEqual(2, p.second, price) &&
                                    !RealEqual(2, price, 0.0));
                if (asks)
                    script.answer(rnd.bounded(2) ? Dialogs::Answer::Yes : Dialogs::Answer::No);
                m.Save(true, price, day);
            } else {
                SManyCnModel m;
                m.AddRow(code, QString());
                m.FillPrices(day);
                m.Rows[0].NewText = QString::number(price);
                int stored = 0;
                QCOMPARE(m.Save(day, stored), -1);
            }
            script.texts();
            checkInvariant(code);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("step %1").arg(step)));
        }
        for (const int code : {2, 3, 4})
            checkInvariant(code);
    }
};

QTEST_MAIN(TestPrices)
#include "test_prices.moc"
