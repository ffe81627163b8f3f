#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>

#include "platform/ui/Dialogs.h"

// The main routine of a benchmark program with windows: an application on the
// offscreen platform (or the one QT_QPA_PLATFORM names, as tools/with-x sets
// it for a real X server), then the benchmarks the command line asks for. With
// scriptedMessages a message the program shows is answered at once rather
// than waiting for a user.
inline int RunWidgetBenchmarks(int argc, char **argv, bool scriptedMessages)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (scriptedMessages)
        Dialogs::setScripted(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
