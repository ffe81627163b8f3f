#pragma once

#include <QDialog>

class QDateEdit;
class QPushButton;

// The date dialog of the price commands: a calendar picker set to the
// working date, "Да" (accepted) and "Отказ".
class TNewDateForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewDateForm(QWidget *parent = nullptr);

    QDateEdit *CnrDate;
    QPushButton *BYes;
    QPushButton *BCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fitToCaption();
};
