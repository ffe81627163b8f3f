#pragma once

// The surface that printouts and previews are drawn on. Sizes are whole
// points, positions device pixels; a text is placed by the top-left corner of
// its line and the font height is the em height in pixels (point size x
// pixels per inch / 72), as the page layouts measure with it.
//
// Implementations: PainterCanvas draws with a QPainter on any paint device
// (the preview's page, a printer, a PDF file); RecordingCanvas keeps what was
// drawn for tests and measures every character alike.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>

#include <QFontMetrics>
#include <optional>

class QPainter;
class QPagedPaintDevice;

class PrintCanvas {
public:
    virtual ~PrintCanvas() = default;

    // The font: family and colour are the caller's; size and style change
    // through the setters below.
    void setFont(const QFont &font, const QColor &color = Qt::black);
    QFont font() const { return m_font; }
    QColor fontColor() const { return m_color; }
    int fontSize() const { return m_size; }
    void setFontSize(int points);
    bool bold() const { return m_font.bold(); }
    void setBold(bool on);
    // The em height in pixels at the current size.
    int fontHeight() const;

    virtual int pixelsPerInch() const = 0;
    virtual int textWidth(const QString &text) const = 0;
    virtual void drawText(int x, int y, const QString &text) = 0;
    // A solid line in the pen colour.
    virtual void drawLine(int x1, int y1, int x2, int y2) = 0;
    void setPenColor(const QColor &color) { m_pen = color; }
    QColor penColor() const { return m_pen; }
    // Ends the current sheet and starts the next one (printers only; a
    // preview draws one page).
    virtual void newPage() = 0;

protected:
    virtual void fontChanged() {}
    QFont m_font;
    QColor m_color = Qt::black;
    QColor m_pen = Qt::black;
    int m_size = 10;
};

// Text widths kept from one walk to the next (a preview walks its whole
// document for every page it shows), per font and resolution.
struct TextWidthCache {
    QHash<QString, QHash<QString, int>> widths;
    void clear() { widths.clear(); }
};

// Draws with a painter that the caller has begun on its device. Fonts are
// sized in device pixels from the given resolution, so measures agree on
// screen, printer and PDF.
class PainterCanvas : public PrintCanvas {
public:
    // pagedDevice, when given, receives the new sheets.
    PainterCanvas(QPainter *painter, int pixelsPerInch, QPagedPaintDevice *pagedDevice = nullptr);

    int pixelsPerInch() const override { return m_dpi; }
    int textWidth(const QString &text) const override;
    void drawText(int x, int y, const QString &text) override;
    void drawLine(int x1, int y1, int x2, int y2) override;
    void newPage() override;
    int sheetsStarted() const { return m_sheets; }
    // Widths are then taken from and kept in the cache.
    void setWidthCache(TextWidthCache *cache);

protected:
    void fontChanged() override;

private:
    QFont deviceFont() const;
    QPainter *m_painter;
    int m_dpi;
    QPagedPaintDevice *m_paged;
    int m_sheets = 0;
    const QFontMetrics &metrics() const;
    mutable std::optional<QFontMetrics> m_metrics;
    TextWidthCache *m_cache = nullptr;
    mutable QHash<QString, int> *m_cached = nullptr; // the current font's widths
};

// Keeps every drawing call. Each character is charWidth() pixels wide (half
// the font height, at least 1), so layouts are predictable.
class RecordingCanvas : public PrintCanvas {
public:
    enum class Op { Text, Line, NewPage };
    struct Item {
        Op op;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        QString text;
        int size = 0;
        bool bold = false;
    };

    explicit RecordingCanvas(int pixelsPerInch = 72) : m_dpi(pixelsPerInch) {}

    int pixelsPerInch() const override { return m_dpi; }
    int charWidth() const;
    int textWidth(const QString &text) const override;
    void drawText(int x, int y, const QString &text) override;
    void drawLine(int x1, int y1, int x2, int y2) override;
    void newPage() override;

    QList<Item> items;
    // The texts drawn, in order.
    QStringList texts() const;
    int count(Op op) const;
    // The first text item equal to text; null when none.
    const Item *find(const QString &text) const;
    void clear() { items.clear(); }

private:
    int m_dpi;
};
