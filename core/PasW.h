#pragma once

// The program's password, common to all its users, kept in TNDM.LGN in
// SettingsFolder, and the dialog TPasForm that sets, changes and removes it.
//
// The file holds either the hashed form, the only one written here: a zero
// byte, the mark "ZPW1" and a line feed, then libsodium's Argon2id string
// (salt, limits and hash) over the upper-case password; or the plain form of
// older installations: the password's Windows-1251 bytes, which can never
// begin with a zero byte. A plain file is accepted and, at the first match,
// replaced by the hashed form. No file, or an empty one, means no password.
// The password itself is never logged, shown or kept on disk.

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

inline constexpr const char *PasswordFileName = "TNDM.LGN";
// The longest password the change dialog sets.
inline constexpr int NewPasswordMaxLength = 30;

// SettingsFolder + "/TNDM.LGN".
QString PasswordFilePath();
// True when the file holds a password (it exists and is not empty).
bool PasswordIsSet();
// True when no password is set or the typed text matches the file, letter
// case ignored. A matched plain file is rewritten in the hashed form.
bool CheckPassword(const QString &typed);
// Writes the hashed form of a non-empty password, replacing the file. False
// when it cannot be written (the old file then stays).
bool WritePassword(const QString &password);
// Deletes the file when it exists; false when it stays.
bool RemovePassword();
// The upper-case form the comparison uses: each character that the Windows
// Cyrillic code page holds takes its capital from that code page.
QString PasswordUpper(const QString &text);

// The password-change dialog "ПРОМЯНА НА ПАРОЛА". Closing it with "Да" makes
// the change; "Отказ" changes nothing.
class TPasForm : public QDialog {
    Q_OBJECT
public:
    explicit TPasForm(QWidget *parent = nullptr);

    QFrame *TopPanel;
    QFrame *LeftPanel;
    QFrame *RightPanel;
    QFrame *ButtonPanel;
    QLabel *LOld;
    QLabel *LNew;
    QLabel *LDbl;
    QLineEdit *EOldPath;
    QLineEdit *ENewPath;
    QLineEdit *EDblPath;
    QPushButton *BYes;
    QPushButton *BCancel;

    // Help context of the dialog.
    static constexpr int HelpContext = 1500;

    void done(int result) override;
    // The change on a close with OK: checks the old password and the
    // repetition, then writes or removes the password.
    void FormClose();
    void LayOut();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_layingOut = false;
};
