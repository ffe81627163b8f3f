// The program's password: the file's two forms, the change dialog and the
// login prompt.

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "common/DialogScript.h"
#include "core/DclDjb.h"
#include "core/PasW.h"
#include "core/RPasw.h"
#include "platform/os/Cp1251.h"
#include "platform/ui/Modal.h"

namespace {

// Returns the same empty array for a missing file, an unopenable one and an empty one. Before
// taking at(0) of the result a test has to know that a password was written, since at() needs a
// valid index.
QByteArray fileBytes()
{
    QFile f(PasswordFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so the bytes replace the former content whole. The QFile
// closes on return, which puts the data on disk before the test calls the password functions. A
// failing QVERIFY leaves only this helper; the calling test goes on with the failure recorded.
void writeFileBytes(const QByteArray &bytes)
{
    QFile f(PasswordFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Tests for the password file and its two dialogs. The tests share just m_dir and the global
// SettingsFolder, both renewed around each test function and data row, so every test starts with
// no password file and none depends on another.
class TestPassword : public QObject {
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;

    // Fills the change dialog and closes it with "Да".
    void change(const QString &oldPassword, const QString &newPassword, const QString &repeated)
    {
        // The form is built but not executed: accept() is called directly, so no modal loop runs
        // for it. Messages it shows still need a DialogScript in the calling test. The edits cut
        // the texts to their own maximum lengths as setText() stores them.
        TPasForm form;
        form.EOldPath->setText(oldPassword);
        form.ENewPath->setText(newPassword);
        form.EDblPath->setText(repeated);
        form.accept();
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of a data-driven one.
    void init()
    {
        m_dir = new QTemporaryDir;
        // PasswordFilePath() follows this global, so the tests work on a file in the temporary
        // folder and not on the one of a real installation.
        SettingsFolder = m_dir->path();
    }
    // Runs after a failed test too. Deleting the QTemporaryDir removes the folder with whatever
    // the test left in it, including a folder made in place of the file.
    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    // Both states count as "no password", but they differ for the text typed: without a file any
    // text passes, while for an empty file only the empty text is tried here. The change dialog
    // rows below show that an empty file refuses another old password.
    void noFileOrEmptyFileMeansNoPassword()
    {
        QVERIFY(!PasswordIsSet());
        QVERIFY(CheckPassword(QStringLiteral("каквото и да е")));
        writeFileBytes({});
        QVERIFY(!PasswordIsSet());
        QVERIFY(CheckPassword(QString()));
    }

    // The first byte tells the two forms apart: a zero byte marks the hashed one. Matching ignores
    // letter case, so "Фураж2004" is met by its small and capital spellings, yet one other digit
    // or an empty text fails.
    void hashedFormMatchesInAnyLetterCase()
    {
        QVERIFY(WritePassword(QStringLiteral("Фураж2004")));
        QVERIFY(PasswordIsSet());
        const QByteArray first = fileBytes();
        QCOMPARE(first.at(0), '\0');
        // The search has to use code page 1251 bytes, the encoding of the plain form; UTF-8 bytes
        // of the same word would not be found even in a plain file.
        QVERIFY(!first.contains(Cp1251::encode(QStringLiteral("ФУРАЖ2004"))));
        QVERIFY(!first.contains("2004"));
        QVERIFY(CheckPassword(QStringLiteral("фураж2004")));
        QVERIFY(CheckPassword(QStringLiteral("ФУРАЖ2004")));
        QVERIFY(!CheckPassword(QStringLiteral("фураж2005")));
        QVERIFY(!CheckPassword(QString()));
        // A new salt at every write.
        QVERIFY(WritePassword(QStringLiteral("Фураж2004")));
        // The same password written twice must give different bytes, so no test may compare a
        // hashed file with a fixed expected content.
        QVERIFY(fileBytes() != first);
        QVERIFY(CheckPassword(QStringLiteral("фУРАж2004")));
    }

    // CheckPassword() can write as well as read: a right answer to a plain file turns it into the
    // hashed form. A caller that checks a password must expect the file to have changed
    // afterwards.
    void plainFormIsAcceptedOnceAndReplaced()
    {
        writeFileBytes(Cp1251::encode(QStringLiteral("тайна")));
        QVERIFY(PasswordIsSet());
        QVERIFY(!CheckPassword(QStringLiteral("друга")));
        // A wrong attempt must leave the plain file byte for byte as it was. Converting before
        // comparing would store a password from a guess, or lose the real one.
        QCOMPARE(fileBytes(), Cp1251::encode(QStringLiteral("тайна")));
        QVERIFY(CheckPassword(QStringLiteral("ТАЙНА")));
        // Now hashed: the plain characters are gone, the password still holds.
        const QByteArray now = fileBytes();
        QCOMPARE(now.at(0), '\0');
        QVERIFY(!now.contains(Cp1251::encode(QStringLiteral("тайна"))));
        QVERIFY(!now.contains(Cp1251::encode(QStringLiteral("ТАЙНА"))));
        QVERIFY(CheckPassword(QStringLiteral("тАйНа")));
        // One letter short of "тайна", so a match on the beginning alone would be caught here.
        QVERIFY(!CheckPassword(QStringLiteral("тайн")));
    }

    // The file holds 300 letters "a" and the text typed has 255 letters "A". They match because
    // the comparison stops after 255 stored characters; the other 45 are ignored.
    void plainFormCountsItsFirst255Characters()
    {
        const QString longPassword(300, QLatin1Char('a'));
        writeFileBytes(Cp1251::encode(longPassword));
        QVERIFY(CheckPassword(QString(255, QLatin1Char('A'))));
    }

    // "kind" chooses what is put in place of the file and "message" is a fragment of the text that
    // has to be shown, not the whole of it.
    void aFileThatCannotBeReadIsAPasswordNothingMatches_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("a folder of that name") << "folder"
                                               << "не може да се прочете";
        QTest::newRow("damaged hash") << "damaged"
                                      << "е повреден";
        QTest::newRow("hash mark with nothing after it") << "mark only"
                                                         << "е повреден";
    }
    // An unreadable file must not fall back to "no password", or damaging the file would open the
    // program. PasswordIsSet() therefore stays true while no typed text matches.
    void aFileThatCannotBeReadIsAPasswordNothingMatches()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // A folder at the path exists but cannot be opened as a file. In the other two kinds the
        // explicit length 6 is needed: the mark begins with a zero byte, and a QByteArray made
        // from the bare literal would stop there and be empty.
        if (kind == "folder")
            QVERIFY(QDir().mkpath(PasswordFilePath()));
        else if (kind == "damaged")
            writeFileBytes(QByteArray("\0ZPW1\n", 6) + "$argon2id$v=19$m=65536,t=2,p=1$garbage");
        else
            writeFileBytes(QByteArray("\0ZPW1\n", 6));
        QVERIFY(PasswordIsSet());
        DialogScript script;
        // The empty text and the beginning of the stored hash are tried next to an ordinary
        // letter, since a careless comparison with a damaged file might accept either of them.
        for (const QString &typed :
             {QString(), QStringLiteral("x"), QStringLiteral("$argon2id$")}) {
            script.ok();
            QVERIFY2(!CheckPassword(typed), qPrintable(typed));
            // texts() hands over what was shown and starts again from nothing, which is why
            // exactly one text is expected in each round and not one, two and three.
            const QStringList texts = script.texts();
            QCOMPARE(texts.size(), 1);
            QVERIFY2(texts[0].contains(message) && texts[0].contains(PasswordFilePath()),
                     qPrintable(texts[0]));
        }
        // The login lets nobody in; the change dialog changes nothing.
        int prompts = 0;
        {
            // Answers the login prompts: the first two are accepted with "x" and the third is
            // cancelled. The two accepted ones each fail with a message, hence the two ok() below;
            // the cancelled one needs none.
            Modal::ScopedHandler h([&](QDialog *d) {
                d->findChild<QLineEdit *>(QStringLiteral("ENewPath"))->setText(QStringLiteral("x"));
                return ++prompts < 3 ? int(QDialog::Accepted) : int(QDialog::Rejected);
            });
            script.ok().ok();
            QVERIFY(!RunLogin(nullptr));
        }
        QCOMPARE(prompts, 3);
        // Discards the messages of the login, so that the count below covers the change dialog
        // alone.
        script.texts();
        // The first message reports the failed read and the second says that the password stays.
        // The folder must still be there afterwards: the dialog may not replace what it could not
        // read.
        if (kind == "folder") {
            script.ok().ok();
            change(QString(), QStringLiteral("NEW"), QStringLiteral("NEW"));
            const QStringList texts = script.texts();
            QCOMPARE(texts.size(), 2);
            QCOMPARE(texts[1], QStringLiteral("Паролата не се променя."));
            QVERIFY(QFileInfo(PasswordFilePath()).isDir());
        }
    }

    // A new password takes up to 30 characters; the old one as many as a
    // stored password can hold (a plain file counts 255).
    void theEditsTakeTheirLengths()
    {
        // setText() obeys maxLength, so the 40 letters given to this form are stored as 30. If the
        // old password edit were as short as the new ones, a longer password from a plain file
        // could not be typed in to change it.
        TPasForm form;
        QCOMPARE(form.EOldPath->maxLength(), 255);
        QCOMPARE(form.ENewPath->maxLength(), 30);
        QCOMPARE(form.EDblPath->maxLength(), 30);
        // The longest password that can be set can be changed again.
        const QString longest(40, QLatin1Char('a'));
        form.ENewPath->setText(longest);
        form.EDblPath->setText(longest);
        form.accept();
        // No file existed before, so the empty old password was accepted and the first 30 letters
        // became the password.
        QVERIFY(CheckPassword(longest.left(30)));
        DialogScript script;
        // No ok() is scripted, so a message would fail the test. Two empty new texts remove the
        // password.
        change(longest.left(30), QString(), QString());
        QVERIFY(!PasswordIsSet());
    }

    void aPasswordThatCannotBeWrittenIsSaidSo()
    {
        QVERIFY(WritePassword(QStringLiteral("OLD")));
        // The settings folder is gone and a file stands in its place.
        const QString folder = SettingsFolder;
        // The parent "blocked" is created as a plain file just below, so the folder
        // "blocked/Settings" cannot be made and the write has to fail.
        SettingsFolder = m_dir->filePath(QStringLiteral("blocked/Settings"));
        QFile blocker(m_dir->filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DialogScript script;
        script.ok();
        // Under the redirected path there is no password file, so the empty old password passes
        // and the failure comes from the write alone.
        change(QString(), QStringLiteral("NEW"), QStringLiteral("NEW"));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Паролата не се променя.")});
        // Going back to the first folder shows that the failed change left the password stored
        // there untouched.
        SettingsFolder = folder;
        QVERIFY(CheckPassword(QStringLiteral("old")));
    }

    // The letters beyond the Bulgarian alphabet have their capitals in code page 1251 and must be
    // raised. For "µ" the Unicode capital is the Greek letter U+039C, which that page cannot
    // encode, so raising it would lose the character.
    void upperCaseFollowsTheCyrillicCodePage()
    {
        QCOMPARE(PasswordUpper(QStringLiteral("абв їєґ ўђ abc")), QStringLiteral("АБВ ЇЄҐ ЎЂ ABC"));
        // A letter whose capital the code page does not hold stays as it is.
        QCOMPARE(PasswordUpper(QStringLiteral("µ")), QStringLiteral("µ"));
    }

    // Each row: the file before, the three edits, the error shown (empty for
    // none) and a password that matches afterwards ("-" when none is set).
    void changeDialog_data()
    {
        QTest::addColumn<QString>("before"); // "" no file, "plain:x", "hash:x", "empty"
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("matchesAfter");

        // The dialog's texts are compared whole in changeDialog(), line break included.
        const QString wrongOld = QStringLiteral("НЕВЯРНА СТАРА ПАРОЛА!\nПаролата не се променя.");
        const QString differ =
            QStringLiteral("РАЗЛИЧНИ НОВА ПАРОЛА И ПОВТОРЕНИЕТО Й!\nПаролата не се променя.");
        QTest::newRow("no file: any old password") << ""
                                                   << "нещо"
                                                   << "нова"
                                                   << "нова"
                                                   << ""
                                                   << "НОВА";
        QTest::newRow("right old password") << "hash:стара"
                                            << "СТАРА"
                                            << "нова"
                                            << "нова"
                                            << ""
                                            << "Нова";
        QTest::newRow("wrong old password") << "hash:стара"
                                            << "друга"
                                            << "нова"
                                            << "нова" << wrongOld << "стара";
        // The repetition is compared exactly, although a stored password matches in any letter
        // case: "нова" and "Нова" count as different here.
        QTest::newRow("repetition differs in case") << "hash:стара"
                                                    << "стара"
                                                    << "нова"
                                                    << "Нова" << differ << "стара";
        QTest::newRow("empty new password removes it") << "hash:стара"
                                                       << "стара"
                                                       << ""
                                                       << ""
                                                       << ""
                                                       << "-";
        QTest::newRow("plain file replaced by the hash") << "plain:стара"
                                                         << "СТАРА"
                                                         << "нова"
                                                         << "нова"
                                                         << ""
                                                         << "нОВА";
        // A plain file of an older installation may hold more than 30
        // characters; a hashed file keeps them when it was turned from it.
        const QString longOld = QStringLiteral("парола от повече от тридесет знака 2004");
        // The old password has 39 characters. An old password edit cut at 30 would never match it,
        // so these long rows fail if its limit is lowered to that of the new password.
        QTest::newRow("long plain password changed")
            << "plain:" + longOld << longOld.toUpper() << "нова"
            << "нова"
            << ""
            << "нова";
        QTest::newRow("long plain password removed") << "plain:" + longOld << longOld << ""
                                                     << ""
                                                     << ""
                                                     << "-";
        QTest::newRow("long hashed password changed") << "hash:" + longOld << longOld << "нова"
                                                      << "нова"
                                                      << ""
                                                      << "нова";
        QTest::newRow("empty file matches an empty old password") << "empty"
                                                                  << ""
                                                                  << "нова"
                                                                  << "нова"
                                                                  << ""
                                                                  << "нова";
        // Unlike the missing file of the first row, an empty file does compare the old password.
        // After the refusal it is still empty, hence "-".
        QTest::newRow("empty file refuses another old password") << "empty"
                                                                 << "х"
                                                                 << "нова"
                                                                 << "нова" << wrongOld << "-";
    }
    void changeDialog()
    {
        QFETCH(QString, before);
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, repeated);
        QFETCH(QString, error);
        QFETCH(QString, matchesAfter);

        // The prefix chooses the form written and mid() drops it: 6 characters for "plain:", 5 for
        // "hash:". An empty "before" meets no branch and leaves the folder without a file.
        if (before == QLatin1String("empty"))
            writeFileBytes({});
        else if (before.startsWith(QLatin1String("plain:")))
            writeFileBytes(Cp1251::encode(before.mid(6)));
        else if (before.startsWith(QLatin1String("hash:")))
            QVERIFY(WritePassword(before.mid(5)));

        DialogScript script;
        // An answer is scripted only where an error is expected, so an unexpected message fails
        // the row.
        if (!error.isEmpty())
            script.ok();
        change(oldPassword, newPassword, repeated);
        const auto shown = script.shown();
        if (error.isEmpty()) {
            QVERIFY(shown.isEmpty());
        } else {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
            QCOMPARE(shown[0].text, error);
        }
        // The refused rows arrive here too: their last column names the old password, which shows
        // that a refusal changed nothing.
        if (matchesAfter == QLatin1String("-")) {
            QVERIFY(!PasswordIsSet());
        } else {
            QVERIFY(PasswordIsSet());
            QVERIFY(CheckPassword(matchesAfter));
            QCOMPARE(fileBytes().at(0), '\0');
        }
    }

    // Comparing bytes is stricter than checking the password: writing even the same password again
    // would take a new salt and change the file.
    void cancelChangesNothing()
    {
        QVERIFY(WritePassword(QStringLiteral("стара")));
        const QByteArray before = fileBytes();
        TPasForm form;
        form.EOldPath->setText(QStringLiteral("стара"));
        form.ENewPath->setText(QStringLiteral("x"));
        form.EDblPath->setText(QStringLiteral("x"));
        form.reject();
        QCOMPARE(fileBytes(), before);
    }

    void dialogsHideWhatIsTyped()
    {
        TPasForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("ПРОМЯНА НА ПАРОЛА"));
        for (QLineEdit *e : {form.EOldPath, form.ENewPath, form.EDblPath})
            QCOMPARE(e->echoMode(), QLineEdit::Password);
        TRPaswForm prompt;
        QCOMPARE(prompt.windowTitle(), QStringLiteral("ПАРОЛА"));
        QCOMPARE(prompt.ENewPath->echoMode(), QLineEdit::Password);
        // Compares laid-out positions, so a label text grown too wide for its place shows up here.
        // QRect::right() is the last pixel inside, so a button ending at 84 lets the next begin at
        // 99, with 14 free pixels between them.
        QVERIFY(prompt.ENewPath->geometry().left() > prompt.Label1->geometry().right());
        QVERIFY(prompt.BCancel->geometry().left() >= prompt.BYes->geometry().right() + 15);
    }

    void loginRepeatsUntilRightOrCancelled()
    {
        QVERIFY(WritePassword(QStringLiteral("ключ")));
        // One text for each expected prompt. The handler takes them from the front, so a fourth
        // prompt would find the list empty.
        QStringList typed{QStringLiteral("грешка"), QStringLiteral("пак"), QStringLiteral("КЛЮЧ")};
        int prompts = 0;
        {
            Modal::ScopedHandler h([&](QDialog *d) {
                ++prompts;
                // A dialog of another class is rejected and not filled, which ends the login and
                // fails the test in place of following a null pointer.
                auto *p = qobject_cast<TRPaswForm *>(d);
                if (!p)
                    return int(QDialog::Rejected);
                p->ENewPath->setText(typed.takeFirst());
                return int(QDialog::Accepted);
            });
            DialogScript script; // a wrong password shows no message
            QVERIFY(RunLogin(nullptr));
        }
        QCOMPARE(prompts, 3);

        prompts = 0;
        // The second login is cancelled at its second prompt: after one wrong password, cancelling
        // must still refuse entry. The count has to start again from 0 because the handler's
        // answer depends on it.
        Modal::ScopedHandler h([&](QDialog *d) {
            ++prompts;
            if (prompts == 1) {
                qobject_cast<TRPaswForm *>(d)->ENewPath->setText(QStringLiteral("грешка"));
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        QVERIFY(!RunLogin(nullptr));
        QCOMPARE(prompts, 2);
    }

    // The handler would reject a prompt, so the login can succeed only without one; the count
    // proves that none was opened.
    void noPasswordNoPrompt()
    {
        int prompts = 0;
        Modal::ScopedHandler h([&](QDialog *) {
            ++prompts;
            return int(QDialog::Rejected);
        });
        QVERIFY(RunLogin(nullptr));
        QCOMPARE(prompts, 0);
    }
};

// The forms are widgets, so the generated main has to create a QApplication. The moc file is
// included because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestPassword)
#include "test_password.moc"
