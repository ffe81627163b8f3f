#pragma once

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QFrame;

// "Стандартно включени суровини": which ready components a new full ration
// will contain (none, a ready base ration, a ready concentrate, both). The
// chosen item decides which standard ingredients the ration editor puts in.
// Its only way out is "Да".
class TFullKindForm : public QDialog {
    Q_OBJECT
public:
    explicit TFullKindForm(QWidget *parent = nullptr);

    // The radio group RadioGroup1: the index of the chosen item (-1 none)
    // and the number of its items.
    int itemIndex() const;
    void setItemIndex(int index);
    int itemCount() const;

    QGroupBox *RadioGroup1 = nullptr;
    QPushButton *YesBtn = nullptr;
    QFrame *UPanel = nullptr;
    QFrame *LPanel = nullptr;
    QFrame *RPanel = nullptr;
    QFrame *DPanel = nullptr;

    // Sizes the form to its texts and the screen font.
    void LayoutFullKindForm();

    static QStringList items();

private:
    QButtonGroup *m_group = nullptr;
    QList<QRadioButton *> m_buttons;
};
