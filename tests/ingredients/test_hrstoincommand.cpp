// The nutritive-value editor of one ingredient opened as the user opens it:
// "Хранителна стойност" on an ingredient of the main window's tree, the main
// window hidden while the editor runs in its own modal loop, the program's
// event loop running beneath. A refused value, the update panel of the
// dependents and its shortcuts.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/ModalForm.h"
#include "common/RationWindowSteps.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "ingredients/Hrstoin.h"
#include "platform/db/Session.h"
#include "platform/ui/DBNavigator.h"
#include "ration/MainDjb.h"

namespace {

template <class W> W *child(QObject *w, const char *name)
{
    W *c = w->findChild<W *>(QLatin1String(name));
    if (!c)
        qFatal("no %s", name);
    return c;
}

QVariant stored(qint32 srvn, qint32 pkzt)
{
    db::Statement q(DM->database().get(), QStringLiteral("SELECT HRST_STOIN FROM DHrSt WHERE "
                                                         "HRST_SRVN = ? AND HRST_PKZT = ?"));
    q.bindAll({srvn, pkzt});
    return q.step() ? q.value(0) : QVariant();
}

// "Фуражи" > "Ечемик" with moisture 12, dry matter 88, protein 10 and
// nitrogen 1.6 (a term N = 0.16 × СП in the catalogue).
struct BarleyCatalogue {
    MainWindowFixture f;
    std::unique_ptr<TDAJBIFORM> w;
    BarleyCatalogue()
    {
        LocaleDecimalSeparator = QLatin1Char('.');
        f.addSrvn(1, 0, QStringLiteral("Фуражи"), false, 1);
        f.addSrvn(2, 1, QStringLiteral("Ечемик"), true, 1, 0, 4);
        f.exec(QStringLiteral("INSERT INTO DPkzt (\"PKZT_CODE ID\", PKZT_ORDER, PKZT_NAME, "
                              "PKZT_OZN, PKZT_DIM, PKZT_PREC) VALUES "
                              "(1, 1, 'ВЛАГА', 'ВЛ', 1, 1), (2, 2, 'СУХО ВЕЩЕСТВО', 'СВ', 1, 1), "
                              "(3, 3, 'СУРОВ ПРОТЕИН', 'СП', 1, 2), (4, 4, 'АЗОТ', 'N', 1, 3)"));
        f.exec(QStringLiteral("INSERT INTO DHrSt (HRST_SRVN, HRST_PKZT, HRST_ORDER, HRST_STOIN, "
                              "HRST_DIM, HRST_PREC) VALUES (2, 1, 1, 12, 1, 1), "
                              "(2, 2, 2, 88, 1, 1), (2, 3, 3, 10, 1, 2), (2, 4, 4, 1.6, 1, 3)"));
        f.exec(QStringLiteral("INSERT INTO DPDPND (PDPND_DCODE, PDPND_OCODE, PDPND_ORDER, "
                              "PDPND_DDIM, PDPND_ODIM, PDPND_KOEF) VALUES (4, 3, 1, 1, 1, 0.16)"));
        w.reset(f.openWindow());
    }
    // Runs the editor of "Ечемик" through the tree's command, with case
    // inside its modal loop; false when the editor did not open.
    bool run(const std::function<void(THrStoinForm *)> &inside)
    {
        if (!ShowActive(w.get()))
            return false;
        w->SrvnTree->setCurrentItem(FindTreeNode(w->SrvnTree, QStringLiteral("Ечемик")));
        return RunInModalForm<THrStoinForm>([this] { w->item(QStringLiteral("NHrSt"))->trigger(); },
                                            inside);
    }
};

QTableView *valueGrid(THrStoinForm *form)
{
    return child<QTableView>(form, "PkztDBGrid");
}

QModelIndex valueCell(THrStoinForm *form, qint32 code)
{
    return valueGrid(form)->model()->index(form->Model().RowOf(code), THrStGridModel::ColValue);
}

QLineEdit *openEditor(THrStoinForm *form)
{
    for (auto *line : valueGrid(form)->viewport()->findChildren<QLineEdit *>())
        if (line->isVisible())
            return line;
    return nullptr;
}

// Clicks the value cell of an indicator and types into it as a user does.
void typeInto(THrStoinForm *form, qint32 code, const QString &text)
{
    QTableView *grid = valueGrid(form);
    const QModelIndex i = valueCell(form, code);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(i).center());
    // The first key opens the cell's editor, which takes the rest.
    QTest::keyClicks(grid->viewport(), text.left(1));
    QTRY_VERIFY(openEditor(form));
    QTest::keyClicks(openEditor(form), text.mid(1));
}

// Runs body in the application's own event loop, as the program runs: only
// there does the closing of a window end the application when no other
// primary window is shown. True when nothing asked the application to end.
bool InProgramLoop(const std::function<void()> &body)
{
    bool ending = false;
    const auto c = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp,
                                    [&ending] { ending = true; });
    QTimer::singleShot(0, qApp, [&body] {
        body();
        QCoreApplication::exit(0);
    });
    QApplication::exec();
    QObject::disconnect(c);
    return !ending;
}

} // namespace

class TestHrStoinCommand : public QObject {
    Q_OBJECT

private slots:
    // A value that does not read, moved off with Down: one message, the text
    // stays in its cell's editor for correction, nothing is stored, and the
    // program goes on (the main window is hidden while the editor runs).
    void refusedValueKeepsTheProgram_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("letters") << QStringLiteral("abc");
        QTest::newRow("too large") << QStringLiteral("1e308");
    }
    void refusedValueKeepsTheProgram()
    {
        QFETCH(QString, typed);
        BarleyCatalogue c;
        DialogScript script;
        script.realBoxes();
        QStringList messages;
        QString kept;
        bool shownAfter = false;
        bool ran = false;
        const bool running = InProgramLoop([&] {
            ran = c.run([&](THrStoinForm *form) {
                typeInto(form, 3, typed);
                script.ok();
                QTest::keyClick(openEditor(form), Qt::Key_Down);
                // The message has been shown and answered.
                QTRY_COMPARE(Dialogs::pendingAnswers(), 0);
                QTRY_VERIFY(QApplication::activeModalWidget() == form);
                // Without a window manager the focus is given back by hand;
                // the editor is there again, with the text.
                ShowActive(form);
                QTRY_VERIFY(openEditor(form));
                kept = openEditor(form)->text();
                messages = script.texts();
                shownAfter = form->isVisible();
                QTest::keyClick(openEditor(form), Qt::Key_Escape);
                QTRY_VERIFY(!openEditor(form));
            });
        });
        QVERIFY(running);
        QVERIFY(ran);
        QVERIFY(shownAfter);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(kept, typed);
        QCOMPARE(stored(2, 3).toDouble(), 10.0);
    }

    // A value with dependents opens the update panel wide enough for every
    // column ("ОТ БД", "ИЗЧИСЛЕНА", "АКТУАЛНА" whole, as wide as their titles)
    // within 90 % of the window; Ctrl+B and Ctrl+I in its grid take the
    // stored and the calculated value into the actual one.
    void updatePanelShowsItsColumns()
    {
        BarleyCatalogue c;
        DialogScript script;
        QList<int> cut;
        int panel = 0, window = 0;
        QStringList actual, expected;
        QVERIFY(c.run([&](THrStoinForm *form) {
            child<QAction>(form, "NAll")->trigger();
            typeInto(form, 3, QStringLiteral("12"));
            QTest::keyClick(openEditor(form), Qt::Key_Return);
            auto *updatePanel = child<QWidget>(form, "UpdatePanel");
            QTRY_VERIFY(updatePanel->isVisible());
            auto *grid = child<QTableWidget>(form, "UpdateGrid");
            QTRY_VERIFY(grid->viewport()->width() > 0);
            const QFontMetrics titles(grid->horizontalHeader()->font());
            for (int col = 0; col < grid->columnCount(); ++col) {
                const int right = grid->columnViewportPosition(col) + grid->columnWidth(col);
                const int title =
                    titles.horizontalAdvance(grid->horizontalHeaderItem(col)->text());
                if (right > grid->viewport()->width() || grid->columnWidth(col) < title)
                    cut << col;
            }
            panel = updatePanel->width();
            window = form->width();
            // The dependent's row: its stored value, then its calculated one.
            grid->setFocus();
            grid->setCurrentCell(1, 4);
            expected << grid->item(1, 2)->text() << grid->item(1, 3)->text();
            QTest::keyClick(grid, Qt::Key_B, Qt::ControlModifier);
            actual << grid->item(1, 4)->text();
            QTest::keyClick(grid, Qt::Key_I, Qt::ControlModifier);
            actual << grid->item(1, 4)->text();
            child<QPushButton>(form, "UpdateSave")->click();
            QTRY_VERIFY(!updatePanel->isVisible());
            script.yes();
            child<QAction>(form, "NExit")->trigger();
        }));
        QCOMPARE(cut, QList<int>());
        QVERIFY2(panel <= qRound(0.9 * window) + 1, qPrintable(QString::number(panel)));
        QCOMPARE(expected, (QStringList{QStringLiteral("1.6"), QStringLiteral("1.920")}));
        QCOMPARE(actual, expected);
        QCOMPARE(stored(2, 3).toDouble(), 12.0);
        QCOMPARE(stored(2, 4).toDouble(), 1.92);
    }

    // While a value is typed the menu bar's "Настройки на печата" is locked
    // with "Печат" and "Изход", not only its items; Enter opens them again.
    void printSetupLockedWhileTyping()
    {
        BarleyCatalogue c;
        DialogScript script;
        bool locked = false, printLocked = false, open = false;
        QVERIFY(c.run([&](THrStoinForm *form) {
            auto *setup = child<QMenu>(form, "NPrintSetup");
            QVERIFY(setup->menuAction()->isEnabled());
            typeInto(form, 3, QStringLiteral("11"));
            printLocked = !child<QAction>(form, "NPrint")->isEnabled();
            locked = !setup->menuAction()->isEnabled();
            QTest::keyClick(openEditor(form), Qt::Key_Return);
            QTRY_VERIFY(child<QAction>(form, "NPrint")->isEnabled());
            open = setup->menuAction()->isEnabled();
            script.no();
            child<QAction>(form, "NExit")->trigger();
        }));
        QVERIFY(printLocked);
        QVERIFY(locked);
        QVERIFY(open);
    }

    // The dependency editor of a value: the candidates' names whole in their
    // column, Ctrl+F in the find box finds a candidate, and the list's popup
    // item "Определящ показател" adds it as a term.
    void candidateList()
    {
        BarleyCatalogue c;
        DialogScript script;
        QStringList cut;
        QString found;
        int terms = -1;
        QVERIFY(c.run([&](THrStoinForm *form) {
            QTableView *grid = valueGrid(form);
            const QModelIndex n = valueCell(form, 4);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(n.siblingAtColumn(1)).center());
            child<QAction>(form, "NAddDpnd")->trigger();
            QTRY_VERIFY(child<QWidget>(form, "DpndPanel")->isVisible());
            auto *list = child<QTableWidget>(form, "PListDBGrid");
            QVERIFY(list->rowCount() > 0);
            for (int r = 0; r < list->rowCount(); ++r) {
                const QString name = list->item(r, 1)->text();
                if (list->columnWidth(1) < list->fontMetrics().horizontalAdvance(name))
                    cut << name + QStringLiteral(" %1 < %2").arg(list->columnWidth(1)).arg(list->fontMetrics().horizontalAdvance(name));
            }
            auto *box = child<QComboBox>(form, "COFind");
            box->setFocus();
            box->setEditText(QStringLiteral("ПРОТ"));
            QTest::keyClick(box->lineEdit(), Qt::Key_F, Qt::ControlModifier);
            found = list->currentRow() >= 0 ? list->item(list->currentRow(), 1)->text() : QString();
            child<QAction>(form, "NOpr")->trigger();
            terms = child<QTableWidget>(form, "DpndDBGrid")->rowCount();
            child<QPushButton>(form, "BCancel")->click();
            script.no();
            child<QAction>(form, "NExit")->trigger();
        }));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
        QCOMPARE(found, QStringLiteral("СУРОВ ПРОТЕИН"));
        QCOMPARE(terms, 1);
    }

    // A value typed into its cell and not confirmed yet is taken before any
    // control of the editor acts, however the control is set off (clicked by
    // the user, or triggered by the program): the value is in its row
    // afterwards, or still in its editor when the control did nothing; a
    // value that does not read is told once and stays in its editor; nothing
    // typed goes without a word.
    void everyControlTakesTheTypedValue_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");
        // The navigator's buttons; the commands of the menus and of the
        // grid's popups, enabled or locked while a value is typed; the
        // find button and the update panel's save.
        const char *controls[] = {
            "button First",  "button Prior",     "button Next",  "button Last",   "button Post",
            "action NAll",   "action NDel",      "action NCut",  "action NMulti", "action NPlus",
            "action NMinus", "action NAddDpnd",  "action NSave", "action NPrint", "action NExit",
            "button BSFind", "button UpdateSave"};
        for (const char *control : controls)
            for (const char *how : {"clicked", "triggered by code"})
                for (const char *typed : {"1.7", "abc"}) {
                    if (QByteArray(control).startsWith("action") && how == QByteArray("clicked"))
                        continue; // a menu's click is the watch's, shown in the grid tests
                    QTest::addRow("%s, %s, %s", control, how, typed)
                        << QString::fromLatin1(control) << QString::fromLatin1(how)
                        << QString::fromLatin1(typed);
                }
    }
    void everyControlTakesTheTypedValue()
    {
        QFETCH(QString, control);
        QFETCH(QString, how);
        QFETCH(QString, typed);
        const bool refused = typed == u"abc";
        BarleyCatalogue c;
        DialogScript script;
        script.realBoxes();
        // Every message is answered as a user who keeps what is stored would:
        // OK, and no to the save question when the editor is left.
        Dialogs::setAnswerer([](Dialogs::Kind kind, const QString &) {
            return kind == Dialogs::Kind::Confirmation || kind == Dialogs::Kind::YesNoCancel
                       ? Dialogs::Answer::No
                       : Dialogs::Answer::Ok;
        });
        const QByteArray name = control.section(u' ', 1).toLatin1();
        QStringList messages;
        QString after, editorText = QStringLiteral("<none>");
        bool stays = false;
        QVERIFY(c.run([&](THrStoinForm *form) {
            // A window the command opens is left at once.
            Modal::ScopedHandler nested([](QDialog *) { return int(QDialog::Rejected); });
            typeInto(form, 4, typed);
            script.texts();
            if (control.startsWith(u"button")) {
                auto *b = child<QAbstractButton>(form, name.constData());
                if (how == u"clicked" && b->isVisible())
                    QTest::mouseClick(b, Qt::LeftButton);
                else
                    b->click();
            } else {
                child<QAction>(form, name.constData())->trigger();
            }
            messages = script.texts();
            if (!form->isVisible())
                return;
            stays = true;
            QTRY_VERIFY(openEditor(form) || !form->ValueEditOpen());
            if (QLineEdit *e = openEditor(form))
                editorText = e->text();
            after = valueCell(form, 4).data().toString();
            if (QLineEdit *e = openEditor(form))
                QTest::keyClick(e, Qt::Key_Escape);
            QTRY_VERIFY(!form->ValueEditOpen());
            // A move, a marking or the term editor the command started is
            // left, and the editor with it, without saving.
            form->CancelMove();
            if (form->DpndPanel->isVisible())
                form->BCancelClick();
            form->Model().SavedChanges = false;
            child<QAction>(form, "NExit")->trigger();
        }));
        const QString where = QStringLiteral("value ") + after + QStringLiteral(", editor ") +
                              editorText + QStringLiteral(", messages ") + messages.join(u'|');
        QVERIFY2(stays, qPrintable(where));
        if (refused) {
            QVERIFY2(messages.size() <= 1, qPrintable(where));
            QVERIFY2(editorText == typed, qPrintable(where));
        } else {
            QVERIFY2(messages.isEmpty(), qPrintable(where));
            QVERIFY2(editorText == typed || after == typed, qPrintable(where));
        }
        QCOMPARE(stored(2, 4).toDouble(), 1.6);
    }
    // A coefficient typed into the term editor's grid (a table of Qt's own)
    // is taken before a command of the editor acts, also one set off by the
    // program, as in the program's grids: "Запис" saves the typed
    // coefficient, and a new term leaves it in its row.
    void typedCoefficientIsTakenFirst_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Запис clicked by the program") << QStringLiteral("BSave");
        QTest::newRow("Свободен член triggered") << QStringLiteral("NFreeTerm");
    }
    void typedCoefficientIsTakenFirst()
    {
        QFETCH(QString, command);
        BarleyCatalogue c;
        DialogScript script;
        Dialogs::setAnswerer([](Dialogs::Kind, const QString &) { return Dialogs::Answer::No; });
        std::optional<double> koef;
        QString kept;
        QVERIFY(c.run([&](THrStoinForm *form) {
            QTableView *grid = valueGrid(form);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(valueCell(form, 4).siblingAtColumn(1)).center());
            child<QAction>(form, "NAddDpnd")->trigger();
            QTRY_VERIFY(form->DpndPanel->isVisible());
            // A term of "СУРОВ ПРОТЕИН", chosen from the candidates.
            auto *box = child<QComboBox>(form, "COFind");
            box->setFocus();
            box->setEditText(QStringLiteral("ПРОТ"));
            QTest::keyClick(box->lineEdit(), Qt::Key_F, Qt::ControlModifier);
            child<QAction>(form, "NOpr")->trigger();
            QTableWidget *terms = form->DpndDBGrid;
            QCOMPARE(terms->rowCount(), 1);
            const QRect cell = terms->visualItemRect(terms->item(0, 2));
            QTest::mouseClick(terms->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(terms->viewport(), Qt::LeftButton, {}, cell.center());
            QLineEdit *editor = nullptr;
            QTRY_VERIFY((editor = terms->viewport()->findChild<QLineEdit *>()) &&
                        editor->isVisible());
            editor->selectAll();
            QTest::keyClicks(editor, QStringLiteral("0.2"));
            if (command == u"BSave") {
                form->BSave->click();
                QTRY_VERIFY(!form->DpndPanel->isVisible());
                const auto saved = form->Model().TermsOf(4);
                if (!saved.isEmpty())
                    koef = saved.first().Koef;
            } else {
                child<QAction>(form, command.toLatin1().constData())->trigger();
                if (!form->DpndEditor().Work().isEmpty())
                    koef = form->DpndEditor().Work().first().Koef;
                form->BCancelClick();
            }
            kept = script.texts().join(u'|');
            form->Model().SavedChanges = false;
            child<QAction>(form, "NExit")->trigger();
        }));
        QVERIFY2(koef.has_value(), qPrintable(kept));
        QCOMPARE(*koef, 0.2);
    }
};

QTEST_MAIN(TestHrStoinCommand)
#include "test_hrstoincommand.moc"
