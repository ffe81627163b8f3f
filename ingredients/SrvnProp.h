#pragma once

#include <QDialog>

// The properties dialog of one ingredient, shown modally. It may change the
// ingredient's standard-inclusion mark; Each holds the mark when it closes.
class TSrvnPropForm : public QDialog {
    Q_OBJECT
public:
    explicit TSrvnPropForm(QWidget *parent = nullptr);

    int SrvnCode = 0;
    int Each = 0;
};
