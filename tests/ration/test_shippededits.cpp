// The ration editor on a copy of the shipped database, as a new user finds
// it: a new ration for the same category starts without the old ration's
// values, standard ingredients that come in with a fixed quantity are counted
// at once, and a limit whose only term has no coefficient is not balanced.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "common/ShippedCopy.h"
#include "common/DialogScript.h"
#include "core/DMu.h"
#include "core/IZP.h"
#include "core/RealUtil.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "ration/LocalHrSt.h"
#include "ration/RationCompose.h"
#include "ration/RationMatrix.h"
#include "ration/RationSession.h"

class TestShippedEdits : public QObject {
    Q_OBJECT

    std::unique_ptr<ShippedCopy> m_data;

    QVariant valueOf(const QString &sql)
    {
        db::Statement st(&m_data->session(), sql);
        return st.step() ? st.value(0) : QVariant();
    }

    static int nonEmpty(db::Table &t, const QString &field)
    {
        int n = 0;
        for (t.first(); !t.eof(); t.next())
            n += t.field(field).isNull() ? 0 : 1;
        return n;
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
        m_data.reset();
    }

    // "Нова дажба за същата категория животни" after a stored ration: the
    // indicators stay, their values, the premixes' parts and the dry matter
    // per feed group go with the old ingredients.
    void newRationOfTheSameCategoryStartsWithoutOldValues()
    {
        const int code = valueOf(QStringLiteral("SELECT MIN(ALLRCP_CODE) FROM DAllrcp WHERE "
                                                "ALLRCP_CODE > 1"))
                             .toInt();
        const int animal =
            valueOf(QStringLiteral("SELECT ALLRCP_ANMCODE FROM DAllrcp WHERE ALLRCP_CODE = %1")
                        .arg(code))
                .toInt();
        RationSession s;
        s.prepareTables(RationSession::FullRation, false, false);
        s.createMatrix();
        RationCompose c(s, {});
        QVERIFY(c.LoadDjb(RationSession::FullRation, animal, code, false, false));
        QVERIFY(nonEmpty(s.RcPkztTable, QStringLiteral("RCPKZT_PRESTOIN")) > 0);
        QVERIFY(nonEmpty(s.RestrTable, QStringLiteral("RESTR_KOLICH")) > 0);
        const int indicators = s.RcPkztTable.recordCount();

        s.prepareTables(RationSession::FullRation, true, false);
        QVERIFY(c.LoadDjb(RationSession::FullRation, animal, 0, true, false));
        QCOMPARE(s.RcPkztTable.recordCount(), indicators);
        QCOMPARE(s.RcSrvnTable.recordCount(), 0);
        QCOMPARE(nonEmpty(s.RcPkztTable, QStringLiteral("RCPKZT_STOIN")), 0);
        QCOMPARE(nonEmpty(s.RcPkztTable, QStringLiteral("RCPKZT_PRESTOIN")), 0);
        QCOMPARE(nonEmpty(s.RestrTable, QStringLiteral("RESTR_KOLICH")), 0);
        s.closeTables();
    }

    // A standard ingredient whose norm fixes its quantity (minimum equal to
    // maximum) comes into a new ration with that quantity, and the totals and
    // indicator values count it at once.
    void standardIngredientWithAFixedQuantityIsCounted()
    {
        const int animal = 3, srvn = 19;
        m_data->session().execute(QStringLiteral("UPDATE DNSrAll SET NSRALL_MIN = 2.5, NSRALL_MAX = 2.5 "
                                          "WHERE NSRALL_ACODE = %1 AND NSRALL_SCODE = %2")
                               .arg(animal)
                               .arg(srvn));
        const int vid =
            valueOf(QStringLiteral("SELECT SRVN_VID FROM DSrvn WHERE SRVN_CODE = %1").arg(srvn))
                .toInt();
        RationHost host;
        host.treeNodes = [&] { return QList<RationTreeNode>{{srvn, 13, vid}}; };
        RationSession s;
        s.prepareTables(RationSession::FullRation, false, false);
        s.createMatrix();
        RationCompose c(s, host);
        DialogScript script;
        QVERIFY(c.LoadDjb(RationSession::FullRation, animal, 0, false, false));
        // It opens without a word.
        {
            const QStringList said = TakeMessages();
            QVERIFY2(said.isEmpty(), qPrintable(said.join(QStringLiteral(" | "))));
        }
        QCOMPARE(s.RcSrvnTable.recordCount(), 1);
        s.RcSrvnTable.first();
        QCOMPARE(s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH")).asFloat(), 2.5);
        QCOMPARE(s.DjbTotalKol, 2.5);
        QVERIFY(s.DjbDryMatter > 0.0);
        QVERIFY(s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), DM->SuhoCode));
        QVERIFY(!s.RcPkztTable.field(QStringLiteral("RCPKZT_STOIN")).isNull());
        QCOMPARE(s.RcPkztTable.field(QStringLiteral("RCPKZT_STOIN")).asFloat(),
                 RoundReal(s.RcPkztTable.field(QStringLiteral("RCPKZT_PREC")).asInteger(),
                           s.DjbDryMatter));
        s.closeTables();
    }

    // A stored ration whose indicator is marked for balancing at a minimum
    // whose only term has lost its coefficient opens with the mark cleared;
    // the other marks stay.
    void balancingMarkOfALimitWithoutCoefficientIsCleared()
    {
        const int code = 1, indicator = 8, other = 2;
        const int animal =
            valueOf(QStringLiteral("SELECT ALLRCP_ANMCODE FROM DAllrcp WHERE ALLRCP_CODE = %1")
                        .arg(code))
                .toInt();
        QCOMPARE(valueOf(QStringLiteral("SELECT COUNT(*) FROM DRDpnd WHERE RDPND_RCODE = %1 AND "
                                        "RDPND_DCODE = %2 AND RDPND_MINMAX = 1")
                             .arg(code)
                             .arg(indicator))
                     .toInt(),
                 1);
        m_data->session().execute(QStringLiteral("UPDATE DRDpnd SET RDPND_MKOEF = NULL, RDPND_STOIN = "
                                          "NULL WHERE RDPND_RCODE = %1 AND RDPND_DCODE = %2 AND "
                                          "RDPND_MINMAX = 1")
                               .arg(code)
                               .arg(indicator));
        RationSession s;
        s.prepareTables(RationSession::FullRation, false, false);
        s.createMatrix();
        RationCompose c(s, {});
        DialogScript script;
        QVERIFY(c.LoadDjb(RationSession::FullRation, animal, code, false, false));
        // It opens without a word.
        {
            const QStringList said = TakeMessages();
            QVERIFY2(said.isEmpty(), qPrintable(said.join(QStringLiteral(" | "))));
        }
        QVERIFY(s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), indicator));
        QCOMPARE(s.RcPkztTable.field(QStringLiteral("RCPKZT_CalcFMIN")).asString(), QString());
        QVERIFY(!s.RcPkztTable.field(QStringLiteral("RCPKZT_BALMIN")).asBoolean());
        QVERIFY(s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), other));
        QVERIFY(s.RcPkztTable.field(QStringLiteral("RCPKZT_BALMIN")).asBoolean());
        s.closeTables();
    }

    // A sample ration whose value file was cut short opens with the
    // catalogue's values and says that its own could not be read.
    void unreadableLocalValuesAreSaid()
    {
        const int code =
            valueOf(QStringLiteral("SELECT MAX(ALLRCP_CODE) FROM DAllrcp")).toInt();
        const int animal =
            valueOf(QStringLiteral("SELECT ALLRCP_ANMCODE FROM DAllrcp WHERE ALLRCP_CODE = %1")
                        .arg(code))
                .toInt();
        const QString values = LocalHrStFiles(code, RationSession::FullRation).at(2);
        {
            QFile f(values);
            QVERIFY(f.resize(f.size() - 8));
        }
        RationSession s;
        s.prepareTables(RationSession::FullRation, false, false);
        s.createMatrix();
        RationCompose c(s, {});
        DialogScript script;
        script.ok();
        QVERIFY(c.LoadDjb(RationSession::FullRation, animal, code, false, false));
        QCOMPARE(script.texts(), QStringList{LocalHrStUnreadable()});
        QVERIFY(!s.matrix()->LocalValues);
        s.closeTables();
    }
};

QTEST_GUILESS_MAIN(TestShippedEdits)
#include "test_shippededits.moc"
