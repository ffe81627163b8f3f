/*
 * Runs typed texts through ReadReal(), ReadRealSilent() and ReadEditReal() and checks the value,
 * the success flag and the message. One table serves the first two functions, so the silent one
 * must reach the same results without showing anything. A SeparatorScope sets the decimal sign for
 * the length of a test, and a DialogScript answers the expected message or fails on an unexpected
 * one. The edit tests add what happens to the text and the focus of a QLineEdit after the reading.
 */
#include <QLineEdit>
#include <QTest>

#include "common/DialogScript.h"
#include "common/SeparatorScope.h"
#include "core/ReadEdit.h"
#include "core/RealUtil.h"

// Reading typed numbers under a comma and a point locale: the rule of the
// bounds, the messages, and the rewriting of an edit.

namespace {
// The shown text is compared whole with these, so a change of wording in the program, even of the
// blank before "!", has to be made here too.
const QString NotANumber = QStringLiteral("Неправилно въведено реално число");
const QString WrongSign = QStringLiteral("Неправилен десетичен знак");
const QString NotNegative = QStringLiteral("Числото трябва да е по-голямо или равно на 0 !");
const QString NotPositive = QStringLiteral("Числото трябва да е по-малко или равно на 0 !");
} // namespace

class TestReadEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The bounds choose the rule after being compared at the precision. Min below max is a range;
    // equal bounds above 0 mean "not negative", equal bounds below 0 "not positive"; two zeros or
    // min above max mean no rule. So 1,001 and 1,004 at two decimals are both 1,00 and ask for a
    // number that is not negative.
    void readReal_data()
    {
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("prec");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value"); // 99 = left as it was
        QTest::addColumn<QString>("message");

        // Builds the common rows for one decimal sign. An empty text reads as 0: it is refused by
        // the range 1 to 5 but accepted where there is no rule. Blanks are allowed before a number
        // and not after it, and blanks alone are no number.
        auto rows = [](const QString &sep) {
            const QString s = sep;
            auto row = [&](const char *name) {
                // Returning the address lets the helper pass on the row that newRow() made,
                // without a copy. The sign is added to the name so that the two runs give
                // different row names; newRow() keeps its own copy of the temporary text.
                return &QTest::newRow((QByteArray(name) + " " + s.toLatin1()).constData());
            };
            // The bounds appear in the message at the precision of the row, here "1,00" and
            // "5,00". The value is held against them at that precision too: 5,004 shows as 5,00
            // and passes, keeping its full value 5.004, while 5,01 is refused.
            const QString range15 = QStringLiteral("Числото трябва да е между 1") + s +
                                    QStringLiteral("00 и 5") + s + QStringLiteral("00 !");
            *row("empty outside the range")
                << s << QString() << 2 << 1.0 << 5.0 << false << 99.0 << range15;
            *row("empty with no rule")
                << s << QString() << 2 << 5.0 << 1.0 << true << 0.0 << QString();
            *row("within the range") << s << QString(QStringLiteral("2") + s + "5") << 2 << 1.0
                                     << 5.0 << true << 2.5 << QString();
            *row("bound equal at the precision") << s << QString(QStringLiteral("5") + s + "004")
                                                 << 2 << 1.0 << 5.0 << true << 5.004 << QString();
            *row("above the range") << s << QString(QStringLiteral("5") + s + "01") << 2 << 1.0
                                    << 5.0 << false << 99.0 << range15;
            *row("leading blanks")
                << s << QStringLiteral("  3") << 2 << 1.0 << 5.0 << true << 3.0 << QString();
            *row("trailing blanks")
                << s << QStringLiteral("3  ") << 2 << 1.0 << 5.0 << false << 99.0 << NotANumber;
            *row("blanks only") << s << QStringLiteral("   ") << 2 << 1.0 << -1.0 << false << 99.0
                                << NotANumber;
            *row("letters") << s << QStringLiteral("abc") << 2 << 1.0 << -1.0 << false << 99.0
                            << NotANumber;
            *row("exponent") << s << QStringLiteral("1E2") << 2 << 1.0 << -1.0 << true << 100.0
                             << QString();
            *row("separator at the end") << s << QString(QStringLiteral("5") + s) << 2 << 1.0
                                         << -1.0 << true << 5.0 << QString();
            *row("separator at the start") << s << QString(s + QStringLiteral("5")) << 2 << 1.0
                                           << -1.0 << true << 0.5 << QString();
            *row("signed separator at the start")
                << s << QString(QStringLiteral("-") + s + QStringLiteral("5")) << 2 << 1.0 << -1.0
                << true << -0.5 << QString();
            *row("plus sign") << s << QStringLiteral("+5") << 2 << 1.0 << -1.0 << true << 5.0
                              << QString();
            *row("signed exponents")
                << s << QStringLiteral("1e+2") << 2 << 1.0 << -1.0 << true << 100.0 << QString();
            *row("negative exponent")
                << s << QStringLiteral("25E-2") << 2 << 1.0 << -1.0 << true << 0.25 << QString();
            *row("separator alone")
                << s << QString(s) << 2 << 1.0 << -1.0 << false << 99.0 << NotANumber;
            *row("two signs") << s << QStringLiteral("--5") << 2 << 1.0 << -1.0 << false << 99.0
                              << NotANumber;
            *row("bare exponent") << s << QStringLiteral("1E") << 2 << 1.0 << -1.0 << false << 99.0
                                  << NotANumber;
            *row("two separators") << s << QString(QStringLiteral("1") + s + "2" + s + "3") << 2
                                   << 1.0 << -1.0 << false << 99.0 << NotANumber;
            *row("300 characters") << s << QString(300, u'9') + QStringLiteral("x") << 2 << 1.0
                                   << -1.0 << false << 99.0 << NotANumber;
            *row("overflow") << s << QStringLiteral("1E999") << 2 << 1.0 << -1.0 << false << 99.0
                             << NotANumber;
            *row("not negative refuses")
                << s << QStringLiteral("-1") << 2 << 1.0 << 1.0 << false << 99.0 << NotNegative;
            *row("not negative zero at the precision")
                << s << QString(QStringLiteral("-0") + s + "001") << 2 << 1.0 << 1.0 << true
                << -0.001 << QString();
            *row("not positive refuses")
                << s << QStringLiteral("2") << 2 << -1.0 << -1.0 << false << 99.0 << NotPositive;
            *row("not positive accepts")
                << s << QStringLiteral("-2") << 2 << -1.0 << -1.0 << true << -2.0 << QString();
            *row("both zero no rule")
                << s << QStringLiteral("-7") << 2 << 0.0 << 0.0 << true << -7.0 << QString();
            *row("bounds equal at the precision count as equal")
                << s << QStringLiteral("-7") << 2 << 1.001 << 1.004 << false << 99.0 << NotNegative;
        };
        rows(QStringLiteral(","));
        rows(QStringLiteral("."));
        // The other decimal sign.
        QTest::newRow("point in a comma locale") << QStringLiteral(",") << QStringLiteral("1.5")
                                                 << 2 << 1.0 << -1.0 << false << 1.5 << WrongSign;
        // The two signs are not treated alike. Under a comma locale "1.5" is understood, so the
        // value becomes 1.5 although the flag is false and the sign is reported; under a point
        // locale "1,5" is no number and the value stays 99.
        QTest::newRow("comma in a point locale") << QStringLiteral(".") << QStringLiteral("1,5")
                                                 << 2 << 1.0 << -1.0 << false << 99.0 << NotANumber;
        // The range is judged before the decimal sign: 9.5 lies above 5, so only the range message
        // appears and, unlike for "1.5", the value is left alone.
        QTest::newRow("point refused after the range")
            << QStringLiteral(",") << QStringLiteral("9.5") << 2 << 1.0 << 5.0 << false << 99.0
            << QStringLiteral("Числото трябва да е между 1,00 и 5,00 !");
    }

    // Both functions get the same row in turn, each with a fresh value and flag, so a result left
    // over from the first cannot hide a fault of the second.
    void readReal()
    {
        QFETCH(QString, sep);
        QFETCH(QString, text);
        QFETCH(int, prec);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(bool, ok);
        QFETCH(double, value);
        QFETCH(QString, message);
        SeparatorScope scope(sep.at(0));
        {
            DialogScript script;
            if (!message.isEmpty())
                script.ok();
            double v = 99.0;
            // The flag starts as the opposite of the expected one, so a call that forgets to set
            // it fails in both directions. The 99 does the same for the value.
            bool good = !ok;
            ReadReal(text, v, prec, min, max, good);
            QCOMPARE(good, ok);
            QCOMPARE(v, value);
            const auto shown = script.shown();
            // A refusal shows exactly one message; a text that breaks two rules does not give two.
            QCOMPARE(shown.size(), message.isEmpty() ? 0 : 1);
            if (!message.isEmpty()) {
                QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
                QCOMPARE(shown[0].text, message);
            }
        }
        {
            DialogScript script; // fails on any message
            double v = 99.0;
            bool good = !ok;
            ReadRealSilent(text, v, prec, min, max, good);
            QCOMPARE(good, ok);
            QCOMPARE(v, value);
        }
    }

    // Every row is read with two decimals and no bounds, so the mode alone decides the text left
    // in the edit. Zero is meant at the precision: 0,001 and 0,004 count as zero in modes 1 and 2,
    // which empty the edit, while modes 3 and 7 show "0,00", also for an empty text or for -0,001.
    void readEditReal_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("mode 0 rewrites") << 0 << QStringLiteral("2,5") << QStringLiteral("2,50");
        QTest::newRow("mode 0 keeps empty") << 0 << QString() << QString();
        QTest::newRow("mode 1 empties zero") << 1 << QStringLiteral("0,001") << QString();
        // Rewriting brings the text to its standard form: the plus goes, a 0 comes before the
        // comma and two decimals are filled in.
        QTest::newRow("mode 1 rewrites") << 1 << QStringLiteral("+,5") << QStringLiteral("0,50");
        QTest::newRow("mode 2 blanks zero") << 2 << QStringLiteral("0,004") << QString();
        QTest::newRow("mode 2 shows value") << 2 << QStringLiteral("3") << QStringLiteral("3,00");
        QTest::newRow("mode 3 shows zero") << 3 << QString() << QStringLiteral("0,00");
        QTest::newRow("mode 7 shows zero")
            << 7 << QStringLiteral("-0,001") << QStringLiteral("0,00");
    }
    void readEditReal()
    {
        QFETCH(int, mode);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        SeparatorScope scope(u',');
        // Without a scripted answer any message fails the row, so all these texts have to be
        // accepted.
        DialogScript script;
        QLineEdit edit;
        edit.setText(typed);
        double v = 99.0;
        bool ok = false;
        // Precision 2 with min 1 and max -1: min above max switches the bounds off.
        ReadEditReal(&edit, v, 2, 1, -1, ok, mode);
        QVERIFY(ok);
        QCOMPARE(edit.text(), shown);
    }

    void refusedEditTakesTheFocus()
    {
        SeparatorScope scope(u',');
        QWidget window;
        // The other edit takes the focus first. Otherwise the tested one might hold it from the
        // start and the check at the end would prove nothing. Both belong to the window, which
        // deletes them.
        auto *other = new QLineEdit(&window);
        auto *edit = new QLineEdit(&window);
        window.show();
        // Focus is given only inside a window that is shown and active, so the test waits for the
        // window before setting it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        other->setFocus();
        edit->setText(QStringLiteral("x1"));
        DialogScript script;
        script.ok();
        double v = 99.0;
        bool ok = true;
        ReadEditReal(edit, v, 2, 1, -1, ok, 3);
        QVERIFY(!ok);
        // A refusal leaves both the value and the typed text as they were, so the user can correct
        // the text in place.
        QCOMPARE(v, 99.0);
        QCOMPARE(edit->text(), QStringLiteral("x1"));
        // The focus change depends on events still to be handled. QTRY_VERIFY runs the event loop
        // and tries again for a while, where a plain QVERIFY could look too early.
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(script.texts(), QStringList{NotANumber});
    }
};

// QLineEdit needs a QApplication, which this macro creates before running the slots above.
QTEST_MAIN(TestReadEdit)
#include "test_readedit.moc"
