/*
 * Loads a whole ZIP archive into memory and unpacks it by way of its central directory. The end
 * record gives the entry count and the directory's offset, each directory entry gives the name,
 * the sizes and the offset of a local header, and the data follows that header. An entry with
 * another method than 0 or 8, or one that does not inflate, is left out and the rest are still
 * read.
 */
#include "common/ZipReader.h"

#include <QFile>
#include <QtEndian>

#include <zlib.h>

namespace {
quint16 u16(const QByteArray &d, qsizetype at)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(d.constData() + at));
}
quint32 u32(const QByteArray &d, qsizetype at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(d.constData() + at));
}

bool inflateRaw(const QByteArray &in, qsizetype size, QByteArray &out)
{
    out.resize(size);
    z_stream z{};
    // Negative window bits select a raw deflate stream, since ZIP members carry no zlib header or
    // checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(size);
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}
} // namespace

QMap<QString, QByteArray> readZip(const QString &fileName)
{
    QMap<QString, QByteArray> members;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return members;
    const QByteArray d = f.readAll();
    // The end of central directory record, searched from the end.
    qsizetype eocd = -1;
    // The record has 22 fixed bytes and may be followed by a comment; a file under 22 bytes never
    // enters the loop.
    for (qsizetype i = d.size() - 22; i >= 0; --i)
        if (u32(d, i) == 0x06054b50) {
            eocd = i;
            break;
        }
    if (eocd < 0)
        return members;
    const int count = u16(d, eocd + 10);
    qsizetype at = u32(d, eocd + 16);
    for (int n = 0; n < count && at + 46 <= d.size(); ++n) {
        if (u32(d, at) != 0x02014b50)
            break;
        const quint16 method = u16(d, at + 10);
        const quint32 compressed = u32(d, at + 20);
        const quint32 size = u32(d, at + 24);
        const quint16 nameLen = u16(d, at + 28);
        const quint16 extraLen = u16(d, at + 30);
        const quint16 commentLen = u16(d, at + 32);
        const quint32 local = u32(d, at + 42);
        const QString name = QString::fromUtf8(d.mid(at + 46, nameLen));
        // Moves on before the checks below, so that each continue reaches the next entry.
        at += 46 + nameLen + extraLen + commentLen;
        if (local + 30 > quint32(d.size()) || u32(d, local) != 0x04034b50)
            continue;
        // The lengths are read again here because the local extra field may differ from the
        // directory's.
        const qsizetype data = local + 30 + u16(d, local + 26) + u16(d, local + 28);
        const QByteArray raw = d.mid(data, compressed);
        QByteArray content;
        if (method == 0)
            content = raw;
        else if (method != 8 || !inflateRaw(raw, size, content))
            continue;
        members.insert(name, content);
    }
    return members;
}
