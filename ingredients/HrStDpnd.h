#pragma once

// The ingredient's own dependency formula of one value row: a working copy
// of the row's terms (determining indicators, a free term, coefficients),
// edited and written back into the editor's terms on save, or dropped on
// cancel. The moisture and dry-matter rows show their fixed formula (100
// minus the partner) and cannot be changed. No widget: the term panel of
// THrStoinForm shows it.

#include <QList>
#include <QString>
#include <QVector>

#include <optional>

class THrStoinModel;

// One term of the working copy (TDSDpnd.DB).
struct THrStWorkTerm {
    qint32 Code = 0; // the determining indicator; 0 the free term
    int Order = 0;
    int Dim = 0;
    std::optional<double> Koef;
};

class THrStDpndEditor {
public:
    explicit THrStDpndEditor(THrStoinModel &model);

    int CutTermCode = -1;
    int FormulaLimit = 240;

    // Opens the editor on a value row; false while values cannot be edited.
    bool Open(int row);
    bool IsOpen() const { return m_open; }
    // The row is neither moisture nor dry matter: its formula may change.
    bool Editable() const { return m_editable; }
    qint32 RowCode() const { return m_code; }
    // "    Зависимост на NAME [measure]  от".
    const QString &Heading() const { return m_heading; }
    // The row's designation and " = " (LDpnd) and the formula (LForm).
    const QString &LDpnd() const { return m_ldpnd; }
    const QString &Formula() const { return m_formula; }

    const QVector<THrStWorkTerm> &Work() const { return m_work; }
    QString TermName(int i) const;
    QString TermOzn(int i) const;
    QString TermDimName(int i) const;
    // The catalogue indicators offered as determining indicators, in order.
    QList<qint32> Candidates() const;
    bool Candidate(qint32 code) const;

    // Adds a determining indicator; false (with the message) on a cycle or
    // a formula that would be too long.
    bool AddDeterminant(qint32 code);
    bool AddFreeTerm();
    bool HasFreeTerm() const;
    // A double click or F2 on the term grid: with no move pending the
    // coefficient of the term at i is to be typed; an empty working copy
    // first gets a free term. The term whose coefficient is typed, -1 when
    // none may be.
    int StartKoefEdit(int i);
    // Sets a term's coefficient from typed text (empty: none); false when
    // the text is no number or the formula no longer fits.
    bool SetKoefText(int i, const QString &text);
    // Sets a term's coefficient directly (the coefficient in other units).
    bool SetKoef(int i, std::optional<double> koef);
    // Asks, then deletes a term.
    bool DeleteTerm(int i);
    bool CutTerm(int i);
    // Moves the marked term before the term i; the index of the moved term.
    int PasteTerm(int i);
    void CancelTermMove();
    bool BuildFormulaText(int limit);

    // Writes the working copy into the ingredient's terms, closes and offers
    // the recomputed dependents.
    void Save();
    void Cancel();

private:
    bool Reaches(qint32 from, qint32 target) const;
    void Renumber();

    THrStoinModel &m_model;
    bool m_open = false;
    bool m_editable = false;
    qint32 m_code = 0;
    QString m_heading;
    QString m_ldpnd;
    QString m_formula;
    QVector<THrStWorkTerm> m_work;
};
