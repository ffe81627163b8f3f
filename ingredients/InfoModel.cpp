/*
 * Gathers the facts about the current row of RcSrvnTable into a TInfoData. The row's code finds
 * the notes in SrvnTable, and for a composite ingredient also selects its components in
 * ROsnKncTable. Components are collected in a first pass and turned into texts in a second,
 * because each share needs the finished total and the common precision.
 */
#include "ingredients/InfoModel.h"

#include <algorithm>

#include "core/DMu.h"
#include "core/DMuTableState.h"
#include "core/Measure.h"
#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "core/StrUtil.h"
#include "ingredients/NoteField.h"
#include "platform/db/Table.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"

bool FillInfo(RationCompose &compose, TInfoData &info)
{
    RationSession &s = compose.session();
    db::Table &rc = s.RcSrvnTable;
    // Without a current row info keeps its old contents; past this point it is reset, since
    // several fields below are set only conditionally.
    if (!rc.active() || rc.isEmpty())
        return false;
    info = TInfoData();
    info.Code = rc.field(QStringLiteral("RCSRVN_CODE")).asInteger();
    info.Name = rc.field(QStringLiteral("RCSRVN_CalcNAME")).asString();
    info.Me = rc.field(QStringLiteral("RCSRVN_CalcME")).asBoolean();
    const int prec = rc.field(QStringLiteral("RCSRVN_CalcPREC")).asInteger();
    info.PrecMask = PrecisionMask(prec);
    const db::Field &kolField = rc.field(QStringLiteral("RCSRVN_KOLICH"));
    info.Kol = kolField.displayText();
    const double kol = kolField.asFloat();
    const int vid = rc.field(QStringLiteral("RCSRVN_CalcVID")).asInteger();
    // Entry 0 is a filler so that vid serves as the index directly; a vid outside 1 to 5 leaves
    // VidLine empty, and the form then hides its label.
    static const char *const lines[] = {"",
                                        "Суровина - основна дажба",
                                        "Суровина - концентрат",
                                        "Обемист фураж",
                                        "Концентриран фураж",
                                        "Обемист/конц."};
    if (vid >= 1 && vid <= 5)
        info.VidLine = QString::fromUtf8(lines[vid]);
    info.Composite = vid == 1 || vid == 2;

    db::Table &srvn = DM->SrvnTable;
    // Declared at function level because the component loop below moves srvn again, after the
    // notes were read.
    TableState keep(srvn, QStringLiteral("SRVN_CODE"));
    keep.holdControls();
    keep.openAllRows();
    // A code that isn't found leaves both notes empty, but the components are still collected.
    if (srvn.locate(QStringLiteral("SRVN_CODE"), info.Code)) {
        info.EditNote = NoteLines(srvn.field(QStringLiteral("SRVN_EDIT")));
        info.ReadNote = NoteLines(srvn.field(QStringLiteral("SRVN_READ")));
    }
    if (!info.Composite)
        return true;

    struct Part {
        QString Name;
        QString Text;
        double Kolich;
    };
    QList<Part> parts;
    double total = 0.0;
    // Ends as the highest precision among the accepted parts: parts with 1 and 3 give 3, used for
    // all shares and the total.
    int shownPrec = -5;
    {
        db::Table &o = s.ROsnKncTable;
        TableState keepO(o, QStringLiteral("ROSNKNC_KEY"));
        keepO.openWhenClosed();
        o.setFilter(QStringLiteral("ROSNKNC_SCODE='%1'").arg(info.Code));
        o.setFiltered(true);
        o.refresh();
        const QString precField =
            vid == 2 ? QStringLiteral("SRVN_KPREC") : QStringLiteral("SRVN_PREC");
        for (o.first(); !o.eof(); o.next()) {
            if (!srvn.locate(QStringLiteral("SRVN_CODE"),
                             o.field(QStringLiteral("ROSNKNC_KOMPCODE")).asInteger()))
                continue;
            const int p = srvn.field(precField).asInteger();
            const db::Field &q = o.field(QStringLiteral("ROSNKNC_KOLICH"));
            // A skipped part counts neither in the total nor in shownPrec.
            if (RealCompare(p, q.asFloat(), 0.0) != 1)
                continue;
            parts.append(
                {srvn.field(QStringLiteral("SRVN_NAME")).asString(), q.displayText(), q.asFloat()});
            total += q.asFloat();
            shownPrec = std::max(shownPrec, p);
        }
    }
    // Guards the division by total below; when either amount fails the test, the components are
    // still listed, with empty shares.
    const bool shares = RealCompare(prec, kol, 0.0) == 1 && RealCompare(prec, total, 0.0) == 1;
    for (int i = 0; i < parts.size(); ++i) {
        QString share;
        if (shares) {
            double recipe = 0.0;
            bool ok = false;
            // The share starts from the displayed amount, while total sums the field values. With
            // kol 50, total 200 and a recipe amount of 20 the share is 20 * 50 / 200 = 5. A text
            // that can't be read leaves that share empty.
            ReadRealSilent(parts[i].Text, recipe, shownPrec, 0.0, 0.0, ok);
            if (ok)
                share = RealToText(0, shownPrec, false, recipe * kol / total);
        }
        // The order matches the four columns of the form's grid; numbering starts at 1 and has no
        // gaps, as skipped parts never reached the list.
        info.Components.append({QString::number(i + 1), parts[i].Name, share, parts[i].Text});
    }
    info.TotalTitle =
        QStringLiteral("В ") + RealToText(0, shownPrec, false, total) + QStringLiteral(" [kg]");
    return true;
}
