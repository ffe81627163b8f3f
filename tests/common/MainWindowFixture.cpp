/*
 * Gives a test a fresh database in a temporary folder and points the program's globals (folders,
 * current session, data module) at it. A test first inserts rows with the add functions or exec,
 * then calls openWindow, which loads the trees, and reads single rows back to see what was stored.
 * Every statement runs on the session held by DM, so these functions work only while DM exists.
 * Because the globals are shared, two fixtures must not be alive at once.
 */
#include "common/MainWindowFixture.h"

#include <QDir>
#include <QTest>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "platform/db/Session.h"
#include "platform/db/Transaction.h"
#include "ration/MainDjb.h"

MainWindowFixture::MainWindowFixture()
{
    DataFolder = m_dir.path();
    // Grid layouts and other settings files go to a folder of the fixture's
    // own, never to the working folder where another test would read them;
    // a test that names its own settings folder keeps it.
    if (SettingsFolder.isEmpty()) {
        SettingsFolder = m_dir.filePath(QStringLiteral("Settings"));
        QDir().mkpath(SettingsFolder);
        m_ownSettings = SettingsFolder;
    }
    const QString file = m_dir.filePath(QStringLiteral("deved.sqlite"));
    CreateDatabase(file);
    const auto session = db::Session::open(file);
    db::Session::setCurrent(session);
    // A data module that already exists is reused and moved to the new database; the destructor
    // deletes it either way.
    if (!DM)
        DM = new TDM;
    // The data module is the only holder of the connection, as in the
    // program, so that the database can be replaced under the window.
    DM->setDatabase(session);
}

// Members are destroyed after this body, so the data module is gone and the current session
// cleared before m_dir removes the folder with the database file.
MainWindowFixture::~MainWindowFixture()
{
    delete DM;
    DM = nullptr;
    db::Session::setCurrent(nullptr);
    if (!m_ownSettings.isEmpty() && SettingsFolder == m_ownSettings)
        SettingsFolder.clear();
}

// Callers pass on the raw pointer of this temporary; the reference held by DM keeps the session
// alive after it.
std::shared_ptr<db::Session> MainWindowFixture::session() const
{
    return DM->database();
}

void MainWindowFixture::addAnimal(int code, int owner, const QString &name, bool category,
                                  int order)
{
    db::Statement s(session().get(),
                    QStringLiteral("INSERT INTO DAnimals (ANIMAL_CODE, ANIMAL_NAME, ANIMAL_OWNER, "
                                   "ANIMAL_ANML, ANIMAL_ORDER) VALUES (?, ?, ?, ?, ?)"));
    s.bindAll({code, name, owner, category, order});
    s.exec();
}

// A vid of 0 or less is stored as NULL, not as a number.
void MainWindowFixture::addSrvn(int code, int owner, const QString &name, bool ingredient,
                                int order, int each, int vid)
{
    db::Statement s(
        session().get(),
        QStringLiteral("INSERT INTO DSrvn (SRVN_CODE, SRVN_NAME, SRVN_OWNER, SRVN_SRVN, "
                       "SRVN_ORDER, SRVN_EACH, SRVN_VID, SRVN_ME, SRVN_PREC) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    s.bindAll({code, name, owner, ingredient, order, each, vid > 0 ? QVariant(vid) : QVariant(),
               false, 6});
    s.exec();
}

// Codes are numbered from 1 in one sequence, each group before its ingredients: 2 groups of 3 give
// group 1 with 2 to 4 and group 5 with 6 to 8. A second call would repeat the same codes, as would
// rows added by hand from 1.
void MainWindowFixture::addCatalogue(int groups, int perGroup)
{
    db::Transaction tx(session());
    int code = 0;
    for (int g = 1; g <= groups; ++g) {
        const int group = ++code;
        addSrvn(group, 0, QStringLiteral("Група %1").arg(g), false, g);
        for (int i = 1; i <= perGroup; ++i) {
            ++code;
            addSrvn(code, group, QStringLiteral("Суровина %1-%2").arg(g).arg(i), true, i, i % 4,
                    3 + i % 3);
        }
    }
    tx.commit();
}

// Writes one head row, then one row per component under the same code and animal. Kind 1 with code
// 7, animal 2 and components 2 and 5 puts (7, 2, 2) and (7, 2, 5) into DOSAll. Any kind other than
// 1 goes to the DAllKnc and DKSAll tables.
void MainWindowFixture::addComposite(int kind, int code, int animal, int srvn,
                                     const QList<int> &components)
{
    const QString h = kind == 1 ? QStringLiteral("DAllOsn") : QStringLiteral("DAllKnc");
    const QString p = kind == 1 ? QStringLiteral("ALLOSN_") : QStringLiteral("ALLKNC_");
    db::Statement s(session().get(),
                    QStringLiteral("INSERT INTO %1 (%2CODE, %2ANMCODE, %2NAME, %2SRVN) "
                                   "VALUES (?, ?, ?, ?)")
                        .arg(h, p));
    s.bindAll({code, animal, QStringLiteral("Състав %1").arg(code),
               srvn > 0 ? QVariant(srvn) : QVariant()});
    s.exec();
    const QString r = kind == 1 ? QStringLiteral("DOSAll") : QStringLiteral("DKSAll");
    const QString q = kind == 1 ? QStringLiteral("OSALL_") : QStringLiteral("KSALL_");
    for (int c : components) {
        db::Statement row(session().get(),
                          QStringLiteral("INSERT INTO %1 (%2RCODE, %2ACODE, %2SCODE) "
                                         "VALUES (?, ?, ?)")
                              .arg(r, q));
        row.bindAll({code, animal, c});
        row.exec();
    }
}

void MainWindowFixture::exec(const QString &sql)
{
    session()->execute(sql);
}

TDAJBIFORM *MainWindowFixture::openWindow()
{
    auto *w = new TDAJBIFORM;
    DAJBIFORM = w;
    // qFail records the failure against the running test, and the window is still returned, so the
    // caller has it to delete.
    if (!w->OpenTreeTablesAndLoad())
        QTest::qFail("the tree tables did not open", __FILE__, __LINE__);
    return w;
}

// An unknown code gives the default row, recognisable by owner -1. Parameters are bound from 1 but
// result columns are read from 0.
MainWindowFixture::AnimalRow MainWindowFixture::animal(int code)
{
    db::Statement s(session().get(),
                    QStringLiteral("SELECT ANIMAL_NAME, ANIMAL_OWNER, ANIMAL_ORDER, ANIMAL_ANML "
                                   "FROM DAnimals WHERE ANIMAL_CODE = ?"));
    s.bind(1, code);
    AnimalRow r;
    if (s.step())
        r = AnimalRow{s.text(0), int(s.int64(1)), int(s.int64(2)), s.int64(3) != 0};
    return r;
}

MainWindowFixture::SrvnRow MainWindowFixture::srvn(int code)
{
    db::Statement s(
        session().get(),
        QStringLiteral("SELECT SRVN_NAME, SRVN_OWNER, SRVN_ORDER, SRVN_SRVN, SRVN_EACH, "
                       "SRVN_PREC FROM DSrvn WHERE SRVN_CODE = ?"));
    s.bind(1, code);
    SrvnRow r;
    // The braces fill SrvnRow by position, so the SELECT list and the struct's fields must keep
    // the same order.
    if (s.step())
        r = SrvnRow{s.text(0),       int(s.int64(1)), int(s.int64(2)),
                    s.int64(3) != 0, int(s.int64(4)), int(s.int64(5))};
    return r;
}

bool MainWindowFixture::hasSrvn(int code)
{
    db::Statement s(session().get(), QStringLiteral("SELECT 1 FROM DSrvn WHERE SRVN_CODE = ?"));
    s.bind(1, code);
    return s.step();
}

// COUNT(*) yields a row even for an empty table, so 0 means no animals and -1 that the query gave
// no row.
int MainWindowFixture::animalCount()
{
    db::Statement s(session().get(), QStringLiteral("SELECT COUNT(*) FROM DAnimals"));
    return s.step() ? int(s.int64(0)) : -1;
}
