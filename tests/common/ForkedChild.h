#pragma once

// Support for tests that fork a child process to kill it part-way (a writer,
// a restore): the child never shares a display connection with its parent,
// and the parent never waits on a child for ever.

#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace forked {

// How long a child may run before the test gives up on it: far more than
// any child here needs on a loaded machine, far less than a CI run's limit.
inline constexpr int ChildTimeoutMs = 120000;

// Pins the process to the offscreen platform, whatever display and platform
// it was started with (the environment or a -platform argument). A child
// forked from a process that holds an X connection shares its socket but not
// its event reader thread, and waits for ever on the first reply.
inline void pinOffscreenPlatform(int &argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 && i + 1 < argc) {
            ++i;
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
}

// Waits until the child has ended, at most timeoutMs. A child still running
// then is killed; false tells the caller that it did not end by itself.
inline bool waitChild(pid_t child, int &status, int timeoutMs = ChildTimeoutMs)
{
    status = 0;
    pid_t ended = 0;
    const bool done = QTest::qWaitFor(
        [&] {
            ended = waitpid(child, &status, WNOHANG);
            return ended != 0 && !(ended < 0 && errno == EINTR);
        },
        timeoutMs);
    if (done && ended == child)
        return true;
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

// Reads one byte that the child writes to tell that it has come so far, at
// most timeoutMs; false when nothing came.
inline bool readSignal(int fd, int timeoutMs = ChildTimeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char c = 0;
        return read(fd, &c, 1) == 1;
    }
}

} // namespace forked

// The main of a test that forks: QTEST_MAIN on the offscreen platform.
#define ZELTA_FORKING_TEST_MAIN(TestObject)                                                        \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        forked::pinOffscreenPlatform(argc, argv);                                                  \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
