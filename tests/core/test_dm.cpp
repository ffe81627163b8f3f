#include <QTemporaryDir>
#include <QTest>

#include "core/DMSchema.h"
#include "core/DMu.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"

using namespace db;

class TestDM : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<Session> m_session;
    std::unique_ptr<TDM> m_dm;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A subsystem's working table, declared the way subsystems do it.
        TableDef work;
        work.name = QStringLiteral("TDTest");
        work.fields = {integerField(QStringLiteral("TEST_CODE")),
                       floatField(QStringLiteral("TEST_KOL"))};
        work.primaryKey = QStringLiteral("TEST_CODE");
        Schema::global().declare(work);
        const QString file = m_dir.filePath(QStringLiteral("deved.sqlite"));
        CreateDatabase(file);
        QVERIFY_THROWS_EXCEPTION(DbError, CreateDatabase(file));
        m_session = Session::open(file);
        m_dm = std::make_unique<TDM>();
        DM = m_dm.get();
        m_dm->setDatabase(m_session);
    }

    void cleanupTestCase()
    {
        m_dm.reset();
        Session::setCurrent(nullptr);
        m_session.reset();
    }

    void newDatabaseHoldsEveryDeclaredTable()
    {
        QCOMPARE(StoredTableDefs().size(), 32);
        const QStringList tables = m_session->tableNames();
        for (const TableDef &t : StoredTableDefs())
            QVERIFY2(tables.contains(t.name), qPrintable(t.name));
        QVERIFY(tables.contains(QStringLiteral("TDTest")));
        QCOMPARE(m_session->integrityCheck(), QStringLiteral("ok"));
    }

    void everyTableObjectOpensOnTheNewDatabase()
    {
        QCOMPARE(int(m_dm->tables().size()), 32);
        for (Table *t : m_dm->tables()) {
            QVERIFY(!t->active());
            t->open();
            QVERIFY(t->isEmpty());
            t->close();
        }
        QCOMPARE(m_dm->tableByName(QStringLiteral("DSrvn.DB")), &m_dm->SrvnTable);
        QCOMPARE(m_dm->tableByName(QStringLiteral("dpkzt")), &m_dm->PokazTable);
        QCOMPARE(m_dm->SrvnTable.objectName(), QStringLiteral("SrvnTable"));
    }

    void fieldLayouts_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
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
        QTest::newRow("ingredient note") << "DSrvn"
                                         << "SRVN_EDIT" << int(FieldType::Memo) << 4;
        QTest::newRow("ingredient kind") << "DSrvn"
                                         << "SRVN_VID" << int(FieldType::SmallInt) << 0;
        QTest::newRow("animal name") << "DAnimals"
                                     << "ANIMAL_NAME" << int(FieldType::String) << 70;
        QTest::newRow("price date") << "DCENI"
                                    << "CENI_DATE" << int(FieldType::Date) << 0;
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

    void fieldLayouts()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(int, type);
        QFETCH(int, size);
        const FieldDef *f = StoredTableDef(table).field(field);
        QVERIFY(f);
        QCOMPARE(int(f->type), type);
        QCOMPARE(f->size, size);
    }

    void dataModuleDeclarations()
    {
        QCOMPARE(m_dm->PokazTable.indexName(), QStringLiteral("ORDER_INDEX"));
        QCOMPARE(m_dm->PokazTable.indexFieldNames(), QStringLiteral("PKZT_ORDER"));
        QCOMPARE(m_dm->SrvnTable.field(QStringLiteral("SRVN_CODE")).dataType(), FieldType::Integer);
        QVERIFY(!m_dm->SrvnTable.field(QStringLiteral("SRVN_CODE")).isReadOnly());
        QVERIFY(m_dm->ParamTable.field(QStringLiteral("PARAM_CalcDIM")).isCalculated());
        QCOMPARE(m_dm->SrvnTable.field(QStringLiteral("SRVN_CENA")).def().displayFormat,
                 QStringLiteral("#.00"));
        // The older DSNote table keeps no key of its own.
        QCOMPARE(StoredTableDef(QStringLiteral("DSNote.db")).fields.first().type,
                 FieldType::Integer);
    }

    void indicatorsReadInCatalogueOrder()
    {
        Table &p = m_dm->PokazTable;
        p.open();
        const QStringList names{QStringLiteral("СУХО ВЕЩЕСТВО"), QStringLiteral("ВЛАГА"),
                                QStringLiteral("ПРОТЕИН")};
        const QList<int> orders{2, 1, 3};
        for (int i = 0; i < names.size(); ++i) {
            p.append();
            p.field(QStringLiteral("PKZT_NAME")).setAsString(names[i]);
            p.field(QStringLiteral("PKZT_ORDER")).setAsInteger(orders[i]);
            p.post();
            QCOMPARE(p.field(QStringLiteral("PKZT_CODE ID")).asInteger(), i + 1);
        }
        QStringList read;
        for (p.first(); !p.eof(); p.next())
            read << p.field(QStringLiteral("PKZT_NAME")).asString();
        QCOMPARE(read, (QStringList{"ВЛАГА", "СУХО ВЕЩЕСТВО", "ПРОТЕИН"}));
        p.setFilter(QStringLiteral("PKZT_CODE ID='3'"));
        p.setFiltered(true);
        QCOMPARE(p.recordCount(), 1);
        p.setFiltered(false);
        p.setFilter(QString());
        p.close();
    }

    void ingredientCodeMayBeGivenOrAssigned()
    {
        Table &s = m_dm->SrvnTable;
        s.open();
        s.append();
        s.field(QStringLiteral("SRVN_NAME")).setAsString(QStringLiteral("Царевица"));
        s.post();
        QCOMPARE(s.field(QStringLiteral("SRVN_CODE")).asInteger(), 1);
        s.append();
        s.field(QStringLiteral("SRVN_CODE")).setAsInteger(40);
        s.field(QStringLiteral("SRVN_NAME")).setAsString(QStringLiteral("Ечемик"));
        s.field(QStringLiteral("SRVN_CENA")).setAsFloat(12.5);
        s.post();
        QCOMPARE(s.field(QStringLiteral("SRVN_CENA")).displayText(), QStringLiteral("12.50"));
        s.append();
        s.post();
        QCOMPARE(s.field(QStringLiteral("SRVN_CODE")).asInteger(), 41);
        QVERIFY(s.field(QStringLiteral("SRVN_CENA")).isNull());
        s.close();
    }
};

QTEST_MAIN(TestDM)
#include "test_dm.moc"
