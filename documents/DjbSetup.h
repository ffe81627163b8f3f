#pragma once

// The program setup dialog "SETUP (НАСТРОЙКИ)" and its page dialog
// "Оформяне на страница за печат": the working date, the currency, the screen
// and printer fonts, the page margins and line spacing, the printer.

#include <QDialog>

#include "core/DclDjb.h"

class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TPageForm : public QDialog {
    Q_OBJECT
public:
    explicit TPageForm(QWidget *parent = nullptr);

    QDoubleSpinBox *ETop;
    QDoubleSpinBox *EBottom;
    QDoubleSpinBox *ELeft;
    QDoubleSpinBox *ERight;
    QDoubleSpinBox *ESpacing;
    QPushButton *BCurrent;
    QPushButton *BSave;
    QPushButton *BYes;
    QPushButton *BCancel;

    // The values "Да" handed over, as PageMargins holds them.
    TPageMargins Margins;
    // PageMargins := Margins.
    void ApplyPageSetup();

private:
    void take();
};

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

    // True when the currency text is valid; otherwise says why.
    bool CheckCurrency();
    void BCurrentClick();
    void BSaveClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool apply();
    TPageForm *m_page;
};
