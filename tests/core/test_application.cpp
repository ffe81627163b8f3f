#include <QApplication>
#include <QTest>
#include <QTimer>

#include "common/DialogScript.h"
#include "ration/MainDjb.h"

class TestApplication : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mainWindowStartsAndQuits()
    {
        TDAJBIFORM window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.windowTitle().startsWith(QStringLiteral("ЗЕЛТА 2004 - ")));
        QCOMPARE(QString::fromLatin1(window.metaObject()->className()),
                 QStringLiteral("TDAJBIFORM"));
        QTimer::singleShot(0, &window, &QWidget::close);
        QTRY_VERIFY(!window.isVisible());
    }

    void scriptedMessagesAreRecordedInOrder()
    {
        DialogScript script;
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
