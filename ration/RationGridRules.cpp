/*
 * Decides whether edited indicator and feed rows may be posted, and sets the indicator's flags
 * afterwards. The refusal functions only return a message, empty when the row is acceptable; the
 * RationGridEdit handlers show it and abort the post. Marks left by typing decide whether feed
 * rows are checked at all and whether an indicator post is followed by a flag update. An empty
 * field is kept apart from zero throughout, so a missing limit breaks no rule.
 */
#include "ration/RationGridRules.h"

#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "ration/RationSession.h"

namespace {

std::optional<double> numberOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toDouble();
}

std::optional<double> fieldNumber(const db::Table &t, const char *name)
{
    const db::Field &f = t.field(QString::fromLatin1(name));
    if (f.isNull())
        return std::nullopt;
    return f.asFloat();
}

// RealCompare answers 255 for less and 1 for greater, at the given precision; any other answer
// counts here as neither.
bool below(int prec, double x, double y)
{
    return RealCompare(prec, x, y) == 255;
}

bool above(int prec, double x, double y)
{
    return RealCompare(prec, x, y) == 1;
}

const QString MinAboveZero = QStringLiteral("Минимумът трябва да е по-голям от 0.");
const QString MaxNotNegative = QStringLiteral("Максимумът трябва да е >=0");
const QString MinNotAboveMax =
    QStringLiteral("Минимумът трябва да е по-малък или равен на максимума.");

// The three rules of one pair of limits (kg or dry matter).
QString limitPairRefusal(std::optional<double> lo, std::optional<double> hi)
{
    // A missing limit passes its own test and the comparison of the two. A minimum of 0 is refused
    // while a maximum of 0 is allowed; 5 with 3 fails the last rule.
    if (lo && !above(6, *lo, 0.0))
        return MinAboveZero;
    if (hi && below(6, *hi, 0.0))
        return MaxNotNegative;
    if (lo && hi && below(6, *hi, *lo))
        return MinNotAboveMax;
    return {};
}

// Throws after the message, so the pending post stops and the caller does not continue.
[[noreturn]] void refuse(const QString &text)
{
    Dialogs::error(text);
    throw db::Abort();
}

} // namespace

QString PkztToleranceRefusal(const QVariant &minus, const QVariant &plus)
{
    // The defaults -10 and 10 merely lie on the permitted side, so an empty tolerance is accepted.
    if (numberOf(minus).value_or(-10.0) > 0)
        return QStringLiteral("Стойността на \"- %\" трябва да е <=0");
    if (numberOf(plus).value_or(10.0) < 0)
        return QStringLiteral("Стойността на \"+ %\" трябва да е >=0");
    return {};
}

void ApplyPkztTypedFlags(db::Table &t, quint8 kind, bool minusTyped, bool plusTyped)
{
    // Reports whether it wrote anything. A null flag is written even when false is wanted, so it
    // ends up with a definite value.
    auto set = [&t](const char *name, bool on) {
        db::Field &f = t.field(QString::fromLatin1(name));
        if (f.asBoolean() == on && !f.isNull())
            return false;
        f.setAsBoolean(on);
        return true;
    };
    bool changed = false;
    // A row already in edit is left there for its owner to post; otherwise this function opens and
    // closes the edit itself.
    const bool editing =
        t.state() == db::Table::State::Edit || t.state() == db::Table::State::Insert;
    if (!editing)
        t.edit();
    if (kind == RationSession::Concentrate) {
        // set() stands before the "or", so it runs even when an earlier flag has changed.
        if (!fieldNumber(t, "RCPKZT_KMIN"))
            changed = set("RCPKZT_BALMIN", false) || changed;
        if (!fieldNumber(t, "RCPKZT_KMAX"))
            changed = set("RCPKZT_BALMAX", false) || changed;
    } else {
        const std::optional<double> minus = fieldNumber(t, "RCPKZT_MINUS");
        const std::optional<double> plus = fieldNumber(t, "RCPKZT_PLUS");
        // Only a tolerance that differs from zero can switch its flag on, and only if it was
        // typed. A typed -5 sets the flag, an untyped -5 leaves it alone, and 0 or an empty field
        // clears it.
        const bool m = minus && below(3, *minus, 0.0);
        const bool p = plus && above(3, *plus, 0.0);
        if (!m)
            changed = set("RCPKZT_YESMINUS", false) || changed;
        else if (minusTyped)
            changed = set("RCPKZT_YESMINUS", true) || changed;
        if (!p)
            changed = set("RCPKZT_YESPLUS", false) || changed;
        else if (plusTyped)
            changed = set("RCPKZT_YESPLUS", true) || changed;
    }
    if (editing)
        return;
    // Without a change the edit is cancelled, which spares another post and its handlers.
    if (changed)
        t.post();
    else
        t.cancel();
}

QString SrvnRowRefusal(const db::Table &t, quint8 kind, const SrvnQuantityContext &ctx,
                       bool *desiredUnreadable)
{
    if (desiredUnreadable)
        *desiredUnreadable = false;
    const std::optional<double> kol = fieldNumber(t, "RCSRVN_KOLICH");
    // Only a raised quantity is held against the desired total, so a row can be lowered even when
    // the total is too high. With a total of 100, 20 before and 30 now, the new total is 110; a
    // desired 105 refuses it.
    if (kol && ctx.desiredTotal && below(CalcPrecision, ctx.kolichBeforeEdit, *kol)) {
        const std::optional<double> desired = ctx.desiredTotal();
        // The remaining rules still run, so the caller has to look at this flag as well as the
        // returned text.
        if (!desired) {
            if (desiredUnreadable)
                *desiredUnreadable = true;
        } else if (above(CalcPrecision, ctx.totalKol - ctx.kolichBeforeEdit + *kol, *desired)) {
            return QStringLiteral("Превишаване на зададеното количество.");
        }
    }
    if (kol && below(6, *kol, 0.0))
        return QStringLiteral("Количеството трябва да е >=0");
    const std::optional<double> cena = fieldNumber(t, "RCSRVN_CENA");
    if (cena && below(2, *cena, 0.0))
        return QStringLiteral("Цената трябва да е >=0");
    if (kind != RationSession::Concentrate) {
        QString r =
            limitPairRefusal(fieldNumber(t, "RCSRVN_MINSU"), fieldNumber(t, "RCSRVN_MAXSU"));
        if (r.isEmpty())
            r = limitPairRefusal(fieldNumber(t, "RCSRVN_MIN"), fieldNumber(t, "RCSRVN_MAX"));
        return r;
    }
    const std::optional<double> kmin = fieldNumber(t, "RCSRVN_KMIN");
    const std::optional<double> kmax = fieldNumber(t, "RCSRVN_KMAX");
    // Both ends are allowed, so unlike the other kinds a minimum of 0 passes here; 1.2 does not.
    if (kmin && (below(6, *kmin, 0.0) || above(6, *kmin, 1.0)))
        return QStringLiteral("Минимумът трябва да е между 0 и 1");
    if (kmax && (below(6, *kmax, 0.0) || above(6, *kmax, 1.0)))
        return QStringLiteral("Максимумът трябва да е между 0 и 1.");
    if (kmin && kmax && below(6, *kmax, *kmin))
        return MinNotAboveMax;
    return {};
}

// Checks every post, whether or not the row was typed in the grid.
void RationGridEdit::pkztBeforePost(db::Table &t) const
{
    const QString r = PkztToleranceRefusal(t.field(QStringLiteral("RCPKZT_MINUS")).value(),
                                           t.field(QStringLiteral("RCPKZT_PLUS")).value());
    if (!r.isEmpty())
        refuse(r);
}

bool RationGridEdit::pkztAfterPost(db::Table &t, quint8 kind)
{
    const bool gridEdit = PkztGridEdit;
    const bool minus = MinusTyped, plus = PlusTyped;
    // The marks are taken and cleared first, because the flag update may post the row again and
    // that post must not count as a grid edit.
    PkztGridEdit = MinusTyped = PlusTyped = false;
    if (!gridEdit)
        return false;
    ApplyPkztTypedFlags(t, kind, minus, plus);
    return true;
}

void RationGridEdit::srvnBeforePost(db::Table &t, quint8 kind, const SrvnQuantityContext &ctx) const
{
    // Rows posted without anything typed skip the checks.
    if (!typed.any())
        return;
    bool unreadable = false;
    const QString r = SrvnRowRefusal(t, kind, ctx, &unreadable);
    // An unreadable desired total stops the post without a message from here, even if another rule
    // also gave a text.
    if (unreadable)
        throw db::Abort();
    if (!r.isEmpty())
        refuse(r);
}
