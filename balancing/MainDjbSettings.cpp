// The main window's balancing settings of the open ration and the
// sufficiency estimate: the indicator commands of the ration menu, the
// extended-limit and estimate items of the grids' popups, the premix and
// desired-total controls and the hidden solver precision edits.

#include "balancing/BalanceSettings.h"
#include "balancing/Sufficiency.h"
#include "core/DclDjb.h"
#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"
#include "ration/MainDjb.h"
#include "ration/RationChooser.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// Key releases in the ration name edit, handed to ENameKeyUp.
class NameKeyUpFilter : public QObject {
public:
    // The window is passed as QObject parent too, so Qt deletes the filter with it and
    // connectBalancing need not keep the pointer.
    NameKeyUpFilter(TDAJBIFORM *window) : QObject(window), m_window(window) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast is valid because Qt delivers events of type KeyRelease as QKeyEvent.
        if (event->type() == QEvent::KeyRelease)
            m_window->ENameKeyUp(static_cast<QKeyEvent *>(event)->key());
        // The base filter returns false, so the edit still receives the key it would have had
        // without the filter.
        return QObject::eventFilter(watched, event);
    }

private:
    TDAJBIFORM *m_window;
};

} // namespace

QString SufficiencyTexts::noParameter()
{
    return QStringLiteral("Не е посочен параметър.");
}

QString SufficiencyTexts::totalBelowQuantity()
{
    return QStringLiteral("Ограничението трябва да е по-голямо от общото количество");
}

// Call this once for a window: a second call would connect the controls again and run their
// handlers twice for one click.
void TDAJBIFORM::connectBalancing()
{
    // An item that is not found gives null and is passed over, so a menu without it still works.
    if (QAction *a = item(QStringLiteral("MOpt")))
        onCommand(a, &QAction::triggered, &TDAJBIFORM::MOptClick);
    // Pairs of item name and handler for the loop below. A misspelt name goes unnoticed there: the
    // command is simply left unconnected.
    const struct {
        const char *name;
        void (TDAJBIFORM::*handler)();
    } commands[] = {
        {"NMain", &TDAJBIFORM::NMainClick},           {"NSub", &TDAJBIFORM::NSubClick},
        {"NNoSub", &TDAJBIFORM::NNoSubClick},         {"NNoME", &TDAJBIFORM::NNoMEClick},
        {"NAllME", &TDAJBIFORM::NAllMEClick},         {"NAllExtMin", &TDAJBIFORM::NAllExtMinClick},
        {"NAllExtMax", &TDAJBIFORM::NAllExtMaxClick}, {"NRightLim", &TDAJBIFORM::NRightLimClick},
        {"NExtMin", &TDAJBIFORM::NExtMinClick},       {"NExtMax", &TDAJBIFORM::NExtMaxClick},
        {"NEstim", &TDAJBIFORM::NEstimClick},         {"NToward", &TDAJBIFORM::NTowardClick},
        {"NNoToward", &TDAJBIFORM::NNoTowardClick},
    };
    for (const auto &c : commands)
        if (QAction *a = item(QString::fromLatin1(c.name)))
            onCommand(a, &QAction::triggered, c.handler);

    // QCheckBox::clicked comes from the user's click and not from setChecked, so code can change
    // the box without starting this handler.
    connect(CBalanceME, &QCheckBox::clicked, this,
            [this] { guarded(QStringLiteral("CBalanceMEClick"), [this] { CBalanceMEClick(); }); });
    connect(CFullkol, &QCheckBox::clicked, this,
            [this] { guarded(QStringLiteral("CFullkolClick"), [this] { CFullkolClick(); }); });
    // editingFinished comes on Return as well as on loss of focus, so the exit handlers must bear
    // being run again on unchanged text.
    connect(EFullKol, &QLineEdit::editingFinished, this,
            [this] { guarded(QStringLiteral("EFullKolExit"), [this] { EFullKolExit(); }); });
    connect(simpr, &QLineEdit::editingFinished, this, [this] { simprExit(); });
    connect(Compy, &QLineEdit::editingFinished, this, [this] { CompyExit(); });
    EName->installEventFilter(new NameKeyUpFilter(this));

    // Every recomputation of a full or base ration's indicator values
    // estimates the sufficiency again.
    Session->estimateSufficiency = [this](RationSession &) { EstimateSufficiency(); };
}

// ---------------------------------------------------------------------------
// Main and secondary indicators, micro-elements, extended and exact limits

namespace {
// Builds a fresh settings object for one command. Its callback holds the window by reference, so
// use the object at once and do not store it.
BalanceSettings settingsOf(TDAJBIFORM &w)
{
    return BalanceSettings(*w.Session, w.composeHost(), [&w] { w.EstimateSufficiency(); });
}
} // namespace

void TDAJBIFORM::SetMainSubBalance(int mode)
{
    Hourglass busy;
    settingsOf(*this).SetMainSubBalance(mode, Session->DjbAnimalCode);
}

void TDAJBIFORM::NMainClick()
{
    SetMainSubBalance(BalanceSettings::MainOn);
}

void TDAJBIFORM::NSubClick()
{
    SetMainSubBalance(BalanceSettings::SecondaryOn);
}

void TDAJBIFORM::NNoSubClick()
{
    SetMainSubBalance(BalanceSettings::SecondaryOff);
}

void TDAJBIFORM::NNoMEClick()
{
    settingsOf(*this).NoMicroElements();
    // setChecked emits no clicked signal, so CBalanceMEClick and its refresh of the indicator
    // table do not run from here.
    CBalanceME->setChecked(false);
}

void TDAJBIFORM::NAllMEClick()
{
    settingsOf(*this).AllMicroElements();
}

void TDAJBIFORM::NAllExtMinClick()
{
    settingsOf(*this).SetAllExtLimits(1);
}

void TDAJBIFORM::NAllExtMaxClick()
{
    settingsOf(*this).SetAllExtLimits(2);
}

void TDAJBIFORM::NRightLimClick()
{
    settingsOf(*this).RightLimits();
}

void TDAJBIFORM::NExtMinClick()
{
    // One toggle serves both items: true here, false from NExtMaxClick.
    settingsOf(*this).ToggleExtLimit(true);
}

void TDAJBIFORM::NExtMaxClick()
{
    settingsOf(*this).ToggleExtLimit(false);
}

// ---------------------------------------------------------------------------
// Reference indicator

void TDAJBIFORM::NTowardClick()
{
    // The indicator list in its reference mode (the panels' chooser).
    OpenPkztList(RationChooser::Reference);
    if (AllPkztDBNavi) {
        // The label is fitted to its text first, since its width places the navigator. A label at
        // x 10 and 120 wide puts the navigator at 10 + 120 + 15 = 145.
        LNabl->adjustSize();
        AllPkztDBNavi->move(LNabl->x() + LNabl->width() + 15, AllPkztDBNavi->y());
    }
}

void TDAJBIFORM::NNoTowardClick()
{
    // For a concentrate the command does nothing: panel, lock and list mode all stay as they are.
    if (Session->DjbKind == RationSession::Concentrate)
        return;
    UnlockRationUi();
    AllPkztPanel->hide();
    settingsOf(*this).ClearToward();
    // Refreshed after ClearToward, so that the grid shows the rows as they are without the
    // reference.
    if (Session->RcPkztTable.active())
        Session->RcPkztTable.refresh();
    if (RcPkztDBGrid) {
        // Enabled before taking the focus, because a disabled widget cannot receive it.
        RcPkztDBGrid->setEnabled(true);
        RcPkztDBGrid->setFocus();
    }
    Session->PkztListMode = 255;
}

// ---------------------------------------------------------------------------
// The sufficiency estimate

void TDAJBIFORM::EstimateSufficiency()
{
    ::EstimateSufficiency(*Session, CBalanceME && CBalanceME->isChecked());
}

void TDAJBIFORM::NEstimClick()
{
    db::Table &par = Session->DParamTable;
    // Without a current parameter row the earlier EstimParamCode stays in force and nothing is
    // estimated.
    if (!par.active() || par.isEmpty())
        return;
    EstimParamCode = par.field(QStringLiteral("DPARAM_PCODE")).asInteger();
    EstimateFrozen();
}

// Runs the estimate with the indicator table frozen and thaws it on every way out, also when the
// estimate throws. The thaw object is created after FreezePkzt has filled current, and compose is
// declared before it, so both are still alive in the destructor.
void TDAJBIFORM::EstimateFrozen()
{
    RationCompose compose(*Session, composeHost());
    qint32 current = 0;
    compose.FreezePkzt(current, RationSession::CalcAll);
    struct Thaw {
        RationCompose &c;
        qint32 code;
        ~Thaw()
        {
            // An exception leaving a destructor would end the program, so a failed thaw is
            // swallowed here and the table's controls are at least switched on again.
            try {
                c.ThawPkzt(code);
            } catch (...) {
                c.session().RcPkztTable.enableControls();
            }
        }
    } thaw{compose, current};
    EstimateSufficiency();
}

// Unlike NEstimClick this takes no parameter from the table: it relies on the one the ration
// already has and tells the user when there is none.
void TDAJBIFORM::DostTitleClick()
{
    if (Session->DjbKind == RationSession::Concentrate)
        return;
    if (!RationHasEstimParam(*Session)) {
        Dialogs::information(SufficiencyTexts::noParameter());
        return;
    }
    EstimateFrozen();
}

// ---------------------------------------------------------------------------
// Controls

void TDAJBIFORM::CBalanceMEClick()
{
    if (Session->RcPkztTable.active())
        Session->RcPkztTable.refresh();
}

void TDAJBIFORM::CFullkolClick()
{
    // The desired total applies to a base ration; for the other kinds the click changes nothing.
    if (Session->DjbKind != RationSession::BaseRation)
        return;
    const bool on = CFullkol->isChecked();
    EFullKol->setEnabled(on);
    if (on) {
        double value = 0.0;
        bool ok = false;
        ReadReal(EFullKol->text(), value, 3, 1, 0, ok);
        // An unreadable number, or one below the present total, is replaced by the present total.
        // With a total of 12.5 and 10 in the edit, the edit becomes 12.5 and the shortfall starts
        // at 0.
        if (!ok || RealCompare(QuantityPrecision, value, Session->DjbTotalKol) == 255)
            EFullKol->setText(RealToText(0, QuantityPrecision, false, Session->DjbTotalKol));
        // The edit is read again because its text may just have been replaced, and value must
        // match what is shown.
        ok = false;
        // Min = Max > 0: the number may not be negative.
        ReadEditReal(EFullKol, value, QuantityPrecision, 1, 1, ok, 3);
        if (ok)
            LOst->setText(RealToText(0, QuantityPrecision, true, value - Session->DjbTotalKol));
    }
    LLOst->setVisible(on);
    LOst->setVisible(on);
    // The shortfall whole, after its caption.
    LOst->adjustSize();
    // The line is laid out last, when the visibility and width of LOst are settled.
    PlaceTotalsLine();
}

void TDAJBIFORM::EFullKolExit()
{
    double value = 0.0;
    bool ok = false;
    ReadEditReal(EFullKol, value, QuantityPrecision, 1, 1, ok, 3);
    if (!ok)
        return;
    // RealCompare gives 1 when the first number is the greater. With a total of 20, an entry of 18
    // is refused, 20 leaves a shortfall of 0 and 25 one of 5.
    if (RealCompare(QuantityPrecision, Session->DjbTotalKol, value) == 1) {
        Dialogs::error(SufficiencyTexts::totalBelowQuantity());
        EFullKol->setFocus();
        return;
    }
    LOst->setText(RealToText(0, QuantityPrecision, true, value - Session->DjbTotalKol));
    LOst->adjustSize();
    PlaceTotalsLine();
}

void TDAJBIFORM::ENameKeyUp(int key)
{
    if (!rationViewShown() || key != Qt::Key_F12)
        return;
    // isHidden tells whether the edit itself was hidden, whatever the state of its parents, so F12
    // alternates reliably.
    const bool show = simpr->isHidden();
    simpr->setVisible(show);
    Compy->setVisible(show);
    if (!show) {
        // Hiding the edits puts the precisions back to 8 and 4, so typed values hold only while
        // the edits are shown.
        SimplexPrec = 8;
        CompyPrec = 4;
        return;
    }
    // mapTo needs the target to be an ancestor of PDate. Compy is placed with the same
    // coordinates, so both edits must share one parent.
    const QPoint at = PDate->mapTo(simpr->parentWidget(), QPoint(0, 0));
    simpr->move(at.x() + PDate->width() + 15, at.y());
    Compy->move(simpr->x() + simpr->width() + 15, at.y());
    simpr->setText(QString::number(SimplexPrec));
    Compy->setText(QString::number(CompyPrec));
}

void TDAJBIFORM::simprExit()
{
    // The fallback -1 marks text that gives no precision; the default 8 then replaces it, in the
    // edit too. A 0 passes this test, but OptimizeDjb takes 8 for it.
    SimplexPrec = SolverPrecisionFromText(simpr->text(), -1);
    if (SimplexPrec < 0) {
        SimplexPrec = 8;
        simpr->setText(QStringLiteral("8"));
    }
}

void TDAJBIFORM::CompyExit()
{
    // Works like simprExit with a default of 4, but a 0 accepted here goes to the solver
    // unchanged.
    CompyPrec = SolverPrecisionFromText(Compy->text(), -1);
    if (CompyPrec < 0) {
        CompyPrec = 4;
        Compy->setText(QStringLiteral("4"));
    }
}
