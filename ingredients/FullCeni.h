#pragma once

#include <QDialog>

// The full price list by date of a group of ingredients, shown modally.
class TFullCeniForm : public QDialog {
    Q_OBJECT
public:
    explicit TFullCeniForm(QWidget *parent = nullptr);

    int GroupCode = 0;
};
