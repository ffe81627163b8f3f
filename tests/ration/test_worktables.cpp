// The working tables of the ration editor exist in a new database with the
// declared fields, keys and orders, and an older TDOK upgraded at start-up
// opens with the same declaration.

#include <QTest>

#include "core/DmFixture.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "ration/RationWorkTables.h"

class TestWorkTables : public QObject {
    Q_OBJECT
private slots:
    void everyTableOpensWithItsDeclaration_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("someField");
        QTest::newRow("ingredients") << "TDRcsrvn.DB"
                                     << "RCSRVN_ORDER"
                                     << "RCSRVN_FMAX";
        QTest::newRow("indicators") << "TDRcpkzt.DB"
                                    << "RCPKZT_ORDERID"
                                    << "RCPKZT_YESPLUS";
        QTest::newRow("limit terms") << "TDRADPND.db"
                                     << "RADPND_ORDER"
                                     << "RADPND_MKOEF";
        QTest::newRow("editor terms") << "TDRDpnd.DB"
                                      << "LDPND_ORDER"
                                      << "LDPND_SKOEF";
        QTest::newRow("parameters") << "TDRParam.DB"
                                    << "DPARAM_REORDER"
                                    << "DPARAM_NEED";
        QTest::newRow("dry matter") << "TDRESTR.db"
                                    << "RESTR_CODE"
                                    << "RESTR_FMAX";
        QTest::newRow("components") << "TDROsKn.DB"
                                    << ""
                                    << "ROSNKNC_KOMPCODE";
        QTest::newRow("split") << "TDOK.db"
                               << "OK_ORDER"
                               << "OK_ORDER";
    }
    void everyTableOpensWithItsDeclaration()
    {
        QFETCH(QString, name);
        QFETCH(QString, order);
        QFETCH(QString, someField);
        DmFixture f;
        db::Table t(RationWorkTableDef(name));
        t.setSession(f.dm().database());
        if (!order.isEmpty())
            t.setIndexName(order);
        t.open();
        QVERIFY(t.findField(someField));
        // Calculated fields are declared on the object but never stored.
        for (const db::FieldDef &def : RationWorkTableDef(name).fields) {
            bool stored = false;
            for (const db::ColumnInfo &c : f.session().columns(db::baseTableName(name)))
                stored = stored || c.name.compare(def.name, Qt::CaseInsensitive) == 0;
            QCOMPARE(stored, !def.calculated);
        }
        t.emptyTable();
        QCOMPARE(t.recordCount(), 0);
    }

    // One row per indicator: the indicator code is the key.
    void indicatorCodeIsUnique()
    {
        DmFixture f;
        db::Table t(RationWorkTableDef(QStringLiteral("TDRcpkzt")));
        t.setSession(f.dm().database());
        t.open();
        f.add(t, {{"RCPKZT_CODE", 7}, {"RCPKZT_ORDER", 1}});
        t.open();
        t.append();
        t.field(QStringLiteral("RCPKZT_CODE")).setValue(7);
        QVERIFY_THROWS_EXCEPTION(db::DbError, t.post());
        t.cancel();
        QCOMPARE(t.recordCount(), 1);
    }

    // A long note is kept whole although the record keeps a few characters.
    void longNoteKeptWhole()
    {
        DmFixture f;
        db::Table t(RationWorkTableDef(QStringLiteral("TDRcsrvn")));
        t.setSession(f.dm().database());
        const QString note(600, QChar(u'ж'));
        f.add(t, {{"RCSRVN_CODE", 1}, {"RCSRVN_ORDER", 1}, {"RCSRVN_NOTE", note}});
        t.open();
        t.first();
        QCOMPARE(t.field(QStringLiteral("RCSRVN_NOTE")).asString(), note);
    }

    // The start-up upgrade adds OK_ORDER as INTEGER; the declared type is the
    // same, so the upgraded table opens through the declaration.
    void upgradedSplitTableOpens()
    {
        DmFixture f;
        f.session().execute(QStringLiteral("DROP TABLE TDOK"));
        f.session().execute(QStringLiteral("CREATE TABLE TDOK (OK_CODE INTEGER, OK_FULLKOL DOUBLE, "
                                           "OK_OKOL DOUBLE, OK_KKOL DOUBLE, OK_KG DOUBLE)"));
        f.session().execute(QStringLiteral("ALTER TABLE TDOK ADD OK_ORDER INTEGER"));
        f.session().schemaChanged();
        db::Table t(RationWorkTableDef(QStringLiteral("TDOK.db")));
        t.setSession(f.dm().database());
        t.open();
        QCOMPARE(t.field(QStringLiteral("OK_ORDER")).dataType(), db::FieldType::Integer);
    }

    void unknownNameThrows()
    {
        QVERIFY_THROWS_EXCEPTION(db::DbError, RationWorkTableDef(QStringLiteral("TDNothing")));
    }
};

QTEST_GUILESS_MAIN(TestWorkTables)
#include "test_worktables.moc"
