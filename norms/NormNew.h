#pragma once

#include <QDialog>

// The norm editor of one animal category, shown modally. With a source
// category set it takes the marked parts of that category's norms.
class TNormForm : public QDialog {
    Q_OBJECT
public:
    explicit TNormForm(QWidget *parent = nullptr);

    int AnimalCode = 0;
    QString AnimalName;
    QString BaseCaption;
    int CopyFromAnimal = 0;
    bool CopyPkzt = false;
    bool CopySrvn = false;
    bool CopyRestr = false;
    bool CopyParams = false;
};
