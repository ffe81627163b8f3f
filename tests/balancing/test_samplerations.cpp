// The sample rations of the shipped database, as a new user finds them: one
// full ration per category, its per-ration files installed beside the
// database; each opens, recomputes to the values it was stored with and is
// balanced with vitamins and micro-elements from the premixes only, as the
// editor opens it (balancing it again moves no quantity beyond its
// precision).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "balancing/Balance.h"
#include "balancing/SessionBalance.h"
#include "common/DialogScript.h"
#include "common/RationLpByGlpk.h"
#include "common/SqlRows.h"
#include "core/DMu.h"
#include "core/IZP.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "ration/LocalHrSt.h"
#include "ration/RationCompose.h"
#include "ration/RationMatrix.h"
#include "ration/RationSession.h"

#include <QHash>

#include <map>
#include <optional>

// The tests share one writable copy of the database and one TDM, set up once in initTestCase().
// The globals DM, DataFolder and the current session point to them for the whole run and are put
// back in cleanupTestCase().
class TestSampleRations : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<db::Session> m_session;
    // The global DM is a plain pointer to this object, so it has to be cleared before the object
    // is destroyed.
    std::unique_ptr<TDM> m_dm;
    QString m_oldData;

    // Reads the temporary copy, independently of the ration's own tables.
    QList<QVariantList> rowsOf(const QString &sql) { return queryValues(*m_session, sql); }

    // Indicator code -> value of the open ration, and ingredient code ->
    // quantity.
    static QHash<int, double> indicatorValues(RationSession &s)
    {
        QHash<int, double> v;
        for (s.RcPkztTable.first(); !s.RcPkztTable.eof(); s.RcPkztTable.next()) {
            const db::Field &f = s.RcPkztTable.field(QStringLiteral("RCPKZT_STOIN"));
            v.insert(s.RcPkztTable.field(QStringLiteral("RCPKZT_CODE")).asInteger(),
                     f.isNull() ? 0.0 : f.asFloat());
        }
        return v;
    }
    static QHash<int, double> quantities(RationSession &s)
    {
        // Also moves the cursor to the end, so a caller that needs a certain row must find it
        // again.
        QHash<int, double> q;
        for (s.RcSrvnTable.first(); !s.RcSrvnTable.eof(); s.RcSrvnTable.next()) {
            const db::Field &f = s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH"));
            q.insert(s.RcSrvnTable.field(QStringLiteral("RCSRVN_CODE")).asInteger(),
                     f.isNull() ? 0.0 : f.asFloat());
        }
        return q;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // the installed folder: the database and the files of its rations
        const QString file = m_dir.filePath(QStringLiteral("deved.sqlite"));
        QVERIFY(QFile::copy(QStringLiteral(ZELTA_SHIPPED_DATABASE), file));
        // QFile::copy takes over the permissions of the source; if that is read-only, the copy
        // would be too, and it could not be written.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        const QDir rations(QFileInfo(QStringLiteral(ZELTA_SHIPPED_DATABASE)).absolutePath() +
                           QStringLiteral("/rations"));
        // Without this check a missing folder would give an empty list and the copying loop would
        // pass without doing anything.
        QVERIFY(rations.exists());
        for (const QString &name : rations.entryList(QDir::Files))
            QVERIFY(QFile::copy(rations.filePath(name), m_dir.filePath(name)));
        // Kept so that cleanupTestCase() can restore the global.
        m_oldData = DataFolder;
        DataFolder = m_dir.path();
        m_session = db::Session::open(file);
        // The session is made current and handed to the TDM before formulas are built or tables
        // opened.
        db::Session::setCurrent(m_session);
        m_dm = std::make_unique<TDM>();
        m_dm->setDatabase(m_session);
        DM = m_dm.get();
        // The same two group codes are expected back from RestrRows() in the balancing test.
        DMRestrGroups = {3, 4};
        BuildFormulaFuncs();
        BuildFormulaParams();
        m_dm->WlagaAndSuho();
        m_dm->AnimalTable.open();
        m_dm->SrvnTable.open();
        m_dm->PokazTable.open();
        m_dm->ParamTable.open();
    }
    void cleanupTestCase()
    {
        // Taken down in reverse order: first the global pointer, then the object that uses the
        // session, then the session itself.
        DM = nullptr;
        m_dm.reset();
        db::Session::setCurrent(nullptr);
        m_session.reset();
        DataFolder = m_oldData;
    }

    void everyCategoryHasItsSampleRation()
    {
        const auto missing = rowsOf(QStringLiteral(
            "SELECT ANIMAL_NAME FROM DAnimals WHERE ANIMAL_ANML = 1 AND ANIMAL_CODE NOT IN "
            "(SELECT ALLRCP_ANMCODE FROM DAllrcp)"));
        // The condition protects the index: the message may be evaluated even when the list is
        // empty and the check passes.
        QVERIFY2(missing.isEmpty(), missing.isEmpty() ? "" : qPrintable(missing[0][0].toString()));
        for (const auto &r : rowsOf(QStringLiteral("SELECT ALLRCP_CODE FROM DAllrcp"))) {
            // A ration can have several files, and each of them must be present.
            for (const QString &f : LocalHrStFiles(r[0].toInt(), RationSession::FullRation))
                QVERIFY2(QFileInfo::exists(f), qPrintable(f));
        }
    }

    void sampleRationsOpenRecomputeAndAreBalanced()
    {
        // One script serves all rations. Each expected message gets its own OK just before
        // balancing, so a dialog at any other point shows up in the final check.
        DialogScript script;
        const auto rations = rowsOf(QStringLiteral(
            "SELECT ALLRCP_CODE, ALLRCP_ANMCODE, ANIMAL_NAME FROM DAllrcp JOIN DAnimals ON "
            "ANIMAL_CODE = ALLRCP_ANMCODE ORDER BY ALLRCP_CODE"));
        // Keeps the loop from passing on an empty or nearly empty result.
        QVERIFY(rations.size() >= 10);
        for (const auto &ration : rations) {
            const int code = ration[0].toInt();
            // A named variable, because the pointers from constData() are used through the whole
            // pass.
            const QByteArray name = ration[2].toString().toUtf8();
            // the stored quantities and indicator values
            QHash<int, double> storedQuantities, storedValues;
            // Precisions are kept by code, since each ingredient and each indicator is compared at
            // its own.
            QHash<int, int> quantityPrec, valuePrec;
            for (const auto &r : rowsOf(QStringLiteral("SELECT RSALL_SCODE, RSALL_KOLICH, "
                                                       "SRVN_PREC FROM DRSAll JOIN DSrvn ON "
                                                       "SRVN_CODE = RSALL_SCODE WHERE "
                                                       "RSALL_RCODE = %1")
                                            .arg(code))) {
                storedQuantities.insert(r[0].toInt(), r[1].toDouble());
                quantityPrec.insert(r[0].toInt(), r[2].toInt());
            }
            for (const auto &r :
                 rowsOf(QStringLiteral("SELECT RPALL_PCODE, RPALL_STOIN, RPALL_PREC "
                                       "FROM DRPALL WHERE RPALL_RCODE = %1")
                            .arg(code))) {
                storedValues.insert(r[0].toInt(), r[1].toDouble());
                valuePrec.insert(r[0].toInt(), r[2].toInt());
            }
            // With too few stored rows the comparisons below would prove little.
            QVERIFY2(storedQuantities.size() >= 8 && storedValues.size() >= 10, name.constData());

            // Each ration gets a new session object. Its tables and matrix are prepared before
            // LoadDjb() fills them.
            RationSession s;
            s.prepareTables(RationSession::FullRation, false, false);
            s.createMatrix();
            RationCompose c(s, {});
            QVERIFY2(c.LoadDjb(RationSession::FullRation, ration[1].toInt(), code, false, false),
                     name.constData());
            // Exact equality of codes and numbers: loading must neither round a quantity nor add
            // or lose an ingredient.
            QCOMPARE(quantities(s), storedQuantities);
            // Recomputes the indicators from the quantities, so the values read next are
            // calculated and not merely loaded.
            c.QuantityChanged();
            const QHash<int, double> values = indicatorValues(s);
            // Runs over the stored values, so each stored indicator must be in the open ration,
            // while additional ones are allowed.
            for (auto it = storedValues.cbegin(); it != storedValues.cend(); ++it) {
                QVERIFY2(values.contains(it.key()), name.constData());
                // Stricter than the stored precision by 2: a precision of 1 is compared at 3, and
                // a negative one counts as 0 and is compared at 2.
                QVERIFY2(RealEqual(std::max(0, valuePrec.value(it.key())) + 2,
                                   values.value(it.key()), it.value()),
                         qPrintable(QStringLiteral("%1, indicator %2: %3 stored %4")
                                        .arg(QString::fromUtf8(name))
                                        .arg(it.key())
                                        .arg(values.value(it.key()))
                                        .arg(it.value())));
            }

            TBalanceHost host;
            host.desiredTotalTakesPart = [] { return false; };
            // as a ration opens: vitamins and micro-elements from the premixes only
            host.premixRule = [] { return true; };
            // Holds c by reference. As c is declared before the host and the balance, it is
            // destroyed after them.
            host.recalculate = [&c] { c.QuantityChanged(); };
            SessionBalanceRation balance(s, host);
            // its dry-matter limits of roughage and concentrated feed
            const auto restr = balance.RestrRows();
            // Tests that there is a result before it is dereferenced, and that there is one row
            // for each group.
            QVERIFY2(restr && restr->size() == 2, name.constData());
            // Group 3 must carry a minimum and the other group a maximum, each switched on and not
            // zero.
            for (const TBalanceRestrRow &r : *restr)
                QVERIFY2(r.Code == 3 ? r.BMin && r.Min : r.BMax && r.Max, name.constData());
            // Queued beforehand, because BalanceDjb() reports its success in a dialog that needs
            // an answer.
            script.ok();
            const quint8 result = BalanceDjb(balance);
            // Takes the messages out of the record, so the next ration starts with none and the
            // final check sees only unexpected ones.
            const auto shown = Dialogs::takeShown();
            QVERIFY2(result == 0, name.constData());
            QVERIFY2(shown.size() == 1 && shown.first().text ==
                                              QStringLiteral("УСПЕШНО БАЛАНСИРАНЕ НА ПОКАЗАТЕЛИТЕ"),
                     name.constData());
            // at the least cost of its programme, within 0.01 % (a reopened
            // ration works with its stored values, kept to their precisions)
            const GlpkOutcome glpk = RationLeastCostByGlpk(s, true, true);
            QVERIFY2(glpk.optimal, name.constData());
            double cost = 0.0;
            for (s.RcSrvnTable.first(); !s.RcSrvnTable.eof(); s.RcSrvnTable.next()) {
                const db::Field &q = s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH"));
                // The cost is quantity times price over all ingredients, and an ingredient without
                // a quantity adds nothing.
                cost += (q.isNull() ? 0.0 : q.asFloat()) *
                        s.RcSrvnTable.field(QStringLiteral("RCSRVN_CENA")).asFloat();
            }
            // Printed for passing rations too, so the distance to the optimum can be read from the
            // log.
            qInfo("%s: cost %.6f, GLPK %.6f", name.constData(), cost, glpk.objective);
            // The tolerance is relative: an optimum of 250 allows a difference of 0.025.
            QVERIFY2(std::fabs(cost - glpk.objective) <= 1e-4 * std::fabs(glpk.objective),
                     name.constData());
            // Read after balancing and compared at each ingredient's own precision, without the
            // extra 2 used for the indicators, because a balanced amount may differ from the
            // stored one in finer digits.
            const QHash<int, double> again = quantities(s);
            for (auto it = storedQuantities.cbegin(); it != storedQuantities.cend(); ++it)
                QVERIFY2(RealEqual(quantityPrec.value(it.key()), again.value(it.key()), it.value()),
                         qPrintable(QStringLiteral("%1, ingredient %2: %3, stored %4")
                                        .arg(QString::fromUtf8(name))
                                        .arg(it.key())
                                        .arg(again.value(it.key()))
                                        .arg(it.value())));
            s.closeTables();
        }
        // The success messages were taken out one by one in the loop, so a text left here comes
        // from a dialog that no ration should have shown.
        QCOMPARE(script.texts(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSampleRations)
#include "test_samplerations.moc"
