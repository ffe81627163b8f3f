#include "ration/SplitDataLink.h"

#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "platform/db/Schema.h"
#include "ration/RationSplit.h"

namespace {

const QString kName = QStringLiteral("OK_CALCNAME");
const QString kFull = QStringLiteral("OK_FULLKOL");
const QString kBase = QStringLiteral("OK_OKOL");
const QString kKnc = QStringLiteral("OK_KKOL");
const QString kKg = QStringLiteral("OK_KG");
const QString kProc = QStringLiteral("OK_CALCKPROC");
const QString kRest = QStringLiteral("OK_CALCKOL");

QString number(const std::optional<double> &v, int prec)
{
    return v ? RealToText(0, prec, false, *v) : QString();
}

QVariant variant(const std::optional<double> &v)
{
    return v ? QVariant(*v) : QVariant();
}

} // namespace

SplitDataLink::SplitDataLink(RationSplit &split, QObject *parent) : DataLink(parent), m_split(split)
{
}

int SplitDataLink::rowCount() const
{
    return int(m_split.rows().size());
}

void SplitDataLink::rowsChanged()
{
    if (m_current >= rowCount())
        m_current = rowCount() - 1;
    Q_EMIT dataChanged();
}

bool SplitDataLink::moveTo(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    if (row == m_current)
        return true;
    // The row being edited is posted or cancelled by its grid first; one
    // that is still in edit goes back to what it was.
    if (m_editing)
        cancel();
    m_current = row;
    Q_EMIT currentRowChanged(row);
    return true;
}

DataLink::FieldInfo SplitDataLink::fieldInfo(const QString &fieldName) const
{
    FieldInfo f;
    const QString name = fieldName.toUpper();
    if (name == kName) {
        f.exists = true;
        f.dataType = int(db::FieldType::String);
        f.calculated = true;
        f.readOnly = true;
        f.maxLength = 255;
        return f;
    }
    if (name != kFull && name != kBase && name != kKnc && name != kKg && name != kProc &&
        name != kRest)
        return f;
    f.exists = true;
    f.dataType = int(db::FieldType::Float);
    f.calculated = name == kProc || name == kRest;
    f.readOnly = name != kBase && name != kKnc;
    f.isNumber = true;
    f.isReal = true;
    // Each part is shown at its row's precision, and printed as shown.
    f.hasDisplayFormat = true;
    return f;
}

SplitDataLink::Parts SplitDataLink::partsOf(int row) const
{
    if (m_editing && row == m_current)
        return m_pending;
    const auto &r = m_split.rows()[size_t(row)];
    return {r.oKol, r.kKol};
}

QString SplitDataLink::displayText(int row, const QString &fieldName) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    const auto &r = m_split.rows()[size_t(row)];
    const QString name = fieldName.toUpper();
    const int prec = m_split.KolPrec;
    if (name == kName)
        return r.name;
    // The full quantity at the split's precision, as the remainder and the
    // totals show it: a row of a coarser ingredient shows the same figure.
    if (name == kFull)
        return RealToText(0, prec, false, r.fullKol);
    if (name == kBase)
        return number(partsOf(row).o, r.prec);
    if (name == kKnc)
        return number(partsOf(row).k, r.prec);
    if (name == kKg)
        return number(r.kg, prec);
    if (name == kProc)
        return r.kg ? RealToText(0, 3, false, *r.kg * 100.0) + QStringLiteral(" %") : QString();
    if (name == kRest) {
        RationSplit::Row shown = r;
        shown.oKol = partsOf(row).o;
        shown.kKol = partsOf(row).k;
        return RealToText(0, prec, false, shown.rest(prec));
    }
    return QString();
}

QVariant SplitDataLink::value(int row, const QString &fieldName) const
{
    if (row < 0 || row >= rowCount())
        return QVariant();
    const auto &r = m_split.rows()[size_t(row)];
    const QString name = fieldName.toUpper();
    if (name == kName)
        return r.name;
    if (name == kFull)
        return r.fullKol;
    if (name == kBase)
        return variant(partsOf(row).o);
    if (name == kKnc)
        return variant(partsOf(row).k);
    if (name == kKg)
        return variant(r.kg);
    if (name == kProc)
        return r.kg ? QVariant(*r.kg * 100.0) : QVariant();
    if (name == kRest) {
        RationSplit::Row shown = r;
        shown.oKol = partsOf(row).o;
        shown.kKol = partsOf(row).k;
        return shown.rest(m_split.KolPrec);
    }
    return QVariant();
}

QString SplitDataLink::editText(const QString &fieldName) const
{
    return displayText(m_current, fieldName);
}

void SplitDataLink::setState(bool editing)
{
    m_editing = editing;
    m_modified = false;
    Q_EMIT stateChanged();
    Q_EMIT currentValuesChanged();
}

bool SplitDataLink::edit(QString *)
{
    if (m_current < 0 || m_current >= rowCount())
        return false;
    if (m_editing)
        return true;
    const auto &r = m_split.rows()[size_t(m_current)];
    m_pending = {r.oKol, r.kKol};
    setState(true);
    return true;
}

bool SplitDataLink::insert(bool, QString *)
{
    // The rows are the ration's ingredients: none is added here.
    return false;
}

bool SplitDataLink::setFieldText(const QString &fieldName, const QString &text, QString *error)
{
    const QString name = fieldName.toUpper();
    if (!m_editing || (name != kBase && name != kKnc))
        return false;
    const auto &r = m_split.rows()[size_t(m_current)];
    std::optional<double> v;
    if (!text.trimmed().isEmpty()) {
        double x = 0.0;
        bool ok = false;
        // A part is a number not below 0; ReadReal says why another text is
        // not one.
        ReadReal(text.trimmed(), x, r.prec, 1.0, 1.0, ok);
        if (!ok)
            return false;
        v = x;
    }
    Parts next = m_pending;
    (name == kBase ? next.o : next.k) = v;
    // Both parts together stay within the full quantity: the typed text is
    // refused at once, so that it stays in its editor for correction.
    const QString refusal = m_split.partsRefusal(m_current, next.o, next.k);
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    m_pending = next;
    m_modified = true;
    Q_EMIT currentValuesChanged();
    return true;
}

bool SplitDataLink::post(QString *error)
{
    if (!m_editing)
        return true;
    if (!m_modified) {
        cancel();
        return true;
    }
    const QString refusal = m_split.partsRefusal(m_current, m_pending.o, m_pending.k);
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    m_split.setParts(m_current, m_pending.o, m_pending.k);
    // The rows stay as they are: drawing them again shows the new shares,
    // and an editor the grid opens next (Tab) stays open.
    setState(false);
    Q_EMIT posted();
    return true;
}

void SplitDataLink::cancel()
{
    if (!m_editing)
        return;
    setState(false);
}

bool SplitDataLink::remove(QString *)
{
    return false;
}

void SplitDataLink::refresh()
{
    Q_EMIT dataChanged();
}
