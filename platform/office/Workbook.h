#pragma once

// A worksheet kept in memory and written as an .xlsx workbook (libxlsxwriter),
// then handed to the desktop's default application. Rows and columns count
// from 1, as spreadsheet users name them.

#include <QMap>
#include <QString>

#include <functional>

namespace office {

// Horizontal alignments in the spreadsheet's numbering.
enum : int { AlignLeft = 2, AlignCenter = 3, AlignRight = 4 };

// The width a column has until something widens it (in characters).
inline constexpr double DefaultColumnWidth = 8.43;

class Worksheet {
public:
    struct Cell {
        enum class Type { Empty, Number, Text } type = Type::Empty;
        double number = 0.0;
        QString text;
        int align = 0; // 0: the spreadsheet's own
        QString fontName;
        int fontSize = 0;
        // A number cell's display format ("0.00"); empty: the spreadsheet's own.
        QString numberFormat;
    };

    void setNumber(int row, int col, double value);
    // Always a text cell, whatever it begins with.
    void setText(int row, int col, const QString &text);
    void setAlign(int row, int col, int align);
    void setFont(int row, int col, const QString &name, int size);
    void setNumberFormat(int row, int col, const QString &format);
    const Cell *cell(int row, int col) const;

    double columnWidth(int col) const;
    void setColumnWidth(int col, double width);
    const QMap<int, double> &columnWidths() const { return m_widths; }
    const QMap<qint64, Cell> &cells() const { return m_cells; }
    static int rowOf(qint64 key) { return int(key >> 32); }
    static int colOf(qint64 key) { return int(key & 0xFFFFFFFF); }

private:
    Cell &at(int row, int col) { return m_cells[(qint64(row) << 32) | quint32(col)]; }
    QMap<qint64, Cell> m_cells;
    QMap<int, double> m_widths;
};

// Writes the sheet as a workbook of one worksheet; false with the reason. A
// new file is created for the user alone (0600); a symbolic link in the
// file's place is refused, never followed.
bool writeWorkbook(const Worksheet &sheet, const QString &fileName, QString *error);

// The folder of exported files: Zelta2004-export in the user's cache folder
// (~/.cache/QUELB), created for the user alone (0700) when missing.
QString exportFolder();
// A new file in the export folder, named after what it holds: the
// description (characters unfit for a file name replaced) and the time. The
// file is created empty, for the user alone (0600), so that the name is the
// caller's. Empty, with the reason, when the folder is not a folder of the
// user's own (a link planted in its place, another owner) or the file cannot
// be created.
QString exportFileName(const QString &description, const QString &extension,
                       QString *error = nullptr);

// Opens a file with the desktop's default application (never a shell); false
// when the desktop has no application for its type or the opener did not
// start. Tests install a handler in its place.
using OpenHandler = std::function<bool(const QString &fileName)>;
bool openDocument(const QString &fileName);
// Whether an application of the desktop takes files of this MIME type: one
// named for it in a mimeapps.list, or one whose desktop entry lists it, in
// the XDG folders (XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME,
// XDG_DATA_DIRS).
bool desktopHasApplicationFor(const QString &mimeType);
OpenHandler setOpenHandler(OpenHandler handler);

} // namespace office
