#pragma once

// Shared services of the editors, the delete cascades and the print routines:
// the unit's messages, the printer test, date texts, record file names, memo
// test and the displayed text of a dependency formula; the font records and
// clearing the settings; the grid helpers shared by the forms.

#include <QString>
#include <QStringList>

#include "core/DclDjb.h"
#include "platform/ui/FontInfo.h"

class QTableView;
class QWidget;

// The unit's message table, filled for LanguageIndex by SetUtilityMessages.
extern QString MsgOutOfMeasureRange;
extern QString MsgAttention;
extern QString MsgKindMismatch;
extern QString MsgCatalogueMeasureKept;
extern QString MsgNoValuesChanged;
extern QString MsgPreviewOnly;
extern QString MsgInvalidValueFor;
extern QString MsgNoPrinter;

void SetUtilityMessages();

// True when a printer can be used; otherwise says so and gives false.
bool PrinterReady();

struct TDateRec {
    quint16 Day = 0;
    quint16 Month = 0;
    quint16 Year = 0;
};

// "05 март 2004": two-digit day, month name, year.
QString DateRecToText(const TDateRec &date);

// The code in upper-case hexadecimal, left-padded with "0" to eight characters.
QString CodeFileName(qint32 code);

// True when some line of the memo text holds a character other than a blank.
bool MemoHasText(const QString &memo);

// Appends one term to a displayed dependency formula: a term with a
// coefficient to Formula ("2.5*CP-NDF"), a free term (empty Coef) to
// FreeTerms, separated by ";". Ok is false when the term did not fit Limit or
// when the joined text "Formula ; FreeTerms" no longer stays below Limit.
void AppendDependencyTerm(const QString &coef, const QString &designation, QString &formula,
                          QString &freeTerms, int limit, bool &ok);

// ---- Font records and settings ---------------------------------------------

// The record of a font: name (cut to 255 characters), size, colour, style and
// pitch; the character set is always the default one (1).
void FontToRecord(const FontInfo &Font, TFontRec &Rec);
void FontToRecord(const QWidget *Widget, TFontRec &Rec);
// Gives a font the record's name, size, colour, style and pitch and the
// default character set, whatever the record's.
void ApplyFontRecord(const TFontRec &Rec, FontInfo &Font);
void ApplyFontRecord(const TFontRec &Rec, QWidget *Widget);
// 0 equal; +10 when the names (letter case included), sizes or styles differ;
// +1 when the colours or character sets differ.
// The printer font chosen in a font dialog that starts on it; a confirmed
// choice is kept with the colour the font had. False when given up.
bool ChoosePrinterFont(QWidget *parent);
quint8 CompareFonts(const FontInfo &A, const FontInfo &B);
quint8 CompareFonts(const QWidget *A, const QWidget *B);
quint8 CompareFontToRecord(const FontInfo &Font, const TFontRec &Rec);
quint8 CompareFontToRecord(const QWidget *Widget, const TFontRec &Rec);

// The patterns of the files that clearing the settings deletes, in order.
QStringList ClearSettingsPatterns();
// Deletes the settings files of SettingsFolder (patterns matched without
// regard to letter case); the document designs and the grid fallback stay.
void ClearSettings();

// ---- Grid helpers ------------------------------------------------------------

class QComboBox;
class StringGrid;

// Puts the combo's text at the top of its items (the search history) when no
// item equals it in upper case.
void RememberSearchText(QComboBox *Combo);
// Finds the next data row of a string grid whose first column holds the
// combo's text (in upper case), round to the current row.
void FindTextInStringGrid(StringGrid *Grid, QComboBox *Combo);
// Sizes a preview paint box to the printed page at ScalePercent.
void SizePreviewBox(QWidget *Box, int ScalePercent);
int MmToPixels(double Millimetres);

class DBGrid;

// The name of TMPGRIDP.TGP, the grid layout fallback of SettingsFolder.
inline constexpr const char *GridFallbackFileName = "TMPGRIDP.TGP";
// SettingsFolder + "/" + Name + ".GRD".
QString GridLayoutPath(const QString &Name);
// Loads a saved column layout into a data grid; keeps the current one when
// the saved layout no longer fits the table's fields or cannot be read.
// Column widths are cut to 0.4 of the screen width. True when the saved
// layout was taken.
bool LoadGridLayout(DBGrid *Grid, const QString &FileName);
// The same with the screen width given.
bool LoadGridLayout(DBGrid *Grid, const QString &FileName, int ScreenWidth);
// Sets a font on all columns and titles; the column of BoldFieldName (any
// letter case) is bold, text and title; an empty name makes none bold.
void ApplyGridFont(DBGrid *Grid, const QFont &Font, const QString &BoldFieldName);
// Widens every shown column of a grid that is narrower than its title needs
// in the header's font and style, and the columns listed in TextColumns also
// to their widest cell text (at most 0.4 of the screen width), so that titles
// and names show whole; wider columns keep their widths.
void FitGridColumns(QTableView *Grid, const QList<int> &TextColumns = {});
// Copies the titles and the rows of a data grid's table into a string grid
// for printing: every row, the rows whose Boolean FilterField is true, or
// those whose FilterField is not empty. ColAlign gets 1 left, 2 right (and
// integers), 3 centre, 4 reals; ColPrint 1 for every column. False when no
// row was copied (the string grid is then empty).
bool DBGridToStringGrid(DBGrid *Grid, StringGrid *Strings, const QString &FilterField,
                        ArManyYesCols &ColAlign, ArManyYesCols &ColPrint);
// Finds the next row of a data grid's table (round to the current row) one
// of whose FieldNames contains the combo's text, in upper case.
void FindTextInGrid(QComboBox *Combo, DBGrid *Grid, const QStringList &FieldNames,
                    const QString &KeyField);
