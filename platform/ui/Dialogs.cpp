#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include "platform/ui/Hourglass.h"

namespace {
struct ScriptState {
    bool on = false;
    QList<Dialogs::Answer> answers;
    QList<Dialogs::Shown> shown;
    QList<Dialogs::Shown> unexpected;
};

ScriptState &state()
{
    static ScriptState s;
    return s;
}

Dialogs::Answer safestAnswer(Dialogs::Kind kind)
{
    switch (kind) {
    case Dialogs::Kind::Confirmation:
        return Dialogs::Answer::No;
    case Dialogs::Kind::YesNoCancel:
        return Dialogs::Answer::Cancel;
    default:
        return Dialogs::Answer::Ok;
    }
}

Dialogs::Answer showBox(Dialogs::Kind kind, const QString &text)
{
    QWidget *parent = QApplication::activeWindow();
    const QString title = QApplication::applicationDisplayName();
    switch (kind) {
    case Dialogs::Kind::Error:
        QMessageBox::critical(parent, title, text);
        return Dialogs::Answer::Ok;
    case Dialogs::Kind::Warning:
        QMessageBox::warning(parent, title, text);
        return Dialogs::Answer::Ok;
    case Dialogs::Kind::Information:
        QMessageBox::information(parent, title, text);
        return Dialogs::Answer::Ok;
    case Dialogs::Kind::Confirmation:
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes
                   ? Dialogs::Answer::Yes
                   : Dialogs::Answer::No;
    case Dialogs::Kind::YesNoCancel: {
        const auto b = QMessageBox::question(
            parent, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
            QMessageBox::Yes);
        if (b == QMessageBox::Yes)
            return Dialogs::Answer::Yes;
        if (b == QMessageBox::No)
            return Dialogs::Answer::No;
        return Dialogs::Answer::Cancel;
    }
    }
    return Dialogs::Answer::Ok;
}
} // namespace

Dialogs::Answer Dialogs::show(Kind kind, const QString &text)
{
    // A message is never shown under the hourglass.
    Hourglass::suspend();
    ScriptState &s = state();
    if (!s.on) {
        // Headless runs have nobody to answer a box: a message that nobody
        // scripted ends the run instead of waiting for ever.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            qFatal("message shown without a scripted answer: %s", qPrintable(text));
        return showBox(kind, text);
    }
    Answer a;
    if (s.answers.isEmpty()) {
        a = safestAnswer(kind);
        s.unexpected.append({kind, text, a});
    } else {
        a = s.answers.takeFirst();
    }
    s.shown.append({kind, text, a});
    return a;
}

void Dialogs::error(const QString &text)
{
    show(Kind::Error, text);
}
void Dialogs::warning(const QString &text)
{
    show(Kind::Warning, text);
}
void Dialogs::information(const QString &text)
{
    show(Kind::Information, text);
}
bool Dialogs::confirm(const QString &text)
{
    return show(Kind::Confirmation, text) == Answer::Yes;
}
Dialogs::Answer Dialogs::yesNoCancel(const QString &text)
{
    return show(Kind::YesNoCancel, text);
}

void Dialogs::setScripted(bool on)
{
    ScriptState &s = state();
    s = ScriptState{};
    s.on = on;
}

bool Dialogs::scripted()
{
    return state().on;
}
void Dialogs::pushAnswer(Answer answer)
{
    state().answers.append(answer);
}
int Dialogs::pendingAnswers()
{
    return int(state().answers.size());
}

QList<Dialogs::Shown> Dialogs::takeShown()
{
    QList<Shown> r;
    r.swap(state().shown);
    return r;
}

QList<Dialogs::Shown> Dialogs::takeUnexpected()
{
    QList<Shown> r;
    r.swap(state().unexpected);
    return r;
}
