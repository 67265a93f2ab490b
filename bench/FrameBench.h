#pragma once
// What the benchmarks of a screen share: the demo server, the desk logged in to it, the main
// window at 1280x800 (its tabs built), the floor (one list statement through qmcli), and the
// table that prints the screen's median against the floor's.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

#include "DemoServer.h"
#include "RatioReporter.h"
#include "shell/UnitFrmMain.h"

struct FrameBench {
    DemoServer *server = nullptr;
    TFrmMain *main = nullptr;
};

inline FrameBench &frameBench()
{
    static FrameBench bench;
    return bench;
}

// Registers "QmcliFloor": `sql` through qmcli, logging in each time.
inline void RegisterQmcliFloor(const char *sql)
{
    benchmark::RegisterBenchmark("QmcliFloor", [sql](benchmark::State &state) {
        for (auto _ : state) {
            const qint64 printed = frameBench().server->qmcli(QString::fromLatin1(sql));
            if (printed < 0)
                state.SkipWithError("qmcli failed");
            benchmark::DoNotOptimize(printed);
        }
    })->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

// Runs the registered benchmarks in the window and prints `measured` (a benchmark's name,
// shown as `caption`) against the floor. Answers main()'s exit code.
inline int RunFrameBench(int argc, char **argv, const char *program, const char *measured, const char *caption)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    InitFormats();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    DemoServer server;
    if (!server.start()) {
        std::fprintf(stderr, "%s: qmserver did not start on a demo database\n", program);
        return 1;
    }
    frameBench().server = &server;
    DemoDesk desk(server.url);
    if (!desk.loggedIn) {
        std::fprintf(stderr, "%s: login failed\n", program);
        return 1;
    }
    {
        TFrmMain w;
        w.setWindowState(Qt::WindowNoState);
        w.resize(1280, 800);
        w.show(); // builds the tabs and runs the first one's Init
        frameBench().main = &w;
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const double floor = reporter.Median("QmcliFloor");
        const double screen = reporter.Median(measured);
        if (floor > 0)
            std::printf("\n%-26s %10s %10s\n%-26s %10.1f %10.2f\n%-26s %10.1f %10.2f\n", "3,000 demo clients", "ms",
                        "x floor", "qmcli (floor)", floor, 1.0, caption, screen, screen / floor);
        frameBench().main = nullptr;
    }
    benchmark::Shutdown();
    frameBench().server = nullptr;
    return 0;
}
