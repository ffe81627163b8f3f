/*
 * Runs the blank-handling functions, the date, file-name and memo helpers, the printer check and
 * the builder of dependency formulas against fixed inputs. The blank tests take their rows from a
 * data table; the others compare literal results in sequence. AppendDependencyTerm is tested as an
 * accumulator: the formula and free-term strings go from call to call, so each expected value
 * contains all terms added before it. The printer test changes a global flag and puts the old
 * value back at the end.
 */
#include <QTest>

#include "common/DialogScript.h"
#include "core/DclDjb.h"
#include "core/StrUtil.h"
#include "core/utility.h"

// Blank handling and the text routines of the utility unit.

class TestStrUtil : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void blanks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("compact");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("none");
        // The inner run of three blanks becomes one in the compact form, stays three when just one
        // end is trimmed, and disappears in the last column.
        QTest::newRow("runs inside")
            << QStringLiteral("  a   b  ") << QStringLiteral("a b") << QStringLiteral("a   b  ")
            << QStringLiteral("  a   b") << QStringLiteral("ab");
        QTest::newRow("short text")
            << QStringLiteral(" a  b ") << QStringLiteral("a b") << QStringLiteral("a  b ")
            << QStringLiteral(" a  b") << QStringLiteral("ab");
        // The null strings here also match an empty result, because QString comparison treats null
        // and empty as equal.
        QTest::newRow("blanks only")
            << QStringLiteral("    ") << QString() << QString() << QString() << QString();
        QTest::newRow("empty") << QString() << QString() << QString() << QString() << QString();
        // The tabs at both ends survive all four functions, while the double blank between x and y
        // is still reduced or removed.
        QTest::newRow("tabs are no blanks")
            << QStringLiteral("\tx  y\t") << QStringLiteral("\tx y\t") << QStringLiteral("\tx  y\t")
            << QStringLiteral("\tx  y\t") << QStringLiteral("\txy\t");
        QTest::newRow("cyrillic") << QStringLiteral(" Обемист    фураж ")
                                  << QStringLiteral("Обемист фураж")
                                  << QStringLiteral("Обемист    фураж ")
                                  << QStringLiteral(" Обемист    фураж")
                                  << QStringLiteral("Обемистфураж");
    }
    void blanks()
    {
        QFETCH(QString, text);
        QFETCH(QString, compact);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(QString, none);
        // The same variable goes through the four calls in turn, so none of them may change its
        // argument.
        QCOMPARE(CompactBlanks(text), compact);
        QCOMPARE(TrimLeftBlanks(text), left);
        QCOMPARE(TrimRightBlanks(text), right);
        QCOMPARE(RemoveBlanks(text), none);
    }

    void sameCompactText()
    {
        // The texts differ in letter case, in the length of the inner run and in a trailing blank;
        // none of these counts, Cyrillic letters included.
        QVERIFY(
            SameCompactText(QStringLiteral("Царевица  зърно "), QStringLiteral("ЦАРЕВИЦА зърно")));
        // A run of blanks may shrink to one but not to nothing: a missing blank between words is a
        // real difference.
        QVERIFY(
            !SameCompactText(QStringLiteral("Царевица зърно"), QStringLiteral("Царевицазърно")));
        QVERIFY(SameCompactText(QString(), QStringLiteral("   ")));
    }

    void trimBlankLines()
    {
        // Two blank lines lead and two trail. The empty line between the texts must stay, and so
        // must the blanks around b, since whole lines are removed at the ends and nothing else.
        QStringList lines{QString(), QStringLiteral("   "), QStringLiteral("a"),
                          QString(), QStringLiteral(" b "), QStringLiteral("  "),
                          QString()};
        TrimBlankLines(&lines);
        QCOMPARE(lines, QStringList({QStringLiteral("a"), QString(), QStringLiteral(" b ")}));
        QStringList blank{QStringLiteral(" "), QString()};
        TrimBlankLines(&blank);
        QVERIFY(blank.isEmpty());
        // A null list must be accepted; getting past this call is the whole check.
        TrimBlankLines(nullptr);
    }

    void dateAndFileNames()
    {
        // The record is day, month, year. The day is padded to two digits, so 5 gives 05, and
        // month 3 becomes its Bulgarian name in lower case.
        QCOMPARE(DateRecToText({5, 3, 2004}), QStringLiteral("05 март 2004"));
        QCOMPARE(DateRecToText({12, 11, 2009}), QStringLiteral("12 ноември 2009"));
        // The code is written as eight upper-case hexadecimal digits: 26 is 1A, padded with six
        // zeros.
        QCOMPARE(CodeFileName(26), QStringLiteral("0000001A"));
        QCOMPARE(CodeFileName(255), QStringLiteral("000000FF"));
        QCOMPARE(CodeFileName(0x7fffffff), QStringLiteral("7FFFFFFF"));
    }

    void memoHasText()
    {
        QVERIFY(!MemoHasText(QString()));
        QVERIFY(!MemoHasText(QStringLiteral("  \r\n   \n ")));
        QVERIFY(MemoHasText(QStringLiteral("\r\n  x\r\n")));
    }

    void printerReady()
    {
        const bool old = PrinterPresent;
        PrinterPresent = true;
        {
            // No answer is queued, as no dialog is expected here. The block ends this script
            // before the second one is created.
            DialogScript script;
            QVERIFY(PrinterReady());
        }
        PrinterPresent = false;
        DialogScript script;
        // The answer has to be waiting before PrinterReady shows its message.
        script.ok();
        QVERIFY(!PrinterReady());
        const auto shown = script.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QCOMPARE(shown[0].text,
                 QStringLiteral(
                     "Няма инсталиран принтер!\nНе позволява отпечатване, само PrintPreview"));
        PrinterPresent = old;
    }

    void dependencyTerms()
    {
        // Both strings are carried through the calls below, so their order matters to the expected
        // texts.
        QString formula, freeTerms;
        bool ok = false;
        AppendDependencyTerm(QStringLiteral("2.5"), QStringLiteral("CP"), formula, freeTerms, 255,
                             ok);
        QVERIFY(ok);
        QCOMPARE(formula, QStringLiteral("2.5*CP"));
        // A coefficient of -1 leaves only its sign, which also serves as the joining operator.
        AppendDependencyTerm(QStringLiteral("-1"), QStringLiteral("NDF"), formula, freeTerms, 255,
                             ok);
        QCOMPARE(formula, QStringLiteral("2.5*CP-NDF"));
        // A coefficient with an exponent is put in brackets, which keeps the minus inside 1E-5
        // apart from the operators of the formula.
        AppendDependencyTerm(QStringLiteral("1E-5"), QStringLiteral("ME"), formula, freeTerms, 255,
                             ok);
        QCOMPARE(formula, QStringLiteral("2.5*CP-NDF+(1E-5)*ME"));
        AppendDependencyTerm(QStringLiteral("1"), QStringLiteral("FE"), formula, freeTerms, 255,
                             ok);
        QCOMPARE(formula, QStringLiteral("2.5*CP-NDF+(1E-5)*ME+FE"));
        AppendDependencyTerm(QStringLiteral("+1"), QStringLiteral("K"), formula, freeTerms, 255,
                             ok);
        QCOMPARE(formula, QStringLiteral("2.5*CP-NDF+(1E-5)*ME+FE+K"));
        // The coefficient brings its own minus, so no plus is put in front, and its brackets are
        // kept.
        AppendDependencyTerm(QStringLiteral("-(2-1)"), QStringLiteral("P"), formula, freeTerms, 255,
                             ok);
        QCOMPARE(formula, QStringLiteral("2.5*CP-NDF+(1E-5)*ME+FE+K-(2-1)*P"));
        // With neither coefficient nor designation, the words for a free term go to the second
        // string.
        AppendDependencyTerm(QString(), QString(), formula, freeTerms, 255, ok);
        QCOMPARE(freeTerms, QStringLiteral("Свободен член"));
        AppendDependencyTerm(QString(), QStringLiteral("12"), formula, freeTerms, 255, ok);
        QCOMPARE(freeTerms, QStringLiteral("Свободен член;12"));
        QVERIFY(ok);

        // A first term loses its plus; one with a coefficient alone keeps it as typed.
        QString f2, t2;
        AppendDependencyTerm(QStringLiteral("+1"), QStringLiteral("CP"), f2, t2, 255, ok);
        QCOMPARE(f2, QStringLiteral("CP"));
        AppendDependencyTerm(QStringLiteral("3"), QString(), f2, t2, 255, ok);
        QCOMPARE(f2, QStringLiteral("CP+3"));
    }

    void dependencyTermLimits()
    {
        // ok starts as true, so the first check proves that the call itself cleared it.
        QString formula = QString(8, u'A'), freeTerms;
        bool ok = true;
        // 8 + "+2*CP" = 13 > 12: not appended.
        AppendDependencyTerm(QStringLiteral("2"), QStringLiteral("CP"), formula, freeTerms, 12, ok);
        QVERIFY(!ok);
        QCOMPARE(formula, QString(8, u'A'));
        // Fits by itself but the joined text "AAAAAAAA ; X" (12) is not below 12.
        AppendDependencyTerm(QString(), QStringLiteral("X"), formula, freeTerms, 12, ok);
        // Here the term is stored although ok is false: 8 + 3 + 1 = 12 characters reaches the
        // limit for the joined text.
        QCOMPARE(freeTerms, QStringLiteral("X"));
        QVERIFY(!ok);
        // Free terms beyond the limit are not appended.
        QString f, t = QString(10, u'Z');
        // 10 characters plus ";Y" make 12, above the limit of 11.
        AppendDependencyTerm(QString(), QStringLiteral("Y"), f, t, 11, ok);
        QVERIFY(!ok);
        QCOMPARE(t, QString(10, u'Z'));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestStrUtil)
#include "test_strutil.moc"
