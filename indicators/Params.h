#pragma once

#include <QDialog>

// The norm-parameter catalogue, shown modally. When it closes the formula
// parameter list is built again from DPARAM.db; OznChanged tells the caller
// that a designation changed and its displayed formulas need rewriting.
class TParamsForm : public QDialog {
    Q_OBJECT
public:
    explicit TParamsForm(QWidget *parent = nullptr);

    bool OznChanged = false;

protected:
    void done(int result) override;
};
