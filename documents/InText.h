#pragma once

// The text window "ЗАПИС В RTF ФАЙЛ": the text of a preview's tables in an
// editor, where the user may change it, print it or save it as an RTF file.

#include <QDialog>
#include <QStringList>

class QAction;
class QTextEdit;

class TInTextForm : public QDialog {
    Q_OBJECT
public:
    explicit TInTextForm(QWidget *parent = nullptr);

    QTextEdit *RichEdit1;
    QAction *NSetup;
    QAction *NPrint;
    QAction *NTxtFile;
    QAction *NExit;

    void SetLines(const QStringList &lines);
    QStringList Lines() const;

    // "Настройки": the program setup; its screen font applied when accepted.
    void NSetupClick();
    // "Печат": the text on the current printer.
    void NPrintClick();
    // "Запис": asks for a file name and writes the text as RTF (the
    // extension rtf added when none was typed). False when nothing was written.
    bool NTxtFileClick();
    // Writes the text into an RTF file; false (with the message) on failure.
    bool SaveRtf(const QString &fileName);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyScreenFont();
};
