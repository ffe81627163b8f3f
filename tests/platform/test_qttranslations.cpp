// Qt's own texts in Bulgarian: the context menu of a line edit (and so of a
// grid's cell editor) and the standard buttons, once the program has
// installed Qt's translations at start.

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include "platform/ui/QtTranslations.h"

class TestQtTranslations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lineEditMenuAndButtonsAreBulgarian()
    {
        QLineEdit edit;
        edit.setText(QStringLiteral("5"));
        auto english = [&] {
            std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
            QStringList texts;
            for (QAction *a : menu->actions())
                if (!a->isSeparator())
                    texts << a->text().section(u'\t', 0, 0); // the shortcut stays
            return texts;
        };
        const QStringList before = english();
        QVERIFY(before.join(u' ').contains(QStringLiteral("Undo")));

        QVERIFY(InstallQtTranslations(*qApp));
        const QStringList after = english();
        QCOMPARE(after.size(), before.size());
        for (const QString &text : after) {
            QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3}"))),
                     qPrintable(text));
        }
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No |
                             QDialogButtonBox::Cancel);
        for (QAbstractButton *b : box.buttons())
            QVERIFY2(!b->text().contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}"))),
                     qPrintable(b->text()));
    }
};

QTEST_MAIN(TestQtTranslations)
#include "test_qttranslations.moc"
