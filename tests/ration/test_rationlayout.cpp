// The ration view at 1366 x 768 with the shipped sample ration of the 650 kg
// lactating cow, as a new user opens it: the ingredient grid shows every
// ingredient when the screen leaves room beside the grids below it, the names
// of the grids show whole, and the dependency editor's caption strip and its
// indicator list share the width so that neither is cut. With
// ZELTA_SCREENSHOT set to a folder the views are pictured there.

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

#include "common/ActiveWindow.h"
#include "common/CaptionsFit.h"
#include "common/DialogScript.h"
#include "common/RationWindowSteps.h"
#include "common/ShippedCopy.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "ration/MainDjb.h"
#include "ration/RationPanels.h"
#include "ration/RationSession.h"

#include <memory>

namespace {

// The rows of a grid that show whole in its viewport.
int shownRows(const QTableView *g)
{
    int n = 0;
    for (int r = 0; r < g->model()->rowCount(); ++r) {
        const int y = g->rowViewportPosition(r);
        if (y >= 0 && y + g->rowHeight(r) <= g->viewport()->height())
            ++n;
    }
    return n;
}

int rightOf(const QWidget *w)
{
    return w->x() + w->width();
}

void picture(QWidget *w, const QString &name)
{
    const QString folder = qEnvironmentVariable("ZELTA_SCREENSHOT");
    if (!folder.isEmpty())
        w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The texts of a grid's column of names that its cells cut.
QStringList cutNames(DBGrid *g, const char *field)
{
    QStringList cut;
    const int c = g->columnIndex(QLatin1String(field));
    if (c < 0)
        return {QStringLiteral("%1 has no column %2").arg(g->objectName(), QLatin1String(field))};
    captions::CheckCells(g, c, cut);
    return cut;
}

} // namespace

class TestRationLayout : public QObject {
    Q_OBJECT
    std::unique_ptr<ShippedCopy> m_copy;
    TDAJBIFORM *w = nullptr;

private Q_SLOTS:
    // The sample ration opened from the animal tree through the chooser, in
    // a window of the screen's size.
    void init()
    {
        m_copy = std::make_unique<ShippedCopy>(QStringLiteral(ZELTA_SHIPPED_DATABASE));
        QVERIFY(m_copy->ok());
        w = m_copy->window();
        w->resize(1366, 768);
        QVERIFY(ShowActive(w));
        QVERIFY(SelectTreeNode(w->AnimalTree, QStringLiteral("Лактиращи крави 650 кг")));
        DialogScript script;
        {
            Modal::ScopedHandler handler([](QDialog *d) {
                return qobject_cast<TRcChoiseForm *>(d) ? int(QDialog::Accepted)
                                                        : int(QDialog::Rejected);
            });
            w->item(QStringLiteral("NFullDajba"))->trigger();
        }
        QVERIFY(w->rationViewShown());
        QCOMPARE(script.texts(), QStringList());
    }
    void cleanup()
    {
        m_copy.reset();
        w = nullptr;
    }

    // The ingredient grid shows all the ration's ingredients, unless the
    // parameters or the indicators below would then show fewer than three
    // rows.
    void ingredientGridShowsTheRation()
    {
        const int rows = w->Session->RcSrvnTable.recordCount();
        QVERIFY(rows > 0);
        QTRY_COMPARE(w->RcSrvnDBGrid->model()->rowCount(), rows);
        QTest::qWait(50);
        picture(w, QStringLiteral("ration-layout"));
        const int ingredients = shownRows(w->RcSrvnDBGrid);
        const int params = shownRows(w->ParamDBGrid);
        const int indicators = shownRows(w->RcPkztDBGrid);
        const QString shown = QStringLiteral("ingredients %1 of %2, parameters %3, indicators %4")
                                  .arg(ingredients)
                                  .arg(rows)
                                  .arg(params)
                                  .arg(indicators);
        QVERIFY2(params >= 3 && indicators >= 3, qPrintable(shown));
        if (ingredients < rows)
            QVERIFY2(std::min(params, indicators) <= 3, qPrintable(shown));
    }

    // The names of the ingredients, indicators and parameters show whole.
    void namesAreWhole()
    {
        QTest::qWait(50);
        QStringList cut = cutNames(w->RcSrvnDBGrid, "RCSRVN_CalcNAME");
        cut += cutNames(w->RcPkztDBGrid, "RCPKZT_CalcNAME");
        cut += cutNames(w->ParamDBGrid, "DPARAM_CalcNAME");
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // The dependency editor of the net energy's minimum: its caption names
    // the indicator whole, the navigator and the buttons beside it; the
    // indicator list beside the terms shows its names whole unless the
    // caption strip has no room to spare.
    void dependencyEditorSharesTheWidth()
    {
        DialogScript script;
        RationSession &s = *w->Session;
        qint32 nel = 0;
        for (s.RcPkztTable.first(); !s.RcPkztTable.eof(); s.RcPkztTable.next())
            if (s.RcPkztTable.field(QStringLiteral("RCPKZT_CalcNAME")).asString() ==
                QStringLiteral("НЕТНА ЕНЕРГИЯ ЗА ЛАКТАЦИЯ"))
                nel = s.RcPkztTable.field(QStringLiteral("RCPKZT_CODE")).asInteger();
        QVERIFY(nel > 0);
        QVERIFY(s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), nel));
        QAction *min = nullptr;
        for (QAction *a : w->findChildren<QAction *>())
            if (a->objectName() == QLatin1String("NEditMin"))
                min = a;
        QVERIFY(min);
        min->trigger();
        QVERIFY(w->panels()->dpnd.isOpen());
        QTRY_VERIFY(w->DListDBGrid->isVisible() && w->DListDBGrid->model()->rowCount() > 0);
        QTest::qWait(50);
        picture(w, QStringLiteral("ration-layout-dependency"));
        QLabel *caption = w->LDpndUp;
        QVERIFY(caption->text().contains(QStringLiteral("НЕТНА ЕНЕРГИЯ ЗА ЛАКТАЦИЯ")));
        QStringList cut;
        captions::CheckWidget(caption, cut);
        const QWidget *strip = w->findChild<QWidget *>(QStringLiteral("CapDpndPanel"));
        QVERIFY(strip);
        const QString places =
            QStringLiteral("label %1..%2, navigator %3..%4, buttons %5..%6 of %7")
                .arg(caption->x())
                .arg(rightOf(caption))
                .arg(w->DpndDBNavi->x())
                .arg(rightOf(w->DpndDBNavi))
                .arg(w->BSave->x())
                .arg(rightOf(w->BCancel))
                .arg(strip->width());
        // the caption beside the navigator, or on a line of its own above it
        QVERIFY2(rightOf(caption) < w->DpndDBNavi->x() ||
                     caption->y() + caption->height() <= w->DpndDBNavi->y(),
                 qPrintable(places));
        QVERIFY2(caption->y() + caption->height() <= strip->height() &&
                     w->DpndDBNavi->y() + w->DpndDBNavi->height() <= strip->height(),
                 qPrintable(places));
        QVERIFY2(rightOf(w->DpndDBNavi) < w->BSave->x(), qPrintable(places));
        QVERIFY2(rightOf(w->BCancel) <= strip->width(), qPrintable(places));
        const QStringList names = cutNames(w->DListDBGrid, "PKZT_NAME");
        // names are cut only where the caption strip has no room to spare
        const int spare = strip->width() - std::max(rightOf(caption) + 8, rightOf(w->BCancel) + 10);
        if (!names.isEmpty())
            QVERIFY2(spare <= 0 && w->BSave->x() == rightOf(w->DpndDBNavi) + 20,
                     qPrintable(places + QStringLiteral("; ") + names.join(QStringLiteral("; "))));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        // the indicators, the terms and the list each keep room for three rows
        for (const DBGrid *g : {w->RcPkztDBGrid, w->DpndDBGrid, w->DListDBGrid})
            QVERIFY2(
                g->viewport()->height() >= 3 * g->verticalHeader()->defaultSectionSize(),
                qPrintable(
                    QStringLiteral("%1: %2").arg(g->objectName()).arg(g->viewport()->height())));
        w->BCancel->click();
        QCOMPARE(script.texts(), QStringList());
    }
};

QTEST_MAIN(TestRationLayout)
#include "test_rationlayout.moc"
