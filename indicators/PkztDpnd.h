#pragma once

// The dependency editor of the indicator catalogue: the standard dependency
// of the current indicator (DPDPND.db) is copied into the working table
// TDpnd.DB, edited there (determining indicators added from the candidate
// view, a free term, coefficients set, converted, deleted and reordered) and
// written back on save or dropped on cancel. No widget: the catalogue window
// shows its tables and forwards its commands.

#include <QString>

#include <functional>
#include <memory>

#include "platform/db/Table.h"

class TPkztCatalog;

class TPkztDpndEditor {
public:
    explicit TPkztDpndEditor(TPkztCatalog &catalog);
    ~TPkztDpndEditor();
    TPkztDpndEditor(const TPkztDpndEditor &) = delete;
    TPkztDpndEditor &operator=(const TPkztDpndEditor &) = delete;

    // The working table TDpnd.DB (ordered by DPND_ORDER).
    db::Table &DpndTable() { return *m_work; }

    bool IsOpen() const { return m_open; }
    // Neither moisture nor dry matter: the formula may be changed.
    bool Editable() const { return m_editable; }
    qint32 IndicatorCode() const { return m_code; }
    // "    Зависимост на NAME [measure]  от".
    QString Heading() const { return m_heading; }
    // The designation, " = " and the displayed formula: the catalogue's at
    // opening, then the working copy's as the terms change.
    QString FormulaLine() const;
    // The displayed formula of the working copy.
    const QString &Formula() const { return m_formula; }

    int CutTermCode = -1;
    int FormulaLimit = 240;
    bool TermAppendAllowed = false;
    bool RestoringKoef = false;
    QString SavedKoefText;

    // Called when the editor opens and closes (the window shows its panel).
    std::function<void()> Opened;
    std::function<void()> Closed;

    // OpenDependencyEditor for the current catalogue indicator; false when
    // the catalogue is empty or its row is being edited.
    bool Open();
    // Adds the candidate view's current row as determining indicator.
    bool AddDeterminant();
    bool AddFreeTerm();
    // Sets the current term's coefficient from a typed text (empty: none)
    // and posts it; false when refused.
    bool SetKoefText(const QString &text);
    // Rebuilds the displayed formula; false (and the message) when it does
    // not fit the limit.
    bool BuildFormulaText(int limit);
    bool PostTermEdit();
    // Asks and deletes the current term.
    void DeleteTerm();
    bool CutTerm();
    // Moves the marked term before the current one.
    void PasteTerm();
    void CancelTermMove();
    bool HasFreeTerm();
    // Writes the working copy into DPDPND.db and closes.
    void Save();
    void Cancel();

    // The candidate view offers an indicator as determining indicator.
    bool Candidate(qint32 code);

private:
    void AfterPost(db::Table &t);
    void CalcFields(db::Table &t);
    // Appends a row to the working table: the one way a term is added (its
    // before-insert refuses every other append).
    void AppendWorkRow();
    void AppendTerm(qint32 code, int dim);
    void Renumber();
    void CloseEditor();
    bool Reaches(qint32 from, qint32 target) const;
    QString NameOf(qint32 code) const;
    bool WorkHas(qint32 code);

    TPkztCatalog &m_catalog;
    std::unique_ptr<db::Table> m_work;
    bool m_open = false;
    bool m_editable = false;
    qint32 m_code = 0;
    QString m_heading;
    QString m_formula;
    bool m_inserting = false;
};
