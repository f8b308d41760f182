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
 *   sondrix_floor chart SECONDS   a polyline with axes (frame, grid, value
 *                                 and time labels) painted with QPainter,
 *                                 a point added and repainted once a
 *                                 second: from 10 points on while it
 *                                 fills, then at 300 points scrolling
 *   sondrix_floor table SECONDS   a QTableView over a model of 300 rows of
 *                                 four columns, a row a second added at
 *                                 the end and the oldest dropped, the view
 *                                 following the newest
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
#include <QDateTime>
#include <QEventLoop>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <deque>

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

/* CPU of the process, as % of a core, while the loop runs for `seconds`. */
double CpuPercentOver(double seconds)
{
    const double cpu0 = BenchProcessCpuSeconds();
    const double wall0 = BenchMonotonicSeconds();
    RunLoopFor(seconds);
    return 100.0 * (BenchProcessCpuSeconds() - cpu0) / (BenchMonotonicSeconds() - wall0);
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
    BenchReport(blink ? "qt_blink_floor_x11" : "qt_tick_floor_x11", CpuPercentOver(seconds),
                "% of a core");
}

constexpr int kChartPoints = 300; /* the strip chart's points per screen */

/* The same visible work as the live graph: a frame, a grid of 10 by 5, the
 * y values at the grid's lines, a time and a date under each vertical
 * line, and the polyline of the points, all repainted at every point. */
class PlainChart : public QWidget {
public:
    using QWidget::QWidget;
    std::deque<double> values;
    double firstSecond = 0; /* the time of values.front() */

    void add(double value)
    {
        values.push_back(value);
        if (int(values.size()) > kChartPoints) {
            values.pop_front();
            firstSecond += 1;
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const QRectF plot(60, 10, width() - 80, height() - 60);
        painter.setPen(QColor(0xd0, 0xd0, 0xd0));
        for (int i = 1; i < 10; i++) {
            const double x = plot.left() + plot.width() * i / 10;
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
        for (int i = 1; i < 5; i++) {
            const double y = plot.top() + plot.height() * i / 5;
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        painter.setPen(Qt::black);
        painter.drawRect(plot);
        double low = 1e300, high = -1e300;
        for (double v : values) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
        if (values.empty() || high <= low) {
            low = values.empty() ? 0 : values.front() - 1;
            high = low + 2;
        }
        for (int i = 0; i <= 5; i++) {
            const double y = plot.bottom() - plot.height() * i / 5;
            painter.drawText(QRectF(0, y - 8, plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(low + (high - low) * i / 5, 'f', 2));
        }
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1614759342);
        for (int i = 0; i <= 10; i++) {
            const double x = plot.left() + plot.width() * i / 10;
            const QDateTime at = start.addSecs(qint64(firstSecond) + kChartPoints * i / 10);
            painter.drawText(QRectF(x - 40, plot.bottom() + 4, 80, 40), Qt::AlignHCenter | Qt::AlignTop,
                             at.toString(QStringLiteral("HH:mm:ss\nMM/dd/yyyy")));
        }
        QPolygonF line;
        for (size_t i = 0; i < values.size(); i++)
            line << QPointF(plot.left() + plot.width() * double(i) / (kChartPoints - 1),
                            plot.bottom() - plot.height() * (values[i] - low) / (high - low));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::red, 1));
        painter.drawPolyline(line);
    }
};

double SampleValue(int n)
{
    return 12.0 + 0.3 * std::sin(n * 0.1);
}

/* The live graph's floor: filling from 10 points on, then full. */
void Chart(double seconds)
{
    QWidget window;
    window.resize(kWindowWidth, kWindowHeight);
    PlainChart chart(&window);
    chart.setGeometry(20, 60, kWindowWidth - 40, kWindowHeight - 120);
    chart.setAttribute(Qt::WA_OpaquePaintEvent);
    int n = 0;
    while (n < 10)
        chart.add(SampleValue(n++));
    window.show();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] { chart.add(SampleValue(n++)); });
    tick.start(1000);
    RunLoopFor(2.0); // shown and settled
    BenchReport("qt_chart_filling_floor_x11", CpuPercentOver(seconds), "% of a core");
    while (n < kChartPoints + 10)
        chart.add(SampleValue(n++));
    RunLoopFor(2.0);
    BenchReport("qt_chart_steady_floor_x11", CpuPercentOver(seconds), "% of a core");
}

/* The live table's floor: full, a row a second, following the newest. */
void Table(double seconds)
{
    QWidget window;
    window.resize(kWindowWidth, kWindowHeight);
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels({"Date", "Time", "Value", "Units"});
    QTableView view(&window);
    view.setGeometry(20, 60, kWindowWidth - 40, kWindowHeight - 120);
    view.setModel(&model);
    view.setAlternatingRowColors(true);
    int n = 0;
    auto addRow = [&] {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1614759342 + n);
        model.appendRow({new QStandardItem(at.toString(QStringLiteral("MM/dd/yyyy"))),
                         new QStandardItem(at.toString(QStringLiteral("HH:mm:ss"))),
                         new QStandardItem(QString::number(SampleValue(n), 'f', 3)),
                         new QStandardItem(QStringLiteral("mg/L"))});
        model.setVerticalHeaderItem(model.rowCount() - 1, new QStandardItem(QString::number(n + 1)));
        n++;
        if (model.rowCount() > kChartPoints)
            model.removeRow(0);
        view.scrollToBottom();
    };
    while (n < kChartPoints)
        addRow();
    window.show();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, addRow);
    tick.start(1000);
    RunLoopFor(3.0); // shown and settled
    BenchReport("qt_table_floor_x11", CpuPercentOver(seconds), "% of a core");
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
    } else if (strcmp(what, "chart") == 0) {
        Chart(seconds);
    } else if (strcmp(what, "table") == 0) {
        Table(seconds);
    } else {
        fprintf(stderr, "usage: sondrix_floor tick|blink|chart|table SECONDS | window\n");
        return 2;
    }
    return 0;
}
