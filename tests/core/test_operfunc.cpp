// The formula palette: its fixed tables, the parameter list with names from
// the catalogue, and the names a double click puts into the formula edit.

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include "common/ActiveWindow.h"

#include "DmFixture.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/OperFunc.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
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

    // Shown from its editor the palette takes the screen font, stands in the
    // middle of the screen and lays its headings and grids out for the font;
    // a later activation takes a changed screen font.
    void screenFontAndPlace()
    {
        const TFontRec saved = ScreenFont;
        ScreenFont = TFontRec();
        ScreenFont.Name = QApplication::font().family();
        ScreenFont.Size = 15;
        TOperFuncForm f;
        f.showPalette();
        QVERIFY(ShowActive(&f));
        QCOMPARE(f.font().pointSize(), 15);
        StringGrid *func = f.findChild<StringGrid *>(QStringLiteral("FuncGrid"));
        StringGrid *oper = f.findChild<StringGrid *>(QStringLiteral("OperGrid"));
        QCOMPARE(func->font().pointSize(), 15);
        QCOMPARE(f.ParamDBGrid->font().pointSize(), 15);
        const QRect screen = f.screen()->availableGeometry();
        QVERIFY2(qAbs(f.frameGeometry().center().x() - screen.center().x()) <= 1,
                 qPrintable(QString::number(f.frameGeometry().center().x())));
        QVERIFY(qAbs(f.frameGeometry().center().y() - screen.center().y()) <= 1);
        // Every text of the function grid fits its column in this font.
        const QFontMetrics fm(func->font());
        for (int c = 1; c < func->colCount(); ++c)
            if (c != 3)
                for (int r = 0; r < func->rowCount(); ++r)
                    QVERIFY(fm.horizontalAdvance(func->cell(c, r)) < func->colWidth(c));
        QCOMPARE(func->colWidth(3), 4 * func->colWidth(1));
        QCOMPARE(func->colWidth(0), 15);
        QCOMPARE(oper->colWidth(0), 15);
        const int c = std::max(f.ParamDBNavi->height(), f.LParam->sizeHint().height());
        QCOMPARE(f.ParamHead->height(), c + 10);
        QCOMPARE(f.FuncHead->height(), f.ParamHead->height());
        QCOMPARE(f.OperHead->height(), f.ParamHead->height());
        QCOMPARE(f.ParamDBNavi->x(), 0);
        QCOMPARE(f.LParam->x(), f.ParamDBNavi->geometry().right() + 1 + 10);
        QVERIFY(f.LParam->width() >= f.LParam->sizeHint().width());

        // Moved by the user, hidden, a new screen font, shown again: the
        // font changes and the place stays.
        f.hide();
        f.move(f.pos() + QPoint(-20, -10));
        const QPoint placed = f.pos();
        ScreenFont.Size = 11;
        f.showPalette();
        QVERIFY(ShowActive(&f));
        QCOMPARE(f.font().pointSize(), 11);
        QCOMPARE(f.pos(), placed);
        ScreenFont = saved;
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
        {
            // A double click on the parameter.
            QVERIFY(ShowActive(&f));
            QWidget *grid = f.ParamDBGrid->viewport();
            const QRect r = f.ParamDBGrid->visualRect(f.ParamDBGrid->currentIndex());
            QVERIFY(r.isValid());
            QTest::mouseClick(grid, Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(grid, Qt::LeftButton, {}, r.center());
        }
        QCOMPARE(formula.text(), QStringLiteral("2*(EXPЖМ)"));
        f.FuncGridDblClick(0); // the heading row
        QCOMPARE(formula.text(), QStringLiteral("2*(EXPЖМ)"));
    }
};

QTEST_MAIN(TestOperFunc)
#include "test_operfunc.moc"
