// What counts as the activation of a form: its first show and a return from
// a modeless window of the program; not the close of a modal dialog or a
// message box, not a menu popping up and down.

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "platform/ui/FormActivation.h"

class TestFormActivation : public QObject {
    Q_OBJECT

    // The window takes the focus as a window manager gives it (the test
    // servers run none), also on a loaded machine.
    static void focus(QWidget *w)
    {
        w->raise();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::qWait(10);
    }

private Q_SLOTS:
    void activations()
    {
        QWidget form;
        int count = 0;
        auto *activation = new FormActivation(&form, [&] { ++count; });
        form.show();
        activation->formShown();
        activation->formShown(); // a later show is no activation
        QTRY_COMPARE(count, 1);
        focus(&form);
        QCOMPARE(count, 1);

        // A message box closes and the focus comes back.
        QTimer::singleShot(50, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->accept();
        });
        QMessageBox::information(&form, QStringLiteral("t"), QStringLiteral("съобщение"));
        focus(&form);
        QCOMPARE(count, 1);

        // A window-modal dialog shown without exec.
        QDialog sheet(&form);
        sheet.setWindowModality(Qt::WindowModal);
        sheet.show();
        focus(&sheet);
        sheet.hide();
        focus(&form);
        QCOMPARE(count, 1);

        // A menu pops up over the form and goes.
        QMenu menu(&form);
        menu.addAction(QStringLiteral("x"));
        menu.popup(form.geometry().center());
        QTest::qWait(20);
        menu.hide();
        focus(&form);
        QCOMPARE(count, 1);

        // A modeless window of the program and back: an activation, once.
        QWidget palette(&form, Qt::Window);
        palette.show();
        focus(&palette);
        focus(&form);
        QTRY_COMPARE(count, 2);
        focus(&form);
        QCOMPARE(count, 2);

        // A modal dialog opened from the modeless window, then back to the form.
        focus(&palette);
        QDialog fromPalette(&palette);
        fromPalette.setModal(true);
        fromPalette.show();
        focus(&fromPalette);
        fromPalette.hide();
        focus(&palette);
        focus(&form);
        QTRY_COMPARE(count, 3);
    }
};

QTEST_MAIN(TestFormActivation)
#include "test_formactivation.moc"
