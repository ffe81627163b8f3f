/*
 * Keeps one password for the whole program in a file and carries out the dialog that changes it.
 * Reading the file tells three states apart: missing or empty (no password), unreadable (a
 * password counts as set and nothing matches it), and content, which a leading mark shows to be
 * hashed or else plain. Checking and writing both pass the text through PasswordUpper, so they
 * compare and hash the same form. The dialog acts only when it is closed with acceptance, and then
 * goes through the same check and write functions as any other caller.
 */
#include "core/PasW.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>

#include <sodium.h>

#include <algorithm>

#include "core/DclDjb.h"
#include "core/utility.h"
#include "platform/os/Cp1251.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Dialogs.h"

namespace {

// The length is given because the mark begins with a zero byte. Without it the array would end
// there and be empty, and every content starts with an empty mark.
const QByteArray HashMark("\0ZPW1\n", 6);

bool sodiumReady()
{
    // sodium_init returns 0 on success, 1 when the library was already initialised and -1 on
    // failure. The static keeps the first answer, so a failure lasts for the whole run.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The file's content; false when a file (or anything else) of that name is
// there but cannot be read: a password is then set and nothing matches it.
bool readFile(QByteArray &content)
{
    content.clear();
    const QFileInfo info(PasswordFilePath());
    // exists() follows links and is false for a link whose target is gone. Such a link is not "no
    // password": it goes on to the test below and counts as unreadable.
    if (!info.exists() && !info.isSymLink())
        return true;
    QFile f(PasswordFilePath());
    if (!info.isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    content = f.readAll();
    // readAll reports no failure of its own. Without this test a read error could pass for an
    // empty file, that is, for no password.
    return f.error() == QFileDevice::NoError;
}

bool isHashed(const QByteArray &content)
{
    return content.startsWith(HashMark);
}

// A hashed file whose hash cannot be read back refuses every password.
bool hashIsSound(const QByteArray &content)
{
    const QByteArray stored = content.mid(HashMark.size());
    // The test for zero bytes comes before the libsodium call, which takes the text as a C string.
    // That call returns -1 only for a string it cannot parse; 0 and 1 tell whether the limits are
    // the current ones, and both are accepted.
    return sodiumReady() && stored.startsWith("$argon2id$") &&
           stored.size() < crypto_pwhash_STRBYTES && !stored.contains('\0') &&
           crypto_pwhash_str_needs_rehash(stored.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

void tellUnreadable()
{
    Dialogs::error(QStringLiteral("Файлът с паролата\n") + PasswordFilePath() +
                   QStringLiteral("\nне може да се прочете. Никоя парола не се приема."));
}

void tellDamaged()
{
    Dialogs::error(QStringLiteral("Файлът с паролата\n") + PasswordFilePath() +
                   QStringLiteral("\nе повреден. Никоя парола не се приема."));
}

// The secret bytes are wiped before their buffer is released.
struct SecretBytes {
    // UTF-8 of the upper-case form. WritePassword and matchesHash both build their bytes here, so
    // a password is hashed and verified over the same bytes.
    QByteArray bytes;
    explicit SecretBytes(const QString &text) : bytes(PasswordUpper(text).toUtf8()) {}
    ~SecretBytes()
    {
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), size_t(bytes.size()));
    }
};

bool matchesHash(const QByteArray &content, const QString &typed)
{
    if (!sodiumReady())
        return false;
    QByteArray stored = content.mid(HashMark.size());
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    SecretBytes secret(typed);
    // The salt and the limits are read from the stored string itself, so only the typed password
    // has to be supplied. 0 means a match.
    return crypto_pwhash_str_verify(stored.constData(), secret.bytes.constData(),
                                    quint64(secret.bytes.size())) == 0;
}

QString plainPassword(const QByteArray &content)
{
    // The code page has one byte for each character, so the cut in bytes is also the greatest
    // length in characters, the one the old-password edit allows.
    return Cp1251::decode(content.left(ShortString::Capacity));
}

void setupPasswordEdit(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    // 42 is the code of the asterisk, shown in place of each typed character.
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

// Width and height of a button from its caption, as both dialogs size them.
QSize buttonSize(const QList<QPushButton *> &buttons)
{
    int w = 0;
    int h = 0;
    for (QPushButton *b : buttons) {
        const QFontMetrics fm(b->font());
        const int glyph = b->icon().isNull() ? 0 : b->iconSize().width();
        // The larger measure wins, so both buttons get one size: captions 20 and 40 pixels wide
        // and 16 high, without icons, give 50 by 24.
        w = std::max(w, fm.horizontalAdvance(b->text()) + glyph);
        h = std::max({h, fm.height(), b->icon().isNull() ? 0 : b->iconSize().height()});
    }
    return {w + 10, h + 8};
}

} // namespace

QString PasswordFilePath()
{
    return SettingsFolder + QStringLiteral("/") + PasswordFileName;
}

QString PasswordUpper(const QString &text)
{
    QString r = text;
    for (QChar &c : r) {
        // One character is replaced by one, so the text keeps its length.
        const QChar u = c.toUpper();
        if (u == c)
            continue;
        // A character lies in the code page when it comes back unchanged from encoding and
        // decoding. The micro sign does, but its capital, the Greek Mu, does not, so the micro
        // sign stays as it is.
        const QString one(c);
        const QString up(u);
        // Both the letter and its capital must lie in the code page.
        if (Cp1251::decode(Cp1251::encode(one)) == one && Cp1251::decode(Cp1251::encode(up)) == up)
            c = u;
    }
    return r;
}

bool PasswordIsSet()
{
    // A file that cannot be read counts as a set password, so the login still asks for one.
    QByteArray content;
    return !readFile(content) || !content.isEmpty();
}

bool CheckPassword(const QString &typed)
{
    // The check can have side effects: it shows a message when the file is unreadable or damaged,
    // and it rewrites a plain file on a match.
    QByteArray content;
    if (!readFile(content)) {
        tellUnreadable();
        return false;
    }
    // Without a password any typed text is accepted, not just an empty one; FormClose therefore
    // treats an empty file by itself.
    if (content.isEmpty())
        return true;
    if (isHashed(content)) {
        // Tested before the comparison, so that a damaged file gets its own message and does not
        // look like a mistyped password.
        if (!hashIsSound(content)) {
            tellDamaged();
            return false;
        }
        return matchesHash(content, typed);
    }
    const QString stored = plainPassword(content);
    if (PasswordUpper(typed) != PasswordUpper(stored))
        return false;
    // The plain form is accepted once and replaced by the hashed form.
    WritePassword(stored);
    // A failed rewrite does not undo the match: the plain file stays and the next match tries
    // again.
    return true;
}

bool WritePassword(const QString &password)
{
    // An empty password is refused, since removing a password is the task of RemovePassword.
    if (password.isEmpty() || !sodiumReady())
        return false;
    char hashed[crypto_pwhash_STRBYTES];
    SecretBytes secret(password);
    // Hashing comes before the file is opened; when it fails, for instance for lack of memory, the
    // old file has not been touched.
    if (crypto_pwhash_str_alg(hashed, secret.bytes.constData(), quint64(secret.bytes.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return false;
    // QSaveFile writes to a temporary file and puts it in place at commit(). A failed write is
    // remembered and makes commit() return false, so the writes are not checked one by one.
    QSaveFile f(PasswordFilePath());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(HashMark);
    // Only the text before the terminator is written, because hashIsSound refuses a stored string
    // with zero bytes in it.
    f.write(hashed, qint64(strlen(hashed)));
    return f.commit();
}

bool RemovePassword()
{
    return !QFileInfo::exists(PasswordFilePath()) || QFile::remove(PasswordFilePath());
}

// ---------------------------------------------------------------------------

TPasForm::TPasForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PasForm"));
    setWindowTitle(QStringLiteral("ПРОМЯНА НА ПАРОЛА"));
    setProperty("HelpContext", HelpContext);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::red);
    setPalette(pal);
    setAutoFillBackground(true);

    // The panels serve LayOut as margins: it reads the height of TopPanel and the widths of the
    // side panels.
    auto panel = [this](const QString &name, int w, int h) {
        auto *p = new QFrame(this);
        p->setObjectName(name);
        p->resize(w, h);
        return p;
    };
    TopPanel = panel(QStringLiteral("TopPanel"), 10, 10);
    LeftPanel = panel(QStringLiteral("LeftPanel"), 15, 10);
    RightPanel = panel(QStringLiteral("RightPanel"), 15, 10);
    ButtonPanel = panel(QStringLiteral("ButtonPanel"), 10, 10);

    auto label = [this](const QString &name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    LOld = label(QStringLiteral("LOld"), QStringLiteral("Стара парола"));
    LNew = label(QStringLiteral("LNew"), QStringLiteral("Нова парола"));
    LDbl = label(QStringLiteral("LDbl"), QStringLiteral("Повторение нова парола"));

    auto edit = [this](const QString &name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        setupPasswordEdit(e);
        return e;
    };
    EOldPath = edit(QStringLiteral("EOldPath"));
    // The old password takes as many characters as a stored password can
    // hold: a plain file of an older installation counts up to 255 (and keeps
    // them when it is turned into the hashed form), so such a password can
    // still be typed whole to change or remove it.
    EOldPath->setMaxLength(ShortString::Capacity);
    ENewPath = edit(QStringLiteral("ENewPath"));
    EDblPath = edit(QStringLiteral("EDblPath"));
    // A new password is at most 30 characters.
    ENewPath->setMaxLength(NewPasswordMaxLength);
    EDblPath->setMaxLength(NewPasswordMaxLength);

    // The buttons are children of ButtonPanel, so LayOut places them in the panel's coordinates,
    // not the dialog's.
    BYes = new QPushButton(QStringLiteral("Да"), ButtonPanel);
    BYes->setObjectName(QStringLiteral("BYes"));
    BYes->setDefault(true);
    BCancel = new QPushButton(QStringLiteral("Отказ"), ButtonPanel);
    BCancel->setObjectName(QStringLiteral("BCancel"));
    ConnectCommand(BYes, &QPushButton::clicked, this, &QDialog::accept);
    ConnectCommand(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPasForm::showEvent(QShowEvent *event)
{
    // The fonts are set before LayOut runs, because it takes all its sizes from the labels, edits
    // and buttons.
    if (!ScreenFont.Name.isEmpty())
        ApplyFontRecord(ScreenFont, this);
    for (QLabel *l : {LOld, LNew, LDbl}) {
        QFont f = font();
        f.setBold(true);
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(p);
    }
    LayOut();
    QDialog::showEvent(event);
    EOldPath->setFocus();
}

void TPasForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    LayOut();
}

void TPasForm::LayOut()
{
    // Setting the minimum size or resizing the dialog can bring a resize event, which calls LayOut
    // again; the flag stops that inner call.
    if (m_layingOut)
        return;
    m_layingOut = true;
    const QList<QLabel *> labels{LOld, LNew, LDbl};
    const QList<QLineEdit *> edits{EOldPath, ENewPath, EDblPath};
    int labelW = 0;
    int h = 0;
    for (QLabel *l : labels) {
        labelW = std::max(labelW, l->sizeHint().width());
        h = std::max(h, l->sizeHint().height());
    }
    for (QLineEdit *e : edits)
        h = std::max(h, e->sizeHint().height());
    const int left = LeftPanel->width();
    const int editLeft = left + labelW + 5;
    const QSize b = buttonSize({BYes, BCancel});
    BYes->resize(b);
    BCancel->resize(b);
    const int panelH = b.height() + 20;

    const QFontMetrics fm(font());
    const int minW = std::max(int(1.5 * BYes->width()) + BCancel->width(),
                              editLeft + 20 * fm.horizontalAdvance(QStringLiteral("н")) +
                                  RightPanel->width() + 4 * CtrlHeightUnit);
    int top = TopPanel->height();
    int lastBottom = top;
    for (int i = 0; i < labels.size(); ++i) {
        // Rows lie one and a half row heights apart: with a top of 10 and h of 20 they begin at
        // 10, 40 and 70.
        const int rowTop = top + i * (h + h / 2);
        labels[i]->resize(labels[i]->sizeHint());
        labels[i]->move(left, rowTop + (h - labels[i]->height()) / 2);
        edits[i]->resize(edits[i]->width(), edits[i]->sizeHint().height());
        edits[i]->move(editLeft, rowTop + (h - edits[i]->height()) / 2);
        // bottom() is the last pixel inside the rectangle, hence the 1.
        lastBottom = edits[i]->geometry().bottom() + 1;
    }
    const int minH = lastBottom + h / 2 + panelH + 2 * CtrlHeightUnit;
    setMinimumSize(minW, minH);
    if (width() < minW || height() < minH)
        resize(std::max(width(), minW), std::max(height(), minH));
    const int w = width();
    for (QLineEdit *e : edits)
        e->resize(std::max(20, w - editLeft - RightPanel->width() - CtrlHeightUnit), e->height());
    TopPanel->setGeometry(0, 0, w, TopPanel->height());
    LeftPanel->setGeometry(0, TopPanel->height(), LeftPanel->width(), lastBottom);
    RightPanel->setGeometry(w - RightPanel->width(), TopPanel->height(), RightPanel->width(),
                            lastBottom);
    ButtonPanel->setGeometry(0, height() - panelH, w, panelH);
    // The gap is half a button wide. In a width of 300 with buttons of 60 the group takes 150, so
    // the first starts at 75 and the second at 165.
    const int yesLeft = (w - int(1.5 * BYes->width()) - BCancel->width()) / 2;
    BYes->move(yesLeft, (panelH - BYes->height()) / 2);
    BCancel->move(yesLeft + BYes->width() + BYes->width() / 2, (panelH - BCancel->height()) / 2);
    m_layingOut = false;
}

void TPasForm::done(int result)
{
    // The change runs before the dialog closes, and the dialog closes whatever came of it; a
    // refused change is told only by a message.
    if (result == QDialog::Accepted)
        FormClose();
    QDialog::done(result);
}

void TPasForm::FormClose()
{
    if (QFileInfo::exists(PasswordFilePath())) {
        QByteArray content;
        if (!readFile(content)) {
            tellUnreadable();
            Dialogs::error(QStringLiteral("Паролата не се променя."));
            return;
        }
        // With an empty file the old password must be left empty too. Otherwise CheckPassword
        // decides, and it may turn a plain file into the hashed form even if the change is refused
        // further on.
        const bool oldMatches =
            content.isEmpty() ? EOldPath->text().isEmpty() : CheckPassword(EOldPath->text());
        if (!oldMatches) {
            Dialogs::error(QStringLiteral("НЕВЯРНА СТАРА ПАРОЛА!\nПаролата не се променя."));
            return;
        }
    }
    // The two entries must agree in letter case as well, although later checks ignore it. Two
    // empty entries are equal and lead to removal.
    if (ENewPath->text() != EDblPath->text()) {
        Dialogs::error(
            QStringLiteral("РАЗЛИЧНИ НОВА ПАРОЛА И ПОВТОРЕНИЕТО Й!\nПаролата не се променя."));
        return;
    }
    // A password that could not be written or removed is said so: the old
    // one is still in force.
    const bool done =
        ENewPath->text().isEmpty() ? RemovePassword() : WritePassword(ENewPath->text());
    if (!done)
        Dialogs::error(QStringLiteral("Паролата не се променя."));
}
