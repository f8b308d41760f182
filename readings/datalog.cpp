/*
 * datalog.cpp - the CSV data log.
 *
 * Starting asks for the interval and the file, empties the file and puts
 * the four header rows into the pending text; from then on the cadence
 * turns every Nth reading of the time base into a row. The writer keeps
 * rows in memory and appends them with one open, write and close, so the
 * file is not held open and other programs can read it between writes.
 *
 * Nothing logged is dropped on the way: a write that fails keeps every
 * pending row (the pending text then grows past its usual 4999
 * characters), says so on both data pages' status lines, and the next
 * write tries again. The oldest pending row waits at most 60 seconds of
 * reading time, so a crash loses at most a minute even at long intervals.
 */
#include "readings/datalog.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "LogIntervalSelection_uir.h"
#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "calibration/calibration_tab.h"
#include "devlink/device_search.h"
#include "devlink/device_session.h"
#include "readings/realtime_records.h"
#include "runtime/runtime.h"
#include "settings/settings_file.h"

enum { LOG_PATH_SIZE = 1024, STATUS_TEXT_SIZE = 1400 };

/* Log state. */
static bool gDataloggingActive = false;
static char gLogFilePath[LOG_PATH_SIZE] = "";
static int gDataloggingInterval = 1;
static int gUserSelectedToLogData = 0;
static int gLogInterval = 0;
static int gLastLoggedReading = 0;

/* Writer state. A row holds at most 499 characters of fields; the text
 * given with the end of a row (the header's) and the carriage return come
 * on top, so the buffer leaves room for them. */
static char gCsvRowText[CSV_ROW_LIMIT + 128] = "";
static std::string gCsvPendingText;
static int gCsvRowCount = 0;

/* The 60-second write: reading time (seconds) when the oldest pending row
 * was first seen by the cadence. */
static long long gPendingSince = 0;
static bool gPendingSinceKnown = false;
/* The last write failed; the status lines say so until one succeeds. */
static bool gLogWriteFailing = false;

/* ------------------------------------------------------------------ */
/* Status lines                                                        */
/* ------------------------------------------------------------------ */

static void SetStatusLines(const char *text)
{
    SetCtrlVal(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE, text);
    SetCtrlVal(gGraphTabPanel, GRAPH_DATALOG_MESSAGE, text);
}

static void LogFileName(char *name, int size)
{
    name[0] = '\0';
    SplitPath(gLogFilePath, nullptr, 0, nullptr, 0, name, size);
}

static void ShowLoggingStatus(void)
{
    char name[LOG_PATH_SIZE];
    char text[STATUS_TEXT_SIZE];
    LogFileName(name, sizeof name);
    int interval = GetCurrentDataloggingInterval();
    if (interval == 1)
        snprintf(text, sizeof text, "Data are being logged every second to: %s", name);
    else
        snprintf(text, sizeof text, "Data are being logged every %d seconds to: %s", interval,
                 name);
    SetStatusLines(text);
}

static void ShowWriteFailure(const char *reason)
{
    char name[LOG_PATH_SIZE];
    char text[STATUS_TEXT_SIZE];
    LogFileName(name, sizeof name);
    snprintf(text, sizeof text,
             "The data log %s cannot be written (%s); %d rows are kept and tried again.", name,
             reason, gCsvRowCount);
    SetStatusLines(text);
}

/* ------------------------------------------------------------------ */
/* CSV writer                                                          */
/* ------------------------------------------------------------------ */

int CSV_PendingRowCount(void)
{
    return gCsvRowCount;
}

int CSV_LogDataInit(void)
{
    gCsvRowText[0] = '\0';
    gCsvPendingText.clear();
    gCsvPendingText.reserve(CSV_PENDING_LIMIT + CSV_ROW_LIMIT + 2);
    gCsvRowCount = 0;
    gPendingSinceKnown = false;
    gLogWriteFailing = false;
    return 1;
}

static void AppendToRow(const char *text)
{
    size_t used = strlen(gCsvRowText);
    snprintf(gCsvRowText + used, sizeof gCsvRowText - used, "%s", text);
}

/* Appends the pending text to the file. On failure whatever did not reach
 * the file stays pending, and the status lines say why. */
static int WritePendingText(const char *path)
{
    errno = 0;
    int file = CVI_OpenFile(path, VAL_WRITE_ONLY, VAL_APPEND, VAL_BINARY);
    if (file < 0) {
        int error = errno;
        gLogWriteFailing = true;
        ShowWriteFailure(error ? strerror(error) : "it cannot be opened");
        return -1;
    }
    int length = (int)gCsvPendingText.size();
    errno = 0;
    int written = CVI_WriteFile(file, gCsvPendingText.data(), length);
    int error = errno;
    CVI_CloseFile(file);
    if (written != length) {
        if (written > 0)
            gCsvPendingText.erase(0, (size_t)written);
        gLogWriteFailing = true;
        ShowWriteFailure(error ? strerror(error) : "the write was cut short");
        return -1;
    }
    gCsvPendingText.clear();
    gCsvRowCount = 0;
    gPendingSinceKnown = false;
    if (gLogWriteFailing) {
        gLogWriteFailing = false;
        if (gDataloggingActive)
            ShowLoggingStatus();
    }
    return 1;
}

int CSV_LogDataToLogFile(const char *path, const char *rowText)
{
    if (path == nullptr || rowText == nullptr || rowText[0] == '\0')
        return -1;
    size_t rowLength = strlen(rowText);
    bool fits = rowLength + gCsvPendingText.size() <= CSV_PENDING_LIMIT;
    gCsvPendingText.append(rowText, rowLength);
    if (fits)
        return 1;
    /* The row is already pending, so a failed write loses nothing; the
     * row count covers it once the caller has ended the row. */
    return WritePendingText(path);
}

int CSV_AddDataToRowInfo(const char *path, const char *text, int endOfRow)
{
    if (path == nullptr || (text == nullptr && endOfRow != 1))
        return -1;
    if (endOfRow != 1) {
        if (strlen(gCsvRowText) + strlen(text) > CSV_ROW_LIMIT)
            return -1;
        AppendToRow(text);
        AppendToRow(",");
        return 1;
    }
    if (text != nullptr)
        AppendToRow(text);
    size_t length = strlen(gCsvRowText);
    if (length > 0 && gCsvRowText[length - 1] == ',')
        gCsvRowText[length - 1] = '\0';
    length = strlen(gCsvRowText);
    if (length + 1 >= sizeof gCsvRowText)
        length = sizeof gCsvRowText - 2; /* the carriage return always fits */
    gCsvRowText[length] = '\r';
    gCsvRowText[length + 1] = '\0';
    gCsvRowCount += 1;
    CSV_LogDataToLogFile(path, gCsvRowText);
    gCsvRowText[0] = '\0';
    return 1;
}

int CSV_LogAllDataToLogFile(const char *path)
{
    if (path == nullptr)
        return -1;
    if (gCsvRowCount == 0 || gCsvPendingText.empty())
        return 1;
    return WritePendingText(path);
}

/* ------------------------------------------------------------------ */
/* Cadence                                                             */
/* ------------------------------------------------------------------ */

bool Sondrix_DatalogIsActive(void)
{
    return gDataloggingActive;
}

int GetCurrentDataloggingInterval(void)
{
    return gDataloggingInterval;
}

int DidUserSelectToLogData(void)
{
    return gUserSelectedToLogData;
}

void Sondrix_DatalogRestartCadence(void)
{
    gLogInterval = GetCurrentDataloggingInterval();
    gLastLoggedReading = 0;
}

/* Seconds of a calendar time on a continuous count (days from the civil
 * calendar), enough to tell how long a pending row has waited. */
static long long StampSeconds(const DatalogStamp *stamp)
{
    long long y = stamp->year - (stamp->month <= 2 ? 1 : 0);
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yearOfEra = y - era * 400;
    long long monthIndex = (stamp->month + 9) % 12;
    long long dayOfYear = (153 * monthIndex + 2) / 5 + stamp->day - 1;
    long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    long long days = era * 146097 + dayOfEra;
    return days * 86400 + stamp->hour * 3600 + stamp->minute * 60 + stamp->second;
}

static void LogReading(const DatalogStamp *stamp, float value, const char *units)
{
    char field[64];
    snprintf(field, sizeof field, "%02d/%02d/%d", stamp->month, stamp->day, stamp->year);
    CSV_AddDataToRowInfo(gLogFilePath, field, 0);
    snprintf(field, sizeof field, "%02d:%02d:%02d", stamp->hour, stamp->minute, stamp->second);
    CSV_AddDataToRowInfo(gLogFilePath, field, 0);
    snprintf(field, sizeof field, "%1.2f", value);
    CSV_AddDataToRowInfo(gLogFilePath, field, 0);
    CSV_AddDataToRowInfo(gLogFilePath, units != nullptr ? units : "", 0);
    CSV_AddDataToRowInfo(gLogFilePath, nullptr, 1);
}

/* Writes the pending rows once the oldest has waited a minute of reading
 * time. A clock set back starts the wait afresh; a failed write waits
 * another minute before the next try (an overflow tries sooner). */
static void WriteWhenOldestRowHasWaited(long long now)
{
    if (gCsvPendingText.empty()) {
        gPendingSinceKnown = false;
        return;
    }
    if (!gPendingSinceKnown || now < gPendingSince) {
        gPendingSince = now;
        gPendingSinceKnown = true;
        return;
    }
    if (now - gPendingSince < CSV_PENDING_MAX_AGE)
        return;
    if (CSV_LogAllDataToLogFile(gLogFilePath) != 1)
        gPendingSince = now;
}

void Sondrix_DatalogApplyCadence(int readingNumber, const DatalogStamp *stamp, float value,
                                 const char *units)
{
    if (!gDataloggingActive || stamp == nullptr)
        return;
    if (gLastLoggedReading == 0) {
        gLastLoggedReading = readingNumber;
        gLogInterval = GetCurrentDataloggingInterval();
        LogReading(stamp, value, units);
    } else if (readingNumber >= gLastLoggedReading + gLogInterval) {
        gLastLoggedReading += gLogInterval;
        LogReading(stamp, value, units);
    }
    WriteWhenOldestRowHasWaited(StampSeconds(stamp));
}

/* ------------------------------------------------------------------ */
/* Interval dialog                                                     */
/* ------------------------------------------------------------------ */

int DataLoggingIntervalMain(void)
{
    int panel = LoadPanel(0, "LogIntervalSelection.uir", INTERVAL_PANEL);
    if (panel < 0)
        return -1;
    DisplayPanel(panel);
    char text[16];
    snprintf(text, sizeof text, "%d", gDataloggingInterval);
    SetCtrlVal(panel, INTERVAL_VALUE, text);
    gUserSelectedToLogData = 1;
    RunUserInterface();
    DiscardPanel(panel);
    return 0;
}

static void RejectInterval(const char *message)
{
    MessagePopup("Datalogging Setup Error", message);
}

int OkButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                     int eventData2)
{
    (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT)
        return 0;

    char text[64] = "";
    GetCtrlVal(panel, INTERVAL_VALUE, text, sizeof text);
    if (text[0] == '\0') {
        RejectInterval("Please enter datalogging interval information to continue.");
        return 0;
    }
    if (strspn(text, "0123456789") != strlen(text)) {
        RejectInterval("Invalid character(s) in the datalogging interval field.\r\n"
                       "Please edit this value to continue.");
        return 0;
    }
    double seconds = 0.0;
    sscanf(text, "%lf", &seconds);
    if (seconds < (double)DATALOG_INTERVAL_MIN) {
        RejectInterval("Datalogging interval can not be less than 1 second.\r\n"
                       "Please edit this value to continue.");
        return 0;
    }
    if (seconds > (double)DATALOG_INTERVAL_MAX) {
        RejectInterval("Datalogging interval can not be more than 300 seconds.\r\n"
                       "Please edit this value to continue.");
        return 0;
    }
    gDataloggingInterval = (int)seconds;
    gUserSelectedToLogData = 1;
    QuitUserInterface(0);
    return 0;
}

int CancelButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                         int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT)
        return 0;
    gUserSelectedToLogData = 0;
    QuitUserInterface(0);
    return 0;
}

/* ------------------------------------------------------------------ */
/* Start and stop                                                      */
/* ------------------------------------------------------------------ */

static void ShowStartUsable(void)
{
    SetInputMode(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON, 0);
    SetInputMode(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON, 1);
}

static int StartFailed(void)
{
    ShowStartUsable();
    gDataloggingActive = false;
    return -1;
}

void Sondrix_DatalogStartingDirectory(char *directory, int size)
{
    char *saved = nullptr;
    if (Sondrix_Info_GetItemValue(INFO_DATALOG_DIRECTORY, nullptr, &saved) == 1 &&
        saved != nullptr)
        Sondrix_CopyText(directory, size, saved);
    else if (GetDir(directory, size) < 0)
        directory[0] = '\0';
}

/* The file dialog and, for an existing file, the overwrite question. */
static bool ChooseLogFile(char *path, int size)
{
    char directory[LOG_PATH_SIZE];
    Sondrix_DatalogStartingDirectory(directory, sizeof directory);
    int chosen = FileSelectPopup(directory, "*.csv", "*.*", "Select File Name", 0, 1, 1, 1, 1,
                                 path, size);
    if (chosen == VAL_NEW_FILE_SELECTED)
        return true;
    return chosen == VAL_EXISTING_FILE_SELECTED &&
           ConfirmPopup("Overwritten Confirmation",
                        "Selected file is already existed. Do you want to overwrite its "
                        "contents?") == 1;
}

static void SaveLogDirectory(const char *path)
{
    char drive[LOG_PATH_SIZE] = "";
    char directory[LOG_PATH_SIZE] = "";
    SplitPath(path, drive, sizeof drive, directory, sizeof directory, nullptr, 0);
    char both[2 * LOG_PATH_SIZE];
    snprintf(both, sizeof both, "%s%s", drive, directory);
    Sondrix_Info_SaveItemValue(INFO_DATALOG_DIRECTORY, 0, both);
}

static bool CreateLogFile(const char *path)
{
    int file = CVI_OpenFile(path, VAL_READ_WRITE, VAL_TRUNCATE, VAL_BINARY);
    if (file < 0)
        return false;
    CVI_CloseFile(file);
    return true;
}

static void WriteHeader(void)
{
    char row[CSV_ROW_LIMIT + 1];
    char *productId = nullptr;
    if (Sondrix_Comm_GetConnectedDeviceInfo(IDENTITY_PRODUCT_ID, &productId) == 1 &&
        productId != nullptr)
        snprintf(row, sizeof row, "Product Id: SONDRIX (%s)", productId);
    else
        snprintf(row, sizeof row, "Product Id: SONDRIX ");
    CSV_AddDataToRowInfo(gLogFilePath, row, 1);

    snprintf(row, sizeof row, "Serial Number: %s", gSerialNumber);
    CSV_AddDataToRowInfo(gLogFilePath, row, 1);

    /* Values the sensor has not confirmed are not claimed. */
    if (Sondrix_CalibrationTabValuesKnown())
        snprintf(row, sizeof row,
                 "Calibration Information: Offset = %1.2f Volts; Calibration Coefficient = "
                 "%1.2f %s per Volt",
                 gCalibOffset, gCalibCoefficient, gDeviceUnitStr);
    else
        snprintf(row, sizeof row,
                 "Calibration Information: Offset = unknown Volts; Calibration Coefficient = "
                 "unknown %s per Volt",
                 gDeviceUnitStr);
    CSV_AddDataToRowInfo(gLogFilePath, row, 1);

    CSV_AddDataToRowInfo(gLogFilePath, "Date", 0);
    CSV_AddDataToRowInfo(gLogFilePath, "Time", 0);
    CSV_AddDataToRowInfo(gLogFilePath, "Datapoint Value", 0);
    CSV_AddDataToRowInfo(gLogFilePath, "Units", 1);
}

int Sondrix_RealTimeDataTabStartDataloggingButtonHandler(void)
{
    SetInputMode(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON, 0);
    SetInputMode(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON, 0);
    SetStatusLines("");

    DataLoggingIntervalMain();
    if (DidUserSelectToLogData() != 1)
        return StartFailed();

    gLogFilePath[0] = '\0';
    char path[LOG_PATH_SIZE] = "";
    if (!ChooseLogFile(path, sizeof path))
        return StartFailed();
    SaveLogDirectory(path);

    Sondrix_CopyText(gLogFilePath, sizeof gLogFilePath, path);
    if (!CreateLogFile(gLogFilePath)) {
        MessagePopup("Log File Error", "Error: Unable to Create a Log File!!");
        return StartFailed();
    }

    CSV_LogDataInit();
    WriteHeader();
    ShowLoggingStatus();
    SetInputMode(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON, 1);
    SetInputMode(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON, 0);

    /* Lines that came while the dialogs were open are dropped, so the new
     * time base starts with a fresh reading. */
    Sondrix_Comm_EmptyRXBuffer();
    gFirstDataline = true;
    gDataloggingActive = true;
    return 1;
}

/* The rows that are still pending after the last write at a stop. */
static void ReportRowsNotWritten(void)
{
    char message[STATUS_TEXT_SIZE];
    snprintf(message, sizeof message, "Error: %d logged rows could not be written to %s!!",
             gCsvRowCount, gLogFilePath);
    MessagePopup("Log File Error", message);
}

void Sondrix_RealTimeDataTabStopDataloggingButtonHandler(void)
{
    gDataloggingActive = false;
    bool written = CSV_LogAllDataToLogFile(gLogFilePath) == 1;
    ShowStartUsable();
    SetStatusLines("");
    if (!written)
        ReportRowsNotWritten();
}

/* What the stop button's callback does around the handler: the quit
 * button, the tab lock and the task guard. */
static void EndDatalogging(void)
{
    Sondrix_RealTimeDataTabStopDataloggingButtonHandler();
    SetInputMode(gMainPanel, PANEL_QUIT_BUTTON, 1);
    gDataLogging = false;
    gLockedTab = -1;
    Sondrix_DoneWithTheTask();
}

void Sondrix_DatalogStopBecauseLinkLost(void)
{
    if (!gDataloggingActive)
        return;
    EndDatalogging();
    /* Without a sensor a new log could not get a reading. */
    SetInputMode(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON, 0);
    SetStatusLines("Datalogging stopped: the link to the sensor was lost.");
}

void Sondrix_DatalogAppClosing(void)
{
    gDataloggingActive = false;
    if (gLogFilePath[0] == '\0' || gCsvRowCount == 0)
        return;
    if (CSV_LogAllDataToLogFile(gLogFilePath) != 1)
        fprintf(stderr, "sondrix: %d logged rows could not be written to %s\n", gCsvRowCount,
                gLogFilePath);
}

int StartDataLoggingButtonCallBack(int panel, int control, int event, void *callbackData,
                                   int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT)
        return 0;

    gRealTimeCollecting = false; /* no reading is taken while the dialogs are open */
    SetTabPageAttribute(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX, ATTR_DIMMED, 1);
    SetTabPageAttribute(gMainPanel, MAIN_PANEL_TAB, CALIBRATION_TAB_PAGE_INDEX, ATTR_DIMMED, 1);
    SetMenuBarAttribute(gMenuBar, MENUBAR_FILE, ATTR_DIMMED, 0);
    gLockedTab = gCurrentTask;
    gDataLogging = true;
    SetInputMode(gMainPanel, PANEL_QUIT_BUTTON, 0);

    if (Sondrix_RealTimeDataTabStartDataloggingButtonHandler() == -1) {
        SetInputMode(gMainPanel, PANEL_QUIT_BUTTON, 1);
        gDataLogging = false;
        gLockedTab = -1;
        Sondrix_DoneWithTheTask();
    }
    gRealTimeCollecting = true;
    return 0;
}

int StopDataLoggingButtonCallBack(int panel, int control, int event, void *callbackData,
                                  int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT)
        return 0;
    EndDatalogging();
    return 0;
}
