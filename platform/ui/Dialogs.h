#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

// Every message of the program goes through this service. A test switches it
// to scripted mode: nothing is shown, each message takes the next scripted
// answer and is recorded with its kind and text.
class Dialogs {
public:
    enum class Kind { Error, Warning, Information, Confirmation, YesNoCancel };
    enum class Answer { Ok, Yes, No, Cancel };

    struct Shown {
        Kind kind;
        QString text;
        Answer answer;
    };

    static void error(const QString &text);
    static void warning(const QString &text);
    static void information(const QString &text);
    // Yes/No question; true for Yes.
    static bool confirm(const QString &text);
    // Yes/No/Cancel question, as for "save changes?".
    static Answer yesNoCancel(const QString &text);

    static Answer show(Kind kind, const QString &text);

    // Test seam.
    static void setScripted(bool on);
    // While scripted: each message is also shown as the real box, which takes
    // the focus as on a desktop, and its scripted answer is pressed once the
    // box is active. Needs a window system (not the offscreen platform).
    static void setRealBoxes(bool on);
    static bool scripted();
    static void pushAnswer(Answer answer);
    // While scripted: the answer to a message that finds no queued answer
    // (instead of the safest one, recorded as unexpected); empty: none.
    static void setAnswerer(std::function<Answer(Kind kind, const QString &text)> answerer);
    static QList<Shown> takeShown();
    // Messages that arrived while scripted with no answer left; each took the
    // safest answer (Ok, No or Cancel).
    static QList<Shown> takeUnexpected();
    static int pendingAnswers();
    // Called with each scripted message as it is shown (a test looks at the
    // program's state at that moment).
    static void setShowHook(std::function<void(const Shown &)> hook);
};
