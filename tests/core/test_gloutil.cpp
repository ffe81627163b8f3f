#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "core/DclDjb.h"
#include "core/DimGrid.h"
#include "core/GloUtil.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/StringGrid.h"

// Sizing controls and string grids from the font they are drawn with.
class TestGloUtil : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void navigatorWidthFollowsItsVisibleButtons()
    {
        DBNavigator nav;
        nav.resize(300, 25);
        for (int b = 0; b < DBNavigator::ButtonCount; ++b)
            nav.setButtonVisible(DBNavigator::Button(b), false);
        FitNavigator(&nav);
        QCOMPARE(nav.width(), 300); // nothing visible: unchanged
        nav.setButtonVisible(DBNavigator::Edit, true);
        nav.setButtonVisible(DBNavigator::Post, true);
        nav.setButtonVisible(DBNavigator::Cancel, true);
        FitNavigator(&nav);
        QCOMPARE(nav.width(), 79);
    }

    void buttonsAndCombos()
    {
        CtrlHeightUnit = 20;
        const QFontMetrics fm(QFont(QStringLiteral("DejaVu Sans"), 10));
        QPushButton button(QStringLiteral("&Запис"));
        FitButton(&button, fm);
        QCOMPARE(button.width(), fm.horizontalAdvance(QStringLiteral("Запис")) + 10);
        QCOMPARE(button.height(), fm.height() + 12);
        FitBitBtn(&button, fm);
        QCOMPARE(button.width(), fm.horizontalAdvance(QStringLiteral("Запис")) + 15);
        int w = 0, h = 0;
        MeasureBitBtn(&button, fm, w, h);
        QCOMPARE(w, button.width());
        QCOMPARE(h, button.height() - 2);

        // Few items: the combo takes six layout units.
        QComboBox combo;
        combo.addItems({QStringLiteral("a"), QStringLiteral("bb")});
        FitComboBox(&combo, fm, 0);
        QCOMPARE(combo.width(), qMin(6 * CtrlHeightUnit, combo.maximumWidth()));
        QCOMPARE(combo.maximumWidth(),
                 3 * CtrlHeightUnit + fm.horizontalAdvance(QStringLiteral("bb")));
        QCOMPARE(combo.height(), qMax(fm.height() + 5, 20));
    }

    void stringGridFitsItsTexts()
    {
        StringGrid grid;
        grid.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        grid.setColCount(3);
        grid.setRowCount(3);
        grid.setCell(0, 0, QStringLiteral("Показател"));
        grid.setCell(1, 0, QStringLiteral("x"));
        grid.setCell(1, 2, QStringLiteral("1234.5678"));
        int tw = 0, th = 0;
        FitStringGrid(&grid, tw, th);
        const QFontMetrics fm(grid.font());
        const int en = fm.horizontalAdvance(QChar(0x043D));
        const int rowH = fm.height() + qMin(5, qRound(fm.height() * 0.5));
        QCOMPARE(grid.defaultRowHeight(), rowH);
        QCOMPARE(grid.rowHeight(1), rowH);
        QCOMPARE(grid.colWidth(0), fm.horizontalAdvance(QStringLiteral("Показател")) + 1 + en);
        QCOMPARE(grid.colWidth(1), fm.horizontalAdvance(QStringLiteral("1234.5678")) + 1 + en);
        // An empty column: a blank plus "н".
        QCOMPARE(grid.colWidth(2), fm.horizontalAdvance(QLatin1Char(' ')) + en);
        QCOMPARE(tw, 1 + 5 + grid.colWidth(0) + grid.colWidth(1) + grid.colWidth(2) + 3);
        QCOMPARE(th, 1 + 3 * (rowH + 1));
    }
};

QTEST_MAIN(TestGloUtil)
#include "test_gloutil.moc"
