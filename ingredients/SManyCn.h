#pragma once

#include <QDialog>

#include "ingredients/CeniModel.h"

class QComboBox;
class QMenuBar;
class QPushButton;
class StringGrid;

// "Цени": the ingredients below a group with their latest prices; the typed
// new prices are stored at the working date. Shown modally over SManyCnModel.
class TSManyCnForm : public QDialog {
    Q_OBJECT
public:
    explicit TSManyCnForm(QWidget *parent = nullptr);

    // The caller adds the rows, then fills the prices.
    void AddRow(qint32 code, const QString &name) { m_model.AddRow(code, name); }
    int RowsCount() const { return int(m_model.Rows.size()); }
    void FillPrices();

    // True when the grid's edits were read and stored (or there was nothing
    // to store); false when a bad price kept the cursor in its cell.
    bool NSaveClick();
    void NPrintClick();
    void PrintPreview1Click();
    void NExitClick();
    void BOFindClick();

    SManyCnModel &Model() { return m_model; }
    bool Changed() const { return m_changed; }

    QMenuBar *MainMenu;
    QComboBox *COFind;
    QPushButton *BOFind;
    StringGrid *CeniGrid;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    int newPriceCol() const { return m_model.HasPriceColumns ? 3 : 1; }
    void showRows();
    // Copies the grid's new-price texts into the model; false (with the
    // message of the bad cell and the cursor on it) when one does not read.
    bool takeEdits();
    void print(bool preview);
    bool closeAsked();
    // The check of a text for the current new-price cell before the edit
    // ends or the cursor or the focus leaves it: a text other than the
    // cell's must read as a price that is not negative; false (after
    // ReadReal's message when Tell is set) keeps it in its editor.
    bool checkText(const QString &text, bool tell);

    SManyCnModel m_model;
    bool m_changed = false;
    bool m_filling = false;
    bool m_closing = false;
    bool m_checking = false;
    // A refusal told in this turn of the event loop, and its text.
    bool m_told = false;
    QString m_toldText;
};
