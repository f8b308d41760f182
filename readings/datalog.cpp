/*
 * datalog.cpp - the data log's start and stop: the interval dialog, the
 * file dialog, the log file's creation and header, and the status lines
 * of both data pages while rows are logged. The rows themselves come from
 * the cadence (datalog_cadence.cpp) and go through the CSV writer
 * (csv_writer.cpp).
 */
#include "readings/datalog.h"

#include <stdio.h>
#include <string.h>

#include "LogIntervalSelection_uir.h"
#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "calibration/calibration_tab.h"
#include "devlink/device_search.h"
#include "devlink/device_session.h"
#include "readings/csv_writer.h"
#include "readings/datalog_cadence.h"
#include "readings/realtime_records.h"
#include "runtime/runtime.h"
#include "settings/settings_file.h"

/* Log state, written by the start and stop handlers: rows are logged (the
 * CSV writer holds their file). The rows follow this; the window's hold
 * on the data pages follows gDataLogging, which also covers the start's
 * dialogs. */
static bool gDataloggingActive = false;
/* The interval dialog's answer: the interval, and 1 for OK, 0 for Cancel. */
static int gDataloggingInterval = 1;
static int gUserSelectedToLogData = 0;

/* ------------------------------------------------------------------ */
/* Status lines                                                        */
/* ------------------------------------------------------------------ */

static void FileNameOf(const char *path, char *name, int size)
{
    name[0] = '\0';
    SplitPath(path, nullptr, 0, nullptr, 0, name, size);
}

static void LogFileName(char *name, int size)
{
    FileNameOf(CSV_LogFilePath(), name, size);
}

static void ShowLoggingStatus(void)
{
    char name[RT_PATH_SIZE];
    char text[STATUS_SIZE];
    LogFileName(name, sizeof name);
    int interval = GetCurrentDataloggingInterval();
    if (interval == 1)
        snprintf(text, sizeof text, "Data are being logged every second to: %s", name);
    else
        snprintf(text, sizeof text, "Data are being logged every %d seconds to: %s", interval,
                 name);
    Sondrix_DataPagesShowLogLine(text);
}

/* What lasts while rows are logged is the log's line; after it, a
 * message. */
static void ShowLogText(const char *text)
{
    if (gDataloggingActive)
        Sondrix_DataPagesShowLogLine(text);
    else
        Sondrix_DataPagesShowStatus(text);
}

static void ShowWriteFailure(const char *reason)
{
    char name[RT_PATH_SIZE];
    char text[STATUS_SIZE];
    LogFileName(name, sizeof name);
    snprintf(text, sizeof text,
             "The data log %s cannot be written (%s); %d rows are kept and tried again.", name,
             reason, CSV_PendingRowCount());
    ShowLogText(text);
}

/* The log goes on in another file than the one it left; the stop says
 * where its rows went in the end. */
static void ShowLogMoved(const char *leftPath)
{
    if (!gDataloggingActive)
        return;
    char oldName[RT_PATH_SIZE];
    char newName[RT_PATH_SIZE];
    char text[STATUS_SIZE];
    FileNameOf(leftPath, oldName, sizeof oldName);
    LogFileName(newName, sizeof newName);
    /* The new name first: a long line is cut at its end. */
    snprintf(text, sizeof text, "Data are now logged to: %s (%s was deleted or replaced)",
             newName, oldName);
    Sondrix_DataPagesShowLogLine(text);
}

/* What the writer tells of its writes. */
static void ShowWriteOutcome(int event, const char *text)
{
    if (event == CSV_WRITE_FAILED)
        ShowWriteFailure(text);
    else if (event == CSV_LOG_MOVED)
        ShowLogMoved(text);
    else if (event == CSV_WRITE_RECOVERED && gDataloggingActive)
        ShowLoggingStatus();
}

bool Sondrix_DatalogIsActive(void)
{
    return gDataloggingActive;
}

const char *Sondrix_DatalogFilePath(void)
{
    return CSV_LogFilePath();
}

int GetCurrentDataloggingInterval(void)
{
    return gDataloggingInterval;
}

int DidUserSelectToLogData(void)
{
    return gUserSelectedToLogData;
}

/* ------------------------------------------------------------------ */
/* Interval dialog                                                     */
/* ------------------------------------------------------------------ */

int DataLoggingIntervalMain(void)
{
    int panel = LoadPanel(0, "LogIntervalSelection.uir", INTERVAL_PANEL);
    if (panel < 0)
        return -1;
    RunState_DialogOpens(RUN_DIALOG_INTERVAL);
    DisplayPanel(panel);
    char text[16];
    snprintf(text, sizeof text, "%d", gDataloggingInterval);
    SetCtrlVal(panel, INTERVAL_VALUE, text);
    gUserSelectedToLogData = 1;
    RunUserInterface();
    DiscardPanel(panel);
    RunState_DialogCloses();
    return 0;
}

static void RejectInterval(const char *message)
{
    MessagePopup("Datalogging Setup Error", message);
}

const char *Sondrix_DataloggingIntervalProblem(const char *text, int *seconds)
{
    if (text[0] == '\0')
        return "Please enter datalogging interval information to continue.";
    if (strspn(text, "0123456789") != strlen(text))
        return "Invalid character(s) in the datalogging interval field.\r\n"
               "Please edit this value to continue.";
    double value = 0.0;
    sscanf(text, "%lf", &value);
    if (value < (double)DATALOG_INTERVAL_MIN)
        return "Datalogging interval can not be less than 1 second.\r\n"
               "Please edit this value to continue.";
    if (value > (double)DATALOG_INTERVAL_MAX)
        return "Datalogging interval can not be more than 300 seconds.\r\n"
               "Please edit this value to continue.";
    *seconds = (int)value;
    return nullptr;
}

int OkButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                     int eventData2)
{
    (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT)
        return 0;

    char text[64] = "";
    GetCtrlVal(panel, INTERVAL_VALUE, text, sizeof text);
    int seconds = 0;
    const char *problem = Sondrix_DataloggingIntervalProblem(text, &seconds);
    if (problem != nullptr) {
        RejectInterval(problem);
        return 0;
    }
    gDataloggingInterval = seconds;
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

static int StartFailed(void)
{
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

/* The file dialog of the log's files: VAL_*_FILE_SELECTED. */
static int SelectLogFile(char *path, int size)
{
    char directory[RT_PATH_SIZE];
    Sondrix_DatalogStartingDirectory(directory, sizeof directory);
    RunState_DialogOpens(RUN_DIALOG_FILE);
    int chosen = FileSelectPopup(directory, "*.csv", "*.*", "Select File Name", 0, 1, 1, 1, 1,
                                 path, size);
    RunState_DialogCloses();
    return chosen;
}

/* The file dialog and, for an existing file, the overwrite question. */
static bool ChooseLogFile(char *path, int size)
{
    int chosen = SelectLogFile(path, size);
    if (chosen == VAL_NEW_FILE_SELECTED)
        return true;
    return chosen == VAL_EXISTING_FILE_SELECTED &&
           ConfirmPopup("Overwritten Confirmation",
                        "Selected file is already existed. Do you want to overwrite its "
                        "contents?") == 1;
}

static void SaveLogDirectory(const char *path)
{
    char drive[RT_PATH_SIZE] = "";
    char directory[RT_PATH_SIZE] = "";
    SplitPath(path, drive, sizeof drive, directory, sizeof directory, nullptr, 0);
    char both[2 * RT_PATH_SIZE];
    snprintf(both, sizeof both, "%s%s", drive, directory);
    /* Not kept for next time is worth a word, on the page where the
     * other settings are said. */
    char why[STATUS_SIZE];
    if (Sondrix_Info_SaveItemValue(INFO_DATALOG_DIRECTORY, 0, both) != 1 &&
        Sondrix_Info_TakeSaveFailure(why, sizeof why) == 1)
        Sondrix_MainTabDisplayMessage(why, COLOR_DARK_RED);
}

void Sondrix_DatalogHeaderRow(int row, char *text, int size)
{
    char *productId = nullptr;
    if (row == 0) {
        if (Sondrix_Comm_GetConnectedDeviceInfo(IDENTITY_PRODUCT_ID, &productId) == 1 &&
            productId != nullptr)
            snprintf(text, (size_t)size, "Product Id: SONDRIX (%s)", productId);
        else
            snprintf(text, (size_t)size, "Product Id: SONDRIX ");
    } else if (row == 1) {
        snprintf(text, (size_t)size, "Serial Number: %s", gSerialNumber);
    } else if (Sondrix_CalibrationTabValuesKnown()) {
        snprintf(text, (size_t)size,
                 "Calibration Information: Offset = %1.2f Volts; Calibration Coefficient = "
                 "%1.2f %s per Volt",
                 gCalibOffset, gCalibCoefficient, gDeviceUnitStr);
    } else {
        /* Values the sensor has not confirmed are not claimed. */
        snprintf(text, (size_t)size,
                 "Calibration Information: Offset = unknown Volts; Calibration Coefficient = "
                 "unknown %s per Volt",
                 gDeviceUnitStr);
    }
}

static void WriteHeader(const char *path)
{
    char row[CSV_ROW_LIMIT + 1];
    for (int i = 0; i < DATALOG_HEADER_TEXT_ROWS; i++) {
        Sondrix_DatalogHeaderRow(i, row, sizeof row);
        CSV_AddDataToRowInfo(path, row, 1);
    }
    CSV_AddDataToRowInfo(path, "Date", 0);
    CSV_AddDataToRowInfo(path, "Time", 0);
    CSV_AddDataToRowInfo(path, "Datapoint Value", 0);
    CSV_AddDataToRowInfo(path, "Units", 1);
}

int Sondrix_RealTimeDataTabStartDataloggingButtonHandler(void)
{
    Sondrix_DataPagesShowStatus("");

    DataLoggingIntervalMain();
    /* A quit request (Quit, SIGTERM) ends the dialog's loop with its
     * answer preset: the program is ending, and no log starts. */
    if (DidUserSelectToLogData() != 1 || Sondrix_Comm_IsQuitRequested() == 1)
        return StartFailed();

    CSV_LogDataInit();
    char path[RT_PATH_SIZE] = "";
    if (!ChooseLogFile(path, sizeof path) || Sondrix_Comm_IsQuitRequested() == 1)
        return StartFailed();
    SaveLogDirectory(path);

    CSV_SetWriteReport(ShowWriteOutcome);
    WriteHeader(path);
    /* The header goes to disk with the file, so even a log cut off in its
     * first minute names its sensor and calibration. */
    if (CSV_BeginLogFile(path) != 1) {
        CSV_LogDataInit();
        MessagePopup("Log File Error", "Error: Unable to Create a Log File!!");
        return StartFailed();
    }

    Sondrix_DatalogBeginCadence();

    /* Lines that came while the dialogs were open are dropped, so the new
     * time base starts with a fresh reading. */
    Sondrix_Comm_EmptyRXBuffer();
    gFirstDataline = true;
    gDataloggingActive = true;
    ShowLoggingStatus();
    return 1;
}

/* The rows that are still pending after the last write at a stop. */
static void ReportRowsNotWritten(const char *path)
{
    char message[STATUS_SIZE];
    snprintf(message, sizeof message, "Error: %d logged rows could not be written to %s!!",
             CSV_PendingRowCount(), path);
    MessagePopup("Log File Error", message);
}

/* How the kept rows go into an existing file other than the log's own:
 * at its end, or in its place, which the question says costs what it
 * holds. -1 when the operator wants neither. */
static int AskAppendOrReplace(const char *path, int rows)
{
    char name[RT_PATH_SIZE];
    char question[STATUS_SIZE];
    FileNameOf(path, name, sizeof name);
    snprintf(question, sizeof question,
             "%s already exists. Add the %d logged rows at its end, with the log's header "
             "before them?",
             name, rows);
    if (ConfirmPopup("Existing File", question) == 1)
        return CSV_SAVE_APPEND;
    long long size = 0;
    FileExists(path, &size);
    snprintf(question, sizeof question,
             "Replace %s by the %d logged rows? Everything it holds now (%lld bytes) is lost.",
             name, rows, size);
    if (ConfirmPopupWithDefault("Replace File", question, 0) == 1)
        return CSV_SAVE_REPLACE;
    return -1;
}

/* The file dialog for the rows the log could not write; true once they
 * are in the chosen file. The log's own file takes them at its end. */
static bool SaveUnwrittenRows(void)
{
    char path[RT_PATH_SIZE] = "";
    int chosen = SelectLogFile(path, sizeof path);
    int rows = CSV_PendingRowCount();
    int how = CSV_SAVE_NEW;
    bool ownLog = chosen == VAL_EXISTING_FILE_SELECTED && CSV_IsLogFile(path) == 1;
    if (ownLog)
        how = CSV_SAVE_APPEND;
    else if (chosen == VAL_EXISTING_FILE_SELECTED)
        how = AskAppendOrReplace(path, rows);
    else if (chosen != VAL_NEW_FILE_SELECTED)
        return false;
    if (how < 0)
        return false;
    if (CSV_SaveKeptRows(path, how) != 1) {
        ReportRowsNotWritten(path);
        return false;
    }
    char name[RT_PATH_SIZE] = "";
    char text[STATUS_SIZE];
    /* The log's rows follow the log, should it have had to move on. */
    FileNameOf(ownLog ? CSV_LogFilePath() : path, name, sizeof name);
    snprintf(text, sizeof text, "%d logged rows were saved to: %s", rows, name);
    Sondrix_DataPagesShowStatus(text);
    return true;
}

/* Rows that could not reach the log stay until the operator has saved
 * them elsewhere or said, a second time, that they may go. */
static void KeepUnwrittenRowsUntilSettled(void)
{
    char question[STATUS_SIZE];
    for (;;) {
        snprintf(question, sizeof question,
                 "Save the %d logged rows that could not be written to another file?",
                 CSV_PendingRowCount());
        if (ConfirmPopup("Unwritten Rows", question) == 1) {
            if (SaveUnwrittenRows())
                return;
            continue;
        }
        snprintf(question, sizeof question,
                 "Discard the %d logged rows? They are in no file and cannot be recovered.",
                 CSV_PendingRowCount());
        if (ConfirmPopup("Discard Rows", question) == 1) {
            CSV_DiscardPendingRows();
            return;
        }
    }
}

/* What the status lines say once logging has stopped (why, when it
 * stopped by itself), and where the rows went on when the chosen file was
 * lost on the way. */
static void ShowStopped(const char *why)
{
    if (strcmp(CSV_LogFilePath(), CSV_LogChosenPath()) == 0) {
        Sondrix_DataPagesShowStatus(why);
        return;
    }
    char chosenName[RT_PATH_SIZE];
    char name[RT_PATH_SIZE];
    char text[STATUS_SIZE];
    FileNameOf(CSV_LogChosenPath(), chosenName, sizeof chosenName);
    LogFileName(name, sizeof name);
    snprintf(text, sizeof text, "%s The rows went on in: %s (%s was deleted or replaced)",
             why[0] != '\0' ? why : "Datalogging stopped.", name, chosenName);
    Sondrix_DataPagesShowStatus(text);
}

void Sondrix_RealTimeDataTabStopDataloggingButtonHandler(void)
{
    gDataloggingActive = false;
    bool written = CSV_LogAllDataToLogFile(CSV_LogFilePath()) == 1;
    ShowStopped("");
    if (!written) {
        ReportRowsNotWritten(CSV_LogFilePath());
        KeepUnwrittenRowsUntilSettled();
    }
}

/* What the stop button's callback does around the handler: the log's
 * hold on the window ends, and the task guard's. */
static void EndDatalogging(void)
{
    Sondrix_RealTimeDataTabStopDataloggingButtonHandler();
    RunState_LogEnded();
    Sondrix_DoneWithTheTask();
}

void Sondrix_DatalogStopBecauseLinkLost(void)
{
    if (!gDataloggingActive)
        return;
    EndDatalogging();
    ShowStopped("Datalogging stopped: the link to the sensor was lost.");
}

void Sondrix_DatalogWritePendingRowsNow(void)
{
    /* A write that fails keeps the rows and says so, as any write does. */
    if (gDataloggingActive && CSV_PendingRowCount() > 0)
        CSV_LogAllDataToLogFile(CSV_LogFilePath());
}

void Sondrix_DatalogRefuseClosing(void)
{
    /* A popup: on the status lines the word would stay after the attempt,
     * in front of the log's own line. */
    if (gDataloggingActive)
        MessagePopup("Datalogging Is Running",
                     "Datalogging is running: stop logging before closing the window.");
}

void Sondrix_DatalogAppClosing(void)
{
    gDataloggingActive = false;
    const char *path = CSV_LogFilePath();
    if (path[0] == '\0' || CSV_PendingRowCount() == 0)
        return;
    if (CSV_LogAllDataToLogFile(path) != 1)
        fprintf(stderr, "sondrix: %d logged rows could not be written to %s\n", CSV_PendingRowCount(),
                path);
}

int StartDataLoggingButtonCallBack(int panel, int control, int event, void *callbackData,
                                   int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT)
        return 0;

    /* A log needs the data pages' collection: a result file opened from
     * the Sensor page has none, and its Start logging is dimmed. */
    if (!RunState_LogMayStart())
        return 0;
    /* The operator is held on the data page and no reading is taken while
     * the dialogs are open. */
    RunState_LogStartPressed();
    const bool started = Sondrix_RealTimeDataTabStartDataloggingButtonHandler() == 1;
    RunState_LogStartEnded(started);
    if (!started)
        Sondrix_DoneWithTheTask();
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
