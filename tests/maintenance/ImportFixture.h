/*
 * Extends the maintenance fixture with test data for an import. The base constructor creates and
 * opens the database first; the constructor here then adds indicators and values to its rows and
 * writes three Paradox tables. The builder functions return rows as plain value lists, matched to
 * the columns by position, so their order has to follow the column lists of paradoxfixture.
 */
#pragma once

// A catalogue and a source folder of the other feed product for the import
// tests. The own catalogue: indicators "Суха маса" (%), "Суров протеин"
// (g/kg), "Енергия" (MJ/kg); raw materials "Царевица", "Люцерна", "Ечемик"
// in the group "Фуражи", with values for "Ечемик". The source: PKZT.DB,
// SRVN.DB and HrSt.DB written by the test.

#include "common/ParadoxWriter.h"
#include "common/SqlRows.h"
#include "maintenance/MaintenanceFixture.h"

#include <QDate>
#include <QDir>

namespace importfixture {

using paradoxfixture::writeTable;

// The source indicators: code, name, measure (13 is unknown: 25).
inline QList<QVariantList> sourceIndicators()
{
    // The code also goes into the second column as text.
    auto row = [](int code, const char *name, const char *ozn, int dim, int prec, bool zero,
                  bool me) {
        return QVariantList{code,
                            QString::number(code),
                            QString::fromUtf8(name),
                            QString::fromUtf8(ozn),
                            1,
                            "",
                            dim,
                            "",
                            prec,
                            "",
                            "",
                            "",
                            zero,
                            me};
    };
    // Against the own catalogue, 14 has the same name, 10 differs only in letter case, and 11 and
    // 12 have no counterpart.
    return {row(10, "СУРОВ ПРОТЕИН", "СП", 2, 1, false, false),
            row(11, "Калций", "Ca", 2, 2, true, false), row(12, "Фосфор", "P", 2, 2, false, true),
            row(13, "Лош показател", "Х", 25, 0, false, false),
            row(14, "Суха маса", "СВ", 7, 1, false, false)};
}

// cena is a QVariant so that a row can also carry an empty price.
inline QVariantList sourceRawMaterial(int code, const QString &name, const QVariant &cena, int vid,
                                      const QString &note)
{
    return {code, "", name, cena, 1.5, 2, false, true, "", note, vid};
}

inline QList<QVariantList> sourceRawMaterials()
{
    // Code 100 differs from the own "Ечемик" only in letter case. Its note is 60 Cyrillic letters,
    // which take 120 bytes in UTF-8. The price 0.004 becomes 0.00 at two decimals.
    return {sourceRawMaterial(100, "ечемик", 12.5, 4, QString(60, QChar(0x0431))),
            sourceRawMaterial(101, "Соя", 0.004, 17, "соя"),
            sourceRawMaterial(102, "Премикс", 3.2, 10, QString())};
}

inline QList<QVariantList> sourceValues()
{
    auto v = [](int key, int srvn, int pkzt, double stoin, int dim, int prec) {
        return QVariantList{key, srvn, pkzt, stoin, dim, prec};
    };
    // Key 3 has the unit 99, and key 6 points to indicator 99, which sourceIndicators does not
    // hold.
    return {v(1, 100, 10, 115.5, 2, 1), v(2, 100, 11, 1.2, 2, 2), v(3, 100, 12, 5, 99, 2),
            v(4, 101, 10, 440, 2, 1),   v(5, 102, 11, 3.3, 2, 2), v(6, 102, 99, 7, 2, 2)};
}

class Fixture : public maintfixture::Fixture {
public:
    QString source;

    Fixture()
    {
        SetDclDjbTexts();
        // A fixed day keeps results from depending on when the tests run.
        TodayDate = QDate(2025, 3, 10);
        // Lies in the base's temporary folder and is removed with it.
        source = dir.filePath(QStringLiteral("SILMA"));
        QDir().mkpath(source);
        auto s = DM->database();
        s->execute(QStringLiteral(
            "INSERT INTO DPkzt(PKZT_ORDER, PKZT_NAME, PKZT_OZN, PKZT_DIM, PKZT_DDIM, PKZT_PREC, "
            "PKZT_ZERO, PKZT_ME, PKZT_TOWARD) VALUES (1, 'Суха маса', 'СВ', 1, 1, 1, 0, 0, NULL), "
            "(2, 'Суров протеин', 'СП', 2, 2, 0, 0, 0, 1), (3, 'Енергия', 'ОЕ', 7, 7, 2, 0, 0, "
            "NULL)"));
        // The base inserts the group first, so code 1 is "Фуражи" and codes 2 to 4 are the raw
        // materials; 4 is "Ечемик", which gets the values below.
        s->execute(QStringLiteral("UPDATE DSrvn SET SRVN_SRVN = 1 WHERE SRVN_CODE > 1"));
        s->execute(QStringLiteral("UPDATE DSrvn SET SRVN_SRVN = 0 WHERE SRVN_CODE = 1"));
        s->execute(QStringLiteral("UPDATE DSrvn SET SRVN_EACH = 2 WHERE SRVN_CODE = 4"));
        s->execute(QStringLiteral(
            "INSERT INTO DHrSt(HRST_SRVN, HRST_PKZT, HRST_STOIN, HRST_DIM, HRST_PREC) VALUES "
            "(4, 1, 88, 1, 1), (4, 2, 100, 2, 0), (4, 3, 12, 7, 2)"));
        writeSource(sourceIndicators(), sourceRawMaterials(), sourceValues());
    }

    // Takes the three lists separately, so a test can change one and pass the defaults for the
    // others.
    void writeSource(const QList<QVariantList> &indicators, const QList<QVariantList> &rawMaterials,
                     const QList<QVariantList> &values)
    {
        const QDir d(source);
        writeTable(d.filePath("PKZT.DB"), paradoxfixture::sourceIndicatorColumns(), indicators);
        writeTable(d.filePath("SRVN.DB"), paradoxfixture::sourceRawMaterialColumns(), rawMaterials);
        writeTable(d.filePath("HrSt.DB"), paradoxfixture::sourceValueColumns(), values);
    }

    QStringList rows(const QString &sql) { return queryRows(*DM->database(), sql); }
};

} // namespace importfixture
