// Putting an ingredient into the open ration: the kind check, the components
// of a composite ingredient, its matrix row from the nutritive values, its row
// with the price and its limits and note from the category's norms.

#include "ration/RationCompose.h"

#include "core/DMu.h"
#include "core/IZP.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "core/TableUtil.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

using db::Field;
using db::Table;

namespace ComposeTexts {
QString compositeRefused()
{
    return QStringLiteral("Не може да се добавя\nсуровина-концентрат или суровина-основна "
                          "дажба\nв концентрат или основна дажба");
}
QString notRecommended(const QString &name)
{
    return QStringLiteral("Суровината ") + name +
           QStringLiteral("\nне е препоръчителна за категорията.\n\nЩе я включвате ли в дажбата?");
}
QString baseForOtherCategory()
{
    return QStringLiteral("Основна дажба за друга категория животни.\nЩе я добавяте ли?");
}
QString concentrateForOtherCategory()
{
    return QStringLiteral("Концентрат за друга категория животни.\nЩе я добавяте ли?");
}
QString noDryMatter()
{
    return QStringLiteral("В суровината липсва сухо вещество.");
}
} // namespace ComposeTexts

namespace {

QString memoLines(const Field &f)
{
    return f.isNull() ? QString() : f.asString();
}

// Cuts at the first line feed and drops a carriage return before it, so a memo of two lines yields
// its first line in either line-end style. A null memo gives an empty string.
QString memoFirstLine(const Field &f)
{
    const QString text = memoLines(f);
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    QString line = end < 0 ? text : text.left(end);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

bool hasNonBlank(const QString &t)
{
    for (QChar c : t)
        if (!c.isSpace())
            return true;
    return false;
}

// Null is carried over as a cleared field, so a norm without a limit also removes one the row had
// before.
void setOrClear(Field &to, const Field &from)
{
    if (from.isNull())
        to.clear();
    else
        to.setValue(from.value());
}

// For field NSRALL_ACODE and animal 12 this gives NSRALL_ACODE='12'.
QString categoryFilter(const QString &field, qint32 animal)
{
    return field + QStringLiteral("='") + QString::number(animal) + QStringLiteral("'");
}

} // namespace

// Must run before PutSrvnInRation. The norm and note tables are narrowed to the category here,
// which is why that method can look them up by ingredient code alone. HrStTable gets just its
// filter switch; its filter text is set there for each ingredient.
void RationCompose::openPutTables(qint32 animal)
{
    DM->HrStTable.setFiltered(true);
    DM->HrStTable.open();
    for (auto [t, field] : {std::pair{&DM->NSrAllTable, "NSRALL_ACODE"},
                            std::pair{&DM->NormZblTable, "NORMZBL_ACODE"}}) {
        t->setFilter(categoryFilter(QString::fromLatin1(field), animal));
        t->setFiltered(true);
        t->open();
        t->refresh();
    }
}

// The counterpart of openPutTables, needed after a failure as well, as otherwise the category's
// filter would stay on these shared tables.
void RationCompose::closePutTables()
{
    for (Table *t : {&DM->NormZblTable, &DM->NSrAllTable, &DM->HrStTable}) {
        t->close();
        t->setFiltered(false);
        t->setFilter(QString());
    }
}

bool RationCompose::srvnInRation(qint32 srvnCode)
{
    Table &t = s.RcSrvnTable;
    if (!t.active() || t.isEmpty())
        return false;
    // locate moves the cursor, so the controls are off until the bookmark has put it back and the
    // grid does not follow the search.
    t.disableControls();
    const db::Bookmark b = t.bookmark();
    const bool found = t.locate(QStringLiteral("RCSRVN_CODE"), srvnCode);
    if (b && t.bookmarkValid(b))
        t.gotoBookmark(b);
    t.enableControls();
    return found;
}

// Runs the steps its flags ask for on one ingredient. `placed` starts true and turns false when
// the catalogue lacks the ingredient, the kind of ration refuses it, or the user or askMode turns
// it down. `formulaLimits` is only ever raised, so the caller starts it at false and, if it comes
// back true, runs RecalcFormulas. askMode 0 shows the messages and questions, 255 refuses an
// ingredient with a zero maximum without asking, and other values put it in. Each later step
// relies on the current row of RcSrvnTable being this ingredient's.
void RationCompose::PutSrvnInRation(quint8 kind, qint32 animalCode, qint32 srvnCode, bool appendRow,
                                    bool newMatrixRow, bool fillMatrixRow, bool normLimits,
                                    bool normNote, bool markBalanced, bool compositeDM,
                                    bool components, quint8 askMode, bool &placed,
                                    bool &formulaLimits)
{
    const bool concentrate = kind == RationSession::Concentrate;
    // 1.
    placed = true;
    Table &catalogue = DM->SrvnTable;
    const OpenForUse openCatalogue(catalogue);
    if (!catalogue.locate(QStringLiteral("SRVN_CODE"), srvnCode)) {
        placed = false;
        return;
    }
    // Upper case is for the question to the user; the matrix row takes the name as it is stored.
    const QString name = catalogue.field(QStringLiteral("SRVN_NAME")).asString().toUpper();
    const int vid = catalogue.field(QStringLiteral("SRVN_VID")).asInteger();
    const qint32 okCode = catalogue.field(QStringLiteral("SRVN_OKCODE")).asInteger();
    const bool composite = vid == 1 || vid == 2 || okCode > 0;
    const bool isMe = catalogue.field(QStringLiteral("SRVN_ME")).asBoolean();
    const QVariant price = catalogue.field(QStringLiteral("SRVN_CENA")).value();
    const QVariant suObm = catalogue.field(QStringLiteral("SRVN_SUOBM")).value();
    const QVariant suKnc = catalogue.field(QStringLiteral("SRVN_SUKNC")).value();

    // 2. A base ration or concentrate holds no composite ingredient.
    if (kind != RationSession::FullRation && composite) {
        if (askMode == 0)
            Dialogs::error(ComposeTexts::compositeRefused());
        placed = false;
        return;
    }

    // 3. Components of a composite ingredient, from its stored ration.
    if (components && okCode > 0) {
        Table &o = s.ROsnKncTable;
        const QString oldFilter = o.filter();
        const bool oldFiltered = o.filtered();
        o.setFilter(QStringLiteral("ROSNKNC_SCODE=") + QString::number(srvnCode));
        o.setFiltered(true);
        o.refresh();
        // A guard, because the question below can return from the middle of this step. It is
        // declared before restoreSrc, so it is undone after it.
        struct RestoreO {
            Table &t;
            QString f;
            bool on;
            ~RestoreO()
            {
                t.setFilter(f);
                t.setFiltered(on);
                t.refresh();
            }
        } restoreO{o, oldFilter, oldFiltered};
        if (vid == 1 || vid == 2) {
            Table &src = vid == 1 ? DM->OSAllTable : DM->KSAllTable;
            const QString p = vid == 1 ? QStringLiteral("OSALL_") : QStringLiteral("KSALL_");
            const bool wasOpen = src.active();
            const QString srcFilter = src.filter();
            const bool srcFiltered = src.filtered();
            qint32 key = 0;
            // The current row of a table that was already open is remembered by key, where 0 means
            // none. Its filter is about to change, and the row has to be found again afterwards.
            if (wasOpen && !src.isEmpty())
                key = src.field(p + QStringLiteral("KEY")).asInteger();
            src.setFilter(p + QStringLiteral("RCODE='") + QString::number(okCode) +
                          QStringLiteral("'"));
            src.setFiltered(true);
            if (!wasOpen)
                src.open();
            src.refresh();
            src.first();
            // Gives the source table back as it was found: the old filter and current row if it
            // was open, closed if it was not.
            struct RestoreSrc {
                Table &t;
                QString f;
                bool on, open;
                QString keyField;
                qint32 key;
                ~RestoreSrc()
                {
                    t.setFiltered(on);
                    t.setFilter(f);
                    if (open) {
                        t.refresh();
                        if (key)
                            t.locate(keyField, key);
                    } else {
                        t.close();
                    }
                }
            } restoreSrc{src, srcFilter, srcFiltered, wasOpen, p + QStringLiteral("KEY"), key};
            // The category is read from the first row of the stored ration. A refusal leaves here,
            // before a component has been written.
            if (askMode == 0 && !src.isEmpty() &&
                src.field(p + QStringLiteral("ACODE")).asInteger() != animalCode) {
                placed = Dialogs::confirm(vid == 1 ? ComposeTexts::baseForOtherCategory()
                                                   : ComposeTexts::concentrateForOtherCategory());
                if (!placed)
                    return;
            }
            std::unordered_map<qint32, double> wanted;
            for (src.first(); !src.eof(); src.next()) {
                const Field &q = src.field(p + QStringLiteral("KOLICH"));
                // An empty or non-positive quantity does not count as a component, so a row it had
                // before is deleted below. With 20 of component 5, 0 of 7 and 10 of 9 stored, and
                // 5, 7 and 8 present, 5 is updated, 9 appended, 7 and 8 deleted.
                if (q.isNull() || RealCompare(6, q.asFloat(), 0.0) != 1)
                    continue;
                const qint32 comp = src.field(p + QStringLiteral("SCODE")).asInteger();
                wanted[comp] = q.asFloat();
                if (o.locate(QStringLiteral("ROSNKNC_KOMPCODE"), comp)) {
                    o.edit();
                } else {
                    o.append();
                    o.field(QStringLiteral("ROSNKNC_SCODE")).setAsInteger(srvnCode);
                    o.field(QStringLiteral("ROSNKNC_OKCODE"))
                        .setAsInteger(src.field(p + QStringLiteral("RCODE")).asInteger());
                    o.field(QStringLiteral("ROSNKNC_KOMPCODE")).setAsInteger(comp);
                }
                o.field(QStringLiteral("ROSNKNC_KOLICH")).setAsFloat(q.asFloat());
                o.post();
            }
            for (o.first(); !o.eof();) {
                // A delete brings the next row under the cursor, so the walk steps on only when it
                // keeps a row.
                if (!wanted.count(o.field(QStringLiteral("ROSNKNC_KOMPCODE")).asInteger()))
                    o.deleteRecord();
                else
                    o.next();
            }
        }
    }

    // 4. The matrix row.
    RationMatrix &m = *s.matrix();
    // Stays -1 when no matrix row is written; the later steps test for that before they touch the
    // matrix.
    int row = -1;
    if (newMatrixRow) {
        auto r = std::make_unique<TIntShort>();
        r->Mark = -1;
        r->IsMe = isMe;
        r->Vid = quint8(vid);
        // The table row is appended later, in step 6, so the count does not include it yet.
        r->Order = s.RcSrvnTable.recordCount() + 1;
        row = m.addRow(srvnCode, std::move(r),
                       catalogue.field(QStringLiteral("SRVN_NAME")).asString());
        // Each cell starts at zero, so an indicator for which the catalogue has no value still
        // holds a number.
        for (int c = 1; c <= m.dataColCount(); ++c)
            m.setValueAndText(c, row, 0.0);
    } else if (fillMatrixRow) {
        row = m.rowOf(srvnCode);
        // An ingredient without a matrix row ends here, before its limits, shares and note;
        // `placed` stays true.
        if (row < 1)
            return;
        // Cleared first, so that a value the catalogue does not list is not left over from the
        // earlier filling.
        for (int c = 1; c <= m.dataColCount(); ++c)
            m.setValueAndText(c, row, 0.0);
    }

    // 5. Values from the catalogue; a cell holds the value per kg as fed.
    if (fillMatrixRow && row > 0) {
        Table &h = DM->HrStTable;
        h.setFilter(QStringLiteral("HRST_SRVN='") + QString::number(srvnCode) +
                    QStringLiteral("'"));
        h.refresh();
        double d = 0.0, moist = 0.0;
        bool perDm = false;
        const TStringList cols = matrixColumns();
        // Supplies the dry matter d and the moisture in percent, and perDm, which tells that the
        // catalogue's values are per kg of dry matter and not as fed.
        DM->EnsureMoistureAndDm(cols, srvnCode, d, moist, perDm);
        const bool dmView = matrixView() == 1;
        const Field &pk = h.field(QStringLiteral("HRST_PKZT"));
        const Field &val = h.field(QStringLiteral("HRST_STOIN"));
        const Field &dim = h.field(QStringLiteral("HRST_DIM"));
        for (h.first(); !h.eof(); h.next()) {
            const qint32 pc = pk.asInteger();
            const int c = m.colOf(pc);
            if (c < 1)
                continue;
            const TNaDiPrec &col = m.column(c);
            const int p = col.Prec;
            double v = val.isNull() ? 0.0 : val.asFloat();
            // These two come from the figures obtained above and not from the catalogue row, and
            // need no conversion. In the dry-matter view the dry matter itself reads 100, while
            // its cell keeps d for the calculations.
            if (pc == DM->WlagaCode && pc > 0) {
                m.setValue(c, row, moist);
                m.setText(c, row, RealToText(0, p, false, moist));
            } else if (pc == DM->SuhoCode && pc > 0) {
                m.setValue(c, row, d);
                m.setText(c, row, RealToText(0, p, false, dmView ? 100.0 : d));
            } else {
                const int hd = dim.asInteger();
                // A measure outside the table counts as factor 0, and a source factor of 0 leaves
                // the value unconverted. Otherwise, with a column factor of 1000 and a source
                // factor of 1, 0.25 becomes 250.
                const double fCol = col.Dim <= MaxMeasures ? Measures[col.Dim].Factor : 0.0;
                const double fRow = hd >= 0 && hd <= MaxMeasures ? Measures[hd].Factor : 0.0;
                if (!RealEqual(3, fCol, fRow) && fRow != 0.0)
                    v = v * fCol / fRow;
                // The view changes the text alone; the value is as fed in all branches. With d 88,
                // a catalogue value of 120 per kg of dry matter is stored as 105.6, and shown as
                // 105.6 in the as-fed view and as 120 in the other.
                if (!dmView) {
                    if (perDm)
                        v = v * d / 100.0;
                    m.setText(c, row, RealToText(0, p, false, v));
                    m.setValue(c, row, v);
                } else if (perDm) {
                    m.setText(c, row, RealToText(0, p, false, v));
                    m.setValue(c, row, v * d / 100.0);
                } else {
                    // The value is already as fed, so the text is the one converted: 105.6 with d
                    // 88 reads 120. Without dry matter the division has no result and the text
                    // stays empty.
                    m.setValue(c, row, v);
                    m.setText(c, row,
                              d != 0.0 ? RealToText(0, p, false, v * 100.0 / d) : QString());
                }
            }
        }
    }

    // 6. Limits from the norms and the row.
    Table &sv = s.RcSrvnTable;
    // Leaves the new row in insert state: the caller adds the limits, if there are any, and posts
    // it. The order is one more than the last row's, or 1 in an empty table, and an ingredient
    // without a price leaves RCSRVN_CENA unset.
    auto appendTheRow = [&] {
        sv.last();
        const int order =
            sv.isEmpty() ? 1 : sv.field(QStringLiteral("RCSRVN_ORDER")).asInteger() + 1;
        sv.append();
        sv.field(QStringLiteral("RCSRVN_ORDER")).setAsInteger(order);
        sv.field(QStringLiteral("RCSRVN_CODE")).setAsInteger(srvnCode);
        if (price.isValid() && !price.isNull())
            sv.field(QStringLiteral("RCSRVN_CENA")).setValue(price);
        sv.field(QStringLiteral("RCSRVN_FIXED")).setAsInteger(0);
    };
    if (normLimits || appendRow) {
        Table &n = DM->NSrAllTable;
        // Relies on openPutTables having filtered the norms to the category. If the table is
        // closed or has no norm for the ingredient, the branch at the end still appends the row,
        // without limits.
        if (n.active() && n.locate(QStringLiteral("NSRALL_SCODE"), srvnCode)) {
            auto nf = [&](const char *f) -> const Field & {
                return n.field(QStringLiteral("NSRALL_") + QString::fromLatin1(f));
            };
            if (appendRow) {
                // A maximum of 0 in the norm means that the ingredient is not recommended. An
                // empty one must not look like that, so it is read as -10, which does not equal 0.
                // The dry-matter maximum is not considered for a concentrate.
                const Field &mx = concentrate ? nf("KMAX") : nf("MAX");
                const double max = mx.isNull() ? -10.0 : mx.asFloat();
                const double maxDm =
                    concentrate || nf("MAXSU").isNull() ? -10.0 : nf("MAXSU").asFloat();
                if (RealEqual(6, max, 0.0) || RealEqual(6, maxDm, 0.0)) {
                    if (askMode == 255) {
                        placed = false;
                    } else if (askMode == 0 &&
                               !Dialogs::confirm(ComposeTexts::notRecommended(name))) {
                        placed = false;
                    }
                    // Nothing has been appended to RcSrvnTable at this point, so the matrix row is
                    // all there is to take back.
                    if (!placed) {
                        // The matrix row written for it goes with it.
                        if (newMatrixRow && row > 0)
                            DelSpRow(row);
                        return;
                    }
                }
                appendTheRow();
            } else {
                // Without appendRow the limits go into the row the table stands on, so the caller
                // must have placed it on this ingredient.
                sv.edit();
            }
            if (normLimits) {
                // The limits of the other kind are cleared in both branches, so that a row does
                // not carry KMIN or KMAX together with the limits of a full or base ration.
                if (concentrate) {
                    setOrClear(sv.field(QStringLiteral("RCSRVN_KMIN")), nf("KMIN"));
                    setOrClear(sv.field(QStringLiteral("RCSRVN_KMAX")), nf("KMAX"));
                    for (const char *f : {"MIN", "MAX", "MINSU", "MAXSU", "FMIN", "FMAX"})
                        sv.field(QStringLiteral("RCSRVN_") + QString::fromLatin1(f)).clear();
                } else {
                    for (const char *f : {"MIN", "MAX", "MINSU", "MAXSU"})
                        setOrClear(sv.field(QStringLiteral("RCSRVN_") + QString::fromLatin1(f)),
                                   nf(f));
                    for (const char *f : {"FMIN", "FMAX"}) {
                        // Only the first line of the stored formula counts. LoadConvert turns it
                        // into the form shown to the user, and if that comes out empty the field
                        // is cleared.
                        const QString stored = memoFirstLine(nf(f));
                        QString shown;
                        if (!stored.isEmpty())
                            LoadConvert(stored, FormulaParams, shown);
                        Field &to = sv.field(QStringLiteral("RCSRVN_") + QString::fromLatin1(f));
                        if (shown.isEmpty())
                            to.clear();
                        else
                            to.setAsString(shown);
                    }
                    sv.field(QStringLiteral("RCSRVN_KMIN")).clear();
                    sv.field(QStringLiteral("RCSRVN_KMAX")).clear();
                }
            }
            sv.post();
            // One source decides each side, in the order formula, dry-matter limit, plain limit.
            // With MIN 2, MINSU 1.5 and no FMIN, hasMinSu is true and hasMin false; an FMIN would
            // make both false. The lower and upper side are judged apart from each other.
            bool hasMin, hasMax, hasMinSu = false, hasMaxSu = false, fMin = false, fMax = false;
            auto has = [&](const char *f) {
                return !sv.field(QStringLiteral("RCSRVN_") + QString::fromLatin1(f)).isNull();
            };
            if (concentrate) {
                hasMin = has("KMIN");
                hasMax = has("KMAX");
            } else {
                fMin = hasNonBlank(sv.field(QStringLiteral("RCSRVN_FMIN")).asString());
                fMax = hasNonBlank(sv.field(QStringLiteral("RCSRVN_FMAX")).asString());
                hasMinSu = has("MINSU") && !fMin;
                hasMaxSu = has("MAXSU") && !fMax;
                hasMin = has("MIN") && !hasMinSu && !fMin;
                hasMax = has("MAX") && !hasMaxSu && !fMax;
            }
            formulaLimits = formulaLimits || fMin || fMax;
            // A formula on either side leaves the limits to RecalcFormulas, which the caller runs
            // once the ingredient is in. CalcSrvnLimits is then not called, so the balance marks
            // it would have been asked for are set here.
            if (!fMin && !fMax) {
                CalcSrvnLimits(false, hasMin, hasMax, hasMinSu, hasMaxSu, appendRow, markBalanced);
            } else if (markBalanced) {
                sv.edit();
                sv.field(QStringLiteral("RCSRVN_BALMIN")).setAsBoolean(true);
                sv.field(QStringLiteral("RCSRVN_BALMAX")).setAsBoolean(true);
                sv.post();
            }
        } else if (appendRow) {
            appendTheRow();
            sv.post();
        }
    }

    // 7. Dry-matter shares of a stored base ration or concentrate.
    if (compositeDM && (vid == 1 || vid == 2) && sv.active() && !sv.isEmpty()) {
        sv.edit();
        Field &o = sv.field(QStringLiteral("RCSRVN_SUOBM"));
        Field &k = sv.field(QStringLiteral("RCSRVN_SUKNC"));
        suObm.isNull() ? o.clear() : o.setValue(suObm);
        suKnc.isNull() ? k.clear() : k.setValue(suKnc);
        sv.post();
    }

    // 8. The norm's note.
    if (normNote && sv.active() && !sv.isEmpty()) {
        Table &z = DM->NormZblTable;
        // Stays empty when the norm table is closed or has no entry, and then the row's note is
        // cleared, as it is for a note of blanks.
        QString note;
        if (z.active() && z.locate(QStringLiteral("NORMZBL_SCODE"), srvnCode))
            note = memoLines(z.field(QStringLiteral("NORMZBL_NOTE")));
        sv.edit();
        if (hasNonBlank(note))
            sv.field(QStringLiteral("RCSRVN_NOTE")).setAsString(note);
        else
            sv.field(QStringLiteral("RCSRVN_NOTE")).clear();
        sv.post();
    }
}

// Puts one ingredient into the ration with each step of PutSrvnInRation switched on and all its
// questions asked. The order matters: the norm tables are opened before the call, the totals and
// then the indicators are computed after it, and formula limits are worked out last, when both
// grids follow their tables again. False means that it was refused; a failure is undone and thrown
// on.
bool RationCompose::DropSrvn(qint32 animalCode, qint32 srvnCode)
{
    db::Transaction transaction;
    RationMatrix *m = s.matrix();
    // Noted before anything is written, so that a failure removes a matrix row added here but not
    // one that was there already.
    const bool hadMatrixRow = m && m->rowOf(srvnCode) > 0;
    // The ingredient to return to after a failure; 0 if the ration had none. After success the new
    // ingredient becomes the current one.
    const qint32 current = s.RcSrvnTable.active() && !s.RcSrvnTable.isEmpty()
                               ? s.RcSrvnTable.field(QStringLiteral("RCSRVN_CODE")).asInteger()
                               : 0;
    qint32 pkzt = 0;
    try {
        s.RcSrvnTable.disableControls();
        s.SrvnCalcMode = RationSession::CalcNone;
        FreezePkzt(pkzt, RationSession::CalcCatalogue);
        openPutTables(animalCode);
        s.RcSrvnTable.enableControls();
        s.SrvnCalcMode = RationSession::CalcAll;
        s.RcSrvnTable.refresh();
        qint32 dummy = 0;
        FreezeSrvn(dummy, RationSession::CalcNone);
        bool placed = false, formulaLimits = false;
        PutSrvnInRation(s.DjbKind, animalCode, srvnCode, true, true, true, true, true, true, true,
                        true, 0, placed, formulaLimits);
        CalcDjbTotals();
        CalcDjbPkzt();
        ThawSrvn(srvnCode);
        closePutTables();
        if (placed)
            s.DjbChanged = true;
        ThawPkzt(pkzt);
        // The limits depend on formulas that the put step did not evaluate, so they are computed
        // here, still before the commit.
        if (formulaLimits)
            RecalcFormulas();
        transaction.commit();
        return placed;
    } catch (...) {
        // A failure leaves the ration as it was: the insert cancelled, the
        // rows rolled back, the matrix without the new row, both grids
        // following their tables again.
        Table &sv = s.RcSrvnTable;
        // A row still being inserted or edited has to be dropped before the rollback, since it has
        // not been posted yet.
        if (sv.state() == Table::State::Insert || sv.state() == Table::State::Edit)
            sv.cancel();
        transaction.rollback();
        // The matrix is held in memory and the rollback does not reach it, so the new row is taken
        // out by hand.
        if (m && !hadMatrixRow) {
            const int row = m->rowOf(srvnCode);
            if (row > 0)
                m->removeRow(row);
        }
        closePutTables();
        ThawSrvn(current);
        ThawPkzt(pkzt);
        throw;
    }
}

// Renumbers the ingredients after the given positions and closes the gaps. If A, B and C have
// orders 1, 2 and 3 and the positions are 10 for A and 4 for C, the first pass gives A 10, B 2 and
// C 4, and the second makes them B 1, C 2 and A 3.
void RationCompose::OrderSrvnAsTree(const QHash<qint32, int> &positions)
{
    Table &t = s.RcSrvnTable;
    if (!t.active() || t.recordCount() <= 1)
        return;
    db::Transaction transaction;
    const qint32 current = t.field(QStringLiteral("RCSRVN_CODE")).asInteger();
    t.disableControls();
    s.SrvnCalcMode = RationSession::CalcNone;
    const Field &code = t.field(QStringLiteral("RCSRVN_CODE"));
    Field &order = t.field(QStringLiteral("RCSRVN_ORDER"));
    // Read the codes first: the walk that writes the orders changes the
    // working order under it.
    QList<qint32> codes;
    for (t.first(); !t.eof(); t.next())
        codes << code.asInteger();
    for (qint32 c : codes) {
        auto it = positions.constFind(c);
        // An ingredient without a position keeps its order number and takes its place among the
        // others by it.
        if (it == positions.constEnd() || !t.locate(QStringLiteral("RCSRVN_CODE"), c))
            continue;
        t.edit();
        order.setAsInteger(*it);
        t.post();
    }
    // Read again, because the second numbering must follow the order that the first pass produced.
    codes.clear();
    for (t.first(); !t.eof(); t.next())
        codes << code.asInteger();
    int n = 0;
    for (qint32 c : codes) {
        if (!t.locate(QStringLiteral("RCSRVN_CODE"), c))
            continue;
        t.edit();
        order.setAsInteger(++n);
        t.post();
    }
    s.SrvnCalcMode = RationSession::CalcAll;
    t.enableControls();
    // The walks moved the cursor, so the ingredient that was current at the start is looked up by
    // its code.
    t.locate(QStringLiteral("RCSRVN_CODE"), current);
    transaction.commit();
}
