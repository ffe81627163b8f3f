// The ration's ingredient grid on the real window: its popup with the items'
// enabling (also while a row is being moved), the double clicks, the edit of
// a dry-matter formula, the popup items that reach the norms, the catalogue
// and the prices, the desired total of a concentrate, the moving row's
// colour and the note panel.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "common/SqlRows.h"
#include "core/DMu.h"
#include "ingredients/InfoForm.h"
#include "ingredients/NewDate.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationDpnd.h"
#include "ration/RationMatrix.h"
#include "ration/RationSession.h"
#include "ration/RationSrvnGrid.h"
#include "ration/RcpChois.h"

#include <QDateEdit>

class TestSrvnGridWindow : public QObject {
    Q_OBJECT
    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

    QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
    {
        return FindTreeNode(tree, text);
    }
    void put(const char *name)
    {
        w->SrvnTree->setCurrentItem(node(w->SrvnTree, QString::fromUtf8(name)));
        w->item(QStringLiteral("NInDjb"))->trigger();
    }
    db::Table &srvn() { return w->Session->RcSrvnTable; }
    DBGrid *grid() { return w->findChild<DBGrid *>(QStringLiteral("RcSrvnDBGrid")); }
    QModelIndex cell(const char *field)
    {
        return grid()->model()->index(srvn().currentIndex(),
                                      grid()->columnIndex(QString::fromLatin1(field)));
    }
    // The user enters a cell and double clicks it.
    void dblClick(const char *field)
    {
        const QModelIndex i = cell(field);
        grid()->setCurrentIndex(i);
        Q_EMIT grid()->doubleClicked(i);
    }
    bool typeCell(const char *field, const QString &text)
    {
        dblClick(field);
        return grid()->model()->setData(cell(field), text, Qt::EditRole);
    }
    void at(qint32 code) { QVERIFY(srvn().locate(QStringLiteral("RCSRVN_CODE"), code)); }
    QVariant value(const char *field) { return srvn().field(QString::fromLatin1(field)).value(); }
    void setValue(const char *field, const QVariant &v)
    {
        srvn().edit();
        srvn().field(QString::fromLatin1(field)).setValue(v);
        srvn().post();
    }
    // The popup's items in order, a separator as "-", with "+" or "-" for
    // the enabled state after its popup handler ran.
    QStringList popup()
    {
        w->RcSrvnMenuPopup();
        QStringList r;
        for (QAction *a : w->RcSrvnMenu->actions())
            r << (a->isSeparator() ? QStringLiteral("-")
                                   : (a->isEnabled() ? QStringLiteral("+") : QStringLiteral("")) +
                                         a->objectName());
        return r;
    }
    // "code:order" of every row in the table's order.
    QStringList orders()
    {
        QStringList r;
        for (srvn().first(); !srvn().eof(); srvn().next())
            r << value("RCSRVN_CODE").toString() + QLatin1Char(':') +
                     value("RCSRVN_ORDER").toString();
        return r;
    }
    QStringList sql(const QString &q) { return queryRows(*DM->database(), q); }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        AddCowsAndFeeds(*f);
        f->addSrvn(5, 1, QStringLiteral("Царевица"), true, 4, 0, 4);
        f->addSrvn(6, 1, QStringLiteral("Ечемик"), true, 5, 0, 4);
        f->addSrvn(7, 1, QStringLiteral("Сено"), true, 6, 0, 3);
        f->exec(QStringLiteral("UPDATE DSrvn SET SRVN_PREC = -1, SRVN_KPREC = 1"));
        AddIndicators(*f, 1, 2);
        f->exec(QStringLiteral("INSERT INTO DHrSt (HRST_SRVN, HRST_PKZT, HRST_STOIN, HRST_DIM, "
                               "HRST_ORDER) VALUES (5, 2, 80, 1, 1), (6, 2, 85, 1, 1), "
                               "(5, 3, 10, 1, 2)"));
        // Hay's norm in the category: at most 20 kg.
        f->exec(QStringLiteral("INSERT INTO DNSrAll (NSRALL_ACODE, NSRALL_SCODE, NSRALL_ORDER, "
                               "NSRALL_MAX) VALUES (2, 7, 1, 20)"));
        w = OpenOnCows(*f);
    }
    void cleanup() { CloseWindow(w, f); }

    // The popup's items in order with their separators; while a row is
    // being moved only the paste is offered, and Esc ends the move.
    void popupItemsAndMove()
    {
        DialogScript script;
        OpenNewFullRation(w);
        put("Царевица");
        put("Сено");
        QCOMPARE(grid()->contextMenuPolicy(), Qt::CustomContextMenu);
        const QStringList idle{
            "+FSPMenu",    "-",        "+DSPMenu",  "-",         "+CPMenu",   "+OPMenu",
            "+NOneHrStDB", "-",        "+NSFrmMin", "+NSFMax",   "-",         "+NOneSrvnActual",
            "-",           "+DopMenu", "-",         "+RSrvnCut", "RSrvnPaste"};
        QCOMPARE(popup(), idle);
        QStringList captions;
        for (QAction *a : w->RcSrvnMenu->actions())
            if (!a->isSeparator())
                captions << a->text() + QLatin1Char('|') + a->shortcut().toString();
        QCOMPARE(
            captions,
            (QStringList{"Фиксирано кол. [kg]|Ctrl+W", "Изтриване|Ctrl+Del", "Цена от дата ...|",
                         "Ограничения от БД|", "Хранителна стойност от базата данни|",
                         "Редакция формула минимум|", "Редакция формула максимум|",
                         "Актуализиране на ограниченията в нормата|", "Допълнителна информация|",
                         "Преместване (Cut)|Ctrl+R", "Поставяне (Paste)|Ctrl+Q"}));
        // a row in edit: no command that changes the row or the rows
        at(5);
        QVERIFY(typeCell("RCSRVN_KOLICH", QStringLiteral("3")));
        QCOMPARE(w->pending(), TDAJBIFORM::Pending::Locked);
        QCOMPARE(grid()->contextMenuPolicy(), Qt::NoContextMenu);
        QCOMPARE(popup().filter(QRegularExpression(QStringLiteral("^\\+"))),
                 (QStringList{"+NOneHrStDB", "+NSFrmMin", "+NSFMax", "+DopMenu"}));
        srvn().post();
        QCOMPARE(w->pending(), TDAJBIFORM::Pending::None);
        QCOMPARE(grid()->contextMenuPolicy(), Qt::CustomContextMenu);

        const QStringList before = orders();
        at(7);
        popup();
        w->item(QStringLiteral("RSrvnCut"))->trigger();
        QCOMPARE(w->SrvnCutCode, 7);
        QCOMPARE(popup().filter(QRegularExpression(QStringLiteral("^\\+"))),
                 QStringList{"+RSrvnPaste"});
        // the moved row is drawn fuchsia and bold, the others as they are
        DBGridCellStyle moving, other;
        grid()->onDrawCell(srvn().currentIndex(), 1, moving);
        grid()->onDrawCell(srvn().currentIndex() == 0 ? 1 : 0, 1, other);
        QCOMPARE(moving.foreground, QColor(Qt::magenta));
        QVERIFY(moving.font.bold());
        QVERIFY(!other.foreground.isValid());
        // double clicks do nothing while the move waits
        dblClick("RCSRVN_CalcFIXED");
        QCOMPARE(value("RCSRVN_FIXED").toInt(), 0);
        QTest::keyClick(grid(), Qt::Key_Escape);
        QCOMPARE(w->SrvnCutCode, -1);
        QCOMPARE(w->pending(), TDAJBIFORM::Pending::None);
        QCOMPARE(orders(), before);
        QCOMPARE(popup(), idle);
        QCOMPARE(script.texts(), QStringList());
    }

    // The quantity is drawn bold, also within its limits; out of them red
    // (a balanced limit) or blue as well; with a dry-matter formula that has
    // no value it is green, in the column's own bold.
    void quantityDrawnBold_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<bool>("balanced");
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QColor>("colour"); // invalid: the grid's own
        QTest::newRow("within") << "10" << true << "" << QColor();
        QTest::newRow("at the minimum") << "5" << true << "" << QColor();
        QTest::newRow("below, balanced") << "3" << true << "" << QColor(Qt::red);
        QTest::newRow("below, not balanced") << "3" << false << "" << QColor(Qt::blue);
        QTest::newRow("formula without value") << "10" << true << "2*ЖМ" << QColor(Qt::darkGreen);
    }
    void quantityDrawnBold()
    {
        QFETCH(QString, quantity);
        QFETCH(bool, balanced);
        QFETCH(QString, formula);
        QFETCH(QColor, colour);
        DialogScript script;
        OpenNewFullRation(w);
        put("Царевица");
        put("Ечемик");
        at(5);
        QVERIFY(typeCell("RCSRVN_KOLICH", quantity));
        srvn().post();
        setValue("RCSRVN_MIN", 5.0);
        setValue("RCSRVN_BALMIN", balanced);
        if (!formula.isEmpty())
            setValue("RCSRVN_FMIN", formula);
        // Drawn with the focus elsewhere, on another row.
        at(6);
        const int row = srvn().currentIndex() == 0 ? 1 : 0;
        const QStyleOptionViewItem o =
            grid()->cellOption(row, grid()->columnIndex(QStringLiteral("RCSRVN_KOLICH")));
        QVERIFY(o.font.bold());
        QCOMPARE(o.palette.color(QPalette::Text),
                 colour.isValid() ? colour : grid()->palette().color(QPalette::Text));
        QCOMPARE(script.texts(), QStringList());
    }

    // "*" toggles the fixed mark; "БMin" toggles the balancing mark only
    // where there is a minimum; the name finds the ingredient in the tree;
    // editing follows the column, also after a drag from the tree.
    void doubleClicks()
    {
        DialogScript script;
        OpenNewFullRation(w);
        put("Царевица");
        put("Сено");
        at(5);
        w->Session->DjbChanged = false;
        dblClick("RCSRVN_CalcFIXED");
        QCOMPARE(value("RCSRVN_FIXED").toInt(), 1);
        QCOMPARE(value("RCSRVN_CalcFIXED").toString(), QStringLiteral("*"));
        QVERIFY(w->Session->DjbChanged);
        w->item(QStringLiteral("FSPMenu"))->trigger(); // on the current cell
        QCOMPARE(value("RCSRVN_FIXED").toInt(), 0);
        // a formula edit that was never typed ends when its column is left:
        // the next post marks nothing balanced
        setValue("RCSRVN_BALMIN", false);
        dblClick("RCSRVN_FMIN");
        QVERIFY(w->SrvnFormula->lower());
        dblClick("RCSRVN_CalcFIXED");
        QVERIFY(!w->SrvnFormula->pending());
        QVERIFY(!value("RCSRVN_BALMIN").toBool());
        w->item(QStringLiteral("FSPMenu"))->trigger();

        const bool balMin = value("RCSRVN_BALMIN").toBool();
        w->Session->DjbChanged = false;
        dblClick("RCSRVN_CalcBMIN");
        QCOMPARE(value("RCSRVN_BALMIN").toBool(), balMin);
        QVERIFY(!w->Session->DjbChanged);
        // Сено has its maximum from the norm
        at(7);
        QCOMPARE(value("RCSRVN_MAX").toDouble(), 20.0);
        const bool balMax = value("RCSRVN_BALMAX").toBool();
        dblClick("RCSRVN_CalcBMAX");
        QCOMPARE(value("RCSRVN_BALMAX").toBool(), !balMax);

        w->SrvnTree->setCurrentItem(w->SrvnTree->topLevelItem(0));
        dblClick("RCSRVN_CalcNAME");
        QCOMPARE(w->SrvnTree->currentItem()->text(0), QStringLiteral("Сено"));
        // a click on a typed cell only switches editing on
        at(5);
        grid()->setCurrentIndex(cell("RCSRVN_CalcPROKOL"));
        QVERIFY(grid()->isReadOnly());
        dblClick("RCSRVN_CENA");
        QVERIFY(!grid()->isReadOnly());
        // after a scroll editing is off until F2 (or a double click)
        at(7);
        QVERIFY(grid()->isReadOnly());
        QTest::keyClick(grid(), Qt::Key_F2);
        QVERIFY(!grid()->isReadOnly());
        QVERIFY(grid()->isCellEditing());
        grid()->cancelEdit();
        // a drag from the ingredient tree leaves the editing to the column
        for (const char *field : {"RCSRVN_CalcPROKOL", "RCSRVN_CENA"}) {
            grid()->setCurrentIndex(cell(field));
            Q_EMIT w->SrvnTree->dragStarted(w->SrvnTree->currentItem());
            QVERIFY(grid()->isReadOnly());
            Q_EMIT w->SrvnTree->dragEnded();
            QCOMPARE(grid()->isReadOnly(), QByteArray(field) != "RCSRVN_CENA");
        }
        QCOMPARE(script.texts(), QStringList());
    }

    // A dry-matter formula: a syntax error is refused with its text (silently
    // when the post comes from entering another column) and its column gets
    // the focus back; a good one is evaluated and marks the minimum balanced.
    void formulaEdit()
    {
        DialogScript script;
        OpenNewFullRation(w);
        put("Царевица");
        at(5);
        QVERIFY(typeCell("RCSRVN_KOLICH", QStringLiteral("10")));
        srvn().post();
        setValue("RCSRVN_BALMIN", false);
        const int fmin = grid()->columnIndex(QStringLiteral("RCSRVN_FMIN"));
        QVERIFY(typeCell("RCSRVN_FMIN", QStringLiteral("12/")));
        QCOMPARE(w->pending(), TDAJBIFORM::Pending::Locked);
        grid()->setCurrentIndex(cell("RCSRVN_KOLICH"));
        QCOMPARE(script.texts(), QStringList());
        QCOMPARE(grid()->currentIndex().column(), fmin);
        QVERIFY(srvn().state() == db::Table::State::Edit);
        script.ok();
        QVERIFY_THROWS_EXCEPTION(db::Abort, srvn().post());
        const QString syntax = FormulaError(QStringLiteral("12/"));
        QVERIFY(!syntax.isEmpty());
        QCOMPARE(script.texts(), QStringList{syntax});
        QCOMPARE(grid()->currentIndex().column(), fmin);

        QVERIFY(
            grid()->model()->setData(cell("RCSRVN_FMIN"), QStringLiteral("12/2"), Qt::EditRole));
        srvn().post();
        QCOMPARE(value("RCSRVN_MINSU").toDouble(), 6.0);
        QVERIFY(value("RCSRVN_BALMIN").toBool());
        QCOMPARE(w->pending(), TDAJBIFORM::Pending::None);
        QVERIFY(!w->SrvnFormula->pending());
        QVERIFY(grid()->isReadOnly());
        // with a formula the dry-matter minimum is not typed, the formula is
        QVERIFY(!SrvnCellEditable(srvn(), QStringLiteral("RCSRVN_MINSU"), false));
        QVERIFY(SrvnCellEditable(srvn(), QStringLiteral("RCSRVN_MAXSU"), false));
        // the popup item starts the same edit on the formula's column
        w->item(QStringLiteral("NSFMax"))->trigger();
        QCOMPARE(grid()->currentIndex().column(),
                 grid()->columnIndex(QStringLiteral("RCSRVN_FMAX")));
        QVERIFY(w->SrvnFormula->upper());
        QCOMPARE(w->SrvnFormula->FMaxOldText, QString());
        QCOMPARE(script.texts(), QStringList());
    }

    // The popup items that reach the norms, the catalogue and the prices.
    void normCatalogueAndPriceItems()
    {
        DialogScript script;
        OpenNewFullRation(w);
        put("Царевица");
        put("Сено");
        at(7);
        // "Ограничения от БД": the maximum from the norm again
        setValue("RCSRVN_MAX", 30.0);
        w->item(QStringLiteral("OPMenu"))->trigger();
        at(7);
        QCOMPARE(value("RCSRVN_MAX").toDouble(), 20.0);
        // "Актуализиране на ограниченията в нормата": the ration's maximum
        // into the norm, after the question
        setValue("RCSRVN_MAX", 25.0);
        script.yes();
        w->item(QStringLiteral("NOneSrvnActual"))->trigger();
        const QStringList asked = script.texts();
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().contains(QStringLiteral("за суровината СЕНО")));
        QCOMPARE(sql(QStringLiteral("SELECT NSRALL_MAX FROM DNSrAll WHERE NSRALL_SCODE = 7")),
                 QStringList{"25"});

        // "Хранителна стойност от базата данни": the catalogue's values again
        at(5);
        RationMatrix &m = *w->Session->matrix();
        const int spCol = m.colOf(3);
        const double before = m.value(spCol, m.rowOf(5));
        QVERIFY(before > 0);
        f->exec(QStringLiteral("UPDATE DHrSt SET HRST_STOIN = 20 WHERE HRST_PKZT = 3"));
        w->item(QStringLiteral("NOneHrStDB"))->trigger();
        QCOMPARE(m.value(spCol, m.rowOf(5)), 2 * before);

        // "Цена от дата ...": the price valid at the chosen day
        f->exec(QStringLiteral("INSERT INTO DCENI (CENI_SCODE, CENI_DATE, CENI_CENA) VALUES "
                               "(5, '2024-01-02', 310.5), (5, '2024-03-01', 400)"));
        {
            Modal::ScopedHandler handler([](QDialog *d) {
                auto *form = qobject_cast<TNewDateForm *>(d);
                if (!form)
                    return int(QDialog::Rejected);
                form->CnrDate->setDate(QDate(2024, 2, 1));
                return int(QDialog::Accepted);
            });
            at(5);
            w->item(QStringLiteral("CPMenu"))->trigger();
        }
        at(5);
        QCOMPARE(value("RCSRVN_CENA").toDouble(), 310.5);

        // "Допълнителна информация" shows the current ingredient
        QString shown;
        {
            Modal::ScopedHandler handler([&](QDialog *d) {
                if (auto *form = qobject_cast<TInfoForm *>(d))
                    shown = form->LName->text();
                return int(QDialog::Rejected);
            });
            w->item(QStringLiteral("DopMenu"))->trigger();
        }
        QVERIFY(shown.contains(QStringLiteral("Царевица")));
        QCOMPARE(script.texts(), QStringList());
    }

    // A concentrate with "Желано количество" 100: raising a quantity past the
    // desired total is refused, lowering one never is.
    void concentrateDesiredTotal()
    {
        DialogScript script;
        {
            Modal::ScopedHandler handler([](QDialog *d) {
                if (auto *chooser = qobject_cast<TRcChoiseForm *>(d)) {
                    chooser->BNew->click();
                    return chooser->result();
                }
                return int(QDialog::Rejected);
            });
            script.ok(); // the advice on a new concentrate's own norms
            w->item(QStringLiteral("NKncDajba"))->trigger();
        }
        QCOMPARE(w->Session->DjbKind, quint8(RationSession::Concentrate));
        put("Царевица");
        put("Ечемик");
        at(5);
        QVERIFY(typeCell("RCSRVN_KOLICH", QStringLiteral("60")));
        srvn().post();
        at(6);
        QVERIFY(typeCell("RCSRVN_KOLICH", QStringLiteral("30")));
        srvn().post();
        w->CFullkol->setVisible(true);
        w->CFullkol->setChecked(true);
        w->EFullKol->setText(QStringLiteral("100"));
        const QString over = QStringLiteral("Превишаване на зададеното количество.");
        at(5);
        QVERIFY(typeCell("RCSRVN_KOLICH", QStringLiteral("75")));
        script.ok();
        QVERIFY_THROWS_EXCEPTION(db::Abort, srvn().post());
        srvn().cancel();
        QCOMPARE(w->pending(), TDAJBIFORM::Pending::None);
        at(5);
        QVERIFY(typeCell("RCSRVN_KOLICH", QStringLiteral("70")));
        srvn().post(); // exactly the desired total
        QCOMPARE(w->Session->DjbTotalKol, 100.0);
        w->EFullKol->setText(QStringLiteral("50"));
        at(6);
        QVERIFY(typeCell("RCSRVN_KOLICH", QStringLiteral("20")));
        srvn().post(); // lower, though the total still exceeds 50
        QCOMPARE(w->Session->DjbTotalKol, 90.0);
        QCOMPARE(script.texts(), (QStringList{RationSession::concentrateNormsInfo(), over}));
    }

    // The note panel follows the current row.
    void notePanel()
    {
        DialogScript script;
        OpenNewFullRation(w);
        put("Царевица");
        put("Сено");
        at(7);
        setValue("RCSRVN_NOTE", QStringLiteral("до 20 кг на ден"));
        srvn().first();
        at(7);
        QVERIFY(w->ZabPanel->isVisible());
        QCOMPARE(w->DBZabMemo->toPlainText(), QStringLiteral("до 20 кг на ден"));
        at(5);
        QVERIFY(!w->ZabPanel->isVisible());
        QCOMPARE(script.texts(), QStringList());
    }
};

QTEST_MAIN(TestSrvnGridWindow)
#include "test_srvngridwindow.moc"
