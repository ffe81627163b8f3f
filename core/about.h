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

    // The upper panel: its frame is the lowered outer bevel, Panel1Inner the
    // raised inner bevel just inside it.
    QFrame *Panel1;
    QFrame *Panel1Inner;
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
