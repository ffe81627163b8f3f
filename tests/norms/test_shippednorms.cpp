// The norm editor on a copy of the shipped database: every category's norms
// load and save back unchanged, and the milk-yield default of the lactating
// cows of 650 kg is changed, stored and taken by a new full ration.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "common/DialogScript.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/IZP.h"
#include "core/RclcHrSt.h"
#include "core/RealUtil.h"
#include "norms/NormEditor.h"
#include "platform/db/Session.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"

#include <cmath>

namespace {

// Checks the norm editor and the ration calculation against a temporary copy of a real database,
// so the source file is never written. initTestCase opens the copy, publishes the data module
// through the global DM and builds the formula tables; both tests then share that one session. Qt
// Test runs them in declaration order, so milkYieldDefault works on a copy that
// everyCategoryRoundTrips has already saved through. dump turns tables into text rows, which makes
// the state before and after a save comparable.
QString S(const char *s)
{
    return QString::fromLatin1(s);
}

} // namespace

class TestShippedNorms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyCategoryRoundTrips();
    void milkYieldDefault();
    void cleanupTestCase();

private:
    QMap<QString, QStringList> dump();
    QList<int> rawMaterials();
    QList<QPair<int, QString>> categories();

    // Declared first and so destroyed last: the folder is removed only after the data module and
    // the session on the file in it are gone.
    QTemporaryDir m_dir;
    std::shared_ptr<db::Session> m_session;
    std::unique_ptr<TDM> m_dm;
};

void TestShippedNorms::initTestCase()
{
    const QString shipped =
        QDir(QCoreApplication::applicationDirPath()).filePath(S("../data/deved.sqlite"));
    // A skip here also skips the tests; cleanupTestCase still runs and then only resets null
    // pointers.
    if (!QFile::exists(shipped))
        QSKIP("the shipped database is not built");
    const QString copy = m_dir.filePath(S("deved.sqlite"));
    QVERIFY(QFile::copy(shipped, copy));
    // QFile::copy takes over the source's permissions, so a read-only source would give a copy
    // that the session could not write.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    DataFolder = m_dir.path();
    m_session = db::Session::open(copy);
    m_dm = std::make_unique<TDM>();
    // DM is a plain pointer that owns nothing; m_dm keeps the object alive, and cleanupTestCase
    // clears DM once the object is destroyed.
    DM = m_dm.get();
    m_dm->setDatabase(m_session);
    DMRestrGroups = {3, 4};
    m_dm->WlagaAndSuho();
    BuildFormulaFuncs();
    BuildFormulaParams();
    // The round trip compares cells read with toInt(), which gives 0 for text that is no number,
    // so a code of 0 would match such cells as well.
    QVERIFY(m_dm->SuhoCode > 0);
}

void TestShippedNorms::cleanupTestCase()
{
    m_dm.reset();
    DM = nullptr;
    m_session.reset();
}

QMap<QString, QStringList> TestShippedNorms::dump()
{
    QMap<QString, QStringList> all;
    for (const char *t : {"DNPkAll", "DNDPND", "DNPARAM", "DNSrAll", "DNORMZBL", "DNSumAll"}) {
        // A table name cannot be bound as a parameter, hence arg(). Cells are joined by '|', so
        // section n of a row is column n, counted from 0.
        db::Statement st(m_session.get(), QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(t));
        while (st.step()) {
            QStringList cells;
            for (int c = 0; c < st.columnCount(); ++c)
                cells << (st.isNull(c) ? S("NULL") : st.value(c).toString());
            all[S(t)] << cells.join(QLatin1Char('|'));
        }
    }
    return all;
}

QList<int> TestShippedNorms::rawMaterials()
{
    return NormEditor::RawMaterialsInTreeOrder();
}

QList<QPair<int, QString>> TestShippedNorms::categories()
{
    QList<QPair<int, QString>> list;
    db::Statement st(m_session.get(),
                     S("SELECT ANIMAL_CODE, ANIMAL_NAME FROM DAnimals WHERE ANIMAL_ANML = 1"));
    while (st.step())
        list << qMakePair(int(st.int64(0)), st.text(1));
    return list;
}

void TestShippedNorms::everyCategoryRoundTrips()
{
    const auto before = dump();
    const QList<int> srvn = rawMaterials();
    for (const auto &[code, name] : categories()) {
        NormEditor e;
        e.AnimalCode = code;
        e.Create();
        e.FillNormSrvn(srvn);
        DialogScript script;
        e.LoadForShow();
        QVERIFY2(script.texts().isEmpty(), qPrintable(name));
        e.SaveNorms();
    }
    // Every stored row is kept as it was; the only new rows are the dry-matter
    // norms and the two general restriction rows, without bounds, of the
    // categories that had none.
    auto after = dump();
    // Rows are compared as a multiset: removeOne takes out one equal text per old row. With a, a
    // before and a, b after, the second a is not found and the check fails; a changed row fails
    // the same way. What remains in added is new.
    for (auto it = before.begin(); it != before.end(); ++it) {
        QStringList added = after.value(it.key());
        for (const QString &row : it.value())
            QVERIFY2(added.removeOne(row), qPrintable(it.key() + S(": ") + row));
        for (const QString &row : added) {
            if (it.key() == S("DNSumAll")) {
                // Sections 2 to 3 are the third and fourth columns: a row "9|4|NULL|NULL" gives
                // "NULL|NULL".
                QCOMPARE(row.section(QLatin1Char('|'), 2, 3), S("NULL|NULL"));
                continue;
            }
            QCOMPARE(it.key(), S("DNPkAll"));
            QCOMPARE(row.section(QLatin1Char('|'), 3, 3).toInt(), m_dm->SuhoCode);
        }
    }
}

void TestShippedNorms::milkYieldDefault()
{
    int cows = 0;
    // Needs the exact name; cows stays 0 when no category has it, which the next check catches.
    for (const auto &[code, name] : categories())
        if (name == QStringLiteral("Лактиращи крави 650 кг"))
            cows = code;
    QVERIFY(cows > 0);
    const TCodeName *milk = FindFormulaParam(FormulaParams, QStringLiteral("НАД"));
    QVERIFY2(milk, qPrintable(QString::number(FormulaParams.size())));
    NormEditor e;
    e.AnimalCode = cows;
    e.Create();
    e.FillNormSrvn(rawMaterials());
    e.LoadForShow();
    QVERIFY(e.DParamTable.locate(S("DPARAM_PCODE"), milk->Code));
    QVERIFY(e.DParamTable.field(S("DPARAM_NEED")).asBoolean());
    e.DParamTable.edit();
    e.DParamTable.field(S("DPARAM_STOIN")).setAsFloat(42);
    e.DParamTable.post();
    e.SaveNorms();
    // Reads the table itself and not the editor's dataset, so the value must have reached the
    // database. Bound parameters count from 1, result columns from 0.
    db::Statement st(m_session.get(), S("SELECT NPARAM_STOIN FROM DNPARAM WHERE NPARAM_ACODE = ? "
                                        "AND NPARAM_PCODE = ?"));
    st.bind(1, cows);
    st.bind(2, milk->Code);
    QVERIFY(st.step());
    QCOMPARE(st.value(0).toDouble(), 42.0);

    // A new full ration of the category then computes its energy norm with
    // the new yield.
    auto value = [&](const QString &sql) {
        db::Statement q(m_session.get(), sql);
        return q.step() ? q.value(0) : QVariant();
    };
    // The mark goes through fromUtf8 because S() reads Latin-1 and would garble Cyrillic letters.
    // A missing row gives an invalid QVariant, which becomes 0.
    auto param = [&](const char *ozn) {
        return value(S("SELECT NPARAM_STOIN FROM DNPARAM JOIN DPARAM ON PARAM_CODE = NPARAM_PCODE "
                       "WHERE NPARAM_ACODE = %1 AND PARAM_OZN = '%2'")
                         .arg(cows)
                         .arg(QString::fromUtf8(ozn)))
            .toDouble();
    };
    // The yield is the literal 42, so a ration still using the old default fails. With inputs of
    // 650, 4 and 3.2, for instance, this is 0.293 * 128.73 + 42 * (1.52 + 0.672 + 1.05) = 37.72 +
    // 136.16 = 173.88.
    const double expected = 0.293 * std::pow(param("ЖМ"), 0.75) +
                            42.0 * (0.38 * param("МАСЛ") + 0.21 * param("ПРОТ") + 1.05);
    const int nel = value(S("SELECT \"PKZT_CODE ID\" FROM DPkzt WHERE PKZT_OZN = '%1'")
                              .arg(QString::fromUtf8("НЕЛ")))
                        .toInt();
    RationSession s;
    s.prepareTables(RationSession::FullRation, false, false);
    s.createMatrix();
    RationHost host;
    // The host callbacks answer at once with fixed values, so composing the ration needs no user.
    host.askLayout = []() -> std::optional<int> { return 0; };
    host.treeNodes = [] { return QList<RationTreeNode>(); };
    RationCompose c(s, host);
    QVERIFY(c.LoadDjb(RationSession::FullRation, cows, 0, false, false));
    const TDpnd *item = s.MinDpndOrder->Find(QString::number(nel));
    QVERIFY(item);
    QVERIFY(s.RcPkztTable.locate(S("RCPKZT_CODE"), nel));
    const int prec = s.RcPkztTable.field(S("RCPKZT_PREC")).asInteger();
    // Both sides are text: the expected number is rounded with the precision that the ration's own
    // table gives for this item.
    QCOMPARE(item->Stored, RealToText(0, prec, false, expected));
    s.closeTables();
}

QTEST_GUILESS_MAIN(TestShippedNorms)
#include "test_shippednorms.moc"
