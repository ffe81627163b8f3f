/*
 * Fills the six section grids of the document designer from tables or a ration matrix, lets the
 * user order tabs, rows and columns and hide columns, and stores the result. A column's field
 * name, alignment and visibility sit as a TStrBool in the object of its title cell, so they move
 * with the cells. The free functions do the grid work, and the form's methods of the same names
 * add its width. Grids are loaded before the show, which fits them again and hides the empty ones.
 * StoreSwitches takes the check boxes and tab order to the globals; SaveDesign writes the files.
 */
#include "documents/DocDsgn.h"

#include "core/DclDjb.h"
#include "core/DimGrid.h"
#include "core/Measure.h"
#include "core/PrintText.h"
#include "core/RealUtil.h"
#include "core/StpUtil.h"
#include "core/utility.h"
#include "platform/db/Table.h"
#include "platform/os/Cp1251.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TableDataLink.h"
#include "ration/RationMatrix.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

// ---------------------------------------------------------------------------
// Column files

namespace DocColumnFile {

// A file that cannot be opened gives an empty list, which LoadSectionGrid treats as no stored
// order. The loop takes whole records only, so a cut-off record at the end is ignored.
QList<TDocColumnRec> read(const QString &path)
{
    QList<TDocColumnRec> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = f.readAll();
    for (qsizetype at = 0; at + RecordBytes <= bytes.size(); at += RecordBytes) {
        TDocColumnRec rec;
        rec.FieldName = Cp1251::unpackShortString(bytes.constData() + at, 256);
        // The visibility byte follows the 256 bytes of the name; any value but zero means visible.
        rec.Visible = bytes.at(at + 256) != 0;
        out << rec;
    }
    return out;
}

// QSaveFile writes beside the old file and replaces it only in commit(), so a failed write leaves
// the previous layout in place. Each failure is thrown, and callers can take a plain return as
// success.
void write(const QString &path, const QList<TDocColumnRec> &records)
{
    QByteArray bytes;
    for (const TDocColumnRec &rec : records) {
        bytes += Cp1251::packShortString(rec.FieldName, 256);
        bytes += char(rec.Visible ? 1 : 0);
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw std::runtime_error(
            QStringLiteral("Грешка при запис на файла %1").arg(path).toStdString());
}

} // namespace DocColumnFile

// ---------------------------------------------------------------------------
// Section grids

TStrBool SectionColumn(const StringGrid &grid, int col)
{
    // The caller gets a copy: a change takes effect only when it is put back with
    // SetSectionColumn.
    const QVariant v = grid.object(col, 0);
    if (v.canConvert<TStrBool>())
        return v.value<TStrBool>();
    // A column without a record, such as one filled from the matrix, counts as visible and
    // left-aligned and has an empty field name.
    TStrBool none;
    none.Visible = none.SavedVisible = true;
    none.Align = 1;
    return none;
}

void SetSectionColumn(StringGrid &grid, int col, const TStrBool &sb)
{
    grid.setObject(col, 0, QVariant::fromValue(sb));
}

void MoveGridColumn(StringGrid &grid, int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= grid.colCount() || to >= grid.colCount())
        return;
    // The columns between are shifted by one towards the gap. From 1 to 3: column 1 is set aside,
    // 2 goes to 1, 3 to 2, and the saved one to 3. Row 0 takes part, so the title and its TStrBool
    // go along with the data.
    const int step = from < to ? 1 : -1;
    for (int r = 0; r < grid.rowCount(); ++r) {
        const QString text = grid.cell(from, r);
        const QVariant obj = grid.object(from, r);
        for (int c = from; c != to; c += step) {
            grid.setCell(c, r, grid.cell(c + step, r));
            grid.setObject(c, r, grid.object(c + step, r));
        }
        grid.setCell(to, r, text);
        grid.setObject(to, r, obj);
    }
}

void MoveGridRow(StringGrid &grid, int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= grid.rowCount() || to >= grid.rowCount())
        return;
    // Works like MoveGridColumn, but on rows. From 4 to 2: row 4 is set aside, 3 goes to 4, 2 to
    // 3, and the saved one to 2.
    const int step = from < to ? 1 : -1;
    for (int c = 0; c < grid.colCount(); ++c) {
        const QString text = grid.cell(c, from);
        const QVariant obj = grid.object(c, from);
        for (int r = from; r != to; r += step) {
            grid.setCell(c, r, grid.cell(c, r + step));
            grid.setObject(c, r, grid.object(c, r + step));
        }
        grid.setCell(c, to, text);
        grid.setObject(c, to, obj);
    }
}

// Writes 1, 2, 3 and so on into the first column whose field name contains ORDER in any letter
// case, and leaves later ones alone. It must run again after each row move, or the numbers would
// travel with their rows.
void RenumberOrderColumn(StringGrid &grid)
{
    for (int c = 1; c < grid.colCount(); ++c) {
        if (!SectionColumn(grid, c).FieldName.text().toUpper().contains(QStringLiteral("ORDER")))
            continue;
        for (int r = 1; r < grid.rowCount(); ++r)
            grid.setCell(c, r, QString::number(r));
        return;
    }
}

namespace {

// Leaves the single corner cell, emptied of text and object. From here on a row count of 1 means a
// grid without data, which the form tests when it is shown.
void resetGrid(StringGrid &grid)
{
    grid.setRowCount(1);
    grid.setColCount(1);
    grid.setCell(0, 0, QString());
    grid.setObject(0, 0, QVariant());
}

} // namespace

// Measures with the grid's current font, so the font has to be set before the call. Column 0
// becomes a strip two letters wide; the others are widened to their longest text.
void FitSectionColumns(StringGrid &grid, int formWidth)
{
    int w = 0, h = 0;
    FitStringGrid(&grid, w, h);
    const QFontMetrics fm(grid.font());
    grid.setColWidth(0, fm.horizontalAdvance(QStringLiteral("XX")));
    // No column takes more than 30% of the form: a width of 1000 gives a cap of 300. A width of 0
    // gives no cap at all.
    const int cap = int(std::lround(0.3 * formWidth));
    for (int c = 1; c < grid.colCount(); ++c) {
        // every text of the column fits, up to the cap
        int need = grid.colWidth(c);
        for (int r = 0; r < grid.rowCount(); ++r)
            need = std::max(need, fm.horizontalAdvance(grid.cell(c, r)) + 8);
        grid.setColWidth(c, cap > 0 ? std::min(need, cap) : need);
    }
}

namespace {

// Rows and columns are fixed only when data rows exist beyond them; without data the grid also
// goes back to its plain look. The fitting comes last, when all texts are in place.
void finishGrid(StringGrid &grid, bool hasRows, int fixedRows, int formWidth)
{
    if (hasRows) {
        grid.setFixedRows(fixedRows);
        grid.setFixedCols(1);
        grid.setStyleSheet(QStringLiteral("QTableView { background: white; }"));
    } else {
        grid.setStyleSheet(QString());
    }
    FitSectionColumns(grid, formWidth);
}

// The codes are 1 left, 2 right, 3 centre and 4 for a real number. The field's type goes before
// the column's own alignment, so a centred real column still gets 4. Only a column with none of
// the three alignment flags reaches the last line.
quint8 alignOf(const DBGridColumn &column, const DataLink::FieldInfo &info)
{
    if (info.isReal)
        return 4;
    if (info.isInteger)
        return 2;
    if (column.alignment & Qt::AlignRight)
        return 2;
    if (column.alignment & Qt::AlignHCenter)
        return 3;
    if (column.alignment & Qt::AlignLeft)
        return 1;
    return info.isNumber ? 2 : 1;
}

QString cellText(db::Table &t, const DataLink::FieldInfo &info, const QString &field)
{
    db::Field *f = t.findField(field);
    if (!f)
        return QString();
    if (info.isBoolean) {
        // The two texts stand in one string, the one for true first: "Yes;No" gives "Yes" for true
        // and "No" for false. Without a semicolon there is no text to choose and the cell stays
        // empty.
        const int semi = int(info.displayValues.indexOf(QLatin1Char(';')));
        if (semi < 0)
            return QString();
        return f->asBoolean() ? info.displayValues.left(semi) : info.displayValues.mid(semi + 1);
    }
    // A null value or a field with its own display format goes on to displayText() below.
    if (info.isReal && !f->isNull() && f->def().displayFormat.isEmpty()) {
        // At the precision the value has in its row, with the decimal sign
        // the grids show.
        return PrintedRealText(field, f->asFloat(), [&t](const QString &name) {
            const db::Field *other = t.findField(name);
            return other ? other->value() : QVariant();
        });
    }
    if (info.isReal)
        return f->displayText();
    return f->asString();
}

} // namespace

bool LoadSectionGrid(const QString &fileName, const QString &selectorField, StringGrid &grid,
                     const QList<DBGridColumn> &columns, DataLink *source,
                     const QStringList &fields, int formWidth)
{
    // The reset comes before every check, so a false return for lack of data never leaves the
    // former contents in the grid.
    resetGrid(grid);
    // The cast also gives null for a null source, so the test below covers the form's call without
    // a DBGrid.
    auto *link = qobject_cast<TableDataLink *>(source);
    db::Table *table = link ? link->table() : nullptr;
    if (!table || !table->active() || columns.isEmpty() || table->isEmpty())
        return false;

    // An empty list of fields sets no restriction.
    auto passes = [&](const QString &field) {
        if (fields.isEmpty())
            return true;
        for (const QString &f : fields)
            if (f.compare(field, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Keeps each field to one column, even if the column file or the table's column list names it
    // twice; the first one wins.
    auto inGrid = [&](const QString &field) {
        for (int c = 1; c < grid.colCount(); ++c)
            if (SectionColumn(grid, c).FieldName.text().compare(field, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    auto append = [&](const DBGridColumn &column, const QString &field, bool visible) {
        const int c = grid.colCount();
        grid.setColCount(c + 1);
        grid.setCell(c, 0, column.title.isEmpty() ? QStringLiteral(" ") : column.title);
        TStrBool sb;
        sb.FieldName = field;
        sb.Align = 1;
        sb.Visible = sb.SavedVisible = visible;
        // This replaces the left alignment set above with one that depends on the field's type.
        sb.Align = alignOf(column, source->fieldInfo(column.fieldName));
        SetSectionColumn(grid, c, sb);
    };

    const QString path = SettingsFilePath(fileName);
    // Stored columns come first, in the file's order and with its visibility. With C hidden and A
    // visible in the file and table columns A, B, C, the grid gets C, A, B, and B is visible.
    // Records whose field has no visible table column are passed over.
    for (const TDocColumnRec &rec : DocColumnFile::read(path)) {
        for (const DBGridColumn &column : columns) {
            // compare() returns 0 for equal names, so any other result means a different field.
            if (!column.visible || column.fieldName.compare(rec.FieldName, Qt::CaseInsensitive))
                continue;
            if (passes(column.fieldName) && !inGrid(column.fieldName))
                append(column, rec.FieldName, rec.Visible);
            break;
        }
    }
    // Columns the file does not know are added at the end as visible, so a new field shows up
    // without a new layout file.
    for (const DBGridColumn &column : columns)
        if (column.visible && passes(column.fieldName) && !inGrid(column.fieldName))
            append(column, column.fieldName, true);

    // Only the empty first column is there: no field passed.
    if (grid.colCount() < 2)
        return false;

    // Looked up once before the walk instead of for each cell; infos[c - 1] belongs to grid column
    // c.
    QList<DataLink::FieldInfo> infos;
    for (int c = 1; c < grid.colCount(); ++c)
        infos << source->fieldInfo(SectionColumn(grid, c).FieldName.text());
    const DataLink::FieldInfo selInfo =
        selectorField.isEmpty() ? DataLink::FieldInfo{} : source->fieldInfo(selectorField);
    {
        // The walk leaves the table on its row and its controls enabled,
        // whatever happens on the way.
        const db::Bookmark mark = table->bookmark();
        table->disableControls();
        // Declared after disableControls(), so its destructor gives exactly one matching
        // enableControls(), also when a cell read throws. The row is restored first, while the
        // controls are still off, so they do not follow the jump.
        struct Restore {
            db::Table *t;
            db::Bookmark mark;
            ~Restore()
            {
                // The bookmark is used only if it still points to a row of an open table.
                if (t->active() && t->bookmarkValid(mark))
                    t->gotoBookmark(mark);
                t->enableControls();
            }
        } restore{table, mark};
        for (table->first(); !table->eof(); table->next()) {
            if (!selectorField.isEmpty()) {
                db::Field *sel = table->findField(selectorField);
                // Without the selector field no row is taken, and the grid ends up with its titles
                // only.
                if (!sel)
                    continue;
                // A boolean selector takes the rows where it is true, any other type those where
                // its text is not empty.
                const bool taken =
                    selInfo.isBoolean ? sel->asBoolean() : !sel->asString().isEmpty();
                if (!taken)
                    continue;
            }
            const int r = grid.rowCount();
            grid.setRowCount(r + 1);
            for (int c = 1; c < grid.colCount(); ++c)
                grid.setCell(
                    c, r, cellText(*table, infos[c - 1], SectionColumn(grid, c).FieldName.text()));
        }
    }
    // Row 0 holds the titles, so data begins with a second row.
    const bool rows = grid.rowCount() > 1;
    finishGrid(grid, rows, 1, formWidth);
    // Rows left out by the selector leave gaps in the stored order: 2, 5, 9 become 1, 2, 3 here.
    RenumberOrderColumn(grid);
    return rows;
}

bool LoadMatrixSection(const RationMatrix &matrix, StringGrid &grid, int formWidth)
{
    // A matrix whose first cell is empty counts as having no data. The grid is left untouched in
    // this case, unlike in LoadSectionGrid.
    if (matrix.dataColCount() < 1 || matrix.dataRowCount() < 1 || matrix.text(1, 1).isEmpty())
        return false;
    QList<int> taken;
    // Only indicators with Mark 0 are printed; taken keeps their matrix numbers, which start at 1.
    for (int c = 1; c <= matrix.dataColCount(); ++c)
        if (matrix.column(c).Mark == 0)
            taken << c;
    // Rows: the titles, the units, one per ingredient. Columns: the empty
    // first one, the ingredient names, one per taken indicator.
    grid.setColCount(2 + int(taken.size()));
    grid.setRowCount(2 + matrix.dataRowCount());
    grid.clearCells();
    for (int i = 0; i < taken.size(); ++i) {
        const int c = taken[i];
        grid.setCell(2 + i, 0, matrix.colTitle(c));
        // Dim indexes Measures from 1 to MaxMeasures; any other value leaves the unit cell blank.
        const int dim = matrix.column(c).Dim;
        grid.setCell(2 + i, 1,
                     dim >= 1 && dim <= MaxMeasures ? QString(Measures[dim].Name) : QString());
    }
    for (int r = 1; r <= matrix.dataRowCount(); ++r) {
        // Titles and units fill rows 0 and 1, so matrix row 1 lands in grid row 2.
        grid.setCell(1, r + 1, matrix.rowTitle(r));
        for (int i = 0; i < taken.size(); ++i)
            grid.setCell(2 + i, r + 1, matrix.text(taken[i], r));
    }
    // With no indicator taken the grid has just two columns, and the section counts as empty
    // although the ingredients are listed.
    const bool data = grid.rowCount() > 2 && grid.colCount() > 2;
    finishGrid(grid, data, 2, formWidth);
    return data;
}

void SaveColumnLayout(const QString &fileName, StringGrid &grid)
{
    // Records are written in the grid's present column order, which is how moved columns are
    // remembered.
    QList<TDocColumnRec> records;
    for (int c = 1; c < grid.colCount(); ++c) {
        const TStrBool sb = SectionColumn(grid, c);
        records << TDocColumnRec{sb.FieldName.text(), sb.Visible};
    }
    DocColumnFile::write(SettingsFilePath(fileName), records);
    // Reached only when the write has succeeded, since a failure throws. SavedVisible therefore
    // always matches the file just written, and RestoreStoredDesign can go back to it.
    for (int c = 1; c < grid.colCount(); ++c) {
        TStrBool sb = SectionColumn(grid, c);
        sb.SavedVisible = sb.Visible;
        SetSectionColumn(grid, c, sb);
    }
}

// ---------------------------------------------------------------------------
// The form

namespace {

// Hidden columns' data cells on silver.
class SectionDelegate : public QStyledItemDelegate {
public:
    SectionDelegate(StringGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // Titles and the first column keep their normal look, so a hidden column stays readable
        // and can be chosen again.
        if (m_grid->rowCount() > 1 && index.row() >= 1 && index.column() >= 1 &&
            !SectionColumn(*m_grid, index.column()).Visible) {
            // Painting ends here without the base class, so a selected cell in a hidden column is
            // silver too.
            painter->fillRect(option.rect, QColor(0xC0, 0xC0, 0xC0));
            const QFontMetrics fm(option.font);
            painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              index.data().toString());
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    StringGrid *m_grid;
};

// The position spins take no typing; Enter ends the choice.
class NomerSpin : public QSpinBox {
public:
    // Called on Enter and when the focus leaves, not at each arrow step, so the tab moves once, to
    // the final number.
    std::function<void()> onChosen;
    using QSpinBox::QSpinBox;

protected:
    // Enter is used up here and does not reach the dialog, where it could press a default button.
    // Keys that are not listed, digits included, are dropped.
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            if (onChosen)
                onChosen();
            return;
        }
        if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down || e->key() == Qt::Key_Tab ||
            e->key() == Qt::Key_Backtab)
            QSpinBox::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QSpinBox::focusOutEvent(e);
        if (onChosen)
            onChosen();
    }
};

QCheckBox *check(QWidget *parent, const char *name, const QString &caption)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

} // namespace

TDocDsgnForm::TDocDsgnForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DocDsgnForm"));
    setWindowTitle(QStringLiteral("Дизайн на документи"));
    auto *main = new QVBoxLayout(this);
    auto *header = new QWidget(this);
    buildHeader(header);
    main->addWidget(header);

    PCDesign = new QTabWidget(this);
    PCDesign->setObjectName(QStringLiteral("PCDesign"));
    main->addWidget(PCDesign, 1);

    // The first argument is the section's fixed number. It indexes sections, DocSections.Sections
    // and SectionColumnFiles alike and does not change when the tabs are moved.
    buildSection(0, "SrvnSheet", "Суровини", "SrvnGrid", "Srvn");
    buildSection(1, "SumSheet", "Групови ограничения", "SumGrid", "Sum");
    buildSection(2, "ParamSheet", "Параметри", "ParamGrid", "Param");
    buildSection(3, "PkztSheet", "Хранителна стойност", "PkztGrid", "Pkzt");
    buildSection(4, "PkztDetSheet", "Хр.стойн.-проектиране", "PkztDetGrid", "PkztDet");
    buildSection(5, "HrStSheet", "Хранителна стойност суровини", "HrStGrid", "HrSt");
    SrvnGrid = sections[0].Grid;
    SumGrid = sections[1].Grid;
    ParamGrid = sections[2].Grid;
    PkztGrid = sections[3].Grid;
    PkztDetGrid = sections[4].Grid;
    HrStGrid = sections[5].Grid;
    CSrvnPrint = sections[0].Print;
    CSumPrint = sections[1].Print;
    CParamPrint = sections[2].Print;
    CPkztPrint = sections[3].Print;
    CPkztDetPrint = sections[4].Print;
    CHrStPrint = sections[5].Print;

    // Leaving a tab ends the choice of its position.
    connect(PCDesign->tabBar(), &QTabBar::tabBarClicked, this, [this](int) {
        const int s = activeSection();
        // The spin counts from 1, MoveActiveTab from 0.
        if (s >= 0)
            MoveActiveTab(sections[size_t(s)].Nomer->value() - 1);
    });
    connect(PCDesign, &QTabWidget::currentChanged, this, [this](int) {
        const int s = activeSection();
        if (s >= 0)
            sheetShown(s);
    });

    NPVisible = new QAction(QStringLiteral("Видима/невидима колона"), this);
    NPVisible->setObjectName(QStringLiteral("NPVisible"));
    NPVisible->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    addAction(NPVisible);
    ConnectCommand(NPVisible, &QAction::triggered, this, &TDocDsgnForm::NPVisibleClick);

    // The stored switches set check boxes and move tabs, so the header and all six sections must
    // exist by now.
    ReadStoredSwitches();
    LoadTitle();
    // Gives RestoreStoredDesign a date to return to before SaveDesign has run for the first time.
    SavedDate = TodayDate;
    ApplyFontRecord(ScreenFont, this);
}

TDocDsgnForm::~TDocDsgnForm() = default;

void TDocDsgnForm::buildHeader(QWidget *panel)
{
    auto *g = new QGridLayout(panel);
    g->setContentsMargins(10, 10, 10, 0);
    CTitle = check(panel, "CTitle", QStringLiteral("Титул"));
    MTitle = new QPlainTextEdit(panel);
    MTitle->setObjectName(QStringLiteral("MTitle"));
    MTitle->setFixedHeight(4 * QFontMetrics(font()).height() + 10);
    g->addWidget(CTitle, 0, 0);
    g->addWidget(MTitle, 0, 1, 1, 4);
    CVidAnimal = check(panel, "CVidAnimal", QStringLiteral("ВИД ЖИВОТНИ"));
    EVidAnimal = new QLineEdit(panel);
    EVidAnimal->setObjectName(QStringLiteral("EVidAnimal"));
    EVidAnimal->setMaxLength(255);
    g->addWidget(CVidAnimal, 1, 0);
    g->addWidget(EVidAnimal, 1, 1, 1, 4);
    CName = check(panel, "CName", QStringLiteral("ДАЖБА"));
    EDName = new QLineEdit(panel);
    EDName->setObjectName(QStringLiteral("EDName"));
    EDName->setMaxLength(255);
    CDate = check(panel, "CDate", QStringLiteral("ДАТА"));
    PDDate = new QDateEdit(panel);
    PDDate->setObjectName(QStringLiteral("PDDate"));
    PDDate->setCalendarPopup(true);
    PDDate->setDate(TodayDate);
    g->addWidget(CName, 2, 0);
    g->addWidget(EDName, 2, 1, 1, 2);
    g->addWidget(CDate, 2, 3);
    g->addWidget(PDDate, 2, 4);
    CFoother = check(panel, "CFoother", QStringLiteral("Отдолу на страницата"));
    EFoother = new QLineEdit(panel);
    EFoother->setObjectName(QStringLiteral("EFoother"));
    EFoother->setMaxLength(255);
    g->addWidget(CFoother, 3, 0);
    g->addWidget(EFoother, 3, 1, 1, 4);

    auto *row = new QHBoxLayout;
    CKol = check(panel, "CKol", QStringLiteral("Kоличество"));
    LDKol = new QLabel(panel);
    LDKol->setObjectName(QStringLiteral("LDKol"));
    CCena = check(panel, "CCena", QStringLiteral("Стойност"));
    LDCena = new QLabel(panel);
    LDCena->setObjectName(QStringLiteral("LDCena"));
    BDoc = new QPushButton(QStringLiteral("За документа"), panel);
    BDoc->setObjectName(QStringLiteral("BDoc"));
    BSave = new QPushButton(QStringLiteral("Запис"), panel);
    BSave->setObjectName(QStringLiteral("BSave"));
    BCancel = new QPushButton(QStringLiteral("Отказ"), panel);
    BCancel->setObjectName(QStringLiteral("BCancel"));
    row->addWidget(CKol);
    row->addWidget(LDKol);
    row->addSpacing(24);
    row->addWidget(CCena);
    row->addWidget(LDCena);
    row->addStretch(1);
    row->addWidget(BDoc);
    row->addWidget(BSave);
    row->addWidget(BCancel);
    g->addLayout(row, 4, 0, 1, 5);
    // The buttons only close the form with three different results; the storing is done by
    // StoreSwitches and SaveDesign.
    ConnectCommand(BDoc, &QPushButton::clicked, this, [this] { done(ForDocument); });
    ConnectCommand(BSave, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    ConnectCommand(BCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

void TDocDsgnForm::buildSection(int i, const QString &sheetName, const QString &caption,
                                const QString &gridName, const QString &prefix)
{
    Section &s = sections[size_t(i)];
    s.Sheet = new QWidget(PCDesign);
    s.Sheet->setObjectName(sheetName);
    auto *v = new QVBoxLayout(s.Sheet);
    auto *top = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("№ по ред"), s.Sheet);
    auto *spin = new NomerSpin(s.Sheet);
    spin->setObjectName(QStringLiteral("S") + prefix + QStringLiteral("Nomer"));
    spin->setRange(1, SectionCount);
    // The spin also loses the focus when another tab comes up. The test for the active section
    // keeps it from moving that other tab.
    spin->onChosen = [this, spin] {
        if (activeSection() >= 0 && sections[size_t(activeSection())].Nomer == spin)
            MoveActiveTab(spin->value() - 1);
    };
    s.Nomer = spin;
    s.Print = check(s.Sheet, "", QStringLiteral("Печат"));
    s.Print->setObjectName(QStringLiteral("C") + prefix + QStringLiteral("Print"));
    s.NewPage = check(s.Sheet, "", QStringLiteral("На нова страница"));
    s.NewPage->setObjectName(QStringLiteral("C") + prefix + QStringLiteral("NewPage"));
    s.Width = check(s.Sheet, "",
                    QStringLiteral("Запазване на разположението, ако таблицата е по-широка от "
                                   "страницата"));
    s.Width->setObjectName(QStringLiteral("C") + prefix + QStringLiteral("Width"));
    top->addWidget(label);
    top->addWidget(spin);
    top->addWidget(s.Print);
    top->addWidget(s.NewPage);
    top->addStretch(1);
    v->addLayout(top);
    v->addWidget(s.Width);
    // The two component switches belong to the first section only.
    if (i == 0) {
        COsnKnc =
            check(s.Sheet, "COsnKnc", QStringLiteral("Компоненти на основни дажби и концентрати"));
        CFull = check(s.Sheet, "CFull", QStringLiteral("Подробно по компоненти"));
        v->addWidget(COsnKnc);
        v->addWidget(CFull);
    }
    if (i == 5) {
        LFullSuho = new QLabel(QStringLiteral("Стойности спрямо ..."), s.Sheet);
        LFullSuho->setObjectName(QStringLiteral("LFullSuho"));
        v->addWidget(LFullSuho);
    }
    s.Grid = new StringGrid(s.Sheet);
    s.Grid->setObjectName(gridName);
    resetGrid(*s.Grid);
    v->addWidget(s.Grid, 1);
    PCDesign->addTab(s.Sheet, caption);

    // The last section is filled from the matrix and has no column file, so its columns can be
    // neither hidden nor moved.
    if (i < 5) {
        StringGrid *g = s.Grid;
        g->setItemDelegate(new SectionDelegate(g));
        g->setContextMenuPolicy(Qt::ActionsContextMenu);
        connect(g, &QAbstractItemView::doubleClicked, this, [this] { NPVisibleClick(); });
        // A column or a row dragged elsewhere moves its cells; the grid keeps
        // its logical order.
        g->horizontalHeader()->setSectionsMovable(true);
        g->verticalHeader()->setSectionsMovable(true);
        // The header has already moved the section on screen. That move is taken back with signals
        // blocked, or it would call this handler again, and then the cells are moved instead.
        // Visual and logical numbers thus stay equal, which lets from and to serve as grid
        // columns.
        connect(g->horizontalHeader(), &QHeaderView::sectionMoved, this,
                [g](int, int from, int to) {
                    QHeaderView *h = g->horizontalHeader();
                    const QSignalBlocker block(h);
                    h->moveSection(to, from);
                    // A drag from or to column 0 is only taken back, so the empty strip keeps its
                    // place.
                    if (from >= 1 && to >= 1)
                        MoveGridColumn(*g, from, to);
                });
        connect(g->verticalHeader(), &QHeaderView::sectionMoved, this, [g](int, int from, int to) {
            QHeaderView *h = g->verticalHeader();
            const QSignalBlocker block(h);
            h->moveSection(to, from);
            if (from >= 1 && to >= 1) {
                MoveGridRow(*g, from, to);
                // The order numbers moved with their rows and are counted anew from the top.
                RenumberOrderColumn(*g);
            }
        });
    }
}

bool TDocDsgnForm::tabShown(int section) const
{
    return PCDesign->isTabVisible(pagePosition(section));
}

void TDocDsgnForm::setTabShown(int section, bool on)
{
    PCDesign->setTabVisible(pagePosition(section), on);
}

// Three numbers are in use: the section's fixed number, its tab index, which counts hidden tabs
// too, and its visible position, which counts shown tabs only. This gives the tab index.
int TDocDsgnForm::pagePosition(int section) const
{
    return PCDesign->indexOf(sections[size_t(section)].Sheet);
}

void TDocDsgnForm::setPagePosition(int section, int position)
{
    // A position outside the tabs, or the one already held, changes nothing.
    const int from = pagePosition(section);
    if (from >= 0 && position >= 0 && position < PCDesign->count() && from != position)
        PCDesign->tabBar()->moveTab(from, position);
}

QList<int> TDocDsgnForm::pageOrder() const
{
    // Lists the section numbers from left to right, hidden tabs included. Callers loop over this
    // copy, so they may move tabs meanwhile.
    QList<int> out;
    for (int p = 0; p < PCDesign->count(); ++p)
        for (int s = 0; s < SectionCount; ++s)
            if (PCDesign->widget(p) == sections[size_t(s)].Sheet)
                out << s;
    return out;
}

int TDocDsgnForm::activeSection() const
{
    for (int s = 0; s < SectionCount; ++s)
        if (PCDesign->currentWidget() == sections[size_t(s)].Sheet)
            return s;
    return -1;
}

void TDocDsgnForm::setActiveSection(int section)
{
    PCDesign->setCurrentWidget(sections[size_t(section)].Sheet);
}

// Counts the shown tabs before the section. With sections 0, 1, 2 in order and 1 hidden, section 2
// is at 1. A hidden section gets the position it would have if it were shown.
int TDocDsgnForm::visiblePosition(int section) const
{
    int n = 0;
    for (int s : pageOrder()) {
        if (s == section)
            return n;
        if (tabShown(s))
            ++n;
    }
    return n;
}

// Refreshes the spins of all sections, since one moved tab shifts the positions of others.
void TDocDsgnForm::sheetShown(int section)
{
    for (Section &s : sections) {
        const int idx = int(&s - sections.data());
        // Without the block, setting the value would report a change the user did not make.
        const QSignalBlocker block(s.Nomer);
        // The range goes first, because a value outside it would be clamped. At least 1 keeps it
        // valid when no tab is counted.
        s.Nomer->setRange(1, std::max(1, VisibleTabCount));
        s.Nomer->setValue(visiblePosition(idx) + 1);
    }
    (void)section;
}

void TDocDsgnForm::SetPositionSpins()
{
    // Differs from sheetShown only in the range: all six positions are allowed.
    for (Section &s : sections) {
        const int idx = int(&s - sections.data());
        const QSignalBlocker block(s.Nomer);
        s.Nomer->setRange(1, SectionCount);
        s.Nomer->setValue(visiblePosition(idx) + 1);
    }
}

void TDocDsgnForm::MoveActiveTab(int position)
{
    // position is 0-based among the shown tabs. The tab now standing there gives the real index to
    // move to. In the order A, H, B, C with H hidden, moving A to 1 finds B at index 2 and gives
    // H, B, A, C.
    const int active = activeSection();
    if (active < 0 || visiblePosition(active) == position)
        return;
    for (int s : pageOrder()) {
        if (s != active && tabShown(s) && visiblePosition(s) == position) {
            setPagePosition(active, pagePosition(s));
            break;
        }
    }
    // A number that no shown tab holds moves nothing, and this sets the spin back to the true
    // position.
    sheetShown(active);
}

void TDocDsgnForm::NPVisibleClick()
{
    // Sections 0 to 4 have columns that can be hidden; column 0 is never one of them.
    const int s = activeSection();
    if (s < 0 || s > 4)
        return;
    StringGrid *g = sections[size_t(s)].Grid;
    const int c = g->col();
    if (c < 1 || c >= g->colCount())
        return;
    TStrBool sb = SectionColumn(*g, c);
    // Only Visible is turned over. SavedVisible keeps the stored state for RestoreStoredDesign.
    sb.Visible = !sb.Visible;
    SetSectionColumn(*g, c, sb);
    // The delegate reads the record while painting, so the cells turn silver or back only with a
    // repaint.
    g->viewport()->update();
}

void TDocDsgnForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The font comes before the fitting below, which measures the texts in it.
    ApplyFontRecord(ScreenFont, this);
    SetPositionSpins();
    for (Section &s : sections) {
        s.Grid->setVisible(s.Grid->rowCount() > 1);
        // the grids fitted to their texts in the form's font, as the
        // loading fitted them
        FitSectionColumns(*s.Grid, width());
    }
    // Opens on the leftmost shown tab, which after moves need not be section 0.
    for (int s : pageOrder())
        if (tabShown(s)) {
            setActiveSection(s);
            break;
        }
}

bool TDocDsgnForm::LoadSectionGrid(const QString &fileName, const QString &selectorField,
                                   StringGrid &grid, DBGrid *source, const QStringList &fields)
{
    // This may size the form, so it runs before the columns are fitted to the width.
    const int formWidth = shownWidth();
    // Without a source the empty column list makes the call clear the grid and return false.
    if (!source)
        return ::LoadSectionGrid(fileName, selectorField, grid, {}, nullptr, fields, formWidth);
    return ::LoadSectionGrid(fileName, selectorField, grid, source->columns(), source->dataLink(),
                             fields, formWidth);
}

bool TDocDsgnForm::LoadMatrixSection(const RationMatrix &matrix)
{
    return ::LoadMatrixSection(matrix, *HrStGrid, shownWidth());
}

int TDocDsgnForm::shownWidth()
{
    // Showing a form that nobody sized gives it the size of its layout; the
    // form takes that size at once and keeps it when it is shown.
    // At its first opening it takes most of the screen's width, as wide as
    // it is shown again later, so that the columns are fitted (and cut) to
    // the width the form has on the screen.
    if (!isVisible() && !testAttribute(Qt::WA_Resized)) {
        // The first resize sets WA_Resized, so this branch runs once and a later call, or a size
        // set by the user, keeps its width.
        ensurePolished();
        adjustSize();
        const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
        if (s) {
            const QRect room = s->availableGeometry();
            // Takes at least 80% of the usable screen width, or more if the layout needs it: 1920
            // gives 1536. The height is cut to the room there is.
            resize(std::max(width(), int(std::lround(0.8 * room.width()))),
                   std::min(height(), room.height()));
        }
    }
    return width();
}

void TDocDsgnForm::SaveColumnLayout(const QString &fileName, StringGrid &grid)
{
    ::SaveColumnLayout(fileName, grid);
}

void TDocDsgnForm::ReadStoredSwitches()
{
    for (int i = 0; i < SectionCount; ++i) {
        const TDocSectionRec &rec = DocSections.Sections[i];
        sections[size_t(i)].Print->setChecked(rec.Print);
        sections[size_t(i)].NewPage->setChecked(rec.NewPage);
        sections[size_t(i)].Width->setChecked(rec.KeepLayout);
    }
    // Placing the tabs in ascending order of their positions leaves each
    // one at its own.
    QList<int> bySlot;
    for (int i = 0; i < SectionCount; ++i)
        bySlot << i;
    // Sections with equal Order keep their fixed sequence.
    std::stable_sort(bySlot.begin(), bySlot.end(), [](int a, int b) {
        return DocSections.Sections[a].Order < DocSections.Sections[b].Order;
    });
    // Each step fills slot p from further right, so the slots before it stay as they are. Orders
    // 2, 0, 1 for the first three sections give the sequence 1, 2, 0.
    for (int p = 0; p < SectionCount; ++p)
        setPagePosition(bySlot[p], p);
    COsnKnc->setChecked(DocSections.ShowComponents);
    CFull->setChecked(DocSections.FullDetail);
    CTitle->setChecked(DocHeader.Title);
    CVidAnimal->setChecked(DocHeader.AnimalKind);
    CName->setChecked(DocHeader.RationName);
    CFoother->setChecked(DocHeader.Footer);
    CDate->setChecked(DocHeader.Date);
    CKol->setChecked(DocHeader.Quantity);
    CCena->setChecked(DocHeader.Value);
}

void TDocDsgnForm::StoreSwitches()
{
    for (int i = 0; i < SectionCount; ++i) {
        TDocSectionRec &rec = DocSections.Sections[i];
        rec.Print = sections[size_t(i)].Print->isChecked();
        rec.NewPage = sections[size_t(i)].NewPage->isChecked();
        rec.KeepLayout = sections[size_t(i)].Width->isChecked();
        // The tab index counts hidden tabs as well, which is the numbering ReadStoredSwitches
        // places them by.
        rec.Order = pagePosition(i);
    }
    // isHidden() is true only if the box itself was hidden. isVisible() would also be false while
    // another tab is in front, and the user's choice would be lost.
    if (!COsnKnc->isHidden())
        DocSections.ShowComponents = COsnKnc->isChecked();
    if (!CFull->isHidden())
        DocSections.FullDetail = CFull->isChecked();
    DocHeader.Title = CTitle->isChecked();
    DocHeader.AnimalKind = CVidAnimal->isChecked();
    DocHeader.RationName = CName->isChecked();
    DocHeader.Footer = CFoother->isChecked();
    DocHeader.Date = CDate->isChecked();
    DocHeader.Quantity = CKol->isChecked();
    DocHeader.Value = CCena->isChecked();
}

void TDocDsgnForm::RestoreStoredDesign()
{
    // Puts the switches and tab order back to the globals, then the columns and the texts to their
    // last saved state.
    ReadStoredSwitches();
    for (int i = 0; i < 5; ++i) {
        StringGrid *g = sections[size_t(i)].Grid;
        // A section that is not shown or has no data rows keeps its column records as they are.
        if (!tabShown(i) || g->rowCount() < 2)
            continue;
        for (int c = 1; c < g->colCount(); ++c) {
            TStrBool sb = SectionColumn(*g, c);
            sb.Visible = sb.SavedVisible;
            SetSectionColumn(*g, c, sb);
        }
    }
    // These texts and the date are set by SaveDesign, so the form returns to its last save.
    EVidAnimal->setText(SavedKindText);
    EDName->setText(SavedNameText);
    PDDate->setDate(SavedDate);
    EFoother->setText(SavedFooterText);
    LoadTitle();
}

void TDocDsgnForm::LoadTitle()
{
    // Cleared first, so a missing title file gives an empty title rather than the previous text.
    MTitle->clear();
    QFile f(SettingsFilePath(QString::fromLatin1(TitleDocFileName)));
    if (!f.open(QIODevice::ReadOnly))
        return;
    QString text = Cp1251::decode(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // SaveDesign ends every line with a line break, the last one too. Without this cut each save
    // and load would add an empty line at the end.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    MTitle->setPlainText(text);
}

void TDocDsgnForm::SaveDesign()
{
    SaveDocSetup();
    // A section that is not shown, or whose print box is disabled, keeps the layout file it has.
    for (int i = 0; i < 5; ++i)
        if (tabShown(i) && sections[size_t(i)].Print->isEnabled())
            SaveColumnLayout(QString::fromLatin1(SectionColumnFiles[i]), *sections[size_t(i)].Grid);
    SavedKindText = EVidAnimal->text().left(255);
    SavedNameText = EDName->text().left(255);
    SavedFooterText = EFoother->text().left(255);
    SavedDate = PDDate->date();
    QByteArray bytes;
    const QString text = MTitle->toPlainText();
    // Splitting an empty text still gives one empty line, which would store a lone line break; the
    // test keeps the file empty. "A\nB" is written as "A\r\nB\r\n".
    if (!text.isEmpty())
        for (const QString &line : text.split(QLatin1Char('\n')))
            bytes += Cp1251::encode(line) + "\r\n";
    const QString path = SettingsFilePath(QString::fromLatin1(TitleDocFileName));
    QSaveFile f(path);
    // When this throws, the setup and the column layouts have already been written; only the old
    // title file stays in place.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw std::runtime_error(
            QStringLiteral("Не може да се създаде файлът %1").arg(path).toStdString());
}
