// The parameter table of a full or base ration: the category's default values
// and every other catalogue parameter, and the order that puts the parameters
// the ration's formulas need first.

#include "ration/RationCompose.h"

#include "core/DMu.h"
#include "platform/db/Table.h"

#include <set>

using db::Field;
using db::Table;

// Rebuilds the session's parameter table in two passes: the category's defaults with their own
// order numbers, then each remaining catalogue parameter numbered on from the last of them.
// `present` records the codes already written, so a code gets one row at most.
void RationCompose::LoadRationParams(qint32 animalCode)
{
    Table &np = DM->NParamTable;
    Table &cat = DM->ParamTable;
    Table &t = s.DParamTable;
    // 1.
    np.close();
    np.setFilter(QStringLiteral("NPARAM_ACODE='") + QString::number(animalCode) +
                 QStringLiteral("'"));
    np.setFiltered(true);
    np.open();
    // 2.
    t.disableControls();
    s.ParamCalcOn = false;
    const bool catOpen = cat.active();
    const QString catOrder = cat.indexFieldNames();
    // Its destructor runs on each exit from here on, also by exception: the defaults table loses
    // its filter, the catalogue gets back its order and open state, and t is reopened if a failure
    // struck between its close and open.
    struct Finish {
        RationCompose &c;
        Table &np, &t, &cat;
        bool catOpen;
        QString catOrder;
        ~Finish()
        {
            // 7. Also after a failure of the steps that follow.
            np.close();
            np.setFilter(QString());
            np.setFiltered(false);
            if (!t.active())
                t.open();
            c.session().ParamCalcOn = true;
            t.first();
            t.enableControls();
            cat.setIndexFieldNames(catOrder);
            if (!catOpen)
                cat.close();
        }
    } finish{*this, np, t, cat, catOpen, catOrder};
    // Step 6 numbers the parameters in the order of its walk, so the catalogue has to be walked by
    // its own order.
    cat.setIndexFieldNames(QStringLiteral("PARAM_ORDER"));
    if (!catOpen)
        cat.open();
    // 3.
    t.close();
    t.emptyTable();
    t.setIndexFieldNames(QStringLiteral("DPARAM_ORDER"));
    t.open();
    // 4.
    std::set<qint32> catalogue;
    const Field &pc = cat.field(QStringLiteral("PARAM_CODE"));
    for (cat.first(); !cat.eof(); cat.next())
        catalogue.insert(pc.asInteger());
    const bool recalc = s.ParamRecalcOn;
    s.ParamRecalcOn = false;
    std::set<qint32> present;
    for (np.first(); !np.eof(); np.next()) {
        const qint32 code = np.field(QStringLiteral("NPARAM_PCODE")).asInteger();
        // A default whose code the catalogue lacks is dropped, and of two defaults with the same
        // code the first one met wins.
        if (!catalogue.count(code) || present.count(code))
            continue;
        present.insert(code);
        t.append();
        t.field(QStringLiteral("DPARAM_PCODE")).setAsInteger(code);
        t.field(QStringLiteral("DPARAM_ORDER"))
            .setValue(np.field(QStringLiteral("NPARAM_ORDER")).value());
        const Field &v = np.field(QStringLiteral("NPARAM_STOIN"));
        if (!v.isNull()) {
            t.field(QStringLiteral("DPARAM_STOIN")).setAsFloat(v.asFloat());
            t.field(QStringLiteral("DPARAM_DEFAULT")).setAsBoolean(true);
        } else {
            t.field(QStringLiteral("DPARAM_DEFAULT")).setAsBoolean(false);
        }
        t.field(QStringLiteral("DPARAM_NEED")).setAsBoolean(false);
        t.post();
    }
    // 5.
    int n = 0;
    if (!t.isEmpty()) {
        // The index is DPARAM_ORDER, so the last row holds the highest number. Defaults numbered
        // 1, 2 and 5 make the next parameters 6, 7 and so on; without defaults they start at 1.
        t.last();
        n = t.field(QStringLiteral("DPARAM_ORDER")).asInteger();
    }
    // 6.
    for (cat.first(); !cat.eof(); cat.next()) {
        const qint32 code = pc.asInteger();
        if (present.count(code))
            continue;
        present.insert(code);
        t.append();
        t.field(QStringLiteral("DPARAM_PCODE")).setAsInteger(code);
        t.field(QStringLiteral("DPARAM_ORDER")).setAsInteger(++n);
        t.field(QStringLiteral("DPARAM_NEED")).setAsBoolean(false);
        t.post();
    }
    s.ParamRecalcOn = recalc;
}

// Moves the needed parameters to the front and keeps the relative order inside both groups. Rows
// A, B, C, D with B and D needed get scratch numbers 1, 1, 2, 2; the second pass adds 2 to those
// of A and C, so the order becomes B, D, A, C.
void RationCompose::OrderNeededParams()
{
    Table &t = s.DParamTable;
    s.RcPkztTable.disableControls();
    s.PkztCalcMode = RationSession::CalcNone;
    s.ParamRecalcOn = false;
    t.disableControls();
    s.ParamCalcOn = false;
    Field &need = t.field(QStringLiteral("DPARAM_NEED"));
    Field &order = t.field(QStringLiteral("DPARAM_ORDER"));
    Field &reorder = t.field(QStringLiteral("DPARAM_REORDER"));
    int needed = 0, others = 0;
    // The new numbers go to a scratch field first, because writing DPARAM_ORDER while walking by
    // it would move rows under the cursor.
    t.setIndexFieldNames(QStringLiteral("DPARAM_ORDER"));
    for (t.first(); !t.eof(); t.next()) {
        t.edit();
        reorder.setAsInteger(need.asBoolean() ? ++needed : ++others);
        t.post();
    }
    // Walking by the scratch order, the needed rows keep theirs and the
    // others follow them.
    t.setIndexFieldNames(QStringLiteral("DPARAM_REORDER"));
    for (t.first(); !t.eof(); t.next()) {
        t.edit();
        order.setAsInteger(reorder.asInteger() + (need.asBoolean() ? 0 : needed));
        t.post();
    }
    t.setIndexFieldNames(QStringLiteral("DPARAM_ORDER"));
    s.ParamCalcOn = true;
    t.enableControls();
    t.first();
    s.PkztCalcMode = RationSession::CalcAll;
    s.ParamRecalcOn = true;
    // Refreshed after both switches are on again and before the controls follow, so the indicator
    // rows are read in the full calculation mode.
    s.RcPkztTable.refresh();
    s.RcPkztTable.enableControls();
}
