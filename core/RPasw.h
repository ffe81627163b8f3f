#pragma once

// The password prompt "ПАРОЛА" that the main window shows at its activation
// while a password is set.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;

class TRPaswForm : public QDialog {
    Q_OBJECT
public:
    explicit TRPaswForm(QWidget *parent = nullptr);

    QLabel *Label1;
    QLineEdit *ENewPath;
    QFrame *ButtonPanel;
    QPushButton *BYes;
    QPushButton *BCancel;

    void LayOut();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_layingOut = false;
};

// The login: while the password file holds a password, shows the prompt
// until the typed password matches or the prompt is cancelled. True when the
// password was accepted or none is set; false when the login was cancelled
// (also when the prompt or the check failed).
bool RunLogin(QWidget *parent);
