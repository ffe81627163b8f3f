#pragma once

// The designer of the ration document: which of its six sections are
// printed and in which order, new pages, keep-layout of wide tables, which
// columns of each section are printed (and their order), the rows' order,
// and the header lines. The design lives in CmnDDoc.DDS and HeaderDoc.DDS
// (DocSections, DocHeader), one column file per section of a table in the
// settings folder and the title text TitleDoc.DDS.
//
// The section loaders and the column files have no widget of their own; the
// form keeps the section tables in string grids, column 1.. carrying a
// TStrBool in its row-0 object.

#include <QDate>
#include <QDialog>
#include <QList>
#include <QMetaType>
#include <QStringList>

#include <array>

#include "core/DclDjb.h"
#include "platform/ui/GridColumns.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QAction;
class StringGrid;
class DataLink;
class DBGrid;
class RationMatrix;
namespace db {
class Table;
}

// A section column's TStrBool (core/DclDjb.h) rides in its row-0 cell.
Q_DECLARE_METATYPE(TStrBool)

// One record of a column file: 257 bytes, a length-prefixed Windows-1251
// field name of 255 characters and the printed flag.
struct TDocColumnRec {
    QString FieldName;
    bool Visible = true;
};

namespace DocColumnFile {
inline constexpr int RecordBytes = 257;
// The records of a file; a missing file gives none, a short last record is
// skipped.
QList<TDocColumnRec> read(const QString &path);
// Writes the file anew; throws std::runtime_error when it cannot be written.
void write(const QString &path, const QList<TDocColumnRec> &records);
} // namespace DocColumnFile

// The column files of sections 0 to 4 and the title file.
inline constexpr const char *SectionColumnFiles[5] = {"SrvnDoc.DDS", "SumDoc.DDS", "ParamDoc.DDS",
                                                      "PkztDoc.DDS", "PkztDDoc.DDS"};
inline constexpr const char *TitleDocFileName = "TitleDoc.DDS";

// The TStrBool of a section grid's column (col >= 1); a default one when
// the column carries none.
TStrBool SectionColumn(const StringGrid &grid, int col);
void SetSectionColumn(StringGrid &grid, int col, const TStrBool &sb);
// Moves a column or a row of a string grid with its texts and objects.
void MoveGridColumn(StringGrid &grid, int from, int to);
void MoveGridRow(StringGrid &grid, int from, int to);
// The first column (from 1) whose field name holds "ORDER" is numbered 1..n.
void RenumberOrderColumn(StringGrid &grid);

// Builds one section of a table (sections 0 to 4) from the source grid's
// columns and table, laid out by the column file fileName of the settings
// folder. True when the section has at least one data row. A table of one
// row is a section.
bool LoadSectionGrid(const QString &fileName, const QString &selectorField, StringGrid &grid,
                     const QList<DBGridColumn> &columns, DataLink *source,
                     const QStringList &fields, int formWidth);
// The matrix section: taken are the columns whose indicator belongs to the
// ration (mark 0), with a row of their units under the titles.
bool LoadMatrixSection(const RationMatrix &matrix, StringGrid &grid, int formWidth);
// Writes a section's column file and marks its columns saved.
void SaveColumnLayout(const QString &fileName, StringGrid &grid);
// A section grid's columns fitted to their texts: column 0 two characters
// wide, every other one at most 0.3 of the form's width.
void FitSectionColumns(StringGrid &grid, int formWidth);

class TDocDsgnForm : public QDialog {
    Q_OBJECT
public:
    explicit TDocDsgnForm(QWidget *parent = nullptr);
    ~TDocDsgnForm() override;

    static constexpr int SectionCount = 6;
    // Modal results: "Запис" Accepted, "За документа" ForDocument, "Отказ" Rejected.
    static constexpr int ForDocument = 2;

    // One section's controls.
    struct Section {
        QWidget *Sheet = nullptr;
        StringGrid *Grid = nullptr;
        QCheckBox *Print = nullptr;
        QCheckBox *NewPage = nullptr;
        QCheckBox *Width = nullptr;
        QSpinBox *Nomer = nullptr;
    };
    std::array<Section, SectionCount> sections;

    // The form's sections by their names.
    StringGrid *SrvnGrid, *SumGrid, *ParamGrid, *PkztGrid, *PkztDetGrid, *HrStGrid;
    QCheckBox *CSrvnPrint, *CSumPrint, *CParamPrint, *CPkztPrint, *CPkztDetPrint, *CHrStPrint;

    QTabWidget *PCDesign = nullptr;
    QCheckBox *COsnKnc = nullptr;
    QCheckBox *CFull = nullptr;
    QLabel *LFullSuho = nullptr;

    QCheckBox *CTitle = nullptr;
    QPlainTextEdit *MTitle = nullptr;
    QCheckBox *CVidAnimal = nullptr;
    QLineEdit *EVidAnimal = nullptr;
    QCheckBox *CName = nullptr;
    QLineEdit *EDName = nullptr;
    QCheckBox *CFoother = nullptr;
    QLineEdit *EFoother = nullptr;
    QCheckBox *CDate = nullptr;
    QDateEdit *PDDate = nullptr;
    QCheckBox *CKol = nullptr;
    QLabel *LDKol = nullptr;
    QCheckBox *CCena = nullptr;
    QLabel *LDCena = nullptr;
    QPushButton *BDoc = nullptr;
    QPushButton *BSave = nullptr;
    QPushButton *BCancel = nullptr;
    QAction *NPVisible = nullptr;

    QString SavedKindText;
    QString SavedNameText;
    QString SavedFooterText;
    QDate SavedDate;
    int VisibleTabCount = 0;

    // A section's tab is shown.
    bool tabShown(int section) const;
    void setTabShown(int section, bool on);
    // The page position of a section's tab (hidden tabs included).
    int pagePosition(int section) const;
    void setPagePosition(int section, int position);
    // The sections in page order.
    QList<int> pageOrder() const;
    // The section whose tab is active; -1 none.
    int activeSection() const;
    void setActiveSection(int section);

    bool LoadSectionGrid(const QString &fileName, const QString &selectorField, StringGrid &grid,
                         DBGrid *source, const QStringList &fields);
    bool LoadMatrixSection(const RationMatrix &matrix);
    void SaveColumnLayout(const QString &fileName, StringGrid &grid);
    void SaveDesign();
    // Sets the switches and tab positions from DocSections and DocHeader.
    void ReadStoredSwitches();
    // Copies the switches and tab positions into DocSections and DocHeader.
    void StoreSwitches();
    // Puts the designer back to the stored design (the designer's Cancel).
    void RestoreStoredDesign();
    void LoadTitle();

    void SetPositionSpins();
    // Moves the active tab to the visible position given (from 0).
    void MoveActiveTab(int position);
    // Flips the current column's visibility on the active section (0..4).
    void NPVisibleClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildHeader(QWidget *panel);
    void buildSection(int i, const QString &sheetName, const QString &caption,
                      const QString &gridName, const QString &prefix);
    int visiblePosition(int section) const;
    void sheetShown(int section);
    // The width the form has on the screen: a form not yet shown takes now
    // the size its showing gives it, so that the sections loaded before it
    // is shown are fitted as they are when it is.
    int shownWidth();
};
