// The norm editor's raw-material page: the limits of each raw material as fed,
// in dry matter and in a concentrate, their checks, keeping a row's bounds in
// one basis, the ban of a raw material, and the dry-matter group limits.

#include "norms/NormEditor.h"

#include "core/IZP.h"
#include "core/RealUtil.h"
#include "core/StrUtil.h"
#include "core/TableUtil.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

using db::Field;
using db::Table;

namespace {

// Holds a table's controls disabled for as long as the object lives. The destructor enables them
// again, so an early return or an exception inside the scope still pairs each disable with an
// enable.
class ControlsOff {
public:
    explicit ControlsOff(Table &t) : m_t(t) { m_t.disableControls(); }
    ~ControlsOff() { m_t.enableControls(); }

private:
    Table &m_t;
};

QString S(const char *s)
{
    return QString::fromLatin1(s);
}

// While set, a refused post of a raw-material row shows no message (the
// posts the grid makes on its own when the user changes the column or leaves
// it).
bool quietRefusals = false;

// Stops the post that is under way by throwing db::Abort. The quiet flag suppresses just the
// message; the exception is thrown either way, so a refused row is refused in both modes.
[[noreturn]] void refuse(const QString &text)
{
    if (!quietRefusals)
        Dialogs::error(text);
    throw db::Abort();
}

bool blank(const QString &s)
{
    return RemoveBlanks(s).isEmpty();
}

const QString MinPositive = QStringLiteral("Минимумът трябва да е по-голям от 0.");
const QString MaxNotNegative = QStringLiteral("Максимумът трябва да е >=0");
const QString MinNotAboveMax =
    QStringLiteral("Минимумът трябва да е по-малък или равен на максимума.");

// One pair of bounds of the ration view: a minimum above 0, a maximum not
// below 0 and not below the minimum.
void checkPair(Table &t, const char *minField, const char *maxField)
{
    // A null bound means no limit on that side, and the order test runs just when both are filled.
    // A minimum of 5 with a null maximum passes, 0 is refused as a minimum, and 5 with a maximum
    // of 3 reaches the last test. RealCompare gives 1 for greater and 255 for less.
    const Field &mn = t.field(S(minField));
    const Field &mx = t.field(S(maxField));
    if (!mn.isNull()) {
        if (RealCompare(6, mn.asFloat(), 0) != 1)
            refuse(MinPositive);
        if (!mx.isNull()) {
            if (RealCompare(6, mx.asFloat(), 0) == 255)
                refuse(MaxNotNegative);
            if (RealCompare(6, mx.asFloat(), mn.asFloat()) == 255)
                refuse(MinNotAboveMax);
        }
    } else if (!mx.isNull() && RealCompare(6, mx.asFloat(), 0) == 255) {
        refuse(MaxNotNegative);
    }
}

// A closing bracket or an argument separator that stands outside every
// bracket: the postfix conversion refuses it with a message of its own, which
// a quiet check must not show.
bool strayCloser(const TItemArray &items)
{
    // Brackets opened so far and not yet closed. A separator inside a bracket is met at depth 1
    // and passes, while a closer met at depth 0 ends the scan. A bracket left open is not reported
    // here.
    int depth = 0;
    for (const TFormulaItem &i : items) {
        if (i.Kind == FormulaKind::OpenBracket)
            ++depth;
        else if (i.Kind == FormulaKind::CloseBracket || i.Kind == FormulaKind::Separator) {
            if (depth == 0)
                return true;
            if (i.Kind == FormulaKind::CloseBracket)
                --depth;
        }
    }
    return false;
}

bool inUnit(double x)
{
    // Both ends belong to the range: 0 and 1 pass, and so does a value that compares equal to
    // either at this precision.
    return RealCompare(6, x, 0) != 255 && RealCompare(6, x, 1) != 1;
}

} // namespace

// Marks that no formula edit is pending. It is a string of one null character, which differs from
// an empty string, so an edit that began on an empty formula still counts as pending.
const QString NormEditor::NoFormulaEdit = QString(QChar(0));

// Checks a formula in three stages, each run only if the one before succeeded: splitting into
// items, conversion to postfix, and a check of the postfix. Blank text passes. On false,
// FormulaError holds the text that the before-post handlers hand to refuse.
bool NormEditor::CheckSrvnFormula(const QString &text)
{
    FormulaError.clear();
    if (blank(text))
        return true;
    TItemArray items, postfix;
    RightSyntax(text, items, FormulaError, 255);
    if (!FormulaError.isEmpty())
        return false;
    bool fail = quietRefusals && strayCloser(items);
    if (!fail)
        IPZ(items, postfix, fail);
    if (!fail)
        CheckIPZ(postfix, fail);
    // The two later stages report failure through a flag without a text, so a general message is
    // supplied here. A message from RightSyntax has already returned above and is kept as it is.
    if (fail)
        FormulaError = QStringLiteral("Неправилна формула");
    return !fail;
}

bool NormEditor::SrvnCellEditable(const QString &field)
{
    // A cut code other than -1 locks the raw-material rows: editing, edit marks, quiet posting and
    // the ban click all test for it.
    if (SrvnCutCode != -1 || !NrSrvnTable.active() || NrSrvnTable.isEmpty())
        return false;
    if (field == S("NRSRVN_KMIN") || field == S("NRSRVN_KMAX"))
        return true;
    // A formula and constants exclude each other on the same side. While the minimum formula is
    // not blank, both minimum cells are locked, but the maximum cells stay open unless they have a
    // formula of their own.
    if (field == S("NRSRVN_MIN") || field == S("NRSRVN_MINSU"))
        return blank(NrSrvnTable.field(S("NRSRVN_FMIN")).asString());
    if (field == S("NRSRVN_MAX") || field == S("NRSRVN_MAXSU"))
        return blank(NrSrvnTable.field(S("NRSRVN_FMAX")).asString());
    return false;
}

// Records which limit the user typed. srvnBeforePost uses these marks to choose its checks, and
// srvnAfterPost passes them on so that the basis typed last can displace the other one.
void NormEditor::MarkSrvnEdited(const QString &field)
{
    if (SrvnCutCode != -1)
        return;
    if (field == S("NRSRVN_KMIN") || field == S("NRSRVN_KMAX"))
        EditedKLimit = true;
    else if (field == S("NRSRVN_MIN"))
        EditedMin = true;
    else if (field == S("NRSRVN_MAX"))
        EditedMax = true;
    else if (field == S("NRSRVN_MINSU"))
        EditedMinSu = true;
    else if (field == S("NRSRVN_MAXSU"))
        EditedMaxSu = true;
}

void NormEditor::BeginSrvnFormula(bool minimum)
{
    if (NrSrvnTable.isEmpty())
        return;
    // The text kept here differs from NoFormulaEdit, and that difference is what tells the post
    // handlers that a formula edit is pending on this side.
    const QString text =
        NrSrvnTable.field(minimum ? S("NRSRVN_FMIN") : S("NRSRVN_FMAX")).asString();
    (minimum ? OldFMin : OldFMax) = text;
}

void NormEditor::srvnBeforePost(Table &t)
{
    // With this switch off the row is posted without any of the checks below.
    if (!NrSrvnCalcOn)
        return;
    // Typed limits take precedence over a pending formula edit. View 0 checks the dry-matter and
    // as-fed pairs; the other views check the concentrate limits, which must lie between 0 and 1.
    if (EditedKLimit || EditedMin || EditedMax || EditedMinSu || EditedMaxSu) {
        if (NormView == 0) {
            checkPair(t, "NRSRVN_MINSU", "NRSRVN_MAXSU");
            checkPair(t, "NRSRVN_MIN", "NRSRVN_MAX");
        } else {
            const Field &mn = t.field(S("NRSRVN_KMIN"));
            const Field &mx = t.field(S("NRSRVN_KMAX"));
            if (!mn.isNull() && !inUnit(mn.asFloat()))
                refuse(QStringLiteral("Минимумът трябва да е между 0 и 1"));
            if (!mx.isNull() && !inUnit(mx.asFloat()))
                refuse(QStringLiteral("Максимумът трябва да е между 0 и 1."));
            if (!mn.isNull() && !mx.isNull() && RealCompare(6, mx.asFloat(), mn.asFloat()) == 255)
                refuse(MinNotAboveMax);
        }
        return;
    }
    FormulaError.clear();
    QString text;
    if (OldFMin != NoFormulaEdit)
        text = t.field(S("NRSRVN_FMIN")).asString();
    else if (OldFMax != NoFormulaEdit)
        text = t.field(S("NRSRVN_FMAX")).asString();
    else
        return;
    if (!CheckSrvnFormula(text))
        refuse(FormulaError);
}

namespace {

// Posts a pending edit of a row; a refusal shows no message and gives false.
bool postQuietly(Table &t)
{
    // A row with no edit pending counts as posted, so callers may go on.
    if (t.state() != Table::State::Edit && t.state() != Table::State::Insert)
        return true;
    // The previous value is put back on each way out, so a call made while refusals are already
    // quiet leaves them quiet. Only db::Abort becomes false; other exceptions go on to the caller.
    const bool was = quietRefusals;
    quietRefusals = true;
    try {
        t.post();
    } catch (const db::Abort &) {
        quietRefusals = was;
        return false;
    } catch (...) {
        quietRefusals = was;
        throw;
    }
    quietRefusals = was;
    return true;
}

} // namespace

bool NormEditor::PostNormSrvnRow()
{
    return SrvnCutCode == -1 && postQuietly(NrSrvnTable);
}

bool NormEditor::PostNormRestrRow()
{
    return postQuietly(NRestrTable);
}

// Makes one complete edit and post of the current row. Callers in the after-post path reset their
// edit marks first, so a post handler that runs during this inner post finds nothing pending.
void NormEditor::setSrvn(const std::function<void(Table &)> &change)
{
    NrSrvnTable.edit();
    change(NrSrvnTable);
    NrSrvnTable.post();
}

void NormEditor::srvnAfterPost(Table &t)
{
    const bool minFormula = OldFMin != NoFormulaEdit;
    const bool maxFormula = OldFMax != NoFormulaEdit;
    const bool anyFlag = EditedKLimit || EditedMin || EditedMax || EditedMinSu || EditedMaxSu;
    // Its destructor gives the end-of-edit notice on every way out, the early return included, and
    // after the follow-up posts below are done.
    struct Ended {
        NormEditor &e;
        ~Ended()
        {
            if (e.SrvnEditEnded)
                e.SrvnEditEnded();
        }
    } ended{*this};
    if (!anyFlag && !minFormula && !maxFormula) {
        NormChanged = true;
        return;
    }
    if (anyFlag) {
        // The marks are copied before they are reset, because the reconciliation needs them while
        // its own posts must find them cleared.
        const bool mn = EditedMin, mx = EditedMax, mnSu = EditedMinSu, mxSu = EditedMaxSu;
        EditedKLimit = EditedMin = EditedMax = EditedMinSu = EditedMaxSu = false;
        ReconcileSrvnLimits(mn, mx, mnSu, mxSu, true);
    } else {
        OldFMin = OldFMax = NoFormulaEdit;
        const bool minBlank = blank(t.field(S("NRSRVN_FMIN")).asString());
        const bool maxBlank = blank(t.field(S("NRSRVN_FMAX")).asString());
        // A formula of nothing but blanks is stored as null, so that the row holds one form of "no
        // formula".
        if (minFormula && minBlank && !t.field(S("NRSRVN_FMIN")).isNull())
            setSrvn([](Table &r) { r.field(S("NRSRVN_FMIN")).clear(); });
        if (maxFormula && maxBlank && !t.field(S("NRSRVN_FMAX")).isNull())
            setSrvn([](Table &r) { r.field(S("NRSRVN_FMAX")).clear(); });
        // Comes after blank formulas have been turned to null, so it works on the cleaned row.
        MarkNeededNormParams();
        // A new formula replaces the constants of its side in both bases. Entering a minimum
        // formula clears NRSRVN_MIN and NRSRVN_MINSU and leaves the maximum fields alone.
        if ((minFormula && !minBlank) || (maxFormula && !maxBlank))
            setSrvn([&](Table &r) {
                if (minFormula && !minBlank) {
                    r.field(S("NRSRVN_MIN")).clear();
                    r.field(S("NRSRVN_MINSU")).clear();
                }
                if (maxFormula && !maxBlank) {
                    r.field(S("NRSRVN_MAX")).clear();
                    r.field(S("NRSRVN_MAXSU")).clear();
                }
            });
    }
    NormChanged = true;
}

// Drops all edit marks with the abandoned edit; otherwise the next post would be treated as a
// change of limits or formula.
void NormEditor::srvnAfterCancel(Table &)
{
    EditedKLimit = EditedMin = EditedMax = EditedMinSu = EditedMaxSu = false;
    OldFMin = OldFMax = NoFormulaEdit;
    if (SrvnEditEnded)
        SrvnEditEnded();
}

// Keeps a row's bounds in the basis just edited by clearing both bounds of the other one. With
// NRSRVN_MIN 10 and NRSRVN_MAX 15, typing 12 into NRSRVN_MINSU clears both of those. If both bases
// are marked, dry matter wins.
void NormEditor::ReconcileSrvnLimits(bool minEdited, bool maxEdited, bool minSuEdited,
                                     bool maxSuEdited, bool askBan)
{
    if (!(minEdited || maxEdited || minSuEdited || maxSuEdited))
        return;
    Table &t = NrSrvnTable;
    auto positive = [&t](const char *f) {
        return !t.field(S(f)).isNull() && RealCompare(4, t.field(S(f)).asFloat(), 0) == 1;
    };
    // Looks for a filled field first, so a row with nothing to clear is not edited and posted
    // again.
    auto empty = [this](std::initializer_list<const char *> fields) {
        bool any = false;
        for (const char *f : fields)
            any = any || !NrSrvnTable.field(S(f)).isNull();
        if (any)
            setSrvn([&](Table &r) {
                for (const char *f : fields)
                    r.field(S(f)).clear();
            });
    };
    if (minSuEdited) {
        if (positive("NRSRVN_MINSU"))
            empty({"NRSRVN_MIN", "NRSRVN_MAX"});
    } else if (minEdited) {
        if (positive("NRSRVN_MIN"))
            empty({"NRSRVN_MINSU", "NRSRVN_MAXSU"});
    }
    bool zero = false;
    if (maxSuEdited) {
        // Any non-null maximum displaces the other basis, zero included, whereas a minimum must be
        // above zero to do so. Erasing a maximum leaves the other basis as it was.
        if (!t.field(S("NRSRVN_MAXSU")).isNull()) {
            zero = RealEqual(4, t.field(S("NRSRVN_MAXSU")).asFloat(), 0);
            empty({"NRSRVN_MIN", "NRSRVN_MAX"});
        }
    } else if (maxEdited) {
        if (!t.field(S("NRSRVN_MAX")).isNull()) {
            zero = RealEqual(4, t.field(S("NRSRVN_MAX")).asFloat(), 0);
            empty({"NRSRVN_MINSU", "NRSRVN_MAXSU"});
        }
    }
    // The seventh letter of the question's first word is a Latin "a".
    if (askBan && zero && Dialogs::confirm(QStringLiteral("Забранa на суровината в концентрати?")))
        setSrvn([](Table &r) {
            // The minimum goes together with the zero maximum: a remaining minimum of 0.1 would
            // exceed it and fail the check in srvnBeforePost.
            r.field(S("NRSRVN_KMIN")).clear();
            r.field(S("NRSRVN_KMAX")).setAsFloat(0);
        });
}

void NormEditor::NNoPrepClick()
{
    if (!NrSrvnTable.active() || NrSrvnTable.isEmpty() || SrvnCutCode != -1)
        return;
    // The ban is written as zero in all three maxima, with the minima and both formulas emptied so
    // that nothing contradicts the zeros. One edit carries all eight fields, so the row is not
    // posted half changed.
    setSrvn([](Table &r) {
        for (const char *f : {"NRSRVN_MAX", "NRSRVN_MAXSU", "NRSRVN_KMAX"})
            r.field(S(f)).setAsFloat(0);
        for (const char *f :
             {"NRSRVN_FMAX", "NRSRVN_MIN", "NRSRVN_MINSU", "NRSRVN_FMIN", "NRSRVN_KMIN"})
            r.field(S(f)).clear();
    });
    NormChanged = true;
}

bool NormEditor::NoPrepChecked(bool *enabled)
{
    // Set before the empty-table return, so the caller gets false for an empty table as well. A
    // row being edited also disables the command.
    if (enabled)
        *enabled = SrvnCutCode == -1 && NrSrvnTable.state() == Table::State::Browse &&
                   !NrSrvnTable.isEmpty();
    if (NrSrvnTable.isEmpty())
        return false;
    // Zero is judged at the row's own precision, not at a fixed one.
    const int prec = NrSrvnTable.field(S("NRSRVN_CalcPREC")).asInteger();
    const Field &mx = NrSrvnTable.field(S("NRSRVN_MAX"));
    const Field &mxSu = NrSrvnTable.field(S("NRSRVN_MAXSU"));
    const auto isZero = [prec](const Field &f) { return RealEqual(prec, f.asFloat(), 0); };
    // With both bases filled, both maxima must be zero. A row with 0 as fed and 5 in dry matter is
    // shown unchecked, and the command is disabled.
    if (!mx.isNull() && !mxSu.isNull()) {
        const bool checked = isZero(mx) && isZero(mxSu);
        if (!checked && enabled)
            *enabled = false;
        return checked;
    }
    // With one maximum filled, that one decides. With neither filled the result is false, since no
    // limit is not a ban.
    return (!mx.isNull() && isZero(mx)) || (mx.isNull() && !mxSu.isNull() && isZero(mxSu));
}

// ---- dry-matter group limits -------------------------------------------------

void NormEditor::BeginRestrFormula(bool minimum)
{
    if (NRestrTable.isEmpty())
        return;
    // Works like the raw-material formulas, but with its own pair of marks, so an edit on one
    // table does not affect posts on the other.
    const QString text =
        NRestrTable.field(minimum ? S("NRESTR_FMIN") : S("NRESTR_FMAX")).asString();
    (minimum ? OldRestrFMin : OldRestrFMax) = text;
}

void NormEditor::restrBeforePost(Table &t)
{
    QString text;
    if (OldRestrFMin != NoFormulaEdit)
        text = t.field(S("NRESTR_FMIN")).asString();
    else if (OldRestrFMax != NoFormulaEdit)
        text = t.field(S("NRESTR_FMAX")).asString();
    else
        return;
    // Shares the raw-material formula check, and with it FormulaError, which each call clears
    // first.
    if (!CheckSrvnFormula(text))
        refuse(FormulaError);
}

void NormEditor::restrAfterPost(Table &t)
{
    const bool minFormula = OldRestrFMin != NoFormulaEdit;
    const bool maxFormula = OldRestrFMax != NoFormulaEdit;
    // Reset before the inner post below, so a handler run by that post finds no formula edit
    // pending.
    OldRestrFMin = OldRestrFMax = NoFormulaEdit;
    NormChanged = true;
    // Both decisions are taken before the row is reopened, so a single edit and post serves both
    // sides.
    const bool clearMin = minFormula && blank(t.field(S("NRESTR_FMIN")).asString()) &&
                          !t.field(S("NRESTR_FMIN")).isNull();
    const bool clearMax = maxFormula && blank(t.field(S("NRESTR_FMAX")).asString()) &&
                          !t.field(S("NRESTR_FMAX")).isNull();
    if (clearMin || clearMax) {
        t.edit();
        if (clearMin)
            t.field(S("NRESTR_FMIN")).clear();
        if (clearMax)
            t.field(S("NRESTR_FMAX")).clear();
        t.post();
    }
    if (minFormula || maxFormula)
        MarkNeededNormParams();
}

void NormEditor::restrAfterCancel(Table &)
{
    OldRestrFMin = OldRestrFMax = NoFormulaEdit;
}

// ---- catalogue order and the print's texts -------------------------------------

void NormEditor::NAsDBClick()
{
    Table &t = NrPkztTable;
    if (!t.active() || t.recordCount() <= 1)
        return;
    const bool calcOn = NrPkztCalcOn;
    // Off during the series of posts below, then put back to the value it had.
    NrPkztCalcOn = false;
    const int here = t.field(S("NRPKZT_CODE")).asInteger();
    ControlsOff off(t);
    {
        db::Transaction tx;
        // The walk goes by code because the loop rewrites NRPKZT_ORDER. Walking in that order
        // would let rows move under the cursor, to be skipped or met twice.
        t.setIndexFieldNames(S("NRPKZT_CODE"));
        for (t.first(); !t.eof(); t.next()) {
            const Indicator *i = indicator(t.field(S("NRPKZT_CODE")).asInteger());
            // A row whose code has no indicator keeps its present order number and takes part in
            // the renumbering with it.
            if (!i)
                continue;
            t.edit();
            t.field(S("NRPKZT_ORDER")).setAsInteger(i->order);
            t.post();
        }
        // Done inside the same transaction, so the copied order and the renumbering are committed
        // together.
        RenumberInOrder(t, S("NRPKZT_ORDER"));
        tx.commit();
    }
    NrPkztCalcOn = calcOn;
    // The walk ended past the last row; this returns to the row the user was on.
    t.locate(S("NRPKZT_CODE"), here);
    t.refresh();
    NormChanged = true;
}

QString NormEditor::PrintTitle() const
{
    return QStringLiteral("НОРМИ ЗА ХРАНЕНЕ НА ") + AnimalName.toUpper();
}

// Builds the notes block: a heading, then for each raw material with a note its name in capitals
// and the note's lines indented.
QStringList NormEditor::PrintNotes()
{
    Table &t = NrSrvnTable;
    if (!t.active() || t.isEmpty())
        return {};
    QStringList block{QStringLiteral("ЗАБЕЛЕЖКИ:")};
    const int here = t.field(S("NRSRVN_CODE")).asInteger();
    {
        ControlsOff off(t);
        for (t.first(); !t.eof(); t.next()) {
            const QString note = t.field(S("NRSRVN_NOTE")).asString();
            if (note.isEmpty())
                continue;
            // Splitting at line feeds and dropping carriage returns handles both line-end styles:
            // "a\r\nb" gives two clean lines, "a" and "b".
            const QStringList lines = note.split(QLatin1Char('\n'));
            block << m_srvnNames.value(t.field(S("NRSRVN_CODE")).asInteger()).toUpper();
            for (const QString &l : lines)
                block << QStringLiteral("    ") + QString(l).remove(QLatin1Char('\r'));
        }
    }
    t.locate(S("NRSRVN_CODE"), here);
    // A block with just the heading means no row had a note, so an empty list is returned and no
    // heading is left on its own.
    return block.size() > 1 ? block : QStringList{};
}
