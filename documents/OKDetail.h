#pragma once

// The composites of a ration for its document: the base rations and
// concentrates used as ingredients, each with its components scaled to the
// kilograms used in this ration, and the detail list of every raw material
// of the ration with what comes from the composites added in.
//
// Lines keep the order in which they were added; keys are raw-material codes
// as decimal texts, compared without regard to case. Every amount is tested
// at its own precision (RealCompare), so an amount that shows as zero counts
// as not positive. Rejected additions are silently ignored.

#include <QString>

#include <memory>
#include <vector>

class StringGrid;

// One component of a base ration or concentrate.
class TOneIngr {
public:
    TOneIngr(const QString &name, double amount, qint8 prec);
    // Scaled = Amount x Wanted / Sum (0 unless Sum > 0), rounded at Prec.
    void ScaleTo(double sum, double wanted);
    bool IsPositive() const;

    QString Name;
    double Amount = 0.0; // in the unit the composite was stored in
    double Scaled = 0.0; // kilograms in this ration
    qint8 Prec = 0;
};

// One raw material of the detail list.
class TDetIngr {
public:
    QString Name;
    double Amount = 0.0; // kilograms in this ration
    qint8 Prec = 0;
};

// One base ration (Vid 1) or concentrate (Vid 2) used in the ration.
class TOneOsnKnc {
public:
    TOneOsnKnc(const QString &name, quint8 vid, double wanted, qint8 prec);

    void AddIngr(qint32 code, const QString &name, double amount, qint8 prec);
    void SumIngr();
    // Scales every component and drops those that come to nothing.
    void ScaleIngr();
    void DeleteIngr(int index);

    int count() const { return int(IngrList.size()); }
    const QString &code(int i) const { return IngrList[size_t(i)].first; }
    TOneIngr &ingr(int i) const { return *IngrList[size_t(i)].second; }

    QString Name;
    quint8 Vid = 0;
    double Sum = 0.0;
    double Wanted = 0.0;
    qint8 Prec = 0;
    std::vector<std::pair<QString, std::unique_ptr<TOneIngr>>> IngrList;
};

class TOsnKnc {
public:
    TOsnKnc() = default;
    TOsnKnc(const TOsnKnc &) = delete;
    TOsnKnc &operator=(const TOsnKnc &) = delete;

    void AddOne(qint32 code, const QString &name, quint8 vid, double wanted, qint8 prec);
    void AddDetail(const QString &codeText, const QString &name, double amount, qint8 prec);
    // Adds every component's scaled amount into the detail list.
    void IngrToDetail();
    // The components of the composite at index: number, name, kilograms.
    void OsnKncToGrid(int index, StringGrid &grid) const;
    // The detail list: number, name, kilograms.
    void DetailToGrid(StringGrid &grid) const;
    void Clear();
    void Delete(int index);

    int count() const { return int(m_lines.size()); }
    const QString &code(int i) const { return m_lines[size_t(i)].first; }
    TOneOsnKnc &item(int i) const { return *m_lines[size_t(i)].second; }
    // The last composite added; null when there is none.
    TOneOsnKnc *last() const { return m_lines.empty() ? nullptr : m_lines.back().second.get(); }

    int detailCount() const { return int(DetailList.size()); }
    const QString &detailCode(int i) const { return DetailList[size_t(i)].first; }
    TDetIngr &detail(int i) const { return *DetailList[size_t(i)].second; }
    // Index of a detail entry by its code text; -1 when none.
    int findDetail(const QString &codeText) const;

    std::vector<std::pair<QString, std::unique_ptr<TDetIngr>>> DetailList;

private:
    std::vector<std::pair<QString, std::unique_ptr<TOneOsnKnc>>> m_lines;
};
