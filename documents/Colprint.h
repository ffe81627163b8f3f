#pragma once

// The dialog "Колони" in which the user chooses whether one table of the
// preview is printed and which of its columns: checked always, grayed only
// when the column has a non-empty data cell, unchecked never.

#include <QDialog>
#include <QStringList>

#include <array>

#include "core/DclDjb.h"

class QCheckBox;
class QLabel;
class QPushButton;
class StringGrid;

class TColPrintForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxColumns = 20;

    explicit TColPrintForm(QWidget *parent = nullptr);

    // Filled by the caller before the show.
    QStringList Headers;
    // 1 always, 0 only if not empty, 255 (-1) never; exactly 20 entries.
    ArManyYesCols ColStates;

    QLabel *Label1;
    QCheckBox *CYesPri;
    std::array<QCheckBox *, MaxColumns> CheckBox{}; // CheckBox1 .. CheckBox20
    QPushButton *BSave;
    QPushButton *BCancel;

    // Shows the headers' boxes in two columns with their states.
    void ShowColumns();
    // Writes the boxes' states back into ColStates.
    void TakeStates();

    void done(int result) override;
};

// Runs the dialog for one grid of the preview. On OK the column states
// (the first 20 columns; later columns keep theirs) and the print-table flag
// are taken over; on cancel nothing changes.
void ChooseColumns(const StringGrid &grid, ArManyYesCols &colPrint, bool &printTable,
                   const QString &gridCaption, QWidget *parent = nullptr);
