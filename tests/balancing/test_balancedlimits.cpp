// What the user sees after F10 on the shipped database: every sample ration,
// and a new ration from each category's norms with the sample's ingredients,
// balanced at the solver precisions a user may type (8, 2 and 1 decimals).
// A balancing reported as successful shows no balanced limit broken in the
// indicator grid, and the limits shown come from the exact values.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "common/ShippedCopy.h"
#include "balancing/Balance.h"
#include "balancing/SessionBalance.h"
#include "common/DialogScript.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/IZP.h"
#include "core/RealUtil.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "ration/RationCompose.h"
#include "ration/RationMatrix.h"
#include "ration/RationSession.h"

class TestBalancedLimits : public QObject {
    Q_OBJECT

    std::unique_ptr<ShippedCopy> m_data;

    QList<QVariantList> rowsOf(const QString &sql) { return m_data->rows(sql); }

    // The balanced limits of the open ration that the indicator grid colours
    // as broken by the indicator's value, and those whose value, as computed
    // before any rounding, misses the limit by more than a share of it (the
    // balancing here lets every feed bring vitamins and micro-elements, so the
    // premixes' part is not held to the limits).
    struct Limits {
        QStringList shownBroken;  // coloured as broken while the value meets it
        QStringList missed;       // missed by more than the share
    };
    static Limits balancedLimits(RationSession &s, double share)
    {
        Limits l;
        db::Table &t = s.RcPkztTable;
        for (t.first(); !t.eof(); t.next()) {
            const int code = t.field(QStringLiteral("RCPKZT_CODE")).asInteger();
            const int out = t.field(QStringLiteral("RCPKZT_CalcOUT")).asInteger();
            const double value = s.ExactValues.count(code) ? s.ExactValues.at(code) : 0.0;
            const QString name = t.field(QStringLiteral("RCPKZT_CalcNAME")).asString();
            for (bool min : {true, false}) {
                if (!t.field(min ? QStringLiteral("RCPKZT_BALMIN") : QStringLiteral("RCPKZT_BALMAX"))
                         .asBoolean())
                    continue;
                const db::Field &shown =
                    t.field(min ? QStringLiteral("RCPKZT_CalcMIN") : QStringLiteral("RCPKZT_CalcMAX"));
                if (shown.isNull())
                    continue;
                // the limit before its rounding for display
                const auto &exact = min ? s.ExactMinBounds : s.ExactMaxBounds;
                const db::Field &tol =
                    t.field(min ? QStringLiteral("RCPKZT_MINUS") : QStringLiteral("RCPKZT_PLUS"));
                const bool widened =
                    t.field(min ? QStringLiteral("RCPKZT_YESMINUS") : QStringLiteral("RCPKZT_YESPLUS"))
                        .asBoolean() &&
                    !tol.isNull();
                const double bound =
                    exact.count(code)
                        ? (1 + (widened ? tol.asFloat() / 100 : 0.0)) * exact.at(code)
                        : shown.asFloat();
                const double miss = min ? bound - value : value - bound;
                const QString what = QStringLiteral("%1: %2 (%3) against %4 (%5)")
                                         .arg(name, t.field(QStringLiteral("RCPKZT_STOIN")).asString())
                                         .arg(value, 0, 'g', 10)
                                         .arg(shown.asString())
                                         .arg(bound, 0, 'g', 10);
                const bool coloured = (min ? out % 10 : (out / 10) % 10) == 2;
                if (coloured && miss <= 1e-6 * std::max(1.0, std::fabs(bound)))
                    l.shownBroken << what;
                if (miss > share * std::max(1.0, std::fabs(bound)))
                    l.missed << what;
            }
        }
        return l;
    }

    // F10 on the open ration; the one message it shows.
    static QString balance(RationSession &s, RationCompose &c)
    {
        TBalanceHost host;
        host.desiredTotalTakesPart = [] { return false; };
        host.premixRule = [] { return false; };
        host.recalculate = [&c] { c.QuantityChanged(); };
        SessionBalanceRation ration(s, host);
        DialogScript script;
        script.ok();
        BalanceDjb(ration);
        const auto shown = Dialogs::takeShown();
        return shown.size() == 1 ? shown.first().text : QStringLiteral("%1 messages").arg(shown.size());
    }

private slots:
    void initTestCase()
    {
        m_data = std::make_unique<ShippedCopy>(QStringLiteral(ZELTA_SHIPPED_DATABASE));
        QVERIFY(m_data->ok());
        m_data->openCatalogue();
    }
    void cleanupTestCase()
    {
        SimplexPrec = 8;
        CompyPrec = 4;
        m_data.reset();
    }

    void balancedRationsShowTheirLimitsMet_data()
    {
        QTest::addColumn<bool>("fromNorms");
        QTest::addColumn<int>("precision");
        for (int p : {8, 2, 1}) {
            QTest::addRow("sample rations, %d decimals", p) << false << p;
            QTest::addRow("new rations from the norms, %d decimals", p) << true << p;
        }
    }
    void balancedRationsShowTheirLimitsMet()
    {
        QFETCH(bool, fromNorms);
        QFETCH(int, precision);
        const auto rations = rowsOf(QStringLiteral(
            "SELECT ALLRCP_CODE, ALLRCP_ANMCODE, ANIMAL_NAME FROM DAllrcp JOIN DAnimals ON "
            "ANIMAL_CODE = ALLRCP_ANMCODE ORDER BY ALLRCP_CODE"));
        QVERIFY(rations.size() >= 10);
        QStringList faults;
        int successes = 0;
        for (const auto &ration : rations) {
            const int code = ration[0].toInt();
            const int animal = ration[1].toInt();
            const QString name = ration[2].toString();
            RationSession s;
            s.prepareTables(RationSession::FullRation, false, false);
            s.createMatrix();
            RationCompose c(s, {});
            QVERIFY(c.LoadDjb(RationSession::FullRation, animal, fromNorms ? 0 : code, false,
                              false));
            if (fromNorms) {
                DialogScript script;
                for (const auto &r : rowsOf(QStringLiteral("SELECT RSALL_SCODE FROM DRSAll "
                                                           "WHERE RSALL_RCODE = %1 ORDER BY "
                                                           "RSALL_ORDER")
                                                .arg(code)))
                    c.DropSrvn(animal, r[0].toInt());
                // Each ingredient goes in without a word.
                const QStringList said = TakeMessages();
                QVERIFY2(said.isEmpty(), qPrintable(said.join(QStringLiteral(" | "))));
            }
            SimplexPrec = precision;
            CompyPrec = 4;
            const QString outcome = balance(s, c);
            SimplexPrec = 8;
            // The quantities are written at the calculation precision, which
            // may move a value off its limit by a few parts in ten thousand.
            const Limits limits = balancedLimits(s, 1e-3);
            for (const QString &l : limits.shownBroken)
                faults << name + QStringLiteral(", shown broken: ") + l;
            if (outcome == QStringLiteral("УСПЕШНО БАЛАНСИРАНЕ НА ПОКАЗАТЕЛИТЕ")) {
                ++successes;
                for (const QString &l : limits.missed)
                    faults << name + QStringLiteral(", missed after success: ") + l;
            } else if (!fromNorms) {
                // every sample ration balances at the least cost
                faults << name + QStringLiteral(": ") + outcome;
            }
            s.closeTables();
        }
        qInfo("%d of %d balanced", successes, int(rations.size()));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QVERIFY(successes > 0);
    }
};

QTEST_GUILESS_MAIN(TestBalancedLimits)
#include "test_balancedlimits.moc"
