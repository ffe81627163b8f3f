// Every caption of the ration view shows whole in the screen font at
// 1366 x 768: labels, check boxes and buttons are as wide as their texts
// need. With ZELTA_SCREENSHOT set to a folder the views are pictured there.

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTest>

#include "common/CaptionsFit.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "ration/MainDjb.h"

namespace {

// The captions of the window's shown labels and buttons that are cut.
QStringList cutCaptions(QWidget *window)
{
    QStringList cut;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QString text;
        int need = 0, have = 0;
        if (auto *l = qobject_cast<QLabel *>(w); l && !l->wordWrap() && !l->text().isEmpty()) {
            text = l->text();
            need = l->fontMetrics().horizontalAdvance(text);
            have = l->contentsRect().width() - 2 * l->margin() - 2 * l->indent();
        } else if (auto *b = qobject_cast<QCheckBox *>(w); b && !b->text().isEmpty()) {
            text = b->text();
            need = b->sizeHint().width();
            have = b->width();
        } else if (auto *p = qobject_cast<QPushButton *>(w); p && !p->text().isEmpty()) {
            text = p->text();
            need = p->fontMetrics().horizontalAdvance(QString(text).remove(u'&')) + 4;
            have = p->width();
        } else {
            continue;
        }
        if (need > have)
            cut << QStringLiteral("%1 \"%2\": %3 < %4")
                       .arg(w->objectName(), text)
                       .arg(have)
                       .arg(need);
    }
    // the titles of the grids' shown columns
    for (QTableView *g : window->findChildren<QTableView *>()) {
        if (!g->isVisibleTo(window))
            continue;
        QHeaderView *h = g->horizontalHeader();
        for (int c = 0; c < g->model()->columnCount(); ++c) {
            if (g->isColumnHidden(c))
                continue;
            const QString title = g->model()->headerData(c, Qt::Horizontal).toString();
            QVariant font = g->model()->headerData(c, Qt::Horizontal, Qt::FontRole);
            const QFontMetrics fm(font.isValid() ? font.value<QFont>() : h->font());
            if (fm.horizontalAdvance(title) + 6 > h->sectionSize(c))
                cut << QStringLiteral("%1 title \"%2\": %3")
                           .arg(g->objectName(), title)
                           .arg(h->sectionSize(c));
        }
    }
    return cut;
}

} // namespace

class TestCaptionsFit : public QObject {
    Q_OBJECT
    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        w = OpenOnCowsWithCorn(*f);
        w->resize(1366, 768);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    void cleanup() { CloseWindow(w, f); }

    void rationViewCaptionsAreWhole()
    {
        DialogScript script;
        OpenNewFullRation(w);
        QVERIFY(w->rationViewShown());
        QTest::qWait(50);
        const QByteArray shot = qgetenv("ZELTA_SCREENSHOT");
        if (!shot.isEmpty())
            w->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("/ration-view.png"));
        QStringList cut = cutCaptions(w);
        cut += captions::Cut(w);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        QCOMPARE(script.texts(), QStringList());
    }

    // At 1366 x 768 the restrictions keep their panel's least height and the
    // ingredient grid takes the rest of the ration's middle part.
    void ingredientGridTakesTheRoom()
    {
        DialogScript script;
        OpenNewFullRation(w);
        QVERIFY(w->rationViewShown());
        auto *restr = w->findChild<QSplitter *>(QStringLiteral("RestrSplitter"));
        QVERIFY(restr);
        QTRY_COMPARE(restr->sizes().value(1), w->RestrPanel->minimumHeight());
        QCOMPARE(restr->sizes().value(0),
                 restr->height() - restr->handleWidth() - w->RestrPanel->minimumHeight());
        // The parameters as wide as their grid needs to show its columns,
        // the indicators and the dependency editor the rest.
        QTableView *params = w->findChild<QTableView *>(QStringLiteral("ParamDBGrid"));
        QVERIFY(params);
        QTRY_VERIFY(params->horizontalHeader()->length() <= params->viewport()->width());
        auto *bottom = w->findChild<QSplitter *>(QStringLiteral("DjbSplitter"));
        QVERIFY(bottom);
        QVERIFY2(bottom->sizes().value(0) < bottom->width() / 2,
                 qPrintable(QStringLiteral("%1 / %2")
                                .arg(bottom->sizes().value(0))
                                .arg(bottom->sizes().value(1))));
        QCOMPARE(script.texts(), QStringList());
    }
};

QTEST_MAIN(TestCaptionsFit)
#include "test_captionsfit.moc"
