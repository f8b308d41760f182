/* app_fixture.cpp - the running host of the application tests. */
#include "tests/app/app_fixture.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "LogIntervalSelection_uir.h"
#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "app/sondrix_main.h"
#include "devlink/device_commands.h"
#include "devlink/device_session.h"
#include "devlink/serial_channel.h"
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"

void AppTest::SetUp()
{
    RtTest::SetUp();
    // The test's own port map, empty until a sensor is added: a program
    // without one would take the machine's serial ports for COM1, COM2...
    // and wait on them.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(portsDir())));
    // A sensor that has not yet read a command is not late with its reply.
    RT_TestSetTickGate(
        [](void *data) {
            for (const auto &sensor : static_cast<AppTest *>(data)->sensors)
                if (sensor->inputUntaken())
                    return 1;
            return 0;
        },
        this);
}

void AppTest::TearDown()
{
    if (started) {
        /* Every transition of the run kept its invariants. */
        EXPECT_EQ(RunState_BrokenInvariants(), 0) << RunState_FirstBrokenInvariant();
        Sondrix_Comm_ReqToQuit();
        Sondrix_ShutDown();
        started = false;
    }
    RT_TestSetTickGate(nullptr, nullptr);
    sensors.clear();
    RtTest::TearDown();
}

void AppTest::startApp(int tickMs)
{
    ASSERT_TRUE(copyResourceWithTimerInterval("Sondrix.uir", tickMs));
    for (const char *name : {"Sondrix_About.uir", "MessageBox.uir", "SetNewBaudRate.uir",
                             "LogIntervalSelection.uir", "Sondrix_Icon.ico"})
        ASSERT_TRUE(copyResource(name));
    ASSERT_EQ(Sondrix_StartUp(0, nullptr), 1);
    started = true;
    this->tickMs = tickMs;
}

UnansweredRepliesTimeOut::UnansweredRepliesTimeOut(const sim::SimSensor &sensor, int tickMs)
    : m_sensor(sensor), m_timeOutSeconds(COMM_REPLY_TIMEOUT * tickMs / 1000.0),
      m_passed(sensor.unansweredFrames()), m_timer(std::make_unique<QTimer>())
{
    // A short timer: it runs inside whatever wait the program is in.
    m_timer->setInterval(1);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { poll(); });
    m_timer->start();
}

UnansweredRepliesTimeOut::~UnansweredRepliesTimeOut() = default;

void UnansweredRepliesTimeOut::poll()
{
    if (m_moving)
        return;
    m_moving = true;
    const std::size_t frames = m_sensor.receivedCount();
    if (m_sensor.unansweredFrames() > m_passed) {
        // One time-out for each frame left unanswered: the program waits
        // for one reply at a time.
        m_passed++;
        m_framesAtTimeOut = frames;
        m_quietLeft = m_timeOutSeconds;
        RT_TestAdvanceClock(m_timeOutSeconds);
    } else if (frames > m_framesAtTimeOut || m_sensor.inputUntaken()) {
        // The next frame is out: its reply has all the real time it needs.
        m_quietLeft = 0;
    } else if (m_quietLeft > 0) {
        // After a time-out the program waits for the line to be quiet
        // before its next frame (for less than a time-out); nothing is to
        // come, so that passes fifty times as fast as real time.
        const double step = std::min(m_quietStepSeconds, m_quietLeft);
        m_quietLeft -= step;
        RT_TestAdvanceClock(step);
    }
    m_moving = false;
}

LineLockstep::LineLockstep(sim::SimSensor &sensor)
    : m_sensor(sensor), m_timer(std::make_unique<QTimer>())
{
    RT_TestLockstepClock(1);
    m_sensor.setTestClock(RT_MonotonicSeconds());
    // A short timer: it runs inside whatever wait the program is in.
    m_timer->setInterval(1);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { step(); });
    m_timer->start();
}

LineLockstep::~LineLockstep()
{
    RT_TestLockstepClock(0);
}

void LineLockstep::stallProgram(double seconds)
{
    RT_TestStallProgram(seconds);
    m_sensor.setTestClock(RT_MonotonicSeconds());
}

void LineLockstep::step()
{
    // The program's own delays move its clock: the sensor's follows.
    const double now = RT_MonotonicSeconds();
    m_sensor.setTestClock(now);
    // Bytes sent while the program has no port open wait for no one.
    const bool idle =
        !m_sensor.inputUntaken() && (m_sensor.outputTaken() || !SerialCom_IsPortOpen());
    // A tick that is due comes first, with the event processing after
    // this step; moving the clock meanwhile would put it off again.
    const double tick = RT_TestNextTickDue();
    const bool tickDue = tick >= 0 && tick <= now + 1e-7; // the run time's rounding is wider
    // Straight on to the next step while the clocks move; a millisecond
    // between looks while the sensor's thread or the program has the line.
    m_timer->setInterval(idle ? 0 : 1);
    if (idle && !tickDue) {
        double next = now + 0.1; // nothing scheduled: the program's waits still end
        if (const std::optional<double> send = m_sensor.nextSendMoment())
            next = std::min(next, *send);
        if (tick >= 0)
            next = std::min(next, tick);
        // At least a microsecond: the clocks' roundings never stop it.
        next = std::max(next, now + 1e-6);
        // Nothing is delivered here: a tick now due comes with the next
        // event processing, outside this step, so that its callback's
        // waits can step on.
        RT_TestStallProgram(next - now);
        m_sensor.setTestClock(RT_MonotonicSeconds());
    }
}

sim::SimSensor &AppTest::addSensor(int port, sim::SimConfig config)
{
    auto sensor = std::make_unique<sim::SimSensor>(std::move(config));
    EXPECT_TRUE(sensor->start(portsDir(), port)) << sensor->lastError();
    sensors.push_back(std::move(sensor));
    return *sensors.back();
}

void AppTest::keepLostLinksLost()
{
    const std::string settings = path("Sondrix_Info.txt");
    if (readFile("Sondrix_Info.txt").empty())
        std::ofstream(settings, std::ios::binary)
            << "Sondrix Information\r\n\r\nCom Port: 0\r\nBaud Rate: 9600\r\n"
               "Datalog Directory: c:\r\n";
    std::ofstream(settings, std::ios::binary | std::ios::app) << "Reconnect: 0\r\n";
}

void AppTest::connect()
{
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_COMMUNICATE_BUTTON), 0);
}

std::string AppTest::text(int panel, int control)
{
    char buffer[1024] = "";
    GetCtrlVal(panel, control, buffer, sizeof buffer);
    return buffer;
}

bool AppTest::dimmed(int panel, int control)
{
    return attribute(panel, control, ATTR_DIMMED) != 0;
}

bool AppTest::tabDimmed(int page)
{
    int v = -1;
    GetTabPageAttribute(gMainPanel, MAIN_PANEL_TAB, page, ATTR_DIMMED, &v);
    return v != 0;
}

bool AppTest::tabVisible(int page)
{
    int v = -1;
    GetTabPageAttribute(gMainPanel, MAIN_PANEL_TAB, page, ATTR_VISIBLE, &v);
    return v != 0;
}

int AppTest::activeTab()
{
    int page = -1;
    GetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, &page);
    return page;
}

int AppTest::value(int panel, int control)
{
    int v = -1;
    GetCtrlVal(panel, control, &v);
    return v;
}

QWidget *AppTest::activateMainWindow()
{
    QWidget *main = rt::panelWidget(gMainPanel);
    QApplication::setActiveWindow(main);
    return QTest::qWaitForWindowActive(main) ? main : nullptr;
}

int AppTest::attribute(int panel, int control, int attr)
{
    int v = -1;
    GetCtrlAttribute(panel, control, attr, &v);
    return v;
}

std::string AppTest::readFile(const std::string &name) const
{
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool AppTest::waitForLedChanges(int led, int changes, int timeoutMs)
{
    int seen = 0, last = value(gMainPanel, led);
    return waitUntil(
        [&] {
            int now = value(gMainPanel, led);
            seen += now != last;
            last = now;
            return seen >= changes;
        },
        timeoutMs);
}

bool AppTest::advanceUntil(const std::function<bool()> &condition, double step, int timeoutMs)
{
    return waitUntil(
        [&] {
            if (!condition())
                RT_TestAdvanceClock(step);
            return condition();
        },
        timeoutMs);
}

void AnswerIntervalOfOneSecond(void *data)
{
    const int panel = RT_TestFindPanel("LogIntervalSelection.uir");
    if (panel == 0) {
        RT_PostCall(AnswerIntervalOfOneSecond, data);
        return;
    }
    RT_TestTypeText(panel, INTERVAL_VALUE, "1");
    RT_TestCommit(panel, INTERVAL_OK_BUTTON);
}
