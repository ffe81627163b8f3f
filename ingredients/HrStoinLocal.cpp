/*
 * Runs the nutritive-value form on a caller's rows and copies the result back only when the form
 * ends with EditMode 1. Texts are parsed into optional numbers on the way in and formatted again
 * on the way out.
 */
#include "ingredients/HrStoinLocal.h"

#include "core/ReadEdit.h"
#include "ingredients/Hrstoin.h"
#include "platform/ui/Modal.h"

bool EditLocalHrSt(QWidget *parent, qint32 srvnCode, const QString &caption, int view,
                   QList<LocalHrStRow> &rows, int &dialogView)
{
    THrStoinForm form(parent);
    form.SrvnCode = srvnCode;
    form.EditMode = 0;
    form.setWindowTitle(caption);
    QVector<THrStRow> local;
    for (const LocalHrStRow &r : std::as_const(rows)) {
        THrStRow row;
        row.Code = r.code;
        row.Order = r.order;
        row.Dim = r.dim;
        row.Prec = r.prec;
        const QString text = r.value.trimmed();
        if (!text.isEmpty()) {
            double v = 0.0;
            bool ok = false;
            // Text that does not parse leaves the value empty and raises no message.
            ReadRealSilent(text, v, 15, 1, 0, ok);
            if (ok)
                row.Value = v;
        }
        local << row;
    }
    form.SetLocalRows(local, view == 1 ? ViewDryMatter : ViewAsFed);
    Modal::run(&form);
    if (form.EditMode != 1)
        return false;
    const THrStoinModel &m = form.Model();
    // Rows are matched by indicator code, because the dialog may have reordered them.
    for (LocalHrStRow &r : rows) {
        const int i = m.RowOf(r.code);
        if (i < 0)
            continue;
        r.dim = m.Row(i).Dim;
        r.prec = m.Row(i).Prec.value_or(r.prec);
        r.value = m.ValueTextOf(i);
    }
    dialogView = m.View;
    return true;
}
