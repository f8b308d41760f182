// The data log's test fixture: an application with a serial number, the
// start and stop buttons as the operator presses them, readings fed to the
// cadence one second apart, and the rows and header the file should hold.
#pragma once

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>

#include "LogIntervalSelection_uir.h"
#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "appstate/run_state_test.h"
#include "datetime/rtc_util.h"
#include "readings/datalog.h"
#include "readings/datalog_cadence.h"
#include "tests/app/app_fixture.h"

namespace datalog_fixture {

inline const char kUnknownHeader[] =
    "Product Id: SONDRIX \r"
    "Serial Number: SN1\r"
    "Calibration Information: Offset = unknown Volts; Calibration Coefficient = unknown N/A "
    "per Volt\r"
    "Date,Time,Datapoint Value,Units\r";

/* 3 March 2021, 08:15:42 plus some seconds, as a reading's stamp. */
inline uint32_t At(int secondsLater)
{
    return RTC_UTIL_GetNumSecSince2000ToNow(2021, 3, 3, 8, 15, 42) + uint32_t(secondsLater);
}

/* Answers the interval dialog from inside its loop: types the text and
 * presses OK; when that was refused (a message came up) it presses Cancel
 * so the dialog closes. */
struct IntervalAnswer {
    std::string text;
    PopupRecorder *popups = nullptr;
    bool refused = false;

    static void Answer(void *data)
    {
        auto *self = static_cast<IntervalAnswer *>(data);
        int panel = RT_TestFindPanel("LogIntervalSelection.uir");
        if (panel == 0) {
            RT_PostCall(Answer, data);
            return;
        }
        int messages = self->popups->count(RT_POPUP_MESSAGE);
        RT_TestTypeText(panel, INTERVAL_VALUE, self->text.c_str());
        RT_TestCommit(panel, INTERVAL_OK_BUTTON);
        self->refused = self->popups->count(RT_POPUP_MESSAGE) > messages;
        if (self->refused)
            RT_TestCommit(panel, INTERVAL_CANCEL_BUTTON);
    }
};

class DatalogTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        startApp();
        Sondrix_CopyText(gSerialNumber, sizeof gSerialNumber, "SN1");
    }

    /* Start logging on the data page: without a sensor the run is put
     * there as if one were connected. */
    int commitStart()
    {
        if (RunState_Task() != RUN_TASK_DATA_PAGES)
            RunState_TestHoldDataPages(REALTIME_TAB_PAGE_INDEX);
        return StartDataLoggingButtonCallBack(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON,
                                              EVENT_COMMIT, nullptr, 0, 0);
    }
    int commitStop()
    {
        return StopDataLoggingButtonCallBack(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON,
                                             EVENT_COMMIT, nullptr, 0, 0);
    }

    /* Starts logging at the interval into a new file of the working
     * directory, as the operator would with the start button. */
    void startLogging(int interval, const std::string &name = "log.csv")
    {
        answer.text = std::to_string(interval);
        answer.popups = &popups;
        RT_PostCall(IntervalAnswer::Answer, &answer);
        popups.answerFile(VAL_NEW_FILE_SELECTED, path(name));
        commitStart();
        ASSERT_TRUE(Sondrix_DatalogIsActive());
    }

    /* Feeds readings 1..count of a time base, one second apart. */
    static void feed(int count, float value = 12.3f, const char *units = "N/A", int first = 1)
    {
        for (int n = first; n < first + count; n++) {
            Sondrix_DatalogApplyCadence(n, At(n - 1), value, units);
        }
    }

    static int rows(const std::string &text)
    {
        return (int)std::count(text.begin(), text.end(), '\r');
    }

    std::string statusLines() const
    {
        std::string table = text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE);
        EXPECT_EQ(table, text(gGraphTabPanel, GRAPH_DATALOG_MESSAGE)) << "both pages say the same";
        return table;
    }

    IntervalAnswer answer;
};

/* The log's folder refuses every open from now on, until released. */
inline void BlockOpens()
{
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_OPEN, 1, RT_FAULT_NO_PERMISSION, 0, 0), 0);
}

/* The logged rows of readings first..last (one second apart from
 * 08:15:42), as the file holds them. */
inline std::string LoggedRows(int first, int last, const char *value = "12.30")
{
    std::string rows;
    for (int n = first; n <= last; n++) {
        /* Past midnight the rows are of the next days of March. */
        int total = 8 * 3600 + 15 * 60 + 42 + n - 1;
        char row[64];
        snprintf(row, sizeof row, "03/%02d/2021,%02d:%02d:%02d,%s,N/A\r", 3 + total / 86400,
                 total / 3600 % 24, total / 60 % 60, total % 60, value);
        rows += row;
    }
    return rows;
}

} // namespace datalog_fixture
