#pragma once

// What every module of the program shares: the boxed values attached to list
// entries, grid cells and tree nodes, the program-wide state (folders,
// precisions, working date, settings records, language) and the vocabulary.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "core/IZP.h"

// A text of fixed capacity: storing a longer text keeps its first 255
// characters. Converts implicitly to and from QString.
class ShortString {
public:
    static constexpr int Capacity = 255;

    ShortString() = default;
    ShortString(const QString &text) : m_text(text.left(Capacity)) {}
    ShortString(const char *text) : ShortString(QString::fromUtf8(text)) {}
    ShortString &operator=(const QString &text)
    {
        m_text = text.left(Capacity);
        return *this;
    }
    ShortString &operator=(const char *text) { return *this = QString::fromUtf8(text); }

    operator const QString &() const { return m_text; }
    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    qsizetype size() const { return m_text.size(); }

    friend bool operator==(const ShortString &a, const ShortString &b)
    {
        return a.m_text == b.m_text;
    }
    friend bool operator==(const ShortString &a, const QString &b) { return a.m_text == b; }
    friend bool operator==(const QString &a, const ShortString &b) { return a == b.m_text; }

private:
    QString m_text;
};

// Keeps the first 255 characters of a text.
inline QString ShortText(const QString &text)
{
    return text.left(ShortString::Capacity);
}

// Root of the objects attached to list entries, grid cells and tree nodes.
// The lists do not own them: whoever empties a list frees its objects.
class TObject {
public:
    virtual ~TObject() = default;
};

class TLongint : public TObject {
public:
    explicit TLongint(qint32 value = 0) : Value(value) {}
    qint32 Value;
};

class TReal : public TObject {
public:
    explicit TReal(double value = 0.0) : Value(value) {}
    double Value;
};

class TShortint : public TObject {
public:
    qint8 Value = 0;
};

class TBoolean : public TObject {
public:
    bool Value = false;
};

// One column of a data grid, kept to test whether a saved layout still fits.
class TColObj : public TObject {
public:
    quint8 DataType = 0;
    bool Calculated = false;
};

class TName : public TObject {
public:
    ShortString Name;
};

class TTwinName : public TObject {
public:
    ShortString Name;
    ShortString Ozn;
};

// An indicator of the catalogue-import grids.
class TPkztRel : public TObject {
public:
    qint32 Code = 0;
    ShortString Ozn;
    quint8 Dim = 0;
};

// One column of a document-designer grid. Align: 1 left, 2 right, 3 centre,
// 4 on the decimal point.
class TStrBool : public TObject {
public:
    ShortString FieldName;
    bool SavedVisible = false;
    bool Visible = false;
    quint8 Align = 0;
};

// One indicator column of a nutrient matrix.
class TNaDiPrec : public TObject {
public:
    ShortString Name;
    quint8 Dim = 0; // measure code of the column's values
    qint8 Prec = 0; // display precision
    bool NonNeg = false;
    qint8 Mark = 0;
    bool IsMicro = false;
    qint32 Order = 0;
    double Total = 0.0;
};

// One ingredient row of a nutrient matrix.
class TIntShort : public TObject {
public:
    qint8 Mark = 0;
    bool Changed = false;
    bool IsMe = false;
    quint8 Vid = 0;
    qint32 Order = 0;
    double Share = 0.0;
};

// A list of texts each carrying an optional object, as the program's lists of
// codes with their boxed values. The list does not own the objects.
class TStringList {
public:
    struct Item {
        QString text;
        TObject *object = nullptr;
    };

    explicit TStringList(bool caseSensitive = false) : m_caseSensitive(caseSensitive) {}

    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    const QString &string(int i) const { return m_items.at(size_t(i)).text; }
    void setString(int i, const QString &text) { m_items.at(size_t(i)).text = text; }
    TObject *object(int i) const { return m_items.at(size_t(i)).object; }
    void setObject(int i, TObject *object) { m_items.at(size_t(i)).object = object; }
    int add(const QString &text, TObject *object = nullptr)
    {
        m_items.push_back({text, object});
        return count() - 1;
    }
    void insert(int i, const QString &text, TObject *object = nullptr)
    {
        m_items.insert(m_items.begin() + i, Item{text, object});
    }
    void remove(int i) { m_items.erase(m_items.begin() + i); }
    // Index of the first entry with this text, -1 when none.
    int indexOf(const QString &text) const
    {
        const auto cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        for (int i = 0; i < count(); ++i)
            if (m_items[size_t(i)].text.compare(text, cs) == 0)
                return i;
        return -1;
    }
    QStringList strings() const
    {
        QStringList r;
        r.reserve(count());
        for (const auto &it : m_items)
            r << it.text;
        return r;
    }
    void clear() { m_items.clear(); }
    // Frees every object and empties the list.
    void freeObjectsAndClear()
    {
        for (auto &it : m_items)
            delete it.object;
        m_items.clear();
    }
    bool caseSensitive() const { return m_caseSensitive; }

private:
    std::vector<Item> m_items;
    bool m_caseSensitive;
};

// Column widths in pixels of a preview.
using ArManyWidth = QList<qint32>;
// Per column: 1 always printed, 0 printed when not empty, -1 never; also
// per-column alignment codes.
using ArManyYesCols = QList<qint8>;
// Per column: the column is shown.
using ArManyBoolCols = QList<bool>;

// Page margins in millimetres and line spacing as a factor of the font height.
struct TPageMargins {
    double Top = 0.0;
    double Bottom = 0.0;
    double Left = 0.0;
    double Right = 0.0;
    double LineSpacing = 0.0;
};

// A font as the settings files keep it.
struct TFontRec {
    ShortString Name;
    qint32 Size = 0;
    quint32 Color = 0; // 0x00BBGGRR, or a system colour with the high bit set
    quint8 Style = 0;  // bit 0 bold, 1 italic, 2 underline, 3 strike-out
    quint8 Charset = 0;
    quint8 Pitch = 0; // 0 default, 1 variable, 2 fixed
};

// One section of the ration document.
struct TDocSectionRec {
    bool Print = false;
    bool NewPage = false;
    bool KeepLayout = false;
    qint32 Order = 0;
};

// Sections by index: 0 ingredients, 1 group restrictions, 2 parameters,
// 3 nutritive value, 4 nutritive value design, 5 nutritive value of the ingredients.
struct TDocSectionsRec {
    TDocSectionRec Sections[6];
    bool ShowComponents = false;
    bool FullDetail = false;
};

// The parts of the ration document's header.
struct TDocHeaderRec {
    bool Title = false;
    bool AnimalKind = false;
    bool RationName = false;
    bool Footer = false;
    bool Date = false;
    bool Quantity = false;
    bool Value = false;
};

// ---- Program-wide state ----------------------------------------------------

// Language of all texts: 0 Bulgarian, 1 Macedonian, 2 English, 3 Macedonian in
// Latin letters, 5 Russian. Only the Bulgarian texts exist, so every index
// shows them.
extern quint8 LanguageIndex;
// Decimals at which computed values and quantities are tested and compared.
extern qint8 CalcPrecision;
// Decimals of the quantities of the open ration (3 while a concentrate is open).
extern quint8 QuantityPrecision;
// Decimal digits of the simplex solver's zero tests and reduced-cost test.
extern qint32 SimplexPrec;
extern qint32 CompyPrec;

extern QString ProgramFolder;
extern QString DataFolder;
extern QString DataRoot;
extern QString ArchDayFolder;
extern QString SettingsFolder;
// Error or warning collected while the folders are resolved.
extern QString FolderErrorText;

// Step reached by the main window's creation.
extern qint32 StartStep;
// Layout unit in pixels.
extern qint32 CtrlHeightUnit;
// Screen resolution for millimetre-to-pixel conversions.
extern qint32 ScreenPixelsPerInch;

// The working date.
extern QDate TodayDate;
extern ShortString CurrencyName;
// Norm parameter of the sufficiency estimate.
extern qint32 EstimParamCode;
extern TPageMargins PageMargins;
extern TDocHeaderRec DocHeader;
extern TDocSectionsRec DocSections;
extern TFontRec ScreenFont;
extern TFontRec PrinterFont;
extern bool PrinterPresent;

// Formula function names (FormulaFuncs), the parameter designations with
// their TCodeName entries (FormulaParams) and the copy kept while the
// parameter editor renames designations (OldFormulaParams) belong to the
// formula language: core/IZP.h.

// Ingredient kinds that have a dry-matter restriction row.
extern QList<qint8> DMRestrGroups;
// Designation of the dry-matter indicator.
extern ShortString SuhoOzn;

// ---- Vocabulary ------------------------------------------------------------

extern QString FreeTermName;
extern QString ToExcelCaption;
extern QString ImportGroupName;
extern QString WlagaName;
extern QString SuhoName;
extern QString MassName;
extern QString NewAnimalGroupName;
extern QString NewAnimalKindName;
extern QString NewSrvnGroupName;
extern QString NewSrvnName;
extern QString DependentIndicatorLabel;
extern QString DefiningIndicatorLabel;
// Names of the ingredient kinds by SRVN_VID, 0 to 5 (0 stands for an empty kind).
extern QStringList FeedGroupNames;
// Month names, 1 to 12 (entry 0 is empty).
extern QString MonthNames[13];

// Fills the vocabulary for the current LanguageIndex.
void SetDclDjbTexts();
