#pragma once

#include <QMainWindow>

// The program's main window: the catalogue view with the trees of animal
// categories and ingredients, and the ration view of the ration editor.
class TDAJBIFORM : public QMainWindow {
    Q_OBJECT
public:
    explicit TDAJBIFORM(QWidget *parent = nullptr);
    ~TDAJBIFORM() override;
};

extern TDAJBIFORM *DAJBIFORM;
