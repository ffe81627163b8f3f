#include "core/utility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>

// ---- Font records and settings ---------------------------------------------

void FontToRecord(const FontInfo &Font, TFontRec &Rec)
{
    Rec.Name = Font.font.family();
    Rec.Size = fontPointSize(Font.font);
    Rec.Color = Font.color;
    Rec.Style = fontStyleBits(Font.font);
    Rec.Pitch = Font.pitch;
    Rec.Charset = DefaultCharset;
}

void FontToRecord(const QWidget *Widget, TFontRec &Rec) { FontToRecord(widgetFont(Widget), Rec); }

void ApplyFontRecord(const TFontRec &Rec, FontInfo &Font)
{
    Font.font.setFamily(Rec.Name);
    if (Rec.Size > 0)
        Font.font.setPointSize(Rec.Size);
    Font.color = Rec.Color;
    setFontStyleBits(Font.font, Rec.Style);
    Font.pitch = Rec.Pitch;
    if (Rec.Pitch == FontPitchFixed)
        Font.font.setFixedPitch(true);
    else if (Rec.Pitch == FontPitchVariable)
        Font.font.setFixedPitch(false);
    Font.charset = DefaultCharset;
}

void ApplyFontRecord(const TFontRec &Rec, QWidget *Widget)
{
    if (!Widget)
        return;
    FontInfo f = widgetFont(Widget);
    ApplyFontRecord(Rec, f);
    applyWidgetFont(Widget, f);
}

quint8 CompareFonts(const FontInfo &A, const FontInfo &B)
{
    quint8 r = 0;
    if (A.font.family() != B.font.family() || fontPointSize(A.font) != fontPointSize(B.font) ||
        fontStyleBits(A.font) != fontStyleBits(B.font))
        r += 10;
    if (A.color != B.color || A.charset != B.charset)
        r += 1;
    return r;
}

quint8 CompareFonts(const QWidget *A, const QWidget *B)
{
    return CompareFonts(widgetFont(A), widgetFont(B));
}

quint8 CompareFontToRecord(const FontInfo &Font, const TFontRec &Rec)
{
    quint8 r = 0;
    if (Font.font.family() != Rec.Name.text() || fontPointSize(Font.font) != Rec.Size ||
        fontStyleBits(Font.font) != Rec.Style)
        r += 10;
    if (Font.color != Rec.Color || Font.charset != Rec.Charset)
        r += 1;
    return r;
}

quint8 CompareFontToRecord(const QWidget *Widget, const TFontRec &Rec)
{
    return CompareFontToRecord(widgetFont(Widget), Rec);
}

QStringList ClearSettingsPatterns()
{
    return {QStringLiteral("*.STP"), QStringLiteral("*.GRD"), QStringLiteral("*.RLG"),
            QStringLiteral("*.CLM"), QStringLiteral("*.CAR")};
}

void ClearSettings()
{
    if (SettingsFolder.isEmpty())
        return;
    const QDir dir(SettingsFolder);
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &pattern : ClearSettingsPatterns()) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        for (const QFileInfo &fi : files)
            if (re.match(fi.fileName()).hasMatch())
                QFile::remove(fi.absoluteFilePath());
    }
}
