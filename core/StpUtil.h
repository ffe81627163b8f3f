#pragma once

#include <QByteArray>
#include <QString>

#include "core/DclDjb.h"

// The settings files of SettingsFolder: small little-endian binary records,
// texts length-prefixed in Windows-1251. A missing, short or unreadable file
// gives the defaults silently; a file that cannot be written is skipped.

// The regional currency symbol, taken from the system locale at start-up;
// tests set it.
extern QString LocaleCurrencySymbol;

// File names inside SettingsFolder.
inline constexpr const char *CurrencyFileName = "VLTA.STP";
inline constexpr const char *EstimFileName = "ESTIM.STP";
inline constexpr const char *MarginsFileName = "MARGINS.STP";
inline constexpr const char *ScreenFontFileName = "SCRFONT.STP";
inline constexpr const char *PrinterFontFileName = "PRNFONT.STP";
inline constexpr const char *DocHeaderFileName = "HeaderDoc.DDS";
inline constexpr const char *DocSectionsFileName = "CmnDDoc.DDS";

inline constexpr int FontRecBytes = 268;
inline constexpr int DocSectionsRecBytes = 52;
inline constexpr int DocHeaderRecBytes = 7;

// The sizes the screen font may take (the screen font dialog's limits). A
// screen font read from its file is brought into them, so that a damaged or
// hand-edited file cannot make the window unusable. The printer font has no
// such limits: any size a font can have (above 0) is kept.
inline constexpr int MinFontSize = 8;
inline constexpr int MaxFontSize = 16;
int LimitFontSize(int size);
bool ValidFontSize(int size);

void LoadSetup();
void SaveSetup();

void InitWorkingDate();
void LoadCurrencyName();
void SaveCurrencyName();
void LoadDocSetup();
void SaveDocSetup();
void LoadMargins();
void SaveMargins();
void LoadScreenFont();
void SaveScreenFont();
void LoadPrinterFont();
void SavePrinterFont();
void ProbePrinter();
void LoadEstimParam();
void SaveEstimParam();

// The defaults of the document settings.
TDocHeaderRec DefaultDocHeader();
TDocSectionsRec DefaultDocSections();

// The byte forms of the records, as the files hold them.
QByteArray FontRecToBytes(const TFontRec &rec);
bool FontRecFromBytes(const QByteArray &bytes, TFontRec &rec);
QByteArray DocSectionsToBytes(const TDocSectionsRec &rec);
bool DocSectionsFromBytes(const QByteArray &bytes, TDocSectionsRec &rec);
QByteArray DocHeaderToBytes(const TDocHeaderRec &rec);
bool DocHeaderFromBytes(const QByteArray &bytes, TDocHeaderRec &rec);

// The path of a file in SettingsFolder.
QString SettingsFilePath(const QString &fileName);
