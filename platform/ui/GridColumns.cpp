/*
 * Writes the column layout of a grid to JSON and reads it back. save() puts the columns into an
 * array in list order, under a format tag and a version; load() checks both before it looks at a
 * column. Reading is all or nothing: one malformed column rejects the file, so a caller never gets
 * part of a layout.
 */
#include "platform/ui/GridColumns.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
const QLatin1String kFormat("Zelta2004 grid layout");
constexpr int kVersion = 1;
// Checked before the file is read, as load() takes the whole of it into memory.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
} // namespace

namespace GridLayoutFile {

bool save(const QString &path, const QList<DBGridColumn> &columns)
{
    QJsonArray cols;
    for (const DBGridColumn &c : columns) {
        QJsonObject o;
        o.insert(QStringLiteral("field"), c.fieldName);
        o.insert(QStringLiteral("title"), c.title);
        o.insert(QStringLiteral("width"), c.width);
        o.insert(QStringLiteral("visible"), c.visible);
        o.insert(QStringLiteral("alignment"), int(c.alignment));
        o.insert(QStringLiteral("titleAlignment"), int(c.titleAlignment));
        cols.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("format"), kFormat);
    root.insert(QStringLiteral("version"), kVersion);
    root.insert(QStringLiteral("columns"), cols);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). After a
    // failed write commit() returns false and the former layout is still there.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return f.commit();
}

std::optional<QList<DBGridColumn>> load(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileSize)
        return std::nullopt;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    // A missing key reads as an empty text or 0, so it fails these checks just as a wrong value
    // does.
    if (root.value(QStringLiteral("format")).toString() != kFormat ||
        root.value(QStringLiteral("version")).toInt() != kVersion ||
        !root.value(QStringLiteral("columns")).isArray())
        return std::nullopt;
    // An empty array is a valid layout and gives an empty list, not nullopt.
    QList<DBGridColumn> columns;
    for (const QJsonValue &v : root.value(QStringLiteral("columns")).toArray()) {
        if (!v.isObject())
            return std::nullopt;
        const QJsonObject o = v.toObject();
        const QJsonValue field = o.value(QStringLiteral("field"));
        const QJsonValue width = o.value(QStringLiteral("width"));
        if (!field.isString() || !width.isDouble())
            return std::nullopt;
        // What the file does not hold, such as the display format, the fonts and the read-only
        // switch, stays at the constructor's defaults.
        DBGridColumn c;
        c.fieldName = field.toString();
        c.title = o.value(QStringLiteral("title")).toString();
        // A width of -5 becomes 0 and one of 250000 becomes 100000.
        c.width = qBound(0, width.toInt(), 100000);
        c.visible = o.value(QStringLiteral("visible")).toBool(true);
        // A missing alignment reads as 0, which leaves the choice to the field.
        c.alignment = Qt::Alignment(o.value(QStringLiteral("alignment")).toInt());
        c.titleAlignment = Qt::Alignment(
            o.value(QStringLiteral("titleAlignment")).toInt(Qt::AlignLeft | Qt::AlignVCenter));
        columns.append(c);
    }
    return columns;
}

} // namespace GridLayoutFile
