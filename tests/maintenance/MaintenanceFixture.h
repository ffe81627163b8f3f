#pragma once

// A database folder for the maintenance tests: a new database with every
// declared table (a working table declared as the subsystems do), a few rows,
// per-ration files, and the folders beside it.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include "common/SqlRows.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "maintenance/DbFiles.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"

namespace maintfixture {

inline void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        QFAIL(qPrintable(QStringLiteral("cannot write ") + path));
    f.write(content);
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray bytes(int n, char seed)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i * 13);
    return b;
}

// Every row of every table of a database file, as text, read through a
// connection of its own; "<cannot open>" or "<damaged>" when it is not sound.
inline QStringList databaseContent(const QString &path)
{
    QStringList out;
    std::shared_ptr<db::Session> s;
    try {
        s = db::Session::open(path);
    } catch (const std::exception &) {
        return {QStringLiteral("<cannot open>")};
    }
    if (s->integrityCheck() != QLatin1String("ok"))
        out << QStringLiteral("<damaged>");
    for (const QString &t : s->tableNames()) {
        out << QStringLiteral("[%1]").arg(t);
        out << queryRows(
            *s, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(db::quoteIdentifier(t)));
    }
    return out;
}

// The files of a folder (not the database file), with their content.
inline QMap<QString, QByteArray> otherFiles(const QString &folder)
{
    QMap<QString, QByteArray> m;
    const QDir d(folder);
    for (const QString &f : d.entryList(QDir::Files | QDir::Hidden))
        if (f.compare(dbfiles::databaseFileName(), Qt::CaseInsensitive) != 0)
            m.insert(f, readFile(d.filePath(f)));
    return m;
}

// Overwrites one leaf page of a table with garbage.
inline void corruptTable(const QString &dbPath, const QString &table)
{
    sqlite3 *h = nullptr;
    QCOMPARE(
        sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &h, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = "SELECT pageno, (SELECT page_size FROM pragma_page_size) FROM dbstat "
                           "WHERE name='" +
                           table.toUtf8() + "' AND pagetype='leaf' ORDER BY pageno LIMIT 1";
    QCOMPARE(sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    const qint64 page = sqlite3_column_int64(st, 0);
    const qint64 size = sqlite3_column_int64(st, 1);
    sqlite3_finalize(st);
    sqlite3_close(h);
    QFile f(dbPath);
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.seek((page - 1) * size);
    f.write(bytes(int(size / 2), 7));
}

class Fixture {
public:
    QTemporaryDir dir;
    QString root;
    std::unique_ptr<TDM> dm;

    Fixture()
    {
        root = dir.filePath(QStringLiteral("QUELB/Zelta2004"));
        ProgramFolder = dir.filePath(QStringLiteral("Program"));
        DataFolder = root + QStringLiteral("/DevedDB2004");
        DataRoot = root;
        ArchDayFolder = root + QStringLiteral("/ArchDay");
        SettingsFolder = root + QStringLiteral("/Settings");
        for (const QString &f : {ProgramFolder, DataFolder, SettingsFolder})
            QDir().mkpath(f);

        // A working table of an editor, declared as the subsystems do.
        db::TableDef work;
        work.name = QStringLiteral("TDTestWork");
        work.fields = {db::integerField(QStringLiteral("WORK_CODE")),
                       db::floatField(QStringLiteral("WORK_KOL")),
                       db::stringField(QStringLiteral("WORK_NAME"), 30)};
        work.primaryKey = QStringLiteral("WORK_CODE");
        db::Schema::global().declare(work);

        CreateDatabase(databasePath());
        dm = std::make_unique<TDM>();
        DM = dm.get();
        DM->setDatabase(db::Session::open(databasePath()));
        auto s = DM->database();
        s->execute(QStringLiteral(
            "INSERT INTO DAnimals(ANIMAL_NAME, ANIMAL_OWNER, ANIMAL_ANML, ANIMAL_ORDER) VALUES "
            "('Крави', 0, 0, 1), ('Дойни крави', 1, 1, 1), ('Телета', 1, 1, 2)"));
        s->execute(
            QStringLiteral("INSERT INTO DSrvn(SRVN_NAME, SRVN_ORDER, SRVN_OWNER, SRVN_VID) VALUES "
                           "('Фуражи', 1, 0, NULL), ('Царевица', 1, 1, 4), ('Люцерна', 2, 1, 3), "
                           "('Ечемик', 3, 1, 4)"));
        s->execute(QStringLiteral("INSERT INTO DCENI(CENI_SCODE, CENI_DATE, CENI_CENA) VALUES "
                                  "(2, '2024-01-02', 0.41), (3, '2024-01-02', 0.22)"));
        s->execute(QStringLiteral("INSERT INTO TDTestWork VALUES (1, 2.5, 'работен ред')"));
        writeFile(dataFile(QStringLiteral("0000002A.LPH")), bytes(3000, 1));
        writeFile(dataFile(QStringLiteral("0000002A.LSH")), bytes(700, 2));
        writeFile(dataFile(QStringLiteral("0000002A.LHS")), bytes(90, 3));
        writeFile(dataFile(QStringLiteral("00000003.KHS")), bytes(40, 4));
        DM->AnimalTable.open();
        DM->SrvnTable.open();
    }

    ~Fixture()
    {
        dm.reset();
        db::Session::setCurrent(nullptr);
    }

    QString databasePath() const { return QDir(DataFolder).filePath(dbfiles::databaseFileName()); }
    QString dataFile(const QString &name) const { return QDir(DataFolder).filePath(name); }

    // Lets go of the database (to change its file from outside) and takes it
    // back.
    void release()
    {
        DM->closeAll();
        DM->setDatabase(nullptr);
    }
    void reopen() { DM->setDatabase(db::Session::open(databasePath())); }
};

} // namespace maintfixture
