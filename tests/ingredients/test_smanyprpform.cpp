// The group properties window as the user drives it: the component grid of
// a composite row, the popups' check marks, marking rows for the commands
// for all rows, ordering by a title, the navigators and the saved column
// layouts.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "common/DialogScript.h"
#include "core/DmFixture.h"
#include "documents/WdtPrint.h"
#include "ingredients/SManyPrp.h"
#include "platform/db/DbError.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/StringGrid.h"

namespace {

using C = SManyPrpModel;

struct Group {
    DmFixture f;
    int hay = 0, base = 0, plain = 0, osnCode = 0;

    Group()
    {
        CalcPrecision = 6;
        hay = ingredient({{"SRVN_NAME", "Сено"}, {"SRVN_VID", 3}, {"SRVN_READ", "влага 14%"}});
        osnCode = f.add(f.dm().AllOsnTable, {{"ALLOSN_NAME", "Зимна"}, {"ALLOSN_ANMCODE", 1}});
        f.add(f.dm().OSAllTable, {{"OSALL_RCODE", osnCode},
                                  {"OSALL_SCODE", hay},
                                  {"OSALL_ORDER", 1},
                                  {"OSALL_KOLICH", 7.5}});
        base = ingredient({{"SRVN_NAME", "Дажба"}, {"SRVN_VID", 1}, {"SRVN_OKCODE", osnCode}});
        plain = ingredient({{"SRVN_NAME", "Арпа"}, {"SRVN_VID", 4}, {"SRVN_EACH", 3}});
    }
    int ingredient(const QVariantMap &values)
    {
        QVariantMap v{{"SRVN_SRVN", true}, {"SRVN_OWNER", 0}};
        for (auto it = values.begin(); it != values.end(); ++it)
            v.insert(it.key(), it.value());
        return f.add(f.dm().SrvnTable, v);
    }
    void fill(TSManyPrpForm &form)
    {
        QCOMPARE(form.AddIngredients({hay, base, plain}), 3);
        form.FormShow();
    }
    QVariant stored(int code, const char *field)
    {
        return f.value(QStringLiteral("DSrvn"), QStringLiteral("SRVN_CODE"), code,
                       QLatin1String(field));
    }
};

// The window over the group's three rows, its messages scripted.
struct FilledWindow {
    Group g;
    DialogScript script;
    TSManyPrpForm form;

    FilledWindow() { g.fill(form); }
};

QAction *action(QObject &form, const char *name)
{
    return form.findChild<QAction *>(QLatin1String(name));
}

QStringList names(TSManyPrpForm &form)
{
    QStringList n;
    for (const auto &r : form.Model().Rows)
        n << r.Name;
    return n;
}

} // namespace

class TestSManyPrpForm : public QObject {
    Q_OBJECT

private slots:
    // A composite row lists its components under the grid; a plain row
    // shows its read-only note and no component grid.
    void componentGrid()
    {
        FilledWindow w;
        auto &[g, script, form] = w;
        form.GoTo(1, C::ColName);
        QVERIFY(form.ROnlyPanel->isVisibleTo(&form));
        QVERIFY(form.POsnKncDBGrid->isVisibleTo(&form));
        QVERIFY(!form.InfoDBMemo->isVisibleTo(&form));
        QAbstractItemModel *k = form.POsnKncDBGrid->model();
        QCOMPARE(k->rowCount(), 1);
        QCOMPARE(k->index(0, 0).data().toString(), QStringLiteral("Сено"));
        QCOMPARE(k->index(0, 1).data().toString(), QStringLiteral("7.5"));
        form.GoTo(0, C::ColName);
        QVERIFY(!form.POsnKncDBGrid->isVisibleTo(&form));
        QCOMPARE(form.InfoDBMemo->toPlainText(), QStringLiteral("влага 14%"));
        form.GoTo(2, C::ColName);
        QVERIFY(!form.ROnlyPanel->isVisibleTo(&form));
    }

    // The popup follows the cell; its items are checked by the row's values.
    void popupChecks()
    {
        FilledWindow w;
        auto &[g, script, form] = w;
        form.GoTo(2, C::ColVid);
        QCOMPARE(form.CurrentPopup(), form.VidPopup);
        form.VidPopupPopup();
        QVERIFY(action(form, "PKonc")->isChecked());
        QVERIFY(!action(form, "PObem")->isChecked() && !action(form, "POther")->isChecked());
        form.GoTo(2, C::ColEach);
        QCOMPARE(form.CurrentPopup(), form.EachPopup);
        form.EachPopup->popup(QPoint(0, 0));
        QAction *all = action(form, "NDefault");
        QVERIFY(all->isChecked() && !all->isEnabled());
        QCOMPARE(all->text(), QStringLiteral("Включва се във всяка нова дажба"));
        QVERIFY(action(form, "NOsnDefault")->isChecked() &&
                action(form, "NKncDefault")->isChecked());
        QVERIFY(!action(form, "NNo")->isChecked() && action(form, "NNo")->isEnabled());
        QVERIFY(!action(form, "PVid")->isVisible());
        // Once the popup is gone, Ctrl+W works again: on a row of every new
        // ration it leaves the row included nowhere.
        form.EachPopup->hide();
        QVERIFY(all->isEnabled());
        all->trigger();
        form.EachPopupPopup();
        QVERIFY(action(form, "NNo")->isChecked());
        QCOMPARE(action(form, "NDefault")->text(),
                 QStringLiteral("Да се включва във всяка нова дажба"));
        form.GoTo(1, C::ColVid);
        QCOMPARE(form.CurrentPopup(), form.EachPopup);
        form.EachPopupPopup();
        QVERIFY(!action(form, "NDefault")->isVisible());
        QCOMPARE(action(form, "PVid")->text(),
                 QStringLiteral("Основна дажба: Зимна;  код: %1").arg(g.osnCode));
        QVERIFY(action(form, "PVid")->isVisible());
        form.GoTo(1, C::ColPrec);
        QCOMPARE(form.CurrentPopup(), form.PlusMinusPopup);
        form.GoTo(0, C::ColMe);
        QCOMPARE(form.CurrentPopup(), nullptr);
    }

    // With several rows selected, "Междинни фуражи" and "Всички с тази
    // точност" act on every row, and "Запис" stores them all (a composite
    // row keeps its kind).
    void allRowsDespiteSelection()
    {
        FilledWindow w;
        auto &[g, script, form] = w;
        form.GoTo(0, C::ColName);
        form.MarkRows({0, 1});
        QCOMPARE(form.SPropDBGrid->selectionModel()->selectedRows().size(), 2);
        action(form, "NMid")->trigger();
        form.Model().Rows[0].Prec = 2;
        form.GoTo(0, C::ColPrec);
        form.MarkRows({0, 1});
        action(form, "NPrecAll")->trigger();
        action(form, "NSave")->trigger();
        QCOMPARE(g.stored(g.hay, "SRVN_VID").toInt(), 5);
        QCOMPARE(g.stored(g.base, "SRVN_VID").toInt(), 1);
        QCOMPARE(g.stored(g.plain, "SRVN_VID").toInt(), 5);
        for (int code : {g.hay, g.base, g.plain})
            QCOMPARE(g.stored(code, "SRVN_PREC").toInt(), 2);
    }

    // A click on a title orders by that column, a second click reverses;
    // the current row and the marks stay on their ingredients.
    void titleClick()
    {
        FilledWindow w;
        auto &[g, script, form] = w;
        form.GoTo(1, C::ColName);
        form.MarkRows({0, 1});
        QHeaderView *h = form.SPropDBGrid->horizontalHeader();
        emit h->sectionClicked(C::ColName);
        QCOMPARE(names(form), (QStringList{"Арпа", "Дажба", "Сено"}));
        QCOMPARE(form.CurrentRow(), 1);
        emit h->sectionClicked(C::ColName);
        QCOMPARE(names(form), (QStringList{"Сено", "Дажба", "Арпа"}));
        QCOMPARE(form.CurrentRow(), 1);
        QCOMPARE(form.SPropDBGrid->selectionModel()->selectedRows().size(), 2);
        QVERIFY(form.Model().IsMarked(0) && form.Model().IsMarked(1));
        emit h->sectionClicked(C::ColOrder);
        QCOMPARE(names(form), (QStringList{"Сено", "Дажба", "Арпа"}));
        emit h->sectionClicked(C::ColOrder);
        QCOMPARE(names(form), (QStringList{"Арпа", "Дажба", "Сено"}));
    }

    // "Търси" goes to the next ingredient whose name holds the text, and
    // says when none does; "+" and "-" in the grid move a precision only on
    // the precision columns.
    void findAndKeys()
    {
        FilledWindow w;
        auto &[g, script, form] = w;
        form.COFind->setEditText(QStringLiteral("арп"));
        form.findChild<QPushButton *>(QStringLiteral("BOFind"))->click();
        QCOMPARE(form.CurrentRow(), 2);
        form.COFind->setEditText(QStringLiteral("ечемик"));
        script.ok();
        form.findChild<QPushButton *>(QStringLiteral("BOFind"))->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Текстът ечемик липсва.")});
        QCOMPARE(form.CurrentRow(), 2);
        form.GoTo(2, C::ColKPrec);
        QTest::keyClick(form.SPropDBGrid, '+');
        QTest::keyClick(form.SPropDBGrid, '+');
        QCOMPARE(form.Model().Rows[2].KPrec, std::optional<int>(8));
        form.GoTo(2, C::ColName);
        QTest::keyClick(form.SPropDBGrid, '-');
        QCOMPARE(form.Model().Rows[2].KPrec, std::optional<int>(8));
        QCOMPARE(form.Model().Rows[2].Prec, std::optional<int>(6));
    }

    // The navigators move the current row of the grid (marked rows stay
    // marked; the panel under it follows) and of the component grid.
    void navigators()
    {
        Group g;
        g.f.add(g.f.dm().OSAllTable, {{"OSALL_RCODE", g.osnCode},
                                      {"OSALL_SCODE", g.plain},
                                      {"OSALL_ORDER", 2},
                                      {"OSALL_KOLICH", 2.0}});
        DialogScript script;
        TSManyPrpForm form;
        g.fill(form);
        auto enabled = [](DBNavigator *n) {
            QString e;
            for (auto b :
                 {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last})
                e += n->button(b)->isEnabled() ? QLatin1Char('+') : QLatin1Char('-');
            return e;
        };
        DBNavigator *rows = form.SPropDBNavi;
        QCOMPARE(rows->visibleButtonCount(), 4);
        QCOMPARE(enabled(rows), QStringLiteral("--++"));
        rows->click(DBNavigator::Next);
        QCOMPARE(form.CurrentRow(), 1);
        QVERIFY(form.POsnKncDBGrid->isVisibleTo(&form));
        DBNavigator *komp = form.KompDBNavi;
        QCOMPARE(form.POsnKncDBGrid->model()->rowCount(), 2);
        QCOMPARE(enabled(komp), QStringLiteral("--++"));
        komp->click(DBNavigator::Last);
        QCOMPARE(form.POsnKncDBGrid->currentIndex().row(), 1);
        QCOMPARE(enabled(komp), QStringLiteral("++--"));
        rows->click(DBNavigator::Last);
        QCOMPARE(form.CurrentRow(), 2);
        QCOMPARE(enabled(rows), QStringLiteral("++--"));
        QVERIFY(!form.ROnlyPanel->isVisibleTo(&form));
        form.MarkRows({0, 2});
        rows->click(DBNavigator::Prior);
        QCOMPARE(form.CurrentRow(), 1);
        QCOMPARE(form.Model().MarkedCount(), 2);
        QVERIFY(form.Model().IsMarked(0) && form.Model().IsMarked(2));
        rows->click(DBNavigator::First);
        QCOMPARE(form.CurrentRow(), 0);
        QCOMPARE(form.InfoDBMemo->toPlainText(), QStringLiteral("влага 14%"));
    }

    // A write-back refused on its second ingredient writes none of them and
    // says so; the changes stay in the window and a later "Запис" stores
    // them.
    void refusedSave()
    {
        FilledWindow w;
        auto &[g, script, form] = w;
        action(form, "NMid")->trigger();
        int posts = 0;
        g.f.dm().SrvnTable.beforePost = [&posts](db::Table &) {
            if (++posts == 2)
                throw db::DbError(QStringLiteral("database or disk is full"));
        };
        // The ingredient table is in use elsewhere (the tree).
        g.f.dm().SrvnTable.open();
        script.ok();
        action(form, "NSave")->trigger();
        g.f.dm().SrvnTable.beforePost = nullptr;
        const auto shown = script.shown();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.startsWith(QStringLiteral("Error in Запис")),
                 qPrintable(shown[0].text));
        QCOMPARE(g.stored(g.hay, "SRVN_VID").toInt(), 3);
        QCOMPARE(g.stored(g.plain, "SRVN_VID").toInt(), 4);
        QVERIFY(form.Model().Modified);
        QCOMPARE(g.f.dm().SrvnTable.state(), db::Table::State::Browse);
        action(form, "NSave")->trigger();
        QCOMPARE(g.stored(g.plain, "SRVN_VID").toInt(), 5);
        QVERIFY(!form.Model().Modified);
    }

    // The printout shows the grid as it stands (columns in their order,
    // hidden ones left out) and the notes with the components.
    void printout()
    {
        FilledWindow w;
        auto &[g, script, form] = w;
        form.setWindowTitle(QStringLiteral("Характеристики на Фуражи"));
        QHeaderView *h = form.SPropDBGrid->horizontalHeader();
        h->moveSection(h->visualIndex(C::ColName), 0);
        h->hideSection(C::ColEach);
        TWidthPrintForm p(&form);
        form.FillPrint(p);
        QStringList titles, first;
        for (int c = 0; c < p.FirstGrid->colCount(); ++c) {
            titles << p.FirstGrid->cell(c, 0);
            first << p.FirstGrid->cell(c, 1);
        }
        const QStringList notes = p.TextBlock[1];
        const QString title = p.Title;
        QCOMPARE(title, QStringLiteral("ХАРАКТЕРИСТИКИ НА ФУРАЖИ"));
        QCOMPARE(titles,
                 (QStringList{"Суровина", "№", "Вид", "Гарант.ВМЕ", "Точност", "Точн.в конц."}));
        QCOMPARE(first, (QStringList{"Сено", "1", "Обемист фураж", "", "0.000001", "0.000001"}));
        QCOMPARE(notes, (QStringList{"ЗАБЕЛЕЖКИ", "", "Обемист фураж СЕНО", "влага 14%", "",
                                     "Осн.дажба ДАЖБА", "Сено - 7.5 кг"}));
    }

    // The column layouts of both grids are saved when the window goes and
    // given back to the next one.
    void layoutRoundTrip()
    {
        Group g;
        DialogScript script;
        QTemporaryDir settings;
        const QString oldSettings = SettingsFolder;
        SettingsFolder = settings.path();
        {
            TSManyPrpForm form;
            g.fill(form);
            QHeaderView *h = form.SPropDBGrid->horizontalHeader();
            h->moveSection(h->visualIndex(C::ColName), 0);
            h->resizeSection(C::ColVid, 211);
            h->hideSection(C::ColMe);
            form.POsnKncDBGrid->horizontalHeader()->resizeSection(1, 97);
        }
        QVERIFY(QFile::exists(QDir(settings.path()).filePath(QStringLiteral("MPROP.GRD"))));
        QVERIFY(QFile::exists(QDir(settings.path()).filePath(QStringLiteral("MPROPDET.GRD"))));
        TSManyPrpForm again;
        QHeaderView *h = again.SPropDBGrid->horizontalHeader();
        QCOMPARE(h->visualIndex(C::ColName), 0);
        QCOMPARE(h->visualIndex(C::ColOrder), 1);
        QCOMPARE(h->sectionSize(C::ColVid), 211);
        QVERIFY(h->isSectionHidden(C::ColMe));
        QCOMPARE(again.POsnKncDBGrid->horizontalHeader()->sectionSize(1), 97);
        SettingsFolder = oldSettings;
    }
};

QTEST_MAIN(TestSManyPrpForm)
#include "test_smanyprpform.moc"
