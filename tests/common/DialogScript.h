#pragma once

#include <QStringList>
#include <QTest>

#include "platform/ui/Dialogs.h"

// The texts of every message shown since the last take, in order; those
// that found no scripted answer are among them and are taken too, so that
// the caller judges them all against the messages it expects.
inline QStringList TakeMessages()
{
    Dialogs::takeUnexpected();
    QStringList r;
    for (const auto &m : Dialogs::takeShown())
        r << m.text;
    return r;
}

// Scripts the message dialogs for the length of one test function. Every
// message must have a scripted answer; one that has none fails the test.
class DialogScript {
public:
    DialogScript() { Dialogs::setScripted(true); }
    ~DialogScript()
    {
        const auto unexpected = Dialogs::takeUnexpected();
        Dialogs::setScripted(false);
        for (const auto &m : unexpected)
            QTest::qFail(qPrintable(QStringLiteral("unscripted message: ") + m.text), __FILE__,
                         __LINE__);
    }

    DialogScript &answer(Dialogs::Answer a)
    {
        Dialogs::pushAnswer(a);
        return *this;
    }
    // The messages appear as real boxes that take the focus, each answered
    // with its scripted answer once it is active (a window test on X).
    DialogScript &realBoxes()
    {
        Dialogs::setRealBoxes(true);
        return *this;
    }
    DialogScript &ok() { return answer(Dialogs::Answer::Ok); }
    DialogScript &yes() { return answer(Dialogs::Answer::Yes); }
    DialogScript &no() { return answer(Dialogs::Answer::No); }
    DialogScript &cancel() { return answer(Dialogs::Answer::Cancel); }

    // The messages shown since the last call, in order.
    QList<Dialogs::Shown> shown() { return Dialogs::takeShown(); }
    QStringList texts()
    {
        QStringList r;
        for (const auto &m : Dialogs::takeShown())
            r << m.text;
        return r;
    }
};
