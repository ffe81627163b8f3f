// The page dialog and the program setup dialog: field ranges, what each
// button applies or stores, and what cancel leaves alone.

#include <QDateEdit>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/ModalForm.h"
#include "common/UserCommands.h"
#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "core/StartUp.h"
#include "core/StpUtil.h"
#include "documents/DjbSetup.h"
#include "documents/Mrgsetup.h"
#include "platform/ui/Modal.h"

// The dialogs under test read and write global settings such as PageMargins, ScreenFont and
// CurrencyName. Each test builds a form after init() has set these, acts on its fields and
// buttons, and then compares three places: the form's own members, the globals and the files in
// the settings folder.
class TestSetup : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row too, so no row sees the globals or files that
    // another one left.
    void init()
    {
        // The assignment deletes the previous folder with its files, so a check that a file exists
        // can only be met by the current row.
        m_dir = std::make_unique<QTemporaryDir>();
        SettingsFolder = m_dir->path();
        // The tests count on these values: 10 for the top margin, 15 for the right one and 1.2 for
        // the spacing are what must remain after a refusal or a cancel.
        PageMargins = {10, 10, 15, 15, 1.2};
        // With the point as separator "33.3" is a number, and "1,5" is refused in the range test.
        LocaleDecimalSeparator = QLatin1Char('.');
        CurrencyName = QStringLiteral("лв.");
        // Differs from CurrencyName on purpose, so regionalCurrency() can tell which of the two
        // reached the field.
        LocaleCurrencySymbol = QStringLiteral("BGN");
        ScreenFont.Name = QStringLiteral("DejaVu Sans");
        ScreenFont.Size = 10;
        PrinterFont.Name = QStringLiteral("DejaVu Sans");
        PrinterFont.Size = 10;
    }

    // A margin lies in 0..80, the line spacing in 1..5; a refused field keeps
    // the dialog open with the message, an accepted one applies at once even
    // when the button is pressed without leaving the field.
    void fieldRanges_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("value");
        // The limits themselves, 0 and 80, are accepted, while 80.5 is just past the upper one.
        // The last column is compared only for accepted rows; in the refused ones its 0.0 has no
        // meaning.
        QTest::newRow("margin 80.5") << "EUMarg"
                                     << "80.5" << false << 0.0;
        QTest::newRow("margin 80") << "EDMarg"
                                   << "80" << true << 80.0;
        QTest::newRow("margin 0") << "ELMarg"
                                  << "0" << true << 0.0;
        QTest::newRow("margin comma refused") << "ERMarg"
                                              << "1,5" << false << 0.0;
        // 0.9 and 5.01 lie just outside the spacing's range on either side.
        QTest::newRow("spacing 0.9") << "ELineSpace"
                                     << "0.9" << false << 0.0;
        QTest::newRow("spacing 5.01") << "ELineSpace"
                                      << "5.01" << false << 0.0;
        QTest::newRow("spacing 1.25") << "ELineSpace"
                                      << "1.25" << true << 1.25;
    }
    void fieldRanges()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(double, value);
        DialogScript script;
        // An answer is queued only where a message must come. The number of messages is checked
        // later: one for a refused text, none for an accepted one.
        if (!accepted)
            script.ok();
        TPageForm form;
        // The row names the field by its object name. The text is set and the button clicked with
        // no change of focus in between, so the check of the field has to happen on the click.
        form.findChild<QLineEdit *>(field)->setText(text);
        // Copied before the click, so a refused value can be shown to have changed nothing.
        const TPageMargins before = PageMargins;
        form.BCurrent->click();
        QCOMPARE(form.result() == TPageForm::ResultYes, accepted);
        QCOMPARE(form.ValuesOk, accepted);
        QCOMPARE(script.texts().size(), accepted ? 0 : 1);
        if (accepted) {
            // Only the fields of the accepted rows are told apart here, and the last branch stands
            // for the line spacing. An accepted row for EUMarg or ERMarg would need a branch of
            // its own, or it would be compared with the spacing.
            const double applied = field == QLatin1String("EDMarg")   ? PageMargins.Bottom
                                   : field == QLatin1String("ELMarg") ? PageMargins.Left
                                                                      : PageMargins.LineSpacing;
            QCOMPARE(applied, value);
            if (field == QLatin1String("ELineSpace"))
                QCOMPARE(form.ELineSpace->text(), QStringLiteral("1.25"));
        } else {
            QCOMPARE(PageMargins.Top, before.Top);
            QCOMPARE(PageMargins.LineSpacing, before.LineSpacing);
        }
    }

    void spacingShownAtTwoDecimals()
    {
        // Set before the form is built, because the form fills its fields from PageMargins when it
        // is constructed.
        PageMargins.LineSpacing = 1.25;
        TPageForm form;
        QCOMPARE(form.ELineSpace->text(), QStringLiteral("1.25"));
        // A margin is shown with one decimal, so 10 reads "10.0", while the spacing keeps two.
        QCOMPARE(form.EUMarg->text(), QStringLiteral("10.0"));
    }

    // "Текущо" changes PageMargins only; "Запис" also MARGINS.STP; cancel
    // neither, and keeps the members.
    void buttonsApplyAndStore_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("stored");
        // The second value is the button's object name, by which the test finds it; the two flags
        // say whether the global and the file must change.
        QTest::newRow("Текущо") << "BCurrent" << true << false;
        QTest::newRow("Запис") << "BSave" << true << true;
        QTest::newRow("Отказ") << "BCancel" << false << false;
    }
    void buttonsApplyAndStore()
    {
        QFETCH(QString, button);
        QFETCH(bool, applied);
        QFETCH(bool, stored);
        const QString file = QDir(SettingsFolder).filePath(QString::fromLatin1(MarginsFileName));
        TPageForm form;
        form.EUMarg->setText(QStringLiteral("33.3"));
        form.findChild<QPushButton *>(button)->click();
        // 33.3 if the button applies the value, otherwise the 10 from init().
        QCOMPARE(PageMargins.Top, applied ? 33.3 : 10.0);
        QCOMPARE(QFileInfo::exists(file), stored);
        // After cancel the form's own member must hold the old value as well, not the 33.3 left in
        // the field.
        if (!applied)
            QCOMPARE(form.TopMargin, 10.0);
        if (stored) {
            // The global is set to 0 first, so the 33.3 that is read afterwards can only have come
            // from the file.
            PageMargins.Top = 0;
            LoadMargins();
            QCOMPARE(PageMargins.Top, 33.3);
        }
    }

    // Inside the setup: the page dialog's "Да" keeps the margins until the
    // setup is confirmed; the setup's cancel drops them.
    void marginsThroughTheSetup_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Текущо установяване") << true;
        QTest::newRow("Отказ") << false;
    }
    void marginsThroughTheSetup()
    {
        QFETCH(bool, confirm);
        // -1 is no margin used here, so it shows that the step in between was never reached.
        double seenInBetween = -1;
        // Starts as the opposite of the expected answer, so the final comparison fails if
        // ShowSetupDialog() never returned one.
        bool confirmed = !confirm;
        // The setup runs modal, its page form modal over it; without
        // "Текущо установяване" the setup is closed by Esc.
        QVERIFY(RunInModalForm<TDjbSetupForm>(
            [&] { confirmed = ShowSetupDialog(); },
            [&](TDjbSetupForm *setup) {
                QVERIFY(RunInModalForm<TPageForm>([&] { QVERIFY(ClickEnabled(setup->BPage)); },
                                                  [&](TPageForm *page) {
                                                      // Opened from the setup, the page dialog hides
                                                      // "Текущо" and is confirmed with BYes, since
                                                      // applying is left to the setup.
                                                      QVERIFY(!page->BCurrent->isVisible());
                                                      page->ERMarg->setText(QStringLiteral("44"));
                                                      QVERIFY(ClickEnabled(page->BYes));
                                                  }));
                // Read after the page dialog has closed and before the setup is answered. The
                // right margin must still be 15 here, although 44 was already confirmed in the
                // page dialog.
                seenInBetween = PageMargins.Right;
                if (confirm)
                    QVERIFY(ClickEnabled(setup->BCurrent));
                else
                    QTest::keyClick(setup, Qt::Key_Escape);
                QVERIFY(!setup->isVisible());
            }));
        QCOMPARE(confirmed, confirm);
        QCOMPARE(seenInBetween, 15.0);
        QCOMPARE(PageMargins.Right, confirm ? 44.0 : 15.0);
    }

    // An invalid currency keeps the form open with its message.
    void currency_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // An empty message marks the accepted row. The 256 characters of the second row are one
        // more than the 255 allowed, and the blanks of the first count as no currency at all.
        QTest::newRow("blanks") << "   "
                                << "Липсва валута";
        QTest::newRow("too long") << QString(256, QLatin1Char('x')) << "До 255 символа.";
        QTest::newRow("valid") << "EUR"
                               << "";
    }
    void currency()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        DialogScript script;
        if (!message.isEmpty())
            script.ok();
        // The setup is given the page form's address, so the page form is declared first: locals
        // are destroyed in reverse order, and it outlives the setup.
        TPageForm page;
        TDjbSetupForm setup(&page);
        setup.EVal->setText(text);
        setup.BSave->click();
        QCOMPARE(script.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(setup.result() == QDialog::Accepted, message.isEmpty());
        QCOMPARE(setup.CurrencyOk, message.isEmpty());
        // A refused text leaves the "лв." from init() in place, even though the button was the one
        // that stores.
        QCOMPARE(CurrencyName.text(), message.isEmpty() ? text : QStringLiteral("лв."));
        if (message.isEmpty())
            QVERIFY(QFileInfo::exists(
                QDir(SettingsFolder).filePath(QString::fromLatin1(CurrencyFileName))));
    }

    void regionalCurrency()
    {
        TPageForm page;
        TDjbSetupForm setup(&page);
        // Emptied first, so the text found afterwards must have been put there by the button.
        setup.EVal->clear();
        setup.BRegSet->click();
        QCOMPARE(setup.EVal->text(), QStringLiteral("BGN"));
        QVERIFY(setup.CurrencyOk);
    }

    // A screen font chosen in the dialog is the form's at once and
    // ScreenFont's only with "Текущо установяване"; the date keeps no time.
    void fontsAndDate()
    {
        TPageForm page;
        TDjbSetupForm setup(&page);
        QVERIFY(ShowActive(&setup));
        // One handler answers both font dialogs, so the screen font and the printer font are each
        // chosen as DejaVu Serif, 14 points.
        Modal::ScopedHandler modal([](QDialog *d) {
            auto *f = qobject_cast<QFontDialog *>(d);
            if (!f)
                return int(QDialog::Rejected);
            f->setCurrentFont(QFont(QStringLiteral("DejaVu Serif"), 14));
            return int(QDialog::Accepted);
        });
        setup.BFontScreen->click();
        // The choice goes into the setup's working copy and the form's own font, while the global
        // keeps the old name until the setup is confirmed.
        QCOMPARE(setup.WorkScreenFont.Name.text(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(setup.font().pointSize(), 14);
        QCOMPARE(ScreenFont.Name.text(), QStringLiteral("DejaVu Sans"));
        setup.BFontPrint->click();
        QCOMPARE(setup.WorkPrinterFont.Size, 14);
        QCOMPARE(PrinterFont.Size, 10);
        // The date is set by code because the keys that follow must leave it alone: neither "1999"
        // nor the Up key may move it from 5 March 2026.
        setup.TodayDateTime->setDate(QDate(2026, 3, 5));
        // typed keys do not change the date
        QTest::keyClicks(setup.TodayDateTime, QStringLiteral("1999"));
        QTest::keyClick(setup.TodayDateTime, Qt::Key_Up);
        QCOMPARE(setup.TodayDateTime->date(), QDate(2026, 3, 5));
        // Here the working copies and the date become the global values, which the checks after it
        // read.
        QVERIFY(ClickEnabled(setup.BCurrent));
        QCOMPARE(setup.result(), int(TDjbSetupForm::ResultYes));
        QCOMPARE(ScreenFont.Name.text(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(PrinterFont.Size, 14);
        QCOMPARE(TodayDate, QDate(2026, 3, 5));
    }

    // A screen font size chosen outside 8..16 is kept to the limit, so the
    // window stays usable; the printer font keeps the size chosen.
    void chosenFontSizes_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("printer");
        // Sizes 72 and 4 are brought to the nearest screen limit, 16 and 8, but stay as chosen for
        // the printer; 12 is within the range and passes unchanged for both.
        QTest::newRow("huge") << 72 << 16 << 72;
        QTest::newRow("tiny") << 4 << 8 << 4;
        QTest::newRow("inside") << 12 << 12 << 12;
    }
    void chosenFontSizes()
    {
        QFETCH(int, chosen);
        QFETCH(int, screen);
        QFETCH(int, printer);
        TPageForm page;
        TDjbSetupForm setup(&page);
        // Both buttons get the same size from this handler, so a difference between the two
        // results comes from the setup and not from the choice.
        Modal::ScopedHandler modal([chosen](QDialog *d) {
            auto *f = qobject_cast<QFontDialog *>(d);
            if (!f)
                return int(QDialog::Rejected);
            f->setCurrentFont(QFont(QStringLiteral("DejaVu Sans"), chosen));
            return int(QDialog::Accepted);
        });
        setup.BFontScreen->click();
        setup.BFontPrint->click();
        QCOMPARE(int(setup.WorkScreenFont.Size), screen);
        QCOMPARE(int(setup.WorkPrinterFont.Size), printer);
        // Called directly instead of through the button, since the form is not shown in this test.
        // It carries the printer size, outside 8..16 or not, into the global font.
        setup.BCurrentClick();
        QCOMPARE(int(PrinterFont.Size), printer);
    }

private:
    // Holds the settings folder of the current row. It has to live as long as the test, because
    // the folder is deleted with the object; init() replaces it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(TestSetup)
#include "test_setup.moc"
