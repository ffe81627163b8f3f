#pragma once

#include <QDialog>

class QComboBox;

// The nutritive-value editor of one ingredient, shown modally. This is its
// frame: the caller sets the ingredient (and the ingredient to copy from),
// shows it and reads the edit mode afterwards.
class THrStoinForm : public QDialog {
    Q_OBJECT
public:
    explicit THrStoinForm(QWidget *parent = nullptr);

    int SrvnCode = 0;
    int CopyFromCode = 0;
    // 0: values local to an open ration; 1: the user saved them.
    int EditMode = 0;
    bool SavedChanges = false;
    bool AllowInsert = false;
    bool TableReady = false;
    // 0 as fed, 1 on dry matter.
    QComboBox *CSuhoAll = nullptr;
};
