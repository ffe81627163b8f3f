/*
 * Drives the catalogue forms with mouse and key events on a copy of the shipped database, then
 * reads the tables with SQL to see what was stored. Each test opens a form through a menu action
 * of the main window and gives RunInModalForm a lambda that acts while the form is open. The
 * helpers in the anonymous namespace turn a field name and a cell text into a row number and a
 * click point. DialogScript gathers the texts of messages, so a test can also demand that none
 * came up. Each test makes its own ShippedCopy and starts from the shipped values.
 */
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "common/DialogScript.h"
#include "common/GridTyping.h"
#include "common/ModalForm.h"
#include "common/SeparatorScope.h"
#include "common/ShippedCopy.h"
#include "indicators/Params.h"
#include "indicators/PkztNew.h"
#include "platform/ui/DBGrid.h"

// The catalogue forms run modal, opened from the main window's menu as the
// program opens them; a value typed into a cell is stored when one of the
// form's buttons ends its edit, without Enter first.

namespace {

// Scans from the top and returns the first row whose cell under the field shows exactly this text,
// or -1 if there is none. The comparison is case-sensitive, and callers check for row >= 0 before
// they click.
int rowOf(DBGrid *grid, const QString &field, const QString &text)
{
    const int col = grid->columnIndex(field);
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, col).data().toString() == text)
            return r;
    return -1;
}

QPoint cellCentre(DBGrid *grid, int row, const QString &field)
{
    // The scroll must come before the rectangle is taken: visualRect gives the cell's present
    // place in viewport coordinates, and for a cell out of view that is a point no click can
    // reach. The result suits events sent to grid->viewport(), and holds until the grid scrolls
    // again.
    const QModelIndex at = grid->model()->index(row, grid->columnIndex(field));
    grid->scrollTo(at);
    return grid->visualRect(at).center();
}

} // namespace

class TestModalEndings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "Параметри": the designation of a parameter typed and left for one of
    // the form's buttons. "Затвори" stores it and closes; "Мерки" stores it
    // before the units form opens over it.
    void typedDesignationIsStoredByAButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Затвори") << "BClose";
        QTest::newRow("Мерки") << "BDims";
    }
    void typedDesignationIsStoredByAButton()
    {
        QFETCH(QString, button);
        ShippedCopy data(QStringLiteral(ZELTA_SHIPPED_DATABASE));
        QVERIFY(data.ok());
        TDAJBIFORM *w = data.window();
        QVERIFY(activateWindow(*w));
        DialogScript script;
        script.realBoxes();
        const QString name = QStringLiteral("ПРОТЕИН В МЛЯКОТО");
        // Queries the table anew on each call, so the same lambda serves before the edit, under
        // the units form and at the end.
        const auto stored = [&] {
            return data
                .sql(QStringLiteral("SELECT PARAM_OZN FROM DPARAM WHERE PARAM_NAME = ?"), {name})
                .toString();
        };
        // The known start value gives the last check its meaning: PRX can stand there only because
        // this run stored it.
        QCOMPARE(stored(), QStringLiteral("ПРОТ"));
        bool unitsOpened = false;
        QString storedUnderUnits;
        const bool ran = RunInModalForm<TParamsForm>(
            [&] { w->item(QStringLiteral("NParams"))->trigger(); },
            [&](TParamsForm *form) {
                DBGrid *g = form->ParamDBGrid;
                const int row = rowOf(g, QStringLiteral("PARAM_NAME"), name);
                QVERIFY(row >= 0);
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                                  cellCentre(g, row, QStringLiteral("PARAM_OZN")));
                QLineEdit *editor = typeIntoCell(g, QStringLiteral("PRX"));
                // A failed QVERIFY in here returns from the lambda, not from the test function, so
                // the checks after RunInModalForm still run.
                QVERIFY(editor);
                QCOMPARE(editor->text(), QStringLiteral("PRX"));
                // The data column holds object names, which findChild looks up; the row titles are
                // the captions.
                auto *b = form->findChild<QPushButton *>(button);
                QVERIFY(b);
                // BDims leaves the parameters form open under the units form, so it needs a second
                // modal run nested in the first, and then BClose to end the outer form. With
                // BClose as the tested button, one click does both.
                if (button == u"BDims") {
                    const bool units =
                        RunInModalForm<TPardimForm>([&] { QTest::mouseClick(b, Qt::LeftButton); },
                                                    [&](TPardimForm *) {
                                                        unitsOpened = true;
                                                        // Read while the units form is still up. A read
                                                        // after the close could not tell whether BDims or
                                                        // BClose had stored the text.
                                                        storedUnderUnits = stored();
                                                    });
                    QVERIFY(units);
                    QVERIFY(activateWindow(*form));
                    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("BClose")),
                                      Qt::LeftButton);
                } else {
                    QTest::mouseClick(b, Qt::LeftButton);
                }
                // The form need not be hidden as soon as the click returns, so the event loop is
                // kept turning until it is or the time runs out.
                QTRY_VERIFY(!form->isVisible());
            });
        QVERIFY(ran);
        QVERIFY2(script.texts().isEmpty(), "no message");
        if (button == u"BDims") {
            QVERIFY(unitsOpened);
            QCOMPARE(storedUnderUnits, QStringLiteral("PRX"));
        }
        QCOMPARE(stored(), QStringLiteral("PRX"));
    }

    // Enter on a browsing cell of "Параметри" opens its editor; it never
    // falls through to the form's first button ("Мерки" opened its units
    // form). A second Enter stores the text typed there.
    void enterOpensTheCellEditor()
    {
        ShippedCopy data(QStringLiteral(ZELTA_SHIPPED_DATABASE));
        QVERIFY(data.ok());
        TDAJBIFORM *w = data.window();
        QVERIFY(activateWindow(*w));
        DialogScript script;
        script.realBoxes();
        const QString name = QStringLiteral("ПРОТЕИН В МЛЯКОТО");
        QStringList strays;
        QTimer watch;
        watch.setInterval(20);
        // Every 20 ms, also within the modal form's event loop, this looks at the active modal
        // widget. A dialog that is neither the parameters form nor a message box is noted by class
        // name and rejected; otherwise a form opened by a stray Enter would wait for input and
        // hold the test up. Message boxes are left to the script.
        connect(&watch, &QTimer::timeout, this, [&strays] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (d && !qobject_cast<TParamsForm *>(d) && !qobject_cast<QMessageBox *>(d)) {
                strays << QString::fromLatin1(d->metaObject()->className());
                d->reject();
            }
        });
        watch.start();
        const bool ran = RunInModalForm<TParamsForm>(
            [&] { w->item(QStringLiteral("NParams"))->trigger(); },
            [&](TParamsForm *form) {
                DBGrid *g = form->ParamDBGrid;
                const int row = rowOf(g, QStringLiteral("PARAM_NAME"), name);
                QVERIFY(row >= 0);
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                                  cellCentre(g, row, QStringLiteral("PARAM_OZN")));
                // Enter acts on the current cell, so the click must have moved the current row
                // before the key is sent.
                QTRY_COMPARE(g->currentIndex().row(), row);
                QTest::keyClick(g, Qt::Key_Return);
                QTRY_VERIFY(g->findChild<QLineEdit *>() && g->findChild<QLineEdit *>()->isVisible());
                // The grid may delete its editor once the edit ends. QPointer turns null then, and
                // the wait below accepts a null pointer as well as a hidden editor.
                QPointer<QLineEdit> editor = g->findChild<QLineEdit *>();
                // With the old text selected, the typed letters replace ПРОТ and are not added to
                // it.
                editor->selectAll();
                QTest::keyClicks(editor, QStringLiteral("PRX"));
                QTest::keyClick(editor, Qt::Key_Return);
                QTRY_VERIFY(!editor || !editor->isVisible());
                // A form closed by the second Enter would have hidden the editor too and so passed
                // the wait above; this tells the two apart.
                QVERIFY(form->isVisible());
                QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("BClose")),
                                  Qt::LeftButton);
                QTRY_VERIFY(!form->isVisible());
            });
        watch.stop();
        QVERIFY(ran);
        QVERIFY2(strays.isEmpty(), qPrintable(strays.join(u", ")));
        QVERIFY2(script.texts().isEmpty(), "no message");
        QCOMPARE(data.sql(QStringLiteral("SELECT PARAM_OZN FROM DPARAM WHERE PARAM_NAME = ?"),
                          {name})
                     .toString(),
                 QStringLiteral("PRX"));
    }

    // A designation the rules refuse, left for "Затвори": the refusal is
    // told once, the form stays open with the row in edit and the text kept.
    void refusedDesignationKeepsTheFormOpen()
    {
        ShippedCopy data(QStringLiteral(ZELTA_SHIPPED_DATABASE));
        QVERIFY(data.ok());
        TDAJBIFORM *w = data.window();
        QVERIFY(activateWindow(*w));
        DialogScript script;
        script.realBoxes().ok();
        const QString name = QStringLiteral("ПРОТЕИН В МЛЯКОТО");
        const bool ran = RunInModalForm<TParamsForm>(
            [&] { w->item(QStringLiteral("NParams"))->trigger(); },
            [&](TParamsForm *form) {
                DBGrid *g = form->ParamDBGrid;
                const int row = rowOf(g, QStringLiteral("PARAM_NAME"), name);
                QVERIFY(row >= 0);
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                                  cellCentre(g, row, QStringLiteral("PARAM_OZN")));
                QLineEdit *editor = typeIntoCell(g, QStringLiteral("1x"));
                QVERIFY(editor);
                QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("BClose")),
                                  Qt::LeftButton);
                // The queued OK being used up shows that the message has come and been answered.
                // Only then are its text and the state of the form worth reading.
                QTRY_COMPARE(Dialogs::pendingAnswers(), 0);
                QCOMPARE(script.texts(), QStringList{QStringLiteral(
                                             "Първият символ на означението трябва да е буква")});
                QVERIFY(activateWindow(*form));
                QVERIFY(form->isVisible());
                QVERIFY(g->dataLink()->isEditing());
                // The row is still pending, so the grid's model and DPARAM differ here: the model
                // holds the refused 1x, the table still has ПРОТ.
                QCOMPARE(g->model()->index(row, g->columnIndex(QStringLiteral("PARAM_OZN")))
                             .data(Qt::EditRole)
                             .toString(),
                         QStringLiteral("1x"));
                // the user gives the change up
                g->cancelEdit();
            });
        QVERIFY(ran);
        QCOMPARE(data.sql(QStringLiteral("SELECT PARAM_OZN FROM DPARAM WHERE PARAM_NAME = ?"),
                          {name})
                     .toString(),
                 QStringLiteral("ПРОТ"));
    }

    // The indicator catalogue's dependency editor: a term added for НЕЛ, its
    // coefficient typed and "Запис" clicked without Enter: the stored term
    // holds the coefficient.
    void typedCoefficientIsSavedByTheSaveButton()
    {
        SeparatorScope sep(u'.');
        ShippedCopy data(QStringLiteral(ZELTA_SHIPPED_DATABASE));
        QVERIFY(data.ok());
        TDAJBIFORM *w = data.window();
        QVERIFY(activateWindow(*w));
        DialogScript script;
        script.realBoxes();
        // Finds the coefficient of the term that ties НЕЛ to СЕ. Both codes are looked up by
        // designation, so the test holds no record codes.
        const QString koef = QStringLiteral(
            "SELECT PDPND_KOEF FROM DPDPND WHERE PDPND_DCODE = (SELECT \"PKZT_CODE ID\" FROM DPkzt "
            "WHERE PKZT_OZN = 'НЕЛ') AND PDPND_OCODE = (SELECT \"PKZT_CODE ID\" FROM DPkzt WHERE "
            "PKZT_OZN = 'СЕ')");
        // No valid value means that the term is not stored yet; what the same query finds at the
        // end comes from this edit.
        QVERIFY(!data.sql(koef).isValid());
        const bool ran = RunInModalForm<TGreenPokazForm>(
            [&] { w->item(QStringLiteral("NDBPkzt"))->trigger(); },
            [&](TGreenPokazForm *form) {
                DBGrid *g = form->PkztDBGrid;
                const int row = rowOf(g, QStringLiteral("PKZT_OZN"), QStringLiteral("НЕЛ"));
                QVERIFY(row >= 0);
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                                  cellCentre(g, row, QStringLiteral("PKZT_CalcDPND")));
                // The double click opens the dependency editor, seen by DpndDBGrid becoming
                // visible. The point is worked out again for each event, because cellCentre may
                // scroll the grid.
                QTest::mouseDClick(g->viewport(), Qt::LeftButton, {},
                                   cellCentre(g, row, QStringLiteral("PKZT_CalcDPND")));
                QTRY_VERIFY(form->DpndDBGrid->isVisible());
                DBGrid *list = form->DListDBGrid;
                const int se = rowOf(list, QStringLiteral("PKZT_OZN"), QStringLiteral("СЕ"));
                QVERIFY(se >= 0);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  cellCentre(list, se, QStringLiteral("PKZT_OZN")));
                // The double click in the list adds СЕ as a term. The wait expects exactly one
                // row, so НЕЛ has to start without terms.
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                                   cellCentre(list, se, QStringLiteral("PKZT_OZN")));
                DBGrid *terms = form->DpndDBGrid;
                QTRY_COMPARE(terms->model()->rowCount(), 1);
                QTest::mouseClick(terms->viewport(), Qt::LeftButton, {},
                                  cellCentre(terms, 0, QStringLiteral("DPND_KOEF")));
                QTest::mouseDClick(terms->viewport(), Qt::LeftButton, {},
                                   cellCentre(terms, 0, QStringLiteral("DPND_KOEF")));
                QTRY_VERIFY(terms->isCellEditing());
                // The editor is taken from the keyboard focus and then checked to lie inside the
                // terms grid. The form has other grids, and keys sent to a line edit elsewhere
                // would prove nothing.
                auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
                QVERIFY(editor && terms->isAncestorOf(editor));
                editor->selectAll();
                QTest::keyClicks(editor, QStringLiteral("0.7"));
                QCOMPARE(editor->text(), QStringLiteral("0.7"));
                // The cell editor is still open at this click, so the save has to take 0.7 out of
                // it before it writes the term. The terms grid hides once the save has gone
                // through.
                QTest::mouseClick(form->BSave, Qt::LeftButton);
                QTRY_VERIFY(!form->DpndDBGrid->isVisible());
            });
        QVERIFY(ran);
        QVERIFY2(script.texts().isEmpty(), "no message");
        QCOMPARE(data.sql(koef).toDouble(), 0.7);
    }
};

QTEST_MAIN(TestModalEndings)
#include "test_modalendings.moc"
