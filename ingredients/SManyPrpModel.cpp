/*
 * Copies the properties of chosen ingredients from DM->SrvnTable into Rows, lets setters change
 * them in memory and writes them back in Save. The one-row property setters check the row index,
 * change Rows and go through changed(), which raises Modified and repeats the row in the working
 * table TDSProp. AddIngredients has to come first, because it obtains m_session, on which the
 * working tables and the queries depend. FillComponents then fills TDPOsKn, from which
 * ComponentsOf and PrintNotes read. Row numbers are positions in Rows and shift with SortBy,
 * whereas codes stay, so the marks are kept by code.
 */
#include "ingredients/SManyPrpModel.h"

#include <algorithm>

#include "core/DMu.h"
#include "core/DMuTableState.h"
#include "core/DclDjb.h"
#include "core/PrintText.h"
#include "core/RealUtil.h"
#include "core/StrUtil.h"
#include "ingredients/NoteField.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

namespace {

// The working copy of the rows and the components of the composite rows.
QList<db::TableDef> workTables()
{
    db::TableDef prop;
    prop.name = QStringLiteral("TDSProp");
    prop.fields = {db::integerField(QStringLiteral("SPROP_CODE")),
                   db::integerField(QStringLiteral("SPROP_ORDER")),
                   db::stringField(QStringLiteral("SPROP_NAME"), 255),
                   db::smallIntField(QStringLiteral("SPROP_VID")),
                   db::smallIntField(QStringLiteral("SPROP_EACH")),
                   db::booleanField(QStringLiteral("SPROP_ME")),
                   db::smallIntField(QStringLiteral("SPROP_PREC")),
                   db::smallIntField(QStringLiteral("SPROP_KPREC")),
                   db::memoField(QStringLiteral("SPROP_READ")),
                   db::memoField(QStringLiteral("SPROP_EDIT")),
                   db::integerField(QStringLiteral("SPROP_OKCODE"))};
    // One row per ingredient: AddIngredients empties the table at its first call and skips codes
    // already in Rows, so its INSERT does not meet this key twice.
    prop.primaryKey = QStringLiteral("SPROP_CODE");
    for (const char *f : {"SPROP_ORDER", "SPROP_NAME", "SPROP_VID", "SPROP_PREC", "SPROP_KPREC"})
        prop.indexes << db::IndexDef{QLatin1String(f), {QLatin1String(f)}, false};
    db::TableDef komp;
    komp.name = QStringLiteral("TDPOsKn");
    // The automatic key doubles as the component order: FillComponents inserts in recipe order and
    // ComponentsOf sorts by this field.
    komp.fields = {db::autoIncField(QStringLiteral("POSNKNC_KEY")),
                   db::integerField(QStringLiteral("POSNKNC_SCODE")),
                   db::integerField(QStringLiteral("POSNKNC_OKCODE")),
                   db::integerField(QStringLiteral("POSNKNC_KOMPCODE")),
                   db::floatField(QStringLiteral("POSNKNC_PREPKOL"))};
    komp.indexes = {
        db::IndexDef{QStringLiteral("POSNKNC_SCODE"), {QStringLiteral("POSNKNC_SCODE")}, false}};
    return {prop, komp};
}

// Both tables ship with the database like every other working table.
const db::SchemaDeclaration declared{workTables()};

QVariant optValue(const std::optional<int> &v)
{
    return v ? QVariant(*v) : QVariant();
}

QString joined(const QStringList &lines)
{
    return lines.isEmpty() ? QString() : lines.join(u'\n');
}

std::optional<int> optInt(const db::Field &f)
{
    return f.isNull() ? std::nullopt : std::optional<int>(f.asInteger());
}

// The reverse of optInt for Save: an emptied property clears the field, while a 0 is written as 0.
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
    return AddIngredients({code}) == 1;
}

// Appends the ingredients to Rows and TDSProp alike. A listed code is passed over, also when it
// occurs twice in one call, since Rows grows inside the loop: {7, 7, 9} on an empty list adds two
// rows if both codes are in DSrvn. Modified is not touched, as loading is no edit.
int SManyPrpModel::AddIngredients(const QList<int> &codes)
{
    db::Table &t = DM->SrvnTable;
    TableState keep(t, QStringLiteral("SRVN_CODE"));
    keep.holdControls();
    keep.openAllRows();
    // Entered only while there is no session yet. It clears what an earlier use left in the
    // working tables; done again later, it would drop the rows already added.
    if (!m_session) {
        m_session = DM->database();
        db::Statement(m_session.get(), QStringLiteral("DELETE FROM TDSProp")).exec();
        db::Statement(m_session.get(), QStringLiteral("DELETE FROM TDPOsKn")).exec();
    }
    db::Transaction transaction(m_session);
    int added = 0;
    for (int code : codes) {
        // locate also puts the cursor on the ingredient, and the field reads below depend on that
        // position.
        if (RowOfCode(code) >= 0 || !t.locate(QStringLiteral("SRVN_CODE"), code))
            continue;
        Row r;
        r.Code = code;
        // Taken before the append, so the first row gets 1. SortBy needs it for ties and to
        // restore the group's order, so no setter changes it.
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
        db::Statement st(m_session.get(),
                         QStringLiteral("INSERT INTO TDSProp (SPROP_CODE, SPROP_ORDER, SPROP_NAME, "
                                        "SPROP_VID, SPROP_EACH, SPROP_ME, SPROP_PREC, SPROP_KPREC, "
                                        "SPROP_READ, SPROP_EDIT, SPROP_OKCODE) VALUES "
                                        "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // The values must follow the column list above. Empty notes and a missing OkCode go in as
        // empty values, not as an empty text or 0.
        st.bindAll({r.Code, r.Order, r.Name, optValue(r.Vid), optValue(r.Each), r.Me,
                    optValue(r.Prec), optValue(r.KPrec),
                    r.ReadNote.isEmpty() ? QVariant() : QVariant(joined(r.ReadNote)),
                    r.EditNote.isEmpty() ? QVariant() : QVariant(joined(r.EditNote)),
                    r.OkCode > 0 ? QVariant(r.OkCode) : QVariant()});
        st.exec();
        ++added;
    }
    transaction.commit();
    return added;
}

// Call it after Rows holds the new value, because the UPDATE reads it from there. Name, order,
// read-only note and OkCode are left out, as no setter changes them. Without a session there is no
// working copy, and only Modified is raised.
void SManyPrpModel::changed(int row)
{
    Modified = true;
    if (!m_session || row < 0 || row >= Rows.size())
        return;
    const Row &r = Rows[row];
    db::Statement st(m_session.get(),
                     QStringLiteral("UPDATE TDSProp SET SPROP_VID = ?, SPROP_EACH = ?, "
                                    "SPROP_ME = ?, SPROP_PREC = ?, SPROP_KPREC = ?, "
                                    "SPROP_EDIT = ? WHERE SPROP_CODE = ?"));
    st.bindAll({optValue(r.Vid), optValue(r.Each), r.Me, optValue(r.Prec), optValue(r.KPrec),
                r.EditNote.isEmpty() ? QVariant() : QVariant(joined(r.EditNote)), r.Code});
    st.exec();
}

// Puts the many UPDATEs that f causes through changed() into a single transaction. f gets the
// position in Rows and must not add, remove or reorder rows while the loop runs.
template <typename F> void SManyPrpModel::forEveryRow(F &&f)
{
    // One transaction for the rows of the working copy.
    std::optional<db::Transaction> transaction;
    if (m_session)
        transaction.emplace(m_session);
    for (int i = 0; i < Rows.size(); ++i)
        f(i);
    if (transaction)
        transaction->commit();
}

// Kind 0 empties a kind of 3 to 5; an empty kind or a 0 stays and does not count as a change.
// Other kinds are stored unchecked, so callers pass 3, 4 or 5: a 1 or 2 would make the row
// composite, and this method would then refuse to change it back.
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
            changed(row);
        }
        return;
    }
    // An empty Vid compares unequal to a number, so a first choice gets through, while choosing
    // the present kind again leaves Modified alone.
    if (r.Vid == kind)
        return;
    r.Vid = kind;
    changed(row);
}

void SManyPrpModel::SetKindAll(int kind)
{
    forEveryRow([&](int i) { SetKind(i, kind); });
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
    changed(row);
}

// own and other are the bits 1 and 2. ToggleOsnDefault takes 0 or empty to 1 and 2 to 3, but 1 or
// 3 to empty, so a second click on a 3 drops the concentrate bit as well.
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
    changed(row);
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
    changed(row);
}

void SManyPrpModel::NoDefaultAll()
{
    forEveryRow([&](int i) { NoDefault(i); });
}

void SManyPrpModel::ToggleMe(int row)
{
    if (row < 0 || row >= Rows.size() || Rows[row].Composite())
        return;
    Rows[row].Me = !Rows[row].Me;
    changed(row);
}

void SManyPrpModel::SetMeAll(bool on)
{
    forEveryRow([&](int i) {
        Row &r = Rows[i];
        // Composite rows keep their flag, as in ToggleMe. If no row differs, nothing is written
        // and Modified keeps its value.
        if (!r.Composite() && r.Me != on) {
            r.Me = on;
            changed(i);
        }
    });
}

// Steps up while jumping over 0 and everything below -1: 2 gives 3, -1 gives 0 and so 1, -5 gives
// -4 and so -1, and 127 stays.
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
    changed(row);
}

// Steps down with -1 as the floor: 3 gives 2, 1 gives 0 and so -1, and -1 gives -2 and so -1
// again. Neither this nor PrecPlus produces a 0.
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
    changed(row);
}

void SManyPrpModel::PrecAll(int row, bool konc)
{
    if (row < 0 || row >= Rows.size())
        return;
    // A copy, not a reference, as the loop overwrites the source row too. An empty precision is
    // not spread to the other rows.
    const auto v = konc ? Rows[row].KPrec : Rows[row].Prec;
    if (!v)
        return;
    forEveryRow([&](int i) {
        (konc ? Rows[i].KPrec : Rows[i].Prec) = v;
        changed(i);
    });
}

void SManyPrpModel::SetEditNote(int row, const QStringList &lines)
{
    if (row < 0 || row >= Rows.size() || Rows[row].EditNote == lines)
        return;
    Rows[row].EditNote = lines;
    changed(row);
}

// Replaces the earlier marks. Positions outside Rows are ignored, and the codes are stored so that
// a later SortBy leaves the same ingredients marked.
void SManyPrpModel::SetMarked(const QList<int> &rows)
{
    m_marked.clear();
    for (int i : rows)
        if (i >= 0 && i < Rows.size())
            m_marked.insert(Rows[i].Code);
}

bool SManyPrpModel::IsMarked(int row) const
{
    return row >= 0 && row < Rows.size() && m_marked.contains(Rows[row].Code);
}

// Walks round from the row after from and tests from itself last: with 5 rows and from 3 the order
// is 4, 0, 1, 2, 3. An empty list skips the loop, so the modulo does not meet a 0. An empty text
// matches the first row tested.
int SManyPrpModel::FindName(const QString &text, int from) const
{
    const int rows = int(Rows.size());
    const QString upper = text.toUpper();
    for (int k = 1; k <= rows; ++k) {
        const int r = (std::max(from, 0) + k) % rows;
        if (Rows[r].Name.toUpper().contains(upper))
            return r;
    }
    return -1;
}

int SManyPrpModel::RowOfCode(int code) const
{
    for (int i = 0; i < Rows.size(); ++i)
        if (Rows[i].Code == code)
            return i;
    return -1;
}

// Reorders Rows itself, so positions held by a caller are stale afterwards; RowOfCode finds a row
// again. Because SortColumn starts as ColOrder, a first call with ColOrder already turns to
// descending.
bool SManyPrpModel::SortBy(int column)
{
    // An empty value orders before every value.
    auto key = [column](const Row &r) -> std::optional<int> {
        switch (column) {
        case ColVid:
            return r.Vid;
        case ColPrec:
            return r.Prec;
        case ColKPrec:
            return r.KPrec;
        default:
            return r.Order;
        }
    };
    if (column != ColOrder && column != ColName && column != ColVid && column != ColPrec &&
        column != ColKPrec)
        return false;
    Descending = column == SortColumn ? !Descending : false;
    SortColumn = column;
    const bool down = Descending;
    std::stable_sort(Rows.begin(), Rows.end(), [&](const Row &a, const Row &b) {
        int c = 0;
        if (column == ColName)
            c = QString::localeAwareCompare(a.Name, b.Name);
        else {
            const auto x = key(a), y = key(b);
            c = x == y ? 0 : (x < y ? -1 : 1);
        }
        // Ties ignore the direction: two rows of kind 3 with orders 2 and 5 stand as 2, 5 both
        // ascending and descending.
        if (c == 0)
            return a.Order < b.Order;
        return down ? c > 0 : c < 0;
    });
    return true;
}

// The kind of a composite row is fixed, so its kind column offers the inclusion popup instead, and
// so do its order, name and premix columns. On other rows those three offer none.
SManyPrpModel::Popup SManyPrpModel::PopupFor(int row, int column) const
{
    if (row < 0 || row >= Rows.size())
        return Popup::None;
    const bool composite = Rows[row].Composite();
    switch (column) {
    case ColVid:
        return composite ? Popup::Each : Popup::Vid;
    case ColEach:
        return Popup::Each;
    case ColPrec:
    case ColKPrec:
        return Popup::PlusMinus;
    default:
        return composite ? Popup::Each : Popup::None;
    }
}

int SManyPrpModel::KindItem(const std::optional<int> &vid)
{
    const int v = vid.value_or(0);
    return v >= 3 && v <= 5 ? v - 3 : 3;
}

// A 3 checks the joint item and both single ones. An empty value, a 0 and an unexpected number
// check the "no" item.
SManyPrpModel::EachChecks SManyPrpModel::EachChecksOf(const Row &r)
{
    EachChecks c;
    if (r.Composite())
        return c;
    c.Shown = true;
    if (!r.Each) {
        c.No = true;
        return c;
    }
    switch (*r.Each) {
    case 1:
        c.Osn = true;
        break;
    case 2:
        c.Knc = true;
        break;
    case 3:
        c.Default = c.Osn = c.Knc = true;
        break;
    default:
        c.No = true;
    }
    return c;
}

QString SManyPrpModel::DefaultCaption(bool checked)
{
    return checked ? QStringLiteral("Включва се във всяка нова дажба")
                   : QStringLiteral("Да се включва във всяка нова дажба");
}

QString SManyPrpModel::OsnDefaultCaption(bool checked)
{
    return checked ? QStringLiteral("Включва се във всяка нова основна дажба")
                   : QStringLiteral("Да се включва във всяка основна нова дажба");
}

QString SManyPrpModel::KncDefaultCaption(bool checked)
{
    return checked ? QStringLiteral("Включва се във всеки нов концентрат")
                   : QStringLiteral("Да се включва всеки нов концентрат");
}

// The kind picks table and label: 1 reads DAllOsn, 2 reads DAllKnc, both by OkCode. A code no
// longer found there gives an empty line, as does a row that is not composite.
QString SManyPrpModel::LinkedCaption(int row) const
{
    if (!m_session || row < 0 || row >= Rows.size())
        return QString();
    const Row &r = Rows[row];
    const int vid = r.Vid.value_or(0);
    if (r.OkCode <= 0 || (vid != 1 && vid != 2))
        return QString();
    const bool osn = vid == 1;
    db::Statement st(m_session.get(),
                     osn ? QStringLiteral("SELECT ALLOSN_NAME FROM DAllOsn WHERE ALLOSN_CODE = ?")
                         : QStringLiteral("SELECT ALLKNC_NAME FROM DAllKnc WHERE ALLKNC_CODE = ?"));
    st.bind(1, r.OkCode);
    if (!st.step())
        return QString();
    return (osn ? QStringLiteral("Основна дажба: ") : QStringLiteral("Концентрат: ")) + st.text(0) +
           QStringLiteral(";  код: ") + QString::number(r.OkCode);
}

// Rebuilds the whole list in one transaction. Call it after the rows are added and before
// ComponentsOf or PrintNotes, which see just what was listed here last.
void SManyPrpModel::FillComponents()
{
    if (!m_session)
        return;
    db::Transaction transaction(m_session);
    db::Statement(m_session.get(), QStringLiteral("DELETE FROM TDPOsKn")).exec();
    // One text serves two tables of the same layout: arg() puts the field prefix in for %1 and the
    // table for %2. The join drops recipe rows whose ingredient is gone from DSrvn, and the
    // sorting fixes the order in which the automatic keys are given.
    const QString recipe = QStringLiteral(
        "SELECT r.%1_SCODE, r.%1_KOLICH FROM %2 r JOIN DSrvn s ON s.SRVN_CODE = r.%1_SCODE "
        "WHERE r.%1_RCODE = ? AND r.%1_KOLICH IS NOT NULL ORDER BY r.%1_ORDER, r.%1_KEY");
    const QString osn = recipe.arg(QStringLiteral("OSALL"), QStringLiteral("DOSAll"));
    const QString knc = recipe.arg(QStringLiteral("KSALL"), QStringLiteral("DKSAll"));
    for (const Row &r : Rows) {
        const int vid = r.Vid.value_or(0);
        if (r.OkCode <= 0 || (vid != 1 && vid != 2))
            continue;
        db::Statement st(m_session.get(), vid == 1 ? osn : knc);
        st.bind(1, r.OkCode);
        while (st.step()) {
            const double kolich = st.value(1).toDouble();
            if (RealCompare(6, kolich, 0.0) != 1)
                continue;
            db::Statement add(
                m_session.get(),
                QStringLiteral("INSERT INTO TDPOsKn (POSNKNC_SCODE, "
                               "POSNKNC_KOMPCODE, POSNKNC_PREPKOL) VALUES (?, ?, ?)"));
            add.bindAll({r.Code, st.value(0), kolich});
            add.exec();
        }
    }
    transaction.commit();
}

// Reads the working list, not the recipe, but takes names and precisions from DSrvn at the time of
// the call. The left join keeps a component listed even if its DSrvn row has gone since
// FillComponents.
QList<SManyPrpModel::Component> SManyPrpModel::ComponentsOf(int row) const
{
    QList<Component> list;
    if (!m_session || row < 0 || row >= Rows.size())
        return list;
    db::Statement st(
        m_session.get(),
        QStringLiteral("SELECT k.POSNKNC_KOMPCODE, s.SRVN_NAME, k.POSNKNC_PREPKOL, s.SRVN_PREC, "
                       "s.SRVN_KPREC FROM "
                       "TDPOsKn k LEFT JOIN DSrvn s ON s.SRVN_CODE = "
                       "k.POSNKNC_KOMPCODE WHERE k.POSNKNC_SCODE = ? ORDER BY "
                       "k.POSNKNC_KEY"));
    st.bind(1, Rows[row].Code);
    while (st.step()) {
        Component c;
        c.Code = int(st.int64(0));
        c.Name = st.text(1);
        c.Kolich = st.value(2).toDouble();
        // at the raw material's precision in a base ration or a concentrate
        const int prec = int(st.int64(Rows[row].Vid == 2 ? 4 : 3));
        c.KolichText = ComponentAmountText(prec, c.Kolich);
        list << c;
    }
    return list;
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

QStringList SManyPrpModel::PrintNotes() const
{
    QStringList notes;
    for (int r = 0; r < Rows.size(); ++r) {
        const Row &row = Rows[r];
        QStringList body = row.ReadNote;
        for (const Component &k : ComponentsOf(r))
            body << k.Name + QStringLiteral(" - ") + k.KolichText + QStringLiteral(" кг");
        body << row.EditNote;
        if (body.isEmpty())
            continue;
        const QString vid = VidText(row.Vid);
        notes << QString()
              << (vid.isEmpty() ? QString() : vid + QStringLiteral(" ")) + row.Name.toUpper()
              << body;
    }
    // Added last, since only after the loop is it known whether some row had anything to print.
    if (!notes.isEmpty())
        notes.prepend(QStringLiteral("ЗАБЕЛЕЖКИ"));
    return notes;
}

// Writes the rows whether changed or not; name and OkCode are left out, and SRVN_READ gets the
// note as it was loaded. Modified falls only after the commit, so a failure before it leaves the
// changes marked as unsaved.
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
