/*
 * Holds a sparse sheet of cells, writes it as an xlsx file with libxlsxwriter, makes names for
 * exports and opens documents in the desktop's program. exportFileName() leaves an empty file
 * under the name it returns, and writeWorkbook() accepts such a file and fills it. openDocument()
 * first looks through the desktop's own files for a program that takes the type. The one state
 * shared across calls is the open handler, which replaces that desktop route while it is set.
 */
#include "platform/office/Workbook.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace office {

namespace {
QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

void Worksheet::setNumber(int row, int col, double value)
{
    Cell &c = at(row, col);
    c.type = Cell::Type::Number;
    c.number = value;
    // The old text goes, while alignment, font and number format are left alone, so a new value
    // keeps the look of the cell.
    c.text.clear();
}

void Worksheet::setText(int row, int col, const QString &text)
{
    Cell &c = at(row, col);
    // The number is not reset; type decides which of the two is written.
    c.type = Cell::Type::Text;
    c.text = text;
}

void Worksheet::setAlign(int row, int col, int align)
{
    at(row, col).align = align;
}

void Worksheet::setFont(int row, int col, const QString &name, int size)
{
    Cell &c = at(row, col);
    c.fontName = name;
    c.fontSize = size;
}

void Worksheet::setNumberFormat(int row, int col, const QString &format)
{
    at(row, col).numberFormat = format;
}

const Worksheet::Cell *Worksheet::cell(int row, int col) const
{
    // The row is in the upper 32 bits of the key and the column in the lower: row 2, column 3 is
    // 0x200000003. The cast to quint32 keeps a negative column from overwriting the row with ones.
    const auto it = m_cells.constFind((qint64(row) << 32) | quint32(col));
    return it == m_cells.constEnd() ? nullptr : &*it;
}

double Worksheet::columnWidth(int col) const
{
    return m_widths.value(col, DefaultColumnWidth);
}

void Worksheet::setColumnWidth(int col, double width)
{
    m_widths[col] = width;
}

bool writeWorkbook(const Worksheet &sheet, const QString &fileName, QString *error)
{
    const QByteArray path = QFile::encodeName(fileName);
    // The file is made (or found) as a plain file of its own first: the
    // writer below opens it by name and would follow a link.
    {
        // O_NOFOLLOW makes a link at the end of the path an error, and O_NONBLOCK keeps the call
        // from waiting on a pipe that has no reader. Without O_TRUNC an existing file keeps its
        // content at this point.
        const int fd =
            ::open(path.constData(),
                   O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
        struct stat st;
        int failure = 0;
        // errno is saved at once because close() may change it. A device or pipe that opened well
        // has set no errno, so EINVAL stands for it.
        if (fd < 0)
            failure = errno;
        else if (::fstat(fd, &st) != 0)
            failure = errno;
        else if (!S_ISREG(st.st_mode))
            failure = EINVAL;
        if (fd >= 0)
            ::close(fd);
        if (failure) {
            if (error)
                *error = QStringLiteral("Файлът не може да бъде създаден: ") + fileName +
                         QStringLiteral("\n") + systemErrorText(failure);
            return false;
        }
    }
    lxw_workbook *book = workbook_new(path.constData());
    if (!book) {
        if (error)
            *error = QStringLiteral("Файлът не може да бъде създаден: ") + fileName;
        return false;
    }
    lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
    QHash<QString, lxw_format *> formats;
    // Cells of the same look share one format, owned by the book, so a large sheet does not create
    // one per cell. A null format means the default look.
    auto formatOf = [&](const Worksheet::Cell &c) -> lxw_format * {
        // Left out for cells that are not numbers, so texts that differ only in this setting share
        // a format.
        const QString numberFormat =
            c.type == Worksheet::Cell::Type::Number ? c.numberFormat : QString();
        if (c.align == 0 && c.fontName.isEmpty() && c.fontSize <= 0 && numberFormat.isEmpty())
            return nullptr;
        const QString key = QStringLiteral("%1|%2|%3|%4")
                                .arg(c.align)
                                .arg(c.fontName)
                                .arg(c.fontSize)
                                .arg(numberFormat);
        // A reference into the hash: a new key yields a null pointer, and filling it here stores
        // the format for the next cell with that key.
        lxw_format *&f = formats[key];
        if (!f) {
            f = workbook_add_format(book);
            switch (c.align) {
            case AlignLeft:
                format_set_align(f, LXW_ALIGN_LEFT);
                break;
            case AlignCenter:
                format_set_align(f, LXW_ALIGN_CENTER);
                break;
            case AlignRight:
                format_set_align(f, LXW_ALIGN_RIGHT);
                break;
            default:
                break;
            }
            if (!c.fontName.isEmpty())
                format_set_font_name(f, c.fontName.toUtf8().constData());
            if (c.fontSize > 0)
                format_set_font_size(f, c.fontSize);
            if (!numberFormat.isEmpty())
                format_set_num_format(f, numberFormat.toUtf8().constData());
        }
        return f;
    };
    for (auto it = sheet.cells().constBegin(); it != sheet.cells().constEnd(); ++it) {
        // The sheet counts from 1 and the library from 0, so cell (1, 1) is written at (0, 0).
        // Cells outside the library's grid are left out without an error.
        const int row = Worksheet::rowOf(it.key()) - 1;
        const int col = Worksheet::colOf(it.key()) - 1;
        if (row < 0 || col < 0 || row >= LXW_ROW_MAX || col >= LXW_COL_MAX)
            continue;
        const Worksheet::Cell &c = *it;
        lxw_format *f = formatOf(c);
        switch (c.type) {
        case Worksheet::Cell::Type::Number:
            worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(col), c.number, f);
            break;
        case Worksheet::Cell::Type::Text:
            // A spreadsheet cell holds at most 32767 characters.
            worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col),
                                   c.text.left(32767).toUtf8().constData(), f);
            break;
        case Worksheet::Cell::Type::Empty:
            // A cell without a value is written only to carry its format.
            if (f)
                worksheet_write_blank(ws, lxw_row_t(row), lxw_col_t(col), f);
            break;
        }
    }
    // Column keys count from 1 too. The first and last column passed are the same, so each call
    // sets a single width.
    for (auto it = sheet.columnWidths().constBegin(); it != sheet.columnWidths().constEnd(); ++it)
        if (it.key() >= 1 && it.key() <= LXW_COL_MAX)
            worksheet_set_column(ws, lxw_col_t(it.key() - 1), lxw_col_t(it.key() - 1), *it,
                                 nullptr);
    // The file is written in this call, so a full disk shows up here. It frees the book with its
    // sheets and formats even on failure, so none of them may be used afterwards.
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR) {
        if (error)
            *error = QStringLiteral("Файлът не може да бъде записан: ") + fileName +
                     QStringLiteral("\n") + QString::fromUtf8(lxw_strerror(rc));
        return false;
    }
    return true;
}

namespace {

// The export folder opened as a descriptor, after it was made sure to be a
// real folder of the user's own and closed to everyone else; -1 with errno.
int openExportFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // An existing entry of any kind passes here; the open and the checks after it decide whether
    // it will do.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The descriptor is examined, not the path, so the result holds for the very folder in which
    // exportFileName() creates its file, even if the name is changed in between. Another owner is
    // refused, while other permissions are corrected to 0700.
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISDIR(st.st_mode))
        error = ENOTDIR;
    else if (st.st_uid != ::geteuid())
        error = EPERM;
    else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        error = errno;
    if (error) {
        ::close(fd);
        // Put back after close(), which may change errno, because exportFileName() builds its
        // message from it.
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

QString exportFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    base = QDir(base).filePath(QStringLiteral("QUELB"));
    // openExportFolder() makes one level only, so the folders above must exist first.
    QDir().mkpath(base);
    const QString folder = QDir(base).filePath(QStringLiteral("Zelta2004-export"));
    // Opened only to create and check the folder. The path is returned even if that fails;
    // exportFileName() opens the folder again and reports the error.
    const int fd = openExportFolder(folder);
    if (fd >= 0)
        ::close(fd);
    return folder;
}

QString exportFileName(const QString &description, const QString &extension, QString *error)
{
    QString name;
    // A run of other characters becomes one underscore: "Sales: May / June" gives Sales_May_June.
    // The slash is among them, so the description cannot lead into another folder.
    for (const QChar ch : description.trimmed()) {
        if (ch.isLetterOrNumber() || ch == u'-' || ch == u'_' || ch == u'.')
            name += ch;
        else if (!name.isEmpty() && !name.endsWith(u'_'))
            name += u'_';
    }
    while (name.endsWith(u'_') || name.endsWith(u'.'))
        name.chop(1);
    // A leading dot would make the file hidden.
    while (name.startsWith(u'.') || name.startsWith(u'_'))
        name.remove(0, 1);
    // 80 Cyrillic letters take 160 bytes in UTF-8, which leaves room for the stamp, a number and a
    // short extension within the usual limit of 255 bytes.
    name = name.left(80);
    if (name.isEmpty())
        name = QStringLiteral("export");
    const QString folder = exportFolder();
    const int dirFd = openExportFolder(folder);
    if (dirFd < 0) {
        if (error)
            *error = QStringLiteral("Файлът не може да бъде създаден: ") + folder +
                     QStringLiteral("\n") + systemErrorText(errno);
        return QString();
    }
    const QDir dir(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString file;
    int failure = 0;
    // The first try has no number; exports of the same name within one second get -2, -3 and so on
    // up to -999.
    for (int i = 1; i < 1000; ++i) {
        const QString leaf = name + u'-' + stamp + (i > 1 ? u'-' + QString::number(i) : QString()) +
                             u'.' + extension;
        // Created here, exclusively: a name that exists in any form (a
        // link included) is passed over, never opened.
        const int fd = ::openat(dirFd, QFile::encodeName(leaf).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            file = dir.filePath(leaf);
            break;
        }
        failure = errno;
        // Only a taken name is worth another try; an error such as a full disk would come back for
        // the next name too.
        if (failure != EEXIST)
            break;
    }
    ::close(dirFd);
    // failure holds the errno of the last try, which is EEXIST when all 999 names were taken. The
    // message shows the name without a number.
    if (file.isEmpty() && error)
        *error = QStringLiteral("Файлът не може да бъде създаден: ") +
                 dir.filePath(name + u'-' + stamp + u'.' + extension) + QStringLiteral("\n") +
                 systemErrorText(failure);
    return file;
}

namespace {
OpenHandler &handler()
{
    // One handler for the whole process, made on first use and empty until setOpenHandler() fills
    // it.
    static OpenHandler h;
    return h;
}
} // namespace

namespace {

QStringList searchFolders(const char *homeVariable, const QString &homeDefault,
                          const char *dirsVariable, const QString &dirsDefault)
{
    // Follows the XDG rules: the user's folder comes first, then the system folders in their
    // order. An empty variable counts as unset, and /a:/b adds /a and then /b.
    QString home = qEnvironmentVariable(homeVariable);
    if (home.isEmpty())
        home = QDir::homePath() + homeDefault;
    QString dirs = qEnvironmentVariable(dirsVariable);
    if (dirs.isEmpty())
        dirs = dirsDefault;
    QStringList folders{home};
    for (const QString &d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << d;
    return folders;
}

// The desktop entries (name -> file) of the application folders, the first
// folder's entry winning as the desktop's lookup has it.
QHash<QString, QString> desktopEntries(const QStringList &dataFolders)
{
    // Keyed by the bare file name, since that is how mimeapps.list refers to a program. Subfolders
    // are not searched.
    QHash<QString, QString> entries;
    for (const QString &folder : dataFolders) {
        const QDir apps(QDir(folder).filePath(QStringLiteral("applications")));
        for (const QFileInfo &f :
             apps.entryInfoList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable))
            if (!entries.contains(f.fileName()))
                entries.insert(f.fileName(), f.filePath());
    }
    return entries;
}

// The value of key in group of a desktop-style file, split at ';'.
QStringList entryList(const QString &file, const QString &group, const QString &key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inGroup = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Each heading switches the flag, so a key of the same name in another group is passed
            // over.
            inGroup = line == u'[' + group + u']';
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The whole key must match, and the first match ends the search: "a.desktop;b.desktop;"
        // gives two names. A missing file, group or key gives an empty list.
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return {};
}

// An entry the opener can start: not deleted (Hidden), with a command or
// started over D-Bus.
bool launchable(const QString &desktopFile)
{
    const QString group = QStringLiteral("Desktop Entry");
    // value(0) of an empty list is an empty string, so a missing key counts as not true.
    if (entryList(desktopFile, group, QStringLiteral("Hidden")).value(0) == QLatin1String("true"))
        return false;
    // Only the presence of a command matters, so it does no harm that entryList() splits it at
    // ';'.
    return !entryList(desktopFile, group, QStringLiteral("Exec")).isEmpty() ||
           entryList(desktopFile, group, QStringLiteral("DBusActivatable")).value(0) ==
               QLatin1String("true");
}

} // namespace

bool desktopHasApplicationFor(const QString &mimeType)
{
    const QStringList config = searchFolders("XDG_CONFIG_HOME", QStringLiteral("/.config"),
                                             "XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    const QStringList data =
        searchFolders("XDG_DATA_HOME", QStringLiteral("/.local/share"), "XDG_DATA_DIRS",
                      QStringLiteral("/usr/local/share:/usr/share"));
    const QHash<QString, QString> entries = desktopEntries(data);
    // Associations the user or the system made.
    QStringList lists;
    for (const QString &c : config)
        lists << QDir(c).filePath(QStringLiteral("mimeapps.list"));
    for (const QString &d : data)
        lists << QDir(d).filePath(QStringLiteral("applications/mimeapps.list"));
    // A list can still name a program that has been removed, so a name counts only when its entry
    // exists and can be started.
    for (const QString &list : lists)
        for (const char *group : {"Default Applications", "Added Associations"})
            for (const QString &app : entryList(list, QString::fromLatin1(group), mimeType))
                if (entries.contains(app) && launchable(entries.value(app)))
                    return true;
    // The types the applications say they open.
    for (const QString &file : entries)
        if (entryList(file, QStringLiteral("Desktop Entry"), QStringLiteral("MimeType"))
                .contains(mimeType) &&
            launchable(file))
            return true;
    return false;
}

bool openDocument(const QString &fileName)
{
    // A handler that is set takes over fully: its result is returned and the desktop is not asked.
    if (handler())
        return handler()(fileName);
    // The desktop's opener starts without a word when no application takes
    // the file; ask first, so that the caller can tell the user.
    QString type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    // Without the desktop's MIME database the workbooks still have their type.
    if ((type.isEmpty() || type == QLatin1String("application/octet-stream")) &&
        QFileInfo(fileName).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        type = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    if (!desktopHasApplicationFor(type))
        return false;
    // True means that the request was handed to the desktop, not that the program has shown the
    // file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

OpenHandler setOpenHandler(OpenHandler h)
{
    // The previous handler goes back to the caller, who can restore it later. Setting an empty one
    // brings back the desktop route.
    OpenHandler old = std::move(handler());
    handler() = std::move(h);
    return old;
}

} // namespace office
