// The per-ration nutritive value files: their bytes, their absence for a
// matrix without rows, and the reading that ignores a trio that does not fit.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>

#include "core/DclDjb.h"
#include "ration/LocalHrSt.h"
#include "ration/RationMatrix.h"

namespace {

std::unique_ptr<TNaDiPrec> col(quint8 dim, qint8 prec, bool nonNeg)
{
    auto c = std::make_unique<TNaDiPrec>();
    c->Dim = dim;
    c->Prec = prec;
    c->NonNeg = nonNeg;
    return c;
}

// Columns 7 (unit 2, precision 1, non-negative) and 12 (unit 1, precision 2),
// rows 40 and 41.
void fillExample(RationMatrix &m)
{
    m.addColumn(7, col(2, 1, true), QStringLiteral("A"));
    m.addColumn(12, col(1, 2, false), QStringLiteral("B"));
    m.addRow(40, nullptr, QStringLiteral("X"));
    m.addRow(41, nullptr, QStringLiteral("Y"));
    m.setValue(1, 1, 88.5);
    m.setValue(2, 1, -0.25);
    m.setValue(1, 2, 91.0);
    m.setValue(2, 2, 1.125);
}

QByteArray doubles(std::initializer_list<double> values)
{
    QByteArray b;
    for (double v : values) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char buf[8];
        qToLittleEndian<quint64>(bits, buf);
        b.append(buf, 8);
    }
    return b;
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestLocalHrSt : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_oldData;
private slots:
    void init()
    {
        m_oldData = DataFolder;
        DataFolder = m_dir.path();
        for (const QString &f : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(QDir(m_dir.path()).filePath(f));
    }
    void cleanup() { DataFolder = m_oldData; }

    void names_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("full") << 0 << QStringList{"0000012C.LPH", "0000012C.LSH", "0000012C.LHS"};
        QTest::newRow("base") << 1 << QStringList{"0000012C.OPH", "0000012C.OSH", "0000012C.OHS"};
        QTest::newRow("conc") << 2 << QStringList{"0000012C.KPH", "0000012C.KSH", "0000012C.KHS"};
    }
    void names()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, names);
        QStringList got;
        for (const QString &f : LocalHrStFiles(300, quint8(kind)))
            got << QFileInfo(f).fileName();
        QCOMPARE(got, names);
    }

    void exampleBytes()
    {
        RationMatrix m;
        fillExample(m);
        SaveLocalHrSt(m, 300, 0);
        const QStringList files = LocalHrStFiles(300, 0);
        QCOMPARE(read(files[0]), QByteArray::fromHex("0700000002010100"
                                                     "0C00000001020000"));
        QCOMPARE(read(files[1]), QByteArray::fromHex("2800000029000000"));
        QCOMPARE(read(files[2]), doubles({88.5, -0.25, 91.0, 1.125}));
        // No temporary file is left behind.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).size(), 3);
    }

    // Units and precisions come back, the non-negative flag does not, the
    // column order is the matrix's own, unknown codes are skipped.
    void loadPutsValuesOverTheMatrix()
    {
        {
            RationMatrix m;
            fillExample(m);
            m.addColumn(99, col(1, 0, false), QStringLiteral("gone"));
            SaveLocalHrSt(m, 5, 1);
        }
        RationMatrix m;
        m.addColumn(12, col(3, 4, true), QStringLiteral("B"));
        m.addColumn(7, col(1, 0, false), QStringLiteral("A"));
        m.addColumn(8, col(1, 0, false), QStringLiteral("C"));
        m.addRow(41, nullptr, QStringLiteral("Y"));
        m.setValueAndText(3, 1, 3.0);
        QVERIFY(LoadLocalHrSt(m, 5, 1));
        QVERIFY(m.LocalValues);
        QCOMPARE(m.statusText(), QStringLiteral("Локално за дажбата"));
        QCOMPARE(int(m.column(1).Dim), 1);
        QCOMPARE(int(m.column(1).Prec), 2);
        QVERIFY(m.column(1).NonNeg);
        QCOMPARE(m.value(1, 1), 1.125);
        QCOMPARE(m.text(1, 1), QStringLiteral("1.13"));
        QCOMPARE(m.value(2, 1), 91.0);
        QCOMPARE(m.text(2, 1), QStringLiteral("91.0"));
        // A cell no record covers keeps its value.
        QCOMPARE(m.value(3, 1), 3.0);
    }

    void noRowsNoFiles()
    {
        RationMatrix full;
        fillExample(full);
        SaveLocalHrSt(full, 9, 2);
        RationMatrix m;
        m.addColumn(7, col(2, 1, true), QStringLiteral("A"));
        SaveLocalHrSt(m, 9, 2);
        for (const QString &f : LocalHrStFiles(9, 2))
            QVERIFY(!QFile::exists(f));
        // Loading a ration without ingredients erases files of an earlier save.
        SaveLocalHrSt(full, 9, 2);
        QVERIFY(!LoadLocalHrSt(m, 9, 2));
        for (const QString &f : LocalHrStFiles(9, 2))
            QVERIFY(!QFile::exists(f));
    }

    void trioThatDoesNotFitIsIgnored_data()
    {
        QTest::addColumn<int>("file");
        QTest::addColumn<int>("cut"); // bytes cut off; -1 removes the file
        QTest::newRow("value file one record short") << 2 << 8;
        QTest::newRow("row file one record short") << 1 << 4;
        QTest::newRow("value file missing") << 2 << -1;
        QTest::newRow("column file missing") << 0 << -1;
    }
    void trioThatDoesNotFitIsIgnored()
    {
        QFETCH(int, file);
        QFETCH(int, cut);
        RationMatrix saved;
        fillExample(saved);
        SaveLocalHrSt(saved, 300, 0);
        const QString path = LocalHrStFiles(300, 0).at(file);
        if (cut < 0) {
            QFile::remove(path);
        } else {
            QFile f(path);
            QVERIFY(f.resize(f.size() - cut));
        }
        RationMatrix m;
        m.addColumn(7, col(2, 1, true), QStringLiteral("A"));
        m.addRow(40, nullptr, QStringLiteral("X"));
        m.setValueAndText(1, 1, 12.0);
        QVERIFY(LocalHrStDamaged(300, 0));
        QVERIFY(!LoadLocalHrSt(m, 300, 0));
        QCOMPARE(m.value(1, 1), 12.0);
        QCOMPARE(m.text(1, 1), QStringLiteral("12.0"));
        QVERIFY(!m.LocalValues);
    }

    void wholeOrAbsentTrioIsNotDamaged()
    {
        QVERIFY(!LocalHrStDamaged(300, 0));
        RationMatrix saved;
        fillExample(saved);
        SaveLocalHrSt(saved, 300, 0);
        QVERIFY(!LocalHrStDamaged(300, 0));
    }

    // A save replaces the trio in two steps: the new files under temporary
    // names, put over the old ones only by the commit; without it the old
    // trio stays and nothing temporary is left.
    void writeReplacesTheTrioOnlyOnCommit()
    {
        RationMatrix old;
        fillExample(old);
        SaveLocalHrSt(old, 300, 0);
        const QByteArray oldValues = read(LocalHrStFiles(300, 0).at(2));
        RationMatrix changed;
        fillExample(changed);
        changed.setValue(1, 1, 77.0);
        {
            LocalHrStWrite w(changed, 300, 0);
            QCOMPARE(read(LocalHrStFiles(300, 0).at(2)), oldValues);
        }
        QCOMPARE(read(LocalHrStFiles(300, 0).at(2)), oldValues);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).size(), 3);
        {
            LocalHrStWrite w(changed, 300, 0);
            w.commit();
        }
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).size(), 3);
        RationMatrix m;
        fillExample(m);
        QVERIFY(LoadLocalHrSt(m, 300, 0));
        QCOMPARE(m.value(1, 1), 77.0);
    }

    // A file that cannot be written leaves no temporary and the old trio.
    void failedWriteLeavesTheOldTrio()
    {
        RationMatrix old;
        fillExample(old);
        SaveLocalHrSt(old, 300, 0);
        const QStringList files = LocalHrStFiles(300, 0);
        const QByteArray oldValues = read(files.at(2));
        // the value file's temporary name is taken by a folder
        QVERIFY(QDir(m_dir.path()).mkdir(QFileInfo(files.at(2)).fileName() + ".tmp"));
        RationMatrix changed;
        fillExample(changed);
        changed.setValue(1, 1, 77.0);
        bool thrown = false;
        try {
            LocalHrStWrite w(changed, 300, 0);
        } catch (const std::exception &) {
            thrown = true;
        }
        QVERIFY(thrown);
        QVERIFY(QDir(m_dir.path()).rmdir(QFileInfo(files.at(2)).fileName() + ".tmp"));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).size(), 3);
        QCOMPARE(read(files.at(2)), oldValues);
    }

    // What a crash leaves: temporaries of a save that never committed are
    // dropped at the opening; a put in place that was cut short (its mark
    // there, one file already new) is finished, so the trio is never part
    // old and part new.
    void openingFinishesOrDropsLeftoverTemporaries_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::newRow("before the commit") << false;
        QTest::newRow("during the put in place") << true;
    }
    void openingFinishesOrDropsLeftoverTemporaries()
    {
        QFETCH(bool, committed);
        RationMatrix old;
        fillExample(old);
        SaveLocalHrSt(old, 300, 0);
        const QStringList files = LocalHrStFiles(300, 0);
        RationMatrix changed;
        fillExample(changed);
        changed.setValue(1, 1, 77.0);
        changed.setValue(2, 2, 5.5);
        {
            LocalHrStWrite w(changed, 300, 0);
            // the state on disk at the crash
            for (const QString &f : files)
                QVERIFY(QFile::copy(f + ".tmp", f + ".kept"));
        }
        for (const QString &f : files)
            QVERIFY(QFile::rename(f + ".kept", f + ".tmp"));
        if (committed) {
            QFile mark(files.at(0) + ".commit");
            QVERIFY(mark.open(QIODevice::WriteOnly));
            mark.close();
            QVERIFY(QFile::remove(files.at(0)));
            QVERIFY(QFile::rename(files.at(0) + ".tmp", files.at(0)));
        }
        RationMatrix m;
        fillExample(m);
        m.setValue(1, 1, 1.0);
        m.setValue(2, 2, 1.0);
        QVERIFY(LoadLocalHrSt(m, 300, 0));
        QCOMPARE(m.value(1, 1), committed ? 77.0 : 88.5);
        QCOMPARE(m.value(2, 2), committed ? 5.5 : 1.125);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).size(), 3);
        QVERIFY(!LocalHrStDamaged(300, 0));
    }
};

QTEST_GUILESS_MAIN(TestLocalHrSt)
#include "test_localhrst.moc"
