// The ration chooser on its own: the sort by a title click, the linked
// ingredient in the popup, an empty list, and the ingredient table given back
// as it was.

#include <QAction>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/UserCommands.h"
#include "core/DmFixture.h"
#include "platform/db/DbError.h"
#include "platform/ui/DBGrid.h"
#include "ration/RcpChois.h"

// Exercises the chooser form directly over header tables in a fixture's database, without the main
// window. For the base rations, fill stores two of one category, one of them linked to an
// ingredient, and openHeader filters and opens their table; the form then gets its list kind and
// that table before it is used. The tests click titles, open the popup, delete rows and close the
// form, and read the outcome from the tables' index, filter and count and from the form's list of
// deleted ingredients.
class TestRcpChois : public QObject {
    Q_OBJECT

    static void fill(DmFixture &f)
    {
        f.session().execute(QStringLiteral(
            "INSERT INTO DSrvn (SRVN_CODE, SRVN_NAME, SRVN_OWNER) VALUES (7, 'Смеска', 0), "
            "(8, 'Ечемик', 0)"));
        // Name order and date order are opposite: Б is from January and А from February, so a sort
        // by name visibly changes the first row. Only ration 1 has an ingredient.
        f.session().execute(QStringLiteral(
            "INSERT INTO DAllOsn (ALLOSN_CODE, ALLOSN_ANMCODE, ALLOSN_NAME, ALLOSN_DATE, "
            "ALLOSN_SRVN) VALUES (1, 2, 'Б', '2026-01-01', 7), (2, 2, 'А', '2026-02-01', NULL)"));
    }
    static void openHeader(db::Table &t)
    {
        t.setFilter(QStringLiteral("ALLOSN_ANMCODE='2'"));
        t.setFiltered(true);
        t.open();
    }

    QTemporaryDir m_settings;
    QString m_oldSettings;

private slots:
    void init()
    {
        m_oldSettings = SettingsFolder;
        SettingsFolder = m_settings.path();
    }
    void cleanup() { SettingsFolder = m_oldSettings; }
    void titleClickSorts()
    {
        DmFixture f;
        fill(f);
        db::Table &t = f.dm().AllOsnTable;
        openHeader(t);
        TRcChoiseForm form;
        form.ListKind = 1;
        form.setHeaderTable(&t);
        form.AllRcpDBGridTitleClick(1); // "Име"
        // The category field leads the index, then comes the clicked column, then the other one to
        // break ties.
        QCOMPARE(t.indexFieldNames(), QStringLiteral("ALLOSN_ANMCODE;ALLOSN_NAME;ALLOSN_DATE"));
        t.first();
        QCOMPARE(t.field(QStringLiteral("ALLOSN_NAME")).asString(), QStringLiteral("А"));
        // A second click on the same title leaves the same index fields in the same order.
        for (int i = 0; i < 2; ++i)
            form.AllRcpDBGridTitleClick(0); // "Дата", twice
        QCOMPARE(t.indexFieldNames(), QStringLiteral("ALLOSN_ANMCODE;ALLOSN_DATE;ALLOSN_NAME"));
    }

    void popupShowsTheLinkedIngredient()
    {
        DmFixture f;
        fill(f);
        db::Table &t = f.dm().AllOsnTable;
        openHeader(t);
        TRcChoiseForm form;
        form.ListKind = 1;
        form.setHeaderTable(&t);
        t.locate(QStringLiteral("ALLOSN_CODE"), 1);
        form.ChoisePopupPopup();
        QVERIFY(form.PVid->isVisible());
        QCOMPARE(form.PVid->text(), QStringLiteral("Суровина-основна дажба: Смеска; код: 7"));
        // Ration 2 has NULL as its ingredient, so the item must hide again on the same form.
        t.locate(QStringLiteral("ALLOSN_CODE"), 2);
        form.ChoisePopupPopup();
        QVERIFY(!form.PVid->isVisible());
    }

    void emptyListLeavesNewAndCancel()
    {
        DmFixture f;
        db::Table &t = f.dm().AllRcpTable;
        t.open();
        TRcChoiseForm form;
        form.setHeaderTable(&t);
        QVERIFY(ShowActive(&form));
        QVERIFY(!form.BIzbor->isEnabled());
        QVERIFY(form.BNew->isEnabled());
        QVERIFY(form.BOtkaz->isEnabled());
        // A double click on the empty grid chooses nothing.
        QWidget *grid = form.AllRcpDBGrid->viewport();
        // A real double click starts with a single one; both must leave the form open, as there is
        // no row to choose.
        QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseDClick(grid, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(form.isVisible());
        form.hide();
    }

    void ingredientTableGivenBack()
    {
        DmFixture f;
        fill(f);
        db::Table &srvn = f.dm().SrvnTable;
        srvn.setFilter(QStringLiteral("SRVN_OWNER='0'"));
        srvn.setFiltered(true);
        srvn.open();
        // Code 8 is not the first row, so the last check proves that the position was restored and
        // not merely reset.
        srvn.locate(QStringLiteral("SRVN_CODE"), 8);
        {
            // The form takes the filter off the ingredient table when it is built. The block ends
            // the form before the checks, by which time filter and current row must be back.
            TRcChoiseForm form;
            QVERIFY(!srvn.filtered());
            form.done(QDialog::Rejected);
        }
        QVERIFY(srvn.filtered());
        QCOMPARE(srvn.filter(), QStringLiteral("SRVN_OWNER='0'"));
        QCOMPARE(srvn.field(QStringLiteral("SRVN_CODE")).asInteger(), 8);
    }

    void deleteAsksByKind_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("deleted");
        QTest::newRow("linked") << 1
                                << "Заедно с основната дажба ще се изтрие\nсъответстващата й "
                                   "суровина.\n\nИзтриване на основната дажба?"
                                << QStringList{"7"};
        QTest::newRow("not linked") << 2 << "Изтриване на основната дажба?" << QStringList();
    }
    void deleteAsksByKind()
    {
        QFETCH(int, code);
        QFETCH(QString, question);
        QFETCH(QStringList, deleted);
        DmFixture f;
        fill(f);
        db::Table &t = f.dm().AllOsnTable;
        openHeader(t);
        TRcChoiseForm form;
        form.ListKind = 1;
        form.setHeaderTable(&t);
        QVERIFY(ShowActive(&form));
        t.locate(QStringLiteral("ALLOSN_CODE"), code);
        DialogScript script;
        // No comes first and both rows must remain; the same command answered with Yes then
        // removes just one.
        script.no();
        QVERIFY(ChooseContextItemAtCurrent(form.AllRcpDBGrid, QStringLiteral("NDel")));
        QCOMPARE(script.texts(), QStringList{question});
        QCOMPARE(t.recordCount(), 2);
        script.yes();
        QVERIFY(ChooseContextItemAtCurrent(form.AllRcpDBGrid, QStringLiteral("NDel")));
        script.texts();
        QCOMPARE(t.recordCount(), 1);
        // A code is listed only when a linked ingredient went with the ration: "7" in the first
        // case, nothing in the second.
        QCOMPARE(form.DeletedSrvnCodes, deleted);
    }

    // "Изтриване" that the database refuses: the command guard shows why,
    // the ration and its ingredient stay listed.
    void refusedDeleteIsShownAndTheRowStays()
    {
        DmFixture f;
        fill(f);
        db::Table &t = f.dm().AllOsnTable;
        openHeader(t);
        TRcChoiseForm form;
        form.ListKind = 1;
        form.setHeaderTable(&t);
        t.locate(QStringLiteral("ALLOSN_CODE"), 1);
        // The hook throws in place of a full database. Yes answers the question and OK the error
        // message, hence the two texts.
        t.beforeDelete = [](db::Table &) {
            throw db::DbError(QStringLiteral("database or disk is full"));
        };
        DialogScript script;
        script.yes().ok();
        form.NDel->trigger();
        t.beforeDelete = nullptr;
        const QStringList texts = script.texts();
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts.last().startsWith(QLatin1String("Error in NDelClick")),
                 qPrintable(texts.last()));
        QCOMPARE(t.recordCount(), 2);
        // A code listed here would report an ingredient as deleted although its ration is still
        // there.
        QVERIFY(form.DeletedSrvnCodes.isEmpty());
        QVERIFY(form.NDel->isEnabled());
    }
};

QTEST_MAIN(TestRcpChois)
#include "test_rcpchois.moc"
