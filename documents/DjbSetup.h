#pragma once

// The program setup dialog "SETUP (НАСТРОЙКИ)": the working date, the
// currency, the screen and printer fonts, the page margins and line spacing
// (through its page dialog) and the printer. Nothing is applied before
// "Текущо установяване" (for this run) or "Запис" (also stored in the
// settings files); "Отказ" keeps every setting but a printer chosen.

#include <QDialog>

#include "core/DclDjb.h"
#include "documents/Mrgsetup.h"

class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TDjbSetupForm : public QDialog {
    Q_OBJECT
public:
    TDjbSetupForm(TPageForm *pageForm, QWidget *parent = nullptr);

    QLabel *LToday;
    QDateEdit *TodayDateTime;
    QLabel *LVal;
    QLineEdit *EVal;
    QToolButton *BRegSet;
    QPushButton *BPage;
    QPushButton *BFontScreen;
    QPushButton *BPrint;
    QPushButton *BFontPrint;
    QPushButton *BCurrent;
    QPushButton *BSave;
    QPushButton *BCancel;

    // The modal result of "Текущо установяване"; "Запис" closes with Accepted.
    static constexpr int ResultYes = 6;

    TFontRec WorkScreenFont;
    TFontRec WorkPrinterFont;
    bool CurrencyOk = true;

    // True when the currency text is valid; otherwise says why and puts the
    // focus back into the field.
    bool CheckCurrency();
    void BCurrentClick();
    void BSaveClick();
    void BRegSetClick();
    void BPageClick();
    void BFontScreenClick();
    void BFontPrintClick();
    void BPrintClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool apply();
    TPageForm *m_page;
};
