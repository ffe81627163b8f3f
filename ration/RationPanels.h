#pragma once

// The rules of the ration view's parameter and dry-matter restriction panels,
// without any widget: a posted parameter value recalculates the ration, the
// defaults marked "Подр." are stored into the category's norms, rows of the
// parameter table move by cut and paste; a restriction formula is checked on
// post and evaluated after it, with the balancing marks following the limits.

#include <QString>
#include <QVariant>
#include <QStringList>

#include <functional>

class RationCompose;
class RationSession;
struct CutPasteGrid;
namespace db {
class Table;
}

// How a cell of the two grids is drawn.
enum class PanelCellMark {
    Plain,
    Blue,
    Red,
    RedBold,
    Green,
    Bold,
    Gray,
    Moving,
    Aqua,
    AquaBold,
    White,
    WhiteBold
};

// A cell of the restriction grid by the row's out-of-limit code
// (RESTR_CalcOUT: units the lower limit, tens the upper one) and its field;
// a marked cell that is the focused current cell is aqua instead.
PanelCellMark RestrCellMark(int outCode, const QString &field, bool focused = false);
// A row of the parameter grid: needed rows bold (red without a value),
// others gray; the focused current cell white, except in a needed row
// without a value; rows taking part in a pending move fuchsia.
PanelCellMark ParamCellMark(bool needed, bool valued, bool moving, bool focused = false);

class RationParamsPanel {
public:
    explicit RationParamsPanel(RationCompose &compose);
    ~RationParamsPanel();

    std::function<void()> lock;   // LockRationUi keeping the parameter grid
    std::function<void()> unlock; // UnlockRationUi

    // Types a value into the current row and posts it (empty clears it).
    // A value that makes a limit of the ration negative or not finite is
    // refused with its message: the old value and limits come back.
    void SetValue(const QVariant &value);
    static QString absurdValueText();
    // Double click on "Подр.".
    void ToggleDefault();
    // BParamYesClick for the ration's category.
    void StoreDefaults(qint32 animalCode);

    // The move of rows: a single row or a marked group.
    int ParamCutCode = -1;
    QStringList ParamCutCodes;
    bool movePending() const { return ParamCutCode >= 0 || !ParamCutCodes.isEmpty(); }
    bool Cut(CutPasteGrid &grid);
    void Paste(CutPasteGrid &grid);
    void CancelMove(CutPasteGrid &grid);

    // After the parameter catalogue closed ("Редакция в БД"): every
    // parameter of the catalogue without a row comes in as a new last row
    // without value, and when designations were renamed every formula of the
    // ration is shown with the new ones. The ration's tables get their
    // controls, filters and current rows back whatever happens (the
    // parameter table's controls, which the caller disabled for the
    // catalogue, too); the parameter row paramCode is current again.
    void AfterParamCatalogue(bool oznChanged, qint32 paramCode);

private:
    // The first limit of the ration that a parameter value made negative
    // (where the indicator cannot be) or not finite; empty when none.
    QString absurdLimit();
    QVariant m_oldValue;

    RationCompose &c;
    RationSession &s;
};

class RationRestrPanel {
public:
    explicit RationRestrPanel(RationCompose &compose);
    ~RationRestrPanel();

    std::function<void()> unlock; // UnlockRationUi

    // The idle mark of RestrFMinOldText / RestrFMaxOldText.
    static QString idleMark() { return QString(QChar(0)); }
    QString RestrFMinOldText = idleMark();
    QString RestrFMaxOldText = idleMark();

    // Starts a formula edit of the current row (NRestrMinClick / NRestrMaxClick).
    void BeginFormulaEdit(bool lower);
    // Types a formula into the current row and posts it; false when the post
    // was refused (the row stays in edit, the message shown).
    bool SetFormula(bool lower, const QString &text);
    // Double click on "БMin" / "БMax": toggles the mark; it is not switched
    // on while the formula is empty.
    void ToggleBalance(bool lower);

    // The user typed a limit value ("Min [kg]", "Max [kg]") into the row:
    // its post changes the ration.
    bool ValueTyped = false;
    // A refused formula is refused without its message (the post the grid
    // tries when the user moves to another column; the message comes when
    // the user leaves the grid).
    bool SilentPost = false;

private:
    void beforePost(db::Table &t);
    void afterPost(db::Table &t);

    RationCompose &c;
    RationSession &s;
};

#include "platform/db/Table.h"
#include "ration/RationChooser.h"
#include "ration/RationCompose.h"
#include "ration/RationDpnd.h"

// The panels' models of the main window over its ration session, with the
// list of catalogue indicators that the chooser and the dependency editor
// show (PListTable on DPkzt, filtered by the mode).
class RationPanelsHost {
public:
    explicit RationPanelsHost(RationSession &session);
    ~RationPanelsHost();

    RationCompose compose;
    RationDpndEditor dpnd;
    RationChooser chooser;
    RationParamsPanel params;
    RationRestrPanel restr;
    db::Table PListTable;
    // Which list the filter serves: the chooser's panel, the dependency editor.
    bool listShown = false;
    bool dpndShown = false;
    quint8 mode = 255;

    // Opens PListTable on the catalogue (filtered) or refreshes it.
    void openList();
    void closeList();
};
