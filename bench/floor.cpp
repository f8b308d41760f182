/*
 * floor.cpp - what Qt alone costs on this machine, the floor beneath the
 * program's figures. A program of its own that links Qt Widgets and
 * nothing else, so that neither the application's libraries nor its
 * start-up are counted in the floor.
 *
 *   sondrix_floor tick SECONDS    a window of the program's size waking ten
 *                                 times a second
 *   sondrix_floor blink SECONDS   the same, repainting an 18x18 lamp at
 *                                 every wake, as the streaming lamp blinks
 *   sondrix_floor window          a bare window shown: the time from spawn
 *                                 to its being exposed, and the resident
 *                                 memory then
 *
 * CPU is the whole process's (user and system), as the program's figures
 * are; the X server's own is counted in neither. Lines are "name: value
 * unit", as every figure of the bench.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "bench_clock.h"

namespace {

constexpr int kWindowWidth = 960; /* the program's main window */
constexpr int kWindowHeight = 580;

class Lamp : public QWidget {
public:
    using QWidget::QWidget;
    bool lit = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), lit ? Qt::green : Qt::white);
    }
};

void RunLoopFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

void WaitUntilExposed(QWidget &window)
{
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

/* Wakes ten times a second for `seconds`, blinking the lamp or not. */
void Wakes(bool blink, double seconds)
{
    QWidget window;
    window.resize(kWindowWidth, kWindowHeight);
    Lamp lamp(&window);
    lamp.setGeometry(660, 214, 18, 18);
    lamp.setAttribute(Qt::WA_OpaquePaintEvent);
    window.show();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (blink) {
            lamp.lit = !lamp.lit;
            lamp.update();
        }
    });
    tick.start(100);
    RunLoopFor(5.0); // shown and settled
    const double cpu0 = BenchProcessCpuSeconds();
    const double wall0 = BenchMonotonicSeconds();
    RunLoopFor(seconds);
    BenchReport(blink ? "qt_blink_floor_x11" : "qt_tick_floor_x11",
                100.0 * (BenchProcessCpuSeconds() - cpu0) / (BenchMonotonicSeconds() - wall0),
                "% of a core");
}

void BareWindow()
{
    QWidget window;
    window.resize(kWindowWidth, kWindowHeight);
    window.show();
    WaitUntilExposed(window);
    BenchReportStartUp("qt_bare_window");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const char *what = argc > 1 ? argv[1] : "";
    const double seconds = argc > 2 ? atof(argv[2]) : 30.0;
    if (strcmp(what, "tick") == 0 || strcmp(what, "blink") == 0) {
        Wakes(strcmp(what, "blink") == 0, seconds);
    } else if (strcmp(what, "window") == 0) {
        BareWindow();
    } else {
        fprintf(stderr, "usage: sondrix_floor tick|blink SECONDS | window\n");
        return 2;
    }
    return 0;
}
