// The nutritive-value window driven by object name: a value typed in the
// grid with its dependent confirmed in the update panel, the view switch, a
// measure change from the measure popup, the term editor's loop refusal, the
// copy and the local mode.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "common/DialogScript.h"
#include "ingredients/HrStFixture.h"
#include "ingredients/Hrstoin.h"

class TestHrStoinForm : public QObject {
    Q_OBJECT

    template <class T> static T *child(QWidget *w, const char *name)
    {
        T *c = w->findChild<T *>(QString::fromLatin1(name));
        if (!c)
            qWarning("no child %s", name);
        return c;
    }
    static int rowOf(THrStoinForm &form, qint32 code) { return form.Model().RowOf(code); }
    static void type(THrStoinForm &form, qint32 code, const QString &text)
    {
        auto *grid = child<QTableView>(&form, "PkztDBGrid");
        const QModelIndex i = grid->model()->index(rowOf(form, code), THrStGridModel::ColValue);
        grid->setCurrentIndex(i);
        grid->model()->setData(i, text);
    }
    static QString shown(THrStoinForm &form, qint32 code, int col = THrStGridModel::ColValue)
    {
        auto *grid = child<QTableView>(&form, "PkztDBGrid");
        return grid->model()->index(rowOf(form, code), col).data().toString();
    }

private slots:
    void valueEditWithDependentConfirmedAndSaved()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.term(f.barley, f.nitrogen, f.protein, 0.16);
        THrStoinForm form;
        form.SrvnCode = f.barley;
        form.show();
        QCOMPARE(child<QTableView>(&form, "PkztDBGrid")->model()->rowCount(), 5);
        QCOMPARE(shown(form, f.nitrogen, THrStGridModel::ColDpnd), QStringLiteral("0.16*СП"));
        QCOMPARE(shown(form, f.wlaga, THrStGridModel::ColDpnd), QStringLiteral("100-СВ"));
        type(form, f.protein, QStringLiteral("20"));
        auto *panel = child<QWidget>(&form, "UpdatePanel");
        QVERIFY(panel->isVisible());
        auto *update = child<QTableWidget>(&form, "UpdateGrid");
        QCOMPARE(update->rowCount(), 2);
        QCOMPARE(update->item(1, 4)->text(), QStringLiteral("3.200"));
        QVERIFY(!child<QTableView>(&form, "PkztDBGrid")->isEnabled());
        child<QPushButton>(&form, "UpdateSave")->click();
        QVERIFY(!panel->isVisible());
        QCOMPARE(shown(form, f.nitrogen), QStringLiteral("3.2"));
        child<QAction>(&form, "NSave")->trigger();
        QCOMPARE(f.stored(f.barley, f.protein).toDouble(), 20.0);
        QCOMPARE(f.stored(f.barley, f.nitrogen).toDouble(), 3.2);
        // Nothing left to save: "Изход" closes without a question.
        DialogScript script;
        child<QAction>(&form, "NExit")->trigger();
        QVERIFY(!form.isVisible());
        QVERIFY(form.SavedChanges);
    }

    void viewSwitchAndMeasurePopup()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.term(f.barley, f.nitrogen, f.protein, 0.16);
        THrStoinForm form;
        form.SrvnCode = f.barley;
        form.show();
        auto *view = child<QComboBox>(&form, "CSuhoAll");
        QCOMPARE(view->currentIndex(), 0);
        view->setCurrentIndex(1);
        QCOMPARE(shown(form, f.suho), QStringLiteral("100"));
        QCOMPARE(shown(form, f.protein), QStringLiteral("11.364"));
        // Per kg of dry matter the dry-matter cell takes no typing.
        auto *grid = child<QTableView>(&form, "PkztDBGrid");
        QVERIFY(!(grid->model()->flags(
                      grid->model()->index(rowOf(form, f.suho), THrStGridModel::ColValue)) &
                  Qt::ItemIsEditable));
        grid->setCurrentIndex(grid->model()->index(rowOf(form, f.protein), THrStGridModel::ColDim));
        child<QMenu>(&form, "PkztDim")->findChild<QAction *>(QStringLiteral("P_2"))->trigger();
        QCOMPARE(shown(form, f.protein, THrStGridModel::ColDim), QStringLiteral("g/kg"));
        QCOMPARE(shown(form, f.protein), QStringLiteral("113.64"));
        QCOMPARE(shown(form, f.nitrogen, THrStGridModel::ColDpnd), QStringLiteral("0.016*СП"));
        DialogScript script;
        script.no();
        form.close();
        QCOMPARE(script.texts(), QStringList{"Запис на направените промени?"});
        QVERIFY(!form.isVisible());
    }

    void termEditorRefusesALoop()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.term(f.barley, f.fat, f.protein, 0.5);
        THrStoinForm form;
        form.SrvnCode = f.barley;
        form.show();
        auto *grid = child<QTableView>(&form, "PkztDBGrid");
        grid->setCurrentIndex(
            grid->model()->index(rowOf(form, f.protein), THrStGridModel::ColName));
        child<QAction>(&form, "NAddDpnd")->trigger();
        QVERIFY(child<QWidget>(&form, "DpndPanel")->isVisible());
        QVERIFY(!child<QAction>(&form, "NExit")->isEnabled());
        auto *list = child<QTableWidget>(&form, "PListDBGrid");
        int fatRow = -1;
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->data(Qt::UserRole).toInt() == f.fat)
                fatRow = r;
        QVERIFY(fatRow >= 0);
        list->setCurrentCell(fatRow, 1);
        DialogScript script;
        script.ok();
        form.PListDBGridDblClick();
        QCOMPARE(script.texts(), QStringList{"ПРОТЕИН не може да зависи от МАЗНИНИ защото е "
                                             "налице обратната зависимост!"});
        QCOMPARE(child<QTableWidget>(&form, "DpndDBGrid")->rowCount(), 0);
        child<QPushButton>(&form, "BCancel")->click();
        QVERIFY(!child<QWidget>(&form, "DpndPanel")->isVisible());
        QVERIFY(child<QAction>(&form, "NExit")->isEnabled());
    }

    void copyShowsTheTargetWithTheCopiedValues()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.value(f.wheat, f.protein, 14.0, 1);
        THrStoinForm form;
        form.setWindowTitle(QStringLiteral("Хранителна стойност на ПШЕНИЦА"));
        form.SrvnCode = f.wheat;
        form.CopyFromCode = f.barley;
        form.show();
        QCOMPARE(shown(form, f.protein), QStringLiteral("10"));
        QCOMPARE(f.stored(f.wheat, f.protein).toDouble(), 10.0);
        DialogScript script;
        child<QAction>(&form, "NExit")->trigger();
        QVERIFY(!form.isVisible());
    }

    void failedCopyBlocksSaving()
    {
        HrStFixture f;
        f.asFed(f.wheat);
        THrStoinForm form;
        form.SrvnCode = f.wheat;
        form.CopyFromCode = 4711;
        DialogScript script;
        script.ok();
        form.show();
        QCOMPARE(script.texts(), QStringList{"Error ##1 in HrStoin"});
        QVERIFY(!child<QAction>(&form, "NSave")->isEnabled());
        QVERIFY(!child<QComboBox>(&form, "CSuhoAll")->isEnabled());
        form.close();
        QCOMPARE(f.stored(f.wheat, f.protein).toDouble(), 10.0);
    }

    void popupByRowAndColumn_data()
    {
        QTest::addColumn<bool>("moisture");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("dpnd");
        QTest::addColumn<bool>("otherDim");
        QTest::newRow("moisture row") << true << int(THrStGridModel::ColName) << false << false;
        QTest::newRow("value column") << false << int(THrStGridModel::ColValue) << false << true;
        QTest::newRow("name column") << false << int(THrStGridModel::ColName) << true << true;
    }
    void popupByRowAndColumn()
    {
        QFETCH(bool, moisture);
        QFETCH(int, column);
        QFETCH(bool, dpnd);
        QFETCH(bool, otherDim);
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinForm form;
        form.SrvnCode = f.barley;
        form.show();
        const int row = rowOf(form, moisture ? f.wlaga : f.protein);
        form.FullPopupPopup(row, column);
        QCOMPARE(child<QAction>(&form, "NAddDpnd")->isEnabled(), dpnd);
        QCOMPARE(child<QAction>(&form, "NOtherDim")->isEnabled(), otherDim);
        QCOMPARE(child<QAction>(&form, "NCode")->text(),
                 QStringLiteral("Код показател %1").arg(moisture ? f.wlaga : f.protein));
        QVERIFY(child<QAction>(&form, "NCut")->isEnabled());
        QVERIFY(!child<QAction>(&form, "NPaste")->isEnabled());
    }

    void compositeIngredientIsShownOnly()
    {
        HrStFixture f;
        const qint32 base = f.ingredient(QStringLiteral("Дажба"), 1);
        f.asFed(base);
        THrStoinForm form;
        form.SrvnCode = base;
        DialogScript script;
        script.ok();
        form.show();
        QCOMPARE(script.texts(), QStringList{"Суровина - основна дажба. \nХранителната стойност "
                                             "не се редактира директно."});
        auto *grid = child<QTableView>(&form, "PkztDBGrid");
        QVERIFY(!(grid->model()->flags(
                      grid->model()->index(rowOf(form, f.protein), THrStGridModel::ColValue)) &
                  Qt::ItemIsEditable));
        QVERIFY(!child<QMenu>(&form, "NDpnd")->menuAction()->isVisible());
    }

    void columnLayoutKeptBetweenShowings()
    {
        HrStFixture f;
        f.asFed(f.barley);
        const QString oldSettings = SettingsFolder;
        SettingsFolder = f.path(QString());
        {
            THrStoinForm form;
            form.SrvnCode = f.barley;
            form.show();
            child<QTableView>(&form, "PkztDBGrid")->setColumnWidth(THrStGridModel::ColName, 123);
        }
        QVERIFY(f.exists(QStringLiteral("HrSt.GRD")));
        THrStoinForm form;
        form.SrvnCode = f.barley;
        form.show();
        QCOMPARE(child<QTableView>(&form, "PkztDBGrid")->columnWidth(THrStGridModel::ColName), 123);
        SettingsFolder = oldSettings;
    }

    void localModeAcceptsWithoutWriting()
    {
        HrStFixture f;
        f.asFed(f.barley);
        THrStoinForm form;
        form.SrvnCode = f.barley;
        form.EditMode = 0;
        form.SetLocalRows(
            {{f.wlaga, 1, 1, 1, 12.0}, {f.suho, 2, 1, 1, 88.0}, {f.protein, 3, 2, 2, 100.0}}, 0);
        form.show();
        QVERIFY(!child<QMenu>(&form, "NDpnd")->menuAction()->isVisible());
        type(form, f.protein, QStringLiteral("120"));
        child<QAction>(&form, "NSave")->trigger();
        QCOMPARE(form.EditMode, 1);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(*form.Model().Row(rowOf(form, f.protein)).Value, 120.0);
        QCOMPARE(f.stored(f.barley, f.protein).toDouble(), 10.0);
    }
};

QTEST_MAIN(TestHrStoinForm)
#include "test_hrstoinform.moc"
