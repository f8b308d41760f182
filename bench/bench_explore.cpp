/*
 * bench_explore.cpp - looking into the data on the graph page: the time a
 * frame of wheel zoom, drag pan and cursor takes (the event and the
 * repaint it causes) with a day of records kept and with a 1,000,000-line
 * result file, the time a stretch's figures take over a day of records,
 * and what one live reading costs the graph page (its CPU, and the pixels
 * it repaints) while it follows, fits, or fits with a cursor shown. Meant
 * for Xvfb, where painting is real.
 */
#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QMouseEvent>
#include <QWheelEvent>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "graph/graph_explore.h"
#include "readings/realtime_records.h"
#include "readings/stretch_panel.h"
#include "records/reading_records.h"
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"
#include "runtime/runtime.h"
#include "sim/sim_sensor.h"

#include "bench_figures.h"
#include "bench_support.h"

namespace bench {

namespace {

QChartView *ChartView()
{
    return rt::controlWidget(gGraphTabPanel, GRAPH_STRIP_CHART)->findChild<QChartView *>();
}

QPoint InPlot(double across, double up = 0.5)
{
    QChart *chart = ChartView()->chart();
    const QRectF plot = chart->plotArea();
    const QPointF at(plot.left() + across * plot.width(), plot.bottom() - up * plot.height());
    return ChartView()->mapFromScene(chart->mapToScene(at));
}

void Send(QEvent::Type type, QPoint at, Qt::MouseButtons held,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *port = ChartView()->viewport();
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, port->mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(port, &event);
}

void Wheel(QPoint at, int notches)
{
    QWidget *port = ChartView()->viewport();
    QWheelEvent event(at, port->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &event);
}

/* Frames of one gesture: each step's event, then the chart painted whole;
 * the pixels painted a frame, the mean and the slowest frame. */
void Frames(const std::string &name, int count, const std::function<void(int)> &step)
{
    PaintCounter paints;
    qApp->installEventFilter(&paints);
    std::vector<double> ms;
    for (int i = 0; i < count; i++) {
        const auto from = Clock::now();
        step(i);
        /* The scene's queued changes reach the view, and the whole chart
         * is painted anew: no frame of the gesture costs more. */
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents();
        ChartView()->grab();
        ms.push_back(Seconds(from, Clock::now()) * 1000.0);
    }
    qApp->removeEventFilter(&paints);
    double painted = 0;
    for (const auto &widget : paints.pixels)
        painted += widget.second;
    Report((name + "_painted_pixels_per_frame").c_str(), painted / count, "pixels");
    double sum = 0;
    for (double m : ms)
        sum += m;
    Report((name + "_frame_mean").c_str(), sum / double(ms.size()), "ms");
    Report((name + "_frame_worst").c_str(), *std::max_element(ms.begin(), ms.end()), "ms");
}

/* Zoomed out to all that is kept and in again, panned across, the cursor
 * moved over the plot. */
void Gestures(const std::string &prefix)
{
    RT_ResetChartView(gGraphTabPanel, GRAPH_STRIP_CHART);
    Frames(prefix + "_zoom", 60, [](int i) { Wheel(InPlot(0.9), i < 30 ? -2 : 2); });
    // From a view of an hour's width, dragged 20 pixels a frame.
    RT_ResetChartView(gGraphTabPanel, GRAPH_STRIP_CHART);
    for (int i = 0; i < 12; i++)
        Wheel(InPlot(0.9), -1);
    Send(QEvent::MouseButtonPress, InPlot(0.8), Qt::LeftButton);
    Frames(prefix + "_pan", 60, [](int i) {
        Send(QEvent::MouseMove, InPlot(0.8) + QPoint(20 * (i + 1), 0), Qt::LeftButton);
    });
    Send(QEvent::MouseButtonRelease, InPlot(0.8) + QPoint(1200, 0), Qt::NoButton);
    RT_ResetChartView(gGraphTabPanel, GRAPH_STRIP_CHART);
    Frames(prefix + "_cursor", 60,
           [](int i) { Send(QEvent::MouseMove, InPlot(0.1 + 0.8 * i / 60.0), Qt::NoButton); });
    char readout[128] = "";
    RT_GetChartCursorText(gGraphTabPanel, GRAPH_STRIP_CHART, readout, sizeof readout);
    fprintf(stderr, "%s: the cursor reads %s\n", prefix.c_str(), readout);
    RT_ResetChartView(gGraphTabPanel, GRAPH_STRIP_CHART);
}

/* Readings as the line processor takes them, one a second, until the
 * collection holds n. */
void FeedUntilKept(long n)
{
    for (int i = 0; Sondrix_DataResultRecCount() < n; i++) {
        Sondrix_RealTimeDataTabProcessDatalineRec(i % 2 ? "12.345" : "12.351");
        RT_TestStallProgram(1.0);
    }
}

/* The graph page with the sensor streaming once a second, 20 s: the
 * user-interface thread's CPU (the simulated sensor has a thread of its
 * own). */
void LiveCpu(const char *mode)
{
    PaintCounter paints;
    qApp->installEventFilter(&paints);
    const unsigned long taken0 = ReadingsTaken();
    const double thread0 = ThreadCpuSeconds();
    const auto from = Clock::now();
    RunFor(20.0);
    const double wall = Seconds(from, Clock::now());
    qApp->removeEventFilter(&paints);
    const std::string figure = std::string("graph_live_1_per_second_") + mode;
    Report((figure + "_ui_thread_cpu").c_str(), 100.0 * (ThreadCpuSeconds() - thread0) / wall,
           "% of a core");
    ReportReadingRate(figure + "_readings_per_second", taken0, wall);
    /* What each reading repaints, which the load does not change. */
    const double readings = std::max(1.0, double(ReadingsTaken() - taken0));
    double painted = 0;
    for (const auto &widget : paints.pixels) {
        painted += widget.second;
        fprintf(stderr, "%s: %s painted %.0f pixels a reading\n", figure.c_str(),
                widget.first.c_str(), widget.second / readings);
    }
    Report((figure + "_painted_pixels_per_reading").c_str(), painted / readings, "pixels");
}

void WriteTimedResultFile(const std::string &file, int lines)
{
    std::ofstream out(file, std::ios::binary);
    out << "Run 1\r\nDate & Time,Conc,Temp,Cond,Scale,Flow,Batch,Operator\r\n";
    const QDateTime start(QDate(2021, 3, 3), QTime(8, 15, 42));
    for (int i = 0; i < lines; i++) {
        const QString stamp = start.addSecs(i).toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
        out << stamp.toStdString() << "," << 12 + i % 100 * 0.01 << ",21.5,1.20,50,0.8,B7,ana\r\n";
    }
}

} // namespace

void BenchExplore()
{
    Scratch scratch;
    sim::SimSensor sensor;
    sensor.start(scratch.portsDir(), 1);
    if (!StartConnected("explore"))
        return;
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX);
    RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX);
    RunFor(3.0); /* the first readings in, the window settled */

    LiveCpu("follow");
    Sondrix_GraphSetYAxisFit(true);
    LiveCpu("fit");
    Send(QEvent::MouseMove, InPlot(0.5), Qt::NoButton);
    LiveCpu("fit_cursor");
    Sondrix_GraphSetYAxisFit(false);
    sensor.setStreaming(false, 6);
    RunFor(0.5);

    FeedUntilKept(24 * 60 * 60);
    RunFor(0.3);
    Report("explore_records_kept", double(Sondrix_DataResultRecCount()), "records");
    Gestures("explore_day");

    std::vector<double> ms;
    for (int i = 0; i < 20; i++) {
        const auto from = Clock::now();
        Sondrix_StretchChoose(0.0, 1e12); /* every record kept */
        ms.push_back(Seconds(from, Clock::now()) * 1000.0);
    }
    Report("stretch_figures_of_a_day_worst", *std::max_element(ms.begin(), ms.end()), "ms");

    const std::string file = scratch.root() + "/million.csv";
    WriteTimedResultFile(file, 1000000);
    RT_SetPopupResponder(AnswerFileDialogs, (void *)file.c_str());
    RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN);
    RT_SetPopupResponder(nullptr, nullptr);
    RunFor(0.5);
    Gestures("explore_million_line_file");
    remove(file.c_str());

    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX);
    StopApp();
}

} // namespace bench
