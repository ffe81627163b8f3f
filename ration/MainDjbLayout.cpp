// Layout of the ration view from the sizes of the screen font, so that
// captions, buttons and navigators fit whatever font the user chose.

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>

#include "core/DclDjb.h"
#include "core/GloUtil.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Dialogs.h"
#include "ration/MainDjb.h"
#include "ration/RationSession.h"

namespace {

// Sizes and places the controls of the ration view from the metrics of the form's font, mostly by
// explicit moves and fixed sizes. UpdateDjbLayout starts a pass and runs ResizingDjbForm and
// ResizeOtherCatPanel for the parts on show. ResizingDjbForm goes strip by strip, fitting sizes
// before placing neighbours, and later steps reuse positions and heights set by earlier ones, so
// the order of its steps matters. It leaves the formula line, the totals line and the width of the
// indicator list to small methods that read the geometry it has just set. SplitRationView divides
// BottomSplitter from the resulting panel heights, so it needs that pass to have run first.
constexpr int kBevel = 1;

// Gives the first pixel row below the widget, one more than QRect::bottom() would, so a gap added
// to it is exactly that many pixels.
int bottomOf(const QWidget *w)
{
    return w->y() + w->height();
}
int rightOf(const QWidget *w)
{
    return w->x() + w->width();
}

// Places a control centred in a height h from the offset t.
void centre(QWidget *w, int t, int h)
{
    // Only y changes, so x can be set before or after. With t = 10, h = 30 and a control 25 high,
    // y becomes 10 + qRound(2.5) = 13. The height must be final before this call.
    w->move(w->x(), t + qRound((h - w->height()) / 2.0));
}

void fitLabel(QLabel *l)
{
    l->adjustSize();
}

void fitNavigator(DBNavigator *n, const QFontMetrics &fm)
{
    n->setFixedHeight(TextHeightAg(fm) + 9);
    FitNavigator(n);
}

} // namespace

void TDAJBIFORM::UpdateDjbLayout()
{
    if (rationViewShown())
        ResizingDjbForm();
    if (OtherCatPanel->isVisible())
        ResizeOtherCatPanel();
}

void TDAJBIFORM::ResizingDjbForm()
{
    // Shared by all instances and kept between calls. Setting sizes below can send resize events,
    // and a nested call arriving that way returns at once instead of starting the pass again.
    static bool busy = false;
    if (busy)
        return;
    busy = true;
    try {
        const QFontMetrics fm(font());
        const int ag = TextHeightAg(fm);
        // 1
        for (DBNavigator *n :
             {SrvnDBNavi, DpndDBNavi, PkztDBNavi, AllPkztDBNavi, LioDBNavi, RestrDBNavi})
            fitNavigator(n, fm);
        fitNavigator(ParamDBNavi, fm);
        // 2 parameter caption strip
        fitLabel(LParamDjb);
        {
            // The taller of caption and navigator sets the row height, and both are centred in it
            // from offset 10. The panel adds 10 above, 10 below and the bevel twice: a row of 25
            // gives 2 + 25 + 20 = 47.
            const int h = std::max(LParamDjb->height(), ParamDBNavi->height());
            LParamDjb->move(10, 0);
            centre(LParamDjb, 10, h);
            ParamDBNavi->move(rightOf(LParamDjb) + 15, 0);
            centre(ParamDBNavi, 10, h);
            ParDjbPanel->setFixedHeight(2 * kBevel + h + 20);
        }
        // 3 cut button
        {
            QFont bold = font();
            bold.setBold(true);
            CutSpeedButton->setFont(bold);
            // Measured with the bold font just set, because bold text is usually wider than the
            // form's normal font.
            FitSpeedButton(CutSpeedButton, QFontMetrics(bold));
            CutPanel->setFixedHeight(CutSpeedButton->height() + 16);
            CutSpeedButton->move(10, 8);
        }
        // 4 parameter buttons
        {
            FitBitBtn(BParamYes, fm);
            FitButton(BDBEdit, fm);
            // Both buttons get the taller height before they are stacked, since BDBEdit's position
            // and the panel's height are derived from the bottom edge of the button above.
            const int h = std::max(BParamYes->height(), BDBEdit->height());
            BParamYes->setFixedHeight(h);
            BDBEdit->setFixedHeight(h);
            BParamYes->move(10, 8);
            BDBEdit->move(10, bottomOf(BParamYes) + 8);
            NaviPanel->setFixedHeight(bottomOf(BDBEdit) + 8);
            // The panel must hold the widest of the three buttons with a margin of 10 on each
            // side. CutSpeedButton counts too, which is why step 3 has to come first.
            const int w = std::max(2 * 10 + CutSpeedButton->width(),
                                   2 * 10 + std::max(BParamYes->width(), BDBEdit->width()));
            ParamPanel->setMinimumWidth(w);
        }
        // 5 dependency caption buttons
        {
            FitBitBtn(BSave, fm);
            FitBitBtn(BCancel, fm);
            const int h = std::max(BSave->height(), BCancel->height());
            BSave->setFixedHeight(h);
            BCancel->setFixedHeight(h);
            // This height stands when the caption shares the row with the buttons; step 13
            // replaces it only when the caption gets a line of its own.
            CapDpndPanel->setFixedHeight(std::max(h, ag) + 16);
        }
        // 6 chooser caption of the dependency editor
        fitLabel(LIOPkzt);
        // Height and caption position are copied from the parameter strip of step 2, so the two
        // strips match and need no centring of their own.
        CapOprPanel->setFixedHeight(ParDjbPanel->height());
        LIOPkzt->move(LParamDjb->pos());
        LioDBNavi->move(rightOf(LIOPkzt) + 10, ParamDBNavi->y());
        // 7 find strip of the dependency editor
        {
            FitSpeedButton(BOFind, fm);
            FitComboBox(COFind, fm, 8);
            const int h = std::max(BOFind->height(), COFind->height()) + 16;
            FOPanel->setFixedHeight(h);
            COFind->move(10, 0);
            centre(COFind, 0, h);
            centre(BOFind, 0, h);
            // The 30 is three gaps of 10: left of the box, between box and button, and right of
            // the button. A panel of 300 with a button of 40 leaves 230, so the button starts at
            // 250 and ends at 290. A very narrow panel still gives the box 10.
            COFind->setFixedWidth(std::max(10, FOPanel->width() - BOFind->width() - 30));
            BOFind->move(rightOf(COFind) + 10, BOFind->y());
        }
        // 8 find strip of the indicator chooser
        {
            FitSpeedButton(BPFind, fm);
            FitSpeedButton(SBEdit, fm);
            FitComboBox(CPFind, fm, 8);
            fitLabel(LNabl);
            // Height of the first of two rows. That row starts at 10 and the find row at r + 15,
            // which leaves 5 between them; the panel then ends 10 below the find row.
            const int r = std::max({LNabl->height(), AllPkztDBNavi->height(), SBEdit->height()});
            SBEdit->move(10, 0);
            centre(SBEdit, 10, r);
            LNabl->move(rightOf(SBEdit) + 15, 0);
            centre(LNabl, 10, r);
            AllPkztDBNavi->move(rightOf(LNabl) + 15, 0);
            centre(AllPkztDBNavi, 10, r);
            const int a = std::max(CPFind->height(), BPFind->height());
            CPFind->move(SBEdit->x(), 0);
            centre(CPFind, r + 15, a);
            centre(BPFind, r + 15, a);
            FPPanel->setFixedHeight(r + 15 + a + 10);
            CPFind->setFixedWidth(
                std::max(10, FPPanel->width() - CPFind->x() - BPFind->width() - 15));
            BPFind->move(rightOf(CPFind) + 10, BPFind->y());
        }
        // 9 formula strip
        fitLabel(LDpnd);
        FormPanel->setFixedHeight(LDpnd->height() + 16);
        LDpnd->move(10, 8);
        PlaceFormulaLine();
        // 10 ration header
        {
            // The last argument is the maximum length plus 5, or 0 once that exceeds 300. A limit
            // of 60 passes 65, while QLineEdit's default of 32767 passes 0.
            FitEdit(EName, fm, 6, EName->maxLength() + 5 > 300 ? 0 : EName->maxLength() + 5);
            FitDatePicker(PDate, fm);
            fitLabel(LName);
            fitLabel(LDate);
            fitLabel(LSrvn);
            LName->move(8, LName->y());
            EName->move(rightOf(LName) + 5, EName->y());
            LSrvn->move(LName->x(), LSrvn->y());
            ESrvn->move(rightOf(LSrvn) + 5, ESrvn->y());
            const int i = std::max({LDate->height(), PDate->height(), EName->height(),
                                    LName->height(), SrvnDBNavi->height()});
            for (QWidget *w : std::initializer_list<QWidget *>{LName, EName, LDate, PDate,
                                                               SrvnDBNavi, simpr, Compy})
                centre(w, 8, i);
            ESrvn->setFixedHeight(EName->height());
            int height = i + 16;
            // Only kinds 1 and 2 show the second header line with LSrvn and ESrvn; for other kinds
            // both are hidden and the header keeps the height of one row.
            const bool composite = DjbKind == 1 || DjbKind == 2;
            LSrvn->setVisible(composite);
            ESrvn->setVisible(composite);
            if (composite) {
                const int m = std::max(LSrvn->height(), ESrvn->height());
                height += m + 5;
                // Height already includes the second row, so y is counted back from the bottom
                // margin of 8. With i = 24 and m = 20, height is 65 and the row spans 37 to 57; a
                // label 16 high lands at 65 - 18 - 8 = 39, centred in it.
                LSrvn->move(LSrvn->x(), height - qRound((m + LSrvn->height()) / 2.0) - 8);
                ESrvn->move(ESrvn->x(), height - qRound((m + ESrvn->height()) / 2.0) - 8);
            }
            DNPanel->setFixedHeight(height);
            // DNPanelResize
            const int maxW = EName->maximumWidth();
            // What the name field may take so that the date caption and date field still fit with
            // a right margin of 8. The controls placed after the date are not counted.
            const int room =
                DNPanel->width() - EName->x() - 15 - LDate->width() - 5 - PDate->width() - 8;
            // The minimum is applied last and wins over room, so a narrow or even negative room
            // never shrinks the field below it. setFixedWidth overwrites both limits, hence they
            // are read beforehand.
            EName->setFixedWidth(std::max(EName->minimumWidth(), std::min(maxW, room)));
            LDate->move(rightOf(EName) + 15, LDate->y());
            PDate->move(rightOf(LDate) + 5, PDate->y());
            SrvnDBNavi->move(rightOf(PDate) + 15, SrvnDBNavi->y());
            simpr->move(rightOf(PDate) + 15, simpr->y());
            Compy->move(rightOf(simpr) + 15, Compy->y());
        }
        // 11 totals line
        {
            FitCheckBox(CBalanceME, fm);
            FitCheckBox(CFullkol, fm);
            for (QLabel *l : {LLKol, LLCena, LKol, LCena, LLOst, LOst})
                fitLabel(l);
            // LName's x serves as both left and top margin; step 10 has set it to 8.
            LLKol->move(LName->x(), LName->x());
            LLCena->move(LLKol->x(), bottomOf(LLKol) + 8);
            // Both values start behind the wider of the two captions, so they line up in one
            // column.
            const int left = std::max(rightOf(LLKol), rightOf(LLCena)) + 5;
            LKol->move(left, LLKol->y());
            LCena->move(left, LLCena->y());
            CBalanceME->move(CBalanceME->x(), LLKol->y());
            CFullkol->move(CFullkol->x(), LLCena->y());
            EFullKol->setFixedWidth(10 * fm.horizontalAdvance(QLatin1Char('9')));
            EFullKol->setFixedHeight(CFullkol->height());
            // Sets only x positions and needs the widths fitted above; the y positions of the last
            // three controls follow in the loop below.
            PlaceTotalsLine();
            for (QWidget *w : std::initializer_list<QWidget *>{EFullKol, LLOst, LOst})
                w->move(w->x(), CFullkol->y());
            // LKol's y equals the top margin, so adding it repeats that margin at the bottom.
            SrvnAllPanel->setFixedHeight(std::max(bottomOf(LCena), bottomOf(EFullKol)) + LKol->y());
        }
        // 12 note panel
        ZabPanel->setMinimumWidth(4 * 4);
        ZCPanel->setFixedHeight(ag + 10);
        // 13 dependency caption; a caption that leaves its navigator and
        // buttons no room beside it, with the indicator list as wide as its
        // names need, has a line of its own above them
        {
            fitLabel(LDpndUp);
            const int buttons = DpndDBNavi->width() + 20 + BSave->width() + 10 + BCancel->width();
            const int list = std::max(rightOf(LioDBNavi) + 10, DListDBGrid->columnsNeed());
            // For example, a caption of 200 and buttons of 310 need 8 + 200 + 16 + 310 + 10 = 544.
            // In a panel of 800, a list of 300 leaves 500, so the caption moves to its own line; a
            // list of 250 leaves 550 and the row is shared.
            const bool ownLine =
                8 + LDpndUp->width() + 16 + buttons + 10 > PkztPanel->width() - list;
            // A caption on its own line no longer shares the button row, so its height must not
            // stretch that row. BCancel needs no mention because step 5 gave it BSave's height.
            const int u =
                std::max({ownLine ? 0 : LDpndUp->height(), DpndDBNavi->height(), BSave->height()});
            const int t = ownLine ? 8 + LDpndUp->height() : 8;
            for (QWidget *w : std::initializer_list<QWidget *>{DpndDBNavi, BSave, BCancel})
                centre(w, t, u);
            if (ownLine) {
                LDpndUp->move(8, 8);
                DpndDBNavi->move(8, DpndDBNavi->y());
                CapDpndPanel->setFixedHeight(t + u + 8);
            } else {
                centre(LDpndUp, 8, u);
                LDpndUp->move(8, LDpndUp->y());
                DpndDBNavi->move(rightOf(LDpndUp) + 16, DpndDBNavi->y());
            }
            // CapDpndPanelResize
            BSave->move(
                std::max(CapDpndPanel->width() - 10 - BCancel->width() - 10 - BSave->width(),
                         rightOf(DpndDBNavi) + 20),
                BSave->y());
            BCancel->move(rightOf(BSave) + 10, BCancel->y());
        }
        // Has to follow step 13, whose positions of LDpndUp and DpndDBNavi it reads to find how
        // much width the caption strip takes.
        FitDpndList();
        // 14 indicator caption
        {
            fitLabel(LPkztDjb);
            const int z = std::max(LPkztDjb->height(), PkztDBNavi->height());
            LPkztDjb->move(8, 0);
            centre(LPkztDjb, 8, z);
            PkztDBNavi->move(rightOf(LPkztDjb) + 24, 0);
            centre(PkztDBNavi, 8, z);
            PkztUpDjbPanel->setFixedHeight(z + 16);
        }
        // 15 restrictions
        {
            fitLabel(LRestr1);
            fitLabel(LRestr2);
            LRestr1->move(LName->x(), LName->y());
            LRestr2->move(LName->x(), bottomOf(LRestr1));
            RestrDBNavi->move(LName->x(), bottomOf(LRestr2) + 5);
            // The minimum is the larger of the stacked labels and navigator, with the top margin
            // repeated below, and four text heights plus CtrlHeightUnit. SplitRationView later
            // reads this minimum.
            RestrPanel->setMinimumHeight(
                std::max(bottomOf(RestrDBNavi) + LRestr1->y(), 4 * ag + CtrlHeightUnit) +
                2 * kBevel);
            RestrNaviPanel->setFixedWidth(
                std::max({rightOf(LRestr1), rightOf(LRestr2), rightOf(RestrDBNavi)}) +
                std::max({LRestr1->x(), LRestr2->x(), RestrDBNavi->x()}) + 2 * kBevel);
        }
    } catch (const std::exception &) {
        // A failing step ends the pass here: steps already done keep their effect and the later
        // ones are skipped.
        Dialogs::error(QStringLiteral("Error in ResizingDjbForm"));
    }
    // Reached after success and after a caught exception alike, so a failed pass does not block
    // the next one.
    busy = false;
}

void TDAJBIFORM::FitDpndList()
{
    // The caption strip of the terms keeps its label, navigator and buttons
    // side by side; the indicator list beside it is at least as wide as its
    // own caption strip, and takes what its columns with the longest name
    // need as far as the terms' caption strip leaves room. A narrower list
    // scrolls to its last column.
    const int strip = std::max(rightOf(LDpndUp) + 8, rightOf(DpndDBNavi) + 20 + BSave->width() +
                                                         10 + BCancel->width() + 10);
    const int least = rightOf(LioDBNavi) + 10;
    const int room = PkztPanel->width() - strip;
    // The lower bound is applied last and wins. With 800 in the panel, a strip of 400 and columns
    // needing 500, the list gets 400; with a strip of 700 only 100 is left, and a least width of
    // 150 is used instead.
    const int list = std::max(least, std::min(DListDBGrid->columnsNeed(), room));
    // Equal minimum and maximum pin the width, so neither a layout nor a splitter can change it
    // until the next call.
    OprPanel->setMinimumWidth(list);
    OprPanel->setMaximumWidth(list);
}

void TDAJBIFORM::SplitRationView()
{
    if (!rationViewShown())
        return;
    // Applies pending layout changes now, because the heights and widths read below would
    // otherwise still be the old ones.
    if (layout())
        layout()->activate();
    // How high a grid is that shows rows rows with its titles, its frame
    // and, when its columns are wider than it, its scroll bar.
    auto gridHeight = [](const DBGrid *g, int rows) {
        // With no rows this still leaves the frame, and the titles where they are shown, so an
        // empty ration gets a usable height.
        int h = 2 * g->frameWidth() + rows * g->verticalHeader()->defaultSectionSize();
        if (g->horizontalHeader()->isVisibleTo(g))
            h += g->horizontalHeader()->sizeHint().height();
        if (g->columnsNeed() > g->width())
            h += g->horizontalScrollBar()->sizeHint().height();
        return h;
    };
    // The lower part keeps its captions, buttons and a few rows of each grid;
    // the dependency editor, while open, shares the indicators' height half
    // and half.
    constexpr int kLeastRows = 3;
    int lower = PkztUpDjbPanel->height() + gridHeight(RcPkztDBGrid, kLeastRows);
    // isHidden tells whether the panel itself was hidden, regardless of whether its parents are on
    // screen yet.
    if (!DpndPanel->isHidden()) {
        const int terms =
            CapDpndPanel->height() + gridHeight(DpndDBGrid, kLeastRows) + FormPanel->height();
        const int list =
            CapOprPanel->height() + gridHeight(DListDBGrid, kLeastRows) + FOPanel->height();
        // As the height is halved, the neediest part must fit in one half. Needs of 150, 200 and
        // 180 give 2 * 200 = 400.
        lower = 2 * std::max({lower, terms, list});
    }
    // Compared by maximum, not added, so the parameter panel raises the lower part only if it
    // needs more than the grids do.
    if (!ParamPanel->isHidden())
        lower = std::max(lower, ParDjbPanel->height() + gridHeight(ParamDBGrid, kLeastRows) +
                                    (CutPanel->isHidden() ? 0 : CutPanel->height()) +
                                    NaviPanel->height());
    // The upper part shows every ingredient of the ration with the header,
    // the restrictions and the totals.
    int upper = DNPanel->height() + gridHeight(RcSrvnDBGrid, Session->RcSrvnTable.recordCount()) +
                SrvnAllPanel->height();
    if (!RestrPanel->isHidden())
        upper += RestrPanel->minimumHeight() + RestrSplitter->handleWidth();
    const int room = BottomSplitter->height() - BottomSplitter->handleWidth();
    // The upper part's usual three fifths, more as the ingredients need it;
    // as far as the lower part keeps its least height.
    const int usual = qRound(room * 3 / 5.0);
    // With room 1000, upper 700 and lower 350, top is min(700, 650) = 650. An upper of 500 gives
    // the usual 600. If lower exceeds room the difference is negative, and 0 hands the whole
    // height to the lower part.
    const int top = std::max(0, std::min(std::max(usual, upper), room - lower));
    BottomSplitter->setSizes({top, room - top});
}

void TDAJBIFORM::PlaceFormulaLine()
{
    // Allows a call before both labels exist. Afterwards the method fits both labels itself, so it
    // can be used outside the full pass; LDpnd must be fitted before its right edge is read.
    if (!LDpnd || !LForm)
        return;
    LDpnd->adjustSize();
    LForm->adjustSize();
    LForm->move(rightOf(LDpnd), LDpnd->y());
}

void TDAJBIFORM::PlaceTotalsLine()
{
    // Starts 15 behind the wider value. From CFullkol on, each control hangs on the right edge of
    // the one before it, so the moves must stay in this order and a changed width calls for a new
    // run.
    const int left = std::max(rightOf(LKol), rightOf(LCena)) + 15;
    CBalanceME->move(left, CBalanceME->y());
    CFullkol->move(left, CFullkol->y());
    EFullKol->move(rightOf(CFullkol) + 5, EFullKol->y());
    LLOst->move(rightOf(EFullKol) + 15, LLOst->y());
    LOst->move(rightOf(LLOst) + 5, LOst->y());
}

void TDAJBIFORM::ResizeOtherCatPanel()
{
    try {
        const QFontMetrics fm(font());
        FitBitBtn(BOIzbor, fm);
        FitBitBtn(BOOtkaz, fm);
        const int h = std::max(BOIzbor->height(), BOOtkaz->height());
        BOIzbor->setFixedHeight(h);
        BOOtkaz->setFixedHeight(h);
        BOIzbor->move(8, 8);
        // Placed from the panel's right edge with the same margin of 8 that the other button has
        // on the left, which needs the button's fitted width and the panel's current one.
        BOOtkaz->move(OtherCatPanel->width() - 8 - BOOtkaz->width(), 8);
        OtherCatPanel->setFixedHeight(2 * 8 + h);
    } catch (const std::exception &) {
        Dialogs::error(QStringLiteral("Error in ResizingDjbForm"));
    }
}
