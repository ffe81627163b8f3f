/*
 * Lets the user pick a folder by typing it, by walking a directory tree or by switching the tree
 * between two roots, and checks the choice before OK is accepted. The hidden label LCatalog holds
 * the folder of the tree, EFolder the text that OK works on; a move in the tree writes both,
 * typing changes EFolder alone. SetDirectory and DriveComboBox1Change meet in setListDirectory,
 * which roots the tree at m_drive, so m_drive has to be set before it. BIzborClick applies the
 * rules of Mode and either accepts or calls refuse, which leaves the dialog open.
 */
#include "maintenance/ChoisDir.h"

#include "core/DclDjb.h"
#include "core/GloUtil.h"
#include "core/utility.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The dialog's texts; only the Bulgarian set exists, every language shows it.
struct DirFormTexts {
    QString caption = QStringLiteral("Каталог");
    QString folderLabel = QStringLiteral("Архивен каталог");
    QString driveLabel = QStringLiteral("Устройство:");
    QString ok = QStringLiteral("Избор");
    QString cancel = QStringLiteral("Отказ");
    QString badDrive = QStringLiteral("Недостъпно устройство.");
    QString folderWord = QStringLiteral("Каталог");
    QString askCreate = QStringLiteral("не съществува. Да се създаде ли?");
    QString cannotCreate = QStringLiteral("не може да се създаде.");
    QString sameAsData = QStringLiteral("Архивният каталог не може да съвпада с основния!");
    QString noFolder = QStringLiteral("Посоченият каталог е недостъпен или не съществува");
};

const DirFormTexts &texts()
{
    static const DirFormTexts t;
    return t;
}

// "/data//" becomes "/data"; a lone "/" is kept, since the loop stops at one character, and an
// empty path stays empty.
QString withoutFinalSeparator(QString path)
{
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

// Whether the chosen folder is the database folder: as typed (letter case
// ignored, a final separator or not), or as the same folder reached by
// another path.
bool isDataFolder(const QString &folder)
{
    const QString a = withoutFinalSeparator(folder);
    const QString b = withoutFinalSeparator(DataFolder);
    // Without a database folder there is nothing a choice could collide with.
    if (b.isEmpty())
        return false;
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    // canonicalFilePath resolves links and is empty for a path that does not exist; the empty test
    // keeps two missing folders from counting as the same one.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

TDirForm::TDirForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DirForm"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    EFolder = new QLineEdit(this);
    EFolder->setObjectName(QStringLiteral("EFolder"));
    LCatalog = new QLabel(this);
    LCatalog->setObjectName(QStringLiteral("LCatalog"));
    // Never shown: the label only stores the path that Directory() returns.
    LCatalog->hide();

    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    m_model->setReadOnly(true);
    DirectoryListBox1 = new QTreeView(this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setModel(m_model);
    DirectoryListBox1->setHeaderHidden(true);
    // The model also supplies columns such as size and date; only column 0, the name, stays
    // visible.
    for (int c = 1; c < m_model->columnCount(); ++c)
        DirectoryListBox1->hideColumn(c);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->addItem(QDir::rootPath(), QDir::rootPath());
    const QString home = QDir::homePath();
    if (home != QDir::rootPath())
        DriveComboBox1->addItem(home, home);

    BIzbor = new QPushButton(this);
    BIzbor->setObjectName(QStringLiteral("BIzbor"));
    BIzbor->setDefault(true);
    BOtkaz = new QPushButton(this);
    BOtkaz->setObjectName(QStringLiteral("BOtkaz"));

    auto *top = new QHBoxLayout;
    top->setContentsMargins(5, 5, 5, 5);
    top->addWidget(Label1);
    top->addWidget(EFolder, 1);
    auto *drive = new QHBoxLayout;
    drive->setContentsMargins(5, 0, 5, 0);
    drive->addWidget(Label2);
    drive->addWidget(DriveComboBox1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BIzbor);
    buttons->addSpacing(30);
    buttons->addWidget(BOtkaz);
    buttons->addStretch(1);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 5);
    main->addLayout(top);
    main->addWidget(DirectoryListBox1, 1);
    main->addLayout(drive);
    main->addLayout(buttons);

    // setModel gives the view a new selection model, so this connection must come after it.
    connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { DirectoryListBox1Change(); });
    // activated is sent for a choice of the user only, so the setCurrentIndex calls in
    // SetDirectory and DriveComboBox1Change do not start this handler again.
    connect(DriveComboBox1, &QComboBox::activated, this, [this] { DriveComboBox1Change(); });
    ConnectCommand(BIzbor, &QPushButton::clicked, this, [this] { BIzborClick(); });
    ConnectCommand(BOtkaz, &QPushButton::clicked, this, [this] { reject(); });

    FormCreate();
    // A starting point that the caller may replace before showing the dialog; it needs the model
    // and the filled drive list.
    SetDirectory(QDir::currentPath());
}

void TDirForm::FormCreate()
{
    const auto &t = texts();
    setWindowTitle(t.caption);
    Label1->setText(t.folderLabel);
    Label2->setText(t.driveLabel);
    BIzbor->setText(t.ok);
    BOtkaz->setText(t.cancel);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Two fifths of the screen each way: 1920 x 1080 gives a window of 768 x 432.
        const QSize s = screen->size();
        resize(int(std::lround(s.width() * 0.4)), int(std::lround(s.height() * 0.4)));
    }
}

void TDirForm::FormShow()
{
    ApplyFontRecord(ScreenFont, this);
    FormResize();
}

void TDirForm::FormResize()
{
    // Both buttons take the size of the larger one, with 8 pixels to spare.
    const QFontMetrics fm(font());
    int w = 0, h = 0;
    for (QPushButton *b : {BIzbor, BOtkaz}) {
        const QSize hint = b->sizeHint();
        // A hint of 80 x 24 with a text 75 wide gives 88 x 32. The hints do not depend on the
        // fixed size set below, so repeated calls do not make the buttons grow.
        w = std::max(w, std::max(hint.width(), fm.horizontalAdvance(b->text())) + 8);
        h = std::max(h, hint.height() + 8);
    }
    BIzbor->setFixedSize(w, h);
    BOtkaz->setFixedSize(w, h);
    // The width leaves room for both buttons, the 30 pixels between them and 20 more: buttons of
    // 88 need 226. The height keeps about ten text lines for the rest beside the buttons and the
    // drive list.
    setMinimumSize(2 * w + 50,
                   h + 10 + DriveComboBox1->sizeHint().height() + 10 * TextHeightAg(fm));
}

// Brings the edit line back to the folder of the tree, so a text the caller put into EFolder
// before the first show is replaced; a start folder has to go through SetDirectory.
void TDirForm::FormActivate()
{
    EFolder->setText(Directory());
}

void TDirForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_firstShow) {
        // Cleared before FormShow, so that resize events arriving from here on are handled by
        // FormResize. Showing the dialog again skips this block and keeps what was typed.
        m_firstShow = false;
        FormShow();
        FormActivate();
    }
}

void TDirForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Before the first show the font is not applied yet, and FormShow does the measuring itself.
    if (!m_firstShow)
        FormResize();
}

// Makes the path absolute, picks the root it belongs to and then shows it in the tree. A relative
// path is taken from the current directory.
void TDirForm::SetDirectory(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QString home = QDir::homePath();
    QString drive = QDir::rootPath();
    // The slash keeps a neighbour out: with the home /home/ann, /home/ann/docs belongs to the
    // home, but /home/anna goes under the root.
    if (clean == home || clean.startsWith(home + QLatin1Char('/')))
        drive = home;
    const int i = DriveComboBox1->findData(drive);
    if (i >= 0)
        DriveComboBox1->setCurrentIndex(i);
    m_drive = drive;
    setListDirectory(clean);
}

// Moves the tree to the path below m_drive and puts the path into both texts. The texts are set
// here as well because the selection signal does not come when the index is invalid or already
// current.
void TDirForm::setListDirectory(const QString &path)
{
    // setRootPath makes the model load and watch the folder, and returns the index that the view
    // takes as its top.
    DirectoryListBox1->setRootIndex(m_model->setRootPath(m_drive));
    const QModelIndex index = m_model->index(path);
    LCatalog->setText(path);
    // A path that does not exist has no index; the tree then keeps its place, while the path still
    // appears in EFolder.
    if (index.isValid()) {
        DirectoryListBox1->setCurrentIndex(index);
        DirectoryListBox1->scrollTo(index);
    }
    EFolder->setText(path);
}

QString TDirForm::Directory() const
{
    return LCatalog->text();
}

void TDirForm::DirectoryListBox1Change()
{
    const QModelIndex index = DirectoryListBox1->currentIndex();
    // The current index can become invalid when the tree changes its contents; the last path is
    // then kept.
    if (!index.isValid())
        return;
    const QString path = m_model->filePath(index);
    LCatalog->setText(path);
    EFolder->setText(path);
}

// Switches the tree to the chosen root, or returns the list to m_drive when that root cannot be
// listed.
void TDirForm::DriveComboBox1Change()
{
    const QString drive = DriveComboBox1->currentData().toString();
    const QFileInfo info(drive);
    // On a folder the execute right is the right to enter it, so reading alone is not enough.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
        Dialogs::error(texts().badDrive);
        const int back = DriveComboBox1->findData(m_drive);
        if (back >= 0)
            DriveComboBox1->setCurrentIndex(back);
        return;
    }
    m_drive = drive;
    setListDirectory(drive);
}

// Leaves the dialog running, since neither accept nor done is called, and returns the user to the
// path.
void TDirForm::refuse()
{
    setResult(ModalIgnore);
    EFolder->setFocus();
}

// Mode 0 offers to create a missing folder, mode 3 insists on an existing one, and other modes do
// not test for existence. The comparison with the database folder is left out for mode 3 only.
void TDirForm::BIzborClick()
{
    const auto &t = texts();
    const QString f = EFolder->text();
    if (Mode == 0 && !QFileInfo(f).isDir()) {
        if (!Dialogs::confirm(t.folderWord + QStringLiteral(" ") + f + QStringLiteral(" ") +
                              t.askCreate)) {
            refuse();
            return;
        }
        // The folder test below decides, not the result of mkpath; missing parents are created
        // too.
        QDir().mkpath(f);
        if (!QFileInfo(f).isDir()) {
            Dialogs::error(t.folderWord + QStringLiteral(" ") + f + QStringLiteral(" ") +
                           t.cannotCreate);
            refuse();
            return;
        }
    }
    if (Mode == 3 && !QFileInfo(f).isDir()) {
        Dialogs::error(t.noFolder);
        refuse();
        return;
    }
    // Follows the creation step because a canonical path can be compared only for a folder that
    // exists.
    if (Mode != 3 && isDataFolder(f)) {
        Dialogs::error(t.sameAsData);
        refuse();
        return;
    }
    accept();
}

// accept and reject both end here, so the current directory is restored for OK and Cancel alike.
void TDirForm::done(int r)
{
    // The file dialogs of the program expect the program's folder as the
    // current directory.
    if (!ProgramFolder.isEmpty())
        QDir::setCurrent(ProgramFolder);
    QDialog::done(r);
}

void TDirForm::closeEvent(QCloseEvent *event)
{
    // Closing the window is Cancel.
    event->accept();
    QDialog::closeEvent(event);
}
