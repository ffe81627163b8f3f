/*
 * Checks the message functions, the modal runner and the busy cursor without a user at the screen.
 * Answers are queued in a DialogScript and used up by the messages in order, while a scoped
 * handler answers for a modal dialog in place of its event loop. Messages and modal dialogs both
 * have to lift the busy cursor while they are shown. The guards work by scope, so the nesting of
 * the blocks in the tests matters.
 */
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTest>

#include "common/DialogScript.h"
#include "platform/ui/Hourglass.h"
#include "platform/ui/Modal.h"

// The seams through which every message and every modal dialog is shown.
class TestDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A dialog's frame is moved into the screen's free area, never resized;
    // one taller or wider than the area shows its title bar and left edge.
    void frameKeptOnScreen_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("kept");
        QTest::addRow("inside") << QRect(100, 50, 600, 400) << QRect(100, 50, 600, 400);
        // the title bar above the top: a client area placed at 14 under a
        // 22 pixel title
        QTest::addRow("above the top") << QRect(86, -8, 1238, 703) << QRect(86, 0, 1238, 703);
        // The lower edge would be at 500 + 300 = 800, so the top moves up to 740 - 300 = 440.
        QTest::addRow("below the bottom") << QRect(10, 500, 300, 300) << QRect(10, 440, 300, 300);
        // The left edge becomes 1366 - 300 = 1066.
        QTest::addRow("right and left") << QRect(1200, 10, 300, 100) << QRect(1066, 10, 300, 100);
        // Fitting the lower edge would put the top at 740 - 900 = -160; the top limit has to win
        // and gives 0.
        QTest::addRow("taller than the screen")
            << QRect(-20, -30, 400, 900) << QRect(0, 0, 400, 900);
        QTest::addRow("wider than the screen")
            << QRect(-5, 100, 1500, 200) << QRect(0, 100, 1500, 200);
    }
    void frameKeptOnScreen()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, kept);
        QCOMPARE(Modal::keptOnScreen(frame, QRect(0, 0, 1366, 740)), kept);
    }

    void answersAreTakenInOrderWithKindsAndTexts()
    {
        DialogScript script;
        // One answer for each of the five messages below, in their order; the two ok calls serve
        // the warning and the information.
        script.no().yes().ok().ok().answer(Dialogs::Answer::No);
        QVERIFY(!Dialogs::confirm(QStringLiteral("Изтриване на Нова група?")));
        QVERIFY(Dialogs::confirm(QStringLiteral("Сигурни ли сте?")));
        Dialogs::warning(QStringLiteral("Текстът x липсва!"));
        Dialogs::information(QStringLiteral("Текстът x липсва."));
        QCOMPARE(Dialogs::yesNoCancel(QStringLiteral("Запис на направените промени?")),
                 Dialogs::Answer::No);
        const auto shown = script.shown();
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Confirmation);
        QCOMPARE(shown[0].answer, Dialogs::Answer::No);
        QCOMPARE(shown[2].kind, Dialogs::Kind::Warning);
        QCOMPARE(shown[3].kind, Dialogs::Kind::Information);
        QCOMPARE(shown[4].kind, Dialogs::Kind::YesNoCancel);
        QCOMPARE(shown[4].text, QStringLiteral("Запис на направените промени?"));
        QCOMPARE(Dialogs::pendingAnswers(), 0);
    }

    void unscriptedMessageTakesTheSafestAnswerAndIsReported()
    {
        // Scripting is on with an empty queue, so the messages fall back to no and Cancel and are
        // recorded as unexpected.
        Dialogs::setScripted(true);
        QVERIFY(!Dialogs::confirm(QStringLiteral("a")));
        QCOMPARE(Dialogs::yesNoCancel(QStringLiteral("b")), Dialogs::Answer::Cancel);
        Dialogs::error(QStringLiteral("c"));
        const auto unexpected = Dialogs::takeUnexpected();
        Dialogs::setScripted(false);
        QCOMPARE(unexpected.size(), 3);
        QCOMPARE(unexpected[2].text, QStringLiteral("c"));
    }

    void messageRestoresTheCursor()
    {
        DialogScript script;
        script.ok();
        Hourglass outer;
        {
            Hourglass inner;
            QVERIFY(Hourglass::active());
            QVERIFY(QApplication::overrideCursor());
            Dialogs::error(QStringLiteral("Грешка"));
            // The message lifts both nested guards, not just the inner one. Their destructors
            // still run afterwards and must cope with an hourglass that has already ended.
            QVERIFY(!Hourglass::active());
            QVERIFY(!QApplication::overrideCursor());
        }
        script.shown();
    }

    void hourglassEndsWithTheOutermostGuard()
    {
        {
            Hourglass a;
            {
                Hourglass b;
            }
            // The inner guard is gone, but the outer one still holds the cursor.
            QVERIFY(Hourglass::active());
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        QVERIFY(!Hourglass::active());
        QVERIFY(!QApplication::overrideCursor());
    }

    void modalHandlerFillsAndAcceptsWithoutEventLoop()
    {
        QDialog dialog;
        auto *edit = new QLineEdit(&dialog);
        edit->setObjectName(QStringLiteral("ENewPath"));
        Hourglass busy;
        int calls = 0;
        // The handler returns a value, so it cannot use the QVERIFY macros, which return nothing.
        // It reports a busy cursor by rejecting, and the comparison after the run then fails.
        Modal::ScopedHandler handler([&](QDialog *d) {
            ++calls;
            // No busy cursor while a dialog waits for its user.
            if (QApplication::overrideCursor())
                return int(QDialog::Rejected);
            d->findChild<QLineEdit *>(QStringLiteral("ENewPath"))->setText(QStringLiteral("x"));
            return int(QDialog::Accepted);
        });
        QCOMPARE(Modal::run(&dialog), int(QDialog::Accepted));
        // The handler's return value must also be stored as the dialog's result, as a real run
        // would do.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(edit->text(), QStringLiteral("x"));
        QCOMPARE(calls, 1);
    }

    void scopedHandlerRestoresThePreviousOne()
    {
        QDialog dialog;
        // The numbers 7 and 3 show which handler answered; the inner one hides the outer until its
        // block ends.
        Modal::ScopedHandler outer([](QDialog *) { return 7; });
        {
            Modal::ScopedHandler inner([](QDialog *) { return 3; });
            QCOMPARE(Modal::run(&dialog), 3);
        }
        QCOMPARE(Modal::run(&dialog), 7);
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
