// The ration view's grids and navigators as a user drives them on a real
// display. Every editable cell of the ingredient, indicator, parameter,
// restriction and term grids is typed into and the edit ended by Tab, Enter
// and a click on another column, row or control, Esc, or the window's
// close: a confirmed value stands in its row and table, a refused one is
// explained and kept for correction, Esc leaves the old value, and nothing
// stays locked. A restriction formula is posted and computed when the user
// moves on; a typed limit marks the ration changed. After a move the
// navigators show only their own buttons, and their insert and delete do
// what the grids' keys and popups do; marking a group and moving nothing
// leaves the view usable.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "common/DialogScript.h"
#include "common/FormulaNorms.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "ration/MainDjb.h"
#include "ration/RationPanels.h"
#include "ration/RationSession.h"

namespace {

const char *const Held[] = {"RcSrvnDBGrid", "RcPkztDBGrid", "ParamDBGrid", "RestrDBGrid",
                            "DNPanel",      "SrvnAllPanel", "NaviPanel"};

using B = DBNavigator::Button;

// The editable cells of the ration view's grids: the grid, the field, the
// working table and its key, the text typed and the value it stands for.
struct Typed {
    const char *grid;
    const char *field;
    const char *table;
    const char *key;
    const char *text;
    double value;
};
constexpr Typed Cells[] = {
    {"RcSrvnDBGrid", "RCSRVN_KOLICH", "TDRcsrvn", "RCSRVN_CODE", "7", 7},
    {"RcSrvnDBGrid", "RCSRVN_CENA", "TDRcsrvn", "RCSRVN_CODE", "250", 250},
    {"RcPkztDBGrid", "RCPKZT_MINUS", "TDRcpkzt", "RCPKZT_CODE", "-5", -5},
    {"RcPkztDBGrid", "RCPKZT_PLUS", "TDRcpkzt", "RCPKZT_CODE", "5", 5},
    {"ParamDBGrid", "DPARAM_STOIN", "TDRParam", "DPARAM_PCODE", "450", 450},
    {"RestrDBGrid", "RESTR_MIN", "TDRESTR", "RESTR_CODE", "5", 5},
    {"RestrDBGrid", "RESTR_FMAX", "TDRESTR", "RESTR_CODE", "9", 9},
    {"DpndDBGrid", "LDPND_SKOEF", "TDRDpnd", "LDPND_CODE", "3", 3},
};
const char *const Endings[] = {"column", "tab", "row", "leave", "esc", "close"};

} // namespace

class TestViewGridsWindow : public QObject {
    Q_OBJECT
    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;
    // A control of the window outside every grid, for the user to click.
    QLineEdit *other = nullptr;

    static QString S(const char *s) { return QString::fromUtf8(s); }

    // Empty when the view is usable; otherwise what is still held.
    QString held()
    {
        QStringList out;
        if (!w->item(QStringLiteral("NSpis"))->isEnabled())
            out << QStringLiteral("NSpis");
        for (const char *name : Held) {
            auto *widget = w->findChild<QWidget *>(QLatin1String(name));
            if (!widget || !widget->isEnabled())
                out << QLatin1String(name);
        }
        return out.join(QLatin1Char(' '));
    }
    QVariant sql(const QString &text)
    {
        db::Statement q(DM->database().get(), text);
        return q.step() ? q.value(0) : QVariant();
    }
    QModelIndex cell(DBGrid *g, int row, const char *field)
    {
        return g->model()->index(row, g->columnIndex(QString::fromLatin1(field)));
    }
    void click(DBGrid *g, const QModelIndex &i)
    {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(i).center());
    }
    // The typed cell of a grid: the row (of the indicator 3 in the indicator
    // grid), the cell, and the query of the value stored for it.
    struct Target {
        DBGrid *grid = nullptr;
        DataLink *link = nullptr;
        QModelIndex at;
        QString select;
    };
    Target target(const Typed &c)
    {
        Target t;
        t.grid = w->findChild<DBGrid *>(QLatin1String(c.grid));
        t.link = t.grid->dataLink();
        int row = 0;
        if (QLatin1String(c.grid) == QLatin1String("RcPkztDBGrid"))
            while (row < t.link->rowCount() && t.link->value(row, S(c.key)).toInt() != 3)
                ++row;
        const int key = t.link->value(row, S(c.key)).toInt();
        t.select = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
                       .arg(S(c.field), S(c.table), S(c.key))
                       .arg(key);
        t.at = cell(t.grid, row, c.field);
        return t;
    }
    // A click, then a double click on the cell, as the user opens its editor.
    void openEditor(const Target &t)
    {
        t.grid->scrollTo(t.at);
        click(t.grid, t.at);
        QTest::mouseDClick(t.grid->viewport(), Qt::LeftButton, {},
                           t.grid->visualRect(t.at).center());
        QTRY_VERIFY(t.grid->isCellEditing());
    }
    // Esc until neither the cell nor the row is in edit.
    void escapeTheEdit(const Target &t)
    {
        for (int i = 0; i < 3 && (t.grid->isCellEditing() || t.link->isEditing()); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTest::qWait(10);
        }
    }
    QSet<int> shown(DBNavigator *n)
    {
        QSet<int> out;
        for (int b = 0; b < DBNavigator::ButtonCount; ++b)
            if (n->isButtonVisible(B(b)))
                out << b;
        return out;
    }
    QList<int> column(db::Table &t, const char *field)
    {
        QList<int> values;
        for (t.first(); !t.eof(); t.next())
            values << t.field(S(field)).asInteger();
        return values;
    }
    // Ends the edit open in the grid as the user does.
    void end(DBGrid *g, const QString &how, const QModelIndex &at)
    {
        QWidget *editor = QApplication::focusWidget();
        if (how == QLatin1String("tab")) {
            QTest::keyClick(editor, Qt::Key_Tab);
            return;
        }
        if (how == QLatin1String("esc")) {
            QTest::keyClick(editor, Qt::Key_Escape);
            return;
        }
        if (how == QLatin1String("close")) {
            // The window stays while the ration is open: the edit is still
            // there to be ended by Enter and a click on another row.
            w->close();
            QVERIFY(w->isVisible());
            QVERIFY(!w->item(QStringLiteral("NSpis"))->isEnabled());
            QVERIFY(QApplication::focusWidget() == editor);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        if (how == QLatin1String("column"))
            click(g, g->model()->index(at.row(), at.column() == 0 ? 1 : 0));
        else if (how == QLatin1String("row") || how == QLatin1String("close"))
            click(g, g->model()->index(at.row() == 0 ? 1 : 0, at.column()));
        else if (how == QLatin1String("leave"))
            QTest::mouseClick(other, Qt::LeftButton);
    }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        AddCowsAndFeeds(*f);
        f->addSrvn(2, 1, QStringLiteral("Ечемик"), true, 1, 0, 4);
        f->addSrvn(3, 1, QStringLiteral("Царевица"), true, 2, 0, 3);
        AddFormulaNorms(*f);
        f->exec(QStringLiteral("INSERT INTO DPARAM (PARAM_CODE, PARAM_OZN, PARAM_NAME, "
                               "PARAM_ORDER) VALUES (1, 'ЖМ', 'Жива маса', 1), (2, 'НАД', "
                               "'Надой', 2), (3, 'П3', 'П3', 3)"));
        DMRestrGroups = {3, 4}; // as the window's start-up sets them
        w = f->openWindow();
        w->resize(1300, 740);
        w->show();
        QVERIFY(OpenNewRationOfCows(w, QStringLiteral("NFullDajba"), false));
        {
            DialogScript script;
            for (int i = 0; i < 4; ++i)
                script.ok();
            for (const char *feed : {"Ечемик", "Царевица"}) {
                QVERIFY(SelectTreeNode(w->SrvnTree, S(feed)));
                w->item(QStringLiteral("NInDjb"))->trigger();
            }
            script.texts();
        }
        QVERIFY(w->Session->RestrTable.recordCount() == 2);
        other = new QLineEdit(w);
        other->setObjectName(QStringLiteral("OtherControl"));
        other->setGeometry(0, 0, 60, 20);
        other->show();
        other->raise();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(held(), QString());
        w->Session->DjbChanged = false;
    }
    void cleanup()
    {
        other = nullptr;
        CloseWindow(w, f);
    }

    // "Редакция минимум", 3 typed, and the user moves on: the row is posted,
    // its limit computed, the ration marked changed and the view usable.
    void restrictionFormulaPostsWhenTheUserMovesOn_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"column", "tab", "row", "leave"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void restrictionFormulaPostsWhenTheUserMovesOn()
    {
        QFETCH(QString, how);
        DialogScript script;
        DBGrid *g = w->RestrDBGrid;
        db::Table &t = w->Session->RestrTable;
        g->setFocus();
        t.first();
        const int code = t.field(QStringLiteral("RESTR_CODE")).asInteger();
        w->RestrPopupPopup();
        w->item(QStringLiteral("NRestrMin"))->trigger();
        QVERIFY(g->isCellEditing());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
        end(g, how, g->currentIndex());
        QTRY_VERIFY(t.state() == db::Table::State::Browse);
        QCOMPARE(
            sql(QStringLiteral("SELECT RESTR_FMIN FROM TDRESTR WHERE RESTR_CODE = %1").arg(code))
                .toString(),
            QStringLiteral("3"));
        QCOMPARE(
            sql(QStringLiteral("SELECT RESTR_MIN FROM TDRESTR WHERE RESTR_CODE = %1").arg(code))
                .toDouble(),
            3.0);
        QVERIFY(w->Session->DjbChanged);
        QCOMPARE(held(), QString());
        QVERIFY(!w->commandPending());
        QCOMPARE(script.texts(), QStringList());
    }

    // A formula that does not parse stays in its row through a click on
    // another column; leaving the grid shows why it is refused and puts the
    // focus back, the text kept for correction.
    void refusedRestrictionFormulaIsKept_data()
    {
        QTest::addColumn<bool>("real");
        QTest::newRow("scripted message") << false;
        QTest::newRow("real message box") << true;
    }
    void refusedRestrictionFormulaIsKept()
    {
        QFETCH(bool, real);
        DialogScript script;
        if (real)
            script.realBoxes();
        DBGrid *g = w->RestrDBGrid;
        db::Table &t = w->Session->RestrTable;
        g->setFocus();
        t.first();
        w->RestrPopupPopup();
        w->item(QStringLiteral("NRestrMin"))->trigger();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3+"));
        end(g, QStringLiteral("column"), g->currentIndex());
        QVERIFY(t.state() == db::Table::State::Edit);
        QCOMPARE(script.texts(), QStringList());
        script.ok();
        QTest::mouseClick(other, Qt::LeftButton);
        QCOMPARE(script.texts().size(), 1);
        QVERIFY(t.state() == db::Table::State::Edit);
        QCOMPARE(t.field(QStringLiteral("RESTR_FMIN")).asString(), QStringLiteral("3+"));
        if (real) {
            // No window manager gives the window back its activation.
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
        }
        QTRY_VERIFY(g->hasFocus() || g->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(!w->item(QStringLiteral("NSpis"))->isEnabled());
        QTest::keyClick(g, Qt::Key_Escape);
        QVERIFY(t.state() == db::Table::State::Browse);
        QCOMPARE(held(), QString());
    }

    // A value typed into "Min [kg]" or "Max [kg]" stands in its cell and
    // marks the ration changed; Esc leaves the old value and no lock.
    void restrictionValueTyped_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("how");
        for (const char *field : {"RESTR_MIN", "RESTR_MAX"})
            for (const char *how : {"column", "tab", "row", "leave", "esc"})
                QTest::addRow("%s %s", field, how)
                    << QString::fromLatin1(field) << QString::fromLatin1(how);
    }
    void restrictionValueTyped()
    {
        QFETCH(QString, field);
        QFETCH(QString, how);
        DialogScript script;
        DBGrid *g = w->RestrDBGrid;
        db::Table &t = w->Session->RestrTable;
        t.first();
        const int code = t.field(QStringLiteral("RESTR_CODE")).asInteger();
        const QModelIndex at = g->model()->index(0, g->columnIndex(field));
        click(g, at);
        QTest::keyClicks(g->viewport(), QStringLiteral("5"));
        QVERIFY(g->isCellEditing());
        end(g, how, at);
        const bool esc = how == QLatin1String("esc");
        QTRY_VERIFY(t.state() == db::Table::State::Browse);
        const QVariant stored = sql(
            QStringLiteral("SELECT %1 FROM TDRESTR WHERE RESTR_CODE = %2").arg(field).arg(code));
        if (esc) {
            QVERIFY(stored.isNull());
            QVERIFY(!w->Session->DjbChanged);
        } else {
            QCOMPARE(stored.toDouble(), 5.0);
            QVERIFY(w->Session->DjbChanged);
        }
        QCOMPARE(held(), QString());
        QVERIFY(!w->commandPending());
        QCOMPARE(script.texts(), QStringList());
    }

    // Every editable cell of the ration view's grids, typed into after a
    // double click and left in each way: the value stands in its row, in
    // the grid and in the table, and nothing stays locked; Esc leaves the
    // old value.
    void typedCellStands_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("how");
        for (int c = 0; c < int(std::size(Cells)); ++c)
            for (const char *how : Endings)
                QTest::addRow("%s %s", Cells[c].field, how) << c << QString::fromLatin1(how);
    }
    void typedCellStands()
    {
        QFETCH(int, which);
        QFETCH(QString, how);
        const Typed &c = Cells[which];
        DialogScript script;
        const bool terms = QLatin1String(c.grid) == QLatin1String("DpndDBGrid");
        if (terms) {
            // the minimum of "СУРОВ ПРОТЕИН": its free term and "Ca"
            QVERIFY(w->Session->RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), 3));
            w->OpenDpndEditor(1);
        }
        auto *g = w->findChild<DBGrid *>(QLatin1String(c.grid));
        QVERIFY(g);
        auto *link = g->dataLink();
        QVERIFY(link && link->rowCount() >= 2);
        // the row of "СУРОВ ПРОТЕИН" in the indicator grid, else the first
        int row = 0;
        if (QLatin1String(c.grid) == QLatin1String("RcPkztDBGrid"))
            while (row < link->rowCount() && link->value(row, S(c.key)).toInt() != 3)
                ++row;
        QVERIFY(row < link->rowCount());
        const int key = link->value(row, S(c.key)).toInt();
        const QString select = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
                                   .arg(S(c.field), S(c.table), S(c.key))
                                   .arg(key);
        const QVariant before = sql(select);
        const QModelIndex at = cell(g, row, c.field);
        QVERIFY(at.isValid());
        g->scrollTo(at);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(at).center());
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(at).center());
        QTRY_VERIFY(g->isCellEditing());
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && g->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(editor, S(c.text));
        end(g, how, at);
        const bool esc = how == QLatin1String("esc");
        QTest::qWait(20);
        // The term grid is posted by a move to another row, by its own
        // commands and by "ДА", not by leaving the cell: the typed
        // coefficient then waits in its row.
        const bool posted =
            !terms || how == QLatin1String("row") || how == QLatin1String("close") || esc;
        if (posted)
            QTRY_VERIFY(!link->isEditing());
        QCOMPARE(script.texts(), QStringList());
        const int now = [&] {
            for (int r = 0; r < link->rowCount(); ++r)
                if (link->value(r, S(c.key)).toInt() == key)
                    return r;
            return -1;
        }();
        QVERIFY(now >= 0);
        const QVariant shown = link->value(now, S(c.field));
        if (esc) {
            QCOMPARE(sql(select), before);
        } else {
            QCOMPARE(shown.toDouble(), c.value);
            if (posted)
                QCOMPARE(sql(select).toDouble(), c.value);
        }
        if (terms) {
            if (!esc)
                QVERIFY(w->LForm->text().contains(S(c.text)) || !posted);
            w->BCancel->click();
        }
        QCOMPARE(held(), QString());
        QVERIFY(!w->commandPending());
    }

    // Letters typed into a number cell are refused with the data layer's
    // message and stay in the cell's editor for correction. A formula cell
    // takes no more characters than its field holds, so that what the user
    // sees is what the row gets. Esc then leaves the old value and nothing
    // locked.
    void refusedTextStaysForCorrection_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("text");
        for (int c = 0; c < int(std::size(Cells)); ++c) {
            const QString field = QString::fromLatin1(Cells[c].field);
            const bool formula =
                field.contains(QLatin1String("SKOEF")) || field.contains(QLatin1String("RESTR_F"));
            if (formula)
                QTest::addRow("%s long", Cells[c].field) << c << QString(300, QLatin1Char('1'));
            else
                QTest::addRow("%s letters", Cells[c].field) << c << QStringLiteral("abc");
        }
    }
    void refusedTextStaysForCorrection()
    {
        QFETCH(int, which);
        QFETCH(QString, text);
        const Typed &c = Cells[which];
        DialogScript script;
        const bool letters = text == QLatin1String("abc");
        if (letters)
            script.ok();
        const bool terms = QLatin1String(c.grid) == QLatin1String("DpndDBGrid");
        if (terms) {
            QVERIFY(w->Session->RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), 3));
            w->OpenDpndEditor(1);
        }
        const Target t = target(c);
        DBGrid *g = t.grid;
        DataLink *link = t.link;
        const QString select = t.select;
        const QVariant before = sql(select);
        openEditor(t);
        if (QTest::currentTestFailed())
            return;
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(editor, text);
        const QString typed = editor->text();
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(20);
        if (letters) {
            QCOMPARE(script.texts(),
                     QStringList{QStringLiteral("Неправилно въведено реално число")});
            QTRY_VERIFY(g->isCellEditing());
            auto *again = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            QVERIFY(again);
            QCOMPARE(again->text(), text);
        } else {
            QCOMPARE(typed.size(), 255);
            QCOMPARE(link->editText(S(c.field)), typed);
            QCOMPARE(script.texts(), QStringList());
        }
        escapeTheEdit(t);
        QVERIFY(!link->isEditing());
        QCOMPARE(sql(select), before);
        if (terms)
            w->BCancel->click();
        QCOMPARE(held(), QString());
        QVERIFY(!w->commandPending());
    }

    // A value the grid's rules refuse: moving to another column keeps it in
    // the row without a word; moving to another row or leaving the grid
    // shows the refusal and keeps the row, the typed value in it, until it
    // is mended or cancelled. Nothing is stored and, after Esc, nothing is
    // locked.
    void refusedValueIsExplained_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("real");
        const struct {
            int cell;
            const char *text;
            const char *message;
        } rows[] = {
            {0, "-1", "Количеството трябва да е >=0"},
            {2, "5", "Стойността на \"- %\" трябва да е <=0"},
            {3, "-5", "Стойността на \"+ %\" трябва да е >=0"},
        };
        for (const auto &r : rows)
            for (const char *how : {"column", "tab", "row", "leave", "row box", "leave box"}) {
                const QString ending = QString::fromLatin1(how);
                QTest::addRow("%s %s %s", Cells[r.cell].field, r.text, how)
                    << r.cell << QString::fromLatin1(r.text) << QString::fromUtf8(r.message)
                    << ending.section(QLatin1Char(' '), 0, 0)
                    << ending.endsWith(QLatin1String("box"));
            }
    }
    void refusedValueIsExplained()
    {
        QFETCH(int, which);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, how);
        QFETCH(bool, real);
        const Typed &c = Cells[which];
        DialogScript script;
        if (real)
            script.realBoxes();
        const bool told = how == QLatin1String("row") || how == QLatin1String("leave");
        if (told)
            script.ok();
        const Target t = target(c);
        DBGrid *g = t.grid;
        DataLink *link = t.link;
        const QString select = t.select;
        const QModelIndex at = t.at;
        const QVariant before = sql(select);
        openEditor(t);
        if (QTest::currentTestFailed())
            return;
        QWidget *editor = QApplication::focusWidget();
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(editor, text);
        end(g, how, at);
        QTest::qWait(20);
        QCOMPARE(script.texts(), told ? QStringList{message} : QStringList());
        QVERIFY(link->isEditing());
        QCOMPARE(link->editText(S(c.field)), text);
        QCOMPARE(sql(select), before);
        if (real) {
            // No window manager gives the window back its activation.
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
        }
        if (how == QLatin1String("leave"))
            QTRY_VERIFY(g->hasFocus() || g->isAncestorOf(QApplication::focusWidget()));
        escapeTheEdit(t);
        QVERIFY(!link->isEditing());
        QCOMPARE(sql(select), before);
        QCOMPARE(held(), QString());
        QVERIFY(!w->commandPending());
    }

    // After a cut ended by Esc or a paste the parameter navigator shows its
    // own buttons again; its insert and delete, pressed anyway, add and
    // remove nothing.
    void parameterNavigatorAfterMove_data()
    {
        QTest::addColumn<bool>("paste");
        QTest::newRow("esc") << false;
        QTest::newRow("paste") << true;
    }
    void parameterNavigatorAfterMove()
    {
        QFETCH(bool, paste);
        DialogScript script;
        DBNavigator *n = w->ParamDBNavi;
        db::Table &t = w->Session->DParamTable;
        const QSet<int> own = shown(n);
        QVERIFY(!own.contains(B::Insert) && !own.contains(B::Delete));
        const int rows = t.recordCount();
        QVERIFY(rows >= 2);
        w->ParamDBGrid->setFocus();
        t.first();
        w->CutPastePopupPopup();
        w->item(QStringLiteral("PCut"))->trigger();
        QVERIFY(!n->isButtonVisible(B::Edit));
        if (paste) {
            t.last();
            w->CutPastePopupPopup();
            w->item(QStringLiteral("PPaste"))->trigger();
        } else {
            QTest::keyClick(w->ParamDBGrid, Qt::Key_Escape);
        }
        QCOMPARE(shown(n), own);
        QCOMPARE(held(), QString());
        const QList<int> orders = column(t, "DPARAM_ORDER");
        t.first();
        n->click(B::Insert);
        QCOMPARE(t.recordCount(), rows);
        QVERIFY(t.state() == db::Table::State::Browse);
        n->click(B::Delete);
        QCOMPARE(t.recordCount(), rows);
        QCOMPARE(column(t, "DPARAM_ORDER"), orders);
        QCOMPARE(sql(QStringLiteral("SELECT COUNT(*) FROM TDRParam")).toInt(), rows);
        QCOMPARE(held(), QString());
        QCOMPARE(script.texts(), QStringList());
    }

    // The dependency editor's navigator after a move of terms: its own
    // buttons; insert adds no term; delete asks as the popup does and, on
    // Yes, renumbers the terms and shows the formula without the term.
    void termNavigatorAfterMove()
    {
        DialogScript script;
        QVERIFY(w->Session->RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), 3));
        w->OpenDpndEditor(1);
        RationDpndEditor &e = w->panels()->dpnd;
        db::Table &t = e.terms();
        QCOMPARE(t.recordCount(), 2);
        DBNavigator *n = w->DpndDBNavi;
        const QSet<int> own = shown(n);
        w->DpndDBGrid->setFocus();
        t.first();
        w->DpndPopupPopup();
        w->item(QStringLiteral("NDpndCut"))->trigger();
        QVERIFY(e.DpndCutState != -1);
        QTest::keyClick(w->DpndDBGrid, Qt::Key_Escape);
        QCOMPARE(e.DpndCutState, -1);
        QCOMPARE(shown(n), own);
        n->click(B::Insert);
        QCOMPARE(t.recordCount(), 2);
        QVERIFY(t.state() == db::Table::State::Browse);
        t.first();
        const QString name = t.field(QStringLiteral("LDPND_CalcNAME")).asString().toUpper();
        const QString question = QStringLiteral("Изтриване на\n") + name +
                                 QStringLiteral("\nот определящите показатели?");
        script.no();
        n->click(B::Delete);
        QCOMPARE(t.recordCount(), 2);
        script.yes();
        n->click(B::Delete);
        QCOMPARE(script.texts(), (QStringList{question, question}));
        QCOMPARE(t.recordCount(), 1);
        QCOMPARE(column(t, "LDPND_ORDER"), QList<int>{1});
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("LForm"))->text(), QStringLiteral("2*Ca"));
        w->BCancel->click();
        QCOMPARE(held(), QString());
    }

    // The ingredient navigator's delete asks as the popup's "Изтриване" does.
    void ingredientNavigatorDeleteAsks()
    {
        DialogScript script;
        db::Table &t = w->Session->RcSrvnTable;
        QCOMPARE(t.recordCount(), 2);
        t.first();
        const QString name = t.field(QStringLiteral("RCSRVN_CalcNAME")).asString().toUpper();
        const QString question =
            QStringLiteral("Изтриване на суровината\n") + name + QStringLiteral("\nот дажбата?");
        script.no();
        w->SrvnDBNavi->click(B::Delete);
        QCOMPARE(t.recordCount(), 2);
        script.yes();
        w->SrvnDBNavi->click(B::Delete);
        QCOMPARE(script.texts(), (QStringList{question, question}));
        QCOMPARE(t.recordCount(), 1);
        QCOMPARE(sql(QStringLiteral("SELECT COUNT(*) FROM TDRcsrvn")).toInt(), 1);
        QCOMPARE(column(t, "RCSRVN_ORDER"), QList<int>{1});
        QVERIFY(w->Session->DjbChanged);
        QCOMPARE(held(), QString());
    }

    // "Маркиране на група", then "Преместване" with no row marked: the
    // marking ends and the view is usable again; Esc after a marking ends it
    // too.
    void markingWithNothingMarked_data()
    {
        QTest::addColumn<bool>("button");
        QTest::newRow("move button") << true;
        QTest::newRow("esc") << false;
    }
    void markingWithNothingMarked()
    {
        QFETCH(bool, button);
        DialogScript script;
        w->ParamDBGrid->setFocus();
        const QSet<int> own = shown(w->ParamDBNavi);
        w->CutPastePopupPopup();
        w->item(QStringLiteral("PMulti"))->trigger();
        QVERIFY(w->CutPanel->isVisible());
        QVERIFY(!held().isEmpty());
        if (button)
            w->CutSpeedButton->click();
        else
            QTest::keyClick(w->ParamDBGrid, Qt::Key_Escape);
        QVERIFY(!w->CutPanel->isVisible());
        QVERIFY(!w->panels()->params.movePending());
        QCOMPARE(held(), QString());
        QVERIFY(!w->commandPending());
        QCOMPARE(shown(w->ParamDBNavi), own);
        QVERIFY(w->ParamDBGrid->selectionMode() != QAbstractItemView::MultiSelection);
        QCOMPARE(script.texts(), QStringList());
    }
};

QTEST_MAIN(TestViewGridsWindow)
#include "test_viewgridswindow.moc"
