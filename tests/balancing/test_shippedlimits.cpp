// The shipped database keeps its own limits: every sample ration (and every
// new ration a category's norms compose with its standard ingredients),
// balanced as F10 does with "Балансиране с витамини и МЕ само от премикси"
// ticked or not, shows no limit in red afterwards: without the rule the
// amounts as written keep every balanced limit the balancing met. Under the
// rule the balancing
// counts the vitamins and micro-elements of the premixes only, while the
// editor shows what every feed brings: the feeds' own contents must leave
// room under each maximum.

#include <QTest>

#include "balancing/Balance.h"
#include "balancing/SessionBalance.h"
#include "common/IngredientNodes.h"
#include "common/ShippedCopy.h"
#include "core/DMu.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"

#include <cmath>

namespace {

// Whether a status code of the colours holds a missed balanced limit (a
// digit 2: the value or the premixes' part under its minimum or over its
// maximum), or a dry-matter limit missed (2) or without a value (3).
bool redDigit(int status, bool restr)
{
    for (; status > 0; status /= 10) {
        const int d = status % 10;
        if (d == 2 || (restr && d == 3))
            return true;
    }
    return false;
}

QString number(const db::Field &f)
{
    return f.isNull() ? QStringLiteral("-") : QString::number(f.asFloat(), 'g', 8);
}

} // namespace

class TestShippedLimits : public QObject {
    Q_OBJECT

    std::unique_ptr<ShippedCopy> m_data;
    QList<RationTreeNode> m_nodes;

    static QString headerTable(quint8 kind)
    {
        return kind == RationSession::BaseRation    ? QStringLiteral("DAllOsn")
               : kind == RationSession::Concentrate ? QStringLiteral("DAllKnc")
                                                    : QStringLiteral("DAllrcp");
    }
    static QString headerPrefix(quint8 kind)
    {
        return kind == RationSession::BaseRation    ? QStringLiteral("ALLOSN_")
               : kind == RationSession::Concentrate ? QStringLiteral("ALLKNC_")
                                                    : QStringLiteral("ALLRCP_");
    }

private slots:
    void initTestCase()
    {
        m_data = std::make_unique<ShippedCopy>(QStringLiteral(ZELTA_SHIPPED_DATABASE));
        QVERIFY(m_data->ok());
        m_data->openCatalogue();
        m_nodes = IngredientTreeNodes(*DM->database());
        Dialogs::setScripted(true);
    }
    void cleanupTestCase()
    {
        Dialogs::setScripted(false);
        m_data.reset();
    }

    void noLimitInRedAfterBalancing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("animal");
        QTest::addColumn<bool>("sample");
        QTest::addColumn<bool>("premixRule");
        const auto categories = m_data->rows(QStringLiteral(
            "SELECT ANIMAL_CODE, ANIMAL_NAME FROM DAnimals WHERE ANIMAL_ANML = 1 ORDER BY "
            "ANIMAL_CODE"));
        QVERIFY(categories.size() >= 10);
        for (const auto &c : categories) {
            for (const auto &[kind, what] :
                 {std::pair{int(RationSession::FullRation), "full ration"},
                  std::pair{int(RationSession::BaseRation), "base ration"},
                  std::pair{int(RationSession::Concentrate), "concentrate"}}) {
                for (const bool sample : {true, false})
                    for (const bool premixRule : {true, false}) {
                        const QString tag =
                            c[1].toString() + QStringLiteral(", ") +
                            (sample ? QStringLiteral("sample ") : QStringLiteral("new ")) +
                            QString::fromLatin1(what) +
                            (premixRule ? QStringLiteral(", premixes only")
                                        : QStringLiteral(", every feed"));
                        QTest::newRow(tag.toUtf8().constData())
                            << kind << c[0].toInt() << sample << premixRule;
                    }
            }
        }
    }
    void noLimitInRedAfterBalancing()
    {
        QFETCH(int, kind);
        QFETCH(int, animal);
        QFETCH(bool, sample);
        QFETCH(bool, premixRule);
        qint32 code = 0;
        if (sample) {
            const QString p = headerPrefix(quint8(kind));
            const auto stored =
                m_data->rows(QStringLiteral("SELECT %1CODE FROM %2 WHERE %1ANMCODE = %3")
                                 .arg(p, headerTable(quint8(kind)))
                                 .arg(animal));
            QCOMPARE(stored.size(), 1);
            code = stored[0][0].toInt();
        }
        RationSession s;
        s.prepareTables(quint8(kind), false, false);
        s.createMatrix();
        RationHost host;
        host.askLayout = []() -> std::optional<int> { return 0; };
        host.treeNodes = [this] { return m_nodes; };
        RationCompose c(s, host);
        QVERIFY(c.LoadDjb(quint8(kind), animal, code, false, false));
        Dialogs::takeShown();
        TBalanceHost balanceHost;
        balanceHost.desiredTotalTakesPart = [kind] { return kind == RationSession::Concentrate; };
        balanceHost.readDesiredTotal = [](double &total) {
            total = 100.0;
            return true;
        };
        balanceHost.premixRule = [premixRule] { return premixRule; };
        balanceHost.recalculate = [&c] { c.QuantityChanged(); };
        SessionBalanceRation ration(s, balanceHost);
        QCOMPARE(int(BalanceDjb(ration)), 0);
        Dialogs::takeShown();
        Dialogs::takeUnexpected();

        QStringList red;
        db::Table &p = s.RcPkztTable;
        for (p.first(); !p.eof(); p.next()) {
            // Without the rule the premixes' part is no balanced quantity: only
            // the values themselves must keep their limits.
            const int status = p.field(QStringLiteral("RCPKZT_CalcOUT")).asInteger();
            if (!redDigit(premixRule ? status : status % 100, false))
                continue;
            const bool concentrate = kind == RationSession::Concentrate;
            red << QStringLiteral("%1: %2 (premixes %3) against %4..%5, status %6")
                       .arg(p.field(QStringLiteral("RCPKZT_CalcNAME")).asString(),
                            number(p.field(QStringLiteral("RCPKZT_STOIN"))),
                            number(p.field(QStringLiteral("RCPKZT_PRESTOIN"))),
                            number(p.field(concentrate ? QStringLiteral("RCPKZT_KMIN")
                                                       : QStringLiteral("RCPKZT_CalcMIN"))),
                            number(p.field(concentrate ? QStringLiteral("RCPKZT_KMAX")
                                                       : QStringLiteral("RCPKZT_CalcMAX"))))
                       .arg(status);
        }
        db::Table &r = s.RestrTable;
        if (r.active()) {
            for (r.first(); !r.eof(); r.next()) {
                const int status = r.field(QStringLiteral("RESTR_CalcOUT")).asInteger();
                if (redDigit(status, true))
                    red << QStringLiteral("%1: %2 against %3..%4, status %5")
                               .arg(r.field(QStringLiteral("RESTR_CalcNAME")).asString(),
                                    number(r.field(QStringLiteral("RESTR_KOLICH"))),
                                    number(r.field(QStringLiteral("RESTR_MIN"))),
                                    number(r.field(QStringLiteral("RESTR_MAX"))))
                               .arg(status);
            }
        }
        s.closeTables();
        QVERIFY2(red.isEmpty(), qPrintable(red.join(QStringLiteral("; "))));
    }
};

QTEST_GUILESS_MAIN(TestShippedLimits)
#include "test_shippedlimits.moc"
