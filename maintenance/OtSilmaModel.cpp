/*
 * Reads the other product's Paradox tables and this program's own tables into a source list and a
 * target list for each page, keeps the user's pairing of rows in those lists, and writes the
 * chosen pairs back in one transaction. Loading pairs rows by name; the page operations then
 * change just marks and links in memory. Saving writes indicators first, because that step builds
 * the code lists by which the raw-material step translates values. New raw materials are written
 * under owner -1, and the filing step gathers them from there into a new group. The full source
 * data stays in hashes by source code, reached through the code in a row's link.
 */
#include "maintenance/OtSilmaModel.h"

#include "core/DMSchema.h"
#include "core/DclDjb.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/office/ParadoxTable.h"
#include "platform/ui/Dialogs.h"

#include <QDate>
#include <QSet>

#include <algorithm>

using office::ParadoxTable;
using office::ParadoxType;

namespace {

// Two empty names count as equal, so a search for an empty name stops at the first row without
// one.
bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The index is checked before Measures is read, so a measure out of range gives an empty name
// instead of a read outside the table.
QString measureName(int dim)
{
    return dim >= 1 && dim <= MaxMeasures ? Measures[dim].Name.text() : QString();
}

// A measure out of range has kind 0, so two such measures compare as the same kind wherever kinds
// are compared.
int measureKind(int dim)
{
    return dim >= 1 && dim <= MaxMeasures ? Measures[dim].Kind : 0;
}

// A measure the catalogue can hold: one of the table of measures.
bool knownMeasure(int dim)
{
    // The limit here is MeasureCount, while the two look-ups above use MaxMeasures. Source
    // indicators and source values must pass this test; own indicators are held to MaxMeasures
    // when they are loaded.
    return dim >= 1 && dim <= MeasureCount;
}

// A stored table of the catalogue, through an object of its own: the data
// module's objects keep their order, filter and current row.
std::unique_ptr<db::Table> catalogTable(const QString &name)
{
    // Each call makes a new object that the caller owns. The caller opens it, after setting an
    // index where the order of the rows matters.
    auto t = std::make_unique<db::Table>(StoredTableDef(name));
    return t;
}

// The source tables and the types their bound fields may have.
const std::initializer_list<ParadoxType> Code{ParadoxType::AutoInc, ParadoxType::Long};
const std::initializer_list<ParadoxType> Text{ParadoxType::Alpha};
const std::initializer_list<ParadoxType> Small{ParadoxType::Short};
// The same two types as Code, for columns that refer to a row of another table, such as HRST_SRVN
// and HRST_PKZT.
const std::initializer_list<ParadoxType> Long{ParadoxType::Long, ParadoxType::AutoInc};
const std::initializer_list<ParadoxType> Number{ParadoxType::Number, ParadoxType::Currency};
const std::initializer_list<ParadoxType> Logical{ParadoxType::Logical};
const std::initializer_list<ParadoxType> Memo{ParadoxType::Memo, ParadoxType::FmtMemo};

// A missing file becomes a ParadoxError, so it takes the same way out as the other errors of the
// Paradox reader.
void openSource(ParadoxTable &t, const QString &folder, const QString &fileName)
{
    const QString path = ParadoxTable::findFile(folder, fileName);
    if (path.isEmpty())
        throw office::ParadoxError(QStringLiteral("%1 not found in %2").arg(fileName, folder));
    t.open(path);
}

// A null field reads as 0. As a measure that is refused by knownMeasure, and as an indicator code
// it is skipped when values are written.
int asInt(const QVariant &v)
{
    return v.isValid() ? v.toInt() : 0;
}

bool asBool(const QVariant &v)
{
    return v.isValid() && v.toBool();
}

// The source rows in the order of their names.
QVector<int> byName(const ParadoxTable &t, int nameField)
{
    // Row numbers are sorted, not the rows. The sort is stable, so names that differ only in
    // letter case keep their table order: "b", "A", "a" give 1, 2, 0.
    QVector<int> order(t.recordCount());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return t.value(a, nameField)
                   .toString()
                   .compare(t.value(b, nameField).toString(), Qt::CaseInsensitive) < 0;
    });
    return order;
}

// The first row of each name (letter case folded).
QHash<QString, int> firstByName(const QVector<ImportSourceRow> &rows)
{
    QHash<QString, int> h;
    // Walking backwards lets a later insert replace an earlier one, so the lowest row of a name
    // stays. With "Fe" at 0 and "FE" at 1, row 1 goes in first and is then replaced by row 0.
    for (int i = int(rows.size()) - 1; i >= 0; --i)
        h.insert(rows[i].name.toCaseFolded(), i);
    return h;
}

} // namespace

// ---- one page ----------------------------------------------------------------

void ImportPage::clear()
{
    // Each list keeps at least one row, a blank placeholder when there is no data. The checks
    // below index Target[TargetRow] without a range test and depend on this.
    Source = {ImportSourceRow()};
    Target = {ImportTargetRow()};
    SourceRow = 0;
    TargetRow = 0;
    SourceEnabled = true;
    // -1 means that no row is waiting to be related.
    RelateRow = -1;
}

// Gives -1 when no row has the name. Of several rows with one name the lowest is taken, the same
// choice firstByName makes at loading.
int ImportPage::findSource(const QString &name) const
{
    for (int i = 0; i < Source.size(); ++i)
        if (sameText(Source[i].name, name))
            return i;
    return -1;
}

// Rows waiting to be added have an empty own name, so a name that is not empty finds rows of the
// program's own table.
int ImportPage::findTargetOwn(const QString &name) const
{
    for (int i = 0; i < Target.size(); ++i)
        if (sameText(Target[i].ownName, name))
            return i;
    return -1;
}

// Searches the names of the linked source rows. A pair is tied by name and not by row number,
// because target rows move when others are removed.
int ImportPage::findTargetRelated(const QString &name) const
{
    for (int i = 0; i < Target.size(); ++i)
        if (sameText(Target[i].relName, name))
            return i;
    return -1;
}

// Moves the target selection to the partner of the chosen source row. Without a partner the target
// selection stays where it was, and a row out of range changes nothing.
void ImportPage::selectSource(int row)
{
    if (row < 0 || row >= Source.size())
        return;
    SourceRow = row;
    const int t = findTargetRelated(Source[row].name);
    if (t >= 0)
        TargetRow = t;
}

// The mirror of selectSource: the source selection follows when the target row is linked and its
// partner is in the source list.
void ImportPage::selectTarget(int row)
{
    if (row < 0 || row >= Target.size())
        return;
    TargetRow = row;
    if (Target[row].related()) {
        const int s = findSource(Target[row].relName);
        if (s >= 0)
            SourceRow = s;
    }
}

// The source mark says that the row is taken, so block adds pass over it; the target mark says
// that the row is to be written. Both row numbers must be valid, as nothing here checks them. The
// measure text is filled for indicators and left empty for raw materials.
void ImportPage::relateRows(int sourceRow, int targetRow)
{
    ImportSourceRow &s = Source[sourceRow];
    ImportTargetRow &t = Target[targetRow];
    s.mark = true;
    t.mark = true;
    t.relName = s.name;
    t.relMeasure = Indicators ? s.measure : QString();
    t.rel = s.link;
}

// Prefers the own row of the same name, which turns the add into an update of that row. The result
// is the target row to select; sourceRow must be in range.
int ImportPage::addRow(int sourceRow)
{
    return addRowTo(sourceRow, findTargetOwn(Source[sourceRow].name));
}

// A negative target means that no own row fits, so a row to be added is made. Otherwise the given
// own row receives the link if it is still free.
int ImportPage::addRowTo(int sourceRow, int target)
{
    const ImportSourceRow &s = Source[sourceRow];
    if (target < 0) {
        // The placeholder is used up first, so no blank row stays above the first added one.
        if (onlyPlaceholder()) {
            target = 0;
        } else {
            Target.append(ImportTargetRow());
            target = int(Target.size()) - 1;
        }
    } else if (Target[target].related()) {
        // An own row that already has a partner is left alone. Returning the current TargetRow
        // keeps the selection where it is.
        Dialogs::error(QStringLiteral("Заето място!"));
        return TargetRow;
    } else if (Indicators && measureKind(s.link.Dim) != measureKind(Target[target].own.Dim)) {
        // A different kind of measure is only reported; the rows are still related below.
        Dialogs::information(Target[target].ownName.toUpper() +
                             QStringLiteral("\nразличен тип в базата данни и в архива"));
    }
    relateRows(sourceRow, target);
    return target;
}

void ImportPage::addRows(int top, int bottom)
{
    if (top < 0 || bottom >= Source.size() || top > bottom)
        return;
    // The own rows by name (the first of a name): adds append rows without
    // an own name, so the look-up holds for the whole block.
    QHash<QString, int> own;
    // Backwards, so that the lowest row of a name is the one left in the hash.
    for (int i = int(Target.size()) - 1; i >= 0; --i)
        if (Target[i].hasOwn())
            own.insert(Target[i].ownName.toCaseFolded(), i);
    int lastSource = -1, lastTarget = -1;
    for (int i = top; i <= bottom; ++i) {
        // Marked rows already have a partner, and the test for an empty name passes over the
        // placeholder.
        if (Source[i].mark || Source[i].name.isEmpty())
            continue;
        lastTarget = addRowTo(i, own.value(Source[i].name.toCaseFolded(), -1));
        lastSource = i;
    }
    // The selection moves to the last row handled, and stays put when the whole block was skipped.
    // In a block 2 to 4 with row 3 marked it ends on source row 4.
    if (lastSource >= 0) {
        SourceRow = lastSource;
        TargetRow = lastTarget;
    }
}

void ImportPage::addAll()
{
    // SourceEnabled is false when the source table gave no rows and the list holds just its
    // placeholder.
    if (SourceEnabled)
        addRows(0, int(Source.size()) - 1);
}

// Applies the same test to a row as addRows, so true means that adding this block would handle at
// least one row.
bool ImportPage::blockAddable(int top, int bottom) const
{
    if (top < 0 || bottom >= Source.size() || top > bottom)
        return false;
    for (int i = top; i <= bottom; ++i)
        if (!Source[i].mark && !Source[i].name.isEmpty())
            return true;
    return false;
}

void ImportPage::markUpdate()
{
    if (canUpdate())
        Target[TargetRow].mark = true;
}

void ImportPage::markAllUpdate()
{
    // Rows waiting to be added have no own name and are passed over; they are already marked when
    // they are made.
    for (ImportTargetRow &t : Target)
        if (t.hasOwn() && t.related())
            t.mark = true;
}

void ImportPage::unmark()
{
    if (canUnmark())
        Target[TargetRow].mark = false;
}

void ImportPage::unmarkAll()
{
    // Added rows keep their mark here. They are taken back through cancelAllAdds, which also frees
    // their source rows.
    for (ImportTargetRow &t : Target)
        if (t.hasOwn() && t.related())
            t.mark = false;
}

void ImportPage::cancelAddAt(int row)
{
    const int s = findSource(Target[row].relName);
    // Frees the source row, so that it can be added again.
    if (s >= 0)
        Source[s].mark = false;
    // The last remaining row is blanked instead of removed, which keeps the list from becoming
    // empty. Otherwise the selection is pulled back when it falls off the end: with three rows and
    // row 2 selected and removed, TargetRow becomes 1.
    if (Target.size() == 1) {
        Target[0] = ImportTargetRow();
    } else {
        Target.removeAt(row);
        if (TargetRow >= Target.size())
            TargetRow = int(Target.size()) - 1;
    }
}

void ImportPage::cancelAdd()
{
    if (!canCancelAdd())
        return;
    cancelAddAt(TargetRow);
    // The same index now holds the row that followed the removed one, so it is selected again to
    // bring its source partner along.
    selectTarget(TargetRow);
}

void ImportPage::cancelAllAdds()
{
    for (int i = 0; i < Target.size();) {
        // The second test leaves a lone placeholder as it is.
        if (Target[i].toAdd() && !(Target.size() == 1 && Target[i].placeholder())) {
            const int before = int(Target.size());
            cancelAddAt(i);
            // After a removal the next row has moved into place i, so i must not advance. With
            // adds at 1 and 2 of four rows, i stays 1 for two removals and then looks at the old
            // row 3. When the last row was blanked the size is the same and the loop moves on.
            if (Target.size() < before)
                continue;
        }
        ++i;
    }
    if (TargetRow >= Target.size())
        TargetRow = int(Target.size()) - 1;
    selectTarget(TargetRow);
}

// Remembers the current row as the one whose link relateTo will move to an own row chosen next.
void ImportPage::beginRelate()
{
    if (canRelate())
        RelateRow = TargetRow;
}

// Moves the link of the waiting row to the chosen row and removes the waiting row. The source row
// keeps its mark, since it still has a partner.
bool ImportPage::relateTo(int row)
{
    if (!relating() || row < 0 || row >= Target.size())
        return false;
    // A row that already has a partner cannot take another. The selection goes back to the waiting
    // row and relate mode stays on, so the user can choose again.
    if (Target[row].related()) {
        TargetRow = RelateRow;
        return false;
    }
    // The link is carried over but not the mark: the chosen row keeps its own, and marking it for
    // update is a separate step.
    const ImportTargetRow pending = Target[RelateRow];
    Target[row].relName = pending.relName;
    Target[row].relMeasure = pending.relMeasure;
    Target[row].rel = pending.rel;
    Target.removeAt(RelateRow);
    // Removing an earlier row moves the chosen one up by one: with the waiting row at 2 and the
    // chosen row at 5, the chosen row is then at 4.
    if (RelateRow < row)
        --row;
    // The mode ends before the selection is made, because RelateRow no longer points at the
    // waiting row after the removal.
    leaveRelate();
    selectTarget(row);
    return true;
}

void ImportPage::leaveRelate()
{
    RelateRow = -1;
}

// Splits a pair: the own row loses its link, and the source side becomes a marked row to be added
// at the end of the list. The source row stays marked, as it is still linked.
void ImportPage::undoRelate()
{
    if (!canUndoRelate())
        return;
    ImportTargetRow &t = Target[TargetRow];
    ImportTargetRow added;
    added.mark = true;
    added.relName = t.relName;
    added.relMeasure = t.relMeasure;
    added.rel = t.rel;
    // All changes through t come before the append, which may move the list in memory and leave
    // the reference dangling.
    t.mark = false;
    t.relName.clear();
    t.relMeasure.clear();
    t.rel = ImportLink();
    Target.append(added);
    TargetRow = int(Target.size()) - 1;
}

bool ImportPage::canUpdate() const
{
    // No range check is needed while the list has at least one row and TargetRow lies inside it.
    const ImportTargetRow &t = Target[TargetRow];
    return t.hasOwn() && t.related() && !t.mark;
}

bool ImportPage::canUnmark() const
{
    return Target[TargetRow].toUpdate();
}

bool ImportPage::canCancelAdd() const
{
    return Target[TargetRow].toAdd();
}

// A pair with the same name on both sides is not offered: splitting it would leave an added row
// beside an own row of that name.
bool ImportPage::canUndoRelate() const
{
    const ImportTargetRow &t = Target[TargetRow];
    return t.hasOwn() && t.related() && !sameText(t.ownName, t.relName);
}

// ---- loading -------------------------------------------------------------------

OtSilmaModel::OtSilmaModel() = default;

// Hands over the messages once and empties the list. Both loading and saving add to it, so it is
// read after each of them.
QStringList OtSilmaModel::TakeRefused()
{
    QStringList r = m_refused;
    m_refused.clear();
    return r;
}

// On failure the lists may be partly filled, for instance with indicators loaded and raw materials
// still blank, so they must not be used. The error text is given when the pointer is not null.
// Exceptions other than the two caught types pass through.
bool OtSilmaModel::LoadCatalogs(QString *error)
{
    Pkzt.clear();
    Srvn.clear();
    m_indicators.clear();
    m_rawMaterials.clear();
    m_refused.clear();
    try {
        // Source indicators.
        ParadoxTable pkzt;
        openSource(pkzt, CatalogFolder, QStringLiteral("PKZT.DB"));
        // The calls whose result is dropped still demand the column and its type, though its
        // values are not read.
        const int pCode = pkzt.requireField(QStringLiteral("PKZT_CODE ID"), Code);
        pkzt.requireField(QStringLiteral("PKZT_ORDER"), Text);
        const int pName = pkzt.requireField(QStringLiteral("PKZT_NAME"), Text);
        const int pOzn = pkzt.requireField(QStringLiteral("PKZT_OZN"), Text);
        pkzt.requireField(QStringLiteral("PKZT_VID"), Small);
        pkzt.requireField(QStringLiteral("PKZT_VID_NAME"), Text);
        const int pDim = pkzt.requireField(QStringLiteral("PKZT_DIM"), Small);
        pkzt.requireField(QStringLiteral("PKZT_DIM_NAME"), Text);
        const int pPrec = pkzt.requireField(QStringLiteral("PKZT_PREC"), Small);
        pkzt.requireField(QStringLiteral("PKZT_PREC_NAME"), Text);
        pkzt.requireField(QStringLiteral("PKZT_DPND_NAME"), Text);
        pkzt.requireField(QStringLiteral("PKZT_DPND"), Text);
        const int pZero = pkzt.requireField(QStringLiteral("PKZT_ZERO"), Logical);
        const int pMe = pkzt.requireField(QStringLiteral("PKZT_ME"), Logical);

        ParadoxTable srvn;
        // Both source tables are opened and their columns checked before any list is filled, so a
        // fault in either is met while both pages are still blank.
        openSource(srvn, CatalogFolder, QStringLiteral("SRVN.DB"));
        const int sCode = srvn.requireField(QStringLiteral("SRVN_CODE"), Code);
        srvn.requireField(QStringLiteral("SRVN_ORDER"), Text);
        const int sName = srvn.requireField(QStringLiteral("SRVN_NAME"), Text);
        const int sCena = srvn.requireField(QStringLiteral("SRVN_CENA"), Number);
        const int sWeight = srvn.requireField(QStringLiteral("SRVN_WEIGHT"), Number);
        const int sPrec = srvn.requireField(QStringLiteral("SRVN_PREC"), Small);
        srvn.requireField(QStringLiteral("SRVN_EACH"), Logical);
        const int sPrint = srvn.requireField(QStringLiteral("SRVN_PRINT"), Logical);
        srvn.requireField(QStringLiteral("SRVN_MIN"), Text);
        const int sNote = srvn.requireField(QStringLiteral("SRVN_NOTE"), Memo);
        const int sVid = srvn.requireField(QStringLiteral("SRVN_VID"), Small);

        QVector<ImportSourceRow> rows;
        for (int r : byName(pkzt, pName)) {
            const qint32 code = asInt(pkzt.value(r, pCode));
            const QString name = pkzt.value(r, pName).toString();
            const int dim = asInt(pkzt.value(r, pDim));
            // A refused row is not listed and cannot be added; its text waits in m_refused for
            // TakeRefused.
            if (!knownMeasure(dim)) {
                m_refused << QStringLiteral("Показател \"%1\" (код %2): непозната мярка %3")
                                 .arg(name)
                                 .arg(code)
                                 .arg(dim);
                continue;
            }
            SourceIndicator s;
            s.Name = name;
            s.Ozn = pkzt.value(r, pOzn).toString();
            s.Dim = dim;
            s.Prec = asInt(pkzt.value(r, pPrec));
            s.Zero = asBool(pkzt.value(r, pZero));
            s.Me = asBool(pkzt.value(r, pMe));
            // When a code occurs twice, the row first in name order supplies the data that the
            // save looks up by code.
            if (!m_indicators.contains(code))
                m_indicators.insert(code, s);
            ImportSourceRow row;
            row.name = name;
            row.measure = measureName(dim);
            row.link = ImportLink{code, s.Ozn, dim};
            rows << row;
        }
        // Without source rows the placeholder stays in the list and the page's source side is
        // disabled.
        if (rows.isEmpty()) {
            Pkzt.SourceEnabled = false;
        } else {
            Pkzt.Source = rows;
        }
        QHash<QString, int> sourceByName = firstByName(Pkzt.Source);

        // Own indicators.
        auto own = catalogTable(QStringLiteral("DPkzt"));
        // The own rows are read by name, which gives the target list its order.
        own->setIndexFieldNames(QStringLiteral("PKZT_NAME"));
        own->open();
        QVector<ImportTargetRow> targets;
        QStringList mismatched;
        for (own->first(); !own->eof(); own->next()) {
            ImportTargetRow t;
            t.ownName = own->field(QStringLiteral("PKZT_NAME")).asString();
            const int dim = own->field(QStringLiteral("PKZT_DIM")).asInteger();
            // An own indicator with such a measure stops the whole load, where a source indicator
            // with an unknown one is just left out.
            if (dim < 1 || dim > MaxMeasures)
                throw db::DbError(QStringLiteral("Indicator %1: measure %2 out of range")
                                      .arg(t.ownName)
                                      .arg(dim));
            t.ownMeasure = measureName(dim);
            t.own = ImportLink{own->field(QStringLiteral("PKZT_CODE ID")).asInteger(),
                               own->field(QStringLiteral("PKZT_OZN")).asString(), dim};
            // SourceEnabled is tested as well, because the hash of a disabled page still holds the
            // placeholder under the empty name.
            const int s =
                Pkzt.SourceEnabled ? sourceByName.value(t.ownName.toCaseFolded(), -1) : -1;
            if (s >= 0) {
                ImportSourceRow &src = Pkzt.Source[s];
                // Marks the source row as taken, so that adding all does not add it again. The own
                // row is linked but not marked; the user decides whether to update it.
                src.mark = true;
                t.relName = src.name;
                t.relMeasure = src.measure;
                t.rel = src.link;
                // The pair is kept although the kinds differ; the name is collected for the
                // warning after the loop.
                if (measureKind(src.link.Dim) != measureKind(dim))
                    mismatched << src.name.toUpper();
            }
            targets << t;
        }
        own->close();
        if (!targets.isEmpty())
            Pkzt.Target = targets;
        // One warning names all such indicators. The cut to 255 characters applies to the joined
        // names, not to the heading.
        if (!mismatched.isEmpty())
            Dialogs::warning(
                QStringLiteral("Различен тип на показателите в СИЛМА2000 и дажбите\n") +
                mismatched.join(QStringLiteral(", ")).left(255));

        // Source raw materials.
        rows.clear();
        for (int r : byName(srvn, sName)) {
            const qint32 code = asInt(srvn.value(r, sCode));
            SourceRawMaterial s;
            s.Name = srvn.value(r, sName).toString();
            // Kept beside the number because a null price also converts to 0, and the two could
            // not be told apart later.
            s.HasCena = srvn.value(r, sCena).isValid();
            s.Cena = srvn.value(r, sCena).toDouble();
            s.Weight = srvn.value(r, sWeight).toDouble();
            s.Prec = asInt(srvn.value(r, sPrec));
            s.Print = asBool(srvn.value(r, sPrint));
            s.Note = srvn.value(r, sNote).toString();
            s.Vid = asInt(srvn.value(r, sVid));
            if (!m_rawMaterials.contains(code))
                m_rawMaterials.insert(code, s);
            ImportSourceRow row;
            row.name = s.Name;
            // For raw materials the link carries just the code, as they have no measure to
            // compare.
            row.link.Code = code;
            rows << row;
        }
        if (rows.isEmpty())
            Srvn.SourceEnabled = false;
        else
            Srvn.Source = rows;
        sourceByName = firstByName(Srvn.Source);

        // Own raw materials (groups are left out).
        auto ownSrvn = catalogTable(QStringLiteral("DSrvn"));
        ownSrvn->setIndexFieldNames(QStringLiteral("SRVN_NAME"));
        ownSrvn->open();
        targets.clear();
        for (ownSrvn->first(); !ownSrvn->eof(); ownSrvn->next()) {
            if (!ownSrvn->field(QStringLiteral("SRVN_SRVN")).asBoolean())
                continue;
            ImportTargetRow t;
            t.ownName = ownSrvn->field(QStringLiteral("SRVN_NAME")).asString();
            t.own.Code = ownSrvn->field(QStringLiteral("SRVN_CODE")).asInteger();
            const int s =
                Srvn.SourceEnabled ? sourceByName.value(t.ownName.toCaseFolded(), -1) : -1;
            if (s >= 0) {
                // The pairing follows the indicators: the source row is taken and the own row is
                // linked without a mark.
                Srvn.Source[s].mark = true;
                t.relName = Srvn.Source[s].name;
                t.rel = Srvn.Source[s].link;
            }
            targets << t;
        }
        ownSrvn->close();
        if (!targets.isEmpty())
            Srvn.Target = targets;
        return true;
    } catch (const office::ParadoxError &e) {
        if (error)
            *error = e.message();
    } catch (const db::DbError &e) {
        if (error)
            *error = e.message();
    }
    return false;
}

// ---- saving --------------------------------------------------------------------

QString OtSilmaModel::NextGroupName(const QStringList &texts)
{
    // With no numbered group the largest stays 0 and the new name ends in -1. With groups ending
    // in -7 and -12 the new one ends in -13, since numbers are compared and not texts.
    qint64 largest = 0;
    for (const QString &t : texts) {
        if (!t.contains(ImportGroupName))
            continue;
        int start = int(t.size());
        // Walks back over the digits at the end of the text. The test against 128 shuts out digits
        // of other scripts, which isDigit also accepts.
        while (start > 0 && t[start - 1].isDigit() && t[start - 1].unicode() < 128)
            --start;
        if (start == t.size())
            continue;
        // At most 18 digits are converted, which always fits in a qint64, so a very long number
        // cannot overflow.
        largest = std::max(largest, t.mid(start).left(18).toLongLong());
    }
    return ImportGroupName + QLatin1Char('-') + QString::number(largest + 1);
}

OtSilmaModel::SaveResult OtSilmaModel::Save(const QStringList &nodeTexts)
{
    // Spans all three steps. An exception in any of them leaves before the commit is reached.
    db::Transaction transaction;
    WriteIndicators();
    QList<ImportedRawMaterial> updated;
    WriteRawMaterials(&updated);
    SaveResult result = FileNewRawMaterials(nodeTexts);
    // Set after the filing step, because that step returns a fresh result with its own fields
    // filled.
    result.Updated = updated;
    transaction.commit();
    return result;
}

// Writes the marked rows and builds two lists in step: entry i of one is the own code, entry i of
// the other its source code. Unmarked rows are entered too, so that values can still be carried
// over for related indicators the user chose not to update.
void OtSilmaModel::WriteIndicators()
{
    // Cleared before the early return, so a page with no indicators leaves no codes from an
    // earlier save.
    IndicatorSourceCodes.clear();
    IndicatorTargetCodes.clear();
    if (Pkzt.onlyPlaceholder())
        return;
    auto t = catalogTable(QStringLiteral("DPkzt"));
    t->open();
    for (const ImportTargetRow &row : Pkzt.Target) {
        qint32 target = row.own.Code;
        if (row.toAdd() || row.toUpdate()) {
            const auto src = m_indicators.constFind(row.rel.Code);
            // A row whose source data is not in the hash is neither written nor entered in the
            // lists.
            if (src == m_indicators.constEnd())
                continue;
            if (row.toAdd()) {
                // Counted before the append, so the new row cannot be included: with 40 rows
                // present it gets order 41.
                const int count = t->recordCount();
                t->append();
                t->field(QStringLiteral("PKZT_ORDER")).setAsInteger(count + 1);
                // Measure and precision are set for new rows only. An updated indicator keeps its
                // own measure and takes over name, sign, and the two flags below.
                t->field(QStringLiteral("PKZT_DIM")).setAsInteger(src->Dim);
                t->field(QStringLiteral("PKZT_DDIM")).setAsInteger(src->Dim);
                t->field(QStringLiteral("PKZT_PREC")).setAsInteger(src->Prec);
                t->field(QStringLiteral("PKZT_TOWARD")).clear();
            } else {
                // The own row may no longer be in the table; it is then passed over, and no codes
                // are entered for it.
                if (!t->locate(QStringLiteral("PKZT_CODE ID"), row.own.Code))
                    continue;
                t->edit();
            }
            t->field(QStringLiteral("PKZT_NAME")).setAsString(src->Name);
            t->field(QStringLiteral("PKZT_OZN")).setAsString(src->Ozn);
            t->field(QStringLiteral("PKZT_ZERO")).setAsBoolean(src->Zero);
            t->field(QStringLiteral("PKZT_ME")).setAsBoolean(src->Me);
            t->post();
            // Read after the post, so that a new row's code is known before it goes into the list.
            target = t->field(QStringLiteral("PKZT_CODE ID")).asInteger();
        }
        IndicatorTargetCodes << QString::number(target);
        // 0 stands for an indicator without a partner; the raw-material step ignores such entries.
        IndicatorSourceCodes << QString::number(row.related() ? row.rel.Code : 0);
    }
    t->close();
}

// Writes the marked raw materials with their prices and values. It needs the code lists of
// WriteIndicators from the same save; if they are empty, no values are carried over.
void OtSilmaModel::WriteRawMaterials(QList<ImportedRawMaterial> *updated)
{
    if (Srvn.onlyPlaceholder())
        return;
    // The source values by raw material, in the order of the table.
    ParadoxTable hrst;
    // This table is first opened here and not at loading, so a missing file shows up during the
    // save, before the commit.
    openSource(hrst, CatalogFolder, QStringLiteral("HrSt.DB"));
    hrst.requireField(QStringLiteral("HRST_KEY"), Code);
    const int hSrvn = hrst.requireField(QStringLiteral("HRST_SRVN"), Long);
    const int hPkzt = hrst.requireField(QStringLiteral("HRST_PKZT"), Long);
    const int hStoin = hrst.requireField(QStringLiteral("HRST_STOIN"), Number);
    const int hDim = hrst.requireField(QStringLiteral("HRST_DIM"), Small);
    const int hPrec = hrst.requireField(QStringLiteral("HRST_PREC"), Small);
    // Grouped in one pass, so that each raw material finds its values by a single look-up.
    QHash<qint32, QVector<SourceValue>> values;
    for (int r = 0; r < hrst.recordCount(); ++r) {
        SourceValue v;
        v.Pkzt = asInt(hrst.value(r, hPkzt));
        // Keeps a null value apart from a real 0, so that null can be written as null.
        v.HasStoin = hrst.value(r, hStoin).isValid();
        v.Stoin = hrst.value(r, hStoin).toDouble();
        v.Dim = asInt(hrst.value(r, hDim));
        v.Prec = asInt(hrst.value(r, hPrec));
        values[asInt(hrst.value(r, hSrvn))] << v;
    }
    // Source indicator code -> own code (the first entry of a code counts),
    // and the own codes that stand for a related source indicator.
    QHash<qint32, qint32> toOwn;
    QHash<qint32, qint32> toSource;
    for (int i = 0; i < IndicatorSourceCodes.size(); ++i) {
        const qint32 s = IndicatorSourceCodes[i].toInt();
        const qint32 o = IndicatorTargetCodes[i].toInt();
        if (s > 0) {
            // Source 5 paired with own 12 gives toOwn[5] = 12 and toSource[12] = 5. The first map
            // places values; the second finds values that have to go.
            if (!toOwn.contains(s))
                toOwn.insert(s, o);
            if (!toSource.contains(o))
                toSource.insert(o, s);
        }
    }
    // Read after the indicators were written, so newly added ones have their names here too. The
    // names serve the refusal messages.
    QHash<qint32, QString> ownNames;
    {
        auto p = catalogTable(QStringLiteral("DPkzt"));
        p->open();
        for (p->first(); !p->eof(); p->next())
            ownNames.insert(p->field(QStringLiteral("PKZT_CODE ID")).asInteger(),
                            p->field(QStringLiteral("PKZT_NAME")).asString());
    }

    // Rows are written through statements: thousands of raw materials with
    // their values are one pass over the rows, with no view to keep.
    db::Session *session = db::Session::current().get();
    auto run = [session](const QString &sql, const QVariantList &values) {
        db::Statement st(session, sql);
        st.bindAll(values);
        st.exec();
    };
    // An empty text is stored as null.
    auto text = [](const QString &v) { return v.isEmpty() ? QVariant() : QVariant(v); };
    const int nameSize =
        StoredTableDef(QStringLiteral("DSrvn")).field(QStringLiteral("SRVN_NAME"))->size;
    // Numbers the new raw materials 1, 2, 3 and so on within this save; they become their order in
    // the new group.
    int appended = 0;
    for (const ImportTargetRow &row : Srvn.Target) {
        if (!row.toAdd() && !row.toUpdate())
            continue;
        const auto src = m_rawMaterials.constFind(row.rel.Code);
        if (src == m_rawMaterials.constEnd())
            continue;
        const bool adding = row.toAdd();
        qint32 code = row.own.Code;
        if (!adding) {
            // Checked first because an UPDATE of a row that is gone changes nothing without an
            // error, and prices and values would then be written for a raw material that does not
            // exist.
            db::Statement exists(session,
                                 QStringLiteral("SELECT 1 FROM DSrvn WHERE SRVN_CODE = ?"));
            exists.bind(1, code);
            if (!exists.step())
                continue;
        }
        // A missing price or one not above zero does not count as a price, so it cannot overwrite
        // an own price or enter the history.
        const bool priced = src->HasCena && RealCompare(2, src->Cena, 0) == 1;
        // A new raw material takes any real price; an existing one takes it only when CCena is
        // set.
        const bool priceTaken = priced && (adding || CCena);
        const int vid = src->Vid;
        // Derived from the source kind alone and written again on each update, so an own setting
        // of SRVN_ME does not survive one.
        const bool me = vid == 10 || vid == 11 || vid == 12 || vid == 13 || vid == 17;
        const QVariant name = text(src->Name.left(nameSize));
        // The order must match the columns SRVN_WEIGHT, SRVN_PREC, SRVN_PRINT, SRVN_VID,
        // SRVN_EDIT, SRVN_ME in both statements below, since values are bound by position.
        const QVariantList common{src->Weight, src->Prec, src->Print, vid, text(src->Note), me};
        if (adding) {
            // Owner -1 says that the row has no place yet; FileNewRawMaterials finds it by that.
            // The nine placeholders are order, name and price, then the six common values.
            run(QStringLiteral(
                    "INSERT INTO DSrvn (SRVN_ORDER, SRVN_OWNER, SRVN_NAME, SRVN_CENA, "
                    "SRVN_WEIGHT, SRVN_PREC, SRVN_PRINT, SRVN_VID, SRVN_EDIT, SRVN_ME, "
                    "SRVN_EACH, SRVN_SRVN) VALUES (?, -1, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1)"),
                QVariantList{++appended, name, priceTaken ? QVariant(src->Cena) : QVariant()} +
                    common);
            // Must be read before the price and value inserts below, each of which would replace
            // it with its own row number.
            db::Statement last(session, QStringLiteral("SELECT last_insert_rowid()"));
            last.step();
            code = qint32(last.int64(0));
        } else {
            run(QStringLiteral("UPDATE DSrvn SET SRVN_WEIGHT = ?, SRVN_PREC = ?, SRVN_PRINT = ?, "
                               "SRVN_VID = ?, SRVN_EDIT = ?, SRVN_ME = ?, SRVN_EACH = 0, "
                               "SRVN_SRVN = 1 WHERE SRVN_CODE = ?"),
                common + QVariantList{code});
            // Without CIme the own name stays, even when the pair was made between different
            // names.
            if (CIme)
                run(QStringLiteral("UPDATE DSrvn SET SRVN_NAME = ? WHERE SRVN_CODE = ?"),
                    {name, code});
            if (priceTaken)
                run(QStringLiteral("UPDATE DSrvn SET SRVN_CENA = ? WHERE SRVN_CODE = ?"),
                    {src->Cena, code});
            // The name is read back from the table, because it depends on CIme whether the own or
            // the source name now stands there.
            if (updated) {
                db::Statement now(session, QStringLiteral("SELECT SRVN_NAME FROM DSrvn WHERE "
                                                          "SRVN_CODE = ?"));
                now.bind(1, code);
                now.step();
                updated->append(ImportedRawMaterial{code, now.text(0), vid, me});
            }
        }

        if (priceTaken) {
            // The price history keeps one row per change: the latest row not
            // after the working date is overwritten when it is of that day and
            // followed by a new one when it is older, unless it holds the
            // price already.
            db::Statement latest(session,
                                 QStringLiteral("SELECT CENI_KEY, CENI_DATE, CENI_CENA FROM DCENI "
                                                "WHERE CENI_SCODE = ? AND CENI_DATE <= ? ORDER BY "
                                                "CENI_DATE DESC, rowid DESC LIMIT 1"));
            latest.bindAll({code, TodayDate});
            if (latest.step()) {
                const qint64 key = latest.int64(0);
                const QDate day = QDate::fromString(latest.text(1), Qt::ISODate);
                // If the latest row is from yesterday at 1.20 and the source has 1.50, a row for
                // today is added; if it is from today, it is changed to 1.50. At 1.50 already,
                // nothing is written, whatever its day.
                const bool same = RealEqual(2, latest.value(2).toDouble(), src->Cena);
                if (!same && day == TodayDate)
                    run(QStringLiteral("UPDATE DCENI SET CENI_CENA = ? WHERE CENI_KEY = ?"),
                        {src->Cena, key});
                else if (!same)
                    run(QStringLiteral("INSERT INTO DCENI (CENI_SCODE, CENI_DATE, CENI_CENA) "
                                       "VALUES (?, ?, ?)"),
                        {code, TodayDate, src->Cena});
            } else {
                // Also reached when the only price rows are dated after the working date.
                run(QStringLiteral("INSERT INTO DCENI (CENI_SCODE, CENI_DATE, CENI_CENA) VALUES "
                                   "(?, ?, ?)"),
                    {code, TodayDate, src->Cena});
            }
        }

        // Nutritive values of the related indicators.
        QHash<qint32, qint64> ownRows; // indicator -> first row
        {
            db::Statement st(session, QStringLiteral("SELECT HRST_KEY, HRST_PKZT FROM DHrSt WHERE "
                                                     "HRST_SRVN = ? ORDER BY rowid"));
            st.bind(1, code);
            while (st.step()) {
                const qint32 p = qint32(st.int64(1));
                // If an indicator has several rows for this raw material, the first one is updated
                // and the others are left unchanged.
                if (!ownRows.contains(p))
                    ownRows.insert(p, st.int64(0));
            }
        }
        const QVector<SourceValue> srcValues = values.value(row.rel.Code);
        QSet<qint32> sourceCodes;
        for (const SourceValue &v : srcValues) {
            // Entered before the checks below, so a value refused for its measure still counts as
            // present in the source, and the own value is not deleted at the end.
            sourceCodes.insert(v.Pkzt);
            const auto o = toOwn.constFind(v.Pkzt);
            // Skips values without an indicator and those whose indicator has no own partner.
            if (v.Pkzt <= 0 || o == toOwn.constEnd())
                continue;
            // The value is refused and reported, while the rest of the raw material is still
            // written.
            if (!knownMeasure(v.Dim)) {
                m_refused << QStringLiteral("\"%1\", показател \"%2\": непозната мярка %3")
                                 .arg(src->Name, ownNames.value(*o))
                                 .arg(v.Dim);
                continue;
            }
            const QVariant stoin = v.HasStoin ? QVariant(v.Stoin) : QVariant();
            const auto existing = ownRows.constFind(*o);
            if (existing != ownRows.constEnd()) {
                run(QStringLiteral("UPDATE DHrSt SET HRST_STOIN = ?, HRST_DIM = ?, HRST_PREC = ? "
                                   "WHERE HRST_KEY = ?"),
                    {stoin, v.Dim, v.Prec, *existing});
            } else {
                run(QStringLiteral("INSERT INTO DHrSt (HRST_SRVN, HRST_PKZT, HRST_STOIN, HRST_DIM, "
                                   "HRST_PREC) VALUES (?, ?, ?, ?, ?)"),
                    {code, *o, stoin, v.Dim, v.Prec});
                db::Statement last(session, QStringLiteral("SELECT last_insert_rowid()"));
                last.step();
                // Remembers the new row, so that a second source value for the same own indicator
                // updates it instead of inserting a duplicate.
                ownRows.insert(*o, last.int64(0));
            }
        }
        // A raw material just added has no older values to remove.
        if (!adding) {
            // Values of related indicators that the source no longer has go.
            db::Statement st(session, QStringLiteral("SELECT HRST_KEY, HRST_PKZT FROM DHrSt WHERE "
                                                     "HRST_SRVN = ?"));
            st.bind(1, code);
            // The keys are gathered first and deleted after the loop, so the table is not changed
            // under the running query.
            QList<qint64> gone;
            while (st.step()) {
                const qint32 p = qint32(st.int64(1));
                const auto s = toSource.constFind(p);
                // Own values of indicators without a partner are kept. With own 12 paired to
                // source 5, its row goes when the source raw material has no value for 5.
                if (s != toSource.constEnd() && !sourceCodes.contains(*s))
                    gone << st.int64(0);
            }
            for (qint64 key : gone)
                run(QStringLiteral("DELETE FROM DHrSt WHERE HRST_KEY = ?"), {key});
        }
    }
}

// Creates one new top-level group and moves every raw material with a negative owner into it. It
// runs after the raw materials are written and inside the same transaction.
OtSilmaModel::SaveResult OtSilmaModel::FileNewRawMaterials(const QStringList &nodeTexts)
{
    SaveResult result;
    db::Session *session = db::Session::current().get();
    auto run = [session](const QString &sql, const QVariantList &values) {
        db::Statement st(session, sql);
        st.bindAll(values);
        st.exec();
    };
    {
        db::Statement any(session, QStringLiteral("SELECT 1 FROM DSrvn WHERE SRVN_OWNER = -1"));
        // With nothing to file no group is made, and the result goes back without a group name or
        // code.
        if (!any.step())
            return result;
    }
    QStringList texts = nodeTexts;
    // Without texts from the tree, the names in the table serve to find the next free group
    // number.
    if (texts.isEmpty()) {
        db::Statement names(session, QStringLiteral("SELECT SRVN_NAME FROM DSrvn"));
        while (names.step())
            texts << names.text(0);
    }
    result.GroupName = NextGroupName(texts);
    {
        // max gives one row even when nothing matches, so the result of the step is not tested.
        db::Statement order(
            session, QStringLiteral("SELECT max(SRVN_ORDER) FROM DSrvn WHERE SRVN_OWNER = 0"));
        order.step();
        // The group goes after the last top-level entry: with a largest order of 7 it gets 8.
        result.GroupOrder = int(order.int64(0)) + 1;
    }
    // Owner 0 puts the group at the top level and out of reach of the update of negative owners
    // below. SRVN_SRVN 0 makes it a group, which LoadCatalogs leaves out of the raw materials.
    run(QStringLiteral("INSERT INTO DSrvn (SRVN_OWNER, SRVN_ORDER, SRVN_NAME, SRVN_SRVN, "
                       "SRVN_EACH) VALUES (0, ?, ?, 0, 0)"),
        {result.GroupOrder, result.GroupName});
    {
        db::Statement last(session, QStringLiteral("SELECT last_insert_rowid()"));
        last.step();
        // Read before any other insert; the raw materials are attached to this code.
        result.GroupCode = qint32(last.int64(0));
    }
    // In the order of their codes: the writer's order of appending.
    db::Statement rows(session, QStringLiteral("SELECT SRVN_CODE, SRVN_NAME, SRVN_VID, SRVN_ME, "
                                               "SRVN_CENA FROM DSrvn WHERE SRVN_OWNER < 0 ORDER "
                                               "BY SRVN_CODE"));
    // Gathered while reading and written after the loop, once the raw materials have their new
    // owner.
    QList<QPair<qint32, double>> priced;
    while (rows.step()) {
        ImportedRawMaterial m;
        m.Code = qint32(rows.int64(0));
        m.Name = rows.text(1);
        m.Vid = int(rows.int64(2));
        m.IsMe = rows.int64(3) != 0;
        result.RawMaterials << m;
        // The same price test as in WriteRawMaterials, here on the stored price.
        if (!rows.isNull(4) && RealCompare(2, rows.value(4).toDouble(), 0) == 1)
            priced << qMakePair(m.Code, rows.value(4).toDouble());
    }
    // The rows must have been read before this, because the negative owner is all that tells them
    // from the rest.
    run(QStringLiteral("UPDATE DSrvn SET SRVN_OWNER = ?, SRVN_EACH = 0, SRVN_SRVN = 1 WHERE "
                       "SRVN_OWNER < 0"),
        {result.GroupCode});
    // A priced raw material without a price row (one left from an earlier
    // run) gets one of today; the writer has dated the others.
    for (const auto &p : priced)
        run(QStringLiteral("INSERT INTO DCENI (CENI_SCODE, CENI_DATE, CENI_CENA) SELECT ?, ?, ? "
                           "WHERE NOT EXISTS (SELECT 1 FROM DCENI WHERE CENI_SCODE = ?)"),
            {p.first, QDate::currentDate(), p.second, p.first});
    return result;
}
