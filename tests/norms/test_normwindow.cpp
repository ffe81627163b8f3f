// The norm editor on a copy of the shipped database, used as a user would on
// a desktop: a value typed into a grid locks its page until it is posted with
// its checks, the columns shown follow the view whose checks apply, and a
// designation renamed from the editor is rewritten in its formulas so that
// the norms can still be saved.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include "common/DialogScript.h"
#include "common/UserCommands.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/IZP.h"
#include "indicators/Params.h"
#include "norms/NormNew.h"
#include "platform/db/Session.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Modal.h"
#include "core/OperFunc.h"
#include "documents/Mrgsetup.h"

#include <QComboBox>
#include <QPointer>
#include <QFontDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <memory>

namespace {

QString S(const char *s)
{
    return QString::fromLatin1(s);
}

const int Cow650 = 4; // "Лактиращи крави 650 кг" of the shipped database

} // namespace

class TestNormWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typedValueLocksItsPage_data();
    void typedValueLocksItsPage();
    void refusedValueIsNotSavedFromTheOtherPage();
    void columnsFollowTheView();
    void renamedDesignationIsRewritten();
    void printSetup_data();
    void printSetup();
    void indicatorPopup();
    void listPanelKeys();
    void paletteLivesWithTheEditor();
    void coefficientEditHoldsTheFormula();
    void saveTakesATypedParameter();
    void savedRowsKeepWhatTheyShow();
    void moveKeysActInTheirGrids();
    void colours();
    void concentrateViewTakesATypedParameter_data();
    void concentrateViewTakesATypedParameter();

private:
    std::unique_ptr<TNormForm> open();
    // Clicks the cell of a field in a row and types the text into it.
    static void typeInto(DBGrid *g, int row, const char *field, const QString &text);
    static bool visible(DBGrid *g, const char *field);
    // The item Name of the indicator grid's popup, chosen on the name cell of
    // the current row.
    static bool indicatorItem(TNormForm *form, const char *name);
    QVariant stored(const QString &sql);

    std::unique_ptr<QTemporaryDir> m_dir, m_settings;
    std::shared_ptr<db::Session> m_session;
    std::unique_ptr<TDM> m_dm;
};

void TestNormWindow::init()
{
    const QString shipped = QStringLiteral(ZELTA_SHIPPED_DATABASE);
    QVERIFY(QFile::exists(shipped));
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<QTemporaryDir>();
    const QString copy = m_dir->filePath(S("deved.sqlite"));
    QVERIFY(QFile::copy(shipped, copy));
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    DataFolder = m_dir->path();
    SettingsFolder = m_settings->path();
    m_session = db::Session::open(copy);
    db::Session::setCurrent(m_session);
    m_dm = std::make_unique<TDM>();
    DM = m_dm.get();
    m_dm->setDatabase(m_session);
    DMRestrGroups = {3, 4};
    m_dm->WlagaAndSuho();
    BuildFormulaFuncs();
    BuildFormulaParams();
    OldFormulaParams.clear();
}

void TestNormWindow::cleanup()
{
    m_dm.reset();
    DM = nullptr;
    m_session.reset();
    SettingsFolder.clear();
    m_settings.reset();
    m_dir.reset();
}

std::unique_ptr<TNormForm> TestNormWindow::open()
{
    auto form = std::make_unique<TNormForm>();
    form->AnimalCode = Cow650;
    form->AnimalName = QStringLiteral("Лактиращи крави 650 кг");
    form->Norms().FillNormSrvn(NormEditor::RawMaterialsInTreeOrder());
    form->resize(1400, 900);
    form->show();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    if (!QTest::qWaitForWindowActive(form.get()))
        return nullptr;
    return form;
}

void TestNormWindow::typeInto(DBGrid *g, int row, const char *field, const QString &text)
{
    const QModelIndex cell = g->model()->index(row, g->columnIndex(S(field)));
    g->scrollTo(cell);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(cell).center());
    QTest::keyClicks(g->viewport(), text.left(1));
    if (text.size() > 1)
        QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
}

bool TestNormWindow::indicatorItem(TNormForm *form, const char *name)
{
    DBGrid *g = form->PkztDBGrid;
    const QModelIndex cell = g->model()->index(qMax(0, g->currentIndex().row()),
                                               g->columnIndex(S("NRPKZT_CalcNAME")));
    g->scrollTo(cell);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(cell).center());
    return ChooseContextItemAtCurrent(g, S(name));
}

bool TestNormWindow::visible(DBGrid *g, const char *field)
{
    const int c = g->columnIndex(S(field));
    return c >= 0 && g->columns()[c].visible && !g->isColumnHidden(c);
}

QVariant TestNormWindow::stored(const QString &sql)
{
    db::Statement st(m_session.get(), sql);
    return st.step() ? st.value(0) : QVariant();
}

void TestNormWindow::typedValueLocksItsPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("- %") << 0 << S("PkztDBGrid") << S("NRPKZT_MINUS") << S("5");
    QTest::newRow("+ %") << 0 << S("PkztDBGrid") << S("NRPKZT_PLUS") << S("7");
    QTest::newRow("raw material Max") << 1 << S("SrvnDBGrid") << S("NRSRVN_MAX") << S("4");
    QTest::newRow("dry-matter group Min") << 1 << S("RestrDBGrid") << S("NRESTR_FMIN") << S("9");
}

// From the first key the page is locked: no tab change, no save, no exit;
// Esc drops the value and unlocks the page.
void TestNormWindow::typedValueLocksItsPage()
{
    QFETCH(int, page);
    QFETCH(QString, grid);
    QFETCH(QString, field);
    QFETCH(QString, text);
    auto form = open();
    QVERIFY(form);
    form->TabSet1->setCurrentIndex(page);
    auto *g = form->findChild<DBGrid *>(grid);
    QVERIFY(g);
    QMenuBar *menu = page == 0 ? form->MainPkztMenu : form->MainSrvnMenu;
    QAction *save = menu->findChild<QAction *>(S(page == 0 ? "NSave" : "NSSave"));
    QVERIFY(save->isEnabled());
    typeInto(g, 0, field.toLatin1().constData(), text);
    QVERIFY(g->isCellEditing());
    QVERIFY(!form->TabSet1->isEnabled());
    QVERIFY(!save->isEnabled());
    QVERIFY(!(page == 0 ? form->NPExit : form->NSExit)->isEnabled());
    QVERIFY(!form->ParamDBGrid->isEnabled());
    // A click on the other tab does not leave the value behind.
    QTest::mouseClick(form->TabSet1, Qt::LeftButton, {},
                      form->TabSet1->tabRect(1 - page).center());
    QCOMPARE(form->Notebook1->currentIndex(), page);
    QCOMPARE(form->TabSet1->currentIndex(), page);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    if (g->dataLink()->isEditing())
        QTest::keyClick(g, Qt::Key_Escape);
    QVERIFY(!g->dataLink()->isEditing());
    QVERIFY(form->TabSet1->isEnabled() && save->isEnabled());
    QVERIFY(form->ParamDBGrid->isEnabled());
    QVERIFY(!form->Norms().NormChanged);
}

// A refused "- %" is never stored: neither a tab change nor "Запис" takes it
// past its check.
void TestNormWindow::refusedValueIsNotSavedFromTheOtherPage()
{
    auto form = open();
    QVERIFY(form);
    NormEditor &n = form->Norms();
    DBGrid *g = form->PkztDBGrid;
    // The first indicator has a minimum formula: "- %" takes a value.
    typeInto(g, 0, "NRPKZT_MINUS", S("5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(n.NrPkztTable.state(), db::Table::State::Edit);
    QVERIFY(!form->TabSet1->isEnabled());
    const QString refusal = QStringLiteral("Стойността на \"- %\" трябва да е <=0");
    {
        // The page change asked for by the program posts the row first.
        DialogScript s;
        s.ok();
        form->TabSet1->setCurrentIndex(1);
        QCOMPARE(s.texts(), QStringList{refusal});
        QCOMPARE(form->Notebook1->currentIndex(), 0);
    }
    {
        // "Запис" is not offered while the row waits: neither its item nor
        // its key saves.
        DialogScript s;
        QVERIFY(!form->MainPkztMenu->findChild<QAction *>(S("NSave"))->isEnabled());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(s.texts(), QStringList());
        QCOMPARE(n.NrPkztTable.state(), db::Table::State::Edit);
    }
    const int code = n.NrPkztTable.field(S("NRPKZT_CODE")).asInteger();
    QVERIFY(stored(QStringLiteral("SELECT NPKALL_MINUS FROM DNPkAll WHERE NPKALL_ACODE = %1 AND "
                                  "NPKALL_PCODE = %2")
                       .arg(Cow650)
                       .arg(code))
                .toDouble() <= 0);
    // Corrected, the value goes in and the page is free again.
    typeInto(g, 0, "NRPKZT_MINUS", S("-2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(g->postEdit());
    QVERIFY(form->TabSet1->isEnabled());
    QVERIFY(ChooseMenuItem(form.get(), S("NSave")));
    QCOMPARE(stored(QStringLiteral("SELECT NPKALL_MINUS FROM DNPkAll WHERE NPKALL_ACODE = %1 AND "
                                   "NPKALL_PCODE = %2")
                        .arg(Cow650)
                        .arg(code))
                 .toDouble(),
             -2.0);
    QVERIFY(!n.NormChanged);
}

// Closed in the view for concentrates, the editor opens again in the view for
// rations, showing its columns; a page change carries the view over.
void TestNormWindow::columnsFollowTheView()
{
    {
        auto form = open();
        QVERIFY(form);
        QVERIFY(ChooseMenuItem(form.get(), S("NKonc")));
        form->TabSet1->setCurrentIndex(1);
        QCOMPARE(form->Norms().NormView, 1);
        QVERIFY(form->close());
    }
    auto form = open();
    QVERIFY(form);
    NormEditor &n = form->Norms();
    QCOMPARE(n.NormView, 0);
    QVERIFY(visible(form->PkztDBGrid, "NRPKZT_MINUS") && !visible(form->PkztDBGrid, "NRPKZT_KMIN"));
    form->TabSet1->setCurrentIndex(1);
    DBGrid *g = form->SrvnDBGrid;
    QVERIFY(visible(g, "NRSRVN_MIN") && visible(g, "NRSRVN_MAXSU"));
    QVERIFY(!visible(g, "NRSRVN_KMIN"));
    // The concentrate view of the indicator page is carried to the raw materials.
    form->TabSet1->setCurrentIndex(0);
    QVERIFY(ChooseMenuItem(form.get(), S("NKonc")));
    QVERIFY(visible(form->PkztDBGrid, "NRPKZT_KMIN") &&
            !visible(form->PkztDBGrid, "NRPKZT_MINUS"));
    form->TabSet1->setCurrentIndex(1);
    QCOMPARE(n.NormView, 1);
    QVERIFY(visible(g, "NRSRVN_KMIN") && !visible(g, "NRSRVN_MIN"));
    // There a share of 5 is refused.
    typeInto(g, 0, "NRSRVN_KMIN", S("5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    {
        DialogScript s;
        s.ok();
        QVERIFY(!g->postEdit());
        QCOMPARE(s.texts(), QStringList{QStringLiteral("Минимумът трябва да е между 0 и 1")});
    }
    g->cancelEdit();
    // And back: the indicator page shows the concentrate norms.
    QVERIFY(ChooseMenuItem(form.get(), S("NSDeved")));
    form->TabSet1->setCurrentIndex(0);
    QCOMPARE(n.NormView, 0);
    QVERIFY(visible(form->PkztDBGrid, "NRPKZT_MINUS"));
    n.NormChanged = false;
}

// "Параметри в БД" from the editor: no delete button there, and a renamed
// designation is rewritten in the editor's formulas, so that the save goes
// through and keeps the formulas on the same parameter.
void TestNormWindow::renamedDesignationIsRewritten()
{
    auto form = open();
    QVERIFY(form);
    NormEditor &n = form->Norms();
    // A parameter value changed first.
    DBGrid *p = form->ParamDBGrid;
    QVERIFY(n.DParamTable.locate(S("DPARAM_PCODE"), 2));
    typeInto(p, n.DParamTable.recNo() - 1, "DPARAM_STOIN", S("35"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(p->postEdit());
    bool deleteShown = true;
    Modal::ScopedHandler handler([&deleteShown](QDialog *d) {
        auto *f = qobject_cast<TParamsForm *>(d);
        if (!f)
            return int(QDialog::Rejected);
        deleteShown = f->ParamDBNavi->isButtonVisible(DBNavigator::Delete);
        db::Table &t = f->Params().ParamTable();
        if (t.locate(S("PARAM_CODE"), 1)) {
            t.edit();
            t.field(S("PARAM_OZN")).setAsString(QStringLiteral("ЖВ"));
            t.post();
        }
        f->done(QDialog::Accepted);
        return int(QDialog::Accepted);
    });
    form->findChild<QAction *>(S("NEParamDB"))->trigger();
    QVERIFY(!deleteShown);
    // The raw material with the formula 0.004*Жм shows the new designation.
    db::Table &s = n.NrSrvnTable;
    QVERIFY(s.locate(S("NRSRVN_CODE"), 7));
    QCOMPARE(s.field(S("NRSRVN_FMAX")).asString(), QStringLiteral("0.004*Жв"));
    DialogScript script;
    QVERIFY(ChooseMenuItem(form.get(), S("NSave")));
    QVERIFY(script.texts().isEmpty());
    QVERIFY(!n.NormChanged);
    QCOMPARE(stored(QStringLiteral(
                 "SELECT NSRALL_FMAX FROM DNSrAll WHERE NSRALL_ACODE = 4 AND NSRALL_SCODE = 7")),
             QVariant(S("0.004*#1$")));
    QCOMPARE(stored(QStringLiteral(
                 "SELECT NPARAM_STOIN FROM DNPARAM WHERE NPARAM_ACODE = 4 AND NPARAM_PCODE = 2")),
             QVariant(35.0));
    QCOMPARE(stored(QStringLiteral("SELECT COUNT(*) FROM DNDPND WHERE NDPND_ACODE = 4 AND "
                                   "NDPND_MKOEF LIKE '%#1$%'")),
             QVariant(6));
    form->close();
}

void TestNormWindow::printSetup_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("indicator page") << 0 << S("NP");
    QTest::newRow("raw-material page") << 1 << S("NS");
}

// "Настройки на печата" on both menus: the page setup, the printer dialog
// and the printer font, kept when the font dialog is confirmed.
void TestNormWindow::printSetup()
{
    QFETCH(int, page);
    QFETCH(QString, prefix);
    auto form = open();
    QVERIFY(form);
    form->TabSet1->setCurrentIndex(page);
    QMenuBar *bar = page == 0 ? form->MainPkztMenu : form->MainSrvnMenu;
    QAction *setup = bar->findChild<QAction *>(prefix + S("PrintSetup"));
    QVERIFY(setup && setup->menu() && setup->isVisible() && setup->isEnabled());
    QCOMPARE(setup->text(), QStringLiteral("Настройки на печата"));
    QStringList shown;
    const TFontRec before = PrinterFont;
    Modal::ScopedHandler handler([&shown](QDialog *d) {
        shown << d->objectName();
        if (auto *f = qobject_cast<QFontDialog *>(d)) {
            QFont font(S("Serif"), 17);
            f->setCurrentFont(font);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    auto trigger = [&](const char *name, const QString &caption) {
        QAction *a = setup->menu()->findChild<QAction *>(prefix + S(name));
        QVERIFY2(a, name);
        QCOMPARE(a->text(), caption);
        a->trigger();
    };
    trigger("Page", QStringLiteral("Страница"));
    trigger("Printer", QStringLiteral("Принтер"));
    trigger("Font", QStringLiteral("Шрифт"));
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[1], S("PrinterSetupDialog1"));
    QCOMPARE(shown[2], S("PrinterFontDialog"));
    QCOMPARE(PrinterFont.Size, 17);
    PrinterFont = before;
}

// FullPopup's marks and states follow the row; "- %" and "+ %" start the
// typing in their cells; the tolerance columns have no popup; "+" and "-"
// step the precision; Ctrl+Del deletes.
void TestNormWindow::indicatorPopup()
{
    auto form = open();
    QVERIFY(form);
    NormEditor &n = form->Norms();
    db::Table &t = n.NrPkztTable;
    DBGrid *g = form->PkztDBGrid;
    auto act = [&form](const char *name) { return form->FullPopup->findChild<QAction *>(S(name)); };
    auto show = [&] { Q_EMIT form->FullPopup->aboutToShow(); };
    // The first row: a minimum formula.
    t.first();
    show();
    for (const char *name : {"NFull", "NOsn", "NKnc"})
        QVERIFY2(act(name)->isCheckable(), name);
    QCOMPARE(act("NOsn")->isChecked(), t.field(S("NRPKZT_OSN")).asBoolean());
    QCOMPARE(act("NKnc")->isChecked(), t.field(S("NRPKZT_KNC")).asBoolean());
    QCOMPARE(act("NFull")->isChecked(), t.field(S("NRPKZT_FULL")).asBoolean());
    QVERIFY(act("NMinusProc")->isEnabled() && act("NPlusProc")->isEnabled());
    QVERIFY(act("NParOpFu")->isVisible() && act("NParOpFu")->isEnabled());
    QCOMPARE(act("NDelete")->shortcut(), QKeySequence(S("Ctrl+Del")));
    // A concentrate limit given: "За концентрат" cannot be switched off.
    t.edit();
    t.field(S("NRPKZT_KMIN")).setAsFloat(1);
    t.post();
    show();
    QVERIFY(!act("NKnc")->isEnabled());
    t.edit();
    t.field(S("NRPKZT_KMIN")).clear();
    t.post();
    show();
    QVERIFY(act("NKnc")->isEnabled());
    // During a move "Отчитане спрямо ..." and the kinds but "За пълна" rest.
    QVERIFY(indicatorItem(form.get(), "NCut"));
    show();
    QVERIFY(!act("NToward")->isEnabled() && !act("NOsn")->isEnabled() && act("NFull")->isEnabled());
    QVERIFY(act("NPaste")->isEnabled() && !act("NCut")->isEnabled());
    QTest::keyClick(g, Qt::Key_Escape);
    // No popup on the tolerance columns.
    QVERIFY(!form->PkztPopupForColumn(g->columnIndex(S("NRPKZT_MINUS"))));
    QVERIFY(!form->PkztPopupForColumn(g->columnIndex(S("NRPKZT_PLUS"))));
    QCOMPARE(form->PkztPopupForColumn(g->columnIndex(S("NRPKZT_CalcPREC"))), form->PlusMinus);
    // "- %" opens its cell for typing, which locks the page.
    act("NMinusProc")->trigger();
    QVERIFY(g->isCellEditing());
    QCOMPARE(g->currentIndex().column(), g->columnIndex(S("NRPKZT_MINUS")));
    QVERIFY(!form->TabSet1->isEnabled());
    QTest::keyClicks(QApplication::focusWidget(), S("-4"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(g->postEdit());
    QCOMPARE(t.field(S("NRPKZT_MINUS")).asFloat(), -4.0);
    QVERIFY(form->TabSet1->isEnabled());
    // "+" and "-" on "Точност".
    const QModelIndex prec = g->model()->index(t.recNo() - 1, g->columnIndex(S("NRPKZT_CalcPREC")));
    g->scrollTo(prec);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(prec).center());
    const int p0 = t.field(S("NRPKZT_PREC")).asInteger();
    QTest::keyClick(g, '+');
    QCOMPARE(t.field(S("NRPKZT_PREC")).asInteger(), p0 == -1 ? 1 : p0 + 1);
    QTest::keyClick(g, '-');
    QCOMPARE(t.field(S("NRPKZT_PREC")).asInteger(), p0 == 0 ? -1 : p0);
    QVERIFY(!g->isCellEditing());
    // Ctrl+Del asks before deleting the indicator.
    const int rows = t.recordCount();
    if (t.field(S("NRPKZT_CODE")).asInteger() == DM->SuhoCode)
        t.next();
    DialogScript script;
    script.no();
    QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(t.recordCount(), rows);
    n.NormChanged = false;
}

// The list panel: "Избор" by its popup and key, Enter as the choice of the
// reference indicator, typed keys into the find box, and its widths.
void TestNormWindow::listPanelKeys()
{
    auto form = open();
    QVERIFY(form);
    NormEditor &n = form->Norms();
    db::Table &t = n.NrPkztTable;
    t.first();
    while (!t.eof() && (t.field(S("NRPKZT_CODE")).asInteger() == DM->SuhoCode ||
                        t.field(S("NRPKZT_CODE")).asInteger() == DM->WlagaCode))
        t.next();
    const int own = t.field(S("NRPKZT_CODE")).asInteger();
    QVERIFY(indicatorItem(form.get(), "NToward"));
    QVERIFY(form->AllPkztPanel->isVisible());
    QCOMPARE(form->AllPkztPanel->width(), qRound(form->Notebook1->width() * 0.4));
    auto *izbor = form->findChild<QAction *>(S("NIzbor"));
    QVERIFY(izbor && izbor->isEnabled());
    QCOMPARE(izbor->shortcut(), QKeySequence(S("Ctrl+I")));
    QVERIFY(form->findChild<QMenu *>(S("ChoisePopup")));
    const int chosen = n.PListTable.field(S("PKZT_CODE ID")).asInteger();
    QTRY_VERIFY(form->PListDBGrid->hasFocus());
    QTest::keyClick(form->PListDBGrid, Qt::Key_Return);
    QVERIFY(!form->AllPkztPanel->isVisible());
    QVERIFY(t.locate(S("NRPKZT_CODE"), own));
    QCOMPARE(t.field(S("NRPKZT_TOWARD")).asInteger(), chosen);
    QVERIFY(form->TabSet1->isEnabled());
    // Adding: 0.33 of the width; a letter typed in the list lands in the box.
    QVERIFY(ChooseMenuItem(form.get(), S("NAddPkzt")));
    QCOMPARE(form->AllPkztPanel->width(), qRound(form->Notebook1->width() * 0.33));
    form->PListDBGrid->setFocus();
    QTest::keyClicks(form->PListDBGrid, S("k"));
    auto *box = form->findChild<QComboBox *>(S("CPFind"));
    QCOMPARE(box->currentText(), S("k"));
    QVERIFY(box->hasFocus() || box->isAncestorOf(QApplication::focusWidget()));
    // Enter does not choose in the adding mode.
    const int rows = t.recordCount();
    QTest::keyClick(form->PListDBGrid, Qt::Key_Return);
    QCOMPARE(t.recordCount(), rows);
    QVERIFY(ClickEnabled(form->SBEdit));
    n.NormChanged = false;
}

// The formula palette is created with the editor, made anew after the
// parameter catalogue and freed with the editor; a palette that was there
// before is current again afterwards.
void TestNormWindow::paletteLivesWithTheEditor()
{
    TOperFuncForm *before = OperFuncForm;
    {
        auto form = open();
        QVERIFY(form);
        QPointer<TOperFuncForm> first = OperFuncForm;
        QVERIFY(first && first != before && !first->isVisible());
        form->FullPopup->findChild<QAction *>(S("NParOpFu"))->trigger();
        QVERIFY(first->isVisible());
        first->hide();
        // Also from the caption strips' popup.
        auto *cap = form->findChild<QMenu *>(S("CapPopup"));
        QVERIFY(cap && cap->findChild<QAction *>(S("NSetups")));
        cap->findChild<QAction *>(S("NCapOperFunc"))->trigger();
        QVERIFY(first->isVisible());
        first->hide();
        Modal::ScopedHandler handler([](QDialog *d) {
            d->done(QDialog::Accepted);
            return int(QDialog::Accepted);
        });
        form->findChild<QAction *>(S("NEParamDB"))->trigger();
        QVERIFY(!first);
        QVERIFY(OperFuncForm && !OperFuncForm->isVisible());
        QPointer<TOperFuncForm> second = OperFuncForm;
        QVERIFY(form->close());
        QVERIFY(!second);
        QCOMPARE(OperFuncForm, before);
    }
    QCOMPARE(OperFuncForm, before);
}

// While a coefficient is being typed, neither "ДА" nor the list of
// determining indicators acts; the post frees them.
void TestNormWindow::coefficientEditHoldsTheFormula()
{
    auto form = open();
    QVERIFY(form);
    NormEditor &n = form->Norms();
    n.NrPkztTable.first();
    QVERIFY(indicatorItem(form.get(), "NEditMin"));
    QVERIFY(n.FormulaOpen && form->DpndPanel->isVisible());
    DBGrid *d = form->DpndDBGrid;
    QVERIFY(n.LDpndTable.recordCount() > 0);
    QVERIFY(form->BSave->isEnabled() && form->OprPanel->isEnabled());
    typeInto(d, 0, "LDPND_SKOEF", S("2"));
    QVERIFY(d->isCellEditing());
    QVERIFY(!form->BSave->isEnabled() && !form->OprPanel->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    if (d->dataLink()->isEditing())
        QTest::keyClick(d, Qt::Key_Escape);
    QVERIFY(form->BSave->isEnabled() && form->OprPanel->isEnabled());
    QCOMPARE(form->DpndPopup->findChild<QAction *>(S("NOperFunc"))->shortcut(),
             QKeySequence(S("Ctrl+O")));
    QVERIFY(ClickEnabled(form->BCancel));
    n.NormChanged = false;
}

// "Запис" is not to be had while a parameter value is still in its cell
// editor: the value stays there, and once posted it is stored.
void TestNormWindow::saveTakesATypedParameter()
{
    auto form = open();
    QVERIFY(form);
    NormEditor &n = form->Norms();
    QVERIFY(n.DParamTable.locate(S("DPARAM_PCODE"), 2));
    typeInto(form->ParamDBGrid, n.DParamTable.recNo() - 1, "DPARAM_STOIN", S("41"));
    QVERIFY(form->ParamDBGrid->isCellEditing());
    QAction *save = form->MainPkztMenu->findChild<QAction *>(S("NSave"));
    QVERIFY(!save->isEnabled());
    save->trigger();
    QVERIFY(form->ParamDBGrid->isCellEditing());
    QCOMPARE(qobject_cast<QLineEdit *>(QApplication::focusWidget())->text(), S("41"));
    QVERIFY(form->ParamDBGrid->postEdit());
    QVERIFY(save->isEnabled());
    save->trigger();
    QCOMPARE(stored(QStringLiteral(
                 "SELECT NPARAM_STOIN FROM DNPARAM WHERE NPARAM_ACODE = 4 AND NPARAM_PCODE = 2")),
             QVariant(41.0));
    QVERIFY(!n.NormChanged);
}

// After "Запис" the rows the user is on show what they showed before: their
// names, designations, units and formulas are computed again.
void TestNormWindow::savedRowsKeepWhatTheyShow()
{
    auto form = open();
    QVERIFY(form);
    auto shownRow = [](DBGrid *g) {
        QStringList cells;
        const int r = g->currentIndex().row();
        for (int c = 0; c < g->model()->columnCount(); ++c)
            cells << g->model()->index(r, c).data().toString();
        return cells;
    };
    DBGrid *grids[] = {form->PkztDBGrid, form->ParamDBGrid, form->SrvnDBGrid};
    for (DBGrid *g : grids) {
        const QModelIndex cell = g->model()->index(2, 1);
        g->setCurrentIndex(cell);
    }
    typeInto(form->PkztDBGrid, 3, "NRPKZT_MINUS", S("-2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(form->PkztDBGrid->dataLink()->isEditing());
    form->PkztDBGrid->dataLink()->post(nullptr);
    QList<QStringList> before;
    for (DBGrid *g : grids)
        before << shownRow(g);
    QVERIFY(before.first().contains(QStringLiteral("НДВ")));
    form->MainPkztMenu->findChild<QAction *>(S("NSave"))->trigger();
    QCOMPARE(stored(QStringLiteral("SELECT NPKALL_MINUS FROM DNPkAll WHERE NPKALL_ACODE = 4 AND "
                                   "NPKALL_PCODE = 5")),
             QVariant(-2.0));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(shownRow(grids[i]), before.at(i));
    // So after the parameters the formulas need are marked again.
    form->Norms().MarkNeededNormParams();
    QCOMPARE(shownRow(form->ParamDBGrid), before.at(1));
}

// Ctrl+R, Ctrl+Q and Ctrl+G act in the grid that has the focus: the
// indicators, the parameters, the raw materials and the formula's terms.
void TestNormWindow::moveKeysActInTheirGrids()
{
    auto form = open();
    QVERIFY(form);
    NormEditor &n = form->Norms();
    auto key = [](QWidget *w, Qt::Key k) {
        w->setFocus();
        QTest::keyClick(w, k, Qt::ControlModifier);
    };
    key(form->ParamDBGrid, Qt::Key_R);
    QVERIFY(n.ParamCutCode != -1);
    QCOMPARE(n.PkztCutCode, -1);
    QTest::keyClick(form->ParamDBGrid, Qt::Key_Escape);
    QCOMPARE(n.ParamCutCode, -1);
    key(form->ParamDBGrid, Qt::Key_G);
    QVERIFY(form->CutPanel->isVisible());
    QTest::keyClick(form->ParamDBGrid, Qt::Key_Escape);
    QVERIFY(!form->CutPanel->isVisible());
    key(form->PkztDBGrid, Qt::Key_R);
    QVERIFY(n.PkztCutCode != -1);
    QCOMPARE(n.ParamCutCode, -1);
    // The grid stays usable for the paste; the parameters wait.
    QVERIFY(form->PkztDBGrid->isEnabled() && !form->ParamDBGrid->isEnabled());
    n.NrPkztTable.last();
    key(form->PkztDBGrid, Qt::Key_Q);
    QCOMPARE(n.PkztCutCode, -1);
    QVERIFY(form->TabSet1->isEnabled());
    form->TabSet1->setCurrentIndex(1);
    key(form->SrvnDBGrid, Qt::Key_R);
    QVERIFY(n.SrvnCutCode != -1);
    QTest::keyClick(form->SrvnDBGrid, Qt::Key_Escape);
    QCOMPARE(n.SrvnCutCode, -1);
    form->TabSet1->setCurrentIndex(0);
    // The terms of a formula of two terms.
    n.NrPkztTable.first();
    QVERIFY(indicatorItem(form.get(), "NEditMin"));
    QVERIFY(n.FormulaOpen);
    if (n.LDpndTable.recordCount() < 2) {
        n.PListTable.first();
        QVERIFY(ChooseContextItemAtCurrent(form->DListDBGrid, S("NAddOpr")));
    }
    QVERIFY(n.LDpndTable.recordCount() >= 2);
    key(form->DpndDBGrid, Qt::Key_R);
    QVERIFY(n.DpndCutCode != -1);
    QTest::keyClick(form->DpndDBGrid, Qt::Key_Escape);
    QCOMPARE(n.DpndCutCode, -1);
    key(form->DpndDBGrid, Qt::Key_O);
    QVERIFY(OperFuncForm && OperFuncForm->isVisible());
    OperFuncForm->hide();
    QVERIFY(ClickEnabled(form->BCancel));
    n.NormChanged = false;
}

// The window and the grids' titles are aqua; the current parameter cell of
// the focused grid is drawn white on the highlight, the other cells black
// when needed, else gray.
void TestNormWindow::colours()
{
    auto form = open();
    QVERIFY(form);
    QCOMPARE(form->palette().color(QPalette::Window), QColor(0, 255, 255));
    QVERIFY(form->PkztDBGrid->horizontalHeader()->styleSheet().contains(S("aqua")));
    QVERIFY(form->TabSet1->styleSheet().contains(S("silver")));
    NormEditor &n = form->Norms();
    DBGrid *p = form->ParamDBGrid;
    QVERIFY(n.DParamTable.locate(S("DPARAM_PCODE"), 1)); // live weight, needed
    const int row = n.DParamTable.recNo() - 1;
    auto colour = [&](int r) {
        DBGridCellStyle style;
        p->onDrawCell(r, 0, style);
        return style.foreground;
    };
    QCOMPARE(colour(row), QColor(Qt::black));
    p->setFocus();
    QTRY_VERIFY(p->hasFocus());
    p->setCurrentIndex(p->model()->index(row, 3));
    auto cellColour = [&](int r, int c) {
        DBGridCellStyle style;
        p->onDrawCell(r, c, style);
        return style.foreground;
    };
    QCOMPARE(cellColour(row, 3), QColor(Qt::white));
    QCOMPARE(colour(row), QColor(Qt::black));
    QVERIFY(n.DParamTable.locate(S("DPARAM_PCODE"), 7)); // not needed
    const int other = n.DParamTable.recNo() - 1;
    p->setCurrentIndex(p->model()->index(row, 3));
    QCOMPARE(colour(other), QColor(Qt::gray));
}

void TestNormWindow::concentrateViewTakesATypedParameter_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("indicator page") << 0;
    QTest::newRow("raw-material page") << 1;
}

// The view for concentrates hides the parameter panel: while a value is
// being typed there the view cannot be changed, the value staying in its
// editor; posted, it is kept when the panel hides.
void TestNormWindow::concentrateViewTakesATypedParameter()
{
    QFETCH(int, page);
    auto form = open();
    QVERIFY(form);
    form->TabSet1->setCurrentIndex(page);
    NormEditor &n = form->Norms();
    QVERIFY(n.DParamTable.locate(S("DPARAM_PCODE"), 2));
    typeInto(form->ParamDBGrid, n.DParamTable.recNo() - 1, "DPARAM_STOIN", S("33"));
    QVERIFY(form->ParamDBGrid->isCellEditing());
    QAction *view = form->findChild<QAction *>(S(page == 0 ? "NKonc" : "NSKonc"));
    QVERIFY(!view->isEnabled());
    view->trigger();
    QVERIFY(form->ParamPanel->isVisible());
    QVERIFY(form->ParamDBGrid->isCellEditing());
    QVERIFY(form->ParamDBGrid->postEdit());
    QVERIFY(view->isEnabled());
    view->trigger();
    QVERIFY(!form->ParamPanel->isVisible());
    QCOMPARE(n.DParamTable.state(), db::Table::State::Browse);
    QCOMPARE(n.DParamTable.field(S("DPARAM_STOIN")).asFloat(), 33.0);
    QVERIFY(n.NormChanged);
    n.NormChanged = false;
}

QTEST_MAIN(TestNormWindow)
#include "test_normwindow.moc"
