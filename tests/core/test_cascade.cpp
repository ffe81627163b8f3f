/*
 * Builds a small database with known row counts, deletes one record through a data module table,
 * and compares the counts per child table and per file set with the expected lists. CascadeDb does
 * the building and offers the counting helpers; TestCascade makes a new one in each test, so no
 * deletion affects another test. The count lists are positional: a helper such as fullRationRows
 * and a constant such as fullRationIntact must keep the same table order. Deletions go through
 * remove, which also lets the pending file removals run before anything is counted.
 */
#include <QTest>

#include "common/DialogScript.h"
#include "core/DMu.h"
#include "core/DMuServices.h"
#include "core/DmFixture.h"
#include "core/utility.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"

// The delete cascades of the data module on one small database: two animal
// categories, each with a full ration, a base ration and a concentrate; the
// base ration and the concentrate of the first category are used as
// ingredients. Every test deletes one thing and shows which rows and
// per-ration files go and which stay.

namespace {

// Keys of the inserted rows, filled in by the CascadeDb constructor. They come from separate
// tables, so the same number can turn up for a full ration and a concentrate; a code identifies a
// ration only together with its kind.
struct Codes {
    qint32 a1 = 0, a2 = 0;                 // animal categories
    qint32 s1 = 0, s2 = 0, s3 = 0, s4 = 0; // s3 stands for o1, s4 for k1
    qint32 r1 = 0, r2 = 0;                 // full rations of a1 and a2
    qint32 o1 = 0, o2 = 0;                 // base rations
    qint32 k1 = 0, k2 = 0;                 // concentrates
    qint32 r1s1 = 0, r1s3 = 0;             // DRSAll rows of r1
};

// The order of construction matters: categories and plain ingredients first, then the stored
// rations, then the composite ingredients that stand for them, and last the full rations, whose
// rows use the codes of all of these.
class CascadeDb : public DmFixture {
public:
    Codes c;

    CascadeDb()
    {
        TDM &m = dm();
        // Spans all the inserts, which SQLite would otherwise commit one by one, at a much higher
        // cost.
        db::Transaction transaction(m.database());
        c.a1 = add(m.AnimalTable, {{"ANIMAL_NAME", "Крави"},
                                   {"ANIMAL_OWNER", 0},
                                   {"ANIMAL_ANML", true},
                                   {"ANIMAL_ORDER", 1}});
        c.a2 = add(m.AnimalTable, {{"ANIMAL_NAME", "Телета"},
                                   {"ANIMAL_OWNER", 0},
                                   {"ANIMAL_ANML", true},
                                   {"ANIMAL_ORDER", 2}});
        // A null SRVN_OKCODE and SRVN_VID make a plain ingredient, one that stands for no stored
        // ration.
        c.s1 = ingredient("Царевица", QVariant(), QVariant());
        c.s2 = ingredient("Ечемик", QVariant(), QVariant());

        c.o1 = add(m.AllOsnTable, {{"ALLOSN_ANMCODE", c.a1}, {"ALLOSN_NAME", "Основна 1"}});
        c.o2 = add(m.AllOsnTable, {{"ALLOSN_ANMCODE", c.a2}, {"ALLOSN_NAME", "Основна 2"}});
        c.k1 = add(m.AllKncTable, {{"ALLKNC_ANMCODE", c.a1}, {"ALLKNC_NAME", "Концентрат 1"}});
        c.k2 = add(m.AllKncTable, {{"ALLKNC_ANMCODE", c.a2}, {"ALLKNC_NAME", "Концентрат 2"}});
        // Header and ingredient point at each other, so neither can be complete when first
        // inserted. The header goes in without its ingredient, the ingredient takes the header's
        // key, and link then writes the ingredient's key back. The last argument is 1 for a base
        // ration and 2 for a concentrate.
        c.s3 = ingredient("Основна 1", c.o1, 1);
        c.s4 = ingredient("Концентрат 1", c.k1, 2);
        link(m.AllOsnTable, "ALLOSN", c.o1, c.s3);
        link(m.AllKncTable, "ALLKNC", c.k1, c.s4);

        // Each of the four ingredients, composite ones included, gets one row in each of these
        // three tables, which explains the ones in ingredientRows.
        for (const qint32 s : {c.s1, c.s2, c.s3, c.s4}) {
            add(m.HrStTable, {{"HRST_SRVN", s}, {"HRST_PKZT", 1}, {"HRST_ORDER", 1}});
            add(m.SDpndTable, {{"SDPND_SCODE", s}, {"SDPND_DCODE", 1}});
            add(m.CeniTable,
                {{"CENI_SCODE", s}, {"CENI_DATE", QDate(2004, 1, 5)}, {"CENI_CENA", 100.0}});
        }
        // Both categories get the same norms. Two NSrAll rows but only one NormZbl row are made
        // for each, the latter for s1 alone, so s2 has no NormZbl rows from the start.
        for (const qint32 a : {c.a1, c.a2}) {
            const qint32 n = add(m.NPkAllTable, {{"NPKALL_ACODE", a}, {"NPKALL_PCODE", 1}});
            add(m.NDpndTable, {{"NDPND_ACODE", a}, {"NDPND_NCODE", n}});
            add(m.NSrAllTable, {{"NSRALL_ACODE", a}, {"NSRALL_SCODE", c.s1}});
            add(m.NSrAllTable, {{"NSRALL_ACODE", a}, {"NSRALL_SCODE", c.s2}});
            add(m.NormZblTable, {{"NORMZBL_ACODE", a}, {"NORMZBL_SCODE", c.s1}});
            add(m.NParamTable, {{"NPARAM_ACODE", a}, {"NPARAM_PCODE", 1}});
            add(m.NSumAllTable, {{"NSUMALL_ACODE", a}, {"NSUMALL_VIDCODE", 3}});
        }

        // Only r1's ingredient row keys are kept, since only those rows are deleted singly.
        c.r1 = fullRation(c.a1, "Дажба 1", &c.r1s1, &c.r1s3);
        c.r2 = fullRation(c.a2, "Дажба 2", nullptr, nullptr);
        baseRationChildren(c.a1, c.o1);
        baseRationChildren(c.a2, c.o2);
        concentrateChildren(c.a1, c.k1);
        concentrateChildren(c.a2, c.k2);

        // The files only need to exist, as the tests count them and never read them. Each ration
        // has three.
        for (const QString &name : LocalHrStFileNames(c.r1, RationKind::Full) +
                                       LocalHrStFileNames(c.r2, RationKind::Full) +
                                       LocalHrStFileNames(c.o2, RationKind::Base) +
                                       LocalHrStFileNames(c.k1, RationKind::Concentrate) +
                                       LocalHrStFileNames(c.k2, RationKind::Concentrate))
            touch(name);
        // The base ration's files in lower case: found all the same.
        for (const QString &name : LocalHrStFileNames(c.o1, RationKind::Base))
            touch(name.toLower());
        transaction.commit();
    }

    qint32 ingredient(const char *name, const QVariant &okCode, const QVariant &vid)
    {
        return add(dm().SrvnTable, {{"SRVN_NAME", QString::fromUtf8(name)},
                                    {"SRVN_OWNER", 0},
                                    {"SRVN_SRVN", true},
                                    {"SRVN_OKCODE", okCode},
                                    {"SRVN_VID", vid}});
    }

    // Writes the ingredient's key into a header row. The prefix yields both field names: "ALLOSN"
    // gives ALLOSN_CODE for the search and ALLOSN_SRVN for the value.
    void link(db::Table &headers, const QString &prefix, qint32 code, qint32 srvn)
    {
        headers.open();
        QVERIFY(headers.locate(prefix + "_CODE", code));
        headers.edit();
        headers.field(prefix + "_SRVN").setAsInteger(srvn);
        headers.post();
        headers.close();
    }

    // Makes a full ration with two ingredient rows, plain s1 and composite s3, and one or two rows
    // in each other child table. Either output pointer may be null when the caller has no use for
    // that key.
    qint32 fullRation(qint32 a, const char *name, qint32 *rowS1, qint32 *rowS3)
    {
        TDM &m = dm();
        const qint32 r =
            add(m.AllRcpTable, {{"ALLRCP_ANMCODE", a}, {"ALLRCP_NAME", QString::fromUtf8(name)}});
        add(m.RDpndTable, {{"RDPND_RCODE", r}, {"RDPND_ACODE", a}});
        add(m.RPAllTable, {{"RPALL_RCODE", r}, {"RPALL_ACODE", a}, {"RPALL_PCODE", 1}});
        const qint32 x1 = add(
            m.RSAllTable,
            {{"RSALL_RCODE", r}, {"RSALL_ACODE", a}, {"RSALL_SCODE", c.s1}, {"RSALL_KOLICH", 5.0}});
        const qint32 x3 = add(
            m.RSAllTable,
            {{"RSALL_RCODE", r}, {"RSALL_ACODE", a}, {"RSALL_SCODE", c.s3}, {"RSALL_KOLICH", 2.0}});
        // The components of the composite ingredient s3 in this ration.
        add(m.ROKAllTable, {{"ROKALL_ACODE", a},
                            {"ROKALL_RCODE", r},
                            {"ROKALL_SCODE", c.s3},
                            {"ROKALL_OKCODE", c.o1},
                            {"ROKALL_KOMPCODE", c.s1}});
        // ROKALL_SCODE is the composite ingredient and ROKALL_KOMPCODE one of its parts. The two
        // must not be mixed up: deleting the s3 row takes both component rows, while deleting s1
        // leaves the row that merely names s1 as a part.
        add(m.ROKAllTable, {{"ROKALL_ACODE", a},
                            {"ROKALL_RCODE", r},
                            {"ROKALL_SCODE", c.s3},
                            {"ROKALL_OKCODE", c.o1},
                            {"ROKALL_KOMPCODE", c.s2}});
        add(m.RParamTable, {{"RPARAM_RCODE", r}, {"RPARAM_ACODE", a}});
        add(m.RSumAllTable, {{"RSUMALL_RCODE", r}, {"RSUMALL_ACODE", a}});
        if (rowS1)
            *rowS1 = x1;
        if (rowS3)
            *rowS3 = x3;
        return r;
    }

    // One row in each of the five child tables, as baseRationIntact expects. The ingredient is s1,
    // so that deleting s1 can be shown to leave stored rations alone.
    void baseRationChildren(qint32 a, qint32 o)
    {
        TDM &m = dm();
        add(m.ODpndTable, {{"ODPND_RCODE", o}, {"ODPND_ACODE", a}});
        add(m.OPallTable, {{"OPALL_RCODE", o}, {"OPALL_ACODE", a}});
        add(m.OSAllTable,
            {{"OSALL_RCODE", o}, {"OSALL_ACODE", a}, {"OSALL_SCODE", c.s1}, {"OSALL_KOLICH", 4.0}});
        add(m.OParamTable, {{"OPARAM_RCODE", o}, {"OPARAM_ACODE", a}});
        add(m.OSumAllTable, {{"OSUMALL_RCODE", o}, {"OSUMALL_ACODE", a}});
    }

    // One row in each of the two child tables, as concentrateIntact expects, again using s1.
    void concentrateChildren(qint32 a, qint32 k)
    {
        TDM &m = dm();
        add(m.KPAllTable, {{"KPALL_RCODE", k}, {"KPALL_ACODE", a}});
        add(m.KSAllTable, {{"KSALL_RCODE", k},
                           {"KSALL_ACODE", a},
                           {"KSALL_SCODE", c.s1},
                           {"KSALL_KOLICH", 40.0}});
    }

    // Deletes the row with the code through the data module's object, as the
    // editors do; the table is left open as the editors leave it.
    void remove(db::Table &t, const QString &keyField, qint32 code)
    {
        // A table the test has already opened keeps its filter; only a closed one is opened here.
        if (!t.active())
            t.open();
        // Without a match the current row would be some other one, and the delete would hit it. A
        // failing QVERIFY leaves only this helper, so the calling test still runs on, though it is
        // marked as failed.
        QVERIFY(t.locate(keyField, code));
        t.deleteRecord();
        // The files of a committed delete are removed later, not within the delete, so a count
        // taken without this step could still find them.
        settle();
    }

    int fileCount(qint32 code, RationKind kind)
    {
        // DataFolder is the fixture's temporary folder here. The search ignores case, as o1's
        // lower-case files show.
        return int(FindLocalHrStFiles(DataFolder, code, kind).size());
    }

    // Counts per child table of a full ration, a base ration, a concentrate.
    QList<int> fullRationRows(qint32 r)
    {
        // The order is that of fullRationIntact; the third and last places, ingredient rows and
        // components, are the ones that hold 2.
        return {count("DRDpnd", "RDPND_RCODE", r),     count("DRPALL", "RPALL_RCODE", r),
                count("DRSAll", "RSALL_RCODE", r),     count("DRPARAM", "RPARAM_RCODE", r),
                count("DRSumAll", "RSUMALL_RCODE", r), count("DROKAll", "ROKALL_RCODE", r)};
    }
    QList<int> baseRationRows(qint32 o)
    {
        return {count("DODpnd", "ODPND_RCODE", o), count("DOPALL", "OPALL_RCODE", o),
                count("DOSAll", "OSALL_RCODE", o), count("DOPARAM", "OPARAM_RCODE", o),
                count("DOSumAll", "OSUMALL_RCODE", o)};
    }
    QList<int> concentrateRows(qint32 k)
    {
        return {count("DKPALL", "KPALL_RCODE", k), count("DKSAll", "KSALL_RCODE", k)};
    }
    // Counts by ingredient over all categories and rations, so one row per category or per ration
    // adds up to 2. The last place counts rows in full rations only, not in base rations or
    // concentrates.
    QList<int> ingredientRows(qint32 s)
    {
        return {count("DHrSt", "HRST_SRVN", s),      count("DSDPND", "SDPND_SCODE", s),
                count("DNSrAll", "NSRALL_SCODE", s), count("DNORMZBL", "NORMZBL_SCODE", s),
                count("DCENI", "CENI_SCODE", s),     count("DRSAll", "RSALL_SCODE", s)};
    }
    // The last place, DNORMZBL, holds a category's notes on ingredients, which outlive the
    // category; the other five go with it.
    QList<int> normRows(qint32 a)
    {
        return {count("DNDPND", "NDPND_ACODE", a),     count("DNPkAll", "NPKALL_ACODE", a),
                count("DNSrAll", "NSRALL_ACODE", a),   count("DNPARAM", "NPARAM_ACODE", a),
                count("DNSumAll", "NSUMALL_ACODE", a), count("DNORMZBL", "NORMZBL_ACODE", a)};
    }
};

// The first 2 is the rows of s1 and s3, the second is the parts s1 and s2 of s3.
const QList<int> fullRationIntact{1, 1, 2, 1, 1, 2};
const QList<int> baseRationIntact{1, 1, 1, 1, 1};
const QList<int> concentrateIntact{1, 1};
const QList<int> none6{0, 0, 0, 0, 0, 0};

} // namespace

class TestCascade : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fixtureIsComplete()
    {
        // Checks the starting counts, without which a zero after a deletion could just mean that
        // the rows were never there.
        CascadeDb f;
        QCOMPARE(f.fullRationRows(f.c.r1), fullRationIntact);
        QCOMPARE(f.baseRationRows(f.c.o1), baseRationIntact);
        QCOMPARE(f.concentrateRows(f.c.k1), concentrateIntact);
        QCOMPARE(f.fileCount(f.c.o1, RationKind::Base), 3);
        // For s1 the twos come from one NSrAll row and one NormZbl row in each category, and one
        // row in each of the two full rations.
        QCOMPARE(f.ingredientRows(f.c.s1), (QList<int>{1, 1, 2, 2, 1, 2}));
    }

    void fullRationTakesItsRowsAndFiles()
    {
        CascadeDb f;
        DialogScript script;
        f.remove(f.dm().AllRcpTable, "ALLRCP_CODE", f.c.r1);
        // An empty record shows that the cascade asked nothing.
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(f.count("DAllrcp", "ALLRCP_CODE", f.c.r1), 0);
        QCOMPARE(f.fullRationRows(f.c.r1), none6);
        QCOMPARE(f.fileCount(f.c.r1, RationKind::Full), 0);
        // The other ration, the concentrate's files under the same code, the
        // ingredients and everything else stay.
        QCOMPARE(f.c.k1, f.c.r1);
        QCOMPARE(f.fullRationRows(f.c.r2), fullRationIntact);
        QCOMPARE(f.fileCount(f.c.r2, RationKind::Full), 3);
        // k1 has the same number as r1, so this looks at k1's files; a removal that went by the
        // code without the kind would give 0.
        QCOMPARE(f.fileCount(f.c.r1, RationKind::Concentrate), 3);
        QCOMPARE(f.count("DSrvn"), 4);
        QCOMPARE(f.baseRationRows(f.c.o1), baseRationIntact);
    }

    void fullRationWithoutFiles()
    {
        CascadeDb f;
        // With the files gone beforehand, the cascade has to delete the rows all the same and not
        // fail over missing files.
        for (const QString &p : FindLocalHrStFiles(DataFolder, f.c.r2, RationKind::Full))
            QVERIFY(QFile::remove(p));
        DialogScript script;
        f.remove(f.dm().AllRcpTable, "ALLRCP_CODE", f.c.r2);
        QCOMPARE(f.fullRationRows(f.c.r2), none6);
        QCOMPARE(f.fullRationRows(f.c.r1), fullRationIntact);
    }

    void ingredientRowOfFullRationTakesItsComponents()
    {
        CascadeDb f;
        // Another ration's components of the same ingredient stay.
        f.remove(f.dm().RSAllTable, "RSALL_KEY", f.c.r1s3);
        QCOMPARE(f.count("DRSAll", "RSALL_RCODE", f.c.r1), 1);
        QCOMPARE(f.count("DROKAll", "ROKALL_RCODE", f.c.r1), 0);
        // Both rations hold s3 with two components. A match by ingredient alone, without the
        // ration, would leave 0 here instead of 2.
        QCOMPARE(f.count("DROKAll", "ROKALL_RCODE", f.c.r2), 2);
        // A row without components takes nothing else.
        f.remove(f.dm().RSAllTable, "RSALL_KEY", f.c.r1s1);
        QCOMPARE(f.count("DRSAll", "RSALL_RCODE", f.c.r1), 0);
        // The two left are r2's, untouched by either deletion.
        QCOMPARE(f.count("DROKAll"), 2);
    }

    void componentFilterKeepsTheTableState()
    {
        CascadeDb f;
        db::Table &rok = f.dm().ROKAllTable;
        // The cascade has to find r1's components while this same table object is open and
        // filtered to r2. Filter, open state and current row must all come back as they were.
        rok.setFilter(QStringLiteral("ROKALL_RCODE='%1'").arg(f.c.r2));
        rok.setFiltered(true);
        rok.open();
        // The second of two rows is made current, so that a table merely reset to its first row
        // would be noticed.
        rok.last();
        const QVariant key = rok.field("ROKALL_KEY").value();
        f.remove(f.dm().RSAllTable, "RSALL_KEY", f.c.r1s3);
        QVERIFY(rok.active());
        QVERIFY(rok.filtered());
        QCOMPARE(rok.filter(), QStringLiteral("ROKALL_RCODE='%1'").arg(f.c.r2));
        QCOMPARE(rok.recordCount(), 2);
        QCOMPARE(rok.field("ROKALL_KEY").value(), key);
    }

    void plainIngredient()
    {
        CascadeDb f;
        DialogScript script;
        f.remove(f.dm().SrvnTable, "SRVN_CODE", f.c.s1);
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(f.count("DSrvn", "SRVN_CODE", f.c.s1), 0);
        // This includes the s1 rows of both full rations, which go although the rations themselves
        // stay.
        QCOMPARE(f.ingredientRows(f.c.s1), none6);
        // Its rows in full rations went with their own cascade: the components
        // of s1's rows (none); the components that are s1 stay.
        QCOMPARE(f.count("DROKAll", "ROKALL_KOMPCODE", f.c.s1), 2);
        // Stored base rations and concentrates keep their rows of it.
        QCOMPARE(f.count("DOSAll", "OSALL_SCODE", f.c.s1), 2);
        // One row each in k1 and k2.
        QCOMPARE(f.count("DKSAll", "KSALL_SCODE", f.c.s1), 2);
        // The two zeros are not losses: s2 had no NormZbl rows and no rows of its own in full
        // rations to begin with.
        QCOMPARE(f.ingredientRows(f.c.s2), (QList<int>{1, 1, 2, 0, 1, 0}));
        QCOMPARE(f.dm().DelSrvnCode, 0);
    }

    // The kind numbers match the SRVN_VID values given to s3 and s4. Both kinds are tried with
    // both answers.
    void ingredientOfStoredRation_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("yes");
        QTest::newRow("base ration, Yes") << 1 << true;
        QTest::newRow("base ration, No") << 1 << false;
        QTest::newRow("concentrate, Yes") << 2 << true;
        QTest::newRow("concentrate, No") << 2 << false;
    }
    void ingredientOfStoredRation()
    {
        QFETCH(int, kind);
        QFETCH(bool, yes);
        CascadeDb f;
        const bool base = kind == 1;
        const qint32 s = base ? f.c.s3 : f.c.s4;
        const qint32 h = base ? f.c.o1 : f.c.k1;
        const RationKind rk = base ? RationKind::Base : RationKind::Concentrate;
        const QString table = base ? "DAllOsn" : "DAllKnc";
        const QString codeField = base ? "ALLOSN_CODE" : "ALLKNC_CODE";
        const QString srvnField = base ? "ALLOSN_SRVN" : "ALLKNC_SRVN";
        // Picks the counting helper for the kind, so the checks below serve base rations and
        // concentrates alike; the lists have five places for one and two for the other.
        const auto rows = [&](qint32 code) {
            return base ? f.baseRationRows(code) : f.concentrateRows(code);
        };
        const QList<int> intact = base ? baseRationIntact : concentrateIntact;
        const QList<int> gone(intact.size(), 0);

        DialogScript script;
        // Must be queued before the delete, since the question is asked while deleteRecord is
        // running.
        script.answer(yes ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        f.remove(f.dm().SrvnTable, "SRVN_CODE", s);
        const auto shown = script.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Confirmation);
        QCOMPARE(shown[0].text, base ? QStringLiteral("Изтриване на основната дажба Основна 1 ?")
                                     : QStringLiteral("Изтриване на концентрата Концентрат 1 ?"));
        QCOMPARE(f.count("DSrvn", "SRVN_CODE", s), 0);
        // Holds for both answers: the question concerns only the stored ration, and No does not
        // keep the ingredient.
        QCOMPARE(f.ingredientRows(s), none6);
        if (yes) {
            QCOMPARE(f.count(table, codeField, h), 0);
            QCOMPARE(rows(h), gone);
            QCOMPARE(f.fileCount(h, rk), 0);
        } else {
            // No deletes nothing of the stored ration; it is only unlinked.
            QCOMPARE(f.count(table, codeField, h), 1);
            // value also gives a null result when the row is missing, so the count just above is
            // needed to show that the header is still there and only its link was cleared.
            QVERIFY(f.value(table, codeField, h, srvnField).isNull());
            QCOMPARE(rows(h), intact);
            QCOMPARE(f.fileCount(h, rk), 3);
        }
        // The other category's stored rations are untouched.
        QCOMPARE(f.baseRationRows(f.c.o2), baseRationIntact);
        QCOMPARE(f.concentrateRows(f.c.k2), concentrateIntact);
        // Four ingredients less the deleted one, whichever kind it stood for.
        QCOMPARE(f.count("DSrvn"), 3);
        QCOMPARE(f.dm().DelSrvnCode + f.dm().DelOsnSrvn + f.dm().DelKncSrvn, 0);
    }

    // The opposite direction to ingredientOfStoredRation: here the header is deleted and its
    // ingredient follows.
    void storedRationTakesItsIngredient_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("base ration") << 1;
        QTest::newRow("concentrate") << 2;
    }
    void storedRationTakesItsIngredient()
    {
        QFETCH(int, kind);
        CascadeDb f;
        const bool base = kind == 1;
        const qint32 s = base ? f.c.s3 : f.c.s4;
        const qint32 h = base ? f.c.o1 : f.c.k1;
        DialogScript script; // no question is asked
        if (base)
            f.remove(f.dm().AllOsnTable, "ALLOSN_CODE", h);
        else
            f.remove(f.dm().AllKncTable, "ALLKNC_CODE", h);
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(f.count("DSrvn", "SRVN_CODE", s), 0);
        // The ingredient goes with its own cascade, so its rows in both full rations are gone too.
        QCOMPARE(f.ingredientRows(s), none6);
        if (base) {
            QCOMPARE(f.baseRationRows(h), QList<int>(5, 0));
            QCOMPARE(f.fileCount(h, RationKind::Base), 0);
        } else {
            QCOMPARE(f.concentrateRows(h), QList<int>(2, 0));
            QCOMPARE(f.fileCount(h, RationKind::Concentrate), 0);
        }
        // The ingredient of the other kind and the plain ones stay.
        QCOMPARE(f.count("DSrvn"), 3);
        // Deleting o1 must leave s4, and deleting k1 must leave s3.
        QCOMPARE(f.count("DSrvn", "SRVN_CODE", base ? f.c.s4 : f.c.s3), 1);
    }

    void openIngredientTableKeepsItsView()
    {
        CascadeDb f;
        db::Table &srvn = f.dm().SrvnTable;
        srvn.setFilter(QStringLiteral("SRVN_OWNER='0'"));
        srvn.setFiltered(true);
        srvn.open();
        // All four ingredients pass the filter. The current row is s2, while the cascade deletes
        // s3 through this same open table, so afterwards 3 rows must show and s2 must still be
        // current.
        QVERIFY(srvn.locate("SRVN_CODE", f.c.s2));
        f.remove(f.dm().AllOsnTable, "ALLOSN_CODE", f.c.o1);
        QCOMPARE(f.count("DSrvn", "SRVN_CODE", f.c.s3), 0);
        QVERIFY(srvn.active());
        QVERIFY(srvn.filtered());
        QCOMPARE(srvn.filter(), QStringLiteral("SRVN_OWNER='0'"));
        QCOMPARE(srvn.recordCount(), 3);
        QCOMPARE(srvn.field("SRVN_CODE").asInteger(), f.c.s2);
    }

    void storedRationKeepsAnUnrelatedIngredient()
    {
        CascadeDb f;
        // s3 points at another base ration than the header says: not a partner.
        db::Table &srvn = f.dm().SrvnTable;
        srvn.open();
        QVERIFY(srvn.locate("SRVN_CODE", f.c.s3));
        srvn.edit();
        // Now o1's header names s3, but s3 names o2. Only a pair that points at each other in both
        // directions is deleted together, so s3 must survive.
        srvn.field("SRVN_OKCODE").setAsInteger(f.c.o2);
        srvn.post();
        f.remove(f.dm().AllOsnTable, "ALLOSN_CODE", f.c.o1);
        QCOMPARE(f.count("DAllOsn", "ALLOSN_CODE", f.c.o1), 0);
        QCOMPARE(f.count("DSrvn", "SRVN_CODE", f.c.s3), 1);
        // Place 0 is the DHrSt row, which shows that the cascade of s3 did not run either.
        QCOMPARE(f.ingredientRows(f.c.s3)[0], 1);
    }

    void animalCategory()
    {
        CascadeDb f;
        DialogScript script;
        f.remove(f.dm().AnimalTable, "ANIMAL_CODE", f.c.a1);
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(f.count("DAllrcp", "ALLRCP_ANMCODE", f.c.a1), 0);
        QCOMPARE(f.count("DAllOsn", "ALLOSN_ANMCODE", f.c.a1), 0);
        QCOMPARE(f.count("DAllKnc", "ALLKNC_ANMCODE", f.c.a1), 0);
        QCOMPARE(f.fullRationRows(f.c.r1), none6);
        QCOMPARE(f.baseRationRows(f.c.o1), QList<int>(5, 0));
        QCOMPARE(f.concentrateRows(f.c.k1), QList<int>(2, 0));
        // The ingredients that stood for its base ration and concentrate go.
        QCOMPARE(f.count("DSrvn", "SRVN_CODE", f.c.s3), 0);
        QCOMPARE(f.count("DSrvn", "SRVN_CODE", f.c.s4), 0);
        // The plain ingredients s1 and s2 belong to no category and remain.
        QCOMPARE(f.count("DSrvn"), 2);
        // Its norms go, its notes on ingredients stay.
        QCOMPARE(f.normRows(f.c.a1), (QList<int>{0, 0, 0, 0, 0, 1}));
        QCOMPARE(f.fileCount(f.c.r1, RationKind::Full), 0);
        QCOMPARE(f.fileCount(f.c.o1, RationKind::Base), 0);
        QCOMPARE(f.fileCount(f.c.k1, RationKind::Concentrate), 0);
        // The other category keeps everything, except its rows of the
        // deleted composite ingredients in its full ration.
        QCOMPARE(f.normRows(f.c.a2), (QList<int>{1, 1, 2, 1, 1, 1}));
        // r2 loses its row of s3, from 2 to 1, and with it both components, from 2 to 0, because
        // s3 stood for the deleted o1.
        QCOMPARE(f.fullRationRows(f.c.r2), (QList<int>{1, 1, 1, 1, 1, 0}));
        QCOMPARE(f.baseRationRows(f.c.o2), baseRationIntact);
        QCOMPARE(f.concentrateRows(f.c.k2), concentrateIntact);
        QCOMPARE(f.fileCount(f.c.r2, RationKind::Full), 3);
        QCOMPARE(f.fileCount(f.c.o2, RationKind::Base), 3);
        QCOMPARE(f.fileCount(f.c.k2, RationKind::Concentrate), 3);
    }

    // The error is raised from a handler on the concentrate's ingredient rows, well below the
    // category being deleted. The whole cascade must then be undone and the exception must still
    // reach the caller.
    void failureLeavesEverything()
    {
        CascadeDb f;
        // A child delete that fails deep inside the cascade of a category.
        f.dm().KSAllTable.beforeDelete = [](db::Table &) {
            throw db::DbError(QStringLiteral("disk full"));
        };
        db::Table &animals = f.dm().AnimalTable;
        animals.open();
        QVERIFY(animals.locate("ANIMAL_CODE", f.c.a1));
        QVERIFY_THROWS_EXCEPTION(db::DbError, animals.deleteRecord());
        // Run although the delete failed, so that any file removal wrongly left pending would
        // happen now and show in the file counts below.
        f.settle();
        QCOMPARE(f.count("DAnimals"), 2);
        QCOMPARE(f.fullRationRows(f.c.r1), fullRationIntact);
        QCOMPARE(f.baseRationRows(f.c.o1), baseRationIntact);
        QCOMPARE(f.concentrateRows(f.c.k1), concentrateIntact);
        QCOMPARE(f.count("DSrvn"), 4);
        // The same list as for an untouched category: two NSrAll rows and one row in each other
        // table.
        QCOMPARE(f.normRows(f.c.a1), (QList<int>{1, 1, 2, 1, 1, 1}));
        QCOMPARE(f.fileCount(f.c.r1, RationKind::Full), 3);
        QCOMPARE(f.fileCount(f.c.o1, RationKind::Base), 3);
        QCOMPARE(f.fileCount(f.c.k1, RationKind::Concentrate), 3);
    }
};

QTEST_MAIN(TestCascade)
#include "test_cascade.moc"
