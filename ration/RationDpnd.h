#pragma once

// The dependency editor of the open ration, without any widget: one limit
// formula (the minimum or the maximum) of the current indicator, edited as a
// scratch copy of its terms in TDRDpnd and written back into the ration's
// terms only by Save ("ДА"); Cancel ("Отказ") drops the copy.
//
// Also the walk over the ration's terms that both this editor and the
// indicator chooser use: it takes every indicator once, so a loop that is
// already in the stored terms ends the walk instead of hanging it.

#include <QString>

#include <functional>

class RationCompose;
class RationSession;
namespace db {
class Table;
}

// True when target is reached from start through the defining indicators of
// the ration's terms (TDRADPND, minimum and maximum formulas alike); start
// reaches itself.
bool DependsOn(qint32 start, qint32 target);

// Checks a formula text in display form: RightSyntax, then IPZ and CheckIPZ.
// Empty when it is valid (an empty text is), else the message to show.
QString FormulaError(const QString &text);

// Value of a coefficient text with the ration's parameter values (TDRParam);
// nothing when it does not compute. Marks no parameter as needed.
bool CoefficientValue(const QString &text, double &value);

class RationDpndEditor {
public:
    explicit RationDpndEditor(RationCompose &compose);
    ~RationDpndEditor();

    // The window's steps around the editor; each may be left empty.
    std::function<void()> lock;         // LockRationUi with every flag off
    std::function<void()> unlock;       // UnlockRationUi
    std::function<void()> afterChange;  // EstimateSufficiency and what follows a save
    std::function<void()> termsChanged; // the list of defining indicators changed
    std::function<void()> formulaShown; // LForm was built again
    // A term row went into edit (true) or back to rest (false): the list of
    // defining indicators and "ДА" rest while a coefficient is typed.
    std::function<void(bool editing)> termEditing;

    // OpenDpndEditor: side 1 the minimum, 0 the maximum of the current row of
    // the indicator table. False when it could not open (Cancel then ran).
    bool OpenDpndEditor(int side);
    bool isOpen() const { return m_open; }

    // ShowDpndFormula: builds LForm from the rows within the limit; false
    // (with "Прекалено дълга формула.") when it does not fit.
    bool ShowDpndFormula(int limit);

    // Adds the indicator c as a defining indicator (the loop check first).
    bool AddDefining(qint32 c);
    // "Свободен член или само параметрична зависимост".
    bool AddFreeTerm();
    // A double click on the term grid: on an empty grid it adds the free
    // term. True when the coefficient column is to be selected (not while a
    // move is pending).
    bool TermsDoubleClicked();
    bool freeTermAllowed();
    // "Изтриване" of the current row, after the question.
    bool DeleteTerm();
    // Types a coefficient into the current row and posts it with the checks
    // of a coefficient edit; false when the post was refused (the row then
    // stays in edit).
    bool SetCoefficient(const QString &text);
    // PostDpndRow: posts a pending edit of the term table as a coefficient
    // edit; false when it was refused.
    bool PostDpndRow();

    // Whether the list of defining indicators offers c.
    bool listAccepts(qint32 c);

    // "ДА"; false while the editor stays open.
    bool Save();
    // "Отказ".
    void Cancel();

    // The move of terms (cut and paste on LDPND_ORDER).
    int DpndCutState = -1;

    bool DpndEditMin = true;
    bool DpndCoefEdit = false;
    int DpndFormulaLimit = 240;
    QString DpndOldCoef;
    bool DpndRevert = false;
    QString DpndErrorText;

    // Captions: LDpndUp, LDpnd, LForm.
    QString LDpndUp, LDpnd, LForm;
    qint32 indicatorCode() const { return m_code; }

    db::Table &terms();

    // Texts of the editor's messages.
    static QString tooLong();
    static QString postOrCancel();
    static QString fillCoefficients();
    static QString badFormula();
    static QString loopMessage(const QString &dependent, const QString &defining);
    static QString deleteQuestion(const QString &name);

private:
    void calcFields(db::Table &t);
    void beforePost(db::Table &t);
    void afterPost(db::Table &t);
    void afterCoefficientPost(db::Table &t);
    void termAtRest();
    void renumber();
    void closeTables();
    int lastOrder();

    RationCompose &c;
    RationSession &s;
    bool m_open = false;
    qint32 m_code = 0;
};
