/*
 * bench_display.cpp - the main page's figures: a stream of 32 readings a
 * second shown (CPU, paints and their pixels by widget, and on Xvfb the
 * screen against the window drawn afresh), and the Quit button's answer
 * under a flood.
 */
#include <stdio.h>

#include <string>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include "Sondrix_uir.h"
#include "app/sondrix_main.h"
#include "appstate/app_state.h"
#include "runtime/rt_test.h"
#include "runtime/runtime.h"
#include "sim/sim_sensor.h"

#include "bench_figures.h"
#include "bench_support.h"

namespace bench {

namespace {

/* The window on the screen, as the X server holds it after the stream's
 * repaints, against the same window drawn whole and afresh: pixels that
 * differ are what a repaint left out. The display is held still first. */
void ReportScreenAgainstWindow(const char *suffix)
{
    QWidget *window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String("MAIN_PANEL"))
            window = w;
    if (!window || !window->screen())
        return;
    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_NOTHING); // the tick leaves the result and the streaming LED alone
    RunFor(0.3);
    const QImage screen = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Sondrix_EndDeviceWork();
    long differing = 0;
    if (screen.size() != drawn.size()) {
        differing = -1;
    } else {
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                differing += screen.pixel(x, y) != drawn.pixel(x, y);
    }
    std::string name = std::string("stream_display_screen_differs") + suffix;
    Report(name.c_str(), differing, "pixels (-1: sizes differ)");
}

} // namespace

/* Streaming at 32 readings per second, shown on the main page for
 * `seconds`; figures are named with `suffix`. */
void StreamDisplay(double seconds, const char *suffix, bool countPaints)
{
    Scratch scratch;
    sim::SimSensor sensor;
    if (!StartConnectedTo(sensor, scratch, "stream display"))
        return;
    RT_TestSelectRingIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, 0); // 32 per second
    RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX);
    RunFor(1.0);
    PaintCounter paints;
    if (countPaints)
        qApp->installEventFilter(&paints);
    const unsigned long taken0 = ReadingsTaken();
    double cpu0 = ThreadCpuSeconds();
    auto from = Clock::now();
    RunMainLoopFor(seconds);
    double wall = Seconds(from, Clock::now());
    double cpu = ThreadCpuSeconds() - cpu0;
    qApp->removeEventFilter(&paints);
    std::string name = std::string("stream_32_per_second_display_cpu") + suffix;
    Report(name.c_str(), 100.0 * cpu / wall, "% of a core");
    ReportReadingRate(std::string("stream_32_per_second_readings_shown") + suffix, taken0, wall);
    if (countPaints) {
        name = std::string("stream_32_per_second_paints") + suffix;
        Report(name.c_str(), paints.total / wall, "paint events per second");
        for (const auto &widget : paints.counts) {
            name = "stream_32_per_second_paints" + std::string(suffix) + "_" + widget.first;
            Report(name.c_str(), widget.second / wall, "per second");
            Report((name + "_pixels").c_str(), paints.pixels[widget.first] / widget.second,
                   "pixels a paint");
        }
    }
    if (countPaints)
        ReportScreenAgainstWindow(suffix);
    RT_TestCommit(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX);
    StopApp();
}

namespace {

/* Time from the Quit button's commit to the end of the main loop while
 * the sensor floods the line and its stream is being shown. */
Clock::time_point gQuitPressedAt;

/* Pressed from inside the tick's display loop, the worst place. */
void PressQuit(void *)
{
    if (!gResultProcessing) {
        RT_PostCall(PressQuit, nullptr);
        return;
    }
    gQuitPressedAt = Clock::now();
    RT_TestCommit(gMainPanel, PANEL_QUIT_BUTTON);
}

} // namespace

void BenchQuitUnderFlood()
{
    Scratch scratch;
    sim::SimSensor sensor;
    if (!StartConnectedTo(sensor, scratch, "quit under a flood"))
        return;
    RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX);
    sensor.flood(size_t(1) << 32);
    if (!RunUntil([] { return !Text(gMainPanel, PANEL_RESULT).empty(); }, 5.0))
        fprintf(stderr, "quit under a flood: no reading shown\n");
    RunFor(1.0);
    RT_PostCall(PressQuit, nullptr);
    Sondrix_RunMainLoop();
    Report("quit_under_flood", 1000.0 * Seconds(gQuitPressedAt, Clock::now()), "ms");
    sensor.flood(0);
    StopApp();
}

void BenchStreamDisplay()
{
    StreamDisplay(10.0, "", false);
}

} // namespace bench
