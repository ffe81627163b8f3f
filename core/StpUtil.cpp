/*
 * Keeps the user's settings in small fixed-layout binary files under SettingsFolder and moves them
 * to and from shared variables. A load reads no more than one record, checks its size and, where
 * needed, its values, and otherwise leaves a default or the value already held. A save encodes the
 * variable and replaces the whole file. The writing and reading halves of a record share byte
 * offsets and must change together. SettingsFolder has to be set before loading or saving; while
 * it is empty, reads yield nothing and writes are refused.
 */
#include "core/StpUtil.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QtEndian>
#include <cstring>

#include "core/RealUtil.h"
#include "platform/os/Cp1251.h"

QString LocaleCurrencySymbol = QLocale::system().currencySymbol();

namespace {

// Reads at most `limit` bytes of a settings file; a file that cannot be
// opened gives an empty result and `opened` false.
QByteArray readFile(const char *name, qint64 limit, bool *opened = nullptr)
{
    if (opened)
        *opened = false;
    // An empty folder would make the path relative, and the file would be looked for in the
    // working directory.
    if (SettingsFolder.isEmpty())
        return QByteArray();
    QFile f(SettingsFilePath(QString::fromLatin1(name)));
    const bool ok = f.open(QIODevice::ReadOnly);
    if (opened)
        *opened = ok;
    if (!ok)
        return QByteArray();
    // A longer file is cut at the limit and a shorter one gives fewer bytes, so callers test the
    // size before decoding.
    return f.read(limit);
}

// Creates or overwrites a settings file; false when it could not be written.
bool writeFile(const char *name, const QByteArray &bytes)
{
    if (SettingsFolder.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves the previous settings intact.
    QSaveFile f(SettingsFilePath(QString::fromLatin1(name)));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

// The file's byte order is little-endian on every machine. The offset is not checked: the value
// must fit inside the buffer.
template <typename T> void putLE(QByteArray &out, int offset, T value)
{
    qToLittleEndian(value, out.data() + offset);
}

template <typename T> T getLE(const QByteArray &in, int offset)
{
    return qFromLittleEndian<T>(in.constData() + offset);
}

// The bit pattern is stored unchanged, so a double comes back exactly as it was saved.
void putDouble(QByteArray &out, int offset, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    putLE<quint64>(out, offset, bits);
}

double getDouble(const QByteArray &in, int offset)
{
    const quint64 bits = getLE<quint64>(in, offset);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Control characters count as blanks too, and an empty text is blank.
bool blanksOnly(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > ' ')
            return false;
    return true;
}

// True when the six orders are a permutation of 0 to 5; 0,1,2,2,4,5 fails at the second 2. The
// range is tested first because the order then indexes the array.
bool validOrders(const TDocSectionsRec &rec)
{
    bool seen[6] = {};
    for (const TDocSectionRec &s : rec.Sections) {
        if (s.Order < 0 || s.Order > 5 || seen[s.Order])
            return false;
        seen[s.Order] = true;
    }
    return true;
}

// A record whose size no font can take is treated as unreadable: the record
// held stays as it was.
bool loadFont(const char *name, TFontRec &rec, bool screen)
{
    const QByteArray bytes = readFile(name, FontRecBytes);
    TFontRec read;
    if (!FontRecFromBytes(bytes, read))
        return false;
    // A screen font's size is clamped, so the record is accepted whatever its size. A printer font
    // has no upper limit here, and a size of 0 or less refuses the whole record.
    if (screen)
        read.Size = LimitFontSize(read.Size);
    else if (!ValidFontSize(read.Size))
        return false;
    rec = read;
    return true;
}

} // namespace

int LimitFontSize(int size)
{
    return std::clamp(size, MinFontSize, MaxFontSize);
}

bool ValidFontSize(int size)
{
    return size > 0;
}

QString SettingsFilePath(const QString &fileName)
{
    return QDir(SettingsFolder).filePath(fileName);
}

// The name block fills bytes 0 to 255, Size starts at 256 and Color at 260, and single bytes
// follow at 264 to 266. The buffer starts zeroed, so bytes not set here are 0.
QByteArray FontRecToBytes(const TFontRec &rec)
{
    QByteArray out(FontRecBytes, '\0');
    const QByteArray name = Cp1251::packShortString(rec.Name, 256);
    std::memcpy(out.data(), name.constData(), 256);
    putLE<qint32>(out, 256, rec.Size);
    putLE<quint32>(out, 260, rec.Color);
    out[264] = char(rec.Style);
    out[265] = char(1); // always the default character set
    out[266] = char(rec.Pitch);
    return out;
}

bool FontRecFromBytes(const QByteArray &bytes, TFontRec &rec)
{
    // Checked before the first assignment, so rec is unchanged on failure.
    if (bytes.size() < FontRecBytes)
        return false;
    rec.Name = Cp1251::unpackShortString(bytes.constData(), 256);
    rec.Size = getLE<qint32>(bytes, 256);
    rec.Color = getLE<quint32>(bytes, 260);
    rec.Style = quint8(bytes[264]);
    rec.Charset = quint8(bytes[265]);
    rec.Pitch = quint8(bytes[266]);
    return true;
}

// Each section takes 8 bytes: three flags, an unused zero byte and the order. Section 2 therefore
// starts at byte 16 with its order at 20, and the two general flags follow the six sections at 48.
QByteArray DocSectionsToBytes(const TDocSectionsRec &rec)
{
    QByteArray out(DocSectionsRecBytes, '\0');
    for (int i = 0; i < 6; ++i) {
        const TDocSectionRec &s = rec.Sections[i];
        out[8 * i] = char(s.Print ? 1 : 0);
        out[8 * i + 1] = char(s.NewPage ? 1 : 0);
        out[8 * i + 2] = char(s.KeepLayout ? 1 : 0);
        putLE<qint32>(out, 8 * i + 4, s.Order);
    }
    out[48] = char(rec.ShowComponents ? 1 : 0);
    out[49] = char(rec.FullDetail ? 1 : 0);
    return out;
}

bool DocSectionsFromBytes(const QByteArray &bytes, TDocSectionsRec &rec)
{
    if (bytes.size() < DocSectionsRecBytes)
        return false;
    for (int i = 0; i < 6; ++i) {
        TDocSectionRec &s = rec.Sections[i];
        s.Print = bytes[8 * i] != 0;
        s.NewPage = bytes[8 * i + 1] != 0;
        s.KeepLayout = bytes[8 * i + 2] != 0;
        // The order is taken as stored; LoadDocSetup checks it before use.
        s.Order = getLE<qint32>(bytes, 8 * i + 4);
    }
    rec.ShowComponents = bytes[48] != 0;
    rec.FullDetail = bytes[49] != 0;
    return true;
}

QByteArray DocHeaderToBytes(const TDocHeaderRec &rec)
{
    const bool v[7] = {rec.Title, rec.AnimalKind, rec.RationName, rec.Footer,
                       rec.Date,  rec.Quantity,   rec.Value};
    QByteArray out(DocHeaderRecBytes, '\0');
    for (int i = 0; i < 7; ++i)
        out[i] = char(v[i] ? 1 : 0);
    return out;
}

bool DocHeaderFromBytes(const QByteArray &bytes, TDocHeaderRec &rec)
{
    if (bytes.size() < DocHeaderRecBytes)
        return false;
    // The sequence must match the one in DocHeaderToBytes, since a flag is identified only by its
    // position.
    bool *v[7] = {&rec.Title, &rec.AnimalKind, &rec.RationName, &rec.Footer,
                  &rec.Date,  &rec.Quantity,   &rec.Value};
    for (int i = 0; i < 7; ++i)
        *v[i] = bytes[i] != 0;
    return true;
}

TDocHeaderRec DefaultDocHeader()
{
    TDocHeaderRec r;
    r.Title = r.AnimalKind = r.RationName = r.Footer = r.Date = r.Quantity = r.Value = true;
    return r;
}

TDocSectionsRec DefaultDocSections()
{
    TDocSectionsRec r;
    for (int i = 0; i < 6; ++i) {
        r.Sections[i].Print = true;
        r.Sections[i].NewPage = i == 1;
        r.Sections[i].KeepLayout = i == 1;
        r.Sections[i].Order = i;
    }
    r.ShowComponents = true;
    r.FullDetail = true;
    return r;
}

void InitWorkingDate()
{
    TodayDate = QDate::currentDate();
}

void LoadCurrencyName()
{
    CurrencyName = LocaleCurrencySymbol;
    const QByteArray bytes = readFile(CurrencyFileName, 256);
    // A file shorter than the full block leaves the locale's symbol in place.
    if (bytes.size() == 256)
        CurrencyName = Cp1251::unpackShortString(bytes.constData(), 256);
    // A blank name that was saved also returns to the locale's symbol.
    if (blanksOnly(CurrencyName))
        CurrencyName = LocaleCurrencySymbol;
}

void SaveCurrencyName()
{
    writeFile(CurrencyFileName, Cp1251::packShortString(CurrencyName, 256));
}

// The two files are judged separately, so an unreadable one falls back to its defaults without
// affecting the other.
void LoadDocSetup()
{
    DocHeader = DefaultDocHeader();
    DocSections = DefaultDocSections();
    TDocHeaderRec header;
    if (DocHeaderFromBytes(readFile(DocHeaderFileName, DocHeaderRecBytes), header))
        DocHeader = header;
    TDocSectionsRec sections;
    if (DocSectionsFromBytes(readFile(DocSectionsFileName, DocSectionsRecBytes), sections)) {
        // Only the orders are reset; the flags read from the file are kept.
        if (!validOrders(sections))
            for (int i = 0; i < 6; ++i)
                sections.Sections[i].Order = i;
        DocSections = sections;
    }
}

void SaveDocSetup()
{
    // The header is written only after the sections were, so a failure there leaves both files as
    // they were.
    if (writeFile(DocSectionsFileName, DocSectionsToBytes(DocSections)))
        writeFile(DocHeaderFileName, DocHeaderToBytes(DocHeader));
}

void LoadMargins()
{
    PageMargins = TPageMargins{0.0, 0.0, 0.0, 0.0, 1.2};
    const QByteArray bytes = readFile(MarginsFileName, 5 * 8);
    double *fields[5] = {&PageMargins.Top, &PageMargins.Bottom, &PageMargins.Left,
                         &PageMargins.Right, &PageMargins.LineSpacing};
    // Whole values only: a 20-byte file gives 2, so Top and Bottom are read and the rest keep
    // their defaults. The read limit of 40 bytes keeps the count within the five fields.
    const int records = int(bytes.size() / 8);
    for (int i = 0; i < records; ++i)
        *fields[i] = getDouble(bytes, 8 * i);
    // A stored spacing that shows as zero at one decimal, such as 0.04, would leave no line
    // height, so it becomes 1.2.
    if (records == 5 && RealEqual(1, PageMargins.LineSpacing, 0.0))
        PageMargins.LineSpacing = 1.2;
}

void SaveMargins()
{
    QByteArray out(5 * 8, '\0');
    // The same sequence as the field list in LoadMargins.
    const double v[5] = {PageMargins.Top, PageMargins.Bottom, PageMargins.Left, PageMargins.Right,
                         PageMargins.LineSpacing};
    for (int i = 0; i < 5; ++i)
        putDouble(out, 8 * i, v[i]);
    writeFile(MarginsFileName, out);
}

void LoadScreenFont()
{
    loadFont(ScreenFontFileName, ScreenFont, true);
}
void SaveScreenFont()
{
    writeFile(ScreenFontFileName, FontRecToBytes(ScreenFont));
}
void LoadPrinterFont()
{
    // When the record is refused, the printer font already held stays in use.
    loadFont(PrinterFontFileName, PrinterFont, false);
}
void SavePrinterFont()
{
    writeFile(PrinterFontFileName, FontRecToBytes(PrinterFont));
}

void ProbePrinter()
{
    PrinterPresent = !QPrinterInfo::availablePrinterNames().isEmpty();
}

void LoadEstimParam()
{
    const QByteArray bytes = readFile(EstimFileName, 4);
    // With a shorter or absent file the code already held remains.
    if (bytes.size() == 4)
        EstimParamCode = getLE<qint32>(bytes, 0);
}

void SaveEstimParam()
{
    QByteArray out(4, '\0');
    putLE<qint32>(out, 0, EstimParamCode);
    writeFile(EstimFileName, out);
}

// Needs SettingsFolder, which SetFolders fills in; before that the stored values would be passed
// over. The steps do not depend on one another.
void LoadSetup()
{
    InitWorkingDate();
    LoadCurrencyName();
    LoadDocSetup();
    LoadMargins();
    LoadScreenFont();
    LoadPrinterFont();
    ProbePrinter();
    LoadEstimParam();
}

// The working date and the printer's presence are not saved, because LoadSetup determines them
// afresh.
void SaveSetup()
{
    SaveCurrencyName();
    SaveDocSetup();
    SaveMargins();
    SaveScreenFont();
    SavePrinterFont();
    SaveEstimParam();
}
