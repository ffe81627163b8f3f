/*
 * Writes Paradox tables for tests from a list of columns and rows of variants. writeTable builds
 * the header, then lets putValue encode each value into its fixed-width slot of a data block,
 * while a MemoWriter gathers the memo texts that do not fit in their record. The table file is
 * written first and the memo file after it, only when some text needed it; a file that cannot be
 * opened throws. The column lists at the end are ready layouts to pass to writeTable.
 */
#include "common/ParadoxWriter.h"

#include "platform/os/Cp1251.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <cstring>
#include <iconv.h>
#include <stdexcept>

using office::ParadoxType;

namespace paradoxfixture {

namespace {

// Size of a data block and unit of the memo file; the table header stores it in units of 1024
// bytes, here 4.
constexpr int BlockSize = 4096;

void putLe16(QByteArray &b, int at, quint32 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void putLe32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Most significant byte first, unlike the header fields. Together with the flipped sign bit in
// putValue, this makes stored numbers sort correctly when compared byte by byte.
void putBe(char *p, quint64 v, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        p[i] = char(v & 0xFF);
        v >>= 8;
    }
}

// Code page 1251 uses the program's own encoder, others go through iconv under the name CP and the
// number; a page iconv does not know throws.
QByteArray encode(const QString &text, int codePage)
{
    if (codePage == 1251)
        return Cp1251::encode(text);
    const QByteArray to = "CP" + QByteArray::number(codePage);
    iconv_t cd = iconv_open(to.constData(), "UTF-8");
    if (cd == iconv_t(-1))
        throw std::runtime_error("no such code page");
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() + 4, Qt::Uninitialized);
    char *ip = in.data();
    char *op = out.data();
    size_t il = size_t(in.size()), ol = size_t(out.size());
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // iconv has moved op past the last byte written, so the distance from the start is the encoded
    // length.
    out.truncate(int(op - out.data()));
    return out;
}

// The memo file being written: a header block, then the memo blocks.
struct MemoWriter {
    // The reserved first block means that no memo starts at offset 0, which leaves 0 free to mean
    // that a record has no memo block.
    QByteArray data = QByteArray(BlockSize, '\0');
    bool shared = false;

    // Appends one memo in blocks of its own and returns the reference for the record. Offsets are
    // multiples of 4096, so the low byte is free: 0 names the first entry of a small-memo block,
    // 0xFF a memo that fills whole blocks.
    quint32 add(const QByteArray &bytes)
    {
        const int at = int(data.size());
        if (shared && bytes.size() <= BlockSize - 336) {
            // One small-memo block with its first entry used.
            QByteArray block(BlockSize, '\0');
            block[0] = char(3);
            putLe16(block, 1, 1);
            // The length is kept as 16-byte units rounded up plus a remainder: 100 bytes give 7
            // units and remainder 4, that is 6 x 16 + 4.
            const int units = int((bytes.size() + 15) / 16);
            block[12] = char(336 / 16);
            block[13] = char(units);
            putLe16(block, 14, 1);
            block[16] = char(bytes.size() % 16);
            std::memcpy(block.data() + 336, bytes.constData(), size_t(bytes.size()));
            data += block;
            return quint32(at);
        }
        // Nine bytes of block header come before the text, so 4087 bytes still fit in one block
        // and 4088 take two.
        const int chunks = int((9 + bytes.size() + BlockSize - 1) / BlockSize);
        QByteArray block(chunks * BlockSize, '\0');
        block[0] = char(2);
        putLe16(block, 1, quint32(chunks));
        putLe32(block, 3, quint32(bytes.size()));
        putLe16(block, 7, 1);
        std::memcpy(block.data() + 9, bytes.constData(), size_t(bytes.size()));
        data += block;
        return quint32(at) | 0xFF;
    }
};

// Fills the c.size bytes at p. Numeric, date, time and logical types write a fixed number of bytes
// whatever c.size says, so the column must be declared with that width or the next field is
// overwritten.
void putValue(char *p, const Column &c, const QVariant &v, int codePage, MemoWriter &memo,
              bool &usedMemo)
{
    // A null value stays all zero bytes, which differs from a stored number 0, whose top bit is
    // set.
    std::memset(p, 0, size_t(c.size));
    if (!v.isValid() || v.isNull())
        return;
    switch (c.type) {
    case ParadoxType::Alpha: {
        // The cut is made on encoded bytes; a text that fills the field has no terminating zero.
        const QByteArray b = encode(v.toString(), codePage).left(c.size);
        std::memcpy(p, b.constData(), size_t(b.size()));
        break;
    }
    case ParadoxType::Short:
        // Flipping the sign bit puts negatives below positives: 5 is stored as 80 05 and -1 as 7F
        // FF.
        putBe(p, quint16(qint16(v.toInt())) ^ 0x8000, 2);
        break;
    case ParadoxType::Long:
    case ParadoxType::AutoInc:
        putBe(p, quint32(qint32(v.toInt())) ^ 0x80000000u, 4);
        break;
    case ParadoxType::Number:
    case ParadoxType::Currency: {
        const double d = v.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        // Positive doubles get the top bit set, negative ones have all bits inverted so that
        // larger magnitudes sort lower: 1.0 starts with BF F0, -1.0 with 40 0F.
        bits = (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
        putBe(p, bits, 8);
        break;
    }
    case ParadoxType::Logical:
        p[0] = char(v.toBool() ? 0x81 : 0x80);
        break;
    case ParadoxType::Date:
        // Days are counted so that 1 January of year 1 is day 1; 1 January 2000 becomes 730120.
        putBe(p, quint32(qint32(v.toDate().toJulianDay() - 1721425)) ^ 0x80000000u, 4);
        break;
    case ParadoxType::Time:
        putBe(p, quint32(v.toTime().msecsSinceStartOfDay()) ^ 0x80000000u, 4);
        break;
    case ParadoxType::Memo:
    case ParadoxType::FmtMemo: {
        const QByteArray b = encode(v.toString(), codePage);
        // The last 10 bytes of the field hold offset, length and a counter, so a memo column must
        // be at least 10 wide. A width of 20 keeps 10 bytes of text in the record; a longer text
        // goes whole to the memo file, its beginning included.
        const int leader = c.size - 10;
        std::memcpy(p, b.constData(), size_t(qMin(leader, int(b.size()))));
        quint32 offset = 0;
        if (b.size() > leader) {
            offset = memo.add(b);
            usedMemo = true;
        }
        QByteArray tail(10, '\0');
        putLe32(tail, 0, offset);
        putLe32(tail, 4, quint32(b.size()));
        putLe16(tail, 8, 1);
        std::memcpy(p + leader, tail.constData(), 10);
        break;
    }
    default:
        break;
    }
}

} // namespace

// A record must fit in one block after its 6-byte header, so the column sizes have to add up to
// between 1 and 4090. With no rows the file is the header alone.
void writeTable(const QString &path, const QList<Column> &columns, const QList<QVariantList> &rows,
                int codePage, bool shareMemoBlocks)
{
    int recordSize = 0;
    for (const Column &c : columns)
        recordSize += c.size;
    const int fieldInfo = 0x78;
    QByteArray names;
    for (const Column &c : columns)
        names += encode(c.name, codePage) + '\0';
    // The column names follow the type and size pairs, two areas of 4 and 4 x columns bytes, and
    // 261 bytes for the table name: 6 columns put them at 421. The header is then rounded up to a
    // multiple of 2048.
    const int namesAt = fieldInfo + int(columns.size()) * 2 + 4 + int(columns.size()) * 4 + 261;
    const int headerSize = ((namesAt + int(names.size()) + 0x7FF) / 0x800) * 0x800;

    QByteArray header(headerSize, '\0');
    const int perBlock = (BlockSize - 6) / recordSize;
    // Rounded up: records of 24 bytes go 170 to a block, so 200 rows take 2 blocks.
    const int blocks = rows.isEmpty() ? 0 : int((rows.size() + perBlock - 1) / perBlock);
    putLe16(header, 0x00, quint32(recordSize));
    putLe16(header, 0x02, quint32(headerSize));
    header[0x04] = char(2);
    header[0x05] = char(BlockSize / 0x400);
    putLe32(header, 0x06, quint32(rows.size()));
    putLe16(header, 0x0A, quint32(blocks));
    putLe16(header, 0x0C, quint32(blocks));
    putLe16(header, 0x0E, quint32(blocks > 0 ? 1 : 0));
    putLe16(header, 0x10, quint32(blocks));
    putLe16(header, 0x21, quint32(columns.size()));
    header[0x39] = char(0x0C);
    putLe32(header, 0x49, quint32(rows.size() + 1));
    putLe16(header, 0x6A, quint32(codePage));
    for (int i = 0; i < columns.size(); ++i) {
        header[fieldInfo + i * 2] = char(columns[i].type);
        header[fieldInfo + i * 2 + 1] = char(columns[i].size);
    }
    // At most 260 characters, so the 261-byte area still ends in a zero.
    const QByteArray tableName = QFileInfo(path).fileName().toLatin1().left(260);
    std::memcpy(header.data() + namesAt - 261, tableName.constData(), size_t(tableName.size()));
    std::memcpy(header.data() + namesAt, names.constData(), size_t(names.size()));

    MemoWriter memo;
    memo.shared = shareMemoBlocks;
    bool usedMemo = false;
    QByteArray body(blocks * BlockSize, '\0');
    for (int b = 0; b < blocks; ++b) {
        char *block = body.data() + b * BlockSize;
        const int first = b * perBlock;
        const int count = qMin(perBlock, int(rows.size()) - first);
        QByteArray h(6, '\0');
        // Block numbers count from 1 and 0 ends the chain, so b itself is the number of the
        // previous block. Of two blocks, the first stores next 2 and previous 0, the second next 0
        // and previous 1.
        putLe16(h, 0, quint32(b + 1 < blocks ? b + 2 : 0));
        putLe16(h, 2, quint32(b));
        // Position of the last record relative to the first, not the count: 30 records of 24 bytes
        // give 696.
        putLe16(h, 4, quint32((count - 1) * recordSize));
        std::memcpy(block, h.constData(), 6);
        for (int r = 0; r < count; ++r) {
            char *rec = block + 6 + r * recordSize;
            const QVariantList &row = rows[first + r];
            int off = 0;
            for (int c = 0; c < columns.size(); ++c) {
                // A row shorter than the column list leaves its remaining fields null; surplus
                // values are ignored.
                putValue(rec + off, columns[c], c < row.size() ? row[c] : QVariant(), codePage,
                         memo, usedMemo);
                off += columns[c].size;
            }
        }
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the table");
    f.write(header + body);
    f.close();
    if (usedMemo) {
        const QFileInfo info(path);
        QFile m(info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                QStringLiteral(".MB"));
        if (!m.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the memo file");
        // The block reserved by MemoWriter becomes the memo file's header, one block long.
        memo.data[0] = char(0);
        putLe16(memo.data, 1, 1);
        m.write(memo.data);
    }
}

// Rows for this layout must list their values in this order; a record takes 223 bytes, 18 to a
// block.
QList<Column> sourceIndicatorColumns()
{
    return {{"PKZT_CODE ID", ParadoxType::AutoInc, 4},  {"PKZT_ORDER", ParadoxType::Alpha, 6},
            {"PKZT_NAME", ParadoxType::Alpha, 50},      {"PKZT_OZN", ParadoxType::Alpha, 10},
            {"PKZT_VID", ParadoxType::Short, 2},        {"PKZT_VID_NAME", ParadoxType::Alpha, 15},
            {"PKZT_DIM", ParadoxType::Short, 2},        {"PKZT_DIM_NAME", ParadoxType::Alpha, 15},
            {"PKZT_PREC", ParadoxType::Short, 2},       {"PKZT_PREC_NAME", ParadoxType::Alpha, 15},
            {"PKZT_DPND_NAME", ParadoxType::Alpha, 50}, {"PKZT_DPND", ParadoxType::Alpha, 50},
            {"PKZT_ZERO", ParadoxType::Logical, 1},     {"PKZT_ME", ParadoxType::Logical, 1}};
}

// The only one of these layouts with a memo: a memo file appears once some SRVN_NOTE is longer
// than 10 encoded bytes.
QList<Column> sourceRawMaterialColumns()
{
    return {{"SRVN_CODE", ParadoxType::AutoInc, 4},  {"SRVN_ORDER", ParadoxType::Alpha, 6},
            {"SRVN_NAME", ParadoxType::Alpha, 50},   {"SRVN_CENA", ParadoxType::Number, 8},
            {"SRVN_WEIGHT", ParadoxType::Number, 8}, {"SRVN_PREC", ParadoxType::Short, 2},
            {"SRVN_EACH", ParadoxType::Logical, 1},  {"SRVN_PRINT", ParadoxType::Logical, 1},
            {"SRVN_MIN", ParadoxType::Alpha, 8},     {"SRVN_NOTE", ParadoxType::Memo, 20},
            {"SRVN_VID", ParadoxType::Short, 2}};
}

QList<Column> sourceValueColumns()
{
    return {{"HRST_KEY", ParadoxType::AutoInc, 4}, {"HRST_SRVN", ParadoxType::Long, 4},
            {"HRST_PKZT", ParadoxType::Long, 4},   {"HRST_STOIN", ParadoxType::Number, 8},
            {"HRST_DIM", ParadoxType::Short, 2},   {"HRST_PREC", ParadoxType::Short, 2}};
}

} // namespace paradoxfixture
