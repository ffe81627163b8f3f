#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>

// One column of a data grid, bound to a field of its table by name. The
// constructor takes the members in their order, each with its default, so
// that a column is written {field, title, width, ...} as far as it differs.
struct DBGridColumn {
    DBGridColumn(QString fieldName = {}, QString title = {}, int width = 64,
                 Qt::Alignment alignment = {},
                 Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignVCenter,
                 std::function<QString(const QVariant &value)> displayFormat = {},
                 bool readOnly = false, bool visible = true, std::optional<QFont> font = {},
                 std::optional<QFont> titleFont = {})
        : fieldName(std::move(fieldName)), title(std::move(title)), width(width),
          alignment(alignment), titleAlignment(titleAlignment),
          displayFormat(std::move(displayFormat)), readOnly(readOnly), visible(visible),
          font(std::move(font)), titleFont(std::move(titleFont))
    {
    }

    QString fieldName;
    QString title;
    int width = 64;
    // 0: by the field (numbers right, texts left).
    Qt::Alignment alignment = {};
    Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // The column's own display format of a value; empty: the field's
    // display text.
    std::function<QString(const QVariant &value)> displayFormat;
    bool readOnly = false;
    bool visible = true;
    std::optional<QFont> font;
    std::optional<QFont> titleFont;
};

// A column of the field with its title and width, read-only unless said.
inline DBGridColumn GridColumn(const QString &field, const QString &title, int width = 64,
                               bool readOnly = true)
{
    DBGridColumn c;
    c.fieldName = field;
    c.title = title;
    c.width = width;
    c.readOnly = readOnly;
    return c;
}

// The saved layout of a grid's columns (<name>.GRD and TMPGRIDP.TGP in the
// settings folder): for every column in display order its field name, width,
// title, alignment and visibility (what the form sets in code, such as a
// column's read-only switch or format, is not kept). The file is JSON with a
// format tag; a damaged or foreign file does not load.
namespace GridLayoutFile {
bool save(const QString &path, const QList<DBGridColumn> &columns);
std::optional<QList<DBGridColumn>> load(const QString &path);
} // namespace GridLayoutFile
