#pragma once

#include <QDialog>

// The price editor of an ingredient or of a group, shown modally.
class TSrvnCeniForm : public QDialog {
    Q_OBJECT
public:
    explicit TSrvnCeniForm(QWidget *parent = nullptr);

    int SrvnCode = 0;
    bool IsGroup = false;
};
