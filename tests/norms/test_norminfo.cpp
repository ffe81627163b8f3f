// The information panel of the norm editor's raw-material page, without a
// window: the components of raw materials that stand for a stored base ration
// or concentrate, the general notes, and what the panel shows for each kind.

#include <QTest>

#include "norms/NormFixture.h"

using db::Table;

namespace {

QString S(const char *s)
{
    return QString::fromLatin1(s);
}

using Components = QList<QPair<QString, double>>;

Components components(NormEditor &e)
{
    Components rows;
    Table &k = e.NOsnKncTable;
    for (k.first(); !k.eof(); k.next())
        rows << qMakePair(k.field(S("NOSNKNC_CalcNAME")).asString(),
                          k.field(S("NOSNKNC_PREPKOL")).asFloat());
    return rows;
}

} // namespace

class TestNormInfo : public QObject {
    Q_OBJECT
private slots:
    void panelOfEachRawMaterial_data();
    void panelOfEachRawMaterial();
    void catalogueTablesKeepTheirState();
};

void TestNormInfo::panelOfEachRawMaterial_data()
{
    QTest::addColumn<int>("index"); // into NormFixture::srvn
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("general");
    QTest::addColumn<QString>("info");
    QTest::addColumn<Components>("parts");
    QTest::newRow("roughage without notes")
        << 0 << QStringLiteral("Обемист фураж") << QString() << QString() << Components{};
    QTest::newRow("general note and information")
        << 1 << QStringLiteral("Обемист фураж") << QStringLiteral("обща") << QStringLiteral("инфо")
        << Components{};
    QTest::newRow("stored base ration")
        << 3 << QStringLiteral("Суровина - основна дажба") << QString()
        << QStringLiteral("от склада") << Components{{QStringLiteral("Фураж 1"), 2.5}};
    QTest::newRow("stored concentrate")
        << 4 << QStringLiteral("Суровина - концентрат") << QString() << QString()
        << Components{{QStringLiteral("Фураж 2"), 0.4}};
    QTest::newRow("base ration of 0 kg ingredients")
        << 5 << QStringLiteral("Суровина - основна дажба") << QString() << QString()
        << Components{};
}

void TestNormInfo::panelOfEachRawMaterial()
{
    QFETCH(int, index);
    QFETCH(Components, parts);
    NormFixture n;
    n.storeComposites();
    auto e = n.open(n.cow);
    // The load fills the components once and filters both tables to the
    // first raw material.
    QVERIFY(e->NOsnKncTable.filtered() && e->SNoteTable.filtered());
    QVERIFY(e->NOsnKncTable.isEmpty());
    QVERIFY(e->NrSrvnTable.locate(S("NRSRVN_CODE"), n.srvn[index]));
    const NormEditor::SrvnInfo i = e->CurrentSrvnInfo();
    QTEST(i.kind, "kind");
    QTEST(i.generalText, "general");
    QTEST(i.infoText, "info");
    QCOMPARE(components(*e), parts);
    QCOMPARE(i.components, !parts.isEmpty());
    QCOMPARE(i.generalNote, !i.generalText.isEmpty());
    QCOMPARE(i.info, !i.infoText.isEmpty());
    QCOMPARE(i.readOnlyPanel(), i.info || i.components);
    QCOMPARE(i.fromSrvnPanel(), i.readOnlyPanel() || i.generalNote);
    QCOMPARE(i.noteAndReadOnly(), index == 1);
    QCOMPARE(i.infoAndComponents(), index == 3);
    QVERIFY(!e->NormChanged);
}

// The components are read without moving the stored rations' tables or the
// catalogue: their filters, open states and current rows are as before.
void TestNormInfo::catalogueTablesKeepTheirState()
{
    NormFixture n;
    n.storeComposites();
    TDM &d = n.f.dm();
    d.OSAllTable.setFilter(S("OSALL_RCODE=11"));
    d.OSAllTable.setFiltered(true);
    d.OSAllTable.open();
    d.OSAllTable.next();
    const int osnKey = d.OSAllTable.field(S("OSALL_KEY")).asInteger();
    d.SrvnTable.open();
    QVERIFY(d.SrvnTable.locate(S("SRVN_CODE"), n.srvn[2]));
    auto e = n.open(n.cow);
    QCOMPARE(components(*e), Components{});
    QVERIFY(!d.KSAllTable.active());
    QVERIFY(d.OSAllTable.active() && d.OSAllTable.filtered());
    QCOMPARE(d.OSAllTable.filter(), S("OSALL_RCODE=11"));
    QCOMPARE(d.OSAllTable.field(S("OSALL_KEY")).asInteger(), osnKey);
    QCOMPARE(d.SrvnTable.field(S("SRVN_CODE")).asInteger(), n.srvn[2]);
    // One component each for the base ration and the concentrate.
    e->NOsnKncTable.setFiltered(false);
    QCOMPARE(e->NOsnKncTable.recordCount(), 2);
}

QTEST_GUILESS_MAIN(TestNormInfo)
#include "test_norminfo.moc"
