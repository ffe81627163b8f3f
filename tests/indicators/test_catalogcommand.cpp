// The indicator catalogue opened as the user opens it: the main window's
// "Показатели" command, the main window hidden while the catalogue runs in
// its own modal loop. The popup's shortcuts work before the popup has been
// opened; a value being typed locks the print setup with the other commands.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QContextMenuEvent>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/ModalForm.h"
#include "core/DMu.h"
#include "core/RealUtil.h"
#include "indicators/PkztNew.h"
#include "platform/db/Session.h"
#include "platform/ui/DBGrid.h"
#include "ration/MainDjb.h"

namespace {

// Four indicators with orders 1..4; the catalogue opened through the main
// window's command.
struct Catalogue {
    MainWindowFixture f;
    std::unique_ptr<TDAJBIFORM> w;
    Catalogue()
    {
        LocaleDecimalSeparator = QLatin1Char('.');
        f.addSrvn(1, 0, QStringLiteral("Фуражи"), false, 1);
        f.exec(QStringLiteral("INSERT INTO DPkzt (\"PKZT_CODE ID\", PKZT_ORDER, PKZT_NAME, "
                              "PKZT_OZN, PKZT_DIM, PKZT_DDIM, PKZT_PREC) VALUES "
                              "(1, 1, 'ВЛАГА', 'ВЛ', 1, 1, 1), (2, 2, 'СУХО ВЕЩЕСТВО', 'СВ', 1, 1, 1), "
                              "(3, 3, 'ПРОТЕИН', 'СП', 1, 1, 2), (4, 4, 'МАЗНИНИ', 'СМ', 1, 1, 2)"));
        w.reset(f.openWindow());
    }
    bool run(const std::function<void(TGreenPokazForm *)> &inside)
    {
        ShowActive(w.get());
        return RunInModalForm<TGreenPokazForm>(
            [this] { w->item(QStringLiteral("NDBPkzt"))->trigger(); }, inside);
    }
    // The codes in catalogue order.
    QList<int> order()
    {
        QList<int> codes;
        db::Statement q(DM->database().get(),
                        QStringLiteral("SELECT \"PKZT_CODE ID\" FROM DPkzt ORDER BY PKZT_ORDER"));
        while (q.step())
            codes << int(q.int64(0));
        return codes;
    }
};

// Puts the grid's cursor on a cell with a click, as the user does.
void clickCell(TGreenPokazForm *form, int row, const char *field)
{
    DBGrid *grid = form->PkztDBGrid;
    const QModelIndex i =
        grid->model()->index(row, grid->columnIndex(QString::fromLatin1(field)));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(i).center());
}

} // namespace

class TestCatalogCommand : public QObject {
    Q_OBJECT

private slots:
    // Ctrl+R on a row, Ctrl+Q on another: the indicator moves before it,
    // whether the popup was opened before (it showed "Поставяне" disabled
    // then) or never.
    void moveByShortcuts_data()
    {
        QTest::addColumn<bool>("popupFirst");
        QTest::newRow("popup never opened") << false;
        QTest::newRow("popup opened before") << true;
    }
    void moveByShortcuts()
    {
        QFETCH(bool, popupFirst);
        Catalogue c;
        DialogScript script;
        QVERIFY(c.run([&](TGreenPokazForm *form) {
            if (popupFirst) {
                clickCell(form, 1, "PKZT_NAME");
                QTimer closer;
                QObject::connect(&closer, &QTimer::timeout, [] {
                    if (QWidget *popup = QApplication::activePopupWidget())
                        popup->close();
                });
                closer.start(20);
                DBGrid *grid = form->PkztDBGrid;
                const QPoint at = grid->visualRect(grid->currentIndex()).center();
                QContextMenuEvent menu(QContextMenuEvent::Mouse, at,
                                       grid->viewport()->mapToGlobal(at));
                QApplication::sendEvent(grid->viewport(), &menu);
                closer.stop();
            }
            clickCell(form, 3, "PKZT_ORDER");
            QTest::keyClick(form->PkztDBGrid, Qt::Key_R, Qt::ControlModifier);
            clickCell(form, 2, "PKZT_ORDER");
            QTest::keyClick(form->PkztDBGrid, Qt::Key_Q, Qt::ControlModifier);
            QTRY_COMPARE(c.order(), (QList<int>{1, 2, 4, 3}));
        }));
        QCOMPARE(c.order(), (QList<int>{1, 2, 4, 3}));
    }

    // While a name is typed the menu bar's "Настройки на печата" is locked
    // with "Печат" and "Изход"; after Enter it is open again.
    void printSetupLockedWhileTyping()
    {
        Catalogue c;
        DialogScript script;
        bool lockedWhileTyping = true, openAfter = false, printLocked = false;
        QVERIFY(c.run([&](TGreenPokazForm *form) {
            auto *setup = form->findChild<QMenu *>(QStringLiteral("NPrintSetup"));
            QVERIFY(setup);
            QVERIFY(setup->menuAction()->isEnabled());
            clickCell(form, 2, "PKZT_NAME");
            QTest::keyClicks(form->PkztDBGrid->viewport(), QStringLiteral("X"));
            auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            QTRY_VERIFY(editor = qobject_cast<QLineEdit *>(QApplication::focusWidget()));
            printLocked = !form->findChild<QAction *>(QStringLiteral("NPrint"))->isEnabled();
            lockedWhileTyping = !setup->menuAction()->isEnabled();
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClick(form->PkztDBGrid, Qt::Key_Down);
            QTRY_VERIFY(form->findChild<QAction *>(QStringLiteral("NPrint"))->isEnabled());
            openAfter = setup->menuAction()->isEnabled();
        }));
        QVERIFY(printLocked);
        QVERIFY(lockedWhileTyping);
        QVERIFY(openAfter);
    }

    // The dependency editor's formula line shows the designation and the
    // formula once ("СМ = 0.16*СП", not the formula twice).
    void formulaLineShowsTheFormulaOnce()
    {
        Catalogue c;
        c.f.exec(QStringLiteral("INSERT INTO DPDPND (PDPND_DCODE, PDPND_OCODE, PDPND_ORDER, "
                                "PDPND_DDIM, PDPND_ODIM, PDPND_KOEF) VALUES (4, 3, 1, 1, 1, 0.16)"));
        DialogScript script;
        QString line;
        QVERIFY(c.run([&](TGreenPokazForm *form) {
            clickCell(form, 3, "PKZT_NAME");
            form->findChild<QAction *>(QStringLiteral("NDpnd"))->trigger();
            auto *label = form->findChild<QLabel *>(QStringLiteral("LDpndFormula"));
            QVERIFY(label);
            QTRY_VERIFY(label->isVisible());
            line = label->text().simplified();
        }));
        QCOMPARE(line, QStringLiteral("СМ = 0.16*СП"));
    }
};

QTEST_MAIN(TestCatalogCommand)
#include "test_catalogcommand.moc"
