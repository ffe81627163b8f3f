#pragma once

// The checklist of "Актуализиране на НОРМАТА": which parts of the open
// ration become the category's norms.

#include <QDialog>

class QCheckBox;
class QFrame;
class QGroupBox;
class QPushButton;

class TActualForm : public QDialog {
    Q_OBJECT
public:
    explicit TActualForm(QWidget *parent = nullptr);

    QGroupBox *InfoBox = nullptr;
    QCheckBox *CNormPkzt = nullptr, *CRestr = nullptr, *CNormSrvn = nullptr;
    QPushButton *YesBtn = nullptr, *CncBtn = nullptr;
    QFrame *UPanel = nullptr, *LPanel = nullptr, *RPanel = nullptr, *DPanel = nullptr;

    // Sizes the form to its check boxes and buttons in the screen font.
    void LayoutActualForm();

protected:
    void showEvent(QShowEvent *event) override;
};
