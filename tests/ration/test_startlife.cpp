// The main window's life: the start on the database folder and its failures,
// the first show and activation with the login and the start backup, the
// activation that asks the password again, the close with its refusals and
// the exit backup.

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>


#include "common/DialogScript.h"
#include "common/ModalForm.h"
#include "common/GroupRightsProbe.h"
#include "common/ModalForm.h"
#include "common/RationWindowSteps.h"
#include "common/UserCommands.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/PasW.h"
#include "core/RPasw.h"
#include "core/StartUp.h"
#include "core/StpUtil.h"
#include "documents/DjbSetup.h"
#include "platform/db/Session.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationPanels.h"
#include "ration/RationSession.h"

namespace {

// The folder name between the fixed opening and the ending varies from run to run, so just the two
// ends are compared. The suffix tells the two questions apart: the start asks with a text ending
// in "-F ?", the exit with one ending in "-S ?", and a question of the wrong moment fails the
// check.
bool isBackupQuestion(const Dialogs::Shown &m, const QString &suffix)
{
    return m.kind == Dialogs::Kind::Confirmation &&
           m.text.startsWith(QStringLiteral("Backup на базата данни и дажбите в\nкаталог ")) &&
           m.text.endsWith(QStringLiteral("-") + suffix + QStringLiteral(" ?"));
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function and each data row, so a test
// begins with an empty temporary folder and reset globals. The usual order is: makeDatabase(),
// setPassword() if a login is wanted, the answers put into a DialogScript, then start(). The
// answers must be there first because the dialogs come up while start() is still waiting.
// script.shown() hands over the dialogs since its last call, so a test calls it to clear the
// start's question before it looks at later ones.
class TestStartLife : public QObject {
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;
    // Null until start() creates the window; cleanup() deletes it, which is harmless when a test
    // ended before that.
    TDAJBIFORM *w = nullptr;
    // Running total for one test, raised by loginHandler() and by handlers the tests install
    // themselves; the start's login is number 1.
    int m_prompts = 0;
    // Null means that the user cancels the prompt, which is what init() leaves; any other text is
    // typed and accepted. A test may change it between prompts.
    QString m_typed;

    // Lies under the XDG_DATA_HOME that init() sets, so the program finds this folder by default,
    // with no alias file.
    QString root() const { return m_dir->filePath(QStringLiteral("data/QUELB/Zelta2004")); }
    QString dbFolder() const { return root() + QStringLiteral("/DevedDB2004"); }

    // Makes the smallest database the start accepts: the tables and one animal group, which gives
    // the animal tree a top item to show. A failed QVERIFY here leaves just this helper, not the
    // test that called it.
    void makeDatabase()
    {
        QVERIFY(QDir().mkpath(dbFolder()));
        CreateDatabase(dbFolder() + QStringLiteral("/deved.sqlite"));
        auto s = db::Session::open(dbFolder() + QStringLiteral("/deved.sqlite"));
        s->execute(QStringLiteral(
            "INSERT INTO DAnimals (ANIMAL_CODE, ANIMAL_NAME, ANIMAL_OWNER, ANIMAL_ANML, "
            "ANIMAL_ORDER) VALUES (1, 'Говеда', 0, 0, 1)"));
    }
    // A category of cows and a feed, for a real ration.
    void addCowsAndBarley()
    {
        // The cows carry owner 1, the code of the group that makeDatabase() inserts, so this has
        // to run after it.
        auto s = db::Session::open(dbFolder() + QStringLiteral("/deved.sqlite"));
        s->execute(QStringLiteral(
            "INSERT INTO DAnimals (ANIMAL_CODE, ANIMAL_NAME, ANIMAL_OWNER, ANIMAL_ANML, "
            "ANIMAL_ORDER) VALUES (2, 'Крави', 1, 1, 1)"));
        // The same two-level shape for the feeds: barley, code 2, belongs to the group with code
        // 1.
        s->execute(QStringLiteral(
            "INSERT INTO DSrvn (SRVN_CODE, SRVN_NAME, SRVN_OWNER, SRVN_SRVN, SRVN_ORDER) "
            "VALUES (1, 'Концентрати', 0, 0, 1), (2, 'Ечемик', 1, 1, 1)"));
    }
    // A new base ration of the cows opened from the chooser, as the user
    // opens it.
    void openRealRation()
    {
        QVERIFY(SelectTreeNode(w->AnimalTree, QStringLiteral("Крави")));
        OpenNewRation(w, QStringLiteral("NOsnDajba"));
        QVERIFY(w->rationViewShown());
    }
    // Call it before start(), so that the first activation finds a password and asks for it. The
    // folder is made and SettingsFolder set first because init() has emptied that global and the
    // password needs a place to be written.
    void setPassword(const QString &password)
    {
        QVERIFY(QDir().mkpath(root() + QStringLiteral("/Settings")));
        SettingsFolder = root() + QStringLiteral("/Settings");
        QVERIFY(WritePassword(password));
    }
    // Creates the window as the program does, shows it and lets its first
    // activation run.
    void start()
    {
        // The data module exists before the window, and both globals are set before FormCreate
        // runs, so code reached from there can use them. FormCreate is called by hand since the
        // constructor alone does not start the program's work.
        DM = new TDM;
        w = new TDAJBIFORM;
        DAJBIFORM = w;
        w->FormCreate();
        w->show();
        // The first activation has run: it clears FirstShow, or closes a
        // window whose start failed.
        QVERIFY(QTest::qWaitFor(
            [this] { return StartFailed ? !w->isVisible() : !w->FirstShow; }, 10000));
    }
    // Lets an activation that the last focus change set off run: it runs from
    // the event loop once the window has the focus.
    void settleActivation()
    {
        // Needed by tests that expect an activation to do nothing. There is no change to wait for
        // in that case, so the pending events are run through before the counts are compared.
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Answers the login prompt with m_typed and counts the prompts.
    Modal::Handler loginHandler()
    {
        // The handler reads m_typed when a prompt comes, not when it is installed. Any dialog
        // other than the login is rejected and left out of the count.
        return [this](QDialog *d) {
            auto *p = qobject_cast<TRPaswForm *>(d);
            if (!p)
                return int(QDialog::Rejected);
            ++m_prompts;
            // Tests for null, not for empty: an empty string would still be entered as a password.
            if (m_typed.isNull())
                return int(QDialog::Rejected);
            p->ENewPath->setText(m_typed);
            return int(QDialog::Accepted);
        };
    }

private Q_SLOTS:
    void init()
    {
        // A new folder for each run keeps databases, locks and settings of one test away from the
        // next.
        m_dir = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_dir->filePath(QStringLiteral("data")).toUtf8());
        // Has to follow the two environment variables: the aliases are read again from the new
        // config folder, so an aliases.ini written by an earlier startFailures row no longer
        // counts.
        ReloadEngineAliases();
        // These globals outlive a test because all tests share one process. Without the reset a
        // failed start or a cancelled login would still be flagged in the next test, and checks
        // such as ScreenPixelsPerInch being 0 would prove nothing.
        DataFolder.clear();
        SettingsFolder.clear();
        FolderErrorText.clear();
        TableCheckError.clear();
        StartFailed = false;
        LoginCancelled = false;
        StartStep = 0;
        ScreenPixelsPerInch = 0;
        EstimParamCode = 0;
        m_prompts = 0;
        m_typed.clear();
    }
    void cleanup()
    {
        // The order matters: the window goes before the data module whose tables it shows, then
        // the current session and the folder lock are released, and last the temporary folder is
        // deleted together with the files they used. This also runs after a failed test.
        delete w;
        w = nullptr;
        DAJBIFORM = nullptr;
        delete DM;
        DM = nullptr;
        db::Session::setCurrent(nullptr);
        UnlockDataFolder();
        delete m_dir;
        m_dir = nullptr;
    }

    // Each row names a setup, the exact error text and the value StartStep must keep after the
    // failure. A %1 in the text stands for a folder known only at run time; startFailures() fills
    // it in.
    void startFailures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("step");
        QTest::newRow("no alias and no default folder") << "none"
                                                        << "Error 5 in SetFolders;" << 200;
        QTest::newRow("missing database folder")
            << "alias"
            << "Директорията %1 с базата данни не съществува." << 200;
        QTest::newRow("no database file") << "nofile"
                                          << "Bad AnimalTable" << 212;
        QTest::newRow("ingredient table does not open") << "nosrvn"
                                                        << "Bad SrvnTable" << 207;
        QTest::newRow("root of the file system")
            << "root"
            << "Директорията / с базата данни не съществува." << 200;
        QTest::newRow("second copy on the folder")
            << "locked"
            << "Базата данни в каталог\n%1\nсе използва от друго копие на програмата.\n\n"
               "Затворете го и стартирайте отново."
            << 200;
    }
    // The "none" row matches no branch below: it runs with neither an alias file nor a data
    // folder. The other rows prepare their fault before start(), and all of them share the checks
    // after it.
    void startFailures()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(int, step);
        // Only a path; nothing creates it, so the alias points to a folder that does not exist.
        const QString missing = m_dir->filePath(QStringLiteral("gone"));
        if (setup == QLatin1String("alias")) {
            QDir().mkpath(m_dir->filePath(QStringLiteral("config/QUELB")));
            QFile ini(m_dir->filePath(QStringLiteral("config/QUELB/aliases.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Deved]\nPATH=" + missing.toUtf8() + "\n");
            ini.close();
            // init() read the aliases before this file was written, so they have to be read once
            // more.
            ReloadEngineAliases();
            message = message.arg(missing);
        } else if (setup == QLatin1String("nofile")) {
            QVERIFY(QDir().mkpath(dbFolder()));
        } else if (setup == QLatin1String("nosrvn")) {
            makeDatabase();
            auto s = db::Session::open(dbFolder() + QStringLiteral("/deved.sqlite"));
            s->execute(QStringLiteral("DROP TABLE DSrvn"));
        } else if (setup == QLatin1String("root")) {
            // Checked beforehand so that the same check after the start really shows that the
            // start made nothing there.
            QVERIFY(!QFileInfo::exists(QStringLiteral("/ArchDay")));
            QDir().mkpath(m_dir->filePath(QStringLiteral("config/QUELB")));
            QFile ini(m_dir->filePath(QStringLiteral("config/QUELB/aliases.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Deved]\nPATH=/\n");
            ini.close();
            ReloadEngineAliases();
        }
        // Another running copy holds the folder.
        std::unique_ptr<QLockFile> other;
        if (setup == QLatin1String("locked")) {
            makeDatabase();
            // The lock belongs to this test's own live process, so it does not count as stale and
            // the window's attempt on the same file fails. The pointer is declared outside the
            // branch to hold the lock until the test ends.
            other = std::make_unique<QLockFile>(dbFolder() + QStringLiteral("/Zelta2004.lock"));
            QVERIFY(other->tryLock());
            message = message.arg(dbFolder());
        }
        // Taken after the other lock exists, so its lock file is in the list too. For a folder
        // that does not exist the list is empty.
        const QStringList filesBefore =
            QDir(dbFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        DialogScript script;
        // One answer for one dialog: the error. No answer is prepared for a backup question
        // because none may come.
        script.ok();
        int prompts = 0;
        // Counts every modal dialog that asks to be run, the login included; the count must stay
        // 0.
        Modal::ScopedHandler h([&](QDialog *) {
            ++prompts;
            return int(QDialog::Rejected);
        });
        start();
        const auto shown = script.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QCOMPARE(shown[0].text, message);
        QVERIFY(StartFailed);
        QCOMPARE(StartStep, step);
        // The program keeps these folders beside the database folder. With the alias "/" that
        // would put them at the top of the file system, where none may appear.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/ArchDay")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/Settings")));
        // A second copy made or changed nothing in the database folder.
        if (other)
            QCOMPARE(QDir(dbFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                     filesBefore);
        // The first activation closed the window: nothing loaded, asked or
        // backed up.
        QTRY_VERIFY(!w->isVisible());
        QCOMPARE(prompts, 0);
        // Still the 0 from init(): a successful start sets it above 0, so this shows that the rest
        // of the first activation did not run.
        QCOMPARE(ScreenPixelsPerInch, 0);
        QCOMPARE(w->AnimalTree->topLevelItemCount(), 0);
        // Some rows fail before a database is open, and then there are no open tables to ask
        // about.
        if (DM->database()) {
            QVERIFY(!DM->AnimalTable.active());
            QVERIFY(!DM->SrvnTable.active());
        }
        // No backup was written: the archive folder is either absent or empty.
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/ArchDay/")) ||
                QDir(root() + QStringLiteral("/ArchDay")).isEmpty());
    }

    // Follows a whole normal run: one backup question at the start, one at the close, both
    // refused.
    void startAndExitWithTheBackupQuestions()
    {
        makeDatabase();
        DialogScript script;
        script.no();
        start();
        QVERIFY(!StartFailed);
        QCOMPARE(StartStep, 210);
        QCOMPARE(DataFolder, dbFolder());
        // The folder stays in the status bar when a menu item's hint passes.
        auto *folderLabel = w->statusBar()->findChild<QLabel *>(QStringLiteral("DBFolderLabel"));
        QVERIFY(folderLabel);
        QCOMPARE(folderLabel->text(), QStringLiteral("Каталог с базата данни: ") + dbFolder());
        // A temporary message hides the ordinary widgets of a status bar until it is cleared, so
        // the label is checked again after one has come and gone.
        w->statusBar()->showMessage(QStringLiteral("подсказка"));
        w->statusBar()->clearMessage();
        QVERIFY(folderLabel->isVisibleTo(w));
        QCOMPARE(folderLabel->text(), QStringLiteral("Каталог с базата данни: ") + dbFolder());
        auto shown = script.shown();
        QCOMPARE(shown.size(), 1);
        QVERIFY(isBackupQuestion(shown[0], QStringLiteral("F")));
        QVERIFY(!w->FirstShow);
        QVERIFY(ScreenPixelsPerInch > 0);
        QVERIFY(w->AnimalTree->topLevelItemCount() > 0);
        QVERIFY(DM->AnimalTable.active());

        // A second answer, for the question that close() asks. The list read afterwards holds only
        // that one, since the start's question was already taken out.
        script.no();
        QVERIFY(w->close());
        shown = script.shown();
        QCOMPARE(shown.size(), 1);
        QVERIFY(isBackupQuestion(shown[0], QStringLiteral("S")));
        for (db::Table *t : DM->tables())
            QVERIFY(!t->active());
    }

    void databaseThatCannotBeWrittenIsToldOnce()
    {
        makeDatabase();
        const QString file = dbFolder() + QStringLiteral("/deved.sqlite");
        // Tried first because marking a file this way depends on the file system and on the user's
        // rights; where it cannot be done the test is skipped, not failed.
        if (!probe::setImmutable(file, true))
            QSKIP("the file system or the user cannot make a file read-only for everyone");
        // A failed QVERIFY returns at once, so the mark is taken off by a guard on every way out.
        // Otherwise cleanup() could not delete the temporary folder.
        const auto writable = qScopeGuard([&] { probe::setImmutable(file, false); });
        DialogScript script;
        // The order of the answers is the order of the dialogs: first the warning about the
        // read-only database, then the start backup question.
        script.ok();
        script.no();
        start();
        const auto shown = script.shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Warning);
        QCOMPARE(
            shown[0].text,
            QStringLiteral("Базата данни в каталог\n") + QDir::toNativeSeparators(dbFolder()) +
                QStringLiteral("\nне може да се променя (няма права за запис или дискът е само "
                               "за четене).\nПромените няма да се запишат."));
        // The program goes on for reading.
        QVERIFY(!StartFailed);
        QVERIFY(isBackupQuestion(shown[1], QStringLiteral("F")));
        QVERIFY(w->AnimalTree->topLevelItemCount() > 0);
        // Told once: another activation says nothing more.
        w->activateWindow();
        settleActivation();
        QCOMPARE(script.shown().size(), 0);
        script.no();
        QVERIFY(w->close());
    }

    void ingredientsTakeTheirLatestPriceAtStart()
    {
        makeDatabase();
        {
            auto s = db::Session::open(dbFolder() + QStringLiteral("/deved.sqlite"));
            // The row is inserted without a value for SRVN_CENA, so the price read after the start
            // can only have come from DCENI.
            s->execute(QStringLiteral(
                "INSERT INTO DSrvn (SRVN_CODE, SRVN_NAME, SRVN_OWNER, SRVN_SRVN, SRVN_ORDER, "
                "SRVN_EACH, SRVN_ME, SRVN_PREC) VALUES (1, 'Царевица', 0, 1, 1, 0, 0, 6)"));
            // Two prices for the same ingredient: 0.30 from 2020 and 0.42 from 2021. The later
            // date wins, so 0.42 is expected.
            s->execute(QStringLiteral("INSERT INTO DCENI (CENI_SCODE, CENI_DATE, CENI_CENA) VALUES "
                                      "(1, '2020-01-01', 0.30), (1, '2021-06-01', 0.42)"));
        }
        DialogScript script;
        script.no();
        start();
        script.shown();
        QVERIFY(DM->SrvnTable.locate(QStringLiteral("SRVN_CODE"), 1));
        QCOMPARE(DM->SrvnTable.fieldByName(QStringLiteral("SRVN_CENA")).asFloat(), 0.42);
        script.no();
    }

    // m_typed is still null, so loginHandler() cancels the first prompt. The window then closes
    // itself with its tables closed and no backup question.
    void cancelledLoginEndsWithoutBackup()
    {
        makeDatabase();
        setPassword(QStringLiteral("ключ"));
        Modal::ScopedHandler h(loginHandler());
        DialogScript script; // no backup question may come
        start();
        QCOMPARE(m_prompts, 1);
        QVERIFY(LoginCancelled);
        QTRY_VERIFY(!w->isVisible());
        QVERIFY(script.shown().isEmpty());
        QVERIFY(!DM->AnimalTable.active());
    }

    void passwordAskedAfterModelessWindowOnly()
    {
        makeDatabase();
        setPassword(QStringLiteral("ключ"));
        // The stored password is in small letters and the typed one in capitals; the login accepts
        // it, so case does not count.
        m_typed = QStringLiteral("КЛЮЧ");
        Modal::ScopedHandler h(loginHandler());
        DialogScript script;
        script.no();
        start();
        QCOMPARE(m_prompts, 1);
        QVERIFY(isBackupQuestion(script.shown().value(0), QStringLiteral("F")));
        // The window is activated again with no other window in between, and the count has to stay
        // at 1.
        w->activateWindow();
        settleActivation();
        QCOMPARE(m_prompts, 1);

        // A real modal dialog shown over the window and closed.
        {
            // An empty handler replaces the login handler inside this block, so the dialog really
            // runs and takes the focus. At the end of the block the login handler is back.
            Modal::ScopedHandler real(Modal::Handler{});
            QDialog modal(w);
            // exec() blocks until the dialog closes, so the closing is set up beforehand and fires
            // from the dialog's own event loop.
            QTimer::singleShot(100, &modal, &QDialog::accept);
            modal.exec();
        }
        // The focus goes back to the window (without a window manager the
        // test gives it back itself).
        w->activateWindow();
        settleActivation();
        QCOMPARE(m_prompts, 1);

        // A modeless window of the program (as the formula palette is).
        QWidget palette(w, Qt::Window);
        palette.setObjectName(QStringLiteral("OperForm"));
        palette.show();
        palette.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&palette));
        // A window whose transient child has the focus counts as active
        // itself: wait for the window system to move the focus for real.
        QTRY_VERIFY(QGuiApplication::focusWindow() == palette.windowHandle());
        // Returning from a modeless window is the case that asks again: the count goes from 1 to
        // 2, while the backup question is not repeated.
        w->activateWindow();
        QTRY_VERIFY(QGuiApplication::focusWindow() == w->windowHandle());
        QTRY_COMPARE(m_prompts, 2);
        QVERIFY(w->isVisible());
        QVERIFY(script.shown().isEmpty()); // no second backup question

        // A wrong password brings the prompt back until the right one.
        palette.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&palette));
        int round = 0;
        // Takes over from the login handler for the rest of the test. The first round types a
        // wrong word and the second the right one, so one return to the window raises the count
        // from 2 through 3 to 4.
        Modal::ScopedHandler twice([&](QDialog *d) {
            auto *p = qobject_cast<TRPaswForm *>(d);
            ++m_prompts;
            p->ENewPath->setText(++round == 1 ? QStringLiteral("грешка") : QStringLiteral("ключ"));
            return int(QDialog::Accepted);
        });
        w->activateWindow();
        QTRY_COMPARE(m_prompts, 4);
        QVERIFY(!LoginCancelled);
        script.no();
    }

    void aLockOfAGoneProcessIsTakenOver()
    {
        makeDatabase();
        // The lock file of a copy that was killed: its process is gone.
        QProcess gone;
        // A command that ends at once leaves a process number that was real but is no longer
        // running.
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        // Read while the process object still knows it; after the process has finished,
        // processId() returns 0.
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        QFile lock(dbFolder() + QStringLiteral("/Zelta2004.lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The layout QLockFile reads: process number, application name and host name, one to a
        // line. The host has to be this machine, because only then can the lock be judged stale
        // from its dead process.
        lock.write(QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() +
                   '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
        lock.close();
        DialogScript script;
        script.no();
        start();
        QVERIFY(!StartFailed);
        QVERIFY(isBackupQuestion(script.shown().value(0), QStringLiteral("F")));
        // This run holds the folder now.
        QLockFile second(dbFolder() + QStringLiteral("/Zelta2004.lock"));
        // Shows that the start did not just ignore the old file but took the lock itself: its
        // process is alive, so a second attempt fails.
        QVERIFY(!second.tryLock());
        script.no();
        QVERIFY(w->close());
    }

    void closeRefusedWhileRationOpenButEstimSaved()
    {
        makeDatabase();
        addCowsAndBarley();
        DialogScript script;
        script.no();
        start();
        script.shown();
        openRealRation();
        QCOMPARE(script.shown().size(), 0);
        EstimParamCode = 17;
        const QString estim = SettingsFilePath(QLatin1String(EstimFileName));
        // Removed first, so that finding the file after the refused close proves that this close
        // wrote it.
        QFile::remove(estim);
        // The open ration refuses the close without asking anything, and the window goes on
        // working: it stays visible and its tables stay open.
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QVERIFY(QFileInfo::exists(estim));
        QVERIFY(DM->AnimalTable.active());
        QVERIFY(script.shown().isEmpty());

        // A pending command (a name edit in a tree) refuses the close as well.
        QAction *list = w->item(QStringLiteral("NSpis"));
        QVERIFY(list && list->isEnabled());
        // Back to the list. Nothing was changed in the ration, so leaving it asks no question.
        list->trigger();
        QVERIFY(!w->rationViewShown());
        QCOMPARE(script.shown().size(), 0);
        // A pending edit blocks both ways out: the menu command is disabled, and close() called
        // directly is refused too. Once it is reset to None the close succeeds and asks its backup
        // question.
        w->setPending(TDAJBIFORM::Pending::AnimalName);
        QVERIFY(!w->item(QStringLiteral("NExit"))->isEnabled());
        QVERIFY(!w->close());
        w->setPending(TDAJBIFORM::Pending::None);
        script.no();
        QVERIFY(w->close());
    }

    // A real ration open and changed: a cancelled re-login ends the program
    // after the question every leaving of a changed ration asks: "Да" stores
    // it, "Не" drops it, "Отказ" gives the prompt back (the password then
    // keeps the program and the ration open).
    void cancelledLoginEndsEvenWithARationOpen_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Да") << int(Dialogs::Answer::Yes);
        QTest::newRow("Не") << int(Dialogs::Answer::No);
        QTest::newRow("Отказ") << int(Dialogs::Answer::Cancel);
    }
    void cancelledLoginEndsEvenWithARationOpen()
    {
        QFETCH(int, answer);
        makeDatabase();
        addCowsAndBarley();
        setPassword(QStringLiteral("ключ"));
        m_typed = QStringLiteral("ключ");
        DialogScript script;
        script.no();
        {
            // This handler serves the start's login only; the one installed further down decides
            // about the later prompts.
            Modal::ScopedHandler h(loginHandler());
            start();
        }
        QCOMPARE(m_prompts, 1);
        script.shown();
        // A new full ration of the cows from the chooser, of the layout's
        // fourth kind, and barley put into it with "В ДАЖБАТА".
        QVERIFY(SelectTreeNode(w->AnimalTree, QStringLiteral("Крави")));
        OpenNewFullRation(w);
        QVERIFY(w->rationViewShown());
        w->EName->setText(QStringLiteral("Д1"));
        QVERIFY(SelectTreeNode(w->SrvnTree, QStringLiteral("Ечемик")));
        QAction *in = w->item(QStringLiteral("NInDjb"));
        QVERIFY(in && in->isEnabled());
        in->trigger();
        // The test depends on this flag: with an unchanged ration the cancelled login would have
        // no question to ask.
        QVERIFY(w->Session->DjbChanged);
        QCOMPARE(script.shown().size(), 0);

        // The prompt that comes back with the window is cancelled; one that
        // comes after "Отказ" is answered with the password.
        Modal::ScopedHandler h([this](QDialog *d) {
            // A count of 1 means that only the start's login has happened, so this prompt is the
            // one to cancel. Later prompts go to loginHandler(), which types the right password.
            if (qobject_cast<TRPaswForm *>(d) && m_prompts == 1) {
                ++m_prompts;
                return int(QDialog::Rejected);
            }
            return loginHandler()(d);
        });
        script.answer(Dialogs::Answer(answer));
        // Any modeless window will do: going to it and back is what brings the prompt.
        QWidget palette(w, Qt::Window);
        palette.show();
        palette.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&palette));
        w->activateWindow();
        // Login at the start is 1 and the cancelled prompt 2. With "Отказ" the prompt comes back
        // and is answered, which makes 3; with "Да" and "Не" it stays at 2.
        QTRY_COMPARE(m_prompts, answer == int(Dialogs::Answer::Cancel) ? 3 : 2);
        QStringList texts;
        for (const auto &m : script.shown())
            texts << m.text;
        QCOMPARE(texts, QStringList{RationSession::saveQuestion()});
        // Counts through a session of its own, so it sees what has reached the database file and
        // not what the window holds in memory. If the query gives no row it returns -1, which
        // matches neither expected count.
        auto stored = [this] {
            auto db = db::Session::open(dbFolder() + QStringLiteral("/deved.sqlite"));
            db::Statement st(db.get(), QStringLiteral("SELECT COUNT(*) FROM DAllrcp"));
            return st.step() ? st.value(0).toInt() : -1;
        };
        if (answer == int(Dialogs::Answer::Cancel)) {
            QVERIFY(!LoginCancelled);
            QVERIFY(w->isVisible());
            QVERIFY(w->rationViewShown());
            QVERIFY(w->Session->DjbChanged);
            QCOMPARE(stored(), 0);
            // The window is still open with a changed ration; dropping the flag leaves nothing to
            // ask about when the test ends.
            w->Session->DjbChanged = false;
            return;
        }
        QTRY_VERIFY(!w->isVisible());
        QVERIFY(LoginCancelled);
        QCOMPARE(stored(), answer == int(Dialogs::Answer::Yes) ? 1 : 0);
    }

    void menuCommands()
    {
        makeDatabase();
        DialogScript script;
        script.no();
        start();
        script.shown();
        QStringList shownDialogs;
        // The first two commands only have to open the right dialog: its class name is noted and
        // it is rejected without being run.
        Modal::ScopedHandler h([&](QDialog *d) {
            shownDialogs << QString::fromLatin1(d->metaObject()->className());
            return int(QDialog::Rejected);
        });
        w->item(QStringLiteral("NAbout"))->trigger();
        w->item(QStringLiteral("NPasw"))->trigger();
        QCOMPARE(shownDialogs, QStringList({"TAboutBox", "TPasForm"}));

        // Kept before the setup changes the screen font, to compare with after the settings are
        // cleared.
        const QFont designed = w->DesignFont.font;
        // The setup runs modal; "Текущо установяване" takes what it shows.
        QVERIFY(RunInModalForm<TDjbSetupForm>(
            [&] { QVERIFY(ChooseMenuItem(w, QStringLiteral("NSetup"))); },
            [&](TDjbSetupForm *setup) {
                shownDialogs << QString::fromLatin1(setup->metaObject()->className());
                setup->WorkScreenFont.Name = QStringLiteral("DejaVu Serif");
                setup->WorkScreenFont.Size = 15;
                setup->EVal->setText(QStringLiteral("лв."));
                QVERIFY(ClickEnabled(setup->BCurrent));
            }));
        QCOMPARE(shownDialogs.last(), QStringLiteral("TDjbSetupForm"));
        QCOMPARE(ScreenFont.Name.text(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(w->font().family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(w->font().pointSize(), 15);
        // The tree is checked as well as the window, to show that the new size reaches the
        // controls inside it.
        QCOMPARE(w->AnimalTree->font().pointSize(), 15);

        // Clearing the settings shows the designed font again; the screen
        // font in memory stays for the next activation.
        w->item(QStringLiteral("NClear"))->trigger();
        QCOMPARE(w->font().family(), designed.family());
        QCOMPARE(ScreenFont.Name.text(), QStringLiteral("DejaVu Serif"));
        script.no();
    }

    // A password of an older installation, stored in the plain form with
    // more than 30 characters, is typed whole into "Стара парола" of the
    // password command's dialog and changed or removed; the file then holds
    // no clear text.
    // The start gives a catalogue that lacks its order index the index back;
    // a database that refuses it is told "Error in FormCreate 2" and the
    // start goes on with everything else of that step done.
    void catalogueOrderIndexAtStart_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("refused");
        QTest::newRow("index present") << QString() << false;
        QTest::newRow("index missing")
            << QStringLiteral("DROP INDEX \"DPkzt__ORDER_INDEX\"") << false;
        // In SQLite a table and an index cannot share a name. The table put here under the index's
        // name makes creating the index fail, which is how this row gets its refusal.
        QTest::newRow("index name taken")
            << QStringLiteral("DROP INDEX \"DPkzt__ORDER_INDEX\"; "
                              "CREATE TABLE \"DPkzt__ORDER_INDEX\" (X INTEGER)")
            << true;
    }
    void catalogueOrderIndexAtStart()
    {
        QFETCH(QString, damage);
        QFETCH(bool, refused);
        makeDatabase();
        const QString file = dbFolder() + QStringLiteral("/deved.sqlite");
        // Looks for an index on DPkzt whose columns are exactly PKZT_ORDER, whatever the index is
        // called. An index over more columns gives a joined list such as "A,B" and does not count.
        const auto orderIndexed = [&file] {
            auto s = db::Session::open(file);
            db::Statement st(s.get(),
                             QStringLiteral("SELECT COUNT(*) FROM pragma_index_list('DPkzt') l "
                                            "WHERE (SELECT group_concat(name) FROM "
                                            "pragma_index_info(l.name)) = 'PKZT_ORDER'"));
            return st.step() && st.int64(0) > 0;
        };
        QVERIFY(orderIndexed());
        if (!damage.isEmpty()) {
            // The row's text may hold two statements; it is split at "; " and each one is executed
            // by itself.
            for (const QString &sql : damage.split(QStringLiteral("; ")))
                db::Session::open(file)->execute(sql);
        }
        // Confirms that the damage took effect, so that an index found after the start was put
        // back by the start.
        QCOMPARE(orderIndexed(), damage.isEmpty());
        DialogScript script;
        // The error comes before the backup question, so its answer goes in first.
        if (refused)
            script.ok();
        script.no();
        // init() does not reset these two, so they are emptied here. Finding them filled later
        // shows that the start did that part of its work even when the index was refused.
        ScreenFont = TFontRec{};
        DMRestrGroups.clear();
        start();
        QVERIFY(!StartFailed);
        QVERIFY(w->isVisible());
        const QStringList texts = script.texts();
        QCOMPARE(texts.contains(QStringLiteral("Error in FormCreate 2")), refused);
        QCOMPARE(orderIndexed(), !refused);
        QVERIFY(!ScreenFont.Name.isEmpty());
        QCOMPARE(DMRestrGroups, (QList<qint8>{3, 4}));
        QCOMPARE(w->panels()->PListTable.indexFieldNames(), QStringLiteral("PKZT_ORDER"));
    }

    void longOldPlainPasswordChangedOrRemoved_data()
    {
        QTest::addColumn<QString>("newPassword");
        QTest::newRow("changed") << QStringLiteral("new one");
        // A null text types nothing, so both new-password fields stay empty, which the dialog
        // takes as removing the password.
        QTest::newRow("removed") << QString();
    }
    void longOldPlainPasswordChangedOrRemoved()
    {
        QFETCH(QString, newPassword);
        makeDatabase();
        DialogScript script;
        script.no();
        start();
        script.shown();
        // 46 characters, well over the 30 that the check below requires.
        const QString old = QStringLiteral("an old password of more than thirty characters");
        QVERIFY(old.size() > 30);
        {
            // Written straight into the file to get the old plain form, and only after start(), so
            // that the start itself asks for no login.
            QFile f(PasswordFilePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old.toLatin1());
        }
        QVERIFY(RunInModalForm<TPasForm>([&] { w->item(QStringLiteral("NPasw"))->trigger(); },
                                         [&](TPasForm *form) {
                                             // Typing waits until the dialog has opened and given
                                             // the focus to its first field; the Tab keys then
                                             // move through the fields as a user would.
                                             QTRY_COMPARE(QApplication::focusWidget(),
                                                          form->EOldPath);
                                             QTest::keyClicks(form->EOldPath, old);
                                             QTest::keyClick(form->EOldPath, Qt::Key_Tab);
                                             QTest::keyClicks(form->ENewPath, newPassword);
                                             QTest::keyClick(form->ENewPath, Qt::Key_Tab);
                                             QTest::keyClicks(form->EDblPath, newPassword);
                                             QTest::mouseClick(form->BYes, Qt::LeftButton);
                                             // The dialog closing is the sign that the old
                                             // password was accepted whole and the change carried
                                             // out.
                                             QTRY_VERIFY(!form->isVisible());
                                         }));
        QVERIFY(script.shown().isEmpty());
        QFile f(PasswordFilePath());
        // Removal deletes the file, so there is no content to examine and the row ends here.
        if (newPassword.isEmpty()) {
            QVERIFY(!PasswordIsSet());
            QVERIFY(!f.exists());
            return;
        }
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        // The new file begins with a zero byte, unlike the plain one, which began with the first
        // letter of the password.
        QCOMPARE(bytes.at(0), '\0');
        QVERIFY(!bytes.contains(old.toLatin1()));
        // The comparison in capitals also catches the old password stored with its case changed.
        QVERIFY(!bytes.toUpper().contains(old.toUpper().toLatin1()));
        QVERIFY(!CheckPassword(old));
        QVERIFY(CheckPassword(newPassword.toUpper()));
        RemovePassword();
    }

    void datesNameTheMonthInBulgarianUnderAnyLocale()
    {
        // A default-built QLocale is a copy of the current default, which is shared by the whole
        // process; it is put back at the end for the tests that follow.
        const QLocale keep;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // A fixed date makes the expected text certain. MonthNames is indexed by the month's
        // number, so 9 March 2026 reads "9 ", MonthNames[3], " 2026".
        TodayDate = QDate(2026, 3, 9);
        {
            TDjbSetupForm setup(nullptr);
            QCOMPARE(setup.TodayDateTime->text(),
                     QStringLiteral("9 ") + MonthNames[3] + QStringLiteral(" 2026"));
        }
        // A window of this test alone, neither shown nor started: the date field already has its
        // language from the constructor. Showing just the month, 1 November must read
        // MonthNames[11].
        TDAJBIFORM window;
        window.PDate->setDisplayFormat(QStringLiteral("MMMM"));
        window.PDate->setDate(QDate(2026, 11, 1));
        QCOMPARE(window.PDate->text(), MonthNames[11]);
        QLocale::setDefault(keep);
    }

    void oldTdokGetsItsOrderField()
    {
        makeDatabase();
        {
            auto s = db::Session::open(dbFolder() + QStringLiteral("/deved.sqlite"));
            // Replaces the table with an old form that has a single column, so an OK_ORDER found
            // later was added by the start.
            s->execute(QStringLiteral("DROP TABLE IF EXISTS TDOK"));
            s->execute(QStringLiteral("CREATE TABLE TDOK (OK_CODE INTEGER)"));
        }
        DialogScript script;
        script.no();
        start();
        bool found = false;
        // Column names are compared without regard to case, as SQLite itself treats them.
        for (const db::ColumnInfo &c : DM->database()->columns(QStringLiteral("TDOK")))
            found = found || c.name.compare(QLatin1String("OK_ORDER"), Qt::CaseInsensitive) == 0;
        QVERIFY(found);
        script.shown();
        script.no();
    }
};

// Supplies main() with a QApplication, which the windows need. The .moc file is included because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestStartLife)
#include "test_startlife.moc"
