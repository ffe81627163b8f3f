#pragma once

// The split of an open full ration into a base ration and a concentrate,
// without any widget: one row per ingredient of the ration with its full
// quantity and the parts put into each, the automatic split by ingredient
// kind, the totals, the name proposals and checks, and the writing of both
// new stored rations. The dialog TOsnKncForm is a thin form over it.
//
// Units: the parts are kg; a concentrate's stored quantities are its
// ingredients' shares in % of the mixture, as the concentrate editor loads
// and saves them.

#include "ration/RationSession.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

class RationSplit {
public:
    struct Row {
        qint32 code = 0;
        int order = 0;
        double fullKol = 0.0;
        std::optional<double> oKol, kKol, kg; // base part, concentrate part, kg per kg
        QString name;
        int vid = 0;
        bool me = false;
        int prec = 0;
        // OK_CalcKOL: what is left of the full quantity, at KolPrec.
        double rest(int kolPrec) const;
    };

    RationSplit(RationSession &session, qint32 animalCode);

    // The rows of the ration's ingredients that are not stored rations and
    // have a quantity; false when there is none (the dialog is not shown).
    bool fill();
    const std::vector<Row> &rows() const { return m_rows; }
    int KolPrec = 0;
    double OsnTotal = 0.0, KncTotal = 0.0;
    qint32 NewOsnCode = 0, NewKncCode = 0;
    bool SplitChanged = false;

    // A part typed by the user: refused with "Общо до <full> kg!" when both
    // parts together exceed the full quantity at the row's precision.
    bool setParts(int row, std::optional<double> oKol, std::optional<double> kKol);
    // Why these parts cannot stand in the row ("Общо до <full> kg!"); empty
    // when they fit its full quantity.
    QString partsRefusal(int row, std::optional<double> oKol, std::optional<double> kKol) const;
    // The popup's and the main menu's moves.
    void wholeToBase(int row);
    void wholeToConcentrate(int row);
    void restToBase(int row);
    void restToConcentrate(int row);
    void autoSplit(int row);
    void autoSplitAll();
    void noBase();
    void noConcentrate();
    void RecalcSplitTotals(int which);
    // The save-for value: 1 when the concentrate has a total, else 0.
    QString saveForText() const;
    QString totalText(double total) const;

    // Names: free when no stored base ration (concentrate) of the category
    // dated the working date bears it (trimmed, case ignored).
    bool OsnNameFree(const QString &name) const;
    bool KncNameFree(const QString &name) const;
    // The proposed name for each kind from the full ration's name.
    QString proposeName(quint8 kind, const QString &djbName, int maxLength) const;

    // "Запис": the checks with their messages, then both rations written in
    // one transaction and, after the commit, their per-ration files. False
    // when nothing was written.
    bool save(const QString &osnName, const QString &kncName);

private:
    bool nameFree(quint8 kind, const QString &name) const;
    void WriteBaseRation(const QString &name);
    void WriteConcentrate(const QString &name);
    int rowPrec(int kprec) const;

    RationSession &s;
    qint32 m_animal;
    std::vector<Row> m_rows;
};
