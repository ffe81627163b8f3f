#pragma once

#include <QDialog>

#include "ingredients/InfoModel.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class StringGrid;

// "Допълнителна информация": read-only facts about a ration ingredient;
// "Да" closes it, "Редакция" closes it with Retry to go on to the
// ingredient's properties.
class TInfoForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int Retry = 4;

    explicit TInfoForm(QWidget *parent = nullptr);
    void Fill(const TInfoData &info);

    QLabel *LName, *LVid, *LME, *LPrec, *LKol;
    QPlainTextEdit *ReadMemo, *EditMemo;
    StringGrid *IngrGrid;
    QWidget *NotePanel;
    QPushButton *BSave, *BEdit;
};
