#include "platform/ui/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <optional>

#include "platform/ui/Hourglass.h"

namespace {
struct ScriptState {
    bool on = false;
    bool realBoxes = false;
    QList<Dialogs::Answer> answers;
    QList<Dialogs::Shown> shown;
    QList<Dialogs::Shown> unexpected;
    std::function<void(const Dialogs::Shown &)> hook;
    std::function<Dialogs::Answer(Dialogs::Kind, const QString &)> answerer;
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

QMessageBox::StandardButton buttonOf(Dialogs::Answer a)
{
    switch (a) {
    case Dialogs::Answer::Yes:
        return QMessageBox::Yes;
    case Dialogs::Answer::No:
        return QMessageBox::No;
    case Dialogs::Answer::Cancel:
        return QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

// The window a box belongs to. A box always has one while any window is
// shown: a box of its own would count as the program's last window, and its
// closing would end the program while the main window is hidden (as it is
// under the nutritive-value editor and the indicator catalogue).
QWidget *ownerWindow()
{
    if (QWidget *w = QApplication::activeWindow())
        return w;
    if (QWidget *w = QApplication::activeModalWidget())
        return w;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized() && w->windowType() != Qt::ToolTip &&
            w->windowType() != Qt::Popup)
            return w;
    return nullptr;
}

// Shows the box; with an answer given, presses its button once the box has
// become the active window, as a user would after it took the focus.
Dialogs::Answer showBox(Dialogs::Kind kind, const QString &text,
                        std::optional<Dialogs::Answer> autoAnswer = std::nullopt)
{
    QMessageBox::Icon icon = QMessageBox::Question;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
    switch (kind) {
    case Dialogs::Kind::Error:
        icon = QMessageBox::Critical;
        break;
    case Dialogs::Kind::Warning:
        icon = QMessageBox::Warning;
        break;
    case Dialogs::Kind::Information:
        icon = QMessageBox::Information;
        break;
    case Dialogs::Kind::Confirmation:
        buttons = QMessageBox::Yes | QMessageBox::No;
        defaultButton = QMessageBox::No;
        break;
    case Dialogs::Kind::YesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        defaultButton = QMessageBox::Yes;
        break;
    }
    QMessageBox box(icon, QApplication::applicationDisplayName(), text, buttons, ownerWindow());
    box.setDefaultButton(defaultButton);
    // The buttons speak the program's language.
    static const struct {
        QMessageBox::StandardButton button;
        const char *text;
    } captions[] = {{QMessageBox::Ok, "OK"},
                    {QMessageBox::Yes, "Да"},
                    {QMessageBox::No, "Не"},
                    {QMessageBox::Cancel, "Отказ"}};
    for (const auto &c : captions)
        if (QAbstractButton *b = box.button(c.button))
            b->setText(QString::fromUtf8(c.text));
    if (autoAnswer) {
        const QMessageBox::StandardButton wanted = buttonOf(*autoAnswer);
        auto *timer = new QTimer(&box);
        int tries = 0;
        QObject::connect(timer, &QTimer::timeout, &box, [&box, timer, wanted, &tries] {
            // The box asks for the focus as a window manager would give it,
            // then has up to a second to get it.
            if (!box.isVisible())
                return;
            if (!box.isActiveWindow() && tries++ % 5 == 0)
                box.activateWindow();
            if (!box.isActiveWindow() && tries < 100)
                return;
            timer->stop();
            if (QAbstractButton *b = box.button(wanted))
                b->click();
            else
                box.reject();
        });
        timer->start(10);
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Dialogs::Answer::Yes;
    case QMessageBox::No:
        return Dialogs::Answer::No;
    case QMessageBox::Cancel:
        return Dialogs::Answer::Cancel;
    default:
        // A question closed without an answer counts as its safest answer.
        return safestAnswer(kind);
    }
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
        if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
            qEnvironmentVariableIsSet("ZELTA_UNATTENDED"))
            qFatal("message shown without a scripted answer: %s", qPrintable(text));
        return showBox(kind, text);
    }
    Answer a;
    if (s.answers.isEmpty() && s.answerer) {
        a = s.answerer(kind, text);
    } else if (s.answers.isEmpty()) {
        a = safestAnswer(kind);
        s.unexpected.append({kind, text, a});
    } else {
        a = s.answers.takeFirst();
    }
    s.shown.append({kind, text, a});
    if (s.hook)
        s.hook(s.shown.last());
    if (s.realBoxes)
        showBox(kind, text, a);
    return a;
}

void Dialogs::setShowHook(std::function<void(const Shown &)> hook)
{
    state().hook = std::move(hook);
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

void Dialogs::setAnswerer(std::function<Answer(Kind, const QString &)> answerer)
{
    state().answerer = std::move(answerer);
}

void Dialogs::setRealBoxes(bool on)
{
    state().realBoxes = on;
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
