/*
 * Collects the texts printed around an ingredient's value list. One DSrvn row gives the title and
 * the additional data, from its kind and default use to its precisions and notes; for a mixture
 * the composition follows, read through the data module's shared tables. The blocks are appended
 * in print order, so moving a step moves its text on the card.
 */
#include "ingredients/HrStCard.h"

#include "core/DMu.h"
#include "core/DMuTableState.h"
#include "core/Measure.h"
#include "core/StrUtil.h"
#include "platform/db/Table.h"

#include "platform/db/Session.h"
#include <QRegularExpression>

namespace {

// The precision of a quantity on the card: 6 when empty, at most 8, whole
// units for 0 and below -1.
int cardPrecision(const QVariant &v)
{
    // An empty field differs from a stored 0: empty gives 6, 0 gives -1. Of the other values, 12
    // becomes 8, -4 becomes -1, and 3 or -1 stay as they are.
    if (!v.isValid() || v.isNull())
        return 6;
    const int p = v.toInt();
    if (p > 8)
        return 8;
    if (p == 0 || p < -1)
        return -1;
    return p;
}

void appendNote(QStringList &lines, const QString &note)
{
    if (note.isEmpty())
        return;
    // The pair \r\n stands first in the pattern, otherwise one such line end would match twice and
    // put an empty line between two lines of the note.
    QStringList noteLines = note.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    TrimBlankLines(&noteLines);
    if (noteLines.isEmpty())
        return;
    // The empty line sets the note off from the text above it. It is added only once the note is
    // known to have lines, so a blank note leaves no gap.
    lines << QString() << noteLines;
}

} // namespace

THrStCard SrvnCardTexts(qint32 srvnCode, int view)
{
    THrStCard card;
    card.Before << QStringLiteral("Хранителна стойност")
                << QStringLiteral("Стойностите на показателите са ") +
                       (view == 1 ? QStringLiteral("в сухото вещество")
                                  : QStringLiteral("при естествена влажност"));
    // The heading is already in Before, so without a database, or for an unknown code, the caller
    // gets a card with that heading and an empty Title and After.
    if (!DM || !DM->database())
        return card;
    db::Statement q(DM->database().get(),
                    QStringLiteral("SELECT SRVN_NAME, SRVN_VID, SRVN_EACH, SRVN_ME, SRVN_PREC, "
                                   "SRVN_KPREC, SRVN_EDIT, SRVN_READ, SRVN_OKCODE FROM DSrvn "
                                   "WHERE SRVN_CODE = ?"));
    q.bind(1, srvnCode);
    if (!q.step())
        return card;
    card.Title = q.text(0).toUpper();
    const int vid = q.isNull(1) ? 0 : int(q.int64(1));
    const int each = q.isNull(2) ? 0 : int(q.int64(2));
    QStringList &a = card.After;
    a << QStringLiteral("Допълнителни данни").toUpper();
    static const char *const kinds[] = {
        nullptr,         "Суровина - основна дажба", "Суровина - концентрат",
        "Обемист фураж", "Концентриран фураж",       "Обемист/конц. фураж"};
    // The kind is the index into kinds, whose place 0 is a null pointer. An empty or unknown kind
    // must not reach the array and adds no line.
    if (vid >= 1 && vid <= 5)
        a << QString::fromUtf8(kinds[vid]);
    if (each >= 1 && each <= 3) {
        static const char *const news[] = {nullptr, "всяка нова основна дажба",
                                           "всеки нов концентрат", "всяка нова дажба"};
        a << QStringLiteral("Влиза по подразбиране във ") + QString::fromUtf8(news[each]);
    }
    if (q.isNull(3))
        a << QStringLiteral("Витамините и микроелементите са само от премиксите.");
    a << QStringLiteral("Точност на отчитане в пълна/основна дажба: ") +
             PrecisionMask(cardPrecision(q.value(4))) + QStringLiteral(" kg");
    // Kinds 1 and 2 are the mixtures themselves, a basic ration and a concentrate; they get no
    // line for the precision in a concentrate.
    if (vid != 1 && vid != 2)
        a << QStringLiteral("Точност на отчитане в концентрат: ") +
                 PrecisionMask(cardPrecision(q.value(5))) + QStringLiteral(" kg");
    appendNote(a, q.text(6));
    appendNote(a, q.text(7));
    if ((vid == 1 || vid == 2) && !q.isNull(8)) {
        const qint32 header = qint32(q.int64(8));
        // SRVN_OKCODE is looked up in the table that belongs to the kind: DAllOsn for 1, DAllKnc
        // for 2. The components are listed only when that row exists, while the heading is printed
        // in either case.
        db::Statement h(DM->database().get(),
                        vid == 1 ? QStringLiteral("SELECT 1 FROM DAllOsn WHERE ALLOSN_CODE = ?")
                                 : QStringLiteral("SELECT 1 FROM DAllKnc WHERE ALLKNC_CODE = ?"));
        h.bind(1, header);
        a << (vid == 1 ? QStringLiteral("Компоненти на суровината - основна дажба")
                       : QStringLiteral("Компоненти на суровината - концентрат"));
        if (h.step()) {
            db::Table &t = vid == 1 ? DM->OSAllTable : DM->KSAllTable;
            // The table is shared through DM, so its state is held by this object, which lives
            // until the end of the block and so spans the filtering and the listing.
            TableState keep(t,
                            vid == 1 ? QStringLiteral("OSALL_KEY") : QStringLiteral("KSALL_KEY"));
            keep.openWhenClosed();
            t.setFiltered(true);
            DM->CompositionToList(vid, header, a);
        }
    }
    return card;
}
