// The split dialog on a real display: its size from its texts and columns,
// typing the parts into the grid, the navigator, the kept column layout and
// the print of the split.

#include <QTest>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolButton>

#include "SplitFixture.h"
#include "common/ActiveWindow.h"
#include "common/GridTyping.h"
#include "core/RealUtil.h"
#include "documents/WdtPrint.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "ration/OsnKnc.h"
#include "ration/RationSplit.h"
#include "ration/SplitDataLink.h"

namespace {

enum Col { CName, CFull, COsn, CKnc };

// A full ration of a mixed feed (kind 5, 9 kg), hay (kind 3, 4 kg) and a
// premix (kind 4, 5 kg), with names longer than the grid's titles.
struct SplitWindow {
    SplitWindow()
    {
        QVERIFY(settings.isValid());
        oldSettings = SettingsFolder;
        SettingsFolder = settings.path();
        fx.ration({{5, 9.0}, {3, 4.0}, {4, 5.0}});
        fx.db().session().execute(QStringLiteral(
            "UPDATE DSrvn SET SRVN_NAME = 'Smeska za visokoproduktivni kravi ' || SRVN_CODE"));
        split = std::make_unique<RationSplit>(fx.session(), ComposeFixture::Animal);
        QVERIFY(split->fill());
    }
    ~SplitWindow() { SettingsFolder = oldSettings; }

    std::unique_ptr<TOsnKncForm> open()
    {
        auto form = std::make_unique<TOsnKncForm>(*split, QStringLiteral("Zimna dazhba"), 20);
        return form;
    }
    QString part(const TOsnKncForm &form, int row, const char *field) const
    {
        return form.dataLink()->displayText(row, QString::fromLatin1(field));
    }

    QTemporaryDir settings;
    QString oldSettings;
    SplitFixture fx;
    std::unique_ptr<RationSplit> split;
};

// The widget's rectangle in the window's coordinates.
QRect inWindow(const QWidget *w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

} // namespace

class TestSplitWindow : public QObject {
    Q_OBJECT
private slots:
    // Every label, button and column title shows its whole text, the labels
    // of the total lines stand side by side without overlapping, the grid
    // shows every column whole, and the dialog fits the screen; also after
    // the totals have grown.
    void everyTextFits_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("size");
        QTest::newRow("the program's font") << QString() << 0;
        QTest::newRow("a large screen font") << QStringLiteral("DejaVu Serif") << 15;
    }
    void everyTextFits()
    {
        QFETCH(QString, font);
        QFETCH(int, size);
        const TFontRec oldFont = ScreenFont;
        ScreenFont = TFontRec{};
        ScreenFont.Name = font;
        ScreenFont.Size = size;
        const auto restore = qScopeGuard([&] { ScreenFont = oldFont; });
        DialogScript script;
        SplitWindow s;
        auto form = s.open();
        QVERIFY(ShowActive(form.get()));
        auto check = [&] {
            const QRect screen = form->screen()->availableGeometry();
            QVERIFY(form->width() <= screen.width() && form->height() <= screen.height());
            if (size > 0)
                QCOMPARE(form->EOName->font().family(), font);
            for (QLabel *l : form->findChildren<QLabel *>()) {
                if (!l->isVisible())
                    continue;
                const int need = l->fontMetrics().horizontalAdvance(l->text());
                QVERIFY2(l->width() >= need && l->width() >= l->sizeHint().width(),
                         qPrintable(l->text()));
                QVERIFY2(l->height() >= l->sizeHint().height(), qPrintable(l->text()));
                QVERIFY2(QRect(QPoint(0, 0), form->size()).contains(inWindow(l)),
                         qPrintable(l->text()));
            }
            for (QPushButton *b : {form->BSave, form->BCancel})
                QVERIFY2(b->width() >= b->sizeHint().width() &&
                             b->height() >= b->sizeHint().height(),
                         qPrintable(b->text()));
            QVERIFY(form->OKDBNavi->width() >= form->OKDBNavi->sizeHint().width());
            // "Запис" and "Отказ" as wide as the wider of them.
            QCOMPARE(form->BSave->width(), form->BCancel->width());
            // The labels of each half's lines in a row, none over another.
            for (QWidget *half :
                 {form->TopPanel->findChild<QWidget *>(QStringLiteral("OsnPanel")),
                  form->TopPanel->findChild<QWidget *>(QStringLiteral("KncPanel"))}) {
                QVERIFY(half);
                const QList<QLabel *> labels = half->findChildren<QLabel *>();
                for (int i = 0; i < labels.size(); ++i)
                    for (int j = i + 1; j < labels.size(); ++j)
                        QVERIFY2(!inWindow(labels[i]).intersects(inWindow(labels[j])),
                                 qPrintable(labels[i]->text() + QStringLiteral(" / ") +
                                            labels[j]->text()));
                QVERIFY(QRect(QPoint(0, 0), form->size()).contains(inWindow(half)));
            }
            // Titles and texts of the grid whole, and every column in view.
            DBGrid *grid = form->OKGrid;
            QHeaderView *header = grid->horizontalHeader();
            const int margin =
                2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
            int total = 0;
            for (int c = 0; c < grid->model()->columnCount(); ++c) {
                const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
                QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c), qPrintable(title));
                QVERIFY2(header->sectionSize(c) >=
                             QFontMetrics(header->font()).horizontalAdvance(title) + margin,
                         qPrintable(title));
                for (int r = 0; r < grid->model()->rowCount(); ++r) {
                    const QString text = cellText(grid, r, c);
                    QVERIFY2(grid->columnWidth(c) >=
                                 grid->fontMetrics().horizontalAdvance(text) + margin,
                             qPrintable(text));
                    QVERIFY(grid->rowHeight(r) >= grid->fontMetrics().height());
                }
                total += header->sectionSize(c);
            }
            QVERIFY(grid->viewport()->width() >= total);
            QVERIFY(!grid->horizontalScrollBar()->isVisible());
        };
        check();
        if (QTest::currentTestFailed())
            return;
        form->item(QStringLiteral("NAuto"))->trigger();
        QTest::qWait(0);
        QCOMPARE(form->LKTotal->text(), RealToText(0, 1, false, 9.5));
        check();
        if (qEnvironmentVariableIsSet("ZELTA_SPLIT_SHOT"))
            form->grab().save(qEnvironmentVariable("ZELTA_SPLIT_SHOT") + QString::number(size) +
                              QStringLiteral(".png"));
        script.no();
        form->reject();
        QCOMPARE(script.texts(), QStringList{"Запис на основна дажба и концентрат?"});
    }

    // A part typed above the full quantity, or a negative or non-numeric one,
    // gets its message and stays in its editor, the row in edit and the
    // commands that change rows or close disabled; Esc gives the old part back.
    // Every figure of the split at the split's precision: the full
    // quantity of a coarser ingredient as its remainder and the totals show
    // it, and the concentrate's total as the base's before any part is put.
    void figuresAtTheSplitsPrecision()
    {
        QTemporaryDir settings;
        const QString oldSettings = SettingsFolder;
        SettingsFolder = settings.path();
        const auto restore = qScopeGuard([&] { SettingsFolder = oldSettings; });
        SplitFixture fx;
        fx.ration({{5, 43.095}, {3, 4.0}}, 3, {2, 3});
        RationSplit split(fx.session(), ComposeFixture::Animal);
        QVERIFY(split.fill());
        QCOMPARE(split.KolPrec, 3);
        DialogScript script;
        TOsnKncForm form(split, QStringLiteral("Zimna dazhba"), 20);
        QVERIFY(ShowActive(&form));
        const SplitDataLink *link = form.dataLink();
        QCOMPARE(link->displayText(0, QStringLiteral("OK_FULLKOL")),
                 RealToText(0, 3, false, 43.095));
        QCOMPARE(link->displayText(0, QStringLiteral("OK_CalcKOL")),
                 link->displayText(0, QStringLiteral("OK_FULLKOL")));
        QCOMPARE(form.LOTotal->text(), RealToText(0, 3, false, 0.0));
        QCOMPARE(form.LKTotal->text(), form.LOTotal->text());
        form.item(QStringLiteral("NAuto"))->trigger();
        QTest::qWait(0);
        QVERIFY(split.KncTotal > 0.0);
        QCOMPARE(form.LKTotal->text(), RealToText(0, 3, false, split.KncTotal));
        script.no();
        form.reject();
    }

    void refusedPartStaysInItsEditor_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("ending");
        QTest::addColumn<QString>("message");
        const QString above = QStringLiteral("Общо до 9 kg!");
        QTest::newRow("above, Enter") << "10" << int(Qt::Key_Return) << above;
        QTest::newRow("above, Tab") << "10" << int(Qt::Key_Tab) << above;
        QTest::newRow("above, click") << "10" << -1 << above;
        QTest::newRow("negative, Enter")
            << "-2" << int(Qt::Key_Return)
            << QStringLiteral("Числото трябва да е по-голямо или равно на 0 !");
        QTest::newRow("letters, Enter")
            << "abc" << int(Qt::Key_Return) << QStringLiteral("Неправилно въведено реално число");
    }
    void refusedPartStaysInItsEditor()
    {
        QFETCH(QString, typed);
        QFETCH(int, ending);
        QFETCH(QString, message);
        DialogScript script;
        script.realBoxes();
        SplitWindow s;
        auto form = s.open();
        QVERIFY(ShowActive(form.get()));
        DBGrid *grid = form->OKGrid;
        clickCell(grid, 0, COsn);
        QLineEdit *editor = typeIntoCell(grid, typed);
        QVERIFY(editor);
        script.ok();
        if (ending < 0)
            clickCell(grid, 1, COsn);
        else
            QTest::keyClick(editor, Qt::Key(ending));
        QCOMPARE(script.texts(), QStringList{message});
        QVERIFY(ShowActive(form.get()));
        QTRY_VERIFY(grid->isCellEditing());
        auto *open = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(open && grid->isAncestorOf(open));
        QCOMPARE(open->text(), typed);
        QVERIFY(form->dataLink()->isEditing());
        QCOMPARE(form->dataLink()->currentRow(), 0);
        QVERIFY(!form->BSave->isEnabled() && !form->BCancel->isEnabled());
        QVERIFY(!form->item(QStringLiteral("NAuto"))->isEnabled());
        // The dialog does not close while the row is in edit.
        form->reject();
        QVERIFY(form->isVisible());
        QCOMPARE(script.texts(), QStringList());

        QTest::keyClick(open, Qt::Key_Escape);
        QTRY_VERIFY(!grid->isCellEditing());
        if (form->dataLink()->isEditing())
            QTest::keyClick(grid, Qt::Key_Escape);
        QTRY_VERIFY(!form->dataLink()->isEditing());
        QVERIFY(form->BSave->isEnabled() && form->item(QStringLiteral("NAuto"))->isEnabled());
        QCOMPARE(s.part(*form, 0, "OK_OKOL"), QString());
        script.no();
        form->reject();
        QCOMPARE(script.texts(), QStringList{"Запис на основна дажба и концентрат?"});
    }

    // A good part is posted by Enter, by moving to the other part of the row
    // and by leaving the grid, and both totals follow.
    void typedPartIsPosted_data()
    {
        QTest::addColumn<int>("ending");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Tab") << int(Qt::Key_Tab);
        QTest::newRow("leaving the grid") << -1;
    }
    void typedPartIsPosted()
    {
        QFETCH(int, ending);
        DialogScript script;
        SplitWindow s;
        auto form = s.open();
        QVERIFY(ShowActive(form.get()));
        DBGrid *grid = form->OKGrid;
        clickCell(grid, 1, COsn);
        QLineEdit *editor = typeIntoCell(grid, QStringLiteral("3"));
        QVERIFY(editor);
        if (ending < 0)
            QTest::mouseClick(form->EKName, Qt::LeftButton);
        else
            QTest::keyClick(editor, Qt::Key(ending));
        QTRY_COMPARE(form->LOTotal->text(), RealToText(0, 1, false, 3.0));
        QCOMPARE(s.part(*form, 1, "OK_OKOL"), RealToText(0, 1, false, 3.0));
        QCOMPARE(s.part(*form, 1, "OK_CalcKOL"), RealToText(0, 1, false, 1.0));
        QCOMPARE(form->LKTotal->text(), RealToText(0, 1, false, 0.0));
        QVERIFY(!form->dataLink()->isModified());
        if (ending == Qt::Key_Tab) {
            // The editor of the concentrate part is open on the same row.
            QTRY_VERIFY(grid->isCellEditing());
            QCOMPARE(grid->currentIndex().column(), int(CKnc));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTRY_VERIFY(!form->dataLink()->isEditing());
        } else {
            QVERIFY(!form->dataLink()->isEditing());
        }
        QVERIFY(form->BSave->isEnabled());
        if (ending < 0)
            QCOMPARE(QApplication::focusWidget(), form->EKName);
        script.no();
        form->reject();
        QCOMPARE(script.texts(), QStringList{"Запис на основна дажба и концентрат?"});
    }

    // The navigator's post goes through the checks of a typed part: a good
    // part is posted with its totals, one above the full quantity is refused
    // and stays in its editor; its moves post the row first.
    void navigatorPostsThroughTheChecks()
    {
        DialogScript script;
        SplitWindow s;
        auto form = s.open();
        QVERIFY(ShowActive(form.get()));
        DBGrid *grid = form->OKGrid;
        DBNavigator *navi = form->OKDBNavi;
        for (DBNavigator::Button b :
             {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last,
              DBNavigator::Edit, DBNavigator::Post, DBNavigator::Cancel})
            QVERIFY(buttonReachable(navi->button(b)));
        for (DBNavigator::Button b :
             {DBNavigator::Insert, DBNavigator::Delete, DBNavigator::Refresh})
            QVERIFY(!navi->button(b)->isVisible());

        clickCell(grid, 2, CKnc);
        QVERIFY(typeIntoCell(grid, QStringLiteral("3")));
        QTest::mouseClick(navi->button(DBNavigator::Post), Qt::LeftButton);
        QVERIFY(!form->dataLink()->isEditing());
        QCOMPARE(s.part(*form, 2, "OK_KKOL"), RealToText(0, 1, false, 3.0));
        QCOMPARE(form->LKTotal->text(), RealToText(0, 1, false, 3.0));
        QCOMPARE(form->LSaveFor->text(), RealToText(0, 1, false, 1.0));
        QCOMPARE(s.part(*form, 2, "OK_KG"), RealToText(0, 1, false, 1.0));
        QVERIFY(form->BSave->isEnabled());

        // 3 in the concentrate and 4 typed into the base part of 5 kg.
        clickCell(grid, 2, COsn);
        QVERIFY(typeIntoCell(grid, QStringLiteral("4")));
        script.ok();
        QTest::mouseClick(navi->button(DBNavigator::Post), Qt::LeftButton);
        QCOMPARE(script.texts(), QStringList{"Общо до 5 kg!"});
        QTRY_VERIFY(grid->isCellEditing());
        auto *open = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(open && grid->isAncestorOf(open));
        QCOMPARE(open->text(), QStringLiteral("4"));
        QVERIFY(form->dataLink()->isEditing());
        QCOMPARE(s.part(*form, 2, "OK_OKOL"), QString());
        QCOMPARE(form->LOTotal->text(), RealToText(0, 1, false, 0.0));

        // Corrected to 2, a move of the navigator posts it.
        open->selectAll();
        QTest::keyClicks(open, QStringLiteral("2"));
        QTest::mouseClick(navi->button(DBNavigator::First), Qt::LeftButton);
        QVERIFY(!form->dataLink()->isEditing());
        QCOMPARE(form->dataLink()->currentRow(), 0);
        QCOMPARE(s.part(*form, 2, "OK_OKOL"), RealToText(0, 1, false, 2.0));
        QCOMPARE(form->LOTotal->text(), RealToText(0, 1, false, 2.0));
        QCOMPARE(s.part(*form, 2, "OK_CalcKOL"), RealToText(0, 1, false, 0.0));

        // Edit and cancel from the navigator.
        QTest::mouseClick(navi->button(DBNavigator::Edit), Qt::LeftButton);
        QVERIFY(form->dataLink()->isEditing());
        QVERIFY(!form->BSave->isEnabled());
        QTest::mouseClick(navi->button(DBNavigator::Cancel), Qt::LeftButton);
        QVERIFY(!form->dataLink()->isEditing());
        QVERIFY(form->BSave->isEnabled());
        script.no();
        form->reject();
        QCOMPARE(script.texts(), QStringList{"Запис на основна дажба и концентрат?"});
    }

    // A column width the user changed is in ROK.GRD of the settings folder
    // when the dialog goes, and the next dialog opens with it.
    void columnLayoutIsKept()
    {
        DialogScript script;
        SplitWindow s;
        int wide = 0;
        {
            auto form = s.open();
            QVERIFY(ShowActive(form.get()));
            QHeaderView *header = form->OKGrid->horizontalHeader();
            wide = header->sectionSize(CName) + 57;
            header->resizeSection(CName, wide);
            script.no();
            form->reject();
        }
        QVERIFY(QFileInfo::exists(QDir(s.settings.path()).filePath(QStringLiteral("ROK.GRD"))));
        auto again = s.open();
        QCOMPARE(again->OKGrid->columnWidth(CName), wide);
        QVERIFY(ShowActive(again.get()));
        QCOMPARE(again->OKGrid->columnWidth(CName), wide);
        QCOMPARE(script.texts(), QStringList{"Запис на основна дажба и концентрат?"});
    }

    // "PrintPreview" shows the split's table in the preview with the lines of
    // both rations; with no part in either, the message and no preview.
    void printPreview_data()
    {
        QTest::addColumn<bool>("parts");
        QTest::newRow("both rations") << true;
        QTest::newRow("no parts") << false;
    }
    void printPreview()
    {
        QFETCH(bool, parts);
        DialogScript script;
        SplitWindow s;
        auto form = s.open();
        QVERIFY(ShowActive(form.get()));
        if (parts)
            form->item(QStringLiteral("NAuto"))->trigger();
        else
            form->item(QStringLiteral("NNoKnc"))->trigger();
        int shown = 0;
        QString title;
        QStringList lines;
        QStringList head, first;
        Modal::ScopedHandler handler([&](QDialog *d) {
            auto *p = qobject_cast<TWidthPrintForm *>(d);
            if (!p)
                return int(QDialog::Rejected);
            ++shown;
            title = p->Title;
            lines = p->TextBlock[0];
            for (int c = 0; c < p->FirstGrid->colCount(); ++c) {
                head << p->FirstGrid->cell(c, 0);
                first << p->FirstGrid->cell(c, 1);
            }
            return int(QDialog::Rejected);
        });
        // The preview may find the page narrower than the table and say so:
        // that notice is answered and not part of this test.
        script.ok();
        form->item(QStringLiteral("NPrintPreview"))->trigger();
        const QStringList said = script.texts();
        if (!parts) {
            QCOMPARE(shown, 0);
            QCOMPARE(said, QStringList{"Няма съставени нито основна дажба, нито концентрат."});
        } else {
            QCOMPARE(shown, 1);
            QVERIFY2(said.isEmpty() || (said.size() == 1 && said[0].startsWith(QStringLiteral(
                                                                "В някоя таблица има колони"))),
                     qPrintable(said.join(QLatin1Char('|'))));
            QCOMPARE(title, QStringLiteral("ОСНОВНА ДАЖБА и КОНЦЕНТРАТ"));
            QCOMPARE(lines, (QStringList{QString(),
                                         QStringLiteral("Основна дажба ZIMNA DAZHBA количество: ") +
                                             RealToText(0, 1, false, 8.5) + QStringLiteral(" kg"),
                                         QString(),
                                         QStringLiteral("Концентрат ZIMNA DAZHBA количество: ") +
                                             RealToText(0, 1, false, 9.5) + QStringLiteral(" kg"),
                                         QString()}));
            QCOMPARE(head, (QStringList{"Суровина", "Кол.[kg]", "Осн.дажба [kg]", "Конц.[kg]",
                                        "В 1 kg конц.", "% в конц.", "Ост.[kg]"}));
            QCOMPARE(
                first.mid(1),
                (QStringList{RealToText(0, 1, false, 9.0), RealToText(0, 1, false, 4.5),
                             RealToText(0, 1, false, 4.5), RealToText(0, 1, false, 0.5),
                             RealToText(0, 3, false, 50.0) + " %", RealToText(0, 1, false, 0.0)}));
        }
        // Closed without the save question (an answer may be left over).
        s.split->SplitChanged = false;
        form->reject();
        QVERIFY(!form->isVisible());
    }
};

QTEST_MAIN(TestSplitWindow)
#include "test_splitwindow.moc"
