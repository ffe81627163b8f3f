#pragma once

// The page dialog "Оформяне на страница за печат": the four page margins in
// millimetres (0..80, one decimal) and the line spacing of printouts as a
// factor of the letter height (1..5, two decimals).
//
// "Текущо" applies the values for this run, "Запис" also stores them in
// MARGINS.STP; inside the program setup only "Да" is shown, which keeps the
// values in the members until the setup dialog applies them.

#include <QDialog>

#include "core/DclDjb.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TPageForm : public QDialog {
    Q_OBJECT
public:
    explicit TPageForm(QWidget *parent = nullptr);

    // The modal result of "Текущо" and "Да".
    static constexpr int ResultYes = 6;

    double TopMargin = 0.0;
    double BottomMargin = 0.0;
    double LeftMargin = 0.0;
    double RightMargin = 0.0;
    double LineSpacing = 0.0;
    // The result of the last field check; false refuses OK and Yes.
    bool ValuesOk = false;

    QLineEdit *EUMarg;
    QLineEdit *EDMarg;
    QLineEdit *ELMarg;
    QLineEdit *ERMarg;
    QLineEdit *ELineSpace;
    QPushButton *BCurrent;
    QPushButton *BSave;
    QPushButton *BYes;
    QPushButton *BCancel;

    // PageMargins := the five members.
    void ApplyPageSetup();
    // Checks every field (a message for the first one refused) and reads the
    // five fields into the members; gives ValuesOk.
    bool ReadPageEdits();
    // Shows the members in the fields.
    void ShowValues();

    void BCurrentClick();
    void BSaveClick();
    void BYesClick();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool checkField(QLineEdit *edit, double &value, int prec, double min, double max);
};
