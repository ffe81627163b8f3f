/*
 * Compares the sizes that the fitting routines give to buttons, combos, check boxes, navigators
 * and string grids with sizes worked out from font metrics and the active style. Two bounds meet
 * in most of these checks: a fixed rule, such as text width plus a few pixels, and the room the
 * style itself asks for, with the larger one winning. WideMargins inflates the style's share so
 * that the second bound decides, and captionRoom measures what is left for the text afterwards.
 * CtrlHeightUnit is a global that the button, combo and check box tests set before fitting.
 */
#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QComboBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>

#include "core/DclDjb.h"
#include "core/DimGrid.h"
#include "core/GloUtil.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/StringGrid.h"

namespace {

// A style that wants wider margins around a caption than the rules give.
class WideMargins : public QProxyStyle {
public:
    // Fusion as the base keeps the remaining metrics the same on each platform.
    WideMargins() : QProxyStyle(QStringLiteral("Fusion")) {}
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        // The button margin and frame width widen push buttons, the indicator width widens check
        // boxes, and the focus margin widens the cells of item views.
        switch (metric) {
        case PM_ButtonMargin:
            return 40;
        case PM_DefaultFrameWidth:
            return 6;
        case PM_IndicatorWidth:
            return 60;
        case PM_FocusFrameHMargin:
            return 20;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

// The room the style leaves a push button's caption inside its frame.
int captionRoom(const QPushButton &b)
{
    // QPushButton's own initStyleOption is protected, so the option is filled by hand with what
    // the style needs.
    QStyleOptionButton opt;
    opt.initFrom(&b);
    opt.text = b.text();
    // A style may reserve space for the default indicator on such buttons; without the flag the
    // room could come out too large.
    if (b.autoDefault() || b.isDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    return b.style()->subElementRect(QStyle::SE_PushButtonContents, &opt, &b).width();
}

} // namespace

// Sizing controls and string grids from the font they are drawn with.
class TestGloUtil : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void navigatorWidthFollowsItsVisibleButtons()
    {
        DBNavigator nav;
        nav.resize(300, 25);
        // Hiding all buttons first makes the starting point independent of which ones a new
        // navigator shows.
        for (int b = 0; b < DBNavigator::ButtonCount; ++b)
            nav.setButtonVisible(DBNavigator::Button(b), false);
        FitNavigator(&nav);
        QCOMPARE(nav.width(), 300); // nothing visible: unchanged
        nav.setButtonVisible(DBNavigator::Edit, true);
        nav.setButtonVisible(DBNavigator::Post, true);
        nav.setButtonVisible(DBNavigator::Cancel, true);
        FitNavigator(&nav);
        // The width comes from the three visible buttons alone, so the earlier 300 shrinks to 79.
        QCOMPARE(nav.width(), 79);
    }

    void buttonsAndCombos()
    {
        CtrlHeightUnit = 20;
        const QFontMetrics fm(QFont(QStringLiteral("DejaVu Sans"), 10));
        // The ampersand marks the shortcut letter and is not drawn, so the expected widths measure
        // the caption without it.
        QPushButton button(QStringLiteral("&Запис"));
        FitButton(&button, fm);
        QCOMPARE(button.width(), fm.horizontalAdvance(QStringLiteral("Запис")) + 10);
        QCOMPARE(button.height(), fm.height() + 12);
        FitBitBtn(&button, fm);
        // FitBitBtn allows 15 pixels beside the text where FitButton allows 10.
        QCOMPARE(button.width(), fm.horizontalAdvance(QStringLiteral("Запис")) + 15);
        int w = 0, h = 0;
        // Measuring leaves the button as it is: the width equals the fitted one, but the height
        // reported is 2 less than FitBitBtn set.
        MeasureBitBtn(&button, fm, w, h);
        QCOMPARE(w, button.width());
        QCOMPARE(h, button.height() - 2);

        // Few items: the combo takes six layout units.
        QComboBox combo;
        combo.addItems({QStringLiteral("a"), QStringLiteral("bb")});
        FitComboBox(&combo, fm, 0);
        // With a unit of 20 the combo wants 120, but its maximum is 60 plus the widest item. Items
        // narrower than 60 pixels therefore hold it at the maximum.
        QCOMPARE(combo.width(), qMin(6 * CtrlHeightUnit, combo.maximumWidth()));
        QCOMPARE(combo.maximumWidth(),
                 3 * CtrlHeightUnit + fm.horizontalAdvance(QStringLiteral("bb")));
        QCOMPARE(combo.height(), qMax(fm.height() + 5, 20));
    }

    // The rules' sizes, never less than what the button's style needs: a
    // style with wide margins, or a button whose font is wider than the
    // canvas measured, keeps its caption whole.
    void buttonsNeverCutTheirCaptions_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<bool>("wideStyle");
        QTest::addColumn<int>("buttonPoints");
        // Each routine gets two rows that isolate one cause: a wide style with matching 10 point
        // fonts, or a 16 point button measured on the 10 point canvas.
        for (const char *r : {"FitButton", "FitBitBtn", "FitSpeedButton", "MeasureBitBtn"}) {
            QTest::addRow("%s, wide margins", r) << QString::fromLatin1(r) << true << 10;
            QTest::addRow("%s, wider font", r) << QString::fromLatin1(r) << false << 16;
        }
    }
    void buttonsNeverCutTheirCaptions()
    {
        QFETCH(QString, routine);
        QFETCH(bool, wideStyle);
        QFETCH(int, buttonPoints);
        CtrlHeightUnit = 20;
        const QFontMetrics canvas(QFont(QStringLiteral("DejaVu Sans"), 10));
        WideMargins style;
        QPushButton button(QStringLiteral("Запис като подразбиращи се"));
        button.setFont(QFont(QStringLiteral("DejaVu Sans"), buttonPoints));
        if (wideStyle)
            button.setStyle(&style);
        const QFontMetrics own(button.font());
        // Measured in the button's own font, since that is what gets drawn; the canvas figure
        // would be too small in the 16 point rows.
        const int text = own.horizontalAdvance(button.text());
        // This routine only reports a size, so the test applies it and the checks below serve all
        // four routines alike.
        if (routine == QLatin1String("MeasureBitBtn")) {
            int w = 0, h = 0;
            MeasureBitBtn(&button, canvas, w, h);
            button.setFixedSize(w, h);
        } else if (routine == QLatin1String("FitButton")) {
            FitButton(&button, canvas);
        } else if (routine == QLatin1String("FitBitBtn")) {
            FitBitBtn(&button, canvas);
        } else {
            FitSpeedButton(&button, canvas);
        }
        QVERIFY2(captionRoom(button) >= text,
                 qPrintable(QStringLiteral("%1 < %2").arg(captionRoom(button)).arg(text)));
        QVERIFY(button.height() >= own.height());
        // no more than the style needs: its margins around the caption
        QStyleOptionButton opt;
        opt.initFrom(&button);
        // The need is asked of the style with the button's own text size. Requiring equality also
        // catches a button made too wide, and means the fixed rule must not exceed the style's
        // need in these rows.
        const int need =
            button.style()
                ->sizeFromContents(QStyle::CT_PushButton, &opt,
                                   own.size(Qt::TextShowMnemonic, button.text()), &button)
                .width();
        QCOMPARE(button.width(), need);
    }

    void checkBoxNeverCutsItsCaption()
    {
        CtrlHeightUnit = 20;
        const QFontMetrics canvas(QFont(QStringLiteral("DejaVu Sans"), 10));
        QCheckBox box(QStringLiteral("Балансиране по МЕ"));
        box.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        FitCheckBox(&box, canvas);
        // Box and canvas share one font here, so the larger of text plus 30 and the size hint
        // decides.
        QCOMPARE(box.width(),
                 qMax(canvas.horizontalAdvance(box.text()) + 30, box.sizeHint().width()));
        WideMargins style;
        box.setStyle(&style);
        FitCheckBox(&box, canvas);
        QVERIFY(box.width() >= box.sizeHint().width());
        // The strict comparison shows that the style's hint won, not the fixed rule.
        QVERIFY(box.width() > canvas.horizontalAdvance(box.text()) + 30);
    }

    // The rule's widths and heights, never less than the cells need as the
    // grid draws them: with a style whose item margins are wider than the
    // rule's "н", or a font whose "н" is narrow, no text is cut.
    void stringGridFitsItsTexts_data()
    {
        QTest::addColumn<bool>("wideStyle");
        QTest::newRow("the grid's own style") << false;
        QTest::newRow("a style with wide item margins") << true;
    }
    void stringGridFitsItsTexts()
    {
        QFETCH(bool, wideStyle);
        WideMargins style;
        StringGrid grid;
        if (wideStyle)
            grid.setStyle(&style);
        grid.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        grid.setColCount(3);
        grid.setRowCount(3);
        grid.setCell(0, 0, QStringLiteral("Показател"));
        grid.setCell(1, 0, QStringLiteral("x"));
        // Column 1 holds a short title and a longer value, so its width must come from the widest
        // cell, and column 2 is left empty.
        grid.setCell(1, 2, QStringLiteral("1234.5678"));
        int tw = 0, th = 0;
        FitStringGrid(&grid, tw, th);
        const QFontMetrics fm(grid.font());
        const int en = fm.horizontalAdvance(QChar(0x043D));
        // each cell as the grid's delegate draws it
        auto drawn = [&grid](int col, int row) {
            QStyleOptionViewItem option;
            option.initFrom(&grid);
            option.widget = &grid;
            const QModelIndex i = grid.model()->index(row, col);
            // the cell inside the grid line
            return grid.itemDelegateForIndex(i)->sizeHint(option, i) + QSize(1, 0);
        };
        // The rule adds half the font height, but at most 5 pixels: a height of 16 gives 21, a
        // height of 8 gives 12. The delegate's height wins if larger.
        const int rowH =
            qMax(fm.height() + qMin(5, qRound(fm.height() * 0.5)), drawn(0, 0).height());
        QCOMPARE(grid.defaultRowHeight(), rowH);
        QCOMPARE(grid.rowHeight(1), rowH);
        QCOMPARE(grid.colWidth(0), qMax(fm.horizontalAdvance(QStringLiteral("Показател")) + 1 + en,
                                        drawn(0, 0).width()));
        QCOMPARE(grid.colWidth(1), qMax(fm.horizontalAdvance(QStringLiteral("1234.5678")) + 1 + en,
                                        drawn(1, 2).width()));
        for (const auto &[col, row] : {std::pair{0, 0}, {1, 0}, {1, 2}})
            QVERIFY2(grid.colWidth(col) >= drawn(col, row).width(),
                     qPrintable(grid.cell(col, row)));
        // With wide margins the delegate must beat the rule; equality would mean the style was
        // ignored.
        if (wideStyle)
            QVERIFY(grid.colWidth(0) > fm.horizontalAdvance(QStringLiteral("Показател")) + 1 + en);
        // An empty column: a blank plus "н".
        QCOMPARE(grid.colWidth(2), fm.horizontalAdvance(QLatin1Char(' ')) + en);
        // The closing 3 is one grid line for each of the three columns.
        QCOMPARE(tw, 1 + 5 + grid.colWidth(0) + grid.colWidth(1) + grid.colWidth(2) + 3);
        // Each of the three rows takes its height and one line: a row height of 21 gives 1 + 3 *
        // 22 = 67.
        QCOMPARE(th, 1 + 3 * (rowH + 1));
    }
};

QTEST_MAIN(TestGloUtil)
#include "test_gloutil.moc"
