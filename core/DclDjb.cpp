/*
 * Defines the program-wide state and vocabulary once, so that every module including the header
 * shares the same variables. Numbers and flags start from the constants given here, while folders,
 * settings records and the working date start empty or zero. The vocabulary is filled during
 * static initialisation by a call at the end, and calling that function again overwrites each
 * text.
 */
#include "core/DclDjb.h"

quint8 LanguageIndex = 0;
qint8 CalcPrecision = 6;
quint8 QuantityPrecision = 6;
qint32 SimplexPrec = 8;
qint32 CompyPrec = 4;

QString ProgramFolder;
QString DataFolder;
QString DataRoot;
QString ArchDayFolder;
QString SettingsFolder;
QString FolderErrorText;

qint32 StartStep = 0;
qint32 CtrlHeightUnit = 0;
qint32 ScreenPixelsPerInch = 0;

// Starts as a null, invalid date, so it must be assigned before any date arithmetic.
QDate TodayDate;
ShortString CurrencyName;
qint32 EstimParamCode = 0;
TPageMargins PageMargins;
TDocHeaderRec DocHeader;
TDocSectionsRec DocSections;
TFontRec ScreenFont;
TFontRec PrinterFont;
bool PrinterPresent = false;

QList<qint8> DMRestrGroups;
ShortString SuhoOzn;

QString FreeTermName;
QString ToExcelCaption;
QString ImportGroupName;
QString WlagaName;
QString SuhoName;
QString MassName;
QString NewAnimalGroupName;
QString NewAnimalKindName;
QString NewSrvnGroupName;
QString NewSrvnName;
QString DependentIndicatorLabel;
QString DefiningIndicatorLabel;
QStringList FeedGroupNames;
QString MonthNames[13];

void SetDclDjbTexts()
{
    // Only the Bulgarian texts exist; every language index shows them.
    FreeTermName = QStringLiteral("Свободен член");
    ToExcelCaption = QStringLiteral("EXCEL файл");
    ImportGroupName = QStringLiteral("От СИЛМА 2000");
    WlagaName = QStringLiteral("ВЛАГА");
    SuhoName = QStringLiteral("СУХО ВЕЩЕСТВО");
    MassName = QStringLiteral("ЖИВА МАСА");
    NewAnimalGroupName = QStringLiteral("Нова група");
    NewAnimalKindName = QStringLiteral("Нов вид животни");
    NewSrvnGroupName = QStringLiteral("Нова група");
    NewSrvnName = QStringLiteral("Нова суровина");
    DependentIndicatorLabel = QStringLiteral("Зависим показател");
    DefiningIndicatorLabel = QStringLiteral("Определящ показател");

    // Position is the kind's code, so order matters: index 2 gives "Концентрат". Assigning the
    // whole list keeps a repeated call from appending duplicates.
    FeedGroupNames = {QStringLiteral("Друг"),
                      QStringLiteral("Основна дажба"),
                      QStringLiteral("Концентрат"),
                      QStringLiteral("Обемист фураж"),
                      QStringLiteral("Концентриран фураж"),
                      QStringLiteral("Междинен фураж")};

    static const char *const months[12] = {"януари",    "февруари", "март",    "април",
                                           "май",       "юни",      "юли",     "август",
                                           "септември", "октомври", "ноември", "декември"};
    MonthNames[0].clear();
    // Shifts by one so that a calendar month indexes directly: months[0], "януари", goes to
    // MonthNames[1] and months[11] to MonthNames[12].
    for (int i = 0; i < 12; ++i)
        MonthNames[i + 1] = QString::fromUtf8(months[i]);
}

namespace {
// The unit's start values that are not constants: the vocabulary.
const bool dclDjbInitialised = [] {
    // Must stay below the definitions above: initialisation within a source file follows their
    // order, so the strings are already constructed here.
    SetDclDjbTexts();
    return true;
}();
} // namespace
