/*
 * Takes the main window through its whole life on a database in a temporary folder, and separately
 * checks how scripted dialogs are answered and recorded. In the first test the environment is set
 * up before the module and the window exist, and the teardown runs in the opposite order: window,
 * data module, folder lock, current session.
 */
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "common/DialogScript.h"
#include "core/DMSchema.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/StartUp.h"
#include "platform/db/Session.h"
#include "ration/MainDjb.h"

class TestApplication : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The program's life as main() runs it: the window made on the database
    // folder, shown, activated with the start backup question, closed with
    // the exit backup question, deleted on close, and the program told to
    // end; the folder is held while it runs and let go at the end.
    void mainWindowLivesFromStartToQuit()
    {
        QTemporaryDir dir;
        // Both variables must point into the temporary folder before ReloadEngineAliases and
        // FormCreate run; the lock file is later looked for under this data path.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        ReloadEngineAliases();
        const QString folder = dir.filePath(QStringLiteral("data/QUELB/Zelta2004/DevedDB2004"));
        QVERIFY(QDir().mkpath(folder));
        CreateDatabase(folder + QStringLiteral("/deved.sqlite"));

        DialogScript script;
        // Queued before the window is shown, because the start question comes up without any
        // further step of the test.
        script.no();
        DM = new TDM;
        auto *window = new TDAJBIFORM;
        DAJBIFORM = window;
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The window deletes itself on close, so the pointer can't be used afterwards; the spy
        // tells when it is gone.
        QSignalSpy quit(window, &QObject::destroyed);
        QVERIFY(window->FormCreate());
        window->show();
        QTRY_VERIFY(!window->FirstShow);
        QVERIFY(!StartFailed);
        QVERIFY(window->windowTitle().startsWith(QStringLiteral("ЗЕЛТА 2004 - ")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/Zelta2004.lock")));
        QStringList texts = script.texts();
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts[0].endsWith(QStringLiteral("-F ?")));

        script.no();
        // Closing from the event loop lets QTRY_COMPARE below process both the exit question and
        // the deferred deletion.
        QTimer::singleShot(0, window, &QWidget::close);
        QTRY_COMPARE(quit.count(), 1);
        texts = script.texts();
        // One text again, not two: the earlier texts() call took the start question out of the
        // record.
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts[0].endsWith(QStringLiteral("-S ?")));
        QVERIFY(!DM->AnimalTable.active());
        delete DM;
        DM = nullptr;
        UnlockDataFolder();
        QVERIFY(!QFile::exists(folder + QStringLiteral("/Zelta2004.lock")));
        db::Session::setCurrent(nullptr);
    }

    void scriptedMessagesAreRecordedInOrder()
    {
        DialogScript script;
        // The answers are used up in this order, one for each dialog below.
        script.yes().cancel().ok();
        QVERIFY(Dialogs::confirm(QStringLiteral("Сигурни ли сте?")));
        QCOMPARE(Dialogs::yesNoCancel(QStringLiteral("Запис на направените промени?")),
                 Dialogs::Answer::Cancel);
        Dialogs::error(QStringLiteral("Грешка"));
        const auto shown = script.shown();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Confirmation);
        QCOMPARE(shown[1].text, QStringLiteral("Запис на направените промени?"));
        QCOMPARE(shown[2].kind, Dialogs::Kind::Error);
    }
};

QTEST_MAIN(TestApplication)
#include "test_application.moc"
