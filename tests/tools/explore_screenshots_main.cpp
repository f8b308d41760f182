/*
 * explore_screenshots_main.cpp - sondrix-explore-screenshots DIR [dark]:
 * pictures of looking into the data, saved into DIR: the graph with a
 * fitted y axis, a stretch chosen and the cursor on a point
 * (graph-stretch.png), the graph's context menu opened from the keyboard
 * (graph-menu.png), the graph zoomed in and paused (graph-paused.png),
 * and rows chosen in the table with their figures (table-stretch.png);
 * with "dark" in a dark desktop's palette, each name then starting with
 * "dark-".
 *
 * It runs the real start-up in a scratch folder with a simulated sensor on
 * COM3, connects, feeds ten minutes of a drifting reading through the line
 * processor, and works the graph and the table with the mouse and the
 * wheel as an operator would.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTableView>
#include <QTemporaryDir>

#include "Sondrix_uir.h"
#include "app/sondrix_main.h"
#include "appstate/app_state.h"
#include "devlink/device_session.h"
#include "graph/graph_explore.h"
#include "readings/realtime_records.h"
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"
#include "runtime/runtime.h"
#include "sim/sim_sensor.h"
#include "tests/support/input_events.h"
#include "tests/tools/scratch_home.h"

// 4 January 2027, 14:00:00 local, in seconds since 1900.
static const double kJanuary4At1400 = 4008060000.0;

static QChartView *ChartView()
{
    return rt::controlWidget(gGraphTabPanel, GRAPH_STRIP_CHART)->findChild<QChartView *>();
}

static QPoint InPlot(double across, double up)
{
    QChart *chart = ChartView()->chart();
    const QRectF plot = chart->plotArea();
    return ChartView()->mapFromScene(chart->mapToScene(
        QPointF(plot.left() + across * plot.width(), plot.bottom() - up * plot.height())));
}

static int Save(const QString &dir, bool dark, const char *name)
{
    ProcessFor(0.3);
    const QString path = dir + "/" + (dark ? "dark-" : "") + name;
    return RT_SavePanelImage(gMainPanel, path.toLocal8Bit().constData());
}

/* The window with the chart's open menu drawn over it where it stands:
 * the menu is a window of its own, which the panel's picture leaves out. */
static int SaveWithMenu(const QString &dir, bool dark, const char *name)
{
    ProcessFor(0.3);
    auto *menu = ChartView()->findChild<QMenu *>(QStringLiteral("rtChartMenu"));
    if (!menu || !menu->isVisible())
        return -1;
    QWidget *main = rt::panelWidget(gMainPanel);
    QPixmap shot = main->grab();
    {
        QPainter painter(&shot);
        painter.drawPixmap(main->mapFromGlobal(menu->pos()), menu->grab());
    }
    const QString path = dir + "/" + (dark ? "dark-" : "") + name;
    const bool saved = shot.save(path, "PNG");
    menu->close();
    return saved ? 0 : -1;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: sondrix-explore-screenshots DIR [dark]\n");
        return 2;
    }
    const QString dir = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    const bool dark = argc > 2 && strcmp(argv[2], "dark") == 0;

    QTemporaryDir scratch;
    if (!EnterScratchHome(scratch))
        return 1;
    sim::SimConfig config;
    config.id.serial = "SN10482";
    config.id.productId = "SDX-200";
    sim::SimSensor sensor(config);
    if (!sensor.start((scratch.path() + "/config/sondrix/ports").toStdString(), 3)) {
        fprintf(stderr, "sondrix-explore-screenshots: %s\n", sensor.lastError().c_str());
        return 1;
    }
    // No popup is expected; one that comes is said and answered, never
    // left waiting for a hand.
    RT_SetPopupResponder(
        [](const RT_PopupRequest *request, RT_PopupAnswer *answer, void *) {
            fprintf(stderr, "sondrix-explore-screenshots: popup \"%s\": %s\n", request->title,
                    request->message);
            answer->result = 0;
        },
        nullptr);
    RT_TestUseDarkPalette(dark);
    char *args[] = {argv[0], nullptr};
    if (Sondrix_StartUp(1, args) != 1)
        return 1;
    ProcessFor(0.3);
    RT_TestCommit(gMainTabPanel, MAIN_COMMUNICATE_BUTTON);
    ProcessFor(0.3);
    RT_TestSetClock(kJanuary4At1400, 1);
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX);
    sensor.setStreaming(false, 6);
    ProcessFor(0.3);
    for (int i = 0; i < 600; i++) {
        char text[16];
        snprintf(text, sizeof text, "%.3f",
                 12.3 + 0.002 * i / 10.0 + 0.012 * sin(i * 1.7) + 0.006 * sin(i / 9.0));
        Sondrix_RealTimeDataTabProcessDatalineRec(text);
        RT_TestStallProgram(1.0);
    }

    // The graph: fitted, a stretch chosen with Shift and a drag, the
    // cursor on a point.
    RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX);
    ProcessFor(0.3);
    input::click(rt::controlWidget(gGraphTabPanel, GRAPH_FIT_BUTTON));
    ProcessFor(0.3);
    QWidget *port = ChartView()->viewport();
    input::drag(port, InPlot(0.35, 0.5), InPlot(0.7, 0.5), Qt::ShiftModifier);
    input::mouse(port, QEvent::MouseMove, InPlot(0.82, 0.5));
    int result = Save(dir, dark, "graph-stretch.png");

    // The context menu, from the keyboard, at the cursor's point.
    if (result == 0) {
        ChartView()->setFocus();
        input::key(ChartView(), Qt::Key_F10, Qt::ShiftModifier);
        result = SaveWithMenu(dir, dark, "graph-menu.png");
    }

    // Zoomed in about the pointer: the view holds and says so.
    if (result == 0) {
        input::wheel(port, InPlot(0.5, 0.5), 3);
        result = Save(dir, dark, "graph-paused.png");
        input::key(ChartView(), Qt::Key_Home);
    }

    // The table: rows chosen with a click and a Shift-click.
    if (result == 0) {
        RT_TestCommit(gGraphTabPanel, GRAPH_DISPLAY_SELECTION_CHECKBOX);
        ProcessFor(0.3);
        auto *table = qobject_cast<QTableView *>(rt::controlWidget(gRealTimeTabPanel, RTDATA_TABLE));
        const auto rowAt = [&](int row) {
            table->scrollTo(table->model()->index(row - 1, 1));
            return table->visualRect(table->model()->index(row - 1, 1)).center();
        };
        input::click(table->viewport(), rowAt(285));
        input::click(table->viewport(), rowAt(298), Qt::ShiftModifier);
        result = Save(dir, dark, "table-stretch.png");
    }
    Sondrix_GraphSetYAxisFit(false); /* the scratch settings go with the scratch folder */
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX);
    RT_TestClearClock();
    Sondrix_Comm_ReqToQuit();
    Sondrix_ShutDown();
    RT_Close();
    if (result != 0)
        fprintf(stderr, "sondrix-explore-screenshots: could not save the pictures\n");
    return result == 0 ? 0 : 1;
}
