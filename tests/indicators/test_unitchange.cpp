#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <csignal>

#include "common/DialogScript.h"
#include "core/DMuServices.h"
#include "indicators/CatalogFixture.h"
#include "platform/db/DbError.h"
#include "platform/ui/CommandGuard.h"

// The change of an indicator's measure: the precision follows the scale, the
// coefficients of its standard dependency terms are re-expressed, the change
// is journalled in OTDim.OTD, and a change killed half-way is completed once
// at the next start.

using db::Table;

namespace {

const QString Code = QStringLiteral("PKZT_CODE ID");
const char *ChildFolder = "ZELTA_UNITCHANGE_FOLDER";
const char *ChildKillAt = "ZELTA_UNITCHANGE_KILL_AT";

// The catalogue of the change: A (the one changed, in %), B depending on A,
// A depending on C, and a value of A in an ingredient.
struct Codes {
    qint32 a = 0, b = 0, cc = 0;
    qint32 own = 0, determining = 0, value = 0;
};

Codes build(CatalogFixture &f)
{
    Codes k;
    k.a = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 1, 1, 3);
    k.b = f.indicator(QStringLiteral("B"), QStringLiteral("B"), 2, 1, 3);
    k.cc = f.indicator(QStringLiteral("C"), QStringLiteral("C"), 3, 1, 3);
    k.own = f.term(k.a, k.cc, 1, 1.23456, 1, 1);
    k.determining = f.term(k.b, k.a, 1, 5.0, 1, 1);
    k.value = f.add(f.dm().HrStTable, {{"HRST_PKZT", k.a}, {"HRST_DIM", 1}, {"HRST_STOIN", 7.5}});
    return k;
}

QString term(CatalogFixture &f, qint32 key)
{
    auto v = [&](const char *field) {
        return f.value(QStringLiteral("DPDPND"), QStringLiteral("PDPND_KEY"), key,
                       QString::fromLatin1(field));
    };
    return QStringLiteral("%1/%2/%3")
        .arg(v("PDPND_DDIM").toInt())
        .arg(v("PDPND_ODIM").toInt())
        .arg(v("PDPND_KOEF").toDouble());
}

int prec(CatalogFixture &f, qint32 code)
{
    return f.value(QStringLiteral("DPkzt"), Code, code, QStringLiteral("PKZT_PREC")).toInt();
}

int dim(CatalogFixture &f, qint32 code)
{
    return f.value(QStringLiteral("DPkzt"), Code, code, QStringLiteral("PKZT_DIM")).toInt();
}

// Runs in the child: changes A of the database in the folder to g/kg and is
// killed at the step asked for.
int childMain(const QString &folder, int killAt)
{
    DataFolder = folder;
    auto session = db::Session::open(QDir(folder).filePath(QStringLiteral("deved.sqlite")));
    TDM dm;
    dm.setDatabase(session);
    DM = &dm;
    BuildFormulaFuncs();
    Dialogs::setScripted(true);
    int seen = 0;
    TPkztCatalog::UnitChangeProbe = [&](int step) {
        // Step 2 is each converted row: the kill comes after the first one.
        if (step == killAt && ++seen == 1)
            ::raise(SIGKILL);
    };
    TPkztCatalog catalog;
    catalog.Open();
    catalog.PokazTable().locate(Code, 1);
    catalog.ChangeIndicatorMeasure(2);
    return 3; // not killed
}

} // namespace

class TestUnitChange : public QObject {
    Q_OBJECT

private slots:
    // % to g/kg and back.
    void percentToGramsAndBack()
    {
        CatalogFixture f;
        const Codes k = build(f);
        TPkztCatalog &c = f.open();
        f.go(k.a);
        c.ChangeIndicatorMeasure(2);
        QCOMPARE(dim(f, k.a), 2);
        QCOMPARE(prec(f, k.a), 2);
        QCOMPARE(term(f, k.own), QStringLiteral("2/1/12.35"));
        QCOMPARE(term(f, k.determining), QStringLiteral("1/2/0.5"));
        QCOMPARE(f.value("DHrSt", "HRST_KEY", k.value, "HRST_DIM").toInt(), 1);
        QCOMPARE(f.value("DHrSt", "HRST_KEY", k.value, "HRST_STOIN").toDouble(), 7.5);
        QVERIFY(!QFile::exists(UnitChangeFilePath()));
        c.ChangeIndicatorMeasure(1);
        QCOMPARE(dim(f, k.a), 1);
        QCOMPARE(prec(f, k.a), 3);
        QCOMPARE(term(f, k.own), QStringLiteral("1/1/1.235"));
        QCOMPARE(term(f, k.determining), QStringLiteral("1/1/5"));
    }

    // Equal factors: only the measure codes change.
    void equalFactorsChangeOnlyTheCodes()
    {
        CatalogFixture f;
        const Codes k = build(f);
        TPkztCatalog &c = f.open();
        f.go(k.a);
        c.ChangeIndicatorMeasure(6); // g/100 g, factor 1 as %
        QCOMPARE(term(f, k.own), QStringLiteral("6/1/1.23456"));
        QCOMPARE(term(f, k.determining), QStringLiteral("1/6/5"));
        QCOMPARE(prec(f, k.a), 3);
    }

    void sameMeasureDoesNothing()
    {
        CatalogFixture f;
        const Codes k = build(f);
        TPkztCatalog &c = f.open();
        f.go(k.a);
        int steps = 0;
        TPkztCatalog::UnitChangeProbe = [&](int) { ++steps; };
        c.ChangeIndicatorMeasure(1);
        TPkztCatalog::UnitChangeProbe = nullptr;
        QCOMPARE(steps, 0);
        QCOMPARE(term(f, k.own), QStringLiteral("1/1/1.23456"));
    }

    void coefficientThatVanishesIsStoredEmpty()
    {
        CatalogFixture f;
        const qint32 a = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 1, 1, 3);
        const qint32 b = f.indicator(QStringLiteral("B"), QStringLiteral("B"), 2, 1, 3);
        const qint32 key = f.term(b, a, 1, 0.000001, 1, 1);
        TPkztCatalog &c = f.open();
        f.go(a);
        c.ChangeIndicatorMeasure(3); // % to mg/kg: the coefficient / 10000
        QCOMPARE(f.value("DPDPND", "PDPND_KEY", key, "PDPND_ODIM").toInt(), 3);
        QVERIFY(!f.value("DPDPND", "PDPND_KEY", key, "PDPND_KOEF").isValid());
    }

    void kindChange_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps the indicator") << false;
        QTest::newRow("Yes changes the type") << true;
    }
    void kindChange()
    {
        QFETCH(bool, yes);
        CatalogFixture f;
        const Codes k = build(f);
        const qint32 energy =
            f.add(f.dm().HrStTable, {{"HRST_PKZT", k.a}, {"HRST_DIM", 8}, {"HRST_STOIN", 3.0}});
        TPkztCatalog &c = f.open();
        f.go(k.a);
        DialogScript s;
        s.answer(yes ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        c.ChangeIndicatorMeasure(7); // MJ/kg
        QCOMPARE(s.texts(), QStringList{QStringLiteral("Смяна на типа на показателя?")});
        QCOMPARE(dim(f, k.a), yes ? 7 : 1);
        QCOMPARE(f.value("DPkzt", Code, k.a, "PKZT_DDIM").toInt(), yes ? 7 : 1);
        QCOMPARE(prec(f, k.a), 3);
        QCOMPARE(term(f, k.own),
                 yes ? QStringLiteral("7/1/1.23456") : QStringLiteral("1/1/1.23456"));
        // The stored rows take a measure of the new kind, their numbers kept.
        QCOMPARE(f.value("DHrSt", "HRST_KEY", k.value, "HRST_DIM").toInt(), yes ? 7 : 1);
        QCOMPARE(f.value("DHrSt", "HRST_KEY", k.value, "HRST_STOIN").toDouble(), 7.5);
        QCOMPARE(f.value("DHrSt", "HRST_KEY", energy, "HRST_DIM").toInt(), 8);
    }

    void kindChangeOnlyInCatalogueMode()
    {
        CatalogFixture f;
        const Codes k = build(f);
        TPkztCatalog &c = f.open();
        c.CatalogMode = false;
        f.go(k.a);
        DialogScript s;
        c.ChangeIndicatorMeasure(7);
        QCOMPARE(dim(f, k.a), 1);
        c.ChangeIndicatorMeasure(3);
        QCOMPARE(dim(f, k.a), 3);
    }

    void rationMeasure()
    {
        CatalogFixture f;
        const Codes k = build(f);
        TPkztCatalog &c = f.open();
        f.go(k.a);
        c.ChangeIndicatorRationMeasure(8); // another kind: refused
        QCOMPARE(f.value("DPkzt", Code, k.a, "PKZT_DDIM").toInt(), 1);
        c.ChangeIndicatorRationMeasure(3);
        QCOMPARE(f.value("DPkzt", Code, k.a, "PKZT_DDIM").toInt(), 3);
        QCOMPARE(dim(f, k.a), 1);
        QCOMPARE(term(f, k.own), QStringLiteral("1/1/1.23456"));
    }

    // A pending edit is posted before the terms are converted.
    void pendingEditIsPostedFirst()
    {
        CatalogFixture f;
        const Codes k = build(f);
        TPkztCatalog &c = f.open();
        f.go(k.a);
        c.PokazTable().edit();
        c.PokazTable().field(QStringLiteral("PKZT_NAME")).setAsString(QStringLiteral("A2"));
        c.ChangeIndicatorMeasure(2);
        QCOMPARE(c.PokazTable().state(), Table::State::Browse);
        QCOMPARE(f.value("DPkzt", Code, k.a, "PKZT_NAME").toString(), QStringLiteral("A2"));
        QCOMPARE(dim(f, k.a), 2);
        QCOMPARE(term(f, k.own), QStringLiteral("2/1/12.35"));
    }

    void newRowChangesInTheRowOnly()
    {
        CatalogFixture f;
        build(f);
        TPkztCatalog &c = f.open();
        QVERIFY(c.NewIndicator());
        int steps = 0;
        TPkztCatalog::UnitChangeProbe = [&](int) { ++steps; };
        c.ChangeIndicatorMeasure(2);
        TPkztCatalog::UnitChangeProbe = nullptr;
        QCOMPARE(steps, 0);
        QCOMPARE(c.PokazTable().field(QStringLiteral("PKZT_DIM")).asInteger(), 2);
        c.PokazTable().cancel();
    }

    // The journal cannot be written: nothing is converted and the row keeps
    // its measure.
    void failedJournalConvertsNothing()
    {
        CatalogFixture f;
        const Codes k = build(f);
        TPkztCatalog &c = f.open();
        QVERIFY(QDir(DataFolder).mkdir(QStringLiteral("OTDim.OTD")));
        f.go(k.a);
        DialogScript s;
        s.ok();
        c.ChangeIndicatorMeasure(2);
        const QStringList shown = s.texts();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.at(0).startsWith(QStringLiteral("Error in ApplyUnitChange")));
        QCOMPARE(dim(f, k.a), 1);
        QCOMPARE(prec(f, k.a), 3);
        QCOMPARE(term(f, k.own), QStringLiteral("1/1/1.23456"));
    }

    // A change that fails after its first converted row leaves the indicator
    // as it was, in the database and in the window; a second change then
    // converts from the measure the terms really hold, and nothing is left
    // for the next start to redo.
    void failedThenRepeatedChange_data()
    {
        QTest::addColumn<int>("again");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("determining");
        QTest::addColumn<int>("precision");
        QTest::newRow("the same measure again") << 2 << "2/1/12.35"
                                                << "1/2/0.5" << 2;
        QTest::newRow("another measure") << 3 << "3/1/12346"
                                         << "1/3/0.0005" << -1;
    }
    void failedThenRepeatedChange()
    {
        QFETCH(int, again);
        QFETCH(QString, own);
        QFETCH(QString, determining);
        QFETCH(int, precision);
        CatalogFixture f;
        const Codes k = build(f);
        TPkztCatalog &c = f.open();
        f.go(k.a);
        int converted = 0;
        TPkztCatalog::UnitChangeProbe = [&](int step) {
            if (step == 2 && ++converted == 1)
                throw db::DbError(QStringLiteral("disk I/O error"));
        };
        {
            DialogScript s;
            s.ok();
            QVERIFY(!RunCommand(QStringLiteral("P_2"), [&] { c.ChangeIndicatorMeasure(2); }));
            QCOMPARE(s.texts().size(), 1);
        }
        TPkztCatalog::UnitChangeProbe = nullptr;
        QCOMPARE(converted, 1);
        // Nothing of the change stays, and the window shows what is stored.
        QCOMPARE(dim(f, k.a), 1);
        QCOMPARE(prec(f, k.a), 3);
        QCOMPARE(term(f, k.own), QStringLiteral("1/1/1.23456"));
        QCOMPARE(term(f, k.determining), QStringLiteral("1/1/5"));
        QCOMPARE(c.PokazTable().state(), Table::State::Browse);
        QCOMPARE(c.CurrentCode(), k.a);
        QCOMPARE(c.PokazTable().field(QStringLiteral("PKZT_DIM")).asInteger(), 1);
        QCOMPARE(c.StoredTerms(k.a).value(0).DDim, 1);
        // No journal is left that would convert the terms at the next start
        // to a measure the indicator does not hold.
        QVERIFY(!QFile::exists(UnitChangeFilePath()));

        c.ChangeIndicatorMeasure(again);
        QCOMPARE(dim(f, k.a), again);
        QCOMPARE(prec(f, k.a), precision);
        QCOMPARE(term(f, k.own), own);
        QCOMPARE(term(f, k.determining), determining);
        QVERIFY(!QFile::exists(UnitChangeFilePath()));
        QCOMPARE(c.StoredTerms(k.a).value(0).DDim, again);
        f.dm().CompletePkztReDim();
        QCOMPARE(term(f, k.own), own);
        QCOMPARE(term(f, k.determining), determining);
    }

    // The terms are converted from the measure each of them is stored in: a
    // term left in another measure of the kind by an earlier change is not
    // converted from the indicator's measure.
    void termsConvertFromTheirOwnMeasure()
    {
        CatalogFixture f;
        const Codes k = build(f);
        {
            // The catalogue row holds g/kg while its terms are still in %.
            Table &p = f.dm().PokazTable;
            p.open();
            p.locate(Code, k.a);
            p.edit();
            p.field(QStringLiteral("PKZT_DIM")).setAsInteger(2);
            p.field(QStringLiteral("PKZT_PREC")).setAsInteger(2);
            p.post();
            p.close();
        }
        TPkztCatalog &c = f.open();
        f.go(k.a);
        TUnitChangeRec seen;
        TPkztCatalog::UnitChangeProbe = [&](int step) {
            if (step == 1)
                ReadUnitChangeFile(UnitChangeFilePath(), seen);
        };
        c.ChangeIndicatorMeasure(3);
        TPkztCatalog::UnitChangeProbe = nullptr;
        QCOMPARE(seen.Code, k.a);
        QCOMPARE(int(seen.NewMeasure), 3);
        QCOMPARE(term(f, k.own), QStringLiteral("3/1/12346"));
        QCOMPARE(term(f, k.determining), QStringLiteral("1/3/0.0005"));
    }

    // The journal holds exactly what the start-up completion reads.
    void journalRecord()
    {
        CatalogFixture f;
        const Codes k = build(f);
        TPkztCatalog &c = f.open();
        f.go(k.a);
        TUnitChangeRec seen;
        bool read = false;
        TPkztCatalog::UnitChangeProbe = [&](int step) {
            if (step == 1)
                read = ReadUnitChangeFile(UnitChangeFilePath(), seen);
        };
        c.ChangeIndicatorMeasure(2);
        TPkztCatalog::UnitChangeProbe = nullptr;
        QVERIFY(read);
        QCOMPARE(seen.Code, k.a);
        QCOMPARE(int(seen.NewMeasure), 2);
        QCOMPARE(int(seen.KindChanged), 0);
        QCOMPARE(int(seen.SameKind), 1);
    }

    // A journalled change of type completed at start-up also gives the
    // indicator's stored rows a measure of the new kind.
    void completionOfAKindChangeSynchronises()
    {
        CatalogFixture f;
        const Codes k = build(f);
        {
            Table &p = f.dm().PokazTable;
            p.open();
            p.locate(Code, k.a);
            p.edit();
            p.field(QStringLiteral("PKZT_DIM")).setAsInteger(7);
            p.post();
            p.close();
        }
        TUnitChangeRec rec;
        rec.Code = k.a;
        rec.NewMeasure = 7;
        rec.KindChanged = 1;
        rec.SameKind = 0;
        QVERIFY(WriteUnitChangeFile(UnitChangeFilePath(), rec));
        f.dm().CompletePkztReDim();
        QVERIFY(!QFile::exists(UnitChangeFilePath()));
        QCOMPARE(term(f, k.own), QStringLiteral("7/1/1.23456"));
        QCOMPARE(term(f, k.determining), QStringLiteral("1/7/5"));
        QCOMPARE(f.value("DHrSt", "HRST_KEY", k.value, "HRST_DIM").toInt(), 7);
        QCOMPARE(f.value("DHrSt", "HRST_KEY", k.value, "HRST_STOIN").toDouble(), 7.5);
    }

    // A change killed at any step is completed exactly once by the next start.
    void killedChangeIsCompletedOnce_data()
    {
        QTest::addColumn<int>("killAt");
        QTest::newRow("after the journal") << 1;
        QTest::newRow("after the first row") << 2;
        QTest::newRow("after the commit") << 3;
    }
    void killedChangeIsCompletedOnce()
    {
        QFETCH(int, killAt);
        CatalogFixture f;
        const Codes k = build(f);
        QCOMPARE(k.a, 1);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildFolder), DataFolder);
        env.insert(QString::fromLatin1(ChildKillAt), QString::number(killAt));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFile::exists(UnitChangeFilePath()));
        // The catalogue row was stored before the journal was written.
        QCOMPARE(dim(f, k.a), 2);
        for (int start = 0; start < 2; ++start) {
            f.dm().CompletePkztReDim();
            QVERIFY(!QFile::exists(UnitChangeFilePath()));
            QCOMPARE(term(f, k.own), QStringLiteral("2/1/12.35"));
            QCOMPARE(term(f, k.determining), QStringLiteral("1/2/0.5"));
        }
    }
};

int main(int argc, char **argv)
{
    const QByteArray folder = qgetenv(ChildFolder);
    if (!folder.isEmpty()) {
        QCoreApplication app(argc, argv);
        return childMain(QString::fromLocal8Bit(folder), qEnvironmentVariableIntValue(ChildKillAt));
    }
    QCoreApplication app(argc, argv);
    TestUnitChange test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_unitchange.moc"
