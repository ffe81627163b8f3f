// The rations a new user meets in the shipped database, balanced as the
// editor opens a ration: with "Балансиране с витамини и МЕ само от премикси"
// checked, and a concentrate to its desired total of 100 %. For every
// category the sample full ration, base ration and concentrate are stored and
// balance, and so does a new ration of each kind from the category's norms
// with its standard ingredients ("няма да съдържа готови компоненти").

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "common/IngredientNodes.h"
#include "common/ShippedCopy.h"
#include "balancing/Balance.h"
#include "balancing/SessionBalance.h"
#include "core/DMu.h"
#include "core/IZP.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"

class TestShippedRations : public QObject {
    Q_OBJECT

    std::unique_ptr<ShippedCopy> m_data;
    QList<RationTreeNode> m_nodes;

    QList<QVariantList> rowsOf(const QString &sql) { return m_data->rows(sql); }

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

    // The ration of the kind (code 0: a new one) loaded and balanced as F10
    // does right after opening; the messages of the balancing.
    QStringList balance(quint8 kind, qint32 animal, qint32 code, int &indicators, int &ingredients)
    {
        RationSession s;
        s.prepareTables(kind, false, false);
        s.createMatrix();
        RationHost host;
        host.askLayout = []() -> std::optional<int> { return 0; };
        host.treeNodes = [this] { return m_nodes; };
        RationCompose c(s, host);
        QStringList texts;
        if (!c.LoadDjb(kind, animal, code, false, false)) {
            s.closeTables();
            return {QStringLiteral("not loaded")};
        }
        for (const auto &m : Dialogs::takeShown())
            texts << QStringLiteral("opening: ") + m.text;
        indicators = 0;
        for (s.RcPkztTable.first(); !s.RcPkztTable.eof(); s.RcPkztTable.next())
            indicators += s.RcPkztTable.field(QStringLiteral("RCPKZT_BALMIN")).asBoolean() ||
                          s.RcPkztTable.field(QStringLiteral("RCPKZT_BALMAX")).asBoolean();
        ingredients = s.RcSrvnTable.recordCount();
        TBalanceHost balanceHost;
        balanceHost.desiredTotalTakesPart = [kind] { return kind == RationSession::Concentrate; };
        balanceHost.readDesiredTotal = [](double &total) {
            total = 100.0;
            return true;
        };
        balanceHost.premixRule = [] { return true; };
        balanceHost.recalculate = [&c] { c.QuantityChanged(); };
        SessionBalanceRation ration(s, balanceHost);
        const quint8 result = BalanceDjb(ration);
        for (const auto &m : Dialogs::takeShown())
            texts << m.text;
        Dialogs::takeUnexpected();
        if (result != 0)
            texts << QStringLiteral("result %1").arg(result);
        if (kind == RationSession::Concentrate && std::fabs(s.DjbTotalKol - 100.0) > 1e-6)
            texts << QStringLiteral("total %1 %").arg(s.DjbTotalKol);
        s.closeTables();
        return texts;
    }

private slots:
    void initTestCase()
    {
        m_data = std::make_unique<ShippedCopy>(QStringLiteral(ZELTA_SHIPPED_DATABASE));
        QVERIFY(m_data->ok());
        m_data->openCatalogue();
        // the ingredient tree's nodes, imaged by their standard marks
        m_nodes = IngredientTreeNodes(*DM->database());
        Dialogs::setScripted(true);
    }
    void cleanupTestCase()
    {
        Dialogs::setScripted(false);
        m_data.reset();
    }

    void everyRationBalancesAsItOpens_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("animal");
        QTest::addColumn<bool>("sample");
        db::Statement st(&m_data->session(),
                         QStringLiteral("SELECT ANIMAL_CODE, ANIMAL_NAME FROM DAnimals WHERE "
                                        "ANIMAL_ANML = 1 ORDER BY ANIMAL_CODE"));
        int categories = 0;
        while (st.step()) {
            ++categories;
            const QString name = st.value(1).toString();
            for (const auto &[kind, what] :
                 {std::pair{int(RationSession::FullRation), "full ration"},
                  std::pair{int(RationSession::BaseRation), "base ration"},
                  std::pair{int(RationSession::Concentrate), "concentrate"}}) {
                for (const bool sample : {true, false}) {
                    const QString tag =
                        name + QStringLiteral(", ") +
                        (sample ? QStringLiteral("sample ") : QStringLiteral("new ")) +
                        QString::fromLatin1(what);
                    QTest::newRow(tag.toUtf8().constData())
                        << kind << st.value(0).toInt() << sample;
                }
            }
        }
        QVERIFY(categories >= 10);
    }
    void everyRationBalancesAsItOpens()
    {
        QFETCH(int, kind);
        QFETCH(int, animal);
        QFETCH(bool, sample);
        qint32 code = 0;
        if (sample) {
            const QString p = headerPrefix(quint8(kind));
            const auto stored = rowsOf(QStringLiteral("SELECT %1CODE FROM %2 WHERE %1ANMCODE = %3")
                                           .arg(p, headerTable(quint8(kind)))
                                           .arg(animal));
            QCOMPARE(stored.size(), 1);
            code = stored[0][0].toInt();
        }
        int indicators = 0, ingredients = 0;
        const QStringList texts = balance(quint8(kind), animal, code, indicators, ingredients);
        QCOMPARE(texts, QStringList{QStringLiteral("УСПЕШНО БАЛАНСИРАНЕ НА ПОКАЗАТЕЛИТЕ")});
        // a base ration on its dry matter, energy, protein, fibre, calcium and
        // phosphorus; a concentrate on its own limits per kg
        QVERIFY(indicators >= (kind == RationSession::FullRation ? 10 : 6));
        QVERIFY(ingredients >= 4);
    }
};

QTEST_GUILESS_MAIN(TestShippedRations)
#include "test_shipped_rations.moc"
