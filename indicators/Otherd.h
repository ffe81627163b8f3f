#pragma once

// A nutritive value in another measure of its kind: the user picks the
// measure, types the value in it and gets it back in the row's working
// measure at the row's precision. Opened by the nutritive-value editor.

#include <QDialog>

#include "core/DclDjb.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TOthDimForm : public QDialog {
    Q_OBJECT
public:
    explicit TOthDimForm(QWidget *parent = nullptr);

    // Set by the caller.
    qint8 WorkDim = 1;
    qint8 Prec = 3;
    ShortString ValueText; // in: the value in the working measure; out on OK
    bool AllowNegative = false;
    ShortString PkztName;
    // Set by the dialog.
    int OtherDim = 1;
    bool ValueOk = true;

    QLabel *Label1 = nullptr;
    QLabel *DimWorking = nullptr;
    QLabel *OldWorking = nullptr;
    QLabel *NewWorking = nullptr;
    QComboBox *CDimOther = nullptr;
    QLineEdit *ENewOther = nullptr;
    QPushButton *BYes = nullptr;
    QPushButton *BNo = nullptr;

    // FormShow (run when shown).
    void Prepare();
    void CDimOtherChange();
    void ENewOtherExit();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_prepared = false;
};
