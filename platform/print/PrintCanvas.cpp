/*
 * Turns point sizes into device pixels and sends text, lines and page breaks either to a QPainter
 * or into a list of items. The base class holds font, colours and size; its font setters call
 * fontChanged, on which the painter canvas drops its metrics and its pointer into the width cache,
 * and the next measurement fetches them again. The recording canvas measures by character count,
 * independent of the real font's glyphs.
 */
#include "platform/print/PrintCanvas.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QStringList>

#include <cmath>

void PrintCanvas::setFont(const QFont &font, const QColor &color)
{
    m_font = font;
    m_color = color;
    // A font sized in pixels has no point size (-1), so its pixels are read at 96 per inch: 16
    // pixels become 12 points.
    const int pt =
        font.pointSize() > 0 ? font.pointSize() : int(std::lround(font.pixelSize() * 72.0 / 96.0));
    m_size = pt > 0 ? pt : 10;
    fontChanged();
}

void PrintCanvas::setFontSize(int points)
{
    if (points < 1)
        points = 1;
    if (points == m_size)
        return;
    m_size = points;
    fontChanged();
}

void PrintCanvas::setBold(bool on)
{
    if (m_font.bold() == on)
        return;
    m_font.setBold(on);
    fontChanged();
}

int PrintCanvas::fontHeight() const
{
    // For example, 10 points at 600 pixels per inch give 83.3, rounded to 83.
    return int(std::lround(double(m_size) * pixelsPerInch() / 72.0));
}

// ---------------------------------------------------------------------------

PainterCanvas::PainterCanvas(QPainter *painter, int pixelsPerInch, QPagedPaintDevice *pagedDevice)
    : m_painter(painter), m_dpi(pixelsPerInch > 0 ? pixelsPerInch : 96), m_paged(pagedDevice)
{
}

QFont PainterCanvas::deviceFont() const
{
    QFont f = m_font;
    // m_size is applied to this copy only; m_font keeps the size the caller gave it.
    f.setPixelSize(qMax(1, fontHeight()));
    return f;
}

void PainterCanvas::setWidthCache(TextWidthCache *cache)
{
    m_cache = cache;
    m_cached = nullptr;
}

void PainterCanvas::fontChanged()
{
    m_metrics.reset();
    m_cached = nullptr;
    if (m_painter)
        m_painter->setFont(deviceFont());
}

const QFontMetrics &PainterCanvas::metrics() const
{
    if (!m_metrics)
        m_metrics.emplace(deviceFont(), m_painter ? m_painter->device() : nullptr);
    return *m_metrics;
}

int PainterCanvas::textWidth(const QString &text) const
{
    if (text.isEmpty())
        return 0;
    if (!m_cache)
        return metrics().horizontalAdvance(text);
    // The pointer leads into the cache's own hash, so the cache must not be cleared while this
    // canvas goes on measuring in the same font.
    if (!m_cached)
        m_cached = &m_cache->widths[deviceFont().key() + QLatin1Char('@') + QString::number(m_dpi)];
    const auto it = m_cached->constFind(text);
    if (it != m_cached->constEnd())
        return *it;
    const int w = metrics().horizontalAdvance(text);
    m_cached->insert(text, w);
    return w;
}

void PainterCanvas::drawText(int x, int y, const QString &text)
{
    if (!m_painter || text.isEmpty())
        return;
    m_painter->setFont(deviceFont());
    m_painter->setPen(m_color);
    // QPainter places text by its baseline while y is the line's top, hence the ascent.
    m_painter->drawText(x, y + metrics().ascent(), text);
}

void PainterCanvas::drawLine(int x1, int y1, int x2, int y2)
{
    if (!m_painter)
        return;
    // Width 0 makes a cosmetic pen, one pixel wide under any painter scaling.
    m_painter->setPen(QPen(m_pen, 0, Qt::SolidLine));
    m_painter->drawLine(x1, y1, x2, y2);
}

void PainterCanvas::newPage()
{
    // Counted even without a paged device; the sheet already begun is not included.
    ++m_sheets;
    if (m_paged)
        m_paged->newPage();
}

// ---------------------------------------------------------------------------

int RecordingCanvas::charWidth() const
{
    return qMax(1, fontHeight() / 2);
}

int RecordingCanvas::textWidth(const QString &text) const
{
    return int(text.size()) * charWidth();
}

void RecordingCanvas::drawText(int x, int y, const QString &text)
{
    items.append({Op::Text, x, y, x, y, text, m_size, m_font.bold()});
}

void RecordingCanvas::drawLine(int x1, int y1, int x2, int y2)
{
    items.append({Op::Line, x1, y1, x2, y2, QString(), m_size, m_font.bold()});
}

void RecordingCanvas::newPage()
{
    items.append({Op::NewPage, 0, 0, 0, 0, QString(), 0, false});
}

QStringList RecordingCanvas::texts() const
{
    QStringList r;
    for (const Item &i : items)
        if (i.op == Op::Text)
            r << i.text;
    return r;
}

int RecordingCanvas::count(Op op) const
{
    int n = 0;
    for (const Item &i : items)
        n += i.op == op;
    return n;
}

// The pointer goes into items, so it holds only until the next drawing call or clear.
const RecordingCanvas::Item *RecordingCanvas::find(const QString &text) const
{
    for (const Item &i : items)
        if (i.op == Op::Text && i.text == text)
            return &i;
    return nullptr;
}
