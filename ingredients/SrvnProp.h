#pragma once

#include <QDialog>

#include "ingredients/SrvnPropModel.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;
class StringGrid;

// "Характеристики": the properties of one ingredient, shown modally over
// SrvnPropModel. "Запис" stores them and closes with OK.
class TSrvnPropForm : public QDialog {
    Q_OBJECT
public:
    explicit TSrvnPropForm(QWidget *parent = nullptr);

    int SrvnCode = 0;

    void FormShow();
    void BSaveClick();
    void BPrintClick();
    void CEachFullClick();
    void CEachOsnClick();
    void CEachKncClick();

    SrvnPropModel &Model() { return m_model; }
    // The text block before the grid and the one after it, as printed.
    QStringList PrintLinesBefore() const;
    QStringList PrintLinesAfter() const;

    QFrame *InfoPanel;
    QLabel *LName, *LVid, *LNameCode;
    QGroupBox *RVidSrvn;
    QRadioButton *RVidItems[4];
    QFrame *CheckPanel;
    QLabel *LVkl;
    QCheckBox *CEachFull, *CEachOsn, *CEachKnc, *CME;
    QLabel *LME, *LLPrec, *LPrec, *LKPrec, *LKg1, *LKg2;
    QLineEdit *EPrec, *EKPrec;
    QPlainTextEdit *ReadMemo, *EditMemo;
    StringGrid *IngrGrid;
    QPushButton *BPrint, *BSave, *BCancel;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPrec();
    SrvnPropModel m_model;
    int m_prec = 6, m_kprec = 6;
    bool m_shown = false;
};
