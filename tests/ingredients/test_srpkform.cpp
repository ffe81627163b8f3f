// The group value table opened by "Хранителна стойност" on a group of the
// ingredient tree and driven by object name: in the catalogue view an edit
// from the keyboard, x10 over a selection, the view switch, a sort and the
// closing question that saves; with a ration open, the choice of
// ingredients that "Добавяне на суровини" puts into the ration.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <cmath>
#include <functional>
#include <memory>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/ModalForm.h"
#include "common/RationWindowSteps.h"
#include "common/UserCommands.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "documents/WdtPrint.h"
#include "ingredients/Hrstoin.h"
#include "ingredients/SrPk.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationSession.h"

namespace {

template <class W> W *child(QObject *w, const char *name)
{
    W *c = w->findChild<W *>(QLatin1String(name));
    if (!c)
        qFatal("no %s", name);
    return c;
}

QString shown(QTableView *grid, int row, int col)
{
    return grid->model()->index(row, col).data().toString();
}

QString rowName(QTableView *grid, int row)
{
    return grid->model()->headerData(row, Qt::Vertical).toString();
}

double stored(qint32 srvn, qint32 pkzt)
{
    db::Statement q(DM->database().get(), QStringLiteral("SELECT HRST_STOIN FROM DHrSt WHERE "
                                                         "HRST_SRVN = ? AND HRST_PKZT = ?"));
    q.bindAll({srvn, pkzt});
    return q.step() ? q.value(0).toDouble() : -1.0;
}

// Root "ФУРАЖИ" > "Зърнени" > ("Подгрупа" > "Ечемик", "Пшеница"), "Царевица".
struct GroupRun {
    MainWindowFixture f;
    std::unique_ptr<TDAJBIFORM> w;
    GroupRun()
    {
        LocaleDecimalSeparator = QLatin1Char('.');
        CalcPrecision = 6;
        f.addAnimal(1, 0, QStringLiteral("Говеда"), false, 1);
        f.addAnimal(2, 1, QStringLiteral("Крави"), true, 1);
        f.addSrvn(1, 0, QStringLiteral("Зърнени"), false, 1);
        f.addSrvn(2, 1, QStringLiteral("Подгрупа"), false, 1);
        f.addSrvn(3, 2, QStringLiteral("Ечемик"), true, 1, 0, 4);
        f.addSrvn(4, 2, QStringLiteral("Пшеница"), true, 2, 0, 4);
        f.addSrvn(5, 1, QStringLiteral("Царевица"), true, 2, 0, 4);
        f.exec(QStringLiteral("INSERT INTO DPkzt (\"PKZT_CODE ID\", PKZT_ORDER, PKZT_NAME, "
                              "PKZT_OZN, PKZT_DIM, PKZT_PREC) VALUES "
                              "(1, 1, 'ВЛАГА', 'ВЛ', 1, 1), (2, 2, 'СУХО ВЕЩЕСТВО', 'СВ', 1, 1), "
                              "(3, 3, 'ПРОТЕИН', 'СП', 1, 2)"));
        f.exec(QStringLiteral("INSERT INTO DHrSt (HRST_SRVN, HRST_PKZT, HRST_ORDER, HRST_STOIN, "
                              "HRST_DIM, HRST_PREC) VALUES (3, 1, 1, 12, 1, 1), "
                              "(3, 2, 2, 88, 1, 1), (3, 3, 3, 10, 1, 2), (4, 1, 1, 14, 1, 1), "
                              "(4, 2, 2, 86, 1, 1), (4, 3, 3, 12, 1, 2)"));
        w.reset(f.openWindow());
        if (!ShowActive(w.get()))
            QTest::qFail("the main window did not become active", __FILE__, __LINE__);
        w->AnimalTree->setCurrentItem(FindTreeNode(w->AnimalTree, QStringLiteral("Крави")));
    }
    // The other dialogs the table shows.
    std::function<int(QDialog *)> other;
    // Runs "Хранителна стойност" of the tree's popup on a group, with act
    // working on the table in its modal loop; the table left open is closed
    // after it.
    void run(const char *group, const std::function<int(TSrPkForm *)> &act)
    {
        w->SrvnTree->setCurrentItem(FindTreeNode(w->SrvnTree, QString::fromUtf8(group)));
        bool given = false;
        const bool shownTable = RunInModalForm<TSrPkForm>(
            [&] {
                given = ChooseContextItemAtCurrent(w->SrvnTree, QStringLiteral("NHrSt"));
            },
            [&](TSrPkForm *form) {
                Modal::ScopedHandler handler([this](QDialog *d) {
                    return other ? other(d) : int(QDialog::Rejected);
                });
                act(form);
            });
        QVERIFY(given);
        QVERIFY(shownTable);
    }
};

} // namespace

class TestSrPkForm : public QObject {
    Q_OBJECT

private slots:
    void catalogueMode()
    {
        GroupRun r;
        DialogScript script;
        r.run("Подгрупа", [&](TSrPkForm *form) {
            auto *grid = child<QTableView>(form, "SrPkGrid");
            [&] {
                QCOMPARE(form->windowTitle(), QStringLiteral("Хранителна стойност на ПОДГРУПА"));
                QCOMPARE(form->toolTip(), QStringLiteral("Зърнени / Подгрупа"));
                QVERIFY(child<QPushButton>(form, "BAdd")->isHidden());
                QCOMPARE(child<QPushButton>(form, "BCancel")->text(), QStringLiteral("Затвори"));
                QCOMPARE(grid->model()->rowCount(), 2);
                QCOMPARE(rowName(grid, 0), QStringLiteral("Ечемик"));
                QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(),
                         QStringLiteral("СП"));

                // An edit from the keyboard: F2, type, Enter.
                grid->setCurrentIndex(grid->model()->index(0, 2));
                QTest::keyClick(grid, Qt::Key_F2);
                auto *editor = form->CellEditor();
                QVERIFY(editor);
                QVERIFY(child<QLabel>(form, "EditLabel")->isVisible());
                QVERIFY(!child<QAction>(form, "NSave")->isEnabled());
                editor->setText(QStringLiteral("11"));
                QTest::keyClick(editor, Qt::Key_Return);
                QVERIFY(!form->CellEditor());
                QVERIFY(!child<QLabel>(form, "EditLabel")->isVisible());
                QCOMPARE(shown(grid, 0, 2), QStringLiteral("11"));

                // x10 over the protein column of both rows.
                grid->selectionModel()->select(
                    QItemSelection(grid->model()->index(0, 2), grid->model()->index(1, 2)),
                    QItemSelectionModel::ClearAndSelect);
                script.yes();
                child<QAction>(form, "NMul10")->trigger();
                QCOMPARE(shown(grid, 0, 2), QStringLiteral("110.00"));
                QCOMPARE(shown(grid, 1, 2), QStringLiteral("120.00"));

                auto *view = child<QComboBox>(form, "CSuhoAll");
                view->setCurrentIndex(1);
                QCOMPARE(shown(grid, 0, 1), QStringLiteral("100.0"));
                QCOMPARE(shown(grid, 0, 2), QStringLiteral("125.000"));
                view->setCurrentIndex(0);
                QCOMPARE(shown(grid, 0, 1), QStringLiteral("88.0"));

                // Descending by moisture: 14 before 12.
                child<QAction>(form, "NSort")->trigger();
                QCOMPARE(rowName(grid, 0), QStringLiteral("Пшеница"));
            }();
            script.yes();
            child<QAction>(form, "NExit")->trigger();
            return form->result();
        });
        QCOMPARE(script.texts(),
                 (QStringList{"Сигурни ли сте, ще умножавате всички маркирани стойности по 10 ?",
                              "Запис на направените промени?"}));
        QCOMPARE(stored(3, 3), 110.0);
        QCOMPARE(stored(4, 3), 120.0);
    }

    // With a ration open the table chooses ingredients: the ration's own
    // cannot be chosen, "Отказ" adds nothing, "Добавяне на суровини" adds
    // the chosen ones and marks their nodes.
    void rationMode()
    {
        GroupRun r;
        DialogScript script;
        OpenNewFullRation(r.w.get());
        r.w->SrvnTree->setCurrentItem(FindTreeNode(r.w->SrvnTree, QStringLiteral("Ечемик")));
        r.w->item(QStringLiteral("NInDjb"))->trigger();
        db::Table &rows = r.w->Session->RcSrvnTable;
        QCOMPARE(rows.recordCount(), 1);
        // An ingredient of the open ration has its values in the ration's
        // matrix: the one-ingredient editor does not open on it.
        {
            bool editorShown = false;
            Modal::ScopedHandler handler([&](QDialog *) {
                editorShown = true;
                return int(QDialog::Rejected);
            });
            // Its item is disabled in the popup, and its key does nothing.
            QVERIFY(ShowActive(r.w.get()));
            r.w->SrvnPopupPopup();
            QVERIFY(!r.w->item(QStringLiteral("NHrSt"))->isEnabled());
            r.w->SrvnTree->setFocus();
            QTest::keyClick(r.w->SrvnTree, Qt::Key_N, Qt::ControlModifier);
            QVERIFY(!editorShown);
            QCOMPARE(script.texts(), QStringList());
        }
        auto choose = [](TSrPkForm *form, int row) {
            auto *grid = child<QTableView>(form, "SrPkGrid");
            const QRect cell = grid->visualRect(grid->model()->index(row, 0));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        };
        r.run("Зърнени", [&](TSrPkForm *form) {
            choose(form, 1);
            return int(QDialog::Rejected);
        });
        QCOMPARE(rows.recordCount(), 1);
        r.run("Зърнени", [&](TSrPkForm *form) {
            [&] {
                QCOMPARE(child<QPushButton>(form, "BAdd")->text(),
                         QStringLiteral("Добавяне на суровини"));
                QVERIFY(!child<QPushButton>(form, "BAdd")->isHidden());
                QCOMPARE(child<QPushButton>(form, "BCancel")->text(), QStringLiteral("Отказ"));
                QVERIFY(!child<QAction>(form, "NSave")->isVisible());
                SrPkModel &m = form->Model();
                QCOMPARE(m.DataRows(), 3);
                QCOMPARE(m.Row(1)->Mark, qint8(0)); // Ечемик is in the ration
                choose(form, 0);
                choose(form, 1);
                choose(form, 2);
                choose(form, 2);
                choose(form, 2);
                QCOMPARE(m.Row(1)->Mark, qint8(0));
                QCOMPARE(m.ChosenCodes(), (QList<qint32>{4, 5}));
                // The names of the ration's rows white, of the chosen ones
                // yellow, both on the grid's fuchsia, not on the style's
                // light grey titles.
                auto *titles = child<QTableView>(form, "SrPkGrid")->model();
                for (int row : {0, 1}) {
                    QCOMPARE(titles->headerData(row, Qt::Vertical, Qt::BackgroundRole)
                                 .value<QColor>(),
                             QColor(Qt::magenta));
                    QCOMPARE(titles->headerData(row, Qt::Vertical, Qt::ForegroundRole)
                                 .value<QColor>(),
                             QColor(row == 0 ? Qt::white : Qt::yellow));
                }
            }();
            child<QPushButton>(form, "BAdd")->click();
            return form->result();
        });
        QCOMPARE(rows.recordCount(), 3);
        for (const char *name : {"Пшеница", "Царевица"})
            QCOMPARE(TreeView::stateIndex(FindTreeNode(r.w->SrvnTree, QString::fromUtf8(name))), 6);
        QVERIFY(rows.locate(QStringLiteral("RCSRVN_CODE"), 5));
        QVERIFY(rows.field(QStringLiteral("RCSRVN_BALMIN")).asBoolean());
        QVERIFY(rows.field(QStringLiteral("RCSRVN_BALMAX")).asBoolean());
    }

    // A refused value keeps the editor on its cell, also against a click on
    // another cell; the marks toggle over the selected rows; the width
    // presets take the first showing's width.
    void editMarksAndWidths()
    {
        GroupRun r;
        DialogScript script;
        r.run("Зърнени", [&](TSrPkForm *form) {
            auto *grid = child<QTableView>(form, "SrPkGrid");
            [&] {
                grid->setCurrentIndex(grid->model()->index(0, 1));
                QTest::keyClick(grid, Qt::Key_F2);
                QVERIFY(form->CellEditor());
                form->CellEditor()->setText(QStringLiteral("0"));
                script.ok();
                QTest::keyClick(form->CellEditor(), Qt::Key_Return);
                QCOMPARE(script.texts(), QStringList{"Сухото вещество не може да е 0% !"});
                QVERIFY(form->CellEditor());
                const QRect other = grid->visualRect(grid->model()->index(2, 2));
                script.ok();
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, other.center());
                QVERIFY(form->CellEditor());
                QCOMPARE(grid->currentIndex().row(), 0);
                script.texts();
                form->CellEditor()->setText(QStringLiteral("88.0"));
                QTest::keyClick(form->CellEditor(), Qt::Key_Return);
                QVERIFY(!form->CellEditor());
                QVERIFY(!form->Model().AnyChanged());

                SrPkModel &m = form->Model();
                m.Row(2)->Mark = 0;
                grid->selectionModel()->select(
                    QItemSelection(grid->model()->index(0, 0), grid->model()->index(2, 0)),
                    QItemSelectionModel::ClearAndSelect);
                child<QAction>(form, "NSMark")->trigger();
                QCOMPARE(m.Row(1)->Mark, qint8(0));
                QCOMPARE(m.Row(2)->Mark, qint8(-1));
                QCOMPARE(m.Row(3)->Mark, qint8(0));

                const int first = form->FirstColWidth;
                QVERIFY(first > 0);
                child<QAction>(form, "N101")->trigger();
                child<QAction>(form, "N501")->trigger();
                QCOMPARE(grid->verticalHeader()->width(), int(std::lround(first * 0.5)));

                // A dragged row or column moves with its list entry.
                grid->verticalHeader()->moveSection(0, 2);
                QCOMPARE(rowName(grid, 2), QStringLiteral("Ечемик"));
                QCOMPARE(m.RowCode(3), 3);
                QCOMPARE(grid->verticalHeader()->logicalIndex(2), 2);
                grid->horizontalHeader()->moveSection(2, 0);
                QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(),
                         QStringLiteral("СП"));
                QCOMPARE(m.ColCode(1), 3);
                QCOMPARE(shown(grid, 2, 0), QStringLiteral("10.00"));
            }();
            child<QAction>(form, "NExit")->trigger();
            return form->result();
        });
    }

    // Find from the panel, the information popup of the current cell, the
    // one-ingredient editor with the row read back, and
    // the preview of the marked columns under the group's path and view.
    void findPopupEditorAndPrint()
    {
        GroupRun r;
        DialogScript script;
        QStringList printed;
        QStringList block;
        QString title, reloaded;
        r.run("Зърнени", [&](TSrPkForm *form) {
            auto *grid = child<QTableView>(form, "SrPkGrid");
            [&] {
                auto *find = child<QComboBox>(form, "CFind");
                find->setCurrentText(QStringLiteral("цар"));
                child<QPushButton>(form, "SrvnButton")->click();
                QCOMPARE(grid->currentIndex().row(), 2);
                find->setCurrentText(QStringLiteral("протеин"));
                child<QPushButton>(form, "PkztButton")->click();
                QCOMPARE(grid->currentIndex().column(), 2);
                QCOMPARE(find->count(), 2);
                find->setCurrentText(QStringLiteral("ябълка"));
                script.ok();
                child<QPushButton>(form, "SrvnButton")->click();
                QCOMPARE(script.texts(), QStringList{"Текстът ябълка липсва!"});

                form->PopupMenu1Popup();
                QCOMPARE(child<QAction>(form, "PPkzt")->text(),
                         QStringLiteral("Показател: ПРОТЕИН"));
                QCOMPARE(child<QAction>(form, "PSrvn")->text(),
                         QStringLiteral("Суровина: Царевица"));
                QCOMPARE(child<QAction>(form, "PVid")->text(),
                         QStringLiteral("Концентриран фураж"));
                QVERIFY(!child<QAction>(form, "PInclude")->isVisible());
                QVERIFY(!child<QAction>(form, "PMe")->isVisible());
            }();
            form->Model().ToggleColMarks(3, 3);
            r.other = [&](QDialog *d) {
                auto *p = qobject_cast<TWidthPrintForm *>(d);
                if (!p)
                    return int(QDialog::Rejected);
                for (int row = 0; row < p->FirstGrid->rowCount(); ++row)
                    for (int col = 0; col < p->FirstGrid->colCount(); ++col)
                        printed << p->FirstGrid->cell(col, row);
                block = p->TextBlock[0];
                return int(QDialog::Accepted);
            };
            // The one-ingredient editor on the current row; what it saved is
            // read back into the row.
            const auto print = r.other;
            r.other = [&, print](QDialog *d) {
                auto *editor = qobject_cast<THrStoinForm *>(d);
                if (!editor)
                    return print(d);
                title = editor->windowTitle();
                r.f.exec(QStringLiteral("UPDATE DHrSt SET HRST_STOIN = 50 WHERE HRST_SRVN = 3 "
                                        "AND HRST_PKZT = 3"));
                editor->SavedChanges = true;
                return int(QDialog::Accepted);
            };
            form->SetCurrentCell(3, 1);
            script.ok();
            child<QAction>(form, "NEdit")->trigger();
            reloaded = form->Model().Cell(3, 1);
            // The offscreen page may be narrower than the table: its warning.
            script.ok();
            child<QAction>(form, "PrintPreview1")->trigger();
            child<QAction>(form, "NExit")->trigger();
            return form->result();
        });
        QCOMPARE(title, QStringLiteral("Хранителна стойност на ЕЧЕМИК"));
        QCOMPARE(reloaded, QStringLiteral("50.00"));
        QCOMPARE(printed, (QStringList{"", "СП", "", "%", "Ечемик", "50.00", "Пшеница", "12.00",
                                       "Царевица", ""}));
        QCOMPARE(block, (QStringList{"Зърнени", "При естествена влажност"}));
    }

    // A save that fails at closing is rolled back and shown; the form stays
    // open with its changes, and the next close saves them.
    void failedSaveKeepsTheForm()
    {
        GroupRun r;
        DialogScript script;
        bool stayed = false;
        r.run("Подгрупа", [&](TSrPkForm *form) {
            SrPkModel &m = form->Model();
            m.StartCellEdit(3, 1);
            m.FinishCellEdit(QStringLiteral("30"));
            r.f.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON DHrSt BEGIN "
                                    "SELECT RAISE(ABORT, 'refused'); END"));
            script.yes().ok();
            child<QAction>(form, "NExit")->trigger();
            stayed = form->isVisible() && m.AnyChanged();
            r.f.exec(QStringLiteral("DROP TRIGGER refuse"));
            script.yes();
            child<QAction>(form, "NExit")->trigger();
            return form->result();
        });
        QVERIFY(stayed);
        const QStringList texts = script.texts();
        QCOMPARE(texts.size(), 3);
        QVERIFY(texts.at(1).startsWith(QStringLiteral("Error in FormClose")));
        QCOMPARE(stored(3, 3), 30.0);
    }

    // With a cell edit open, a press on a row or column title ends the edit
    // before the title can be dragged: an accepted value stays with its
    // ingredient and indicator wherever the drag takes them; a refused text
    // keeps the titles still and stays in the editor for correction.
    void titleDragWithEditOpen_data()
    {
        QTest::addColumn<bool>("rows");
        QTest::addColumn<QString>("typed");
        QTest::newRow("row, accepted") << true << "15";
        QTest::newRow("column, accepted") << false << "15";
        QTest::newRow("row, refused") << true << "abc";
        QTest::newRow("column, refused") << false << "abc";
    }
    void titleDragWithEditOpen()
    {
        QFETCH(bool, rows);
        QFETCH(QString, typed);
        const bool refused = typed == QLatin1String("abc");
        GroupRun r;
        DialogScript script;
        script.realBoxes();
        QStringList shownTexts;
        QString editorText;
        r.run("Подгрупа", [&](TSrPkForm *form) {
            auto *grid = child<QTableView>(form, "SrPkGrid");
            [&] {
                form->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(form));
                // Ечемик's protein, typed over from the keyboard.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(0, 2)).center());
                QTest::keyClick(grid, Qt::Key_F2);
                QVERIFY(form->CellEditor());
                QTest::keyClicks(form->CellEditor(), typed);
                // Drag the first row (column) title past the second one.
                QHeaderView *titles = rows ? grid->verticalHeader() : grid->horizontalHeader();
                const int from = titles->sectionViewportPosition(0) + 3;
                const int to = rows ? titles->sectionViewportPosition(1) +
                                          titles->sectionSize(1) - 2
                                    : titles->sectionViewportPosition(2) +
                                          titles->sectionSize(2) - 2;
                auto at = [&](int p) {
                    return rows ? QPoint(titles->width() / 2, p) : QPoint(p, titles->height() / 2);
                };
                if (refused)
                    script.ok();
                QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, at(from));
                QTest::mouseMove(titles->viewport(), at((from + to) / 2));
                QTest::mouseMove(titles->viewport(), at(to));
                QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, at(to));
                shownTexts = script.texts();
                SrPkModel &m = form->Model();
                if (refused) {
                    QVERIFY(form->CellEditor());
                    editorText = form->CellEditor()->text();
                    QCOMPARE(m.RowCode(1), 3);
                    QCOMPARE(m.ColCode(3), 3);
                    QCOMPARE(m.Cell(3, 1), QStringLiteral("10.00"));
                    // Corrected, the value goes where it was typed.
                    form->CellEditor()->selectAll();
                    QTest::keyClicks(form->CellEditor(), QStringLiteral("15"));
                    QTest::keyClick(form->CellEditor(), Qt::Key_Return);
                }
                QVERIFY(!form->CellEditor());
                const int row = m.RowOf(3);
                const int col = m.ColOf(3);
                if (!refused)
                    QCOMPARE(rows ? row : col, 2);
                QCOMPARE(m.Cell(col, row), QStringLiteral("15"));
                QCOMPARE(m.Cell(col, m.RowOf(4)), QStringLiteral("12.00"));
            }();
            script.yes();
            child<QAction>(form, "NExit")->trigger();
            return form->result();
        });
        QCOMPARE(shownTexts.size(), refused ? 1 : 0);
        if (refused)
            QCOMPARE(editorText, QStringLiteral("abc"));
        QCOMPARE(stored(3, 3), 15.0);
        QCOMPARE(stored(4, 3), 12.0);
        QCOMPARE(stored(3, 1), 12.0);
        QCOMPARE(stored(4, 1), 14.0);
    }

    // The arrows up and down end a cell edit as Tab does: an accepted value
    // is taken and the cursor goes to the row above or below; a refused text
    // brings its message once, stays in the editor with the cursor, and once
    // corrected the same key takes it and moves.
    void arrowsEndTheEdit_data()
    {
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("typed");
        QTest::newRow("Up, accepted") << true << "15";
        QTest::newRow("Down, accepted") << false << "15";
        QTest::newRow("Up, refused") << true << "abc";
        QTest::newRow("Down, refused") << false << "abc";
    }
    void arrowsEndTheEdit()
    {
        QFETCH(bool, up);
        QFETCH(QString, typed);
        const bool refused = typed == QLatin1String("abc");
        // Up from Пшеница (code 4) to Ечемик, Down the other way.
        const int from = up ? 1 : 0;
        const int to = up ? 0 : 1;
        const int code = up ? 4 : 3;
        GroupRun r;
        DialogScript script;
        script.realBoxes();
        QStringList shownTexts;
        QString editorText;
        r.run("Подгрупа", [&](TSrPkForm *form) {
            auto *grid = child<QTableView>(form, "SrPkGrid");
            const Qt::Key key = up ? Qt::Key_Up : Qt::Key_Down;
            [&] {
                form->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(form));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(from, 2)).center());
                QTest::keyClick(grid, Qt::Key_F2);
                QVERIFY(form->CellEditor());
                form->CellEditor()->selectAll();
                QTest::keyClicks(form->CellEditor(), typed);
                if (refused)
                    script.ok();
                QTest::keyClick(form->CellEditor(), key);
                shownTexts = script.texts();
                if (refused) {
                    form->activateWindow();
                    QVERIFY(QTest::qWaitForWindowActive(form));
                    QVERIFY(form->CellEditor());
                    editorText = form->CellEditor()->text();
                    QCOMPARE(grid->currentIndex().row(), from);
                    form->CellEditor()->selectAll();
                    QTest::keyClicks(form->CellEditor(), QStringLiteral("15"));
                    QTest::keyClick(form->CellEditor(), key);
                }
                QVERIFY(!form->CellEditor());
                QCOMPARE(grid->currentIndex().row(), to);
                QCOMPARE(grid->currentIndex().column(), 2);
                SrPkModel &m = form->Model();
                QCOMPARE(m.Cell(3, m.RowOf(code)), QStringLiteral("15"));
            }();
            script.yes();
            child<QAction>(form, "NExit")->trigger();
            return form->result();
        });
        QCOMPARE(shownTexts.size(), refused ? 1 : 0);
        if (refused)
            QCOMPARE(editorText, QStringLiteral("abc"));
        QCOMPARE(stored(code, 3), 15.0);
    }

    // In the dry-matter view the moisture column is blue and the dry matter
    // red with nothing marked; a cell of a marked row and column is yellow on
    // silver, a marked row's name yellow.
    void cellColours()
    {
        GroupRun r;
        DialogScript script;
        r.run("Зърнени", [&](TSrPkForm *form) {
            auto *grid = child<QTableView>(form, "SrPkGrid");
            QAbstractItemModel *m = grid->model();
            auto colour = [&](int row, int col, int role) {
                return m->index(row, col).data(role).value<QColor>();
            };
            [&] {
                QVERIFY(!m->index(0, 0).data(Qt::ForegroundRole).isValid());
                child<QComboBox>(form, "CSuhoAll")->setCurrentIndex(1);
                QCOMPARE(colour(0, 0, Qt::ForegroundRole), QColor(Qt::blue));
                QCOMPARE(colour(1, 1, Qt::ForegroundRole), QColor(Qt::red));
                QVERIFY(!m->index(0, 2).data(Qt::ForegroundRole).isValid());
                form->Model().ToggleRowMarks(1, 1);
                form->Model().ToggleColMarks(3, 3);
                QCOMPARE(colour(0, 2, Qt::ForegroundRole), QColor(Qt::yellow));
                QCOMPARE(colour(0, 2, Qt::BackgroundRole), QColor(Qt::lightGray));
                QVERIFY(!m->index(1, 2).data(Qt::ForegroundRole).isValid());
                QCOMPARE(m->headerData(0, Qt::Vertical, Qt::ForegroundRole).value<QColor>(),
                         QColor(Qt::yellow));
            }();
            child<QAction>(form, "NExit")->trigger();
            return form->result();
        });
    }
};

QTEST_MAIN(TestSrPkForm)
#include "test_srpkform.moc"
