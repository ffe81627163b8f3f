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

    // The upper panel carries a lowered outer bevel and, just inside it, a
    // raised inner bevel; the picture and the texts lie inside both, and the
    // bevels are drawn: dark over light on the outer edge, light over dark
    // on the inner one.
    void upperPanelBevels()
    {
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.Panel1->frameShape(), QFrame::Panel);
        QCOMPARE(box.Panel1->frameShadow(), QFrame::Sunken);
        auto *inner = box.Panel1->findChild<QFrame *>(QStringLiteral("Panel1Inner"));
        QVERIFY(inner);
        QCOMPARE(inner->frameShape(), QFrame::Panel);
        QCOMPARE(inner->frameShadow(), QFrame::Raised);
        const int outer = box.Panel1->frameWidth();
        QVERIFY(outer > 0);
        QCOMPARE(inner->geometry(), box.Panel1->rect().adjusted(outer, outer, -outer, -outer));
        const QRect inside = inner->geometry().adjusted(inner->frameWidth(), inner->frameWidth(),
                                                        -inner->frameWidth(), -inner->frameWidth());
        for (QWidget *w : std::initializer_list<QWidget *>{
                 box.ProgramIcon, box.ProductName, box.Comments, box.Comments2, box.Version})
            QVERIFY2(inside.contains(w->geometry()), qPrintable(w->objectName()));

        const QImage image = box.Panel1->grab().toImage();
        const int y = image.height() / 2;
        const auto lightness = [&](int x) { return QColor(image.pixel(x, y)).lightness(); };
        const int w = image.width();
        // outer bevel lowered: its left edge darker than its right edge
        QVERIFY(lightness(0) < lightness(w - 1));
        // inner bevel raised: its left edge lighter than its right edge
        QVERIFY(lightness(outer) > lightness(w - 1 - outer));
    }
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
