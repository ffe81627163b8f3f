#pragma once

// Carrying limits between the open ration and its category's stored norms,
// without any widget: refreshing the ration's raw-material limits, general
// restrictions and parameter values from the norms, and writing one raw
// material's limits or one general restriction of the ration into the norms.
//
// Each refresh and each write runs in one transaction: after a failure the
// ration's working tables and the stored norms are as they were and the
// error passes on (the window's command guard shows it).

#include <QString>

#include <functional>

class RationCompose;
namespace db {
class Table;
}

class RationNorms {
public:
    RationNorms(RationCompose &compose, int animalCode, QString categoryName = {});

    // "Ограничения от БД": the limits of every raw material (all) or of the
    // current one from the norms; a raw material without a norm row keeps
    // its limits.
    void RestoreSrvnLimits(bool all);
    // "Хранителна стойност на суровините от БД" (all) and "Хранителна
    // стойност от базата данни" (the current raw material): the nutritive
    // values taken again from the catalogue, then the totals and indicators.
    void RestoreNutritiveValues(bool all);
    // "Общи ограничения от БД": every general restriction; a group without a
    // norm row loses its formulas, values and balancing marks.
    void RestoreSumRestr();
    // "Ограничения от БД" of the restriction grid: the current restriction;
    // a group without a norm row keeps it.
    void RestoreOneRestr();
    // "Възстановяване на параметрите по подразбиране".
    void RestoreParams();
    // "Възстановяване от БД" of the indicators: rebuilt from the norms (a
    // concentrate asks whether the norms of full and base rations join).
    void RestorePkzt();
    // "Възстановяване на ограниченията от нормата": the concentrate limits
    // of the current indicator.
    void RepNorm();
    // "Подреждане като в БД" of the indicators: the catalogue's order,
    // numbered 1..n (an indicator missing from the catalogue keeps its
    // number for the sort). Does not mark the ration changed.
    void OrderPkztAsCatalogue();

    // The questions before the one-row writes.
    QString SrvnWriteQuestion();
    QString RestrWriteQuestion();
    // "Актуализиране на ограниченията в нормата": asks, then writes the
    // current raw material's limits into the norm. False when not written.
    bool WriteSrvnLimits();
    QString PkztWriteQuestion();
    // "Актуализация на нормата" of the indicator grid: the current
    // indicator's limits (and a full or base ration's formula terms).
    bool WritePkzt();
    // "Актуализация на нормата" of the restriction grid.
    bool WriteRestr();
    // "Актуализиране на НОРМАТА": the question, then the parts chosen in the
    // checklist (chooseParts gets whether the general restrictions are
    // offered and returns false for "Отказ"). False when nothing was written.
    static QString WholeNormQuestion(const QString &categoryName);
    bool WriteWholeNorm(const std::function<bool(bool offerRestr, bool &pkzt, bool &restr,
                                                 bool &srvn)> &chooseParts);
    // The chosen parts of the whole norm, without questions.
    void WriteParts(bool pkzt, bool restr, bool srvn);

private:
    void storeSrvn(db::Table &t, int &highest);
    void storeRestr(db::Table &t);
    void storePkzt(db::Table &t, db::Table *dpnd, int &highest, bool withOrder,
                   bool dropStaleTerms);
    void restorePkzt(bool concentrate, bool all);
    void afterPkztRebuild(bool concentrate);
    RationCompose &c;
    int m_animal;
    QString m_name;
};
