// The formula palette: its fixed tables, the parameter list with names from
// the catalogue, and the names a double click puts into the formula edit.

#include <QLineEdit>
#include <QTest>

#include "DmFixture.h"
#include "core/DMu.h"
#include "core/OperFunc.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/StringGrid.h"

class TestOperFunc : public QObject {
    Q_OBJECT
private slots:
    void tables()
    {
        TOperFuncForm f;
        QCOMPARE(f.windowTitle(), QStringLiteral("Параметри, операции, функции"));
        StringGrid *func = f.findChild<StringGrid *>(QStringLiteral("FuncGrid"));
        StringGrid *oper = f.findChild<StringGrid *>(QStringLiteral("OperGrid"));
        QVERIFY(func && oper);
        QCOMPARE(func->rowCount(), 12);
        QCOMPARE(func->colCount(), 4);
        QCOMPARE(oper->rowCount(), 6);
        QCOMPARE(oper->colCount(), 5);
        QCOMPARE(func->cell(1, 5), QStringLiteral("LOG"));
        QCOMPARE(func->cell(3, 6), QStringLiteral("UN(A)=1   при A>0,  UN(A)=0   при A<=0"));
        QCOMPARE(oper->cell(4, 5), QStringLiteral("Повдигане на степен (a на степен b)"));
        QCOMPARE(oper->cell(3, 1), QStringLiteral("3"));
        // closing only hides
        f.show();
        f.close();
        QVERIFY(!f.isVisible());
        f.showPalette();
        QVERIFY(f.isVisible());
        QCOMPARE(func->cell(1, 1), QStringLiteral("EXP"));
    }

    // A function's or a parameter's name goes into the formula edit at its
    // cursor; a parameter without a unit shows an empty unit.
    void insertsAtTheCursor()
    {
        DmFixture fx;
        const qint32 lw =
            fx.add(fx.dm().ParamTable,
                   {{"PARAM_OZN", "ЖМ"}, {"PARAM_NAME", "Жива маса"}, {"PARAM_ORDER", 1}});
        db::Table tdparam;
        tdparam.setTableDef(TOperFuncForm().paramTable().tableDef());
        tdparam.setSession(fx.dm().database());
        if (!tdparam.exists())
            tdparam.createTable();
        tdparam.open();
        tdparam.append();
        tdparam.field(QStringLiteral("DPARAM_ORDER")).setValue(1);
        tdparam.field(QStringLiteral("DPARAM_PCODE")).setValue(lw);
        tdparam.post();
        tdparam.close();

        TOperFuncForm f;
        db::Table &t = f.paramTable();
        QVERIFY(t.active());
        QCOMPARE(t.field(QStringLiteral("DPARAM_CalcNAME")).asString(),
                 QStringLiteral("Жива маса"));
        QCOMPARE(t.field(QStringLiteral("DPARAM_CalcDIM")).asString(), QString());

        QLineEdit formula;
        formula.setText(QStringLiteral("2*()"));
        formula.setCursorPosition(3);
        QVERIFY(!f.insertIntoFormula(QStringLiteral("X")));
        f.setTarget(&formula);
        f.FuncGridDblClick(1); // EXP
        QCOMPARE(formula.text(), QStringLiteral("2*(EXP)"));
        f.ParamDBGridDblClick();
        QCOMPARE(formula.text(), QStringLiteral("2*(EXPЖМ)"));
        f.FuncGridDblClick(0); // the heading row
        QCOMPARE(formula.text(), QStringLiteral("2*(EXPЖМ)"));
    }
};

QTEST_MAIN(TestOperFunc)
#include "test_operfunc.moc"
