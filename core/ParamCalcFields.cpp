/*
 * Looks up the parameter that the table's current row names by its code and copies its name,
 * symbol and unit from the catalogue into that row's calculated fields.
 */
#include "core/ParamCalcFields.h"

void FillParamCalcFields(db::Session &catalogue, db::Table &t, qsizetype dimLength)
{
    // The LEFT JOIN keeps a parameter whose unit code has no match; its third column is then null.
    db::Statement q(&catalogue,
                    QStringLiteral("SELECT p.PARAM_NAME, p.PARAM_OZN, d.PARDIM_NAME "
                                   "FROM DPARAM p LEFT JOIN DPARDIM d ON "
                                   "d.PARDIM_CODE = p.PARAM_DIM WHERE p.PARAM_CODE = ?"));
    q.bind(1, t.field(QStringLiteral("DPARAM_PCODE")).asInteger());
    if (!q.step())
        return;
    t.field(QStringLiteral("DPARAM_CalcNAME")).setValue(q.text(0).left(70));
    t.field(QStringLiteral("DPARAM_CalcOZN")).setValue(q.text(1).left(6));
    QString dim;
    if (!q.isNull(2))
        dim = dimLength < 0 ? q.text(2) : q.text(2).left(dimLength);
    t.field(QStringLiteral("DPARAM_CalcDIM")).setValue(dim);
}
