/*
 * Carries the properties of one ingredient between its record in DM->SrvnTable and plain members.
 * Load remembers the code and fills the members; Save finds the record again by that code and
 * writes them back, so Load has to come first. The tables are shared through DM, and each access
 * runs under a TableState with all rows open. The precision steps depend on nothing but their
 * argument.
 */
#include "ingredients/SrvnPropModel.h"

#include "core/DMu.h"
#include "core/DMuTableState.h"
#include "core/StrUtil.h"
#include "ingredients/NoteField.h"
#include "platform/db/Table.h"

namespace {

// A null field gives no lines, while an empty text that is not null gives one empty line. Line
// ends are reduced to a single newline before the split, so no carriage return stays at the end of
// a line.
QStringList linesOf(const db::Field &f)
{
    if (f.isNull())
        return {};
    QString text = f.asString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.split(u'\n');
}

QString linkedText(int vid, int code)
{
    const bool osn = vid == 1;
    db::Table &t = osn ? DM->AllOsnTable : DM->AllKncTable;
    const QString prefix = osn ? QStringLiteral("ALLOSN") : QStringLiteral("ALLKNC");
    const QString kind = osn ? QStringLiteral("Основна дажба") : QStringLiteral("Концентрат");
    TableState keep(t, prefix + QStringLiteral("_CODE"));
    keep.holdControls();
    keep.openAllRows();
    // Without a positive code or a matching record only the name of the kind is returned.
    if (code <= 0 || !t.locate(prefix + QStringLiteral("_CODE"), code))
        return kind;
    return kind + QStringLiteral(": ") + t.field(prefix + QStringLiteral("_NAME")).asString() +
           QStringLiteral(";  код: ") + QString::number(code);
}

} // namespace

bool SrvnPropModel::Load(int code)
{
    Code = code;
    db::Table &t = DM->SrvnTable;
    TableState keep(t, QStringLiteral("SRVN_CODE"));
    keep.holdControls();
    keep.openAllRows();
    if (!t.locate(QStringLiteral("SRVN_CODE"), code))
        return false;
    // A null field takes the given default: 6 for both precisions, 0 for the others.
    auto intOr = [&](const char *name, int empty) {
        const db::Field &f = t.field(QLatin1String(name));
        return f.isNull() ? empty : f.asInteger();
    };
    Name = t.field(QStringLiteral("SRVN_NAME")).asString();
    Vid = intOr("SRVN_VID", 0);
    OkCode = Composite() ? intOr("SRVN_OKCODE", 0) : 0;
    Each = intOr("SRVN_EACH", 0);
    Me = t.field(QStringLiteral("SRVN_ME")).asBoolean();
    Prec = intOr("SRVN_PREC", 6);
    KPrec = intOr("SRVN_KPREC", 6);
    EditNote = linesOf(t.field(QStringLiteral("SRVN_EDIT")));
    ReadNote = linesOf(t.field(QStringLiteral("SRVN_READ")));
    TrimBlankLines(&ReadNote);
    LinkedText = Composite() ? linkedText(Vid, OkCode) : QString();
    return true;
}

// Zero is skipped: -1 becomes 0 and then 1. From 8 upwards nothing changes.
int SrvnPropModel::PrecUp(int prec)
{
    if (prec < 8)
        ++prec;
    if (prec == 0)
        ++prec;
    return prec;
}

// Zero is skipped downwards too: 1 becomes 0 and then -1. Values from -1 down stay as they are.
int SrvnPropModel::PrecDown(int prec)
{
    if (prec > 0)
        --prec;
    if (prec == 0)
        --prec;
    return prec;
}

void SrvnPropModel::Save()
{
    db::Table &t = DM->SrvnTable;
    TableState keep(t, QStringLiteral("SRVN_CODE"));
    keep.holdControls();
    keep.openAllRows();
    // When the record is not found, nothing is written and the caller is not told.
    if (!t.locate(QStringLiteral("SRVN_CODE"), Code))
        return;
    t.edit();
    if (!Composite()) {
        t.field(QStringLiteral("SRVN_ME")).setValue(Me);
        // Kind 0 is stored as null, which Load reads back as 0. Vid goes through its button and
        // back first, so the test is on the kind the dialog can show.
        if (KindOfItem(KindItem()) == 0)
            t.field(QStringLiteral("SRVN_VID")).clear();
        else
            t.field(QStringLiteral("SRVN_VID")).setValue(Vid);
        t.field(QStringLiteral("SRVN_EACH")).setValue(Each);
        t.field(QStringLiteral("SRVN_KPREC")).setValue(KPrec);
    }
    t.field(QStringLiteral("SRVN_PREC")).setValue(Prec);
    SetNoteLines(t.field(QStringLiteral("SRVN_EDIT")), EditNote);
    SetNoteLines(t.field(QStringLiteral("SRVN_READ")), ReadNote);
    t.post();
}
