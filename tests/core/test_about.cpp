// The about box: its texts and its layout.

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/about.h"

class TestAbout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textsAndLayout()
    {
        TAboutBox box;
        box.show();
        QCOMPARE(box.windowTitle(), QStringLiteral("За програмата ЗЕЛТА 2004"));
        QCOMPARE(box.ProductName->text(), QStringLiteral("ЗЕЛТА 2004"));
        QCOMPARE(box.Comments->text(), QStringLiteral("Съставяне и оптимизирание на"));
        QCOMPARE(box.Comments2->text(), QStringLiteral("дажби за преживни и други животни"));
        QCOMPARE(box.Version->text(), QStringLiteral("версия 3.51"));
        QCOMPARE(box.OKButton->text(), QStringLiteral("ДА"));
        QVERIFY(box.OKButton->isDefault());
        QCOMPARE(box.palette().color(QPalette::Window), QColor(Qt::yellow));
        QVERIFY(box.ProductName->font().bold());
        QCOMPARE(box.ProductName->font().pointSize(), 14);
        QCOMPARE(box.Comments->font().pointSize(), 11);

        const int panelW = box.Panel1->width();
        int widest = 0;
        for (QLabel *l : {box.ProductName, box.Comments, box.Comments2, box.Version}) {
            QVERIFY(qAbs(l->geometry().center().x() - panelW / 2) <= 1);
            widest = qMax(widest, l->width());
        }
        QCOMPARE(panelW, qMax(widest, box.ProgramIcon->geometry().right() + 1) + 30);
        QCOMPARE(box.ProgramIcon->width(), 7 * box.ProgramIcon->height());
        QCOMPARE(box.ProductName->y() - box.ProgramIcon->geometry().bottom() - 1, 25);
        QCOMPARE(box.Comments2->y() - box.Comments->geometry().bottom() - 1, 5);
        QCOMPARE(box.Panel2->y(), box.Panel1->geometry().bottom() + 1);
        QCOMPARE(box.Panel2->height(), 2 * box.OKButton->height());
        QCOMPARE(box.OKButton->y(), box.OKButton->height() / 2);
        box.OKButton->click();
        QCOMPARE(box.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
