#pragma once

#include <QDialog>

#include "ingredients/CeniModel.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class StringGrid;

// "Цена": one ingredient's price history and a new price for a chosen day,
// shown modally over SrvnCeniModel.
class TSrvnCeniForm : public QDialog {
    Q_OBJECT
public:
    explicit TSrvnCeniForm(QWidget *parent = nullptr);

    int SrvnCode = 0;

    // Lists the history (deleting empty and zero prices); called before the
    // dialog is shown.
    void FillHistory();
    void FormShow();
    void ECenaExit();
    void BSaveClick();

    SrvnCeniModel &Model() { return m_model; }

    QLabel *LName;
    QLabel *LActual;
    QDateEdit *DToday;
    QLineEdit *ECena;
    QLabel *LLw;
    StringGrid *CeniGrid;
    QLabel *LipsaPanel;
    QPushButton *BSave;
    QPushButton *BCancel;

protected:
    void done(int result) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SrvnCeniModel m_model;
    double m_price = 0.0;
    bool m_readOk = true;
    // The text of the price edit as last read: a text is read (and a bad
    // one reported) once, whether the edit is left or "Запис" is pressed.
    QString m_readText;
    bool m_closing = false;
    bool m_shown = false;
};
