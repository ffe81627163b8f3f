// The norm editor opened as the program opens it: "Норми" on a category of the
// main window's animal tree, the editor in its own modal loop, used with the
// mouse and the keys. A value typed into a grid is stored, still in its
// editor, or refused with a message, whatever the user clicks next; a
// sub-editor acts on the row it was opened on; the grids stay readable.

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/GridTyping.h"
#include "common/ModalForm.h"
#include "common/RationWindowSteps.h"
#include "common/ShippedCopy.h"
#include "indicators/Params.h"
#include "norms/NormNew.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Modal.h"
#include "ration/MainDjb.h"

#include <QSet>

namespace {

QString S(const char *s)
{
    return QString::fromLatin1(s);
}

const int Cow650 = 4;

// Runs the case inside the norm editor of "Лактиращи крави 650 кг", opened by
// the main window's command on its node.
bool inNormEditor(TDAJBIFORM *w, const std::function<void(TNormForm *)> &inside)
{
    w->AnimalTree->setFocus();
    if (!SelectTreeNode(w->AnimalTree, QStringLiteral("Лактиращи крави 650 кг")))
        return false;
    return RunInModalForm<TNormForm>([w] { w->item(S("NNorm"))->trigger(); }, inside);
}

// The mouse brought onto the item of the menu bar, then pressed and
// released there, as a hand does.
void clickMenu(QMenuBar *bar, QAction *action)
{
    const QPoint at = bar->actionGeometry(action).center();
    QTest::mouseMove(bar, at);
    QTest::mousePress(bar, Qt::LeftButton, {}, at, 50);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at, 50);
}

// Clicks the cell of a field in a row and types the text into it.
QLineEdit *typeInto(DBGrid *g, int row, const char *field, const QString &text)
{
    const QModelIndex cell = g->model()->index(row, g->columnIndex(S(field)));
    g->scrollTo(cell);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(cell).center());
    return typeIntoCell(g, text);
}

// A click on the cell, which makes its row current, then a double click on it.
void doubleClickCell(DBGrid *g, const QModelIndex &cell)
{
    g->scrollTo(cell);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(cell).center());
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(cell).center(), 50);
}

int rowOf(db::Table &t, const char *keyField, int key)
{
    return t.locate(S(keyField), key) ? t.recNo() - 1 : -1;
}

QString textOf(db::Table &t, const char *keyField, int key, const char *field)
{
    const db::Bookmark here = t.bookmark();
    const QString text = t.locate(S(keyField), key) ? t.field(S(field)).asString() : S("?");
    t.gotoBookmark(here);
    return text;
}

} // namespace

class TestNormCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typedParameterHoldsThePage_data();
    void typedParameterHoldsThePage();
    void subEditorKeepsItsIndicator_data();
    void subEditorKeepsItsIndicator();
    void referenceListGivesTheIndicatorsTheFocus_data();
    void referenceListGivesTheIndicatorsTheFocus();
    void currentParameterRowIsReadable();
    void parameterCatalogueKeepsTheRows();
    void formulaEditorItems();
    void commandKeyKeepsATypedValue_data();
    void commandKeyKeepsATypedValue();
    void subEditorOpensOnThePostedRow_data();
    void subEditorOpensOnThePostedRow();

private:
    std::unique_ptr<ShippedCopy> m_data;
    TDAJBIFORM *m_main = nullptr;
};

void TestNormCommands::init()
{
    m_data = std::make_unique<ShippedCopy>(QStringLiteral(ZELTA_SHIPPED_DATABASE));
    QVERIFY(m_data->ok());
    m_main = m_data->window();
    QVERIFY(ShowActive(m_main));
}

void TestNormCommands::cleanup()
{
    m_main = nullptr;
    m_data.reset();
}

void TestNormCommands::typedParameterHoldsThePage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("command");
    QTest::newRow("indicator page, Print Preview") << 0 << S("PrintPreview1");
    QTest::newRow("indicator page, Печат") << 0 << S("NPPrint");
    QTest::newRow("indicator page, title Параметър") << 0 << S("title");
    QTest::newRow("indicator page, Запис") << 0 << S("NSave");
    QTest::newRow("raw-material page, PrintPreview") << 1 << S("NSPrintPreview");
    QTest::newRow("raw-material page, title Параметър") << 1 << S("title");
}

// A parameter value typed into "Стойн." locks the page it is typed on as the
// other grids do: no print, no save, no page change drops it; a click on the
// title "Параметър" takes it in before the rows are reordered; posted by the
// navigator it is saved by "Запис".
void TestNormCommands::typedParameterHoldsThePage()
{
    QFETCH(int, page);
    QFETCH(QString, command);
    const bool ran = inNormEditor(m_main, [&](TNormForm *form) {
        NormEditor &n = form->Norms();
        if (page == 1)
            QTest::mouseClick(form->TabSet1, Qt::LeftButton, {},
                              form->TabSet1->tabRect(1).center());
        QTRY_COMPARE(form->Notebook1->currentIndex(), page);
        QMenuBar *bar = page == 0 ? form->MainPkztMenu : form->MainSrvnMenu;
        QAction *save = bar->findChild<QAction *>(S(page == 0 ? "NSave" : "NSSave"));
        const int row = rowOf(n.DParamTable, "DPARAM_PCODE", 2);
        QVERIFY(row >= 0);
        QVERIFY(typeInto(form->ParamDBGrid, row, "DPARAM_STOIN", S("35")));
        QVERIFY(form->ParamDBGrid->isCellEditing());
        // The page is locked with only the parameter grid and its navigator
        // at work.
        QVERIFY(!form->TabSet1->isEnabled());
        QVERIFY(!save->isEnabled());
        QVERIFY(!(page == 0 ? form->NPExit : form->NSExit)->isEnabled());
        QVERIFY(!(page == 0 ? form->PkztDBGrid : form->SrvnDBGrid)->isEnabled());
        QVERIFY(!(page == 0 ? form->NormDBNavi : form->SrvnDBNavi)->isEnabled());
        QVERIFY(form->ParamDBGrid->isEnabled() && form->ParamDBNavi->isEnabled());
        QStringList opened;
        {
            Modal::ScopedHandler nested([&opened](QDialog *d) {
                opened << S(d->metaObject()->className());
                return int(QDialog::Rejected);
            });
            if (command == S("title")) {
                QHeaderView *h = form->ParamDBGrid->horizontalHeader();
                QTest::mouseClick(
                    h->viewport(), Qt::LeftButton, {},
                    QPoint(h->sectionViewportPosition(0) + h->sectionSize(0) / 2, h->height() / 2));
            } else {
                QAction *a = bar->findChild<QAction *>(command);
                QVERIFY(a);
                clickMenu(bar, a);
            }
        }
        QVERIFY2(opened.isEmpty(), qPrintable(opened.join(S(", "))));
        // What was typed is in its editor still, or in the row.
        if (form->ParamDBGrid->isCellEditing()) {
            QCOMPARE(qobject_cast<QLineEdit *>(QApplication::focusWidget())->text(), S("35"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        if (n.DParamTable.state() != db::Table::State::Browse)
            clickNavigator(form->ParamDBNavi, DBNavigator::Post);
        QTRY_VERIFY(form->TabSet1->isEnabled());
        QVERIFY(save->isEnabled());
        clickMenu(bar, save);
        QCOMPARE(m_data->sql(QStringLiteral("SELECT NPARAM_STOIN FROM DNPARAM WHERE "
                                            "NPARAM_ACODE = ? AND NPARAM_PCODE = 2"),
                             {Cow650}),
                 QVariant(35.0));
        QVERIFY(!n.NormChanged);
    });
    QVERIFY(ran);
}

void TestNormCommands::subEditorKeepsItsIndicator_data()
{
    QTest::addColumn<bool>("formula");
    QTest::newRow("formula editor, ДА") << true;
    QTest::newRow("reference list, Enter") << false;
}

// While the formula editor or the reference list is open, the indicator
// grid's navigator does not move the grid: "ДА" writes the formula, and the
// choice the reference, onto the indicator they were opened on; the next
// indicator keeps its own.
void TestNormCommands::subEditorKeepsItsIndicator()
{
    QFETCH(bool, formula);
    const bool ran = inNormEditor(m_main, [&](TNormForm *form) {
        NormEditor &n = form->Norms();
        db::Table &t = n.NrPkztTable;
        DBGrid *g = form->PkztDBGrid;
        // An indicator with a minimum, other than dry matter and moisture,
        // whose next indicator has another minimum.
        int row = -1, own = 0, next = 0;
        for (int r = 0; r + 1 < t.recordCount() && row < 0; ++r) {
            t.setRecNo(r + 1);
            const int code = t.field(S("NRPKZT_CODE")).asInteger();
            const QString min = t.field(S("NRPKZT_CalcMIN")).asString();
            t.next();
            if (code != DM->SuhoCode && code != DM->WlagaCode && !min.isEmpty() &&
                t.field(S("NRPKZT_CalcMIN")).asString() != min) {
                row = r;
                own = code;
                next = t.field(S("NRPKZT_CODE")).asInteger();
            }
        }
        QVERIFY(row >= 0);
        const char *field = formula ? "NRPKZT_CalcMIN" : "NRPKZT_TOWARD";
        const QString ownBefore = textOf(t, "NRPKZT_CODE", own, field);
        const QString nextBefore = textOf(t, "NRPKZT_CODE", next, field);
        const QModelIndex cell = g->model()->index(
            row, g->columnIndex(S(formula ? "NRPKZT_CalcMIN" : "NRPKZT_CalcTOWARD")));
        doubleClickCell(g, cell);
        if (formula)
            QTRY_VERIFY(n.FormulaOpen && form->DpndPanel->isVisible());
        else
            QTRY_VERIFY(form->AllPkztPanel->isVisible() && form->PListDBGrid->hasFocus());
        QCOMPARE(t.field(S("NRPKZT_CODE")).asInteger(), own);
        QVERIFY(!g->isEnabled());
        QVERIFY(!form->NormDBNavi->isEnabled());
        clickNavigator(form->NormDBNavi, DBNavigator::Next);
        QCOMPARE(t.field(S("NRPKZT_CODE")).asInteger(), own);
        int chosen = 0;
        if (formula) {
            QTest::mouseClick(form->BSave, Qt::LeftButton);
            QTRY_VERIFY(!n.FormulaOpen);
        } else {
            chosen = n.PListTable.field(S("PKZT_CODE ID")).asInteger();
            QTest::keyClick(form->PListDBGrid, Qt::Key_Return);
            QTRY_VERIFY(!form->AllPkztPanel->isVisible());
        }
        QCOMPARE(t.field(S("NRPKZT_CODE")).asInteger(), own);
        QCOMPARE(textOf(t, "NRPKZT_CODE", next, field), nextBefore);
        if (formula)
            QCOMPARE(textOf(t, "NRPKZT_CODE", own, field), ownBefore);
        else
            QCOMPARE(textOf(t, "NRPKZT_CODE", own, field), QString::number(chosen));
        n.NormChanged = false;
    });
    QVERIFY(ran);
}

void TestNormCommands::referenceListGivesTheIndicatorsTheFocus_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("chosen with Enter") << int(Qt::Key_Return);
    QTest::newRow("left with Esc") << int(Qt::Key_Escape);
}

// The reference list, left with Enter or Esc, gives the focus back to the
// indicator grid, not to the parameter grid.
void TestNormCommands::referenceListGivesTheIndicatorsTheFocus()
{
    QFETCH(int, key);
    const bool ran = inNormEditor(m_main, [&](TNormForm *form) {
        NormEditor &n = form->Norms();
        DBGrid *g = form->PkztDBGrid;
        int row = 0;
        for (; row < n.NrPkztTable.recordCount(); ++row) {
            n.NrPkztTable.setRecNo(row + 1);
            const int code = n.NrPkztTable.field(S("NRPKZT_CODE")).asInteger();
            if (code != DM->SuhoCode && code != DM->WlagaCode)
                break;
        }
        const QModelIndex cell = g->model()->index(row, g->columnIndex(S("NRPKZT_CalcTOWARD")));
        doubleClickCell(g, cell);
        QTRY_VERIFY(form->AllPkztPanel->isVisible() && form->PListDBGrid->hasFocus());
        QTest::keyClick(form->PListDBGrid, Qt::Key(key));
        QTRY_VERIFY(!form->AllPkztPanel->isVisible());
        QTRY_VERIFY(g->hasFocus());
        QVERIFY(form->isVisible());
        n.NormChanged = false;
    });
    QVERIFY(ran);
}

// With the focus in the parameter grid, the cells of the current row beside
// the current cell show their texts: none is drawn white on the white ground.
void TestNormCommands::currentParameterRowIsReadable()
{
    const bool ran = inNormEditor(m_main, [&](TNormForm *form) {
        NormEditor &n = form->Norms();
        DBGrid *p = form->ParamDBGrid;
        for (int code : {1, 7}) { // live weight, needed; a parameter no formula needs
            const int row = rowOf(n.DParamTable, "DPARAM_PCODE", code);
            QVERIFY(row >= 0);
            const QModelIndex value = p->model()->index(row, p->columnIndex(S("DPARAM_STOIN")));
            QTest::mouseClick(p->viewport(), Qt::LeftButton, {}, p->visualRect(value).center());
            QTRY_VERIFY(p->hasFocus());
            QCOMPARE(p->currentIndex().row(), row);
            const QImage shot = p->viewport()->grab().toImage();
            const qreal ratio = shot.devicePixelRatio();
            int checked = 0;
            for (int c = 0; c < p->model()->columnCount(); ++c) {
                const QModelIndex cell = p->model()->index(row, c);
                if (c == value.column() || cell.data().toString().trimmed().isEmpty())
                    continue;
                const QRect r = p->visualRect(cell).adjusted(2, 2, -2, -2);
                const QRect px(qRound(r.x() * ratio), qRound(r.y() * ratio),
                               qRound(r.width() * ratio), qRound(r.height() * ratio));
                QSet<QRgb> colours;
                for (int y = px.top(); y <= px.bottom() && colours.size() < 2; ++y)
                    for (int x = px.left(); x <= px.right() && colours.size() < 2; ++x)
                        colours.insert(shot.pixel(x, y));
                QVERIFY2(
                    colours.size() > 1,
                    qPrintable(
                        QStringLiteral("parameter %1, column %2 shows nothing").arg(code).arg(c)));
                ++checked;
            }
            QVERIFY(checked > 0);
        }
    });
    QVERIFY(ran);
}

// After "Параметри в БД" (a designation renamed there, "Затвори") every grid
// of the editor is on the row the user left it on, not on its last row.
void TestNormCommands::parameterCatalogueKeepsTheRows()
{
    const bool ran = inNormEditor(m_main, [&](TNormForm *form) {
        NormEditor &n = form->Norms();
        auto click = [](DBGrid *g, int row) {
            const QModelIndex cell = g->model()->index(row, 1);
            g->scrollTo(cell);
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(cell).center());
            return g->currentIndex().row() == row;
        };
        auto tab = [form](int page) {
            QTest::mouseClick(form->TabSet1, Qt::LeftButton, {},
                              form->TabSet1->tabRect(page).center());
            return form->Notebook1->currentIndex() == page;
        };
        QVERIFY(tab(1));
        QVERIFY(click(form->SrvnDBGrid, 2));
        QVERIFY(click(form->RestrDBGrid, 0));
        QVERIFY(tab(0));
        QVERIFY(click(form->PkztDBGrid, 2));
        QVERIFY(click(form->ParamDBGrid, 1));
        struct Where {
            DBGrid *grid;
            db::Table *table;
            const char *key;
            int row;
            QVariant code;
        };
        QList<Where> where{{form->PkztDBGrid, &n.NrPkztTable, "NRPKZT_CODE", 2, {}},
                           {form->ParamDBGrid, &n.DParamTable, "DPARAM_PCODE", 1, {}},
                           {form->SrvnDBGrid, &n.NrSrvnTable, "NRSRVN_CODE", 2, {}},
                           {form->RestrDBGrid, &n.NRestrTable, "NRESTR_CODE", 0, {}}};
        for (Where &w : where) {
            QVERIFY(w.row < w.table->recordCount() - 1);
            w.code = w.table->field(S(w.key)).value();
        }
        QAction *command = form->MainPkztMenu->findChild<QAction *>(S("NEParamDB"));
        const bool inner = RunInModalForm<TParamsForm>(
            [&] { clickMenu(form->MainPkztMenu, command); },
            [](TParamsForm *f) {
                db::Table &t = f->Params().ParamTable();
                QVERIFY(t.locate(S("PARAM_CODE"), 1));
                t.edit();
                t.field(S("PARAM_OZN")).setAsString(QStringLiteral("ЖВ"));
                t.post();
                QTest::mouseClick(f->findChild<QPushButton *>(S("BClose")), Qt::LeftButton);
            });
        QVERIFY(inner);
        for (const Where &w : where) {
            QCOMPARE(w.table->field(S(w.key)).value(), w.code);
            QCOMPARE(w.grid->currentIndex().row(), w.row);
        }
        n.NormChanged = false;
    });
    QVERIFY(ran);
}

// The norm formula editor: a double click on its empty term grid adds the
// free term; a coefficient takes only the characters of the formula
// language; the list's popup "Определящ показател" adds its indicator.
void TestNormCommands::formulaEditorItems()
{
    const bool ran = inNormEditor(m_main, [&](TNormForm *form) {
        NormEditor &n = form->Norms();
        db::Table &t = n.NrPkztTable;
        DBGrid *g = form->PkztDBGrid;
        int row = -1;
        for (int r = 0; r < t.recordCount() && row < 0; ++r) {
            t.setRecNo(r + 1);
            if (t.field(S("NRPKZT_CalcMAX")).asString().isEmpty())
                row = r;
        }
        QVERIFY(row >= 0);
        const QModelIndex max = g->model()->index(row, g->columnIndex(S("NRPKZT_CalcMAX")));
        doubleClickCell(g, max);
        QTRY_VERIFY(n.FormulaOpen && form->DpndPanel->isVisible());
        QVERIFY(n.LDpndTable.isEmpty());
        DBGrid *d = form->DpndDBGrid;
        QTest::mouseDClick(d->viewport(), Qt::LeftButton, {},
                           QPoint(d->viewport()->width() / 2, d->viewport()->height() - 4));
        QCOMPARE(n.LDpndTable.recordCount(), 1);
        QCOMPARE(n.LDpndTable.field(S("LDPND_CODE")).asInteger(), 0);
        QCOMPARE(n.LDpndTable.field(S("LDPND_ORDER")).asInteger(), 1);
        // A second double click adds nothing: the grid is no longer empty.
        QTest::mouseDClick(d->viewport(), Qt::LeftButton, {},
                           QPoint(d->viewport()->width() / 2, d->viewport()->height() - 4));
        QCOMPARE(n.LDpndTable.recordCount(), 1);
        const QModelIndex coef = d->model()->index(0, d->columnIndex(S("LDPND_SKOEF")));
        QTest::mouseClick(d->viewport(), Qt::LeftButton, {}, d->visualRect(coef).center());
        QCOMPARE(d->currentIndex(), coef);
        QTest::keyClick(d->viewport(), '#');
        QVERIFY(!d->isCellEditing());
        QLineEdit *editor = typeIntoCell(d, S("2@.5!\\"));
        QVERIFY(editor);
        QCOMPARE(editor->text(), S("2.5"));
        QTest::keyClick(editor, '*');
        for (QChar c : QStringLiteral("Жм"))
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), {});
        QCOMPARE(editor->text(), QStringLiteral("2.5*Жм"));
        QTest::keyClick(editor, Qt::Key_Return);
        if (n.LDpndTable.state() != db::Table::State::Browse)
            clickNavigator(form->DpndDBNavi, DBNavigator::Post);
        QTRY_COMPARE(n.LDpndTable.state(), db::Table::State::Browse);
        QCOMPARE(n.LDpndTable.field(S("LDPND_SKOEF")).asString(), QStringLiteral("2.5*Жм"));
        // The list's navigator moves through the list and edits nothing.
        DBGrid *list = form->DListDBGrid;
        QTRY_VERIFY(form->OprPanel->isEnabled());
        QVERIFY(n.PListTable.recordCount() > 1);
        DBNavigator *izbor = form->IzborDBNavi;
        QVERIFY(izbor && izbor->isVisible() && izbor->isEnabled());
        for (int b = 0; b < DBNavigator::ButtonCount; ++b)
            QCOMPARE(izbor->isButtonVisible(DBNavigator::Button(b)), b <= int(DBNavigator::Last));
        clickNavigator(izbor, DBNavigator::First);
        const int top = n.PListTable.field(S("PKZT_CODE ID")).asInteger();
        clickNavigator(izbor, DBNavigator::Next);
        QVERIFY(n.PListTable.field(S("PKZT_CODE ID")).asInteger() != top);
        QCOMPARE(list->currentIndex().row(), 1);
        // The list's popup.
        const QModelIndex first = list->model()->index(0, 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
        const int candidate = n.PListTable.field(S("PKZT_CODE ID")).asInteger();
        {
            // The right click's context menu request.
            const QPoint at = list->visualRect(first).center();
            QContextMenuEvent request(QContextMenuEvent::Mouse, at,
                                      list->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list->viewport(), &request);
        }
        QTRY_VERIFY(form->OprPopup->isVisible());
        QAction *add = form->OprPopup->findChild<QAction *>(S("NAddOpr"));
        QVERIFY(add && add->isEnabled());
        QCOMPARE(add->text(), QStringLiteral("Определящ показател"));
        QTest::mouseClick(form->OprPopup, Qt::LeftButton, {},
                          form->OprPopup->actionGeometry(add).center());
        QTRY_VERIFY(!form->OprPopup->isVisible());
        QCOMPARE(n.LDpndTable.recordCount(), 2);
        QVERIFY(n.LDpndTable.locate(S("LDPND_CODE"), candidate));
        QTest::mouseClick(form->BCancel, Qt::LeftButton);
        QTRY_VERIFY(!n.FormulaOpen);
        n.NormChanged = false;
    });
    QVERIFY(ran);
}

void TestNormCommands::commandKeyKeepsATypedValue_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<QString>("text");
    QTest::newRow("parameter value, Ctrl+R")
        << S("ParamDBGrid") << S("DPARAM_STOIN") << int(Qt::Key_R) << false << S("35");
    QTest::newRow("parameter value, Ctrl+G")
        << S("ParamDBGrid") << S("DPARAM_STOIN") << int(Qt::Key_G) << false << S("35");
    for (const auto &[name, key] : {std::pair{"Ctrl+R", Qt::Key_R}, std::pair{"Ctrl+I", Qt::Key_I},
                                    std::pair{"Ctrl+A", Qt::Key_A}})
        QTest::newRow(qPrintable(QStringLiteral("+ %, ") + S(name)))
            << S("PkztDBGrid") << S("NRPKZT_PLUS") << int(key) << false << S("7");
    QTest::newRow("raw material Max, Ctrl+R")
        << S("SrvnDBGrid") << S("NRSRVN_MAX") << int(Qt::Key_R) << false << S("4");
    QTest::newRow("raw material Min, Ctrl+Alt+W")
        << S("SrvnDBGrid") << S("NRSRVN_MIN") << int(Qt::Key_W) << true << S("4");
}

// A command key of the grid (a move, the formula editor, the ban of a raw
// material) pressed while a value is still in its cell editor does not drop
// the value: it is in the row afterwards, or still in its editor.
void TestNormCommands::commandKeyKeepsATypedValue()
{
    QFETCH(QString, grid);
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(bool, alt);
    QFETCH(QString, text);
    const bool ran = inNormEditor(m_main, [&](TNormForm *form) {
        NormEditor &n = form->Norms();
        if (grid == S("SrvnDBGrid")) {
            QTest::mouseClick(form->TabSet1, Qt::LeftButton, {},
                              form->TabSet1->tabRect(1).center());
            QTRY_COMPARE(form->Notebook1->currentIndex(), 1);
        }
        auto *g = form->findChild<DBGrid *>(grid);
        db::Table &t = *(grid == S("ParamDBGrid")  ? &n.DParamTable
                         : grid == S("PkztDBGrid") ? &n.NrPkztTable
                                                   : &n.NrSrvnTable);
        int row = 0;
        if (grid == S("ParamDBGrid"))
            row = rowOf(t, "DPARAM_PCODE", 2);
        QLineEdit *editor = typeInto(g, row, field.toLatin1().constData(), text);
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key(key),
                        alt ? Qt::ControlModifier | Qt::AltModifier : Qt::ControlModifier);
        QTRY_VERIFY(!g->isCellEditing() || editor->text() == text);
        if (g->isCellEditing())
            return; // still in its editor
        t.setRecNo(row + 1);
        QCOMPARE(t.field(field).asString(), text);
        if (n.FormulaOpen)
            QTest::mouseClick(form->BCancel, Qt::LeftButton);
        // The value is stored in the row; the editor is left without saving
        // it (Esc closes the form once nothing is pending).
        n.NormChanged = false;
        QTest::keyClick(g, Qt::Key_Escape);
    });
    QVERIFY(ran);
}

void TestNormCommands::subEditorOpensOnThePostedRow_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("typed");
    for (const char *how :
         {"Ctrl+I", "Ctrl+A", "double click Мин.", "double click Макс.", "double click reference"})
        for (const char *typed : {"7", "-5"})
            QTest::addRow("%s, %s", how, typed) << QString::fromUtf8(how) << S(typed);
}

// The formula editor of a bound and the reference list act on the stored
// row: a row that holds a value typed and confirmed with Enter, but not yet
// posted, is posted first with its checks; a row its checks refuse is told
// once, keeps the value, and no sub-editor opens on it.
void TestNormCommands::subEditorOpensOnThePostedRow()
{
    QFETCH(QString, how);
    QFETCH(QString, typed);
    const bool refused = typed.startsWith(u'-');
    DialogScript script;
    script.realBoxes();
    if (refused)
        script.ok();
    const bool ran = inNormEditor(m_main, [&](TNormForm *form) {
        NormEditor &n = form->Norms();
        db::Table &t = n.NrPkztTable;
        DBGrid *g = form->PkztDBGrid;
        int row = 0;
        for (; row < t.recordCount(); ++row) {
            t.setRecNo(row + 1);
            const int code = t.field(S("NRPKZT_CODE")).asInteger();
            if (code != DM->SuhoCode && code != DM->WlagaCode)
                break;
        }
        QLineEdit *editor = typeInto(g, row, "NRPKZT_PLUS", typed);
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!g->isCellEditing());
        QCOMPARE(t.state(), db::Table::State::Edit);
        const int code = t.field(S("NRPKZT_CODE")).asInteger();
        const bool reference = how == u"double click reference";
        if (how.startsWith(u"Ctrl+")) {
            QTest::keyClick(g, how == u"Ctrl+I" ? Qt::Key_I : Qt::Key_A, Qt::ControlModifier);
        } else {
            const char *field = reference                     ? "NRPKZT_CalcTOWARD"
                                : how == u"double click Мин." ? "NRPKZT_CalcMIN"
                                                              : "NRPKZT_CalcMAX";
            doubleClickCell(g, g->model()->index(row, g->columnIndex(S(field))));
        }
        const auto opened = [&] {
            return reference ? form->AllPkztPanel->isVisible() : n.FormulaOpen;
        };
        if (refused) {
            QTRY_COMPARE(Dialogs::pendingAnswers(), 0);
            QCOMPARE(script.texts(),
                     QStringList{QStringLiteral("Стойността на \"+ %\" трябва да е >=0")});
            QVERIFY(!opened());
            QCOMPARE(t.state(), db::Table::State::Edit);
            QCOMPARE(t.field(S("NRPKZT_CODE")).asInteger(), code);
            QCOMPARE(t.field(S("NRPKZT_PLUS")).asString(), typed);
            g->cancelEdit();
        } else {
            QTRY_VERIFY(opened());
            QVERIFY(script.texts().isEmpty());
            QCOMPARE(t.state(), db::Table::State::Browse);
            QCOMPARE(t.field(S("NRPKZT_CODE")).asInteger(), code);
            QCOMPARE(t.field(S("NRPKZT_PLUS")).asString(), typed);
            // Left without a change, the sub-editor leaves the posted value.
            if (reference) {
                QTest::keyClick(form->PListDBGrid, Qt::Key_Escape);
                QTRY_VERIFY(!form->AllPkztPanel->isVisible());
            } else {
                QTest::mouseClick(form->BCancel, Qt::LeftButton);
                QTRY_VERIFY(!n.FormulaOpen);
            }
            QCOMPARE(textOf(t, "NRPKZT_CODE", code, "NRPKZT_PLUS"), typed);
        }
        n.NormChanged = false;
    });
    QVERIFY(ran);
}

QTEST_MAIN(TestNormCommands)
#include "test_normcommands.moc"
