/*
 * Checks the parameter and unit catalogues at two levels: some tests fill the fields of
 * TParamsCatalog and TPardimCatalog and call post or deleteRecord, others drive TParamsForm and
 * TPardimForm, partly with mouse and keys. ParamsDb supplies the database and keeps the global
 * formula lists from carrying over between tests. A rule that refuses a change shows a message and
 * throws db::Abort, so answers are queued in DialogScript before the step that asks, and the texts
 * are compared after it. What was stored is read back from the tables by record code or by query.
 */
#include <QTest>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/GridTyping.h"
#include "common/SqlRows.h"
#include "common/ModalForm.h"
#include "common/UserCommands.h"
#include "core/DmFixture.h"
#include "core/IZP.h"
#include "indicators/Params.h"
#include "platform/db/DbError.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Modal.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

// The norm parameters and their units: the checks of a row, the placing of a
// new parameter, the delete guard and what a delete removes, the moves, and
// the parameter list the formulas use after the form closed.

using db::Table;

namespace {

// The two parameter lists are globals that outlive a test, so they are emptied both before and
// after. A test that needs FormulaParams filled calls BuildFormulaParams itself, once its rows are
// in the table.
class ParamsDb : public DmFixture {
public:
    ParamsDb()
    {
        FormulaParams.clear();
        OldFormulaParams.clear();
        BuildFormulaFuncs();
    }
    ~ParamsDb()
    {
        FormulaParams.clear();
        OldFormulaParams.clear();
    }
    // Returns the code of the new row, which the tests use as PARAM_CODE. Without a dim the unit
    // is an invalid QVariant, meaning that the parameter has no unit.
    qint32 param(const QString &name, const QString &ozn, int order, const QVariant &dim = {})
    {
        return add(
            dm().ParamTable,
            {{"PARAM_NAME", name}, {"PARAM_OZN", ozn}, {"PARAM_ORDER", order}, {"PARAM_DIM", dim}});
    }
    // Makes parameters named "Параметър 1" and so on, with designations P1 to Pn and orders 1 to
    // n. The code at index i therefore belongs to order i + 1; with n = 0 the list is empty.
    QList<qint32> params(int n)
    {
        QList<qint32> codes;
        for (int i = 1; i <= n; ++i)
            codes << param(QStringLiteral("Параметър %1").arg(i), QStringLiteral("P%1").arg(i), i);
        return codes;
    }
    int order(qint32 code) { return value("DPARAM", "PARAM_CODE", code, "PARAM_ORDER").toInt(); }
    // Lists the present order of each code in the sequence given, so a shift can be read off
    // directly: 1,2,4,5,6 for five codes means that the last three moved down by one.
    QString orders(const QList<qint32> &codes)
    {
        QStringList r;
        for (qint32 c : codes)
            r << QString::number(order(c));
        return r.join(u',');
    }
};

// The table must already be in edit or insert, as the callers see to. A refusal arrives as
// db::Abort and is swallowed here, so the caller learns of it from the returned texts and from the
// row still being in edit. Other exceptions pass through and fail the test.
QStringList post(TParamsCatalog &p, const QString &name, const QString &ozn, DialogScript &s)
{
    Table &t = p.ParamTable();
    t.field(QStringLiteral("PARAM_NAME")).setAsString(name);
    t.field(QStringLiteral("PARAM_OZN")).setAsString(ozn);
    try {
        t.post();
    } catch (const db::Abort &) {
    }
    return s.texts();
}

} // namespace

class TestParams : public QObject {
    Q_OBJECT

private slots:
    void validation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ozn");
        QTest::addColumn<QString>("message");
        QTest::newRow("digit first") << "Нов"
                                     << "1a"
                                     << "Първият символ на означението трябва да е буква";
        // The designation is a legal word with a letter first; it is refused because formulas
        // already use EXP as a function.
        QTest::newRow("function") << "Нов"
                                  << "EXP"
                                  << "Означението на параметъра\nдублира функция";
        // The fixture holds the indicator CP, so the lower-case cp shows that the comparison
        // ignores case.
        QTest::newRow("indicator designation")
            << "Нов"
            << "cp"
            << "Означението на параметъра\nдублира означение на показател";
        QTest::newRow("letter, underscore, digit") << "Нов"
                                                   << "a_1"
                                                   << "";
        // Case and the doubled space both differ from the stored "Жива маса", yet the name counts
        // as the same one.
        QTest::newRow("same name") << "жива  МАСА"
                                   << "Z"
                                   << "Повтарящ се параметър или означение";
        QTest::newRow("same designation") << "Нов"
                                          << "lw"
                                          << "Повтарящ се параметър или означение";
        QTest::newRow("blank name") << "  "
                                    << "Z"
                                    << "Липсва параметър";
        QTest::newRow("blank designation") << "Нов"
                                           << ""
                                           << "Липсва означение";
    }
    void validation()
    {
        QFETCH(QString, name);
        QFETCH(QString, ozn);
        QFETCH(QString, message);
        ParamsDb f;
        f.add(f.dm().PokazTable, {{"PKZT_NAME", "Протеин"}, {"PKZT_OZN", "CP"}});
        f.param(QStringLiteral("Жива маса"), QStringLiteral("LW"), 1);
        TParamsCatalog p;
        p.Open();
        DialogScript s;
        p.ParamTable().append();
        // An answer is queued just for the rows that expect a message; the valid row must post
        // without asking anything.
        if (!message.isEmpty())
            s.ok();
        QCOMPARE(post(p, name, ozn, s), message.isEmpty() ? QStringList() : QStringList{message});
        // A refused row stays in edit so that the user can correct it, and an accepted one has
        // left it.
        QCOMPARE(p.Editing(), !message.isEmpty());
    }

    void liveWeightKeepsItsName()
    {
        ParamsDb f;
        const qint32 lw = f.param(MassName, QStringLiteral("LW"), 1);
        // Picks out the live-weight parameter among the stored rows, so it must come after the row
        // is added and before the catalogue is used.
        f.dm().MassIdentific();
        TParamsCatalog p;
        p.Open();
        DialogScript s;
        p.ParamTable().edit();
        QCOMPARE(post(p, QStringLiteral("Тегло"), QStringLiteral("W"), s), QStringList());
        // The changed name is dropped without a message while the designation in the same post is
        // stored: the name alone is fixed.
        QCOMPARE(f.value("DPARAM", "PARAM_CODE", lw, "PARAM_NAME").toString(), MassName);
        QCOMPARE(f.value("DPARAM", "PARAM_CODE", lw, "PARAM_OZN").toString(), QStringLiteral("W"));
    }

    void insertPlacement_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("append");
        QTest::addColumn<int>("newOrder");
        QTest::addColumn<QString>("former");
        // The new row takes the place of the current one: on the 3rd of 5 it gets order 3, and the
        // former 3, 4 and 5 become 4, 5 and 6. Appended below the last it gets 6 and moves nobody;
        // in an empty table it gets 1.
        QTest::newRow("on the 3rd of 5") << 5 << 3 << false << 3 << "1,2,4,5,6";
        QTest::newRow("below the last") << 5 << 5 << true << 6 << "1,2,3,4,5";
        QTest::newRow("empty") << 0 << 0 << false << 1 << "";
    }
    void insertPlacement()
    {
        QFETCH(int, rows);
        QFETCH(int, current);
        QFETCH(bool, append);
        QFETCH(int, newOrder);
        QFETCH(QString, former);
        ParamsDb f;
        const QList<qint32> codes = f.params(rows);
        TParamsCatalog p;
        p.Open();
        DialogScript s;
        // current counts from 1 and the list from 0; a current of 0 means that there is no row to
        // stand on.
        if (current > 0)
            p.ParamTable().locate(QStringLiteral("PARAM_CODE"), codes.at(current - 1));
        append ? p.ParamTable().append() : p.ParamTable().insert();
        QCOMPARE(post(p, QStringLiteral("Нов"), QStringLiteral("NEW"), s), QStringList());
        QCOMPARE(f.order(p.CurrentCode()), newOrder);
        QCOMPARE(f.orders(codes), former);
    }

    void usedParameterIsNotDeleted_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        // Each row names a table and one of its formula fields. The guard has to look into norms
        // and rations alike, so one place of each sort is tried.
        QTest::newRow("norm dependency") << "DNDPND"
                                         << "NDPND_MKOEF";
        QTest::newRow("norm sum, upper") << "DNSumAll"
                                         << "NSUMALL_FMAX";
        QTest::newRow("base ration ingredient") << "DOSAll"
                                                << "OSALL_FMIN";
        QTest::newRow("full ration dependency") << "DRDpnd"
                                                << "RDPND_MKOEF";
    }
    void usedParameterIsNotDeleted()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        ParamsDb f;
        const QList<qint32> codes = f.params(2);
        Table *t = f.dm().tableByName(table);
        QVERIFY(t);
        // A formula refers to a parameter by its code between # and $. With code 7, for example,
        // the text would be 2*#7$+1, so the marker must be found in the middle of an expression
        // too.
        f.add(*t, {{field, QStringLiteral("2*#%1$+1").arg(codes.at(1))}});
        // Another parameter's marker on a second line is no use.
        f.add(*t, {{field, QStringLiteral("1\n#%1$").arg(codes.at(0))}});
        TParamsCatalog p;
        p.Open();
        DialogScript s;
        p.ParamTable().locate(QStringLiteral("PARAM_CODE"), codes.at(1));
        s.ok();
        // The refusal leaves by db::Abort, so the delete does not go on: both rows remain and the
        // current record is still the one that was to go.
        QVERIFY_THROWS_EXCEPTION(db::Abort, p.ParamTable().deleteRecord());
        QCOMPARE(s.texts(), QStringList{QStringLiteral(
                                "Параметърът участва в норми или в дажби.\nНе може да се трие")});
        QCOMPARE(f.count("DPARAM"), 2);
        QCOMPARE(p.CurrentCode(), codes.at(1));
        p.ParamTable().locate(QStringLiteral("PARAM_CODE"), codes.at(0));
        // The first parameter gets the ordinary question and not the refusal, which shows that the
        // guard let it through. Answering "no" ends in the same exception and deletes nothing.
        s.no();
        QVERIFY_THROWS_EXCEPTION(db::Abort, p.ParamTable().deleteRecord());
        QCOMPARE(s.texts(), QStringList{QStringLiteral("Изтриване на параметъра\nПараметър 1 ?")});
        QCOMPARE(f.count("DPARAM"), 2);
    }

    void deleteSecondOfFour()
    {
        ParamsDb f;
        const QList<qint32> codes = f.params(4);
        const qint32 gone = codes.at(1);
        TDM &m = f.dm();
        // Three tables refer to the parameter to be deleted. The second row in NParamTable belongs
        // to another parameter and must survive, so a delete that emptied the table would be
        // noticed.
        f.add(m.NParamTable, {{"NPARAM_PCODE", gone}});
        f.add(m.NParamTable, {{"NPARAM_PCODE", codes.at(0)}});
        f.add(m.RParamTable, {{"RPARAM_PCODE", gone}});
        f.add(m.OParamTable, {{"OPARAM_PCODE", gone}});
        TParamsCatalog p;
        p.Open();
        DialogScript s;
        p.ParamTable().locate(QStringLiteral("PARAM_CODE"), gone);
        s.yes();
        p.ParamTable().deleteRecord();
        // The orders 1, 3, 4 of the remaining rows close up to 1, 2, 3.
        QCOMPARE(f.orders({codes.at(0), codes.at(2), codes.at(3)}), QStringLiteral("1,2,3"));
        QCOMPARE(f.count("DNPARAM"), 1);
        QCOMPARE(f.count("DRPARAM"), 0);
        QCOMPARE(f.count("DOPARAM"), 0);
        // The list of names kept in memory must drop the code too, not just the table.
        QCOMPARE(p.ParamNames.indexOf(QString::number(gone)), -1);
    }

    void groupMove()
    {
        ParamsDb f;
        const QList<qint32> codes = f.params(6);
        TParamsCatalog p;
        p.Open();
        QVERIFY(p.StartMarking());
        // The group is handed over as 5, 2, but it is pasted in table order before the current row
        // 4. Taking out 2 and 5 leaves 1,3,4,6, and the paste makes 1,3,2,5,4,6.
        p.TakeGroup({codes.at(4), codes.at(1)});
        p.ParamTable().locate(QStringLiteral("PARAM_CODE"), codes.at(3));
        QVERIFY(p.MayPaste());
        p.Paste();
        QStringList arranged;
        // Turns code-to-order into order-to-parameter by looking for the holder of each position.
        // A position without a holder shortens the list and one with two holders lengthens it, so
        // either fault fails the comparison.
        for (int pos = 1; pos <= 6; ++pos)
            for (int i = 0; i < 6; ++i)
                if (f.order(codes.at(i)) == pos)
                    arranged << QString::number(i + 1);
        QCOMPARE(arranged.join(u','), QStringLiteral("1,3,2,5,4,6"));
        QCOMPARE(p.CurrentCode(), codes.at(4));
        // Sorted by name, nothing moves.
        p.SortBy(QStringLiteral("PARAM_NAME"));
        // A cut and paste changes PARAM_ORDER, which means nothing in a grid sorted by another
        // field.
        QVERIFY(!p.MayCut());
    }

    void formulaParamsAfterTheClose()
    {
        ParamsDb f;
        const qint32 unit = f.add(f.dm().PardimTable, {{"PARDIM_NAME", "kg"}});
        const QList<qint32> codes = f.params(2);
        // Fills FormulaParams with P1 and P2 as they stand before the edit. This is the list that
        // the close must keep as the old one.
        BuildFormulaParams();
        TParamsCatalog p;
        p.Open();
        p.KeepOldParams = true;
        DialogScript s;
        p.ParamTable().locate(QStringLiteral("PARAM_CODE"), codes.at(0));
        p.ParamTable().edit();
        post(p, QStringLiteral("Параметър 1"), QStringLiteral("Mass"), s);
        // Works on the current record, so it has to come before the append moves on to a new one.
        p.SetUnit(unit);
        p.ParamTable().append();
        post(p, QStringLiteral("Трети"), QStringLiteral("t3"), s);
        QVERIFY(p.CloseForm());
        QVERIFY(p.OznChanged);
        // The old list still finds P1 and gives its code. Through that code a formula written with
        // P1 can be tied to the parameter now called Mass, while the new list no longer knows P1.
        const TCodeName *old = FindFormulaParam(OldFormulaParams, QStringLiteral("P1"));
        QVERIFY(old);
        QCOMPARE(old->Code, codes.at(0));
        QCOMPARE(FormulaParams.size(), 3);
        QCOMPARE(FormulaParams.at(0).first, QStringLiteral("Mass"));
        QCOMPARE(FormulaParams.at(0).second.DimName, QStringLiteral("kg"));
        QCOMPARE(FormulaParams.at(2).first, QStringLiteral("T3"));
        QVERIFY(!FindFormulaParam(FormulaParams, QStringLiteral("P1")));
    }

    void caseOnlyIsNoChange()
    {
        ParamsDb f;
        const QList<qint32> codes = f.params(1);
        BuildFormulaParams();
        TParamsCatalog p;
        p.Open();
        p.KeepOldParams = true;
        DialogScript s;
        p.ParamTable().edit();
        post(p, QStringLiteral("Параметър 1"), QStringLiteral("p1"), s);
        QVERIFY(p.CloseForm());
        // Designations are compared without regard to case, so P1 and p1 are the same for formulas
        // and no old list is kept. The current list still takes over the new spelling.
        QVERIFY(!p.OznChanged);
        QVERIFY(OldFormulaParams.isEmpty());
        QCOMPARE(FormulaParams.at(0).first, QStringLiteral("p1"));
        Q_UNUSED(codes)
    }

    // The ration and norm editors hide the delete button and read the list.
    void callerGetsTheFormerDesignations()
    {
        ParamsDb f;
        QTemporaryDir settings;
        // The form's settings are pointed at a temporary folder before the form is made, and the
        // global is emptied again at the end.
        SettingsFolder = settings.path();
        const QList<qint32> codes = f.params(2);
        BuildFormulaParams();
        DialogScript s;
        TParamsForm form;
        form.ParamDBNavi->setButtonVisible(DBNavigator::Delete, false);
        Table &t = form.Params().ParamTable();
        t.locate(QStringLiteral("PARAM_CODE"), codes.at(1));
        t.edit();
        t.field(QStringLiteral("PARAM_OZN")).setAsString(QStringLiteral("Q2"));
        // A close with the row pending posts it and stays open.
        form.done(QDialog::Accepted);
        // The row is stored at this point, but the formula list still has P2: it is rebuilt by the
        // close proper and not by the post.
        QCOMPARE(t.state(), Table::State::Browse);
        QVERIFY(FindFormulaParam(FormulaParams, QStringLiteral("P2")));
        form.done(QDialog::Accepted);
        QVERIFY(form.OznChanged);
        // KeepOldParams is not set by this test, yet the form must keep the former list. P2 in the
        // old list and Q2 in the new one lead to the same code.
        QCOMPARE(FindFormulaParam(OldFormulaParams, QStringLiteral("P2"))->Code, codes.at(1));
        QCOMPARE(FindFormulaParam(FormulaParams, QStringLiteral("Q2"))->Code, codes.at(1));
        SettingsFolder.clear();
    }

    // The unit column's popup: the units and "Без мярка"; the live-weight
    // parameter keeps the move menu there. Units renamed in the units form
    // show after it closes.
    void unitPopup()
    {
        ParamsDb f;
        QTemporaryDir settings;
        SettingsFolder = settings.path();
        const qint32 kg = f.add(f.dm().PardimTable, {{"PARDIM_NAME", "kg"}});
        const qint32 lw = f.param(MassName, QStringLiteral("LW"), 1);
        const qint32 milk = f.param(QStringLiteral("Мляко"), QStringLiteral("M"), 2);
        f.dm().MassIdentific();
        TParamsForm form;
        QVERIFY(ShowActive(&form));
        // In this grid column 1 is the name, 2 the designation and 3 the unit.
        const int unitColumn = 3;
        Table &t = form.Params().ParamTable();
        t.locate(QStringLiteral("PARAM_CODE"), lw);
        // The choice of popup depends on the current record as well as on the column, so the table
        // is moved before each question.
        QCOMPARE(form.PopupForColumn(unitColumn), form.CutPastePopup);
        t.locate(QStringLiteral("PARAM_CODE"), milk);
        QCOMPARE(form.PopupForColumn(unitColumn), form.DimPopup);
        QStringList captions;
        for (QAction *a : form.DimPopup->actions())
            captions << a->text();
        QCOMPARE(captions, (QStringList{"kg", "Без мярка"}));
        // The action sets the unit of the current record, here the milk parameter. The calculated
        // field then shows the unit's name for the stored code.
        form.DimPopup->actions().at(0)->trigger();
        QCOMPARE(f.value("DPARAM", "PARAM_CODE", milk, "PARAM_DIM").toInt(), kg);
        QCOMPARE(t.field(QStringLiteral("PARAM_CalcDIM")).asString(), QStringLiteral("kg"));
        DialogScript s;
        // "Мерки" opens the unit catalogue modal.
        QVERIFY(RunInModalForm<TPardimForm>([&] { QVERIFY(ClickEnabled(form.BDims)); },
                                            [&](TPardimForm *dims) {
                                                Table &u = dims->Dims().PardimTable();
                                                u.edit();
                                                u.field(QStringLiteral("PARDIM_NAME"))
                                                    .setAsString(QStringLiteral("кг"));
                                                u.post();
                                                dims->done(QDialog::Accepted);
                                            }));
        // The actions are fetched again because the popup must be brought up to date after the
        // units form; the parameter itself still holds the same unit code.
        QCOMPARE(form.DimPopup->actions().at(0)->text(), QStringLiteral("кг"));
        t.locate(QStringLiteral("PARAM_CODE"), milk);
        QCOMPARE(t.field(QStringLiteral("PARAM_CalcDIM")).asString(), QStringLiteral("кг"));
        form.DimPopup->actions().last()->trigger();
        // toInt gives 0 for a null as well as for a stored zero, so this accepts either as having
        // no unit.
        QCOMPARE(f.value("DPARAM", "PARAM_CODE", milk, "PARAM_DIM").toInt(), 0);
        SettingsFolder.clear();
    }

    // On a real display: a new parameter from the navigator, one letter typed
    // into its name. Opening the cell editor posts nothing; the letter stays;
    // the row is completed and posted with the navigator.
    void newRowKeepsWhatIsTyped()
    {
        ParamsDb f;
        f.params(2);
        DialogScript s;
        // One OK is queued for the one message expected, the missing designation at the first
        // post.
        s.realBoxes().ok();
        TParamsForm form;
        QVERIFY(activateWindow(form));
        DBGrid *g = form.ParamDBGrid;
        Table &t = form.Params().ParamTable();
        clickCell(g, 1, 1);
        // The insert happens on row 1, so the new row takes that place and the former second
        // parameter moves down. That is why the same cell is clicked again and why the final
        // orders are 1, 2, 3 with N in the middle.
        clickNavigator(form.ParamDBNavi, DBNavigator::Insert);
        QCOMPARE(t.state(), Table::State::Insert);
        clickCell(g, 1, 1);
        QLineEdit *editor = typeIntoCell(g, QStringLiteral("N"));
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("N"));
        QVERIFY(s.texts().isEmpty());
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!g->isCellEditing());
        // Enter ends the edit of the cell, not of the row: the record stays in insert until the
        // navigator posts it.
        QCOMPARE(t.state(), Table::State::Insert);
        QCOMPARE(cellText(g, 1, 1), QStringLiteral("N"));
        clickNavigator(form.ParamDBNavi, DBNavigator::Post);
        QCOMPARE(s.texts(), QStringList{QStringLiteral("Липсва означение")});
        QCOMPARE(t.state(), Table::State::Insert);
        QCOMPARE(cellText(g, 1, 1), QStringLiteral("N"));
        // Xvfb has no window manager to give the window back its focus.
        QVERIFY(activateWindow(form));
        clickCell(g, 1, 2);
        // The pointer is assigned anew, since the editor of the name cell need not exist any more.
        editor = typeIntoCell(g, QStringLiteral("NN"));
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!g->isCellEditing());
        clickNavigator(form.ParamDBNavi, DBNavigator::Post);
        QCOMPARE(t.state(), Table::State::Browse);
        QVERIFY(s.texts().isEmpty());
        QCOMPARE(queryRows(f.session(), QStringLiteral("SELECT PARAM_ORDER, PARAM_NAME, PARAM_OZN "
                                                       "FROM DPARAM ORDER BY PARAM_ORDER")),
                 (QStringList{"1|Параметър 1|P1", "2|N|NN", "3|Параметър 2|P2"}));
    }

    // A name or designation typed over the old one and the edit ended as a
    // user ends it: the text stands in its row, in the grid and in DPARAM;
    // Esc leaves the old one.
    void typedNameStands_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("kept");
        // Two columns with five endings each make ten rows, so name and designation are held to
        // the same rules. Only the Esc ending expects the old text back.
        for (int column : {1, 2}) {
            const char *c = column == 1 ? "name" : "designation";
            QTest::addRow("%s, Enter, Down", c) << column << "Enter, Down" << true;
            QTest::addRow("%s, click on another row", c) << column << "other row" << true;
            QTest::addRow("%s, Tab, navigator post", c) << column << "Tab, post" << true;
            QTest::addRow("%s, Esc, Esc", c) << column << "Esc, Esc" << false;
            QTest::addRow("%s, the window's close", c) << column << "close" << true;
        }
    }
    void typedNameStands()
    {
        QFETCH(int, column);
        QFETCH(QString, ending);
        QFETCH(bool, kept);
        ParamsDb f;
        const QList<qint32> codes = f.params(3);
        DialogScript s;
        s.realBoxes();
        TParamsForm form;
        QVERIFY(activateWindow(form));
        DBGrid *g = form.ParamDBGrid;
        Table &t = form.Params().ParamTable();
        const QString field =
            column == 1 ? QStringLiteral("PARAM_NAME") : QStringLiteral("PARAM_OZN");
        const QString old = cellText(g, 1, column);
        // Valid in both columns: it starts with a letter and repeats no name or designation of the
        // three rows, so no rule gets in the way.
        const QString typed = QStringLiteral("Qx7");
        clickCell(g, 1, column);
        QLineEdit *editor = typeIntoCell(g, typed);
        QVERIFY(editor);
        QCOMPARE(editor->text(), typed);
        QCOMPARE(g->currentIndex().row(), 1);
        if (ending == u"close") {
            // The close posts the row and stays open; the next one closes.
            form.close();
            QVERIFY(form.isVisible());
            QCOMPARE(t.state(), Table::State::Browse);
            form.close();
            QVERIFY(!form.isVisible());
        } else {
            endRowEdit(g, editor, form.ParamDBNavi, 1, column, typed, ending);
            // A check that fails inside endRowEdit returns from that function alone. Without this
            // test the checks below would go on and blur the first failure.
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(t.state(), Table::State::Browse);
        QVERIFY(s.texts().isEmpty());
        const QString expected = kept ? typed : old;
        QCOMPARE(cellText(g, 1, column), expected);
        QCOMPARE(f.value("DPARAM", "PARAM_CODE", codes.at(1), field).toString(), expected);
        // The neighbouring row is compared too, so a text stored in the wrong record is noticed.
        QCOMPARE(f.value("DPARAM", "PARAM_CODE", codes.at(0), field).toString(),
                 cellText(g, 0, column));
    }

    // Leaving the grid with a designation the rules refuse: one message, the
    // focus back in the grid and the row still in edit with what was typed.
    void refusedRowKeepsTheFocus()
    {
        ParamsDb f;
        f.params(2);
        DialogScript s;
        s.realBoxes().ok();
        TParamsForm form;
        QVERIFY(activateWindow(form));
        DBGrid *g = form.ParamDBGrid;
        Table &t = form.Params().ParamTable();
        clickCell(g, 1, 2);
        QLineEdit *editor = typeIntoCell(g, QStringLiteral("1x"));
        QVERIFY(editor);
        // Moves the focus out of the grid as a mouse would, but without pressing the button, so
        // the units form does not open.
        form.BDims->setFocus(Qt::MouseFocusReason);
        QCOMPARE(s.texts(),
                 QStringList{QStringLiteral("Първият символ на означението трябва да е буква")});
        QVERIFY(!form.PostOk);
        QVERIFY(activateWindow(form));
        // The focus may return only after events have been handled, hence the wait. It can be seen
        // only in an active window, which is why the form is activated first.
        QTRY_VERIFY(QApplication::focusWidget() == g);
        QCOMPARE(t.state(), Table::State::Edit);
        QCOMPARE(t.field(QStringLiteral("PARAM_OZN")).asString(), QStringLiteral("1x"));
        QVERIFY(s.texts().isEmpty());
        // Gives up the refused row so that nothing is pending when the form goes; there is no
        // second answer queued for another message.
        t.cancel();
    }

    // The navigators of the parameters and of their units stand below their
    // grids with every button in reach; insert, cancel and delete work from
    // them.
    void navigatorsAreInReach_data()
    {
        QTest::addColumn<bool>("units");
        QTest::newRow("parameters") << false;
        QTest::newRow("units") << true;
    }
    void navigatorsAreInReach()
    {
        QFETCH(bool, units);
        ParamsDb f;
        f.params(3);
        for (const char *name : {"kg", "l", "m"})
            f.add(f.dm().PardimTable, {{"PARDIM_NAME", name}});
        DialogScript s;
        s.realBoxes();
        // The owner is held as a plain QDialog because the two forms share no closer type here.
        // The navigator and the grid are taken from the concrete form first and are used only
        // while it lives.
        std::unique_ptr<QDialog> form;
        DBNavigator *navi;
        DBGrid *g;
        QString table;
        if (units) {
            auto *d = new TPardimForm;
            form.reset(d);
            navi = d->PardimDBNavi;
            g = d->PardimDBGrid;
            table = QStringLiteral("DPARDIM");
        } else {
            auto *d = new TParamsForm;
            form.reset(d);
            navi = d->ParamDBNavi;
            g = d->ParamDBGrid;
            table = QStringLiteral("DPARAM");
        }
        QVERIFY(activateWindow(*form));
        // A navigator narrower than its size hint would squeeze or cut its buttons.
        QVERIFY(navi->width() >= navi->sizeHint().width());
        for (int b = 0; b < DBNavigator::ButtonCount; ++b) {
            const auto button = DBNavigator::Button(b);
            // The first state is what the screen shows, the second what the navigator was told to
            // show. They can agree only once the form is on display.
            QCOMPARE(navi->button(button)->isVisible(), navi->isButtonVisible(button));
            if (navi->isButtonVisible(button))
                QVERIFY2(buttonReachable(navi->button(button)),
                         qPrintable(navi->button(button)->objectName()));
        }
        QVERIFY(!navi->isButtonVisible(DBNavigator::Refresh));
        // The name is in column 0 of the units grid and in column 1 of the parameters grid.
        clickCell(g, 1, units ? 0 : 1);
        clickNavigator(navi, DBNavigator::Insert);
        QVERIFY(g->dataLink()->state() == DataLink::State::Insert);
        clickNavigator(navi, DBNavigator::Cancel);
        QVERIFY(g->dataLink()->state() == DataLink::State::Browse);
        // The cancelled insert must leave no row behind: the count is still the 3 that were added.
        QCOMPARE(f.count(table), 3);
        s.yes();
        clickNavigator(navi, DBNavigator::Delete);
        // Just the number of questions is checked, because the two forms word theirs differently.
        QCOMPARE(s.texts().size(), 1);
        QCOMPARE(f.count(table), 2);
    }

    // The units form on a real display: a unit added from the navigator and
    // typed, an existing one renamed by typing.
    void unitsAreTyped()
    {
        ParamsDb f;
        const qint32 kg = f.add(f.dm().PardimTable, {{"PARDIM_NAME", "kg"}});
        f.add(f.dm().PardimTable, {{"PARDIM_NAME", "m"}});
        DialogScript s;
        s.realBoxes();
        TPardimForm form;
        QVERIFY(activateWindow(form));
        DBGrid *g = form.PardimDBGrid;
        clickCell(g, 0, 0);
        QLineEdit *editor = typeIntoCell(g, QStringLiteral("kgx"));
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("kgx"));
        // A click on another row ends the edit and posts it, without Enter or the navigator; the
        // table must have kgx straight after.
        clickCell(g, 1, 0);
        QCOMPARE(f.value("DPARDIM", "PARDIM_CODE", kg, "PARDIM_NAME").toString(),
                 QStringLiteral("kgx"));
        clickNavigator(form.PardimDBNavi, DBNavigator::Insert);
        // No cell is clicked after the insert, so the navigator has to leave the new row's cell
        // ready for typing.
        editor = typeIntoCell(g, QStringLiteral("l"));
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!g->isCellEditing());
        clickNavigator(form.PardimDBNavi, DBNavigator::Post);
        QVERIFY(s.texts().isEmpty());
        QCOMPARE(queryRows(f.session(),
                           QStringLiteral("SELECT PARDIM_NAME FROM DPARDIM ORDER BY PARDIM_NAME")),
                 (QStringList{"kgx", "l", "m"}));
    }

    void unitRules()
    {
        ParamsDb f;
        const qint32 kg = f.add(f.dm().PardimTable, {{"PARDIM_NAME", "kg"}});
        f.add(f.dm().PardimTable, {{"PARDIM_NAME", "л"}});
        QList<qint32> with;
        for (int i = 1; i <= 3; ++i)
            with << f.param(QStringLiteral("П%1").arg(i), QStringLiteral("P%1").arg(i), i, kg);
        TPardimCatalog d;
        d.Open();
        DialogScript s;
        Table &t = d.PardimTable();
        t.append();
        t.field(QStringLiteral("PARDIM_NAME")).setAsString(QStringLiteral("   "));
        s.ok();
        QVERIFY_THROWS_EXCEPTION(db::Abort, t.post());
        // The refused post left the row in insert, so the next attempt goes into the same record.
        // KG clashes with kg because case is ignored.
        t.field(QStringLiteral("PARDIM_NAME")).setAsString(QStringLiteral("KG"));
        s.ok();
        QVERIFY_THROWS_EXCEPTION(db::Abort, t.post());
        QCOMPARE(s.texts(), (QStringList{QStringLiteral("Липсва мярка"),
                                         QStringLiteral("Повтаряща се мярка")}));
        t.cancel();
        t.locate(QStringLiteral("PARDIM_CODE"), kg);
        s.no();
        QVERIFY_THROWS_EXCEPTION(db::Abort, t.deleteRecord());
        // After "no" the unit is still there and still current, so the second attempt needs no new
        // locate.
        QCOMPARE(t.field(QStringLiteral("PARDIM_CODE")).asInteger(), kg);
        s.yes();
        t.deleteRecord();
        // Takes out the texts of the two delete questions without comparing them.
        s.texts();
        // Deleting a unit clears it from each parameter that used it; the field becomes null and
        // keeps no code of a unit that is gone.
        for (qint32 c : with)
            QVERIFY(!f.value("DPARAM", "PARAM_CODE", c, "PARAM_DIM").isValid());
        // Of the two names л alone remains in the list in memory.
        QCOMPARE(d.DimNames.count(), 1);
    }
};

QTEST_MAIN(TestParams)
#include "test_params.moc"
