// The main window's commands that refresh the open ration from its
// category's norms.

#include <QAction>
#include <QTreeWidgetItem>

#include "norms/Actual.h"
#include "norms/RationNormsCommand.h"
#include "platform/ui/Modal.h"

#include "platform/db/Table.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationPanels.h"
#include "ration/RationSession.h"
#include <QCheckBox>

// Binds the actions to their handlers by name. A name for which item() gives no action is passed
// over, so a missing menu item is no error. NSVRestrClick and NOneRestrUpdateClick are not bound
// here.
void TDAJBIFORM::connectRationNorms()
{
    const std::pair<const char *, void (TDAJBIFORM::*)()> commands[] = {
        {"NRestrDB", &TDAJBIFORM::NRestrDBClick},
        {"NSumRestr", &TDAJBIFORM::NSumRestrClick},
        {"NRestoreParams", &TDAJBIFORM::NRestoreParamsClick},
        {"NOrderAsDB", &TDAJBIFORM::NOrderAsDBClick},
        {"NRestrPkzt", &TDAJBIFORM::NRestrPkztClick},
        {"NSaveAsNorm", &TDAJBIFORM::NSaveAsNormClick},
        {"NHrStBD", &TDAJBIFORM::NHrStBDClick}};
    for (const auto &[name, handler] : commands)
        if (QAction *a = item(QString::fromLatin1(name)))
            onCommand(a, &QAction::triggered, handler);
}

void TDAJBIFORM::NRestrDBClick()
{
    // The true covers the whole ration, while OPMenuClick passes false for a single ingredient.
    // The handlers of the ingredient popup also give WithRationNorms true as its second argument,
    // those here false.
    WithRationNorms(*this, false, [&](RationNorms &n) { n.RestoreSrvnLimits(true); });
}

void TDAJBIFORM::NSumRestrClick()
{
    WithRationNorms(*this, false, [&](RationNorms &n) { n.RestoreSumRestr(); });
}

void TDAJBIFORM::NRestoreParamsClick()
{
    WithRationNorms(*this, false, [&](RationNorms &n) { n.RestoreParams(); });
}

void TDAJBIFORM::NOrderAsDBClick()
{
    WithRationNorms(*this, false, [&](RationNorms &n) { n.OrderPkztAsCatalogue(); });
}

void TDAJBIFORM::NRestrPkztClick()
{
    WithRationNorms(*this, false, [&](RationNorms &n) { n.RestorePkzt(); });
}

void TDAJBIFORM::NSaveAsNormClick()
{
    WithRationNorms(*this, false, [&](RationNorms &n) {
        // WriteWholeNorm calls back to learn which parts to write. A false result means that the
        // dialog was not accepted, and the three output flags are then left untouched.
        n.WriteWholeNorm([this](bool offerRestr, bool &pkzt, bool &restr, bool &srvn) {
            TActualForm form(this);
            form.CRestr->setVisible(offerRestr);
            if (Modal::run(&form) != QDialog::Accepted)
                return false;
            pkzt = form.CNormPkzt->isChecked();
            // A hidden check box can still be checked, so offerRestr is tested again; otherwise
            // restrictions that were not offered could be written.
            restr = offerRestr && form.CRestr->isChecked();
            srvn = form.CNormSrvn->isChecked();
            return true;
        });
    });
}

void TDAJBIFORM::NHrStBDClick()
{
    WithRationNorms(*this, false, [&](RationNorms &n) { n.RestoreNutritiveValues(true); });
}

// Restores the current restriction from the norms. It builds RationNorms itself instead of using
// WithRationNorms, because the pending state of both formula edits has to be set before the
// restore and settled after it, also on an error.
void TDAJBIFORM::NSVRestrClick()
{
    QTreeWidgetItem *node = AnimalTree->currentItem();
    db::Table &r = Session->RestrTable;
    if (!Session->rationOpen() || !node || Session->DjbKind == RationSession::Concentrate ||
        !r.active() || r.isEmpty())
        return;
    // Both formulas count as edited, so that the restriction table's post
    // checks them, evaluates them and sets the balancing marks by their
    // values.
    RationRestrPanel &p = Panels->restr;
    // The edit state and the old texts are taken before BeginFormulaEdit is called for the minimum
    // (true) and the maximum (false), so that idle can go back to what the user had.
    const bool wasEditing = r.state() != db::Table::State::Browse;
    const QString oldMin = p.RestrFMinOldText, oldMax = p.RestrFMaxOldText;
    p.BeginFormulaEdit(true);
    p.BeginFormulaEdit(false);
    auto idle = [&] {
        // Nothing was posted (no norm row, or the post failed and was rolled
        // back): no formula edit is pending.
        if (r.state() == db::Table::State::Browse)
            p.RestrFMinOldText = p.RestrFMaxOldText = RationRestrPanel::idleMark();
        else if (wasEditing &&
                 r.field(QStringLiteral("RESTR_FMIN")).asString() == p.RestrFMinOldText &&
                 r.field(QStringLiteral("RESTR_FMAX")).asString() == p.RestrFMaxOldText) {
            // A row in the user's edit that the norms did not touch.
            p.RestrFMinOldText = oldMin;
            p.RestrFMaxOldText = oldMax;
        }
    };
    RationCompose c(*Session, composeHost());
    try {
        // Both ways out run idle: on an error it settles the formula marks first, and the bare
        // throw then passes on the same exception.
        RationNorms(c, animalCode(node), node->text(0)).RestoreOneRestr();
    } catch (...) {
        idle();
        throw;
    }
    idle();
}

void TDAJBIFORM::NOneRestrUpdateClick()
{
    WithRationNorms(*this, false, [&](RationNorms &n) { n.WriteRestr(); });
}
