#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class TDAJBIFORM;
namespace db {
class Session;
}

// A database in a temporary folder with the rows a test gives to DAnimals.DB
// and DSrvn.DB, the data module on it, and the main window opened on it as
// the program opens it at start-up.
class MainWindowFixture {
public:
    MainWindowFixture();
    ~MainWindowFixture();
    MainWindowFixture(const MainWindowFixture &) = delete;
    MainWindowFixture &operator=(const MainWindowFixture &) = delete;

    void addAnimal(int code, int owner, const QString &name, bool category, int order);
    void addSrvn(int code, int owner, const QString &name, bool ingredient, int order, int each = 0,
                 int vid = 0);
    // groups x perGroup ingredients under as many groups at the top.
    void addCatalogue(int groups, int perGroup);

    // A stored base ration (kind 1) or concentrate (kind 2) of a category,
    // standing for the ingredient srvn (0: none), with these components.
    void addComposite(int kind, int code, int animal, int srvn, const QList<int> &components);
    // Runs SQL on the database (rows that a test needs beyond the trees).
    void exec(const QString &sql);

    // The window with its trees loaded; the caller owns it.
    TDAJBIFORM *openWindow();

    struct AnimalRow {
        QString name;
        int owner = -1;
        int order = -1;
        bool anml = false;
    };
    struct SrvnRow {
        QString name;
        int owner = -1;
        int order = -1;
        bool isSrvn = false;
        int each = -1;
        int prec = -1;
    };
    AnimalRow animal(int code);
    SrvnRow srvn(int code);
    bool hasSrvn(int code);
    int animalCount();

    QString folder() const { return m_dir.path(); }

private:
    std::shared_ptr<db::Session> session() const;
    QTemporaryDir m_dir;
    QString m_ownSettings;
};

// Two species with their categories (cattle: heifers 3 before cows 2;
// sheep: ewes 5) and two groups of feeds (roughage: lucerne hay 2, maize
// silage 3; concentrates: barley 5, maize 6).
inline void AddTwoSpeciesTrees(MainWindowFixture &f)
{
    f.addAnimal(1, 0, QStringLiteral("Говеда"), false, 1);
    f.addAnimal(2, 1, QStringLiteral("Крави"), true, 2);
    f.addAnimal(3, 1, QStringLiteral("Юници"), true, 1);
    f.addAnimal(4, 0, QStringLiteral("Овце"), false, 2);
    f.addAnimal(5, 4, QStringLiteral("Овце майки"), true, 1);
    f.addSrvn(1, 0, QStringLiteral("Обемисти"), false, 1);
    f.addSrvn(2, 1, QStringLiteral("Люцерна сено"), true, 2, 0, 3);
    f.addSrvn(3, 1, QStringLiteral("Царевичен силаж"), true, 1, 1, 3);
    f.addSrvn(4, 0, QStringLiteral("Концентрати"), false, 2);
    f.addSrvn(5, 4, QStringLiteral("Ечемик"), true, 1, 2, 4);
    f.addSrvn(6, 4, QStringLiteral("Царевица"), true, 2, 3, 4);
}
