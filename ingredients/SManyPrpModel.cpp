#include "ingredients/SManyPrpModel.h"

#include <algorithm>

#include "core/DMu.h"
#include "core/DMuTableState.h"
#include "core/DclDjb.h"
#include "core/StrUtil.h"
#include "ingredients/NoteField.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

namespace {

std::optional<int> optInt(const db::Field &f)
{
    return f.isNull() ? std::nullopt : std::optional<int>(f.asInteger());
}

void setOpt(db::Field &f, const std::optional<int> &v)
{
    if (v)
        f.setValue(*v);
    else
        f.clear();
}

} // namespace

bool SManyPrpModel::AddIngredient(int code)
{
    db::Table &t = DM->SrvnTable;
    TableState keep(t, QStringLiteral("SRVN_CODE"));
    keep.holdControls();
    keep.openAllRows();
    if (!t.locate(QStringLiteral("SRVN_CODE"), code))
        return false;
    Row r;
    r.Code = code;
    r.Order = int(Rows.size()) + 1;
    r.Name = t.field(QStringLiteral("SRVN_NAME")).asString();
    r.Vid = optInt(t.field(QStringLiteral("SRVN_VID"))).value_or(0);
    r.Each = optInt(t.field(QStringLiteral("SRVN_EACH"))).value_or(0);
    r.Me = t.field(QStringLiteral("SRVN_ME")).asBoolean();
    r.Prec = optInt(t.field(QStringLiteral("SRVN_PREC"))).value_or(CalcPrecision);
    r.KPrec = optInt(t.field(QStringLiteral("SRVN_KPREC"))).value_or(CalcPrecision);
    r.ReadNote = NoteLines(t.field(QStringLiteral("SRVN_READ")));
    r.EditNote = NoteLines(t.field(QStringLiteral("SRVN_EDIT")));
    r.OkCode = optInt(t.field(QStringLiteral("SRVN_OKCODE"))).value_or(0);
    Rows.append(r);
    return true;
}

void SManyPrpModel::SetKind(int row, int kind)
{
    if (row < 0 || row >= Rows.size())
        return;
    Row &r = Rows[row];
    if (r.Composite())
        return;
    if (kind == 0) {
        if (r.Vid && *r.Vid >= 3 && *r.Vid <= 5) {
            r.Vid.reset();
            Modified = true;
        }
        return;
    }
    if (r.Vid == kind)
        return;
    r.Vid = kind;
    Modified = true;
}

void SManyPrpModel::SetKindAll(int kind)
{
    for (int i = 0; i < Rows.size(); ++i)
        SetKind(i, kind);
}

void SManyPrpModel::ToggleDefault(int row)
{
    if (row < 0 || row >= Rows.size())
        return;
    auto &e = Rows[row].Each;
    if (e.value_or(0) == 3)
        e.reset();
    else
        e = 3;
    Modified = true;
}

void SManyPrpModel::ToggleOneDefault(int row, int own, int other)
{
    if (row < 0 || row >= Rows.size())
        return;
    auto &e = Rows[row].Each;
    const int v = e.value_or(0);
    if (v == 0)
        e = own;
    else if (v == other)
        e = 3;
    else
        e.reset();
    Modified = true;
}

void SManyPrpModel::ToggleOsnDefault(int row)
{
    ToggleOneDefault(row, 1, 2);
}

void SManyPrpModel::ToggleKncDefault(int row)
{
    ToggleOneDefault(row, 2, 1);
}

void SManyPrpModel::NoDefault(int row)
{
    if (row < 0 || row >= Rows.size())
        return;
    Rows[row].Each.reset();
    Modified = true;
}

void SManyPrpModel::NoDefaultAll()
{
    for (int i = 0; i < Rows.size(); ++i)
        NoDefault(i);
}

void SManyPrpModel::ToggleMe(int row)
{
    if (row < 0 || row >= Rows.size() || Rows[row].Composite())
        return;
    Rows[row].Me = !Rows[row].Me;
    Modified = true;
}

void SManyPrpModel::SetMeAll(bool on)
{
    for (Row &r : Rows)
        if (!r.Composite() && r.Me != on) {
            r.Me = on;
            Modified = true;
        }
}

void SManyPrpModel::PrecPlus(int row, bool konc)
{
    if (row < 0 || row >= Rows.size())
        return;
    auto &p = konc ? Rows[row].KPrec : Rows[row].Prec;
    if (!p)
        p = 6;
    else {
        int v = *p + 1;
        if (v < -1)
            v = -1;
        if (v == 0)
            v = 1;
        // The field is a small integer; the largest value stays.
        p = std::min(v, 127);
    }
    Modified = true;
}

void SManyPrpModel::PrecMinus(int row, bool konc)
{
    if (row < 0 || row >= Rows.size())
        return;
    auto &p = konc ? Rows[row].KPrec : Rows[row].Prec;
    if (!p)
        p = 6;
    else {
        int v = *p - 1;
        if (v < 1)
            v = -1;
        p = v;
    }
    Modified = true;
}

void SManyPrpModel::PrecAll(int row, bool konc)
{
    if (row < 0 || row >= Rows.size())
        return;
    const auto v = konc ? Rows[row].KPrec : Rows[row].Prec;
    if (!v)
        return;
    for (Row &r : Rows)
        (konc ? r.KPrec : r.Prec) = v;
    Modified = true;
}

QString SManyPrpModel::VidText(const std::optional<int> &vid)
{
    switch (vid.value_or(-1)) {
    case 1:
        return QStringLiteral("Осн.дажба");
    case 2:
        return QStringLiteral("Концентрат");
    case 3:
        return QStringLiteral("Обемист фураж");
    case 4:
        return QStringLiteral("Концентриран фураж");
    case 5:
        return QStringLiteral("Обемист/конц. фураж");
    default:
        return QString();
    }
}

QString SManyPrpModel::EachText(const std::optional<int> &each)
{
    switch (each.value_or(-1)) {
    case 1:
        return QStringLiteral("всяка осн.дажба");
    case 2:
        return QStringLiteral("всеки концентрат");
    case 3:
        return QStringLiteral("всяка дажба");
    default:
        return QString();
    }
}

void SManyPrpModel::Save()
{
    db::Table &t = DM->SrvnTable;
    TableState keep(t, QStringLiteral("SRVN_CODE"));
    keep.holdControls();
    keep.openAllRows();
    db::Transaction transaction(t.session());
    for (const Row &r : Rows) {
        if (!t.locate(QStringLiteral("SRVN_CODE"), r.Code))
            continue;
        t.edit();
        t.field(QStringLiteral("SRVN_ME")).setValue(r.Me);
        setOpt(t.field(QStringLiteral("SRVN_VID")), r.Vid);
        setOpt(t.field(QStringLiteral("SRVN_EACH")), r.Each);
        setOpt(t.field(QStringLiteral("SRVN_PREC")), r.Prec);
        setOpt(t.field(QStringLiteral("SRVN_KPREC")), r.KPrec);
        SetNoteLines(t.field(QStringLiteral("SRVN_READ")), r.ReadNote);
        SetNoteLines(t.field(QStringLiteral("SRVN_EDIT")), r.EditNote);
        t.post();
    }
    transaction.commit();
    Modified = false;
}
