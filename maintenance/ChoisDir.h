#pragma once

// The folder chooser: the target of a full archive (mode 0, the folder may be
// created), the source of a restore (mode 1) or an existing folder of the
// catalogue import (mode 3). The caller creates it, sets Mode, may set the
// folder list's directory, runs it through Modal::run and reads EFolder after
// OK. The drive list offers the root of the file system and the user's home.

#include <QDialog>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

class TDirForm : public QDialog {
    Q_OBJECT
public:
    // The result with which a refused OK keeps the dialog open.
    static constexpr int ModalIgnore = 5;

    explicit TDirForm(QWidget *parent = nullptr);

    quint8 Mode = 0;

    // Puts the folder list (and the drive list) on a folder.
    void SetDirectory(const QString &path);
    // The folder the list shows.
    QString Directory() const;

    QLabel *Label1 = nullptr;
    QLineEdit *EFolder = nullptr;
    QLabel *LCatalog = nullptr;
    QTreeView *DirectoryListBox1 = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *DriveComboBox1 = nullptr;
    QPushButton *BIzbor = nullptr;
    QPushButton *BOtkaz = nullptr;

    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormResize();
    void DirectoryListBox1Change();
    void DriveComboBox1Change();
    void BIzborClick();

    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setListDirectory(const QString &path);
    void refuse();

    QFileSystemModel *m_model = nullptr;
    QString m_drive;
    bool m_firstShow = true;
};
