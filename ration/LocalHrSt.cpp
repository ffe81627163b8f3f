#include "ration/LocalHrSt.h"

#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "platform/db/DbError.h"
#include "ration/RationMatrix.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace {

constexpr int ColRecord = 8;
constexpr int RowRecord = 4;
constexpr int ValueRecord = 8;

void removeFiles(const QStringList &files)
{
    for (const QString &f : files)
        if (QFile::exists(f) && !QFile::remove(f))
            throw db::DbError(QStringLiteral("Cannot delete %1").arg(f));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() ||
        !f.flush()) {
        const QString why = f.errorString();
        f.close();
        QFile::remove(path);
        throw db::DbError(QStringLiteral("Cannot write %1: %2").arg(path, why));
    }
    f.close();
}

bool readFile(const QString &path, QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw db::DbError(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    bytes = f.readAll();
    return true;
}

void putInt32(QByteArray &b, qint32 v)
{
    char buf[4];
    qToLittleEndian<qint32>(v, buf);
    b.append(buf, 4);
}

void putDouble(QByteArray &b, double v)
{
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    char buf[8];
    qToLittleEndian<quint64>(bits, buf);
    b.append(buf, 8);
}

double getDouble(const char *p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace

QStringList LocalHrStFiles(qint32 code, quint8 kind)
{
    static const char *const exts[3][3] = {
        {".LPH", ".LSH", ".LHS"}, {".OPH", ".OSH", ".OHS"}, {".KPH", ".KSH", ".KHS"}};
    const int k = kind <= 2 ? kind : 0;
    const QString base = QDir(DataFolder).filePath(CodeFileName(code));
    return {base + QLatin1String(exts[k][0]), base + QLatin1String(exts[k][1]),
            base + QLatin1String(exts[k][2])};
}

void SaveLocalHrSt(const RationMatrix &matrix, qint32 code, quint8 kind)
{
    const QStringList files = LocalHrStFiles(code, kind);
    const int cols = matrix.dataColCount();
    const int rows = matrix.dataRowCount();
    if (cols == 0 || rows == 0) {
        removeFiles(files);
        return;
    }
    QByteArray colBytes;
    colBytes.reserve(cols * ColRecord);
    for (int c = 1; c <= cols; ++c) {
        const TNaDiPrec &col = matrix.column(c);
        putInt32(colBytes, matrix.colCode(c));
        colBytes.append(char(col.Dim));
        colBytes.append(char(col.Prec));
        colBytes.append(char(col.NonNeg ? 1 : 0));
        colBytes.append(char(0));
    }
    QByteArray rowBytes;
    rowBytes.reserve(rows * RowRecord);
    for (int r = 1; r <= rows; ++r)
        putInt32(rowBytes, matrix.rowCode(r));
    QByteArray valueBytes;
    valueBytes.reserve(rows * cols * ValueRecord);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c)
            putDouble(valueBytes, matrix.value(c, r));

    // All three complete under temporary names first, then put in place.
    const QByteArray *contents[3] = {&colBytes, &rowBytes, &valueBytes};
    QStringList temps;
    try {
        for (int i = 0; i < 3; ++i) {
            temps << files[i] + QStringLiteral(".tmp");
            writeFile(temps[i], *contents[i]);
        }
    } catch (...) {
        for (const QString &t : temps)
            QFile::remove(t);
        throw;
    }
    for (int i = 0; i < 3; ++i) {
        QFile::remove(files[i]);
        if (!QFile::rename(temps[i], files[i])) {
            for (int j = i; j < 3; ++j)
                QFile::remove(temps[j]);
            throw db::DbError(QStringLiteral("Cannot write %1").arg(files[i]));
        }
    }
}

bool LoadLocalHrSt(RationMatrix &matrix, qint32 code, quint8 kind)
{
    const QStringList files = LocalHrStFiles(code, kind);
    if (matrix.dataColCount() == 0 || matrix.dataRowCount() == 0) {
        removeFiles(files);
        return false;
    }
    for (const QString &f : files)
        if (!QFile::exists(f))
            return false;
    QByteArray colBytes, rowBytes, valueBytes;
    readFile(files[0], colBytes);
    readFile(files[1], rowBytes);
    readFile(files[2], valueBytes);
    const qsizetype nCols = colBytes.size() / ColRecord;
    const qsizetype nRows = rowBytes.size() / RowRecord;
    if (valueBytes.size() / ValueRecord != nCols * nRows || valueBytes.size() % ValueRecord != 0)
        return false;

    // Where each row record's ingredient is in the matrix (-1: not there).
    std::vector<int> rowAt(size_t(nRows), -1);
    for (qsizetype r = 0; r < nRows; ++r)
        rowAt[size_t(r)] = matrix.rowOf(qFromLittleEndian<qint32>(rowBytes.constData() + r * 4));
    for (qsizetype c = 0; c < nCols; ++c) {
        const char *rec = colBytes.constData() + c * ColRecord;
        const int col = matrix.colOf(qFromLittleEndian<qint32>(rec));
        if (col < 1)
            continue;
        TNaDiPrec &column = matrix.column(col);
        column.Dim = quint8(rec[4]);
        column.Prec = qint8(rec[5]);
        for (qsizetype r = 0; r < nRows; ++r) {
            const int row = rowAt[size_t(r)];
            if (row < 1)
                continue;
            const double v = getDouble(valueBytes.constData() + (r * nCols + c) * ValueRecord);
            matrix.setValue(col, row, v);
            matrix.setText(col, row, RealToText(0, column.Prec, false, v));
        }
    }
    matrix.LocalValues = true;
    return true;
}
