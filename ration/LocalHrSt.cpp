/*
 * Saves a ration's matrix values to three binary files and loads them back, in such a way that an
 * interrupted save can be finished or dropped later. LocalHrStWrite writes temporaries, can mark
 * them with a digest of the stored rows, and renames them into place after the database commit.
 * RecoverLocalHrSt finishes the renames when the mark is empty or its digest matches the database,
 * and drops the temporaries otherwise. LoadLocalHrSt runs that recovery first, then fits the
 * records to the matrix by code. The mark is on disk before the first rename and goes after the
 * last.
 */
#include "ration/LocalHrSt.h"

#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "ration/RationMatrix.h"
#include "ration/RationSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// An int32 code plus four single bytes. The constructor's appends, the reader's offsets 4 and 5
// and the size checks all depend on this layout.
constexpr int ColRecord = 8;
constexpr int RowRecord = 4;
constexpr int ValueRecord = 8;

// A file that is already absent counts as removed. The first failure throws, so the files after it
// in the list stay.
void removeFiles(const QStringList &files)
{
    for (const QString &f : files)
        if (QFile::exists(f) && !QFile::remove(f))
            throw db::DbError(QStringLiteral("Файлът %1 не може да бъде изтрит.").arg(f));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() ||
        !f.flush()) {
        // The reason is taken before close(), which clears the device's error string.
        const QString why = f.errorString();
        f.close();
        QFile::remove(path);
        throw db::DbError(QStringLiteral("Файлът %1 не може да бъде записан: %2").arg(path, why));
    }
    f.close();
}

bool readFile(const QString &path, QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw db::DbError(QStringLiteral("Файлът %1 не може да бъде прочетен: %2").arg(path, f.errorString()));
    bytes = f.readAll();
    return true;
}

void putInt32(QByteArray &b, qint32 v)
{
    char buf[4];
    qToLittleEndian<qint32>(v, buf);
    b.append(buf, 4);
}

// The bit pattern is copied into an integer because the byte order is set on integers; getDouble
// reverses this, so a value comes back bit for bit.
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
    // A kind above 2 uses the first row of extensions. Callers index the result: 0 columns, 1
    // rows, 2 values.
    const int k = kind <= 2 ? kind : 0;
    const QString base = QDir(DataFolder).filePath(CodeFileName(code));
    return {base + QLatin1String(exts[k][0]), base + QLatin1String(exts[k][1]),
            base + QLatin1String(exts[k][2])};
}

namespace {

QString tempName(const QString &file)
{
    return file + QStringLiteral(".tmp");
}

// Present while the temporaries of a committed save are being put in place.
QString commitMark(const QStringList &files)
{
    return files[0] + QStringLiteral(".commit");
}

// Renames over an existing file in one step (std::rename replaces the target
// atomically), so that the old file is there until the new one is.
bool renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) ==
           0;
}

// With the default contents the mark is empty, which putInPlaceDue takes as due without asking the
// database.
void writeMark(const QString &path, const QByteArray &contents = QByteArray())
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(contents) != contents.size() || !f.flush()) {
        const QString why = f.errorString();
        f.close();
        QFile::remove(path);
        throw db::DbError(QStringLiteral("Файлът %1 не може да бъде записан: %2").arg(path, why));
    }
    f.close();
}

std::function<void(const char *)> &saveProbe()
{
    static std::function<void(const char *)> probe;
    return probe;
}

void probe(const char *step)
{
    if (saveProbe())
        saveProbe()(step);
}

// The stored tables that hold a ration of the kind besides its header, with
// the prefix of their fields.
QList<QPair<QString, QString>> storedRows(quint8 kind)
{
    // These names and their order go into the digest. After a change here, a mark already on disk
    // no longer matches, and recovery would drop the temporaries of a committed save.
    if (kind == RationSession::Concentrate)
        return {{QStringLiteral("DKPALL"), QStringLiteral("KPALL_")},
                {QStringLiteral("DKSAll"), QStringLiteral("KSALL_")}};
    if (kind == RationSession::BaseRation)
        return {{QStringLiteral("DOPALL"), QStringLiteral("OPALL_")},
                {QStringLiteral("DODpnd"), QStringLiteral("ODPND_")},
                {QStringLiteral("DOSAll"), QStringLiteral("OSALL_")},
                {QStringLiteral("DOSumAll"), QStringLiteral("OSUMALL_")},
                {QStringLiteral("DOPARAM"), QStringLiteral("OPARAM_")}};
    return {{QStringLiteral("DRPALL"), QStringLiteral("RPALL_")},
            {QStringLiteral("DRDpnd"), QStringLiteral("RDPND_")},
            {QStringLiteral("DRSAll"), QStringLiteral("RSALL_")},
            {QStringLiteral("DROKAll"), QStringLiteral("ROKALL_")},
            {QStringLiteral("DRSumAll"), QStringLiteral("RSUMALL_")},
            {QStringLiteral("DRPARAM"), QStringLiteral("RPARAM_")}};
}

void addValue(QCryptographicHash &h, const QVariant &v)
{
    // The type tag and length keep neighbouring values apart: the texts "ab", "c" and "a", "bc"
    // would otherwise hash alike. "ab" goes in as T, the bytes 2 0 0 0, then a and b.
    auto tagged = [&h](char tag, const QByteArray &bytes) {
        char len[4];
        qToLittleEndian<qint32>(qint32(bytes.size()), len);
        h.addData(QByteArrayView(&tag, 1));
        h.addData(QByteArrayView(len, 4));
        h.addData(bytes);
    };
    if (v.isNull()) {
        // A null has its own tag, so it differs from an empty text, which is T with length 0.
        tagged('N', QByteArray());
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Double: {
        const double d = v.toDouble();
        tagged('D', QByteArray(reinterpret_cast<const char *>(&d), sizeof d));
        break;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool: {
        const qint64 i = v.toLongLong();
        tagged('I', QByteArray(reinterpret_cast<const char *>(&i), sizeof i));
        break;
    }
    case QMetaType::QByteArray:
        tagged('B', v.toByteArray());
        break;
    default:
        tagged('T', v.toString().toUtf8());
    }
}

void addRows(QCryptographicHash &h, db::Session &session, const QString &table,
             const QString &keyField, qint32 code)
{
    // The fixed order matters because the hash depends on sequence: the same rows read in another
    // order would give another digest.
    db::Statement st(&session, QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY rowid")
                                   .arg(db::quoteIdentifier(session.physicalName(table)),
                                        db::quoteIdentifier(keyField)));
    st.bind(1, code);
    h.addData(table.toUtf8());
    while (st.step()) {
        // Marks the start of a row, so that the same values split differently into rows do not
        // hash alike.
        h.addData(QByteArrayView("R", 1));
        for (int c = 0; c < st.columnCount(); ++c)
            addValue(h, st.value(c));
    }
}

// A digest of every stored row of the ration, header included, as the
// database (or the open transaction) holds them: equal digests mean the same
// stored ration. Empty when there is no database.
QByteArray storedRationDigest(qint32 code, quint8 kind)
{
    const std::shared_ptr<db::Session> session = db::Session::current();
    if (!session)
        return QByteArray();
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The header row is found by its own CODE field, the rows of the other tables by RCODE.
    addRows(h, *session, RationSession::headerTableName(kind),
            RationSession::headerPrefix(kind) + QStringLiteral("CODE"), code);
    for (const auto &[table, prefix] : storedRows(kind))
        addRows(h, *session, table, prefix + QStringLiteral("RCODE"), code);
    return h.result().toHex();
}

// Whether the put in place that the mark stands for is due: the mark of a
// save whose commit went through. An empty mark is written only after the
// commit; one with a digest before it, so that the database decides.
bool putInPlaceDue(const QString &mark, qint32 code, quint8 kind)
{
    QFile f(mark);
    if (!f.open(QIODevice::ReadOnly))
        throw db::DbError(
            QStringLiteral("Файлът %1 не може да бъде прочетен: %2").arg(mark, f.errorString()));
    const QByteArray digest = f.readAll().trimmed();
    return digest.isEmpty() || digest == storedRationDigest(code, kind);
}

} // namespace

void SetLocalHrStSaveProbe(std::function<void(const char *step)> p)
{
    saveProbe() = std::move(p);
}

// Serializes the matrix in memory first, then writes the temporaries; the files in place are not
// touched. For 2 rows and 3 columns the sizes are 24 bytes of columns, 8 of rows and 48 of values.
LocalHrStWrite::LocalHrStWrite(const RationMatrix &matrix, qint32 code, quint8 kind)
    : m_code(code), m_kind(kind), m_files(LocalHrStFiles(code, kind))
{
    const int cols = matrix.dataColCount();
    const int rows = matrix.dataRowCount();
    if (cols == 0 || rows == 0) {
        m_remove = true;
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
    // Rows are the outer loop, since LoadLocalHrSt finds a cell at r * nCols + c. Matrix indices
    // start at 1, file positions at 0.
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c)
            putDouble(valueBytes, matrix.value(c, r));

    const QByteArray *contents[3] = {&colBytes, &rowBytes, &valueBytes};
    try {
        for (int i = 0; i < 3; ++i) {
            m_temps << tempName(m_files[i]);
            writeFile(m_temps[i], *contents[i]);
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the temporaries
        // written so far are removed here.
        for (const QString &t : m_temps)
            QFile::remove(t);
        m_temps.clear();
        throw;
    }
}

LocalHrStWrite::~LocalHrStWrite()
{
    // Once commit() has begun, leftover temporaries and the mark belong to recovery and must not
    // be deleted here.
    if (m_done)
        return;
    for (const QString &t : m_temps)
        QFile::remove(t);
    if (m_marked)
        QFile::remove(commitMark(m_files));
}

void LocalHrStWrite::markDue()
{
    if (m_remove || m_done)
        return;
    // The digest is read through the current session, so it includes the transaction's own
    // uncommitted rows. A row of this ration changed after this call would make the digest differ
    // from what is committed, and recovery would then drop the files.
    writeMark(commitMark(m_files), storedRationDigest(m_code, m_kind));
    m_marked = true;
    probe("marked");
}

void LocalHrStWrite::commit()
{
    if (m_done)
        return;
    // Set before anything can fail: if a rename throws below, the destructor must leave the
    // remaining temporaries and the mark for RecoverLocalHrSt. It also makes a second call do
    // nothing.
    m_done = true;
    probe("committed");
    if (m_remove) {
        removeFiles(m_files);
        return;
    }
    const QString mark = commitMark(m_files);
    // Without markDue() there is no digest to compare, so an empty mark is written now that the
    // rows are committed.
    if (!m_marked) {
        try {
            writeMark(mark);
        } catch (...) {
            // Without a mark recovery would not put these in place, and the destructor skips them
            // because m_done is set.
            for (const QString &t : m_temps)
                QFile::remove(t);
            throw;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (!renameOver(m_temps[i], m_files[i]))
            // The mark stays: the next opening finishes the put in place.
            throw db::DbError(QStringLiteral("Файлът %1 не може да бъде записан.").arg(m_files[i]));
    }
    // Removed only after all three renames. If it went earlier, a crash would leave temporaries
    // that recovery takes for an uncommitted save and deletes, mixing old and new files.
    QFile::remove(mark);
}

void SaveLocalHrSt(const RationMatrix &matrix, qint32 code, quint8 kind)
{
    // If commit() throws, the destructor still runs but leaves the files as commit() left them.
    LocalHrStWrite write(matrix, code, kind);
    write.commit();
}

bool RecoverLocalHrSt(qint32 code, quint8 kind)
{
    const QStringList files = LocalHrStFiles(code, kind);
    const QString mark = commitMark(files);
    // Stays false when there is no mark, so temporaries found alone are dropped as those of an
    // unfinished save.
    bool due = false;
    if (QFile::exists(mark)) {
        try {
            due = putInPlaceDue(mark, code, kind);
        } catch (const std::exception &) {
            // Neither finished nor dropped: the next opening decides.
            return false;
        }
    }
    for (const QString &f : files) {
        const QString t = tempName(f);
        // A missing temporary is normal: it may have been renamed before the interruption. If only
        // the columns file was put in place, this pass skips it and renames the other two, so
        // recovery can be repeated.
        if (!QFileInfo::exists(t))
            continue;
        if (!due)
            QFile::remove(t);
        else if (!renameOver(t, f))
            return false;
    }
    QFile::remove(mark);
    return true;
}

QString LocalHrStNotInPlace()
{
    return QStringLiteral("Локалните хранителни стойности на дажбата не могат да бъдат "
                          "поставени на мястото им.\nПоказани са стойностите от базата данни.");
}

QString LocalHrStLeftForOpening(int kind)
{
    // Any other kind, including the default -1, adds no owner to the message.
    const QString whose = kind == RationSession::BaseRation    ? QStringLiteral(" на основната дажба")
                          : kind == RationSession::Concentrate ? QStringLiteral(" на концентрата")
                                                               : QString();
    return QStringLiteral("Локалните хранителни стойности") + whose +
           QStringLiteral(" не могат да бъдат поставени на мястото им сега; това ще стане при "
                          "следващото отваряне.");
}

QString LocalHrStUnreadable()
{
    return QStringLiteral("Локалните хранителни стойности на дажбата не могат да бъдат "
                          "прочетени.\nПоказани са стойностите от базата данни.");
}

// Judges only the files in place, not temporaries or a mark, and changes nothing. No files at all
// is not damage, since a ration need not have local values.
bool LocalHrStDamaged(qint32 code, quint8 kind)
{
    const QStringList files = LocalHrStFiles(code, kind);
    int present = 0;
    for (const QString &f : files)
        present += QFile::exists(f) ? 1 : 0;
    if (present == 0)
        return false;
    if (present < 3)
        return true;
    const qint64 cols = QFileInfo(files[0]).size() / ColRecord;
    const qint64 rows = QFileInfo(files[1]).size() / RowRecord;
    const qint64 values = QFileInfo(files[2]).size();
    // Sizes of 24, 8 and 48 bytes give 3 columns, 2 rows and 6 values, which fit; 40 bytes of
    // values would be 5 and count as damaged.
    return values % ValueRecord != 0 || values / ValueRecord != cols * rows;
}

bool LoadLocalHrSt(RationMatrix &matrix, qint32 code, quint8 kind)
{
    // Must come before any file is read, because an unfinished put in place can leave columns of
    // one save beside values of another.
    if (!RecoverLocalHrSt(code, kind))
        return false;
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
    // Checked before the matrix is touched, so a misfit leaves it unchanged, and the offsets
    // computed below stay inside valueBytes.
    if (valueBytes.size() / ValueRecord != nCols * nRows || valueBytes.size() % ValueRecord != 0)
        return false;

    // Where each row record's ingredient is in the matrix (-1: not there).
    std::vector<int> rowAt(size_t(nRows), -1);
    // Looked up once per row record instead of once per cell. Matching by code lets the matrix
    // have its rows in another order, or lack some, since the save.
    for (qsizetype r = 0; r < nRows; ++r)
        rowAt[size_t(r)] = matrix.rowOf(qFromLittleEndian<qint32>(rowBytes.constData() + r * 4));
    for (qsizetype c = 0; c < nCols; ++c) {
        const char *rec = colBytes.constData() + c * ColRecord;
        const int col = matrix.colOf(qFromLittleEndian<qint32>(rec));
        if (col < 1)
            continue;
        TNaDiPrec &column = matrix.column(col);
        // Set before the row loop, because the cell texts below are formatted with the new
        // precision. The record's non-negative byte is not read back.
        column.Dim = quint8(rec[4]);
        column.Prec = qint8(rec[5]);
        for (qsizetype r = 0; r < nRows; ++r) {
            const int row = rowAt[size_t(r)];
            if (row < 1)
                continue;
            // With 3 columns, the cell at r = 1, c = 2 is value 5 and starts at byte 40. The
            // file's own column count is used here, not the matrix's.
            const double v = getDouble(valueBytes.constData() + (r * nCols + c) * ValueRecord);
            matrix.setValue(col, row, v);
            matrix.setText(col, row, RealToText(0, column.Prec, false, v));
        }
    }
    matrix.LocalValues = true;
    return true;
}
