// The permissions tool's window: its caption, its one button laid out from
// the caption texts, and one click that does the work, reports and closes.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

#include "common/DialogScript.h"
#include "common/GroupRightsProbe.h"
#include "permissions/ZeUsrPermW8.h"

class TestZeUsrPermW8 : public QObject {
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;

    QString path(const QString &rel) const { return m_dir->filePath(rel); }
    void writeAlias(const QString &folder)
    {
        QDir().mkpath(path(QStringLiteral("config/QUELB")));
        QSettings ini(path(QStringLiteral("config/QUELB/aliases.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Deved/PATH"), folder);
        ini.sync();
    }

    // Runs the program's event loop with one click on the button; the exit
    // code of the loop, or -1 when the program did not end on its own.
    static int clickAndRun(TForm1 &form)
    {
        QTimer::singleShot(0, form.Button1, &QPushButton::click);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
        guard.start(10000);
        return QApplication::exec();
    }

private Q_SLOTS:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toUtf8());
        QSettings ini(path(QStringLiteral("config/QUELB/ZePermW8.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Permissions/Group"), probe::groupName(probe::testGroup()));
    }
    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    void layoutFromTheCaptions()
    {
        TForm1 form;
        form.show();
        QCOMPARE(form.objectName(), QStringLiteral("Form1"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Zelta Permissions"));
        auto *button = form.findChild<QPushButton *>(QStringLiteral("Button1"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("System Permissions"));
        QCOMPARE(form.font().pointSize(), 10);

        const QFontMetrics fm(form.font());
        const int width = 3 * fm.horizontalAdvance(form.windowTitle());
        const int buttonWidth = int(std::nearbyint(1.3 * fm.horizontalAdvance(button->text())));
        const int buttonHeight = int(std::nearbyint(1.5 * fm.height()));
        QCOMPARE(form.width(), width);
        QCOMPARE(button->geometry(), QRect(int(std::nearbyint(0.5 * (width - buttonWidth))),
                                           buttonHeight, buttonWidth, buttonHeight));
        QCOMPARE(form.height(), 5 * buttonHeight);
        // The button lies inside the window, centred.
        QVERIFY(form.rect().contains(button->geometry()));
    }

    void clickGrantsReportsAndCloses()
    {
        const QString root = path(QStringLiteral("farm"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/DevedDB2004")));
        writeAlias(root + QStringLiteral("/DevedDB2004"));
        TForm1 form;
        form.show();
        DialogScript script;
        script.ok();
        QCOMPARE(clickAndRun(form), 0); // the program ends
        const auto shown = script.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("DB Directory Permissions - OK."));
        QVERIFY(shown[0].text.contains(root));
        QVERIFY(!form.isVisible());
    }

    // An alias that the configuration does not know, and no default folder:
    // the report's message, then the program ends.
    void unknownAliasEndsTheProgram()
    {
        TForm1 form;
        form.show();
        DialogScript script;
        script.ok();
        QCOMPARE(clickAndRun(form), 0);
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Нещо не е наред с директорията с базата данни.")});
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(TestZeUsrPermW8)
#include "test_zeusrpermw8.moc"
