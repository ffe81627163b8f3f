/*
 * Checks the unit-change journal, local ration file names, coefficient conversion and price
 * thinning against literal expected values, with no table opened. Qt Test runs each private slot
 * as a test; where a slot has a twin ending in _data, the twin fills a table first and the slot
 * runs once per row, fetching columns by name. Tests that touch the disk each work in their own
 * temporary folder, so they share no files and may run in any order.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "common/SeparatorScope.h"
#include "core/DMuServices.h"
#include "core/DclDjb.h"
#include "core/RealUtil.h"

// The data module's services that need no table: the unit-change journal's
// record, the per-ration file names found without regard to case, the
// conversion of a dependency coefficient and the thinning of a price history.

namespace {
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An unopenable file yields an empty array, so a caller comparing with expected bytes gets a
// mismatch.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
} // namespace

class TestDmServicesValues : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pins the eight bytes on disk: the code as four bytes, lowest first, so 0x01020304 starts
    // with 04, then NewMeasure, KindChanged, SameKind and a zero reserve byte. Reordering or
    // widening a field breaks files already written.
    void journalRecordLayout()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("OTDim.OTD"));
        TUnitChangeRec rec;
        rec.Code = 0x01020304;
        rec.NewMeasure = 2;
        rec.KindChanged = 0;
        rec.SameKind = 1;
        QVERIFY(WriteUnitChangeFile(path, rec));
        QCOMPARE(readBytes(path), QByteArray::fromHex("0403020102000100"));

        // Overwriting leaves exactly one record.
        rec.Code = -2;
        rec.NewMeasure = 7;
        rec.KindChanged = 1;
        rec.SameKind = 0;
        QVERIFY(WriteUnitChangeFile(path, rec));
        // -2 is stored in two's complement as fe ff ff ff; the length must still be eight bytes,
        // so an append would fail here.
        QCOMPARE(readBytes(path), QByteArray::fromHex("feffffff07010000"));
        TUnitChangeRec back;
        QVERIFY(ReadUnitChangeFile(path, back));
        QCOMPARE(back.Code, -2);
        QCOMPARE(int(back.NewMeasure), 7);
        QCOMPARE(int(back.KindChanged), 1);
        QCOMPARE(int(back.SameKind), 0);
    }

    void journalReading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("create");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("code");
        QTest::newRow("missing") << QByteArray() << false << false << 0;
        QTest::newRow("empty") << QByteArray() << true << false << 0;
        // One byte short of a record: it must be refused although all the meaningful fields are
        // present.
        QTest::newRow("seven bytes") << QByteArray::fromHex("05000000020001") << true << false << 0;
        // The reserve byte is ff here, so the reader must not insist on the zero that the writer
        // puts there.
        QTest::newRow("one record, reserved byte set")
            << QByteArray::fromHex("05000000020001ff") << true << true << 5;
        QTest::newRow("two records: the first counts") << QByteArray::fromHex("0900000002000100"
                                                                              "0a00000003000100")
                                                       << true << true << 9;
    }
    void journalReading()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, create);
        QFETCH(bool, readable);
        QFETCH(int, code);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("OTDim.OTD"));
        // The "missing" and "empty" rows carry the same content; only this flag tells an absent
        // file from one of zero length.
        if (create)
            writeBytes(path, content);
        TUnitChangeRec rec;
        QCOMPARE(ReadUnitChangeFile(path, rec), readable);
        if (readable) {
            QCOMPARE(rec.Code, code);
            QCOMPARE(int(rec.NewMeasure), 2);
        }
    }

    // The path must follow DataFolder at the time of the call. That variable is global, so the old
    // value is put back for the tests that follow.
    void journalLiesInDataFolder()
    {
        const QString old = DataFolder;
        DataFolder = QStringLiteral("/tmp/zelta-data");
        QCOMPARE(UnitChangeFilePath(), QStringLiteral("/tmp/zelta-data/OTDim.OTD"));
        DataFolder = old;
    }

    void localFileNames()
    {
        // The code becomes eight upper-case hex digits, 300 being 12C, and the ration kind picks
        // the first letter of the extension: L, O or K. The order of the three names is part of
        // the check.
        QCOMPARE(LocalHrStFileNames(300, RationKind::Full),
                 QStringList({"0000012C.LPH", "0000012C.LSH", "0000012C.LHS"}));
        QCOMPARE(LocalHrStFileNames(26, RationKind::Base),
                 QStringList({"0000001A.OPH", "0000001A.OSH", "0000001A.OHS"}));
        QCOMPARE(LocalHrStFileNames(255, RationKind::Concentrate),
                 QStringList({"000000FF.KPH", "000000FF.KSH", "000000FF.KHS"}));
    }

    void localFilesFoundWhateverTheCase()
    {
        QTemporaryDir dir;
        // The last three names are near misses: another code, a longer extension and a prefixed
        // name. A search by substring would wrongly take the latter two.
        for (const char *name : {"0000012C.LPH", "0000012c.lsh", "0000012C.lhs", "0000012C.OPH",
                                 "0000012D.LPH", "0000012C.LPHX", "X0000012C.LPH"})
            writeBytes(dir.filePath(QString::fromLatin1(name)), "x");
        QStringList full = FindLocalHrStFiles(dir.path(), 300, RationKind::Full);
        // Sorting makes the check independent of directory order. Upper case sorts before lower,
        // hence LPH, lhs, then the name with the small c.
        full.sort();
        QCOMPARE(full, QStringList({dir.filePath("0000012C.LPH"), dir.filePath("0000012C.lhs"),
                                    dir.filePath("0000012c.lsh")}));
        QCOMPARE(FindLocalHrStFiles(dir.path(), 300, RationKind::Base),
                 QStringList({dir.filePath("0000012C.OPH")}));
        QVERIFY(FindLocalHrStFiles(dir.path(), 300, RationKind::Concentrate).isEmpty());
        QVERIFY(FindLocalHrStFiles(dir.filePath("missing"), 300, RationKind::Full).isEmpty());
        QVERIFY(FindLocalHrStFiles(QString(), 300, RationKind::Full).isEmpty());
    }

    void decimalsOf_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("decimals");
        // Each value runs under both separators, since the count must not depend on the one in
        // force.
        for (const QString &sep : {QStringLiteral(","), QStringLiteral(".")}) {
            const QByteArray s = sep.toLatin1();
            QTest::newRow(s + " 0.25") << sep << 0.25 << 2;
            // A whole number counts as one decimal, not none.
            QTest::newRow(s + " 3") << sep << 3.0 << 1;
            QTest::newRow(s + " -12.125") << sep << -12.125 << 3;
            QTest::newRow(s + " 1E-5") << sep << 1e-5 << 1;
            // The sum is really 0.30000000000000004, so the expected 1 demands that binary noise
            // be cut off before counting.
            QTest::newRow(s + " 0.1 + 0.2") << sep << 0.1 + 0.2 << 1;
            QTest::newRow(s + " 1/3") << sep << 1.0 / 3 << 15;
        }
    }
    void decimalsOf()
    {
        QFETCH(QString, separator);
        QFETCH(double, x);
        QFETCH(int, decimals);
        SeparatorScope scope(separator.at(0));
        QCOMPARE(DecimalsOf(x), decimals);
    }

    void convertDpndKoef_data()
    {
        QTest::addColumn<double>("koef");
        QTest::addColumn<int>("depFrom");
        QTest::addColumn<int>("depTo");
        QTest::addColumn<int>("detFrom");
        QTest::addColumn<int>("detTo");
        QTest::addColumn<double>("result");
        QTest::addColumn<bool>("kindsAgree");
        QTest::addColumn<int>("status");
        // % to g/kg multiplies a dependent's coefficient by 10 and divides a
        // determining indicator's by 10.
        QTest::newRow("dependent % to g/kg") << 2.0 << 1 << 2 << 0 << 0 << 20.0 << true << 1;
        QTest::newRow("determining % to g/kg") << 2.0 << 1 << 1 << 1 << 2 << 0.2 << true << 1;
        QTest::newRow("both scale away") << 2.0 << 1 << 2 << 1 << 2 << 2.0 << true << 255;
        // The product is about 358.27, expected as 358.3.
        QTest::newRow("MJ to Kcal dependent") << 1.5 << 7 << 8 << 0 << 0 << 358.3 << true << 1;
        // Status 255 means no conversion took effect, even though rounding altered the number.
        QTest::newRow("equal factors keep, rounded")
            << 2.34567 << 1 << 6 << 0 << 0 << 2.346 << true << 255;
        QTest::newRow("determining not given") << 2.0 << 2 << 2 << 0 << 3 << 2.0 << true << 255;
        QTest::newRow("dependent changes kind") << 2.0 << 1 << 7 << 0 << 0 << 2.0 << false << 255;
        QTest::newRow("determining changes kind") << 2.0 << 1 << 2 << 1 << 7 << 2.0 << false << 255;
        QTest::newRow("measure not in use") << 2.0 << 1 << 14 << 0 << 0 << 2.0 << false << 255;
        QTest::newRow("no measure") << 2.0 << 0 << 2 << 0 << 0 << 2.0 << false << 255;
        // A zero coefficient counts as agreeing even across kinds: the same 1 to 7 change with 2.0
        // is a disagreement.
        QTest::newRow("zero stays") << 0.0 << 1 << 7 << 0 << 0 << 0.0 << true << 255;
        // Both changes shrink the value until it rounds to nothing, which status 0 sets apart from
        // an ordinary conversion.
        QTest::newRow("vanishes") << 0.00001234 << 3 << 1 << 1 << 3 << 0.0 << true << 0;
    }
    void convertDpndKoef()
    {
        QFETCH(double, koef);
        QFETCH(int, depFrom);
        QFETCH(int, depTo);
        QFETCH(int, detFrom);
        QFETCH(int, detTo);
        QFETCH(double, result);
        QFETCH(bool, kindsAgree);
        QFETCH(int, status);
        // Both outputs start with values no row expects, so a path that forgets to set one fails.
        bool agree = !kindsAgree;
        quint8 st = 77;
        ConvertDpndKoef(koef, depFrom, depTo, detFrom, detTo, agree, st);
        QCOMPARE(koef, result);
        QCOMPARE(agree, kindsAgree);
        QCOMPARE(int(st), status);
    }

    void repeatedPrices_data()
    {
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<QList<int>>("dropped");
        QTest::newRow("none") << QList<double>{} << QList<int>{};
        // Only the neighbouring price matters: the last 10 stays because 12 precedes it, though 10
        // occurred earlier.
        QTest::newRow("repeats go") << QList<double>{10, 10, 12, 12, 10} << QList<int>{1, 3};
        // 0.004 is zero at two decimals, so it goes with the leading zeros; 10.001 then repeats
        // 10.
        QTest::newRow("leading zeros go")
            << QList<double>{0, 0.004, 10, 10.001} << QList<int>{0, 1, 3};
        QTest::newRow("a zero between prices stays") << QList<double>{10, 0, 10} << QList<int>{};
        QTest::newRow("a zero at the end stays") << QList<double>{10, 12, 0} << QList<int>{};
        QTest::newRow("only zeros") << QList<double>{0, 0} << QList<int>{0, 1};
        // 12.51 differs from 12.50 and stays, while 12.514 rounds to 12.51 and is dropped.
        QTest::newRow("differs at 2 decimals")
            << QList<double>{12.5, 12.51, 12.514} << QList<int>{2};
    }
    void repeatedPrices()
    {
        QFETCH(QList<double>, prices);
        QFETCH(QList<int>, dropped);
        QCOMPARE(RepeatedPriceRows(prices), dropped);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source and must
// be visible to it.
QTEST_MAIN(TestDmServicesValues)
#include "test_dmservices_values.moc"
