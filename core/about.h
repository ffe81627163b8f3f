#pragma once

// The about box "За програмата ЗЕЛТА 2004": the program's name, what it is
// for and its version.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QFrame *Panel1;
    QLabel *ProgramIcon;
    QLabel *ProductName;
    QLabel *Comments;
    QLabel *Comments2;
    QLabel *Version;
    QFrame *Panel2;
    QPushButton *OKButton;

    // Sets the texts, applies the screen font and lays the box out.
    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;
};
