// The norm editor window over its model: it loads the norms when shown, asks
// before closing with unsaved changes (Yes saves, No drops, Cancel stays),
// refuses to close during a pending step, leaves no row inserted by the user,
// and runs the formula editor from its buttons.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "common/DialogScript.h"
#include "common/UserCommands.h"
#include "core/IZP.h"
#include "documents/WdtPrint.h"
#include "norms/Actual.h"
#include "norms/NormFixture.h"
#include "norms/NormNew.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>

namespace {

QString S(const char *s)
{
    return QString::fromLatin1(s);
}

std::unique_ptr<TNormForm> showForm(NormFixture &n)
{
    auto form = std::make_unique<TNormForm>();
    form->AnimalCode = n.cow;
    form->Norms().FillNormSrvn(n.srvn);
    form->show();
    return form;
}

// The editor shown on its raw-material page.
std::unique_ptr<TNormForm> showRawMaterials(NormFixture &n)
{
    auto form = showForm(n);
    form->TabSet1->setCurrentIndex(1);
    return form;
}

// The cell of field in the grid's row of t's current record.
QModelIndex currentCell(DBGrid *g, db::Table &t, const char *field)
{
    return g->model()->index(t.recNo() - 1, g->columnIndex(S(field)));
}

void editWeight(TNormForm &form, NormFixture &n, double value)
{
    db::Table &p = form.Norms().DParamTable;
    QVERIFY(p.locate(S("DPARAM_PCODE"), n.weight));
    p.edit();
    p.field(S("DPARAM_STOIN")).setAsFloat(value);
    p.post();
}

} // namespace

class TestNormForm : public QObject {
    Q_OBJECT
private slots:
    // The buttons each navigator of the editor offers: the restrictions are
    // one row to edit, the other tables are moved through and edited; none
    // inserts or deletes (the editor's own commands do).
    void navigatorButtonSets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("shown");
        const QList<int> edits{DBNavigator::Edit, DBNavigator::Post, DBNavigator::Cancel};
        const QList<int> moves{DBNavigator::First, DBNavigator::Prior, DBNavigator::Next,
                               DBNavigator::Last};
        QTest::newRow("indicators") << "NormDBNavi" << moves + edits;
        QTest::newRow("raw materials") << "SrvnDBNavi" << moves + edits;
        QTest::newRow("parameters") << "ParamDBNavi" << moves + edits;
        QTest::newRow("restrictions") << "RestrDBNavi" << edits;
    }
    void navigatorButtonSets()
    {
        QFETCH(QString, name);
        QFETCH(QList<int>, shown);
        NormFixture n;
        auto form = showForm(n);
        auto *navigator = form->findChild<DBNavigator *>(name);
        QVERIFY(navigator);
        QList<int> visible;
        for (int b = 0; b < DBNavigator::ButtonCount; ++b)
            if (navigator->isButtonVisible(DBNavigator::Button(b)))
                visible << b;
        QCOMPARE(visible, shown);
    }

    void closeQuestion_data();
    void closeQuestion();
    void closesQuietlyWithoutEdits();
    void pendingStepsKeepItOpen();
    void noUserInserts();
    void formulaEditorButtons();
    void doubleClicks();
    void addingIndicatorsWithTheFindBox();
    void findKeys();
    void copyIsStoredAtOnce();
    void failedSaveOnCloseStaysOpen();
    void parameterGroupMove();
    void printedNorms();
    void viewsAndBan();
    void actualChecklist();
    void informationPanel_data();
    void informationPanel();
    void categoryNoteSavesAndReloads();
    void editableCells();
    void rawMaterialMove();
    void gridPostsOnItsOwn();
    void tolerancesNeedAFormula();
};

void TestNormForm::closeQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<double>("stored");
    QTest::newRow("yes saves") << int(Dialogs::Answer::Yes) << true << 700.0;
    QTest::newRow("no drops") << int(Dialogs::Answer::No) << true << 650.0;
    QTest::newRow("cancel stays") << int(Dialogs::Answer::Cancel) << false << 650.0;
}

void TestNormForm::closeQuestion()
{
    QFETCH(int, answer);
    NormFixture n;
    n.storeCowNorms();
    auto form = showForm(n);
    QVERIFY(form->findChild<DBGrid *>(S("PkztDBGrid")));
    QCOMPARE(form->Norms().NrPkztTable.recordCount(), 3);
    editWeight(*form, n, 700);
    DialogScript script;
    script.answer(Dialogs::Answer(answer));
    form->findChild<QAction *>(S("NPExit"))->trigger();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("Запис на направените промени?")});
    QTEST(!form->isVisible(), "closed");
    QTEST(n.stored("DNPARAM", "NPARAM_PCODE", n.weight, "NPARAM_STOIN").toDouble(), "stored");
    if (form->isVisible()) {
        // The edits are kept; a second close can still save them.
        QVERIFY(form->Norms().NormChanged);
        script.yes();
        form->close();
        QVERIFY(!form->isVisible());
        QCOMPARE(n.stored("DNPARAM", "NPARAM_PCODE", n.weight, "NPARAM_STOIN").toDouble(), 700.0);
    }
}

void TestNormForm::closesQuietlyWithoutEdits()
{
    NormFixture n;
    n.storeCowNorms();
    const auto before = n.dump();
    auto form = showForm(n);
    DialogScript script;
    form->close();
    QVERIFY(!form->isVisible());
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(n.dump(), before);
}

void TestNormForm::pendingStepsKeepItOpen()
{
    NormFixture n;
    n.storeCowNorms();
    auto form = showForm(n);
    NormEditor &e = form->Norms();
    DialogScript script;
    // A row being edited: refused with the message.
    e.NrPkztTable.edit();
    script.ok();
    form->close();
    QVERIFY(form->isVisible());
    QCOMPARE(script.texts(),
             QStringList{QStringLiteral("Запишете или откжете промените в таблиците")});
    e.NrPkztTable.cancel();
    // A pending cut: refused silently until Esc ends it.
    e.NrPkztTable.first();
    form->findChild<QAction *>(S("NCut"))->trigger();
    QCOMPARE(e.PkztCutCode, n.dm);
    QVERIFY(!form->findChild<QAction *>(S("NPExit"))->isEnabled());
    form->close();
    QVERIFY(form->isVisible());
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QCOMPARE(e.PkztCutCode, -1);
    QVERIFY(form->isVisible());
    QVERIFY(form->findChild<QAction *>(S("NPExit"))->isEnabled());
    form->close();
    QVERIFY(!form->isVisible());
    QVERIFY(script.texts().isEmpty());
}

void TestNormForm::noUserInserts()
{
    NormFixture n;
    n.storeCowNorms();
    auto form = showForm(n);
    for (const char *name : {"PkztDBGrid", "ParamDBGrid", "SrvnDBGrid", "RestrDBGrid"}) {
        auto *g = form->findChild<DBGrid *>(S(name));
        QVERIFY2(g, name);
        QVERIFY(!g->userInsert(true));
    }
    QCOMPARE(form->Norms().NrPkztTable.recordCount(), 3);
    QVERIFY(!form->Norms().NormChanged);
}

void TestNormForm::formulaEditorButtons()
{
    NormFixture n;
    n.storeCowNorms();
    auto form = showForm(n);
    NormEditor &e = form->Norms();
    QVERIFY(e.NrPkztTable.locate(S("NRPKZT_CODE"), n.energy));
    form->findChild<QAction *>(S("NEditMax"))->trigger();
    QVERIFY(form->findChild<QWidget *>(S("DpndPanel"))->isVisible());
    QCOMPARE(form->findChild<QLabel *>(S("LForm"))->text(), QStringLiteral("200"));
    QVERIFY(!form->findChild<QAction *>(S("NPExit"))->isEnabled());
    QVERIFY(e.SetCoefficient(QStringLiteral("Мл*8")));
    form->findChild<QPushButton *>(S("BSave"))->click();
    QVERIFY(!form->findChild<QWidget *>(S("DpndPanel"))->isVisible());
    QVERIFY(form->findChild<QAction *>(S("NPExit"))->isEnabled());
    QVERIFY(e.NrPkztTable.locate(S("NRPKZT_CODE"), n.energy));
    QCOMPARE(e.NrPkztTable.field(S("NRPKZT_CalcMAX")).asString(), QStringLiteral("Мл*8"));
    DialogScript script;
    script.no();
    form->close();
    QVERIFY(!form->isVisible());
}

void TestNormForm::doubleClicks()
{
    NormFixture n;
    n.storeCowNorms();
    auto form = showForm(n);
    NormEditor &e = form->Norms();
    auto *grid = form->findChild<DBGrid *>(S("PkztDBGrid"));
    QVERIFY(e.NrPkztTable.locate(S("NRPKZT_CODE"), n.protein));
    const bool osn = e.NrPkztTable.field(S("NRPKZT_OSN")).asBoolean();
    form->PkztDBGridDblClick(grid->columnIndex(S("NRPKZT_OSN")));
    QCOMPARE(e.NrPkztTable.field(S("NRPKZT_OSN")).asBoolean(), !osn);
    // The reference list offers the norm's other indicators.
    form->PkztDBGridDblClick(grid->columnIndex(S("NRPKZT_CalcTOWARD")));
    QVERIFY(form->findChild<QWidget *>(S("AllPkztPanel"))->isVisible());
    QList<int> offered;
    for (e.PListTable.first(); !e.PListTable.eof(); e.PListTable.next())
        offered << e.PListTable.field(S("PKZT_CODE ID")).asInteger();
    QCOMPARE(offered, QList<int>{n.dm}); // not energy, the present reference, nor protein itself
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QVERIFY(!form->findChild<QWidget *>(S("AllPkztPanel"))->isVisible());
    QCOMPARE(e.NrPkztTable.field(S("NRPKZT_TOWARD")).asInteger(), n.energy);
    form->PkztDBGridDblClick(grid->columnIndex(S("NRPKZT_CalcMIN")));
    QVERIFY(e.FormulaOpen);
    QVERIFY(e.EditedFormulaMin);
    form->findChild<QPushButton *>(S("BCancel"))->click();
    QVERIFY(!e.FormulaOpen);
    DialogScript script;
    script.no();
    form->close();
    QVERIFY(!form->isVisible());
}

void TestNormForm::addingIndicatorsWithTheFindBox()
{
    NormFixture n;
    n.storeCowNorms();
    auto form = showForm(n);
    NormEditor &e = form->Norms();
    form->findChild<QAction *>(S("NAddPkzt"))->trigger();
    QVERIFY(form->findChild<QWidget *>(S("AllPkztPanel"))->isVisible());
    QVERIFY(!form->findChild<QAction *>(S("NPExit"))->isEnabled());
    // The list offers the indicators outside the norm: moisture and calcium.
    QCOMPARE(e.PListTable.recordCount(), 2);
    form->findChild<QComboBox *>(S("CPFind"))->setEditText(QStringLiteral("калц"));
    form->findChild<QPushButton *>(S("BPFind"))->click();
    QCOMPARE(e.PListTable.field(S("PKZT_CODE ID")).asInteger(), n.calcium);
    QVERIFY(ChooseContextItemAtCurrent(form->PListDBGrid, S("NIzbor")));
    QCOMPARE(e.PListTable.recordCount(), 1);
    QVERIFY(e.NrPkztTable.locate(S("NRPKZT_CODE"), n.calcium));
    QCOMPARE(e.NrPkztTable.field(S("NRPKZT_ORDER")).asInteger(), 4);
    form->findChild<QToolButton *>(S("SBEdit"))->click();
    QVERIFY(!form->findChild<QWidget *>(S("AllPkztPanel"))->isVisible());
    QVERIFY(form->findChild<QAction *>(S("NPExit"))->isEnabled());
    QVERIFY(e.NormChanged);
    DialogScript script;
    script.yes();
    form->close();
    QVERIFY(!form->isVisible());
    QCOMPARE(n.f.count(S("DNPkAll"), S("NPKALL_PCODE"), n.calcium), 1);
}

// Ctrl+F in a find box, or in its grid while no row is being edited, runs
// the box's search as its button does.
void TestNormForm::findKeys()
{
    NormFixture n;
    n.storeCowNorms();
    auto form = showForm(n);
    NormEditor &e = form->Norms();
    auto ctrlF = [](QWidget *w) { QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier); };
    form->findChild<QAction *>(S("NAddPkzt"))->trigger();
    auto *cp = form->findChild<QComboBox *>(S("CPFind"));
    auto listCode = [&e] { return e.PListTable.field(S("PKZT_CODE ID")).asInteger(); };
    cp->setEditText(QStringLiteral("калц"));
    ctrlF(cp);
    QCOMPARE(listCode(), n.calcium);
    cp->setEditText(QStringLiteral("вл"));
    ctrlF(form->PListDBGrid);
    QCOMPARE(listCode(), n.moisture);
    form->findChild<QToolButton *>(S("SBEdit"))->click();

    form->TabSet1->setCurrentIndex(1);
    db::Table &t = e.NrSrvnTable;
    auto *cf = form->findChild<QComboBox *>(S("CFind"));
    t.first();
    cf->setEditText(QStringLiteral("ж 3"));
    ctrlF(cf);
    QCOMPARE(t.field(S("NRSRVN_CODE")).asInteger(), n.srvn[2]);
    cf->setEditText(QStringLiteral("ж 1"));
    // not while the row is being edited
    t.edit();
    ctrlF(form->SrvnDBGrid);
    QCOMPARE(t.field(S("NRSRVN_CODE")).asInteger(), n.srvn[2]);
    t.cancel();
    ctrlF(form->SrvnDBGrid);
    QCOMPARE(t.field(S("NRSRVN_CODE")).asInteger(), n.srvn[0]);
}

void TestNormForm::copyIsStoredAtOnce()
{
    NormFixture n;
    n.storeCowNorms();
    TNormForm form;
    form.AnimalCode = n.calf;
    form.CopyFromAnimal = n.cow;
    form.CopyPkzt = form.CopySrvn = form.CopyRestr = form.CopyParams = true;
    form.Norms().FillNormSrvn(n.srvn);
    form.show();
    QCOMPARE(n.f.count(S("DNPkAll"), S("NPKALL_ACODE"), n.calf), 3);
    QCOMPARE(n.f.count(S("DNDPND"), S("NDPND_ACODE"), n.calf), 3);
    QCOMPARE(n.f.count(S("DNPARAM"), S("NPARAM_ACODE"), n.calf), 2);
    DialogScript script;
    form.close();
    QVERIFY(!form.isVisible());
    QVERIFY(script.texts().isEmpty());
}

void TestNormForm::failedSaveOnCloseStaysOpen()
{
    NormFixture n;
    n.storeCowNorms();
    auto form = showForm(n);
    editWeight(*form, n, 720);
    n.f.session().execute(S("CREATE TRIGGER refuse BEFORE UPDATE ON DNPARAM BEGIN "
                            "SELECT RAISE(ABORT, 'database or disk is full'); END"));
    DialogScript script;
    script.yes().ok();
    form->close();
    QVERIFY(form->isVisible());
    const QStringList texts = script.texts();
    QCOMPARE(texts.size(), 2);
    // told in Bulgarian, the engine's text after it
    QVERIFY2(texts[1].startsWith(QStringLiteral("Дискът е пълен")), qPrintable(texts[1]));
    QVERIFY(texts[1].contains(S("database or disk is full")));
    QVERIFY(form->Norms().NormChanged);
    QCOMPARE(n.stored("DNPARAM", "NPARAM_PCODE", n.weight, "NPARAM_STOIN").toDouble(), 650.0);
    script.no();
    form->close();
    QVERIFY(!form->isVisible());
}

void TestNormForm::parameterGroupMove()
{
    NormFixture n;
    TDM &d = n.f.dm();
    for (int i = 3; i <= 6; ++i)
        n.f.add(d.ParamTable, {{"PARAM_ORDER", i},
                               {"PARAM_NAME", QStringLiteral("Параметър %1").arg(i)},
                               {"PARAM_OZN", QStringLiteral("p%1").arg(i)}});
    BuildFormulaParams();
    auto form = showForm(n);
    NormEditor &e = form->Norms();
    auto *grid = form->findChild<DBGrid *>(S("ParamDBGrid"));
    auto orders = [&e] {
        QList<int> codes;
        for (e.DParamTable.first(); !e.DParamTable.eof(); e.DParamTable.next())
            codes << e.DParamTable.field(S("DPARAM_PCODE")).asInteger();
        return codes;
    };
    const QList<int> start = orders();
    QCOMPARE(start.size(), 6);
    auto *popup = form->findChild<QMenu *>(S("CutPastePopup"));
    auto enabled = [&form, popup](const char *name) {
        Q_EMIT popup->aboutToShow();
        return form->findChild<QAction *>(S(name))->isEnabled();
    };
    QVERIFY(enabled("PCut"));
    QVERIFY(enabled("PMulti"));
    QVERIFY(!enabled("PPaste"));
    // Marking, then Esc: nothing moves and the group is empty.
    form->findChild<QAction *>(S("PMulti"))->trigger();
    QVERIFY(form->findChild<QWidget *>(S("CutPanel"))->isVisible());
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QVERIFY(form->isVisible());
    QVERIFY(!form->findChild<QWidget *>(S("CutPanel"))->isVisible());
    QVERIFY(e.ParamGroupList.isEmpty());
    QCOMPARE(orders(), start);
    // Rows 2 and 5 marked, taken and pasted on row 4.
    form->findChild<QAction *>(S("PMulti"))->trigger();
    grid->clearSelection();
    grid->selectRow(1);
    grid->selectRow(4);
    form->findChild<QToolButton *>(S("CutSpeedButton"))->click();
    QCOMPARE(e.ParamGroupList, (QStringList{QString::number(start[1]), QString::number(start[4])}));
    QVERIFY(!form->findChild<QAction *>(S("NPExit"))->isEnabled());
    // Not on a row of the group, and no second cut while the group is held.
    e.DParamTable.locate(S("DPARAM_PCODE"), start[1]);
    QVERIFY(!enabled("PPaste"));
    QVERIFY(!enabled("PCut"));
    e.DParamTable.locate(S("DPARAM_PCODE"), start[3]);
    QVERIFY(enabled("PPaste"));
    form->findChild<QAction *>(S("PPaste"))->trigger();
    QCOMPARE(orders(), (QList<int>{start[0], start[2], start[1], start[4], start[3], start[5]}));
    QVERIFY(e.ParamGroupList.isEmpty());
    QVERIFY(form->findChild<QAction *>(S("NPExit"))->isEnabled());
    QVERIFY(e.NormChanged);
    DialogScript script;
    script.no();
    form->close();
    QVERIFY(!form->isVisible());
}

// The print of a category's norms: the title and footer, the path line when
// it differs from the name, the four grids and the notes.
void TestNormForm::printedNorms()
{
    NormFixture n;
    n.storeCowNorms();
    auto form = std::make_unique<TNormForm>();
    form->AnimalCode = n.cow;
    form->AnimalName = QStringLiteral("Лактиращи крави");
    form->setToolTip(QStringLiteral("Говеда/Лактиращи крави"));
    form->Norms().FillNormSrvn(n.srvn);
    form->show();
    // numbers of many decimals print at their field's precision: a raw
    // material's limit at the raw material's (2), a parameter's value at the
    // calculation precision
    try {
        db::Table &t = form->Norms().NrSrvnTable;
        QVERIFY(t.locate(S("NRSRVN_CODE"), n.srvn[0]));
        t.edit();
        t.field(S("NRSRVN_MIN")).setAsFloat(9.44848583463378);
        t.post();
        db::Table &p = form->Norms().DParamTable;
        for (p.first(); !p.eof() && !p.field(S("DPARAM_NEED")).asBoolean(); p.next()) {
        }
        QVERIFY(!p.eof());
        p.edit();
        p.field(S("DPARAM_STOIN")).setAsFloat(550.123456789);
        p.post();
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    QString title, footer;
    QStringList before, notes, captions, cells;
    int rows[4] = {};
    int shown = 0;
    Modal::ScopedHandler handler([&](QDialog *d) {
        if (auto *p = qobject_cast<TWidthPrintForm *>(d)) {
            ++shown;
            title = p->Title;
            footer = p->Footer;
            before = p->TextBlock[0];
            notes = p->TextBlock[4];
            for (const QString &c : p->GridCaption)
                captions << c;
            rows[0] = p->FirstGrid->rowCount();
            rows[1] = p->SecondGrid->rowCount();
            rows[2] = p->ThirdGrid->rowCount();
            rows[3] = p->FourthGrid->rowCount();
            for (StringGrid *g : {p->FirstGrid, p->SecondGrid, p->ThirdGrid, p->FourthGrid})
                for (int r = 1; r < g->rowCount(); ++r)
                    for (int c = 0; c < g->colCount(); ++c)
                        cells << g->cell(c, r);
        }
        return int(QDialog::Rejected);
    });
    DialogScript script;
    script.ok(); // the preview's notice that a table is wider than the page
    form->findChild<QAction *>(S("PrintPreview1"))->trigger();
    QCOMPARE(script.texts().size(), 1);
    QCOMPARE(shown, 1);
    QCOMPARE(title, QStringLiteral("НОРМИ ЗА ХРАНЕНЕ НА ЛАКТИРАЩИ КРАВИ"));
    QCOMPARE(footer, title);
    QCOMPARE(before, QStringList{QStringLiteral("Говеда/Лактиращи крави")});
    QCOMPARE(captions.value(0), QStringLiteral("ПОКАЗАТЕЛИ ЗА ХРАНИТЕЛНОСТ НА ДАЖБИТЕ"));
    QCOMPARE(captions.value(3), QStringLiteral("ГРУПОВИ ОГРАНИЧЕНИЯ ЗА СУРОВИНИТЕ"));
    QCOMPARE(rows[0], 4);
    QCOMPARE(rows[1], 3); // live weight and milk, both needed by the energy formula
    QCOMPARE(rows[2], 4);
    QCOMPARE(rows[3], 3);
    QCOMPARE(notes, (QStringList{QStringLiteral("ЗАБЕЛЕЖКИ:"), QStringLiteral("ФУРАЖ 2"),
                                 QStringLiteral("    ред 1"), QStringLiteral("    ред 2")}));
    QVERIFY2(cells.contains(QStringLiteral("9.45")), qPrintable(cells.join(u'|')));
    QVERIFY2(cells.contains(QStringLiteral("550.123457")), qPrintable(cells.join(u'|')));
    for (const QString &c : cells)
        QVERIFY2(!c.contains(QStringLiteral("4484858")) && !c.contains(QStringLiteral("1234567")),
                 qPrintable(c));
    // The calculated-field switches are as before.
    QVERIFY(form->Norms().NrPkztCalcOn);
    QVERIFY(!form->Norms().NrSrvnCalcOn);
    form->Norms().NormChanged = false;
}

void TestNormForm::viewsAndBan()
{
    NormFixture n;
    n.storeCowNorms();
    SuhoOzn = QStringLiteral("СВ");
    auto form = showForm(n);
    DBGrid *g = form->SrvnDBGrid;
    // The dry-matter columns carry the dry-matter indicator's designation.
    QStringList titles;
    for (const char *f : {"NRSRVN_MINSU", "NRSRVN_MAXSU", "NRSRVN_FMIN", "NRSRVN_FMAX"})
        titles << g->model()->headerData(g->columnIndex(S(f)), Qt::Horizontal).toString();
    QCOMPARE(titles, (QStringList{QStringLiteral("Min СВ[kg]"), QStringLiteral("Max СВ[kg]"),
                                  QStringLiteral("Min СВ-f"), QStringLiteral("Max СВ-f")}));
    SuhoOzn = QString();
    auto visible = [g](const char *f) { return g->columns()[g->columnIndex(S(f))].visible; };
    QVERIFY(visible("NRSRVN_MINSU") && !visible("NRSRVN_KMIN"));
    QVERIFY(!form->NSDeved->isEnabled() && form->NSKonc->isEnabled());
    form->NSKonc->trigger();
    QCOMPARE(form->Norms().NormView, 1);
    QVERIFY(!visible("NRSRVN_MINSU") && visible("NRSRVN_KMIN") && visible("NRSRVN_KMAX"));
    QVERIFY(form->NSDeved->isEnabled() && !form->NSKonc->isEnabled());
    form->NSDeved->trigger();
    QCOMPARE(form->Norms().NormView, 0);
    // "Не се препоръчва" bans the current raw material and shows checked.
    db::Table &t = form->Norms().NrSrvnTable;
    QVERIFY(t.locate(S("NRSRVN_CODE"), n.srvn[2]));
    emit form->NormSPopup->aboutToShow();
    QVERIFY(!form->NNoPrep->isChecked());
    form->NNoPrep->trigger();
    QCOMPARE(t.field(S("NRSRVN_MAX")).asFloat(), 0.0);
    QCOMPARE(t.field(S("NRSRVN_KMAX")).asFloat(), 0.0);
    emit form->NormSPopup->aboutToShow();
    QVERIFY(form->NNoPrep->isChecked());
    form->Norms().NormChanged = false;
}

// The checklist of the whole-norm update: its defaults, and without the
// general restrictions (a concentrate) the next box moves up.
void TestNormForm::actualChecklist()
{
    TActualForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Актуализиране на норми"));
    QVERIFY(form.CNormPkzt->isChecked() && form.CRestr->isChecked());
    QVERIFY(!form.CNormSrvn->isChecked());
    QCOMPARE(form.CRestr->y(), form.CNormPkzt->y() + form.CNormPkzt->height() + 5);
    const int tall = form.height();
    form.CRestr->setVisible(false);
    form.LayoutActualForm();
    QCOMPARE(form.CNormSrvn->y(), form.CNormPkzt->y() + form.CNormPkzt->height() + 5);
    QVERIFY(form.height() < tall);
    QVERIFY(form.YesBtn->x() > 0 && form.CncBtn->x() > form.YesBtn->x() + form.YesBtn->width());
}

// The panel beside the raw-material grid lays itself out for the current
// raw material: which parts are shown, the kind and the texts.
void TestNormForm::informationPanel_data()
{
    QTest::addColumn<int>("index"); // into NormFixture::srvn
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("roughage without notes: kind and category note only")
        << 0 << QStringLiteral("Обемист фураж") << QStringList{};
    QTest::newRow("general note and information")
        << 1 << QStringLiteral("Обемист фураж")
        << QStringList{S("SrvnZblPanel"),  S("InfoDBMemo"), S("ROnlyPanel"),
                       S("FromSrvnPanel"), S("Splitter10"), S("Splitter8")};
    QTest::newRow("stored base ration with information")
        << 3 << QStringLiteral("Суровина - основна дажба")
        << QStringList{S("InfoDBMemo"),    S("NOsnKncDBGrid"), S("ROnlyPanel"),
                       S("FromSrvnPanel"), S("Splitter5"),     S("Splitter8")};
    QTest::newRow("stored concentrate")
        << 4 << QStringLiteral("Суровина - концентрат")
        << QStringList{S("NOsnKncDBGrid"), S("ROnlyPanel"), S("FromSrvnPanel"), S("Splitter8")};
    QTest::newRow("base ration of 0 kg ingredients")
        << 5 << QStringLiteral("Суровина - основна дажба") << QStringList{};
}

void TestNormForm::informationPanel()
{
    QFETCH(int, index);
    QFETCH(QString, kind);
    QFETCH(QStringList, shown);
    NormFixture n;
    n.storeCowNorms();
    n.storeComposites();
    auto form = showRawMaterials(n);
    NormEditor &e = form->Norms();
    QVERIFY(e.NrSrvnTable.locate(S("NRSRVN_CODE"), n.srvn[index]));
    auto *lvid = form->findChild<QLabel *>(S("LVid"));
    QCOMPARE(lvid->text(), kind);
    QVERIFY(lvid->isVisible());
    QVERIFY(form->findChild<QLabel *>(S("LZabel"))->isVisible());
    QVERIFY(form->findChild<QPlainTextEdit *>(S("DBZabel"))->isVisible());
    for (const char *name : {"SrvnZblPanel", "InfoDBMemo", "NOsnKncDBGrid", "ROnlyPanel",
                             "FromSrvnPanel", "Splitter5", "Splitter10", "Splitter8"}) {
        auto *w = form->findChild<QWidget *>(S(name));
        QVERIFY2(w, name);
        QVERIFY2(w->isVisible() == shown.contains(S(name)), name);
    }
    if (shown.contains(S("SrvnZblPanel")))
        QCOMPARE(form->findChild<QPlainTextEdit *>(S("EditDBMemo"))->toPlainText(),
                 QStringLiteral("обща"));
    auto *grid = form->findChild<DBGrid *>(S("NOsnKncDBGrid"));
    if (grid->isVisible()) {
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(grid->model()->index(0, 0).data().toString(),
                 index == 3 ? QStringLiteral("Фураж 1") : QStringLiteral("Фураж 2"));
        // The information text and the components share the lower panel:
        // 60 %, as far as the minimum heights of both parts in the fonts in
        // use leave it.
        auto *zabel = form->findChild<QSplitter *>(S("ZabelPanel"));
        auto least = [](const QWidget *w) {
            return w->minimumHeight() > 0 ? w->minimumHeight() : w->minimumSizeHint().height();
        };
        const int room = zabel->height() - zabel->handleWidth() - least(zabel->widget(0));
        const int lower = least(zabel->widget(1));
        const QList<int> sizes = zabel->sizes();
        if (lower <= room) {
            QCOMPARE(sizes.value(1), qBound(lower, qRound(zabel->height() * 0.6), room));
        } else {
            // A panel lower than both parts' minimums (large fonts): both
            // parts are shown and share the whole panel.
            QVERIFY(sizes.value(0) > 0 && sizes.value(1) > 0);
            // (the splitter's own rounding may leave a pixel)
            QVERIFY(qAbs(sizes.value(0) + sizes.value(1) -
                         (zabel->height() - zabel->handleWidth())) <= 1);
        }
    }
    // The cow's note on raw material 2 is shown for it, nothing for the others.
    QCOMPARE(form->findChild<QPlainTextEdit *>(S("DBZabel"))->toPlainText(),
             index == 1 ? QStringLiteral("ред 1\nред 2") : QString());
    QVERIFY(!e.NormChanged);
}

// The category's note typed into the memo locks the page until the memo is
// left, is posted with the row and stored by the save; a new editor shows it.
void TestNormForm::categoryNoteSavesAndReloads()
{
    NormFixture n;
    n.storeCowNorms();
    auto form = showRawMaterials(n);
    NormEditor &e = form->Norms();
    db::Table &t = e.NrSrvnTable;
    QVERIFY(t.locate(S("NRSRVN_CODE"), n.srvn[2]));
    auto *memo = form->findChild<QPlainTextEdit *>(S("DBZabel"));
    QVERIFY(memo->toPlainText().isEmpty());
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    memo->setFocus();
    QTest::keyClicks(memo, S("wet"));
    QCOMPARE(t.state(), db::Table::State::Edit);
    QVERIFY(e.NormChanged);
    QVERIFY(!form->NSExit->isEnabled());
    QVERIFY(!form->TabSet1->isEnabled());
    QVERIFY(!form->RestrDBGrid->isEnabled() && !form->ParamDBGrid->isEnabled());
    QVERIFY(!form->findChild<QWidget *>(S("CFind"))->isEnabled());
    QVERIFY(form->SrvnDBGrid->isEnabled() && memo->isEnabled());
    // Leaving the memo unlocks the page; moving to another row posts the note.
    form->SrvnDBGrid->setFocus();
    QVERIFY(form->NSExit->isEnabled() && form->TabSet1->isEnabled());
    QVERIFY(form->findChild<QWidget *>(S("CFind"))->isEnabled());
    QVERIFY(form->SrvnDBGrid->goToRow(0));
    QCOMPARE(t.state(), db::Table::State::Browse);
    QVERIFY(memo->toPlainText().isEmpty());
    QVERIFY(t.locate(S("NRSRVN_CODE"), n.srvn[2]));
    QCOMPARE(memo->toPlainText(), S("wet"));
    form->findChild<QAction *>(S("NSSave"))->trigger();
    QCOMPARE(n.f.count(S("DNORMZBL"), S("NORMZBL_SCODE"), n.srvn[2]), 1);
    DialogScript script;
    form->close();
    QVERIFY(script.texts().isEmpty());
    form.reset();
    auto again = showRawMaterials(n);
    QVERIFY(again->Norms().NrSrvnTable.locate(S("NRSRVN_CODE"), n.srvn[2]));
    QCOMPARE(again->findChild<QPlainTextEdit *>(S("DBZabel"))->toPlainText(), S("wet"));
}

// Which cells of the current raw-material row take a typed value, and the
// edit step a typed limit starts.
void TestNormForm::editableCells()
{
    NormFixture n;
    n.storeCowNorms();
    auto form = showRawMaterials(n);
    NormEditor &e = form->Norms();
    DBGrid *g = form->SrvnDBGrid;
    auto editable = [g, &e](const char *field) {
        return bool(g->model()->flags(currentCell(g, e.NrSrvnTable, field)) & Qt::ItemIsEditable);
    };
    auto editableSet = [&] {
        QStringList on;
        for (const char *f :
             {"NRSRVN_ORDER", "NRSRVN_CalcNAME", "NRSRVN_MINSU", "NRSRVN_MAXSU", "NRSRVN_MIN",
              "NRSRVN_MAX", "NRSRVN_KMIN", "NRSRVN_KMAX", "NRSRVN_FMIN", "NRSRVN_FMAX"})
            if (editable(f))
                on << S(f).mid(7);
        return on;
    };
    // Raw material 2 has a dry-matter minimum formula: its minima are closed.
    QVERIFY(e.NrSrvnTable.locate(S("NRSRVN_CODE"), n.srvn[1]));
    QCOMPARE(editableSet(), (QStringList{S("MAXSU"), S("MAX"), S("KMIN"), S("KMAX")}));
    QVERIFY(e.NrSrvnTable.locate(S("NRSRVN_CODE"), n.srvn[0]));
    QCOMPARE(editableSet(),
             (QStringList{S("MINSU"), S("MAXSU"), S("MIN"), S("MAX"), S("KMIN"), S("KMAX")}));
    // "Редакция формула минимум" opens the formula cell; the cancel closes it again.
    g->setFocus();
    form->findChild<QAction *>(S("NSFormMin"))->trigger();
    QVERIFY(editable("NRSRVN_FMIN") && !editable("NRSRVN_FMAX"));
    QVERIFY(g->isCellEditing());
    QTest::keyClick(g->focusWidget(), Qt::Key_Escape);
    g->cancelEdit();
    QVERIFY(!editable("NRSRVN_FMIN"));
    // A double click on the maximum formula opens its cell.
    const QModelIndex fmax = currentCell(g, e.NrSrvnTable, "NRSRVN_FMAX");
    g->scrollTo(fmax);
    const QPoint at = g->visualRect(fmax).center();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(g->isCellEditing());
    QVERIFY(e.OldFMax != NormEditor::NoFormulaEdit);
    QTest::keyClick(g->focusWidget(), Qt::Key_Escape);
    g->cancelEdit();
    QVERIFY(!editable("NRSRVN_FMAX"));
    // A row cut for moving takes no value at all.
    e.SrvnCutCode = n.srvn[0];
    form->UpdateSrvnGridEditing();
    QVERIFY(editableSet().isEmpty());
    e.SrvnCutCode = -1;
    form->UpdateSrvnGridEditing();
    // A refused minimum keeps the row and the page locked until the cancel.
    const QModelIndex min = currentCell(g, e.NrSrvnTable, "NRSRVN_MIN");
    g->setCurrentIndex(min);
    QVERIFY(g->model()->setData(min, S("0")));
    QVERIFY(!form->NSExit->isEnabled() && !form->RestrDBGrid->isEnabled());
    QVERIFY(!form->findChild<QPlainTextEdit *>(S("DBZabel"))->isEnabled());
    DialogScript script;
    script.ok();
    QVERIFY(!g->postEdit());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("Минимумът трябва да е по-голям от 0.")});
    QVERIFY(!form->NSExit->isEnabled());
    g->cancelEdit();
    QVERIFY(form->NSExit->isEnabled() && form->RestrDBGrid->isEnabled());
    // A good maximum is posted and unlocks the page.
    const QModelIndex max = currentCell(g, e.NrSrvnTable, "NRSRVN_MAX");
    g->setCurrentIndex(max);
    QVERIFY(g->model()->setData(max, S("5")));
    QVERIFY(!form->NSExit->isEnabled());
    QVERIFY(g->postEdit());
    QVERIFY(form->NSExit->isEnabled() && form->TabSet1->isEnabled());
    QCOMPARE(e.NrSrvnTable.field(S("NRSRVN_MAX")).asFloat(), 5.0);
    // A group limit typed in locks the page with only its grid enabled.
    DBGrid *r = form->RestrDBGrid;
    const QModelIndex fmin = r->model()->index(0, r->columnIndex(S("NRESTR_FMIN")));
    r->setCurrentIndex(fmin);
    QVERIFY(r->model()->setData(fmin, S("6)")));
    QVERIFY(!form->NSExit->isEnabled() && !g->isEnabled() && r->isEnabled());
    // Moving to another column posts the row: an invalid formula keeps it in
    // edit without a message, a good one is stored and unlocks the page.
    const QModelIndex rmax = r->model()->index(0, r->columnIndex(S("NRESTR_FMAX")));
    r->setCurrentIndex(rmax);
    QCOMPARE(e.NRestrTable.state(), db::Table::State::Edit);
    QVERIFY(!form->NSExit->isEnabled());
    r->setCurrentIndex(fmin);
    QVERIFY(r->model()->setData(fmin, S("6")));
    r->setCurrentIndex(rmax);
    QCOMPARE(e.NRestrTable.state(), db::Table::State::Browse);
    QCOMPARE(e.NRestrTable.field(S("NRESTR_FMIN")).asString(), S("6"));
    QVERIFY(form->NSExit->isEnabled() && g->isEnabled());
    e.NormChanged = false;
}

// A raw material cut and pasted on another row stands directly in front of
// it; while the move is pending the page is locked and no cell takes a value,
// and Esc ends it without change.
void TestNormForm::rawMaterialMove()
{
    NormFixture n;
    n.storeCowNorms();
    auto form = showRawMaterials(n);
    NormEditor &e = form->Norms();
    db::Table &t = e.NrSrvnTable;
    auto order = [&t] {
        QList<int> codes;
        for (t.first(); !t.eof(); t.next())
            codes << t.field(S("NRSRVN_CODE")).asInteger();
        return codes;
    };
    auto enabled = [&form](const char *name) {
        Q_EMIT form->NormSPopup->aboutToShow();
        return form->findChild<QAction *>(S(name))->isEnabled();
    };
    QVERIFY(enabled("NSCut") && !enabled("NSPaste"));
    QVERIFY(t.locate(S("NRSRVN_CODE"), n.srvn[2]));
    form->findChild<QAction *>(S("NSCut"))->trigger();
    QCOMPARE(e.SrvnCutCode, n.srvn[2]);
    QVERIFY(!enabled("NSCut") && enabled("NSPaste") && !enabled("NNoPrep"));
    QVERIFY(!form->NSExit->isEnabled() && !form->RestrDBGrid->isEnabled());
    QVERIFY(form->SrvnDBGrid->isEnabled());
    const int kmin = form->SrvnDBGrid->columnIndex(S("NRSRVN_KMIN"));
    QVERIFY(!(form->SrvnDBGrid->model()->flags(form->SrvnDBGrid->model()->index(2, kmin)) &
              Qt::ItemIsEditable));
    QTest::keyClick(form->SrvnDBGrid, Qt::Key_Escape);
    QVERIFY(form->isVisible());
    QCOMPARE(e.SrvnCutCode, -1);
    QVERIFY(form->NSExit->isEnabled());
    QCOMPARE(order(), n.srvn);
    QVERIFY(!e.NormChanged);
    QVERIFY(t.locate(S("NRSRVN_CODE"), n.srvn[1]));
    QVERIFY(enabled("NSCut"));
    form->findChild<QAction *>(S("NSCut"))->trigger();
    QVERIFY(t.locate(S("NRSRVN_CODE"), n.srvn[0]));
    QVERIFY(enabled("NSPaste"));
    form->findChild<QAction *>(S("NSPaste"))->trigger();
    QCOMPARE(e.SrvnCutCode, -1);
    QCOMPARE(t.field(S("NRSRVN_CODE")).asInteger(), n.srvn[1]);
    QCOMPARE(order(), (QList<int>{n.srvn[1], n.srvn[0], n.srvn[2]}));
    QVERIFY(form->NSExit->isEnabled() && form->TabSet1->isEnabled());
    QVERIFY(e.NormChanged);
    DialogScript script;
    script.yes();
    form->close();
    QCOMPARE(n.stored("DNSrAll", "NSRALL_SCODE", n.srvn[1], "NSRALL_ORDER").toInt(), 1);
    QCOMPARE(n.stored("DNSrAll", "NSRALL_SCODE", n.srvn[0], "NSRALL_ORDER").toInt(), 2);
}

// Changing the column of an edited raw-material row, leaving the grid or
// entering the find box posts the row; a refusal there shows no message and
// keeps the row in edit and the focus in the grid.
void TestNormForm::gridPostsOnItsOwn()
{
    NormFixture n;
    n.storeCowNorms();
    auto form = showRawMaterials(n);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    NormEditor &e = form->Norms();
    db::Table &t = e.NrSrvnTable;
    DBGrid *g = form->SrvnDBGrid;
    QVERIFY(t.locate(S("NRSRVN_CODE"), n.srvn[2]));
    t.edit();
    t.field(S("NRSRVN_MINSU")).setAsFloat(2);
    t.post();
    auto cell = [&](const char *field) { return currentCell(g, t, field); };
    g->setFocus();
    DialogScript script;
    // Max 5 over a dry-matter minimum: posted by the column change, which
    // empties the minimum without a question.
    g->setCurrentIndex(cell("NRSRVN_MAX"));
    QVERIFY(g->model()->setData(cell("NRSRVN_MAX"), S("5")));
    g->setCurrentIndex(cell("NRSRVN_KMIN"));
    QCOMPARE(t.state(), db::Table::State::Browse);
    QVERIFY(t.field(S("NRSRVN_MINSU")).isNull());
    QCOMPARE(t.field(S("NRSRVN_MAX")).asFloat(), 5.0);
    QVERIFY(form->NSExit->isEnabled());
    // A minimum of 0: neither the column change nor the find box says a word.
    g->setCurrentIndex(cell("NRSRVN_MIN"));
    QVERIFY(g->model()->setData(cell("NRSRVN_MIN"), S("0")));
    g->setCurrentIndex(cell("NRSRVN_MAX"));
    QCOMPARE(t.state(), db::Table::State::Edit);
    form->findChild<QWidget *>(S("CFind"))->setFocus();
    QCOMPARE(t.state(), db::Table::State::Edit);
    QVERIFY(g->hasFocus());
    QVERIFY(script.texts().isEmpty());
    QVERIFY(!form->NSExit->isEnabled());
    // The post asked for shows the refusal.
    script.ok();
    QVERIFY(!g->postEdit());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("Минимумът трябва да е по-голям от 0.")});
    g->cancelEdit();
    QVERIFY(form->NSExit->isEnabled());
    e.NormChanged = false;
}

// "- %" takes a value only under a minimum formula, "+ %" under a minimum or
// a maximum; a key typed into either cell of an indicator without them
// starts no edit.
void TestNormForm::tolerancesNeedAFormula()
{
    NormFixture n;
    n.storeCowNorms();
    auto form = showForm(n);
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    NormEditor &e = form->Norms();
    db::Table &t = e.NrPkztTable;
    DBGrid *g = form->PkztDBGrid;
    QVERIFY(e.AddIndicator(n.calcium));
    auto editable = [&](int code, const char *field) {
        if (!t.locate(S("NRPKZT_CODE"), code))
            return false;
        return bool(g->model()->flags(currentCell(g, t, field)) & Qt::ItemIsEditable);
    };
    // Energy has both formulas, protein a minimum only, calcium none.
    QVERIFY(editable(n.energy, "NRPKZT_MINUS") && editable(n.energy, "NRPKZT_PLUS"));
    QVERIFY(editable(n.protein, "NRPKZT_MINUS") && editable(n.protein, "NRPKZT_PLUS"));
    QVERIFY(!editable(n.calcium, "NRPKZT_MINUS") && !editable(n.calcium, "NRPKZT_PLUS"));
    QVERIFY(t.locate(S("NRPKZT_CODE"), n.calcium));
    const QModelIndex minus = currentCell(g, t, "NRPKZT_MINUS");
    g->scrollTo(minus);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(minus).center());
    QTest::keyClicks(g->viewport(), S("5"));
    QVERIFY(!g->isCellEditing());
    QCOMPARE(t.state(), db::Table::State::Browse);
    QVERIFY(t.field(S("NRPKZT_MINUS")).isNull());
    QVERIFY(form->TabSet1->isEnabled());
    // While a row is cut for moving no cell takes a value.
    QVERIFY(t.locate(S("NRPKZT_CODE"), n.energy));
    {
        // "Преместване (Cut)" of the popup on the row's name.
        const QModelIndex name = currentCell(g, t, "NRPKZT_CalcNAME");
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(name).center());
        QVERIFY(ChooseContextItemAtCurrent(g, S("NCut")));
    }
    QVERIFY(!editable(n.energy, "NRPKZT_MINUS"));
    QTest::keyClick(g, Qt::Key_Escape);
    QVERIFY(editable(n.energy, "NRPKZT_MINUS"));
    e.NormChanged = false;
}

QTEST_MAIN(TestNormForm)
#include "test_normform.moc"
