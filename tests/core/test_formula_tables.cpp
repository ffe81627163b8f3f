/*
 * Runs the formula routines against a temporary database that is built once and shared by the
 * tests. Setup creates the file, opens a session, attaches a data module to it and publishes that
 * module through the global DM, which the routines under test reach without being passed it. The
 * seeded units, parameters and indicators are referred to by codes that follow insertion order, so
 * reordering the addRow calls changes the expected results. Tables are opened just around their
 * use, and a test that needs other rows adds them itself.
 */
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "core/DMu.h"
#include "core/IZP.h"
#include "core/RclcHrSt.h"
#include "core/RealUtil.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/StringGrid.h"

// The formula parameters and the dependency values as the data module's
// tables give them.
class TestFormulaTables : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<db::Session> m_session;
    std::unique_ptr<TDM> m_dm;

    // The table must already be open. Fields that are not listed get no value, which is how a
    // parameter without a unit is made.
    static void addRow(db::Table &t, const QList<std::pair<QString, QVariant>> &values)
    {
        t.append();
        for (const auto &[name, value] : values)
            t.field(name).setValue(value);
        t.post();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString file = m_dir.filePath(QStringLiteral("deved.sqlite"));
        CreateDatabase(file);
        m_session = db::Session::open(file);
        m_dm = std::make_unique<TDM>();
        // DM is a plain pointer, while m_dm keeps ownership.
        DM = m_dm.get();
        m_dm->setDatabase(m_session);

        db::Table &units = m_dm->PardimTable;
        units.open();
        // The first unit gets code 1 and the second code 2; PARAM_DIM below refers to these codes.
        addRow(units, {{"PARDIM_NAME", "кг"}});
        addRow(units, {{"PARDIM_NAME", "л"}});
        units.close();
        db::Table &params = m_dm->ParamTable;
        params.open();
        addRow(params, {{"PARAM_ORDER", 1},
                        {"PARAM_NAME", "ЖИВА МАСА"},
                        {"PARAM_OZN", "Жм"},
                        {"PARAM_DIM", 1}});
        addRow(params, {{"PARAM_ORDER", 2},
                        {"PARAM_NAME", "Млечност"},
                        {"PARAM_OZN", "mlk"},
                        {"PARAM_DIM", 2}});
        addRow(params, {{"PARAM_ORDER", 3}, {"PARAM_NAME", "Възраст"}, {"PARAM_OZN", "age"}});
        // Only units 1 and 2 exist, so 99 stands for a reference to a missing unit.
        addRow(params, {{"PARAM_ORDER", 4},
                        {"PARAM_NAME", "Без мярка"},
                        {"PARAM_OZN", "x"},
                        {"PARAM_DIM", 99}});
        params.close();
        db::Table &pokaz = m_dm->PokazTable;
        pokaz.open();
        for (int i = 1; i <= 3; ++i)
            addRow(pokaz, {{"PKZT_ORDER", i},
                           {"PKZT_NAME", QStringLiteral("Показател %1").arg(i)},
                           {"PKZT_OZN", QStringLiteral("P%1").arg(i)}});
        pokaz.close();
    }

    void cleanupTestCase()
    {
        // The module goes before the session its tables use, and the current session is cleared
        // before the last reference here is dropped.
        m_dm.reset();
        db::Session::setCurrent(nullptr);
        m_session.reset();
    }

    // The separator is a global, and expected texts such as "12,5" and "6,0" need the comma.
    void init() { LocaleDecimalSeparator = u','; }

    void parametersComeFromTheParameterTable()
    {
        // The list is global too; without clearing it, earlier entries would spoil the count of 4.
        FormulaParams.clear();
        BuildFormulaParams();
        QCOMPARE(FormulaParams.size(), 4);
        // The key is the sign in capitals, so "Жм" is listed as "ЖМ" and a formula may use either
        // case.
        QCOMPARE(FormulaParams.at(0).first, QStringLiteral("ЖМ"));
        QCOMPARE(FormulaParams.at(0).second.Code, 1);
        QCOMPARE(FormulaParams.at(0).second.DimName, QStringLiteral("кг"));
        QCOMPARE(FormulaParams.at(1).first, QStringLiteral("MLK"));
        QCOMPARE(FormulaParams.at(1).second.DimName, QStringLiteral("л"));
        QCOMPARE(FormulaParams.at(2).second.DimName, QString()); // no unit
        QCOMPARE(FormulaParams.at(3).second.DimName, QString()); // unit missing

        // A formula over the table's parameters reads and converts.
        TItemArray items;
        QString error;
        RightSyntax(QStringLiteral("жм*0,1+Mlk"), items, error, 255);
        QCOMPARE(error, QString());
        QString stored, display;
        QVERIFY(SaveConvert(QStringLiteral("жм*0,1+Mlk"), FormulaParams, stored));
        // Each sign is stored as its code between # and $: "жм" has code 1 and "Mlk" code 2, while
        // the constant 0,1 stays as typed.
        QCOMPARE(stored, QStringLiteral("#1$*0,1+#2$"));
        QVERIFY(LoadConvert(stored, FormulaParams, display));
        // Signs come back with one capital followed by small letters, whatever was typed or
        // entered: the table holds "mlk", the display gives "Mlk".
        QCOMPARE(display, QStringLiteral("Жм*0,1+Mlk"));
    }

    void storedValuesComeFromATable()
    {
        db::Table &hrst = m_dm->HrStTable;
        hrst.open();
        addRow(hrst, {{"HRST_SRVN", 5}, {"HRST_PKZT", 1}, {"HRST_STOIN", 12.5}});
        addRow(hrst, {{"HRST_SRVN", 5}, {"HRST_PKZT", 2}, {"HRST_STOIN", QVariant()}});
        // No node is added for indicator 77, so loading has to pass over this row.
        addRow(hrst, {{"HRST_SRVN", 5}, {"HRST_PKZT", 77}, {"HRST_STOIN", 1.0}});
        TOrderDpnd g;
        TDpnd *one = g.Add(QStringLiteral("1"));
        TDpnd *two = g.Add(QStringLiteral("2"));
        // A null in the table must clear an earlier value; with "old" in place, a skipped row
        // would show.
        two->Stored = QStringLiteral("old");
        g.LoadStoredValues(hrst, QStringLiteral("HRST_PKZT"), QStringLiteral("HRST_STOIN"));
        hrst.close();
        QCOMPARE(one->Stored, QStringLiteral("12,5"));
        QCOMPARE(two->Stored, QString());
        double v = 0.0;
        bool has = false;
        DpndValue(one, v, has);
        QVERIFY(has);
        QCOMPARE(v, 12.5);
    }

    void updateGridNamesTheIndicators()
    {
        db::Table &pokaz = m_dm->PokazTable;
        pokaz.open();
        // FillUpdateGrid looks up names in this same table, so the cursor is parked on the last
        // row to show whether it is put back.
        pokaz.last();
        const int current = pokaz.field(QStringLiteral("PKZT_CODE ID")).asInteger();

        TOrderDpnd g;
        TDpnd *a = g.Add(QStringLiteral("1"));
        TDpnd *b = g.Add(QStringLiteral("2"));
        b->Add(QStringLiteral("1"), 0.5);
        a->Prec = b->Prec = 1;
        b->Stored = QStringLiteral("5,0");
        // Indicator 1 rises from 10 to 12 and indicator 2 depends on it by 0.5, so 5,0 grows by 2
        // * 0.5 to 6,0.
        QVERIFY(g.RecalcDependents(QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("12"),
                                   false));
        StringGrid grid;
        g.FillUpdateGrid(QStringLiteral("1"), false, grid);
        QCOMPARE(grid.rowCount(), 3);
        // The changed indicator sits in the second fixed row, and its single dependent follows in
        // row 2.
        QCOMPARE(grid.fixedRows(), 2);
        QCOMPARE(grid.cell(0, 1), QStringLiteral("Показател 1"));
        QCOMPARE(grid.cell(1, 2), QStringLiteral("P2"));
        QCOMPARE(grid.cell(3, 2), QStringLiteral("6,0"));
        QCOMPARE(pokaz.field(QStringLiteral("PKZT_CODE ID")).asInteger(), current);
        pokaz.close();

        // With the catalogue closed it is opened for the names and closed again.
        g.FillUpdateGrid(QStringLiteral("1"), true, grid);
        QCOMPARE(grid.cell(0, 2), QStringLiteral("Показател 2"));
        QVERIFY(!pokaz.active());
    }
};

QTEST_MAIN(TestFormulaTables)
#include "test_formula_tables.moc"
