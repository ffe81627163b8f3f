/*
 * Checks the conversion between QString and the single-byte Cyrillic code page, and the fixed-size
 * string field built on it: a length byte, the characters, then zero padding. The mapping is
 * tested in both directions, with a question mark standing for what has no counterpart. The tests
 * share no state and can run in any order.
 */
#include <QTest>

#include "platform/os/Cp1251.h"

// The code page of the texts in the program's binary files.
class TestCp1251 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyAssignedByteRoundTrips()
    {
        for (int b = 0; b < 256; ++b) {
            // This byte has no character and decodes to "?", which encodes to 0x3F, so it cannot
            // round trip.
            if (b == 0x98)
                continue;
            const QByteArray one(1, char(b));
            const QString s = Cp1251::decode(one);
            QCOMPARE(s.size(), 1);
            QCOMPARE(Cp1251::encode(s), one);
        }
    }

    void knownCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("Ag 1.2") << QByteArray("Ag 1.2");
        QTest::newRow("capital A") << QStringLiteral("А") << QByteArray("\xC0");
        QTest::newRow("small ya") << QStringLiteral("я") << QByteArray("\xFF");
        QTest::newRow("yo") << QStringLiteral("Ёё") << QByteArray("\xA8\xB8");
        QTest::newRow("numero, euro") << QStringLiteral("№€") << QByteArray("\xB9\x88");
        QTest::newRow("dashes, quotes") << QStringLiteral("–—„“") << QByteArray("\x96\x97\x84\x93");
        QTest::newRow("ukrainian")
            << QStringLiteral("ЇїІіЄєҐґ") << QByteArray("\xAF\xBF\xB2\xB3\xAA\xBA\xA5\xB4");
        QTest::newRow("word") << QStringLiteral("Суровини")
                              << QByteArray("\xD1\xF3\xF0\xEE\xE2\xE8\xED\xE8");
        QTest::newRow("outside: greek, cjk") << QStringLiteral("αЖ中") << QByteArray("?\xC6?");
        // In a QString the emoji is a surrogate pair, two code units, so the encoder has to take
        // both together to give one "?".
        QTest::newRow("outside: astral plane is one ?")
            << QString::fromUtf8("a\xF0\x9F\x98\x80z") << QByteArray("a?z");
        QTest::newRow("latin-1 letter") << QStringLiteral("é") << QByteArray("?");
    }
    void knownCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Cp1251::encode(text), bytes);
    }

    void unassignedByteReadsAsQuestionMark()
    {
        QCOMPARE(Cp1251::decode(QByteArray("\x98")), QStringLiteral("?"));
    }

    void shortStringField()
    {
        const QByteArray f = Cp1251::packShortString(QStringLiteral("лв"), 8);
        // The size is passed because a QByteArray made from a plain C string would end at the
        // first zero.
        QCOMPARE(f, QByteArray("\x02\xEB\xE2\0\0\0\0\0", 8));
        QCOMPARE(Cp1251::unpackShortString(f.constData(), 8), QStringLiteral("лв"));

        // A text longer than the field keeps its first characters.
        const QByteArray cut = Cp1251::packShortString(QString(300, QLatin1Char('x')), 256);
        QCOMPARE(cut.size(), 256);
        // Without the cast a signed char would hold 255 as -1.
        QCOMPARE(quint8(cut[0]), quint8(255));
        QCOMPARE(Cp1251::unpackShortString(cut.constData(), 256), QString(255, QLatin1Char('x')));

        // A damaged length byte cannot read past the field.
        const QByteArray bad("\xFF"
                             "abc",
                             4);
        // The length says 255, but a field of 4 has room for 3 characters. The literal is split
        // because a, b and c are hex digits and would join the \xFF escape.
        QCOMPARE(Cp1251::unpackShortString(bad.constData(), 4), QStringLiteral("abc"));
    }
};

QTEST_GUILESS_MAIN(TestCp1251)
#include "test_cp1251.moc"
