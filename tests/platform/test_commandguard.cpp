// The command guard and the net under the event loop: an error that leaves
// a command or an event handler becomes one message and the program goes on.

#include <QAction>
#include <QPushButton>
#include <QTest>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "platform/db/DbError.h"
#include "platform/ui/CommandGuard.h"

class TestCommandGuard : public QObject {
    Q_OBJECT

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
                     "Error in NSPasteClick\n\nattempt to write a readonly database")});
        // A refusal that has been told already shows nothing more.
        QVERIFY(!RunCommand(QStringLiteral("X"), [] { throw db::Abort(); }));
        QVERIFY(RunCommand(QStringLiteral("X"), [] {}));
        QVERIFY(script.texts().isEmpty());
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
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Error in BSave\n\ndatabase or disk is full")});
        // The program goes on: the next click runs again.
        script.ok();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        QCOMPARE(script.texts().size(), 1);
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
