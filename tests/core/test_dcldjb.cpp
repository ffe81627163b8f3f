/*
 * Checks the global values and texts of the shared declarations, the small value-holding types,
 * the 255-character limit of short texts and the string list that carries objects. Qt Test runs
 * the slots in the order of declaration, so the start values are read before a later slot changes
 * the globals. The language slot puts LanguageIndex back, while the short text slot leaves
 * CurrencyName changed; a new check of start values therefore belongs near the top.
 */
#include <QTest>

#include "core/DclDjb.h"

// Start values, vocabulary and boxed values of the shared declarations.

class TestDclDjb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startValues()
    {
        QCOMPARE(int(CalcPrecision), 6);
        QCOMPARE(int(QuantityPrecision), 6);
        QCOMPARE(int(LanguageIndex), 0);
        QCOMPARE(SimplexPrec, 8);
        QCOMPARE(CompyPrec, 4);
        QCOMPARE(StartStep, 0);
        QVERIFY(DataFolder.isEmpty() && SettingsFolder.isEmpty() && ProgramFolder.isEmpty());
        QVERIFY(FolderErrorText.isEmpty());
        QVERIFY(FormulaParams.isEmpty() && OldFormulaParams.isEmpty());
        QVERIFY(!PrinterPresent);
        QCOMPARE(PageMargins.LineSpacing, 0.0);
    }

    void vocabulary()
    {
        // No earlier slot calls SetDclDjbTexts, so these texts must already be filled when the
        // program starts.
        QCOMPARE(FreeTermName, QStringLiteral("Свободен член"));
        QCOMPARE(ImportGroupName, QStringLiteral("От СИЛМА 2000"));
        QCOMPARE(ImportGroupName.size(), 13);
        QCOMPARE(WlagaName, QStringLiteral("ВЛАГА"));
        QCOMPARE(SuhoName, QStringLiteral("СУХО ВЕЩЕСТВО"));
        QCOMPARE(MassName, QStringLiteral("ЖИВА МАСА"));
        QCOMPARE(ToExcelCaption, QStringLiteral("EXCEL файл"));
        QCOMPARE(NewAnimalKindName, QStringLiteral("Нов вид животни"));
        QCOMPARE(NewSrvnName, QStringLiteral("Нова суровина"));
        QCOMPARE(DefiningIndicatorLabel, QStringLiteral("Определящ показател"));
        QCOMPARE(
            FeedGroupNames,
            QStringList({QStringLiteral("Друг"), QStringLiteral("Основна дажба"),
                         QStringLiteral("Концентрат"), QStringLiteral("Обемист фураж"),
                         QStringLiteral("Концентриран фураж"), QStringLiteral("Междинен фураж")}));
        // The index is the month number itself, 1 to 12, not a zero-based position.
        QCOMPARE(MonthNames[1], QStringLiteral("януари"));
        QCOMPARE(MonthNames[3], QStringLiteral("март"));
        QCOMPARE(MonthNames[12], QStringLiteral("декември"));
    }

    void everyLanguageShowsTheBulgarianTexts_data()
    {
        QTest::addColumn<int>("language");
        // 255 is the largest value the quint8 index can hold.
        for (int i : {0, 1, 2, 3, 4, 5, 9, 255})
            QTest::newRow(QByteArray::number(i).constData()) << i;
    }
    void everyLanguageShowsTheBulgarianTexts()
    {
        QFETCH(int, language);
        // The index is global and is put back before the first QCOMPARE, because a failing
        // QCOMPARE leaves the function at once. Clearing FreeTermName proves that the call fills
        // it again.
        const quint8 old = LanguageIndex;
        LanguageIndex = quint8(language);
        FreeTermName.clear();
        SetDclDjbTexts();
        LanguageIndex = old;
        QCOMPARE(FreeTermName, QStringLiteral("Свободен член"));
        // The rows run in one process, so a call that appended names instead of replacing them
        // would give more than 6 here.
        QCOMPARE(FeedGroupNames.size(), 6);
        QCOMPARE(FeedGroupNames.first(), QStringLiteral("Друг"));
        QCOMPARE(MonthNames[11], QStringLiteral("ноември"));
    }

    void boxedValuesStartEmpty()
    {
        QCOMPARE(TLongint().Value, 0);
        QCOMPARE(TReal().Value, 0.0);
        QCOMPARE(int(TShortint().Value), 0);
        QVERIFY(!TBoolean().Value);
        QVERIFY(TName().Name.isEmpty());
        const TPkztRel rel;
        QCOMPARE(rel.Code, 0);
        QVERIFY(rel.Ozn.isEmpty());
        const TStrBool column;
        QVERIFY(!column.Visible && !column.SavedVisible && column.Align == 0);
    }

    void shortTextsKeepTheirFirst255Characters()
    {
        TTwinName twin;
        twin.Name = QString(300, u'а');
        twin.Ozn = QStringLiteral("CP");
        QCOMPARE(twin.Name.size(), 255);
        QCOMPARE(twin.Ozn, QStringLiteral("CP"));
        CurrencyName = QString(256, u'л');
        QCOMPARE(CurrencyName.size(), 255);
        // The first 255 characters stay, not the last, also on assignment
        // from a longer text of another origin.
        CurrencyName = QString(254, u'л') + QStringLiteral("вX");
        // 254 letters, the one checked and the X make 256, so just the X falls off.
        QCOMPARE(CurrencyName.text(), QString(254, u'л') + QStringLiteral("в"));
        twin.Name = QStringLiteral("Ъ") + QString(299, u'а');
        QVERIFY(twin.Name.text().startsWith(QStringLiteral("Ъа")));
        QCOMPARE(twin.Name.size(), 255);
        QCOMPARE(ShortText(QString(400, u'x')).size(), 255);
    }

    void stringListsCarryObjects()
    {
        TStringList list;
        // The test never deletes this object itself but leaves it to freeObjectsAndClear, so code
        // must not be used after that call. The cast further down is valid because entry 0 was
        // added with a TLongint.
        auto *code = new TLongint(17);
        list.add(QStringLiteral("MASA"), code);
        list.add(QStringLiteral("VOZR"));
        QCOMPARE(list.indexOf(QStringLiteral("masa")), 0);
        QCOMPARE(list.indexOf(QStringLiteral("none")), -1);
        QCOMPARE(static_cast<TLongint *>(list.object(0))->Value, 17);
        QVERIFY(list.object(1) == nullptr);
        // With true the search respects case, while the default list above finds MASA as masa.
        TStringList exact(true);
        exact.add(QStringLiteral("MASA"));
        QCOMPARE(exact.indexOf(QStringLiteral("masa")), -1);
        list.freeObjectsAndClear();
        QVERIFY(list.isEmpty());
    }
};

QTEST_MAIN(TestDclDjb)
#include "test_dcldjb.moc"
