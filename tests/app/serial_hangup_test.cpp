// The sensor's line hangs up at every serial call of every link operation:
// the run time's fault seam hangs the port up during the nth call of one
// kind, for n = 1, 2, ... until the operation makes no nth call of it.
// Each time the program must stay up, the window must tell the truth
// (connected and answering, or the loss or failure said on the status
// line), Connect must bring the sensor back, and no reading the live table
// and its data log had taken may be dropped or taken twice.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "LogIntervalSelection_uir.h"
#include "SetNewBaudRate_uir.h"
#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "records/reading_records.h"
#include "devlink/device_session.h"
#include "devlink/serial_channel.h"
#include "maintab/connection_panel.h"
#include "readings/datalog.h"
#include "readings/realtime_records.h"
#include "tests/app/app_fixture.h"

namespace {

enum class Operation { Connect, GetData, StreamingOn, Stream, LiveTable, BaudChange };

struct HangUpCase {
    Operation operation;
    int call; // RT_CALL_COM_*
};

const char *OperationName(Operation operation)
{
    switch (operation) {
    case Operation::Connect: return "Connect";
    case Operation::GetData: return "GetData";
    case Operation::StreamingOn: return "StreamingOn";
    case Operation::Stream: return "Stream";
    case Operation::LiveTable: return "LiveTable";
    case Operation::BaudChange: return "BaudChange";
    }
    return "?";
}

const char *CallName(int call)
{
    switch (call) {
    case RT_CALL_COM_OPEN: return "Open";
    case RT_CALL_COM_WRITE: return "Write";
    case RT_CALL_COM_FLUSH: return "Flush";
    case RT_CALL_COM_CLEAR: return "Clear";
    case RT_CALL_COM_READ: return "Read";
    case RT_CALL_COM_WAITING: return "BytesWaiting";
    }
    return "?";
}

void PrintTo(const HangUpCase &c, std::ostream *out)
{
    *out << OperationName(c.operation) << CallName(c.call);
}

/* Answers the baud-rate dialog from inside its loop: ticks the box of the
 * rate and presses OK. */
struct BaudDialog {
    int box = 0;
    static void Answer(void *data)
    {
        const int panel = RT_TestFindPanel("SetNewBaudRate.uir");
        if (panel == 0) {
            RT_PostCall(Answer, data);
            return;
        }
        RT_TestCommit(panel, static_cast<BaudDialog *>(data)->box);
        RT_TestCommit(panel, SETBAUD_OK_BUTTON);
    }
};

class SerialHangUpTest : public AppTest, public ::testing::WithParamInterface<HangUpCase> {
protected:
    void TearDown() override
    {
        RT_TestClearFaults();
        AppTest::TearDown();
    }

    static std::string Message() { return text(gMainTabPanel, MAIN_MESSAGE); }
    /* A log the loss ended is said after it. */
    static bool LossShown()
    {
        return Message().rfind("The connection to the SONDRIX was lost.", 0) == 0;
    }
    static bool ConnectedShown()
    {
        return Message() == "SONDRIX is connected." || Message() == "SONDRIX device is connected.";
    }
    /* The tick has dealt with a port that went away. */
    static bool NoUnseenLoss() { return !(SerialCom_IsPortOpen() && SerialCom_IsPortLost()); }
    /* Until the condition holds, the ticks that deal with a lost port
     * pass by hand (nothing is asked of the sensor meanwhile). */
    static bool PassTicksUntil(bool (*condition)()) { return advanceUntil(condition, 0.1); }

    /* From a connected window, what the operation needs before it runs. */
    void prepare(Operation operation)
    {
        if (operation == Operation::Connect) {
            // Unplugged and plugged in again: Connect has a sensor to find.
            sensor->hangUp();
            ASSERT_TRUE(PassTicksUntil(LossShown));
            ASSERT_TRUE(sensor->start(portsDir(), 1)) << sensor->lastError();
        } else if (operation == Operation::Stream) {
            // 16 readings a second: on the fast clock and the short tick
            // about one a tick, as 32 a second were in real time.
            ASSERT_EQ(RT_TestSelectRingIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, 1), 0);
            ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
            ASSERT_EQ(gDeviceMode, DEVICE_MODE_STREAMING);
        } else if (operation == Operation::LiveTable) {
            // The sensor confirms the stream and keeps quiet: only the lines
            // the test sends are readings.
            ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX), 0);
            sensor->setStreaming(false, 6);
            ASSERT_TRUE(gRealTimeCollecting);
            ASSERT_EQ(TableValues().size(), 0u);
            logName = "log" + std::to_string(++logs) + ".csv";
            RT_PostCall(AnswerIntervalOfOneSecond, nullptr);
            popups.answerFile(VAL_NEW_FILE_SELECTED, path(logName));
            ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON), 0);
            ASSERT_TRUE(Sondrix_DatalogIsActive());
        }
    }

    void run(Operation operation)
    {
        switch (operation) {
        case Operation::Connect:
            connect();
            break;
        case Operation::GetData:
            ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
            break;
        case Operation::StreamingOn:
            ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
            break;
        case Operation::LiveTable:
            // Readings one after another, each shown before the next comes,
            // until the line goes.
            for (shown = 0; shown < kLiveReadings; shown++) {
                RT_TestStallProgram(1.0); // a second on: one a second is taken
                sensor->injectBytes(std::to_string(shown + 1) + ".000\r\n");
                waitUntil([&] { return TableValues().size() > shown || !NoUnseenLoss() ||
                                       LossShown(); },
                          5000);
                if (TableValues().size() <= shown)
                    break;
            }
            if (Sondrix_DatalogIsActive()) {
                ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON), 0);
            }
            break;
        case Operation::Stream: {
            // Eight readings shown one after another, or the line gone.
            int changes = 0;
            std::string last = text(gMainPanel, PANEL_RESULT);
            waitUntil(
                [&] {
                    const std::string now = text(gMainPanel, PANEL_RESULT);
                    changes += now != last;
                    last = now;
                    return changes >= 8 || !NoUnseenLoss() || LossShown();
                },
                5000);
            break;
        }
        case Operation::BaudChange: {
            BaudDialog dialog{sensor->baud() == 9600 ? SETBAUD_19200_CHECKBOX
                                                     : SETBAUD_9600_CHECKBOX};
            RT_PostCall(BaudDialog::Answer, &dialog);
            SetNewBaudRateButtonCallBack(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON,
                                         EVENT_COMMIT, nullptr, 0, 0);
            break;
        }
        }
    }

    static constexpr size_t kLiveReadings = 8;
    size_t shown = 0;    // readings the live table showed during the operation
    int logs = 0;        // data logs started so far
    std::string logName; // the latest

    /* The live table's value column, top row first. */
    static std::vector<double> TableValues()
    {
        int rows = 0;
        GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &rows);
        std::vector<double> values;
        for (int row = 1; row <= rows; row++) {
            char text[64] = "";
            GetTableCellVal(gRealTimeTabPanel, RTDATA_TABLE, MakePoint(3, row), text, sizeof text);
            if (text[0])
                values.push_back(atof(text));
        }
        return values;
    }

    /* The window after the operation, the port's loss (if any) dealt with. */
    void expectTheTruth(Operation operation, bool hungUp)
    {
        ASSERT_TRUE(PassTicksUntil(NoUnseenLoss)) << "a lost port the window never noticed";
        const std::string message = Message();
        if (Sondrix_Comm_IsDeviceConnected() == 1) {
            EXPECT_TRUE(ConnectedShown()) << message;
            EXPECT_EQ(gCommLedState, COMM_LED_CONNECTED);
            EXPECT_EQ(text(gMainTabPanel, MAIN_BAUD_RATE), std::to_string(sensor->baud()));
            // Only a search may find the sensor again after a hang-up.
            if (hungUp) {
                EXPECT_TRUE(operation == Operation::Connect || operation == Operation::BaudChange)
                    << "still connected after the line hung up";
            }
        } else {
            EXPECT_TRUE(hungUp) << "not connected without any hang-up";
            // Only a search that found nothing may end without the loss said.
            EXPECT_TRUE(LossShown() || (operation == Operation::Connect &&
                                        message.rfind("Failed to connect to a SONDRIX.", 0) == 0))
                << message;
            EXPECT_EQ(gCommLedState, COMM_LED_FAILED);
            EXPECT_TRUE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
        }
        if (operation == Operation::LiveTable)
            expectEveryTakenReadingOnce();
    }

    /* The value column of the data log's rows (after its header). */
    std::vector<double> LoggedValues() const
    {
        std::vector<double> values;
        const std::string log = readFile(logName);
        const std::string header = "Date,Time,Datapoint Value,Units\r";
        size_t at = log.find(header);
        if (at == std::string::npos)
            return values;
        for (at += header.size(); at < log.size();) {
            size_t end = log.find('\r', at);
            if (end == std::string::npos)
                end = log.size();
            const std::string row = log.substr(at, end - at);
            const size_t second = row.find(',', row.find(',') + 1);
            values.push_back(second == std::string::npos ? -1 : atof(row.c_str() + second + 1));
            at = end + 1;
        }
        return values;
    }

    /* The table and the log hold the readings sent, from the first, each
     * once, at least every one the table showed before the line went. */
    void expectEveryTakenReadingOnce()
    {
        for (const auto &[where, values] :
             {std::pair{"table", TableValues()}, std::pair{"log", LoggedValues()}}) {
            EXPECT_GE(values.size(), shown) << where;
            for (size_t i = 0; i < values.size(); i++)
                EXPECT_EQ(std::lround(values[i]), long(i + 1)) << where << " row " << i + 1;
        }
    }

    /* Back to a connected, polling window on the main page. */
    void recover()
    {
        if (activeTab() != MAIN_TAB_PAGE_INDEX && Sondrix_Comm_IsDeviceConnected() == 1) {
            ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX), 0);
        }
        if (Sondrix_Comm_IsDeviceConnected() != 1)
            connect();
        ASSERT_EQ(Sondrix_Comm_IsDeviceConnected(), 1) << Message();
        // The sensor still answers.
        ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX), 0);
        ASSERT_EQ(gDeviceMode, DEVICE_MODE_POLLING);
        EXPECT_TRUE(ConnectedShown()) << Message();
    }

    sim::SimSensor *sensor = nullptr;
};

TEST_P(SerialHangUpTest, AtEveryCallTheWindowStaysTrueAndConnectRecovers)
{
    const Operation operation = GetParam().operation;
    const int call = GetParam().call;
    sensor = &addSensor(1);
    // The second the baud change gives the sensor to switch its line
    // passes at once; ticks, time-outs and the stream ten times as fast
    // as real, on a tick of 50 ms.
    RT_TestSetClockSpeed(10);
    sensor->setClockSpeed(10);
    RT_TestDelaysAdvanceClock(1);
    keepLostLinksLost();
    startApp(50);
    connect();
    ASSERT_EQ(Sondrix_Comm_IsDeviceConnected(), 1);

    unsigned calls = 0; // of the kind, in the operation without any fault
    for (unsigned nth = 1;; nth++) {
        SCOPED_TRACE("hang-up at call " + std::to_string(nth));
        prepare(operation);
        if (HasFatalFailure())
            return;
        const unsigned before = RT_TestCallCount(call);
        ASSERT_EQ(RT_TestArmFault(call, int(nth), RT_FAULT_HANGUP, 0, 1), 0);
        run(operation);
        const unsigned made = RT_TestCallCount(call) - before;
        RT_TestClearFaults();
        const bool hungUp = made >= nth;
        if (!hungUp)
            calls = made;
        expectTheTruth(operation, hungUp);
        recover();
        if (HasFatalFailure() || !hungUp)
            break;
    }
    RecordProperty("calls", int(calls));
}

std::vector<HangUpCase> AllCases()
{
    std::vector<HangUpCase> cases;
    for (Operation operation : {Operation::Connect, Operation::GetData, Operation::StreamingOn,
                                Operation::Stream, Operation::LiveTable, Operation::BaudChange})
        for (int call : {RT_CALL_COM_OPEN, RT_CALL_COM_WRITE, RT_CALL_COM_FLUSH,
                         RT_CALL_COM_CLEAR, RT_CALL_COM_READ, RT_CALL_COM_WAITING})
            cases.push_back({operation, call});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Link, SerialHangUpTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<HangUpCase> &info) {
                             return std::string(OperationName(info.param.operation)) +
                                    CallName(info.param.call);
                         });

} // namespace
