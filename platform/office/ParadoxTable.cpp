/*
 * Turns the bytes of a table file into rows of QVariant. open() loads the file, checks the header,
 * builds the field list, then follows the block chain and hands each field's slice of a record to
 * decodeField(), which turns to a MemoFile for values too long for the record. The order matters:
 * the code page must be known before a name or text is decoded, and the field sizes before a
 * record can be cut up.
 */
#include "platform/office/ParadoxTable.h"

#include "platform/os/Cp1251.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTime>

#include <cstring>
#include <iconv.h>

namespace office {

namespace {

// Offsets of the table header.
constexpr int HRecordSize = 0x00;
constexpr int HHeaderSize = 0x02;
constexpr int HFileType = 0x04;
constexpr int HBlockSizeK = 0x05;
constexpr int HFirstBlock = 0x0E;
constexpr int HFieldCount = 0x21;
constexpr int HFileVersion = 0x39;
constexpr int HCodePage = 0x6A; // in the extended header of version 4 and later
constexpr int BlockHeaderSize = 6;
// The day number 1 of a date field is 1 January of the year 1.
constexpr qint64 JulianDayOfDayZero = 1721425;

// Header and block numbers are little-endian: bytes 34 12 give 0x1234. The step through quint8
// keeps a char above 0x7F from spreading its sign into the upper bits.
quint16 le16(const char *p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

quint32 le32(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
           quint32(quint8(p[3])) << 24;
}

// Record values are big-endian, unlike the header numbers. n may be 8 at most, or the first bytes
// are shifted out.
quint64 be(const char *p, int n)
{
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | quint8(p[i]);
    return v;
}

// Zero in all bytes marks an empty number, date or time. A stored 0 looks different because its
// top bit is flipped: a short 0 is 80 00.
bool allZero(const char *p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

} // namespace

// The memo file of a table, read when first needed.
class MemoFile {
public:
    explicit MemoFile(QString path) : m_path(std::move(path)) {}

    // The bytes of a memo whose pointer the record holds; throws when the
    // memo file is missing or does not hold it.
    QByteArray read(quint32 offset, quint32 length)
    {
        load();
        // The low byte picks the entry and the rest is the position of the block: 0x1205 is entry
        // 5 of the block at 0x1200, 0x12FF a memo that has that block to itself.
        const quint32 index = offset & 0xFF;
        const qint64 block = qint64(offset & ~quint32(0xFF));
        // A memo file that could not be loaded ends here too, as m_data is then empty. The 64-bit
        // position keeps the sum from wrapping for offsets near 4 GB.
        if (block <= 0 || block + 12 > m_data.size())
            fail();
        const char *b = m_data.constData() + block;
        if (index == 0xFF) {
            // A block of its own: type 2, chunk count, length, modification
            // number, then the data.
            if (quint8(b[0]) != 2)
                fail();
            const quint32 stored = le32(b + 3);
            // The shorter of the two lengths wins when the record and the memo file disagree.
            const quint32 n = qMin(stored, length);
            if (block + 9 + qint64(n) > m_data.size())
                fail();
            return QByteArray(b + 9, int(n));
        }
        // A block shared by small memos: type 3, then 64 entries of five
        // bytes from offset 12 (data offset / 16, length / 16 rounded up,
        // modification number, length mod 16).
        if (quint8(b[0]) != 3 || index >= 64)
            fail();
        const char *entry = b + 12 + index * 5;
        const qint64 start = block + qint64(quint8(entry[0])) * 16;
        const quint32 units = quint8(entry[1]);
        const quint32 rest = quint8(entry[4]);
        // With units 3, a rest of 5 gives 2 * 16 + 5 = 37 bytes and a rest of 0 gives 48. With
        // units 0 the subtraction wraps, so units is tested before anything is copied.
        const quint32 stored = rest == 0 ? units * 16 : (units - 1) * 16 + rest;
        const quint32 n = qMin(stored, length);
        if (units == 0 || start + qint64(n) > m_data.size())
            fail();
        return QByteArray(m_data.constData() + start, int(n));
    }

private:
    void load()
    {
        if (m_loaded)
            return;
        // Set before the read is tried, so a file that is missing or will not open is tried once;
        // later reads fail on the empty data.
        m_loaded = true;
        if (m_path.isEmpty())
            return;
        QFile f(m_path);
        if (f.open(QIODevice::ReadOnly))
            m_data = f.readAll();
    }
    [[noreturn]] void fail() const
    {
        // An empty path means that findFile() found nothing. A file that exists but does not open
        // is reported as damaged.
        throw ParadoxError(m_path.isEmpty()
                               ? QStringLiteral("The memo file of the table is missing")
                               : QStringLiteral("The memo file %1 is damaged").arg(m_path));
    }

    QString m_path;
    QByteArray m_data;
    bool m_loaded = false;
};

QString ParadoxTable::findFile(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    if (!dir.exists())
        return QString();
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
    // If several names differ only in letter case, the first one in the directory listing wins.
    for (const QString &n : names)
        if (n.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(n);
    return QString();
}

int ParadoxTable::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int ParadoxTable::requireField(const QString &name, std::initializer_list<ParadoxType> types) const
{
    const int i = fieldIndex(name);
    const QString table = QFileInfo(m_path).fileName();
    if (i < 0)
        throw ParadoxError(QStringLiteral("Table %1: field %2 not found").arg(table, name));
    for (ParadoxType t : types)
        if (m_fields[i].type == t)
            return i;
    throw ParadoxError(QStringLiteral("Table %1: field %2 is of another type").arg(table, name));
}

QString ParadoxTable::decodeText(const QByteArray &bytes) const
{
    // Windows-1251 serves three cases: the header names it, names nothing, or names a page that
    // iconv does not know.
    if (m_codePage == 0 || m_codePage == 1251)
        return Cp1251::decode(bytes);
    const QByteArray from = "CP" + QByteArray::number(m_codePage);
    iconv_t cd = iconv_open("UTF-8", from.constData());
    if (cd == iconv_t(-1))
        return Cp1251::decode(bytes);
    QByteArray in = bytes;
    // Room for four bytes, the longest UTF-8 sequence, per input byte, so the buffer need not
    // grow.
    QByteArray out(in.size() * 4 + 4, Qt::Uninitialized);
    char *ip = in.data();
    char *op = out.data();
    size_t il = size_t(in.size());
    size_t ol = size_t(out.size());
    while (il > 0) {
        // On a bad byte iconv leaves the pointers and counts at that byte, so the loop can write
        // "?", step over one byte and convert the rest.
        if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) {
            // A byte the code page does not define reads as "?".
            if (ol == 0)
                break;
            *op++ = '?';
            --ol;
            ++ip;
            --il;
        }
    }
    iconv_close(cd);
    out.truncate(int(op - out.data()));
    return QString::fromUtf8(out);
}

QVariant ParadoxTable::decodeField(const ParadoxField &f, const char *p, MemoFile &memo) const
{
    const int n = f.size;
    switch (f.type) {
    case ParadoxType::Alpha: {
        // A text that fills its field has no ending 0, hence the limit n. A field that starts with
        // 0 becomes NULL, not an empty string.
        const int len = int(strnlen(p, size_t(n)));
        if (len == 0)
            return QVariant();
        return decodeText(QByteArray(p, len));
    }
    case ParadoxType::Short:
        if (allZero(p, 2))
            return QVariant();
        // Flipping the top bit gives back the signed value: 80 05 becomes 0x0005 = 5, and 7F FF
        // becomes 0xFFFF = -1.
        return int(qint16(quint16(be(p, 2) ^ 0x8000)));
    case ParadoxType::Long:
    case ParadoxType::AutoInc:
        if (allZero(p, 4))
            return QVariant();
        return int(qint32(quint32(be(p, 4) ^ 0x80000000u)));
    case ParadoxType::Number:
    case ParadoxType::Currency: {
        if (allZero(p, 8))
            return QVariant();
        quint64 bits = be(p, 8);
        // Positive numbers are stored with the sign bit set, negative ones
        // with every bit inverted, so that the bytes sort as the numbers.
        bits = (bits & 0x8000000000000000ull) ? bits & ~0x8000000000000000ull : ~bits;
        // The bits are copied, not converted: BF F0 and six zero bytes read as 1.0, 40 0F and six
        // FF bytes as -1.0.
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case ParadoxType::Logical:
        if (p[0] == 0)
            return QVariant();
        // The top bit is flipped here as well: 0x80 is false and 0x81 true, which leaves 0 free
        // for NULL.
        return bool(quint8(p[0]) & 0x7F);
    case ParadoxType::Date: {
        if (allZero(p, 4))
            return QVariant();
        // Bytes 80 00 00 01 are day 1 and give Julian day 1721426.
        const qint32 days = qint32(quint32(be(p, 4) ^ 0x80000000u));
        return QDate::fromJulianDay(JulianDayOfDayZero + days);
    }
    case ParadoxType::Time: {
        if (allZero(p, 4))
            return QVariant();
        const qint32 ms = qint32(quint32(be(p, 4) ^ 0x80000000u));
        // A count outside one day gives an invalid QTime in the variant, which is not the same as
        // the invalid variant of an empty field.
        return QTime::fromMSecsSinceStartOfDay(ms);
    }
    case ParadoxType::Memo:
    case ParadoxType::FmtMemo:
    case ParadoxType::Blob:
    case ParadoxType::Ole:
    case ParadoxType::Graphic: {
        // The leader (the memo's first bytes), then the memo file offset,
        // the length and a modification number.
        if (n < 10)
            return QVariant();
        const int leader = n - 10;
        const quint32 offset = le32(p + leader);
        const quint32 length = le32(p + leader + 4);
        if (length == 0)
            return QVariant();
        // With a field of 34 bytes the leader has 24: a memo of up to 24 bytes is taken from the
        // record, a longer one is read from the memo file in full, its first bytes included.
        QByteArray bytes =
            length <= quint32(leader) ? QByteArray(p, int(length)) : memo.read(offset, length);
        if (f.type == ParadoxType::Memo || f.type == ParadoxType::FmtMemo) {
            // Texts end at the first 0 byte; in the other types a 0 is data and stays.
            const int end = bytes.indexOf('\0');
            if (end >= 0)
                bytes.truncate(end);
            return bytes.isEmpty() ? QVariant() : QVariant(decodeText(bytes));
        }
        return bytes;
    }
    default:
        // Timestamp, Bcd, Bytes and unknown type codes are passed on undecoded, as the raw bytes
        // of the field.
        if (allZero(p, n))
            return QVariant();
        return QByteArray(p, n);
    }
}

void ParadoxTable::open(const QString &filePath)
{
    m_path = filePath;
    // Dropped before the file is opened, so a failed call leaves no rows of an earlier table.
    // Fields and records read before a later failure do stay.
    m_fields.clear();
    m_records.clear();
    m_codePage = 0;
    const QString name = QFileInfo(filePath).fileName();
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw ParadoxError(QStringLiteral("Cannot open the table %1").arg(filePath));
    const QByteArray data = file.readAll();
    auto bad = [&](const char *what) {
        return ParadoxError(QStringLiteral("%1 is not a readable Paradox table (%2)")
                                .arg(name, QString::fromLatin1(what)));
    };
    // The fixed header fields read below lie under 0x58, except the code page, which has its own
    // size test.
    if (data.size() < 0x58)
        throw bad("short header");
    const char *h = data.constData();
    const int recordSize = le16(h + HRecordSize);
    const int headerSize = le16(h + HHeaderSize);
    const int fileType = quint8(h[HFileType]);
    // Kept in units of 1024 bytes: 4 means blocks of 4096.
    const int blockSize = quint8(h[HBlockSizeK]) * 0x400;
    const int firstBlock = le16(h + HFirstBlock);
    const int fieldCount = le16(h + HFieldCount);
    const int version = quint8(h[HFileVersion]);
    // recordSize must be positive because the record count of a block is found by dividing by it.
    if ((fileType != 0 && fileType != 2) || recordSize <= 0 || blockSize <= 0 ||
        headerSize > data.size() || fieldCount <= 0)
        throw bad("header");
    // From version byte 5 on the header is longer: the field list moves from 0x58 to 0x78 and a
    // code page is present. In older files m_codePage stays 0.
    const bool extended = version >= 5;
    const int fieldInfo = extended ? 0x78 : 0x58;
    if (extended && data.size() >= HCodePage + 2)
        m_codePage = le16(h + HCodePage);
    if (fieldInfo + fieldCount * 2 > headerSize)
        throw bad("field list");
    int total = 0;
    for (int i = 0; i < fieldCount; ++i) {
        ParadoxField f;
        f.type = ParadoxType(quint8(h[fieldInfo + i * 2]));
        f.size = quint8(h[fieldInfo + i * 2 + 1]);
        total += f.size;
        m_fields << f;
    }
    // The record loop steps by these sizes, so with another sum it would leave the record or miss
    // part of it.
    if (total != recordSize)
        throw bad("record size");
    // After the field list: the table name pointer and one pointer per field,
    // the table name in a fixed space, then the field names, each ended by 0.
    const int tableNameSize = version >= 0x0C ? 261 : 79;
    // With version byte 12 and three fields the names start at 120 + 6 + 4 + 12 + 261 = 403.
    int pos = fieldInfo + fieldCount * 2 + 4 + fieldCount * 4 + tableNameSize;
    for (ParadoxField &f : m_fields) {
        if (pos >= headerSize)
            throw bad("field names");
        const int len = int(strnlen(h + pos, size_t(headerSize - pos)));
        f.name = decodeText(QByteArray(h + pos, len));
        pos += len + 1;
    }

    const QFileInfo info(filePath);
    // The path may be empty: such a table still opens as long as no memo has to be read from the
    // file.
    MemoFile memo(findFile(info.absolutePath(), info.completeBaseName() + QStringLiteral(".MB")));
    // The data blocks, a chain from the first block.
    QSet<int> seen;
    for (int block = firstBlock; block != 0;) {
        // A block met twice means that the chain runs in a circle, and the loop would not end.
        if (seen.contains(block))
            throw bad("block chain");
        seen.insert(block);
        // Blocks are numbered from 1 and follow the header: with a header of 2048 and blocks of
        // 4096 bytes, block 3 starts at 2048 + 2 * 4096 = 10240.
        const qint64 at = qint64(headerSize) + qint64(block - 1) * blockSize;
        if (at < headerSize || at + BlockHeaderSize > data.size())
            throw bad("block");
        const char *b = h + at;
        const int next = le16(b);
        // The offset of the last record, counted from the end of the block header and negative in
        // an empty block. With records of 50 bytes, 100 means three records.
        const int lastOffset = qint16(le16(b + 4));
        const int count = lastOffset < 0 ? 0 : lastOffset / recordSize + 1;
        // Only the records in use must lie within the file, so a last block that is cut short
        // after them is accepted.
        if (at + BlockHeaderSize + qint64(count) * recordSize > data.size())
            throw bad("block");
        for (int r = 0; r < count; ++r) {
            const char *rec = b + BlockHeaderSize + r * recordSize;
            QVector<QVariant> values;
            values.reserve(fieldCount);
            int off = 0;
            for (const ParadoxField &f : m_fields) {
                values << decodeField(f, rec + off, memo);
                off += f.size;
            }
            m_records << values;
        }
        block = next;
    }
}

} // namespace office
