/*
 * Checks that the declared table schema, the database file made from it and the data module's
 * table objects agree with one another. A hand-written list of stored layouts is the reference: it
 * is compared with the declarations and then with the columns of a freshly created database. The
 * first slot builds that database in a temporary directory and binds one data module to it, and
 * all later slots share both. QtTest runs slots in the order they are declared, which matters
 * here: the checks that tables are empty come before the slots that append rows.
 */
#include <QTemporaryDir>
#include <QTest>

#include "core/DMSchema.h"
#include "core/DMu.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"

using namespace db;

namespace {

// Every stored table's fields in their order, with type and size, as the
// database layout fixes them (a memo keeps its declared size 4, a string
// without a stated size has 20). Calculated fields are not stored and not
// listed.
struct LayoutField {
    // Compared exactly, letter case and spaces included, so the space inside "PKZT_CODE ID"
    // belongs to the name.
    const char *name;
    // Compared through its integer value, so a failure message shows a number instead of the
    // type's name.
    FieldType type;
    // Stays 0 for everything but strings and memos. The comparison puts 0 in place of the declared
    // size of the other types, so a nonzero size here on, say, a Float would fail.
    int size;
};
// One table with its stored fields. The position in the list is part of the expectation, because
// both the declarations and the real columns are compared in sequence.
struct StoredLayout {
    const char *table;
    QList<LayoutField> fields;
};
using T = FieldType;
// Hands out a reference to one list that lives until the program ends, so callers may keep
// pointers to its elements, as the field comparison does. Adding a stored table means adding an
// entry here as well as in the declarations, since the two counts are compared.
const QList<StoredLayout> &storedLayouts()
{
    // Built on the first call and reused by every later one. The order of the tables does not
    // matter, because they are looked up by name; the order of the fields inside a table does.
    static const QList<StoredLayout> layouts{
        {"DPkzt",
         {{"PKZT_CODE ID", T::AutoInc, 0},
          {"PKZT_ORDER", T::Integer, 0},
          {"PKZT_NAME", T::String, 50},
          {"PKZT_OZN", T::String, 10},
          {"PKZT_DIM", T::SmallInt, 0},
          {"PKZT_DDIM", T::SmallInt, 0},
          {"PKZT_PREC", T::SmallInt, 0},
          {"PKZT_ZERO", T::Boolean, 0},
          {"PKZT_ME", T::Boolean, 0},
          {"PKZT_TOWARD", T::Integer, 0}}},
        {"DPDPND",
         {{"PDPND_KEY", T::AutoInc, 0},
          {"PDPND_ORDER", T::Integer, 0},
          {"PDPND_DCODE", T::Integer, 0},
          {"PDPND_OCODE", T::Integer, 0},
          {"PDPND_DDIM", T::SmallInt, 0},
          {"PDPND_ODIM", T::SmallInt, 0},
          {"PDPND_KOEF", T::Float, 0}}},
        {"DPARAM",
         {{"PARAM_CODE", T::AutoInc, 0},
          {"PARAM_ORDER", T::Integer, 0},
          {"PARAM_NAME", T::String, 70},
          {"PARAM_OZN", T::String, 6},
          {"PARAM_DIM", T::Integer, 0}}},
        {"DPARDIM", {{"PARDIM_CODE", T::AutoInc, 0}, {"PARDIM_NAME", T::String, 20}}},
        {"DSrvn",
         {{"SRVN_CODE", T::AutoInc, 0},
          {"SRVN_ORDER", T::Integer, 0},
          {"SRVN_NAME", T::String, 255},
          {"SRVN_CENA", T::Float, 0},
          {"SRVN_WEIGHT", T::Float, 0},
          {"SRVN_PREC", T::SmallInt, 0},
          {"SRVN_PRINT", T::Boolean, 0},
          {"SRVN_VID", T::SmallInt, 0},
          {"SRVN_OWNER", T::Integer, 0},
          {"SRVN_SRVN", T::Boolean, 0},
          {"SRVN_ME", T::Boolean, 0},
          {"SRVN_OKCODE", T::Integer, 0},
          {"SRVN_EACH", T::SmallInt, 0},
          {"SRVN_KPREC", T::SmallInt, 0},
          {"SRVN_SUOBM", T::Float, 0},
          {"SRVN_SUKNC", T::Float, 0},
          {"SRVN_EDIT", T::Memo, 4},
          {"SRVN_READ", T::Memo, 4}}},
        {"DHrSt",
         {{"HRST_KEY", T::AutoInc, 0},
          {"HRST_ORDER", T::Integer, 0},
          {"HRST_SRVN", T::Integer, 0},
          {"HRST_PKZT", T::Integer, 0},
          {"HRST_STOIN", T::Float, 0},
          {"HRST_DIM", T::SmallInt, 0},
          {"HRST_PREC", T::SmallInt, 0}}},
        {"DSDPND",
         {{"SDPND_KEY", T::AutoInc, 0},
          {"SDPND_SCODE", T::Integer, 0},
          {"SDPND_ORDER", T::Integer, 0},
          {"SDPND_DCODE", T::Integer, 0},
          {"SDPND_OCODE", T::Integer, 0},
          {"SDPND_DDIM", T::SmallInt, 0},
          {"SDPND_ODIM", T::SmallInt, 0},
          {"SDPND_KOEF", T::Float, 0}}},
        {"DCENI",
         {{"CENI_KEY", T::AutoInc, 0},
          {"CENI_SCODE", T::Integer, 0},
          {"CENI_DATE", T::Date, 0},
          {"CENI_CENA", T::Float, 0}}},
        {"DAnimals",
         {{"ANIMAL_CODE", T::AutoInc, 0},
          {"ANIMAL_NAME", T::String, 70},
          {"ANIMAL_OWNER", T::Integer, 0},
          {"ANIMAL_ANML", T::Boolean, 0},
          {"ANIMAL_ORDER", T::Integer, 0}}},
        {"DSNote",
         {{"SNOTE_CODE", T::Integer, 0}, {"SNOTE_EDIT", T::Memo, 4}, {"SNOTE_READ", T::Memo, 4}}},
        {"DNPkAll",
         {{"NPKALL_KEY", T::AutoInc, 0},
          {"NPKALL_ACODE", T::Integer, 0},
          {"NPKALL_ORDER", T::Integer, 0},
          {"NPKALL_PCODE", T::Integer, 0},
          {"NPKALL_DIM", T::SmallInt, 0},
          {"NPKALL_PREC", T::SmallInt, 0},
          {"NPKALL_MINUS", T::Float, 0},
          {"NPKALL_PLUS", T::Float, 0},
          {"NPKALL_TOWARD", T::Integer, 0},
          {"NPKALL_KMIN", T::Float, 0},
          {"NPKALL_KMAX", T::Float, 0},
          {"NPKALL_OSN", T::Boolean, 0},
          {"NPKALL_KNC", T::Boolean, 0},
          {"NPKALL_FULL", T::Boolean, 0}}},
        {"DNDPND",
         {{"NDPND_KEY", T::AutoInc, 0},
          {"NDPND_NCODE", T::Integer, 0},
          {"NDPND_ACODE", T::Integer, 0},
          {"NDPND_ORDER", T::Integer, 0},
          {"NDPND_DCODE", T::Integer, 0},
          {"NDPND_OCODE", T::Integer, 0},
          {"NDPND_DDIM", T::SmallInt, 0},
          {"NDPND_ODIM", T::SmallInt, 0},
          {"NDPND_MINMAX", T::Boolean, 0},
          {"NDPND_MKOEF", T::Memo, 4}}},
        {"DNSrAll",
         {{"NSRALL_KEY", T::AutoInc, 0},
          {"NSRALL_ORDER", T::Integer, 0},
          {"NSRALL_ACODE", T::Integer, 0},
          {"NSRALL_SCODE", T::Integer, 0},
          {"NSRALL_MINSU", T::Float, 0},
          {"NSRALL_MAXSU", T::Float, 0},
          {"NSRALL_MIN", T::Float, 0},
          {"NSRALL_MAX", T::Float, 0},
          {"NSRALL_KMIN", T::Float, 0},
          {"NSRALL_KMAX", T::Float, 0},
          {"NSRALL_FMIN", T::Memo, 4},
          {"NSRALL_FMAX", T::Memo, 4}}},
        {"DNORMZBL",
         {{"NORMZBL_KEY", T::AutoInc, 0},
          {"NORMZBL_ACODE", T::Integer, 0},
          {"NORMZBL_SCODE", T::Integer, 0},
          {"NORMZBL_NOTE", T::Memo, 4}}},
        {"DNPARAM",
         {{"NPARAM_KEY", T::AutoInc, 0},
          {"NPARAM_ORDER", T::Integer, 0},
          {"NPARAM_ACODE", T::Integer, 0},
          {"NPARAM_PCODE", T::Integer, 0},
          {"NPARAM_STOIN", T::Float, 0}}},
        {"DNSumAll",
         {{"NSUMALL_KEY", T::AutoInc, 0},
          {"NSUMALL_ACODE", T::Integer, 0},
          {"NSUMALL_MINSUW", T::Float, 0},
          {"NSUMALL_MAXSUW", T::Float, 0},
          {"NSUMALL_VIDCODE", T::SmallInt, 0},
          {"NSUMALL_FMIN", T::Memo, 4},
          {"NSUMALL_FMAX", T::Memo, 4}}},
        {"DRPALL",
         {{"RPALL_KEY", T::AutoInc, 0},
          {"RPALL_RCODE", T::Integer, 0},
          {"RPALL_ACODE", T::Integer, 0},
          {"RPALL_PCODE", T::Integer, 0},
          {"RPALL_ORDER", T::Integer, 0},
          {"RPALL_STOIN", T::Float, 0},
          {"RPALL_DIM", T::SmallInt, 0},
          {"RPALL_PREC", T::SmallInt, 0},
          {"RPALL_PRINT", T::Boolean, 0},
          {"RPALL_MINUS", T::Float, 0},
          {"RPALL_PLUS", T::Float, 0},
          {"RPALL_BALMIN", T::Boolean, 0},
          {"RPALL_BALMAX", T::Boolean, 0},
          {"RPALL_TOWARD", T::Integer, 0},
          {"RPALL_YESMINUS", T::Boolean, 0},
          {"RPALL_YESPLUS", T::Boolean, 0}}},
        {"DRDpnd",
         {{"RDPND_KEY", T::AutoInc, 0},
          {"RDPND_RCODE", T::Integer, 0},
          {"RDPND_ALRCODE", T::Integer, 0},
          {"RDPND_ACODE", T::Integer, 0},
          {"RDPND_DCODE", T::Integer, 0},
          {"RDPND_DDIM", T::SmallInt, 0},
          {"RDPND_ORDER", T::Integer, 0},
          {"RDPND_OCODE", T::Integer, 0},
          {"RDPND_ODIM", T::SmallInt, 0},
          {"RDPND_MINMAX", T::Boolean, 0},
          {"RDPND_MKOEF", T::Memo, 4},
          {"RDPND_STOIN", T::Float, 0}}},
        {"DRSAll",
         {{"RSALL_KEY", T::AutoInc, 0},
          {"RSALL_RCODE", T::Integer, 0},
          {"RSALL_ACODE", T::Integer, 0},
          {"RSALL_SCODE", T::Integer, 0},
          {"RSALL_ORDER", T::Integer, 0},
          {"RSALL_KOLICH", T::Float, 0},
          {"RSALL_CENA", T::Float, 0},
          {"RSALL_MIN", T::Float, 0},
          {"RSALL_MAX", T::Float, 0},
          {"RSALL_FIXED", T::SmallInt, 0},
          {"RSALL_MINSU", T::Float, 0},
          {"RSALL_MAXSU", T::Float, 0},
          {"RSALL_BALMIN", T::Boolean, 0},
          {"RSALL_BALMAX", T::Boolean, 0},
          {"RSALL_SUOBM", T::Float, 0},
          {"RSALL_SUKNC", T::Float, 0},
          {"RSALL_FMIN", T::Memo, 4},
          {"RSALL_FMAX", T::Memo, 4}}},
        {"DROKAll",
         {{"ROKALL_KEY", T::AutoInc, 0},
          {"ROKALL_ACODE", T::Integer, 0},
          {"ROKALL_RCODE", T::Integer, 0},
          {"ROKALL_SCODE", T::Integer, 0},
          {"ROKALL_OKCODE", T::Integer, 0},
          {"ROKALL_KOMPCODE", T::Integer, 0},
          {"ROKALL_KOLICH", T::Float, 0}}},
        {"DRSumAll",
         {{"RSUMALL_KEY", T::AutoInc, 0},
          {"RSUMALL_RCODE", T::Integer, 0},
          {"RSUMALL_ACODE", T::Integer, 0},
          {"RSUMALL_VIDCODE", T::SmallInt, 0},
          {"RSUMALL_MINSUW", T::Float, 0},
          {"RSUMALL_MAXSUW", T::Float, 0},
          {"RSUMALL_BMIN", T::Boolean, 0},
          {"RSUMALL_BMAX", T::Boolean, 0},
          {"RSUMALL_FMIN", T::Memo, 4},
          {"RSUMALL_FMAX", T::Memo, 4}}},
        {"DRPARAM",
         {{"RPARAM_KEY", T::AutoInc, 0},
          {"RPARAM_RCODE", T::Integer, 0},
          {"RPARAM_ACODE", T::Integer, 0},
          {"RPARAM_PCODE", T::Integer, 0},
          {"RPARAM_ORDER", T::Integer, 0},
          {"RPARAM_STOIN", T::Float, 0}}},
        {"DKPALL",
         {{"KPALL_KEY", T::AutoInc, 0},
          {"KPALL_RCODE", T::Integer, 0},
          {"KPALL_ACODE", T::Integer, 0},
          {"KPALL_PCODE", T::Integer, 0},
          {"KPALL_ORDER", T::Integer, 0},
          {"KPALL_STOIN", T::Float, 0},
          {"KPALL_DIM", T::SmallInt, 0},
          {"KPALL_PREC", T::SmallInt, 0},
          {"KPALL_PRINT", T::Boolean, 0},
          {"KPALL_BALMIN", T::Boolean, 0},
          {"KPALL_BALMAX", T::Boolean, 0},
          {"KPALL_KMIN", T::Float, 0},
          {"KPALL_KMAX", T::Float, 0}}},
        {"DKSAll",
         {{"KSALL_KEY", T::AutoInc, 0},
          {"KSALL_RCODE", T::Integer, 0},
          {"KSALL_ACODE", T::Integer, 0},
          {"KSALL_SCODE", T::Integer, 0},
          {"KSALL_ORDER", T::Integer, 0},
          {"KSALL_KOLICH", T::Float, 0},
          {"KSALL_CENA", T::Float, 0},
          {"KSALL_MIN", T::Float, 0},
          {"KSALL_MAX", T::Float, 0},
          {"KSALL_FIXED", T::SmallInt, 0},
          {"KSALL_BALMIN", T::Boolean, 0},
          {"KSALL_BALMAX", T::Boolean, 0}}},
        {"DAllrcp",
         {{"ALLRCP_CODE", T::AutoInc, 0},
          {"ALLRCP_ANMCODE", T::Integer, 0},
          {"ALLRCP_NAME", T::String, 20},
          {"ALLRCP_DATE", T::Date, 0}}},
        {"DAllOsn",
         {{"ALLOSN_CODE", T::AutoInc, 0},
          {"ALLOSN_ANMCODE", T::Integer, 0},
          {"ALLOSN_NAME", T::String, 20},
          {"ALLOSN_DATE", T::Date, 0},
          {"ALLOSN_SRVN", T::Integer, 0}}},
        {"DAllKnc",
         {{"ALLKNC_CODE", T::AutoInc, 0},
          {"ALLKNC_ANMCODE", T::Integer, 0},
          {"ALLKNC_NAME", T::String, 20},
          {"ALLKNC_DATE", T::Date, 0},
          {"ALLKNC_SRVN", T::Integer, 0}}},
        {"DOPALL",
         {{"OPALL_KEY", T::AutoInc, 0},
          {"OPALL_RCODE", T::Integer, 0},
          {"OPALL_ACODE", T::Integer, 0},
          {"OPALL_PCODE", T::Integer, 0},
          {"OPALL_ORDER", T::Integer, 0},
          {"OPALL_STOIN", T::Float, 0},
          {"OPALL_DIM", T::SmallInt, 0},
          {"OPALL_PREC", T::SmallInt, 0},
          {"OPALL_PRINT", T::Boolean, 0},
          {"OPALL_MINUS", T::Float, 0},
          {"OPALL_PLUS", T::Float, 0},
          {"OPALL_BALMIN", T::Boolean, 0},
          {"OPALL_BALMAX", T::Boolean, 0},
          {"OPALL_TOWARD", T::Integer, 0},
          {"OPALL_YESMINUS", T::Boolean, 0},
          {"OPALL_YESPLUS", T::Boolean, 0}}},
        {"DODpnd",
         {{"ODPND_KEY", T::AutoInc, 0},
          {"ODPND_RCODE", T::Integer, 0},
          {"ODPND_ALRCODE", T::Integer, 0},
          {"ODPND_ACODE", T::Integer, 0},
          {"ODPND_DCODE", T::Integer, 0},
          {"ODPND_DDIM", T::SmallInt, 0},
          {"ODPND_ORDER", T::Integer, 0},
          {"ODPND_OCODE", T::Integer, 0},
          {"ODPND_ODIM", T::SmallInt, 0},
          {"ODPND_MINMAX", T::Boolean, 0},
          {"ODPND_MKOEF", T::Memo, 4},
          {"ODPND_STOIN", T::Float, 0}}},
        {"DOSAll",
         {{"OSALL_KEY", T::AutoInc, 0},
          {"OSALL_RCODE", T::Integer, 0},
          {"OSALL_ACODE", T::Integer, 0},
          {"OSALL_SCODE", T::Integer, 0},
          {"OSALL_ORDER", T::Integer, 0},
          {"OSALL_KOLICH", T::Float, 0},
          {"OSALL_CENA", T::Float, 0},
          {"OSALL_MIN", T::Float, 0},
          {"OSALL_MAX", T::Float, 0},
          {"OSALL_FIXED", T::SmallInt, 0},
          {"OSALL_MINSU", T::Float, 0},
          {"OSALL_MAXSU", T::Float, 0},
          {"OSALL_BALMIN", T::Boolean, 0},
          {"OSALL_BALMAX", T::Boolean, 0},
          {"OSALL_FMIN", T::Memo, 4},
          {"OSALL_FMAX", T::Memo, 4}}},
        {"DOSumAll",
         {{"OSUMALL_KEY", T::AutoInc, 0},
          {"OSUMALL_RCODE", T::Integer, 0},
          {"OSUMALL_ACODE", T::Integer, 0},
          {"OSUMALL_VIDCODE", T::SmallInt, 0},
          {"OSUMALL_MINSUW", T::Float, 0},
          {"OSUMALL_MAXSUW", T::Float, 0},
          {"OSUMALL_BMIN", T::Boolean, 0},
          {"OSUMALL_BMAX", T::Boolean, 0},
          {"OSUMALL_FMIN", T::Memo, 4},
          {"OSUMALL_FMAX", T::Memo, 4}}},
        {"DOPARAM",
         {{"OPARAM_KEY", T::AutoInc, 0},
          {"OPARAM_RCODE", T::Integer, 0},
          {"OPARAM_ACODE", T::Integer, 0},
          {"OPARAM_PCODE", T::Integer, 0},
          {"OPARAM_ORDER", T::Integer, 0},
          {"OPARAM_STOIN", T::Float, 0}}},

    };
    return layouts;
}

} // namespace

// The slots are not independent. They work on one database and one set of table objects, so a slot
// that opens a table or sets a filter has to put it back, and rows appended by one slot are seen
// by those after it.
class TestDM : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after the directory and therefore destroyed before it, should the cleanup slot not
    // have released it already.
    std::shared_ptr<Session> m_session;
    // Sole owner of the data module. The global DM receives the plain pointer and takes no
    // ownership.
    std::unique_ptr<TDM> m_dm;

private Q_SLOTS:
    // QtTest calls this once before the first test, and a failure here keeps the tests from
    // running. The steps depend on one another: declare the working table, create the file, open
    // the session, then bind the data module to it.
    void initTestCase()
    {
        // QTemporaryDir reports a failed creation through isValid() and does not throw, so the
        // check has to come before its path is used.
        QVERIFY(m_dir.isValid());
        // A subsystem's working table, declared the way subsystems do it.
        TableDef work;
        // The name matters to the later check: TDTest must be found in the new database, yet must
        // not be counted among the 32 stored tables.
        work.name = QStringLiteral("TDTest");
        work.fields = {integerField(QStringLiteral("TEST_CODE")),
                       floatField(QStringLiteral("TEST_KOL"))};
        // Names one of the two fields just listed, TEST_CODE, as the key.
        work.primaryKey = QStringLiteral("TEST_CODE");
        // Has to come before CreateDatabase, which makes its tables from what is declared at that
        // moment. Declared later, TDTest would be missing from the file.
        Schema::global().declare(work);
        const QString file = m_dir.filePath(QStringLiteral("deved.sqlite"));
        CreateDatabase(file);
        // A second creation at the same path must throw instead of replacing the existing
        // database. The session opened next, and every test after it, uses the file left by the
        // first call.
        QVERIFY_THROWS_EXCEPTION(DbError, CreateDatabase(file));
        m_session = Session::open(file);
        m_dm = std::make_unique<TDM>();
        // Code that reaches the data module through the global needs this pointer. It is set
        // before the database is bound, so it already holds during setDatabase.
        DM = m_dm.get();
        m_dm->setDatabase(m_session);
    }

    // Releases things in the reverse order of their creation: the data module with its tables
    // first, then the session those tables work on.
    void cleanupTestCase()
    {
        m_dm.reset();
        // Clears the current session before this class gives up its own reference, so the reset
        // below is not left with that registration still in place.
        Session::setCurrent(nullptr);
        m_session.reset();
    }

    // Looks from the declarations towards the file: each declared name must exist as a table.
    // Extra tables do not fail this slot, and TDTest is one of them.
    void newDatabaseHoldsEveryDeclaredTable()
    {
        // The working table from the first slot is already declared here, so the count of 32 also
        // shows that StoredTableDefs leaves such tables out.
        QCOMPARE(StoredTableDefs().size(), 32);
        const QStringList tables = m_session->tableNames();
        // The table name is passed as the failure message, so a missing table is identified at
        // once.
        for (const TableDef &t : StoredTableDefs())
            QVERIFY2(tables.contains(t.name), qPrintable(t.name));
        QVERIFY(tables.contains(QStringLiteral("TDTest")));
        // The single word "ok" is SQLite's answer when its integrity check finds nothing to
        // report.
        QCOMPARE(m_session->integrityCheck(), QStringLiteral("ok"));
    }

    // Opens each table object once against the empty database, which brings out an object whose
    // fields or index do not match its table. It must stay ahead of the slots that append rows, or
    // the emptiness check would fail.
    void everyTableObjectOpensOnTheNewDatabase()
    {
        // One table object for each of the 32 stored tables. The cast gives both sides of QCOMPARE
        // the same type.
        QCOMPARE(int(m_dm->tables().size()), 32);
        for (Table *t : m_dm->tables()) {
            // Binding the database must not open anything by itself; opening is left to the
            // caller.
            QVERIFY(!t->active());
            t->open();
            QVERIFY(t->isEmpty());
            // Closed again because later slots share these objects and call open() on them
            // themselves.
            t->close();
        }
        // The lookup must cope with a name that carries the ".DB" extension and, on the next line,
        // with one written all in lower case. The addresses are compared, so it has to return the
        // member itself and not a copy.
        QCOMPARE(m_dm->tableByName(QStringLiteral("DSrvn.DB")), &m_dm->SrvnTable);
        QCOMPARE(m_dm->tableByName(QStringLiteral("dpkzt")), &m_dm->PokazTable);
        // The object's name is that of the C++ member, not of the stored table, which is DSrvn.
        QCOMPARE(m_dm->SrvnTable.objectName(), QStringLiteral("SrvnTable"));
    }

    // Supplies one data row per layout, so each table passes or fails under its own name and one
    // mismatch does not hide the others.
    void everyStoredTableHasItsFieldsInOrder_data()
    {
        QTest::addColumn<QString>("table");
        for (const StoredLayout &l : storedLayouts())
            QTest::newRow(l.table) << QString::fromLatin1(l.table);
    }
    // Works in two stages. The declaration is compared with the layout first, then the real
    // columns with the same layout, so a failure shows whether the declaration or the created
    // table is out of step.
    void everyStoredTableHasItsFieldsInOrder()
    {
        QFETCH(QString, table);
        // Points into the static list, which outlives this slot.
        const StoredLayout *layout = nullptr;
        for (const StoredLayout &l : storedLayouts())
            if (table == QLatin1String(l.table))
                layout = &l;
        // Stops before the pointer is used if the name matched no layout.
        QVERIFY(layout);
        // Both lists hold one text per field, so a single comparison covers name, type, size and
        // order. PKZT_NAME becomes its name, its type number and 50, separated by spaces.
        QStringList expected, declared;
        for (const LayoutField &f : layout->fields)
            expected << QStringLiteral("%1 %2 %3")
                            .arg(QLatin1String(f.name))
                            .arg(int(f.type))
                            .arg(f.size);
        // Calculated fields are skipped because the layouts describe stored columns. Sizes count
        // for strings and memos; for other types 0 is written, so a size declared on a number or
        // date is ignored here.
        for (const FieldDef &f : StoredTableDef(table).fields)
            if (!f.calculated)
                declared << QStringLiteral("%1 %2 %3")
                                .arg(f.name)
                                .arg(int(f.type))
                                .arg(f.type == FieldType::String || f.type == FieldType::Memo
                                         ? f.size
                                         : 0);
        // For two string lists QCOMPARE reports the first index that differs, which points
        // straight at the misplaced or altered field.
        QCOMPARE(declared, expected);
        // The database made from the declarations holds the same columns.
        QStringList columns;
        // Names are read back from the open database and not from the declarations, so this sees
        // what CreateDatabase really produced.
        for (const db::ColumnInfo &c : m_session->columns(table))
            columns << c.name;
        QStringList names;
        for (const LayoutField &f : layout->fields)
            names << QLatin1String(f.name);
        // A calculated field that had been created as a column would show up here as a surplus
        // name. Types and sizes are not compared at this stage.
        QCOMPARE(columns, names);
    }
    // Closes a gap in the field comparison, which runs over the layouts alone: a table that was
    // declared but not listed there would otherwise go unnoticed.
    void everyStoredTableIsInTheLayouts()
    {
        QCOMPARE(storedLayouts().size(), StoredTableDefs().size());
    }

    // Single fields picked from the layouts and looked up by name. Each row gives table, field,
    // type number and size.
    void fieldLayouts_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        // The field name contains a space, so this row also shows that lookup takes such a name as
        // it stands.
        QTest::newRow("indicator code") << "DPkzt"
                                        << "PKZT_CODE ID" << int(FieldType::AutoInc) << 0;
        QTest::newRow("indicator name") << "DPkzt"
                                        << "PKZT_NAME" << int(FieldType::String) << 50;
        QTest::newRow("designation") << "DPkzt"
                                     << "PKZT_OZN" << int(FieldType::String) << 10;
        QTest::newRow("parameter name") << "DPARAM"
                                        << "PARAM_NAME" << int(FieldType::String) << 70;
        QTest::newRow("parameter designation") << "DPARAM"
                                               << "PARAM_OZN" << int(FieldType::String) << 6;
        QTest::newRow("unit name") << "DPARDIM"
                                   << "PARDIM_NAME" << int(FieldType::String) << 20;
        QTest::newRow("ingredient name") << "DSrvn"
                                         << "SRVN_NAME" << int(FieldType::String) << 255;
        // A memo keeps its declared size of 4; that number is no limit taken from the text it
        // holds.
        QTest::newRow("ingredient note") << "DSrvn"
                                         << "SRVN_EDIT" << int(FieldType::Memo) << 4;
        QTest::newRow("ingredient kind") << "DSrvn"
                                         << "SRVN_VID" << int(FieldType::SmallInt) << 0;
        QTest::newRow("animal name") << "DAnimals"
                                     << "ANIMAL_NAME" << int(FieldType::String) << 70;
        QTest::newRow("price date") << "DCENI"
                                    << "CENI_DATE" << int(FieldType::Date) << 0;
        // This code is a plain integer, unlike the auto-increment codes of DPkzt or DSrvn, so a
        // row in DSNote has to be given its code.
        QTest::newRow("note code") << "DSNote"
                                   << "SNOTE_CODE" << int(FieldType::Integer) << 0;
        QTest::newRow("norm formula") << "DNDPND"
                                      << "NDPND_MKOEF" << int(FieldType::Memo) << 4;
        QTest::newRow("ration name") << "DAllrcp"
                                     << "ALLRCP_NAME" << int(FieldType::String) << 20;
        QTest::newRow("base ration link") << "DAllOsn"
                                          << "ALLOSN_SRVN" << int(FieldType::Integer) << 0;
        QTest::newRow("unused link") << "DODpnd"
                                     << "ODPND_ALRCODE" << int(FieldType::Integer) << 0;
        QTest::newRow("concentrate limit") << "DKPALL"
                                           << "KPALL_KMAX" << int(FieldType::Float) << 0;
    }

    // Stricter about size than the whole-table comparison: the declared size is taken as it is, so
    // a date or number must really be declared with size 0.
    void fieldLayouts()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(int, type);
        QFETCH(int, size);
        // The pointer is used after this statement has ended, so it relies on the definition
        // behind StoredTableDef outliving the call.
        const FieldDef *f = StoredTableDef(table).field(field);
        // An unknown field gives a null pointer and ends the test here, before it is dereferenced.
        QVERIFY(f);
        QCOMPARE(int(f->type), type);
        QCOMPARE(f->size, size);
    }

    // Checks settings of the table objects that the stored layout does not show: index, read-only
    // state, calculated fields and display format. The two slots after this one rely on several of
    // them.
    void dataModuleDeclarations()
    {
        // This index on PKZT_ORDER is what makes the indicators come out in catalogue order
        // further down.
        QCOMPARE(m_dm->PokazTable.indexName(), QStringLiteral("ORDER_INDEX"));
        QCOMPARE(m_dm->PokazTable.indexFieldNames(), QStringLiteral("PKZT_ORDER"));
        // The stored column is auto-increment, but the table object presents it as a writable
        // integer. That is what lets an ingredient be saved under a code chosen by the caller.
        QCOMPARE(m_dm->SrvnTable.field(QStringLiteral("SRVN_CODE")).dataType(), FieldType::Integer);
        QVERIFY(!m_dm->SrvnTable.field(QStringLiteral("SRVN_CODE")).isReadOnly());
        // A calculated field exists on the table object alone and has no column in DPARAM.
        QVERIFY(m_dm->ParamTable.field(QStringLiteral("PARAM_CalcDIM")).isCalculated());
        // Two decimals are written out in full under this format, so 12.5 is displayed as 12.50.
        QCOMPARE(m_dm->SrvnTable.field(QStringLiteral("SRVN_CENA")).def().displayFormat,
                 QStringLiteral("#.00"));
        // The older DSNote table keeps no key of its own.
        QCOMPARE(StoredTableDef(QStringLiteral("DSNote.db")).fields.first().type,
                 FieldType::Integer);
    }

    // Rows are entered in one order and must be read in another, which shows that the index
    // decides and not the order of entry.
    void indicatorsReadInCatalogueOrder()
    {
        Table &p = m_dm->PokazTable;
        p.open();
        const QStringList names{QStringLiteral("СУХО ВЕЩЕСТВО"), QStringLiteral("ВЛАГА"),
                                QStringLiteral("ПРОТЕИН")};
        // Paired by position with the names above: the first row entered gets place 2, the second
        // place 1 and the third place 3.
        const QList<int> orders{2, 1, 3};
        for (int i = 0; i < names.size(); ++i) {
            p.append();
            p.field(QStringLiteral("PKZT_NAME")).setAsString(names[i]);
            p.field(QStringLiteral("PKZT_ORDER")).setAsInteger(orders[i]);
            p.post();
            // The assigned key can be read right after post(), with the new row still current.
            // Codes 1, 2 and 3 are expected because no earlier slot has put a row into DPkzt.
            QCOMPARE(p.field(QStringLiteral("PKZT_CODE ID")).asInteger(), i + 1);
        }
        QStringList read;
        for (p.first(); !p.eof(); p.next())
            read << p.field(QStringLiteral("PKZT_NAME")).asString();
        // Places 1, 2 and 3 belong to the second, first and third row entered.
        QCOMPARE(read, (QStringList{"ВЛАГА", "СУХО ВЕЩЕСТВО", "ПРОТЕИН"}));
        // The filter must accept a field name with a space in it and a quoted number for an
        // integer field. Code 3 is the last row entered, so one record remains.
        p.setFilter(QStringLiteral("PKZT_CODE ID='3'"));
        p.setFiltered(true);
        QCOMPARE(p.recordCount(), 1);
        // Filter and filtered state are put back because the table object is shared with the other
        // slots.
        p.setFiltered(false);
        p.setFilter(QString());
        p.close();
    }

    // Covers both ways a new ingredient gets its code: left out and assigned by the database, or
    // set by the caller before post().
    void ingredientCodeMayBeGivenOrAssigned()
    {
        Table &s = m_dm->SrvnTable;
        s.open();
        s.append();
        s.field(QStringLiteral("SRVN_NAME")).setAsString(QStringLiteral("Царевица"));
        s.post();
        // DSrvn was still empty, so the first assigned code is 1.
        QCOMPARE(s.field(QStringLiteral("SRVN_CODE")).asInteger(), 1);
        s.append();
        // Leaves a gap after 1 on purpose, to show from where the numbering goes on.
        s.field(QStringLiteral("SRVN_CODE")).setAsInteger(40);
        s.field(QStringLiteral("SRVN_NAME")).setAsString(QStringLiteral("Ечемик"));
        s.field(QStringLiteral("SRVN_CENA")).setAsFloat(12.5);
        s.post();
        QCOMPARE(s.field(QStringLiteral("SRVN_CENA")).displayText(), QStringLiteral("12.50"));
        // Posted with no field set at all. The row is accepted and takes the code after the
        // highest one in use: 40 is followed by 41, not by 2.
        s.append();
        s.post();
        QCOMPARE(s.field(QStringLiteral("SRVN_CODE")).asInteger(), 41);
        // A price that was not entered stays null and must not turn into 0, since the two are
        // different answers.
        QVERIFY(s.field(QStringLiteral("SRVN_CENA")).isNull());
        s.close();
    }
};

// Generates the main() that runs the slots of this class. The include below is needed because a
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestDM)
#include "test_dm.moc"
