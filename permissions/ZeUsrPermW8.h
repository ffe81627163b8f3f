#pragma once

// The permissions tool's one window: one button that grants the permissions
// on the data root, shows the report and ends the program.

#include <QWidget>

class QPushButton;
class QShowEvent;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);

    QPushButton *Button1 = nullptr;

    // Sizes the window and places the button from the caption texts.
    void FormShow();
    // Grants the permissions, then closes the window.
    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;
};

extern TForm1 *Form1;
