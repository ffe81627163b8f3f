/*
 * Carries out the user's actions on the ration matrix while keeping its two layers apart: value
 * objects hold as-fed figures, texts hold what the chosen view shows. The two views are linked by
 * the row's dry matter: as fed = per dry matter * dm / 100. Switching the view reads and rewrites
 * texts only, while edits and the dialog's values are converted back to as fed before they are
 * stored. Refusals come before the first write, so a rejected action leaves the matrix as it was.
 */
#include "ration/RationMatrixRules.h"

#include "core/Measure.h"
#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "platform/ui/Dialogs.h"
#include "ration/RationMatrix.h"

namespace {

// A text read as a number without a range; an empty or bad text counts as 0.
double numberOf(const QString &text)
{
    double v = 0.0;
    bool ok = false;
    ReadRealSilent(text, v, 15, 1, 0, ok);
    return ok ? v : 0.0;
}

// A rewritten value: zero at the precision it is written with shows empty in
// a column of an indicator that may not be negative.
QString shownText(const TNaDiPrec &col, int prec, double v)
{
    if (RealEqual(prec, v, 0.0))
        return col.NonNeg ? QString() : RealToText(0, prec, false, 0.0);
    return RealToText(0, prec, false, v);
}

} // namespace

MatrixKeyColumns MatrixKeyColumnsOf(const RationMatrix &m, qint32 suhoCode, qint32 wlagaCode)
{
    MatrixKeyColumns k;
    // A code of 0 or less counts as no indicator and is not searched for.
    k.suho = suhoCode > 0 ? m.colOf(suhoCode) : -1;
    k.wlaga = wlagaCode > 0 ? m.colOf(wlagaCode) : -1;
    return k;
}

bool SwitchMatrixView(RationMatrix &m, int view, const MatrixKeyColumns &keys)
{
    if (keys.suho < 1 || keys.wlaga < 1)
        return false;
    for (int r = 1; r <= m.dataRowCount(); ++r) {
        // cur is the dry matter the row's texts are based on now, taken from the text because the
        // value object does not follow the view. An unreadable or zero text counts as 100, which
        // also keeps the division by cur below valid.
        double cur = 0.0;
        bool ok = false;
        ReadRealSilent(m.text(keys.suho, r), cur, 1, 1, 100, ok);
        if (!ok || cur <= 0)
            cur = 100.0;
        double newDm = 0.0;
        bool convert = false;
        // A dry-matter text of 100 marks a row shown per dry matter, so going back to as fed takes
        // the real dry matter from the moisture: moisture 12 gives newDm 88, and a text of 10
        // becomes 10 * 88 / 100 = 8.8. A row already below 100 is as fed and is left alone. The
        // other way, 8.8 * 100 / 88 gives 10 again.
        if (RealEqual(1, cur, 100.0) && view == MatrixAsFed) {
            double w = 0.0;
            ReadRealSilent(m.text(keys.wlaga, r), w, 1, 0, 100, ok);
            if (!ok || w >= 100)
                w = 0.0;
            convert = !RealEqual(1, w, 0.0);
            newDm = 100.0 - w;
        } else if (view == MatrixDryMatter) {
            convert = true;
            newDm = 100.0;
        }
        if (!convert)
            continue;
        for (int c = 1; c <= m.dataColCount(); ++c) {
            // The moisture text stays as fed in both views; the way back to as fed is computed
            // from it.
            if (c == keys.wlaga)
                continue;
            const TNaDiPrec &col = m.column(c);
            if (c == keys.suho) {
                m.setText(c, r, RealToText(0, col.Prec, false, newDm));
                continue;
            }
            const double v = numberOf(m.text(c, r));
            if (!RealEqual(col.Prec, v, 0.0)) {
                // Converted texts get one decimal more than the column (precision 2 writes 3, 0 or
                // less writes 1), since the next switch computes from these rounded texts.
                const int prec = col.Prec <= 0 ? 1 : col.Prec + 1;
                m.setText(c, r, shownText(col, prec, v * newDm / cur));
            } else {
                m.setText(c, r, shownText(col, col.Prec, v));
            }
        }
    }
    return true;
}

bool ChangeMatrixColumnUnit(RationMatrix &m, int col, int newDim)
{
    TNaDiPrec &c = m.column(col);
    const int oldDim = c.Dim;
    // The range tests stand before the look-ups in Measures because || stops at the first true
    // one; a zero factor is refused because it is the divisor of ratio.
    if (newDim == oldDim || newDim < 1 || newDim > MaxMeasures || oldDim < 1 ||
        oldDim > MaxMeasures || Measures[newDim].Kind != Measures[oldDim].Kind ||
        Measures[oldDim].Factor == 0.0)
        return false;
    const qint8 prec = NewPrec(c.Prec, oldDim, newDim, true);
    const double ratio = Measures[newDim].Factor / Measures[oldDim].Factor;
    c.Dim = quint8(newDim);
    c.Prec = prec;
    for (int r = 1; r <= m.dataRowCount(); ++r) {
        // Text and value are converted separately because they differ in the dry-matter view. An
        // empty text stays empty, though its value is still converted.
        if (!m.text(col, r).isEmpty())
            m.setText(col, r, RealToText(0, prec, false, numberOf(m.text(col, r)) * ratio));
        m.setValue(col, r, RoundReal(prec, m.value(col, r) * ratio));
    }
    return true;
}

bool MayEditMatrixCell(const RationMatrix &m, int col, int row, int view,
                       const MatrixKeyColumns &keys)
{
    if (col < 1 || row < 1 || col > m.dataColCount() || row > m.dataRowCount())
        return false;
    // In this view the column shows a fixed 100 for the row, so there is nothing to edit.
    if (view == MatrixDryMatter && col == keys.suho)
        return false;
    const quint8 vid = m.row(row).Vid;
    if (vid == 1 || vid == 2) {
        Dialogs::information(
            QStringLiteral("Суровина - ") +
            (vid == 1 ? QStringLiteral("основна дажба") : QStringLiteral("концентрат")) +
            QStringLiteral(". ") + QLatin1Char('\n') +
            QStringLiteral("Хранителната стойност не се редактира директно."));
        return false;
    }
    return true;
}

bool AcceptMatrixCell(RationMatrix &m, int col, int row, const QString &typed,
                      const QString &oldText, int view, const MatrixKeyColumns &keys)
{
    // An unchanged text is accepted without setting Changed or LocalValues.
    if (typed == oldText)
        return true;
    const TNaDiPrec &column = m.column(col);
    QString text = typed;
    // Spaces are dropped first, so a text of blanks alone also counts as zero.
    text.remove(QLatin1Char(' '));
    if (text.isEmpty())
        text = RealToText(0, column.Prec, false, 0.0);
    double v = 0.0;
    bool ok = false;
    if (column.NonNeg)
        ReadReal(text, v, column.Prec, 1, 1, ok);
    else
        ReadReal(text, v, column.Prec, 0, 0, ok);
    if (!ok)
        return false;
    // The limits for dry matter and moisture are compared at the column's precision. They protect
    // the later steps, where the row's dry matter serves as the basis for all other values.
    if (col == keys.suho && RealCompare(column.Prec, v, 0.0) != 1) {
        Dialogs::error(QStringLiteral("Сухото вещество не може да е 0% !"));
        return false;
    }
    if (col == keys.wlaga && RealCompare(column.Prec, v, 100.0) != 255) {
        Dialogs::error(QStringLiteral("Влагата не може да е 100% !"));
        return false;
    }
    const bool keyCol = col == keys.suho || col == keys.wlaga;
    // Multiplies the row's other as-fed values by the change in dry matter. The two key columns
    // are left out because the caller sets them itself.
    auto scaleOthers = [&](double ratio, bool texts) {
        for (int c = 1; c <= m.dataColCount(); ++c) {
            if (c == keys.suho || c == keys.wlaga)
                continue;
            m.setValue(c, row, m.value(c, row) * ratio);
            if (texts)
                m.setText(c, row, RealToText(0, m.column(c).Prec, false, m.value(c, row)));
        }
    };
    if (view == MatrixAsFed && keyCol) {
        const bool rescale = Dialogs::confirm(
            QStringLiteral("Преизчисление на останалите показатели\nпропорционално на сухото "
                           "вещество?"));
        // The old dry matter has to be read before the new value is written over it. Without a
        // dry-matter column the edited one must be the moisture, so 100 minus moisture is
        // available.
        double oldDm = 0.0;
        if (keys.suho > 0)
            oldDm = m.value(keys.suho, row);
        else
            oldDm = 100.0 - m.value(keys.wlaga, row);
        m.setValue(col, row, v);
        m.setText(col, row, text);
        // Dry matter and moisture add up to 100, so the partner column, if present, is set to the
        // remainder even when the user declines the rescaling.
        const int other = col == keys.suho ? keys.wlaga : keys.suho;
        if (other > 0)
            m.setValueAndText(other, row, 100.0 - v);
        // Dry matter going from 88 to 80 scales by 80 / 88, so a value of 8.8 becomes 8.0.
        const double newDm = col == keys.suho ? v : 100.0 - v;
        // A previous dry matter of 0 gives no proportion to rescale by.
        if (rescale && oldDm != 0.0)
            scaleOthers(newDm / oldDm, true);
    } else if (view == MatrixAsFed) {
        m.setValue(col, row, v);
        m.setText(col, row, text);
    } else if (col == keys.wlaga) {
        // In the dry-matter view new moisture changes the as-fed values but not the texts, which
        // are per dry matter. Moisture from 12 to 20 turns a stored 8.8 into 8.0 while the text
        // stays 10; the dry-matter column likewise gets its new value without a new text.
        const double oldDm =
            keys.suho > 0 ? m.value(keys.suho, row) : 100.0 - m.value(keys.wlaga, row);
        m.setValue(col, row, v);
        m.setText(col, row, text);
        const double newDm = 100.0 - v;
        if (keys.suho > 0)
            m.setValue(keys.suho, row, newDm);
        if (oldDm != 0.0)
            scaleOthers(newDm / oldDm, false);
    } else {
        // The typed figure is per dry matter and is stored as fed: 10 at a dry matter of 88 is
        // stored as 8.8, with 10 kept as text. With neither key column dm stays 100 and the figure
        // is stored as typed.
        double dm = 100.0;
        if (keys.suho > 0)
            dm = m.value(keys.suho, row);
        else if (keys.wlaga > 0)
            dm = 100.0 - m.value(keys.wlaga, row);
        m.setValue(col, row, RealEqual(column.Prec, v, 0.0) ? 0.0 : v * dm / 100.0);
        m.setText(col, row, text);
    }
    m.LocalValues = true;
    m.Changed = true;
    return true;
}

QList<LocalHrStRow> LocalHrStRows(const RationMatrix &m, int row)
{
    QList<LocalHrStRow> rows;
    for (int c = 1; c <= m.dataColCount(); ++c) {
        const TNaDiPrec &col = m.column(c);
        // The text follows the matrix's current view, so whoever passes these rows back must also
        // say which view their values are in.
        rows.append({m.colCode(c), c, col.Dim, col.Prec, m.text(c, row)});
    }
    return rows;
}

bool ApplyLocalHrSt(RationMatrix &m, int row, const QList<LocalHrStRow> &rows, int dialogView,
                    int matrixView, const MatrixKeyColumns &keys, qint32 suhoCode, qint32 wlagaCode)
{
    const LocalHrStRow *suho = nullptr;
    const LocalHrStRow *wlaga = nullptr;
    // If a code occurs twice, the last row with it is used.
    for (const LocalHrStRow &r : rows) {
        if (r.code == suhoCode)
            suho = &r;
        if (r.code == wlagaCode)
            wlaga = &r;
    }
    if (!suho || !wlaga)
        return false;
    const double moisture = numberOf(wlaga->value);
    double dm = numberOf(suho->value);
    // In the dry-matter view the dialog's dry-matter row does not give the as-fed figure, so it is
    // derived from the moisture, which is as fed in both views.
    if (dialogView == MatrixDryMatter)
        dm = 100.0 - moisture;
    // Stops before anything is written, and keeps the division by dm below from meeting zero.
    if (RealEqual(1, dm, 0.0))
        return false;
    auto factor = [](int dim) {
        return dim >= 1 && dim <= MaxMeasures ? Measures[dim].Factor : 0.0;
    };
    for (const LocalHrStRow &r : rows) {
        // Dialog rows whose code the matrix lacks are skipped, and columns without a dialog row
        // keep their content.
        const int c = m.colOf(r.code);
        if (c < 1)
            continue;
        const TNaDiPrec &col = m.column(c);
        if (c == keys.wlaga) {
            m.setValueAndText(c, row, moisture);
        } else if (c == keys.suho) {
            m.setValue(c, row, dm);
            m.setText(c, row,
                      RealToText(0, col.Prec, false, matrixView == MatrixDryMatter ? 100.0 : dm));
        } else {
            double v = numberOf(r.value);
            const double from = factor(r.dim);
            const double to = factor(col.Dim);
            // Brings the dialog's unit to the column's. An unknown unit has factor 0 here and
            // leaves the number unconverted.
            if (from != 0.0 && to != 0.0 && !RealEqual(3, from, to))
                v = v * to / from;
            // object is as fed in every case, shown follows the matrix's view. With v = 10 and dm
            // = 80: both views dry matter give 8 and 10; dialog as fed with matrix dry matter
            // gives 10 and 12.5; dialog dry matter with matrix as fed gives 8 for both; both as
            // fed leave 10 and 10.
            double object = v;
            double shown = v;
            if (matrixView == MatrixDryMatter) {
                if (dialogView == MatrixDryMatter)
                    object = v * dm / 100.0;
                else
                    shown = v * 100.0 / dm;
            } else if (dialogView == MatrixDryMatter) {
                object = shown = v * dm / 100.0;
            }
            m.setValue(c, row, object);
            m.setText(c, row, RealToText(0, col.Prec, false, shown));
        }
    }
    m.Changed = true;
    m.LocalValues = true;
    return true;
}
