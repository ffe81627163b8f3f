#pragma once

// The coefficient of a dependency term in other measures: the user picks
// current measures of the dependent and the determining indicator (of the
// kinds of their working measures), sees and types the coefficient in them,
// and gets it back in the working measures. Opened by the dependency editors'
// "Стойност в друга мерна единица"; it reads and writes no table.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The coefficient Working, held for the working measures, written for the
// current ones (the factors of the four measures; the determining pair only
// when UseDeterminant): at 4 decimals, more while the text shows nothing, up
// to 35; trailing zeros cut. Empty when no decimals show it.
QString CoefficientToCurrent(double working, double curDep, double workDep, double workDet,
                             double curDet, bool useDeterminant);

class TOthDpndDimForm : public QDialog {
    Q_OBJECT
public:
    explicit TOthDpndDimForm(QWidget *parent = nullptr);

    // Set by the caller.
    QLabel *Label6 = nullptr; // dependent indicator heading
    QLabel *LDRab = nullptr;  // its working measure's name
    QComboBox *CDpnd = nullptr;
    QWidget *Panel2 = nullptr; // the determining indicator's panel
    QLabel *Label4 = nullptr;
    QLabel *LORab = nullptr;
    QComboBox *COpr = nullptr;
    QLabel *LVhod = nullptr; // the initial coefficient
    QLabel *LKoef = nullptr; // the coefficient in the working measures: the result
    QLineEdit *EKoef = nullptr;
    QPushButton *BSave = nullptr;
    QPushButton *BCancel = nullptr;

    // FormShow: fills the measure lists and the values (run when shown).
    void Prepare();
    void CDpndChange();
    // Leaving EKoef: the typed coefficient back in the working measures;
    // false when the text is no number (the message shown).
    bool EKoefExit();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_prepared = false;
};
