/*
 * Converts between UTF-16 text and single-byte Cyrillic strings, and packs those into fixed-size
 * fields led by a length byte. One table serves both directions: decoding indexes it, encoding
 * searches it. Packing goes through the encoder and unpacking through the decoder; whatever has no
 * counterpart becomes "?", so a round trip can lose characters.
 */
#include "platform/os/Cp1251.h"

#include <array>

namespace {

// Code points of the bytes 0x80..0xBF; 0 marks the unassigned byte. The
// bytes 0xC0..0xFF are the letters U+0410..U+044F in order.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

char encodeOne(char32_t c)
{
    if (c < 0x80)
        return char(c);
    // The letters are contiguous, so an offset suffices: U+0416 gives 0xC0 + 6 = 0xC6.
    if (c >= 0x0410 && c <= 0x044F)
        return char(0xC0 + (c - 0x0410));
    // The index found is the byte's distance from 0x80: U+20AC sits at index 8 and gives 0x88.
    for (int i = 0; i < int(kHigh.size()); ++i)
        if (kHigh[i] != 0 && kHigh[i] == c)
            return char(0x80 + i);
    return '?';
}

} // namespace

namespace Cp1251 {

QByteArray encode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        // An unpaired surrogate fails this test and becomes "?" in encodeOne.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            // One character outside the basic plane, one "?".
            ++i;
            out.append('?');
            continue;
        }
        out.append(encodeOne(c));
    }
    return out;
}

QString decode(const char *data, int size)
{
    QString out;
    out.resize(size);
    QChar *d = out.data();
    for (int i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        char16_t c;
        if (b < 0x80)
            c = b;
        else if (b >= 0xC0)
            c = char16_t(0x0410 + (b - 0xC0));
        else
            c = kHigh[b - 0x80] ? kHigh[b - 0x80] : u'?';
        d[i] = QChar(c);
    }
    return out;
}

QByteArray packShortString(const QString &text, int fieldSize)
{
    QByteArray field(fieldSize, '\0');
    if (fieldSize <= 0)
        return field;
    QByteArray bytes = encode(text);
    // One byte holds the length, which cannot exceed 255: a field of 21 keeps 20 characters, one
    // of 300 keeps 255. The rest stays zero.
    const int capacity = qMin(fieldSize - 1, 255);
    if (bytes.size() > capacity)
        bytes.truncate(capacity);
    field[0] = char(static_cast<unsigned char>(bytes.size()));
    std::copy(bytes.cbegin(), bytes.cend(), field.begin() + 1);
    return field;
}

QString unpackShortString(const char *field, int fieldSize)
{
    if (fieldSize <= 0)
        return QString();
    // Read as unsigned, since lengths above 127 would otherwise turn negative; then capped so that
    // a length byte larger than the field never reads past its end.
    int n = static_cast<unsigned char>(field[0]);
    n = qMin(n, fieldSize - 1);
    return decode(field + 1, n);
}

} // namespace Cp1251
