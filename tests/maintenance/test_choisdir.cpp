/*
 * Checks the folder chooser by typing a path, pressing its buttons and comparing the modal result,
 * the messages and the folders on disk. choose answers the dialog through a handler and presses
 * Cancel after a refusal, so a refused folder comes back as Rejected; clickChoice runs the modal
 * loop and shows that the form stayed open. Each DialogScript is given its answers before the step
 * that asks for them, and its recorded texts are compared afterwards. initTestCase sets the global
 * program and data folders that the later tests rely on.
 */
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "common/DialogScript.h"
#include "common/ModalForm.h"
#include "common/UserCommands.h"
#include "core/DclDjb.h"
#include "maintenance/ChoisDir.h"
#include "platform/ui/Modal.h"

// The folder chooser: the checks of its OK button by mode, the drive list and
// the folder list.
class TestChoisDir : public QObject {
    Q_OBJECT
private:
    // Shared by all the tests, so a path that one test expects to be missing must not be created
    // by another.
    QTemporaryDir m_root;
    QString m_program;

    // Runs a chooser through the modal seam: types the folder and presses OK,
    // then Cancel when OK did not close it. Returns the modal result.
    // Runs the chooser in its modal loop with the folder typed and "Избор"
    // clicked; gives the result it has then and whether it stayed open.
    static int clickChoice(TDirForm &form, const QString &folder, bool *open)
    {
        // Stays -1 when the choice button could not be clicked; -2 below means the modal form was
        // not run. Neither can be taken for the result a test expects.
        int result = -1;
        const bool ran = RunInModalForm<TDirForm>([&] { Modal::run(&form); },
                                                  [&](TDirForm *f) {
                                                      f->EFolder->setText(folder);
                                                      // open is written only after a click, so the caller
                                                      // has to give it a starting value.
                                                      if (ClickEnabled(f->BIzbor)) {
                                                          result = f->result();
                                                          *open = f->isVisible();
                                                      }
                                                  });
        return ran ? result : -2;
    }

    // Gives the final modal result, and in chosen the text left in the edit, which is filled in
    // for a refusal as well.
    int choose(quint8 mode, const QString &folder, QString *chosen = nullptr)
    {
        TDirForm form;
        form.Mode = mode;
        Modal::ScopedHandler handler([&](QDialog *d) {
            auto *f = static_cast<TDirForm *>(d);
            f->EFolder->setText(folder);
            f->BIzbor->click();
            // ModalIgnore is the result of a refused choice, with the form still open. Cancel then
            // ends it, so the caller sees Rejected.
            if (f->result() == TDirForm::ModalIgnore)
                f->BOtkaz->click();
            return f->result();
        });
        const int r = Modal::run(&form);
        if (chosen)
            *chosen = form.EFolder->text();
        return r;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_program = m_root.filePath(QStringLiteral("Program"));
        QDir().mkpath(m_program);
        ProgramFolder = m_program;
        // The folder is really created, because mode 3 accepts only an existing folder and the
        // path with ".." has to lead to something.
        DataFolder = m_root.filePath(QStringLiteral("QUELB/Zelta2004/DevedDB2004"));
        QDir().mkpath(DataFolder);
    }

    void formHasItsControlsAndTexts()
    {
        TDirForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Каталог"));
        QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("BIzbor"))->text(),
                 QStringLiteral("Избор"));
        QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("BOtkaz"))->text(),
                 QStringLiteral("Отказ"));
        QVERIFY(form.findChild<QLineEdit *>(QStringLiteral("EFolder")));
        QVERIFY(form.findChild<QTreeView *>(QStringLiteral("DirectoryListBox1")));
        auto *drives = form.findChild<QComboBox *>(QStringLiteral("DriveComboBox1"));
        QVERIFY(drives);
        // The first entry must be the root, since folderListAndDriveListFillTheEdit selects index
        // 0 and expects the root path.
        QCOMPARE(drives->itemText(0), QDir::rootPath());
        QVERIFY(drives->findText(QDir::homePath()) >= 0);
    }

    // Two levels are missing, "new" and "new/nested", yet the list of texts must hold a single
    // question, which names the full path.
    void modeZeroAsksOnceAndCreatesNestedFolders()
    {
        DialogScript script;
        script.yes();
        const QString folder = m_root.filePath(QStringLiteral("new/nested"));
        QCOMPARE(choose(0, folder), int(QDialog::Accepted));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Каталог ") + folder +
                                             QStringLiteral(" не съществува. Да се създаде ли?")});
    }

    // Uses clickChoice, because choose would press Cancel after the refusal and hide that the form
    // was still open.
    void modeZeroDeclinedCreatesNothingAndStaysOpen()
    {
        DialogScript script;
        script.no();
        const QString folder = m_root.filePath(QStringLiteral("declined/x"));
        TDirForm form;
        form.Mode = 0;
        bool open = false;
        QCOMPARE(clickChoice(form, folder, &open), int(TDirForm::ModalIgnore));
        QVERIFY(open);
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(script.texts().size(), 1);
    }

    void modeZeroReportsAFolderThatCannotBeCreated()
    {
        DialogScript script;
        // The yes answers the question whether to create the folder, the ok closes the message
        // that it failed.
        script.yes().ok();
        // A folder below a file cannot be made.
        const QString file = m_root.filePath(QStringLiteral("plain.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // A path below a plain file fails for every user, while a write-protected folder would not
        // stop root.
        const QString folder = file + QStringLiteral("/sub");
        TDirForm form;
        form.Mode = 0;
        bool open = false;
        QCOMPARE(clickChoice(form, folder, &open), int(TDirForm::ModalIgnore));
        QVERIFY(open);
        QCOMPARE(script.texts().last(),
                 QStringLiteral("Каталог ") + folder + QStringLiteral(" не може да се създаде."));
    }

    // The comparison has to ignore letter case and a final separator and resolve "..". It tests
    // for the same folder and not for containment, so the parent folder is accepted. Mode 3 does
    // not make this check.
    void theDatabaseFolderIsRefusedAsArchive_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        const QString d = DataFolder;
        QTest::newRow("mode 0 as is") << 0 << d << true;
        QTest::newRow("mode 0 final separator") << 0 << d + QStringLiteral("/") << true;
        QTest::newRow("mode 1 other case") << 1 << d.toUpper() << true;
        QTest::newRow("mode 1 lower case, separator")
            << 1 << d.toLower() + QStringLiteral("/") << true;
        QTest::newRow("mode 1 by another path")
            << 1 << d + QStringLiteral("/../DevedDB2004") << true;
        QTest::newRow("mode 3 accepts it") << 3 << d << false;
        QTest::newRow("mode 1 parent folder") << 1 << QFileInfo(d).absolutePath() << false;
    }
    void theDatabaseFolderIsRefusedAsArchive()
    {
        QFETCH(int, mode);
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        DialogScript script;
        // An answer is scripted only for the rows that expect a message.
        if (refused)
            script.ok();
        // A refusal shows as Rejected because choose presses Cancel after it.
        QCOMPARE(choose(quint8(mode), typed),
                 refused ? int(QDialog::Rejected) : int(QDialog::Accepted));
        if (refused)
            QCOMPARE(script.texts(), QStringList{QStringLiteral(
                                         "Архивният каталог не може да съвпада с основния!")});
    }

    // The missing folder is accepted without a question, is returned as typed and is not created.
    void modeOneDoesNotCheckExistence()
    {
        DialogScript script;
        QString chosen;
        const QString missing = m_root.filePath(QStringLiteral("no/such/archive"));
        QCOMPARE(choose(1, missing, &chosen), int(QDialog::Accepted));
        QCOMPARE(chosen, missing);
        QVERIFY(!QFileInfo::exists(missing));
    }

    // Unlike mode 0, mode 3 offers no creation: it reports the missing folder with one message and
    // refuses the choice.
    void modeThreeRefusesAMissingFolderThenCancels()
    {
        DialogScript script;
        script.ok();
        QCOMPARE(choose(3, m_root.filePath(QStringLiteral("missing"))), int(QDialog::Rejected));
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Посоченият каталог е недостъпен или не съществува")});
    }

    // Covers both ways out, a choice and a cancel. The current directory is moved to the root
    // before each, so that a form which leaves it alone fails the test.
    void closingPutsTheCurrentDirectoryBackToTheProgramFolder()
    {
        DialogScript script;
        QDir::setCurrent(QDir::rootPath());
        QCOMPARE(choose(3, m_root.path()), int(QDialog::Accepted));
        // currentPath gives the path with links resolved, and the temporary folder may lie behind
        // a link, so the expected side is made canonical too.
        QCOMPARE(QDir::currentPath(), QDir(m_program).canonicalPath());
        QDir::setCurrent(QDir::rootPath());
        TDirForm form;
        form.BOtkaz->click();
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(QDir::currentPath(), QDir(m_program).canonicalPath());
    }

    void folderListAndDriveListFillTheEdit()
    {
        DialogScript script;
        // Exists already, as the parent of the data folder made in initTestCase.
        const QString start = m_root.filePath(QStringLiteral("QUELB/Zelta2004"));
        TDirForm form;
        form.SetDirectory(start);
        QCOMPARE(form.EFolder->text(), start);
        QCOMPARE(form.Directory(), start);

        form.DriveComboBox1->setCurrentIndex(0);
        // The handler is called directly, so the check does not depend on whether setting the
        // index from code sends a signal.
        form.DriveComboBox1Change();
        QCOMPARE(form.EFolder->text(), QDir::rootPath());

        // A drive that cannot be read says so and keeps the list where it was.
        form.DriveComboBox1->addItem(QStringLiteral("/no/such/drive"),
                                     QStringLiteral("/no/such/drive"));
        // The entry just added is the last one.
        form.DriveComboBox1->setCurrentIndex(form.DriveComboBox1->count() - 1);
        script.ok();
        form.DriveComboBox1Change();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Недостъпно устройство.")});
        QCOMPARE(form.EFolder->text(), QDir::rootPath());
        // The list goes back to the root entry, in step with the edit, which still shows the root.
        QCOMPARE(form.DriveComboBox1->currentIndex(), 0);
    }
};

QTEST_MAIN(TestChoisDir)
#include "test_choisdir.moc"
