// The command guard and the net under the event loop: an error that leaves
// a command or an event handler becomes one message and the program goes on.

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "platform/db/DbError.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/DBGrid.h"

namespace {

// Rows of one name column whose reading fails with the engine's error once
// the storage goes (a disk I/O error under a grid that paints).
class FailingLink : public DataLink {
public:
    bool failing = false;
    int reads = 0;
    bool isOpen() const override { return true; }
    int rowCount() const override { return 3; }
    int currentRow() const override { return 0; }
    bool moveTo(int) override { return true; }
    State state() const override { return State::Browse; }
    bool isModified() const override { return false; }
    bool controlsDisabled() const override { return false; }
    FieldInfo fieldInfo(const QString &f) const override
    {
        FieldInfo i;
        i.exists = f == QLatin1String("NAME");
        return i;
    }
    QString displayText(int row, const QString &) const override
    {
        ++const_cast<FailingLink *>(this)->reads;
        if (failing)
            throw db::DbError(QStringLiteral("disk I/O error"));
        return QStringLiteral("row %1").arg(row);
    }
    QVariant value(int row, const QString &f) const override { return displayText(row, f); }
    QString editText(const QString &f) const override { return displayText(0, f); }
    bool edit(QString *) override { return false; }
    bool insert(bool, QString *) override { return false; }
    bool setFieldText(const QString &, const QString &, QString *) override { return false; }
    bool post(QString *) override { return true; }
    void cancel() override {}
    bool remove(QString *) override { return false; }
    void refresh() override {}
};

} // namespace

class TestCommandGuard : public QObject {
    Q_OBJECT

    static QString diskError()
    {
        return QStringLiteral("Error in RcSrvnDBGrid\n\nГрешка при четене или запис на диска: "
                              "базата данни не е достъпна.\nПроверете дали папката с данните е "
                              "достъпна и дали има място на диска, и повторете действието.\n\n"
                              "(disk I/O error)");
    }

private Q_SLOTS:
    void guardShowsTheEnginesTextUnderTheCommandsName()
    {
        DialogScript script;
        script.ok();
        QVERIFY(!RunCommand(QStringLiteral("NSPasteClick"), [] {
            throw db::DbError(QStringLiteral("attempt to write a readonly database"));
        }));
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral(
                     "Error in NSPasteClick\n\nБазата данни е само за четене: промените не могат "
                     "да бъдат записани.\nПроверете правата за запис на папката с данните и на "
                     "файловете в нея.\n\n(attempt to write a readonly database)")});
        // A refusal that has been told already shows nothing more.
        QVERIFY(!RunCommand(QStringLiteral("X"), [] { throw db::Abort(); }));
        QVERIFY(RunCommand(QStringLiteral("X"), [] {}));
        QVERIFY(script.texts().isEmpty());
    }

    // The engine's common failures say in Bulgarian what happened and what to
    // do, with the engine's text after it; any other text stays as it is.
    void enginesFailuresAreTold_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("told");
        QTest::newRow("full") << "database or disk is full"
                              << "Освободете място на диска";
        QTest::newRow("I/O") << "disk I/O error"
                             << "Грешка при четене или запис на диска";
        QTest::newRow("read-only") << "attempt to write a readonly database"
                                   << "Проверете правата за запис на папката";
        QTest::newRow("inf") << "'inf' is not a valid floating point value for field 'RCPKZT_STOIN'"
                             << "не е допустимо реално число";
        QTest::newRow("locked") << "database is locked"
                                << "заета от друга програма";
        QTest::newRow("not a database")
            << "Cannot open the database /d/deved.sqlite: the file is not an SQLite database"
            << "Файлът не е база данни на програмата.";
        QTest::newRow("truncated")
            << "Cannot open the database /d/deved.sqlite: the file is truncated"
            << "Файлът на базата данни е повреден.";
        QTest::newRow("empty") << "Cannot open the database /d/deved.sqlite: the file is empty"
                               << "Файлът на базата данни е празен.";
        QTest::newRow("missing")
            << "Cannot open the database /d/deved.sqlite: the file does not exist"
            << "Файлът на базата данни липсва.";
        QTest::newRow("other") << "Минимумът трябва да е по-голям от 0."
                               << "";
    }
    void enginesFailuresAreTold()
    {
        QFETCH(QString, engine);
        QFETCH(QString, told);
        DialogScript script;
        script.ok();
        QVERIFY(!RunCommand(QStringLiteral("BSave"), [&] { throw db::DbError(engine); }));
        const QStringList texts = script.texts();
        QCOMPARE(texts.size(), 1);
        const QString prefix = QStringLiteral("Error in BSave\n\n");
        QVERIFY(texts[0].startsWith(prefix));
        if (told.isEmpty()) {
            QCOMPARE(texts[0], prefix + engine);
        } else {
            QVERIFY2(texts[0].contains(told), qPrintable(texts[0]));
            QVERIFY2(texts[0].endsWith(QStringLiteral("\n\n(") + engine + u')'),
                     qPrintable(texts[0]));
        }
    }

    void eventLoopCatchesWhatSlipsThrough()
    {
        DialogScript script;
        QPushButton button;
        button.setObjectName(QStringLiteral("BSave"));
        int clicks = 0;
        connect(&button, &QPushButton::clicked, &button, [&] {
            ++clicks;
            throw db::DbError(QStringLiteral("database or disk is full"));
        });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        script.ok();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QCOMPARE(script.texts(), QStringList{QStringLiteral(
                                     "Error in BSave\n\nДискът е пълен: данните не могат да "
                                     "бъдат записани.\nОсвободете място на диска и "
                                     "повторете действието.\n\n(database or disk is full)")});
        // The program goes on: the next click runs again.
        script.ok();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        QCOMPARE(script.texts().size(), 1);
    }

    // A table that fails while its grid paints: one message, the grid then
    // blank and quiet (the repaint after the message does not bring it
    // back), the window goes on and closes; the user's next action shows the
    // failure once more.
    void failureWhilePaintingIsShownOnce()
    {
        DialogScript script;
        script.realBoxes();
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *grid = new DBGrid;
        grid->setObjectName(QStringLiteral("RcSrvnDBGrid"));
        DBGridColumn name;
        name.fieldName = QStringLiteral("NAME");
        name.title = QStringLiteral("Суровина");
        name.width = 120;
        FailingLink link;
        grid->setDataLink(&link);
        grid->setColumns({name});
        auto *button = new QPushButton(QStringLiteral("Изход"));
        int clicks = 0;
        connect(button, &QPushButton::clicked, &window, [&] { ++clicks; });
        layout->addWidget(grid);
        layout->addWidget(button);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(link.reads > 0);

        script.ok();
        link.failing = true;
        grid->viewport()->update();
        QTRY_COMPARE(Dialogs::pendingAnswers(), 0);
        QTest::qWait(300);
        const int reads = link.reads;
        // repaints, exposures and a resize bring no message and read nothing
        grid->viewport()->update();
        window.resize(420, 320);
        QTest::qWait(200);
        QCOMPARE(script.texts(), QStringList{diskError()});
        QCOMPARE(link.reads, reads);
        // the window still works
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        // the user's click on the grid: it paints again and fails once more
        script.ok();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QTRY_COMPARE(Dialogs::pendingAnswers(), 0);
        QTest::qWait(300);
        QCOMPARE(script.texts().size(), 1);
        QVERIFY(window.close());
        QTest::qWait(100);
        QCOMPARE(script.texts(), QStringList());
    }

    void shortcutOfAnItemIsNamedAfterTheItem()
    {
        DialogScript script;
        QWidget window;
        auto *a = new QAction(&window);
        a->setObjectName(QStringLiteral("NSDelete"));
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
        window.addAction(a);
        connect(a, &QAction::triggered, &window, [] { throw std::runtime_error("boom"); });
        QVERIFY(ShowActive(&window));
        script.ok();
        QTest::keyClick(&window, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Error in NSDelete\n\nboom")});
    }
};

// The program's own application class, so that the net is the one tested.
int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    TestCommandGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_commandguard.moc"
