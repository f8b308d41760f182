/*
 * runtime.h - the user-interface, serial, file and time run time of the
 * SONDRIX host.
 *
 * The application sees only this header. Panels, controls, menus and the
 * timer are addressed by integer handles and by the constants generated
 * from the panel resource files; callbacks take the run time's argument
 * lists; values cross as plain C types. Everything runs on the
 * user-interface thread. Text is single-byte Latin-1 in both directions.
 *
 * Results: functions that can fail return a negative value on failure
 * (RT_ERR_* below) and 0 or a positive value on success, unless their
 * comment says otherwise.
 */
#pragma once

#include <stddef.h>

/* ------------------------------------------------------------------ */
/* Events and callbacks                                                */
/* ------------------------------------------------------------------ */

enum {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,
    EVENT_VAL_CHANGED = 2,        /* a strip chart's view or chosen stretch changed:
                                   * eventData1 RT_CHART_VIEW_CHANGED or
                                   * RT_CHART_STRETCH_CHANGED */
    EVENT_CLOSE = 12,             /* the close item was used while the panel's close
                                   * control is dimmed: sent to that control */
    EVENT_TIMER_TICK = 15,
    EVENT_VSCROLL = 25,
    EVENT_ACTIVE_TAB_CHANGE = 31,
};

/* Control callback: panel, control, event, callback data, two event values. */
typedef int (*CtrlCallbackPtr)(int panel, int control, int event, void *callbackData,
                               int eventData1, int eventData2);
/* Menu callback: menu bar, menu item, callback data, panel. */
typedef void (*MenuCallbackPtr)(int menuBar, int menuItem, void *callbackData, int panel);

/* Resource files name callbacks by function name; the application
 * registers its functions under those names before it loads a panel. An
 * entry has either a control or a menu callback. */
typedef struct {
    const char *name;
    CtrlCallbackPtr control;
    MenuCallbackPtr menu;
} RT_CallbackEntry;

/* Adds the entries to the table (later entries with the same name win).
 * The table must stay valid for the life of the program. */
void RT_RegisterCallbacks(const RT_CallbackEntry *entries, int count);

/* ------------------------------------------------------------------ */
/* Errors                                                              */
/* ------------------------------------------------------------------ */

enum {
    RT_ERR_GENERAL = -1,
    RT_ERR_NOT_INITIALISED = -2,
    RT_ERR_FILE = -3,            /* resource or data file missing or unreadable */
    RT_ERR_BAD_RESOURCE = -4,    /* resource file malformed or names an unknown callback */
    RT_ERR_BAD_PANEL = -5,       /* no such panel handle */
    RT_ERR_BAD_CONTROL = -6,     /* no such control on that panel */
    RT_ERR_BAD_ATTRIBUTE = -7,   /* attribute not supported by that control */
    RT_ERR_BAD_ARGUMENT = -8,
    RT_ERR_PORT = -9,            /* serial port not found, busy or not open */
};

/* ------------------------------------------------------------------ */
/* Start and event loop                                                */
/* ------------------------------------------------------------------ */

/* Starts the run time (once, before anything else). argc/argv may be the
 * program's own. Returns 1 on success, 0 on failure. */
int InitCVIRTDll(int argc, char **argv);

/* Ends the run time; panels still loaded are discarded. */
void RT_Close(void);

/* Single-instance check: a per-user lock plus a local socket. When another
 * instance holds the lock, *otherInstanceFound is 1 and, if
 * activateOtherInstance is 1, that instance's main window is brought to
 * the front. Returns 0, or a negative error when the check itself failed. */
int CheckForDuplicateAppInstance(int activateOtherInstance, int *otherInstanceFound);

/* Runs an event loop until QuitUserInterface is called from a callback
 * running inside it. Loops nest: a callback may run its own loop (a
 * dialog), and QuitUserInterface ends the innermost one once control is
 * back in it. Returns the value given to QuitUserInterface. */
int RunUserInterface(void);
void QuitUserInterface(int returnCode);

/* Termination signals (SIGTERM, SIGINT and SIGHUP on POSIX systems) end
 * the program through its ordinary quit instead of killing it: once a
 * handler is set the run time catches them (its signal handler only
 * writes to a pipe) and, during event processing on the user-interface
 * thread, closes an open message or file popup (as if cancelled) and
 * calls `handler` like a callback. The handler does what the program's
 * Quit does; when its QuitUserInterface ended only a nested loop (a
 * dialog), the run time calls it again once that loop has returned, until
 * the outermost loop has ended. A logout (the session manager's request to
 * save data) ends the program the same way, and so does a window of the
 * program that the desktop destroyed. A null handler gives the
 * signals their default action back. Returns 0, or a negative error. */
int RT_SetTerminationHandler(void (*handler)(void));

/* Runs every pending callback, tick, received serial byte and repaint,
 * then returns without waiting. */
void ProcessSystemEvents(void);

/* Repaints what needs repainting; runs no callback. */
void ProcessDrawEvents(void);

/* Sleeps until the next event of any kind arrives (a timer tick, serial
 * bytes, user input, a posted event) and runs it, or until timeoutMs has
 * passed (timeoutMs <= 0: no limit besides the timer ticks). Used by every
 * wait that would otherwise poll: a wait for a silent sensor costs no CPU. */
void RT_WaitForNextEvent(int timeoutMs);

/* ------------------------------------------------------------------ */
/* Panels, tab pages, menus                                            */
/* ------------------------------------------------------------------ */

/* Loads panel `panelResourceId` (1 for every file of this program) from
 * the resource file, looked up by plain name in the working directory
 * first, then in the installed resource directory beside the executable.
 * parentPanel 0 makes a top-level window. Returns a panel handle (> 0) or
 * a negative error (a clear line on stderr says what was wrong). */
int LoadPanel(int parentPanel, const char *fileName, int panelResourceId);
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);

int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int *tabPanel);
int SetActiveTabPage(int panel, int tabControl, int pageIndex);
int GetActiveTabPage(int panel, int tabControl, int *pageIndex);
/* attribute: ATTR_DIMMED or ATTR_VISIBLE */
int SetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int value);
int GetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int *value);

/* Panel attributes: ATTR_TITLE (text), ATTR_CLOSE_ITEM_VISIBLE,
 * ATTR_CLOSE_CTRL, ATTR_VISIBLE, ATTR_DIMMED. */
int SetPanelAttribute(int panel, int attribute, int value);
int SetPanelAttributeText(int panel, int attribute, const char *text);
int GetPanelAttribute(int panel, int attribute, int *value);
int GetPanelAttributeText(int panel, int attribute, char *text, int size);

/* Applies an icon file to a panel's window; a missing or unreadable file
 * leaves the default icon and is silent. Returns 1 when the icon was
 * applied, 0 when it was not. */
int RT_SetPanelIconFromFile(int panel, const char *iconPath);

/* Menu bar of a panel (> 0), or 0 when it has none. */
int GetPanelMenuBar(int panel);
/* menuOrItem: a menu (MENUBAR_FILE) or an item (MENUBAR_FILE_EXIT);
 * attribute ATTR_DIMMED. */
int SetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, int value);
int GetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, int *value);

/* ------------------------------------------------------------------ */
/* Controls                                                            */
/* ------------------------------------------------------------------ */

enum {
    ATTR_DIMMED = 1,             /* int 0/1 */
    ATTR_VISIBLE = 2,            /* int 0/1 */
    ATTR_TEXT_COLOR = 3,         /* int RGB 0xRRGGBB */
    ATTR_ON_COLOR = 4,           /* LED: int RGB */
    ATTR_OFF_COLOR = 5,          /* LED: int RGB */
    ATTR_LABEL_TEXT = 6,         /* text */
    ATTR_TITLE = 7,              /* panel: window title, text */
    ATTR_CLOSE_ITEM_VISIBLE = 8, /* panel: int 0/1 */
    ATTR_CLOSE_CTRL = 9,         /* panel: control whose commit the close item sends */
    ATTR_CTRL_MODE = 10,         /* int: VAL_HOT (usable) or VAL_INDICATOR */
    ATTR_DESCRIPTION = 11,       /* text: what the control shows, in words, for screen
                                    readers (an LED's state); set only */
    ATTR_NUM_ROWS = 20,          /* table: rows in the table (read only) */
    ATTR_FIRST_VISIBLE_ROW = 21, /* table: row index from 1 shown at the top */
    ATTR_LAST_VISIBLE_ROW = 22,  /* table: last row index (from 1) in view, read only */
    ATTR_POINTS_PER_SCREEN = 30, /* strip chart: points kept on screen */
    ATTR_XAXIS_OFFSET = 31,      /* strip chart: double, seconds since 1900 (use the Double call) */
    ATTR_XAXIS_GAIN = 32,        /* strip chart: double, seconds between points */
    ATTR_POINTS_KEPT = 33,       /* strip chart: points kept for the operator's view
                                  * beyond the screen (never fewer than on screen) */
};

enum { VAL_HOT = 1, VAL_INDICATOR = 2 };

/* Values by type: texts (string displays, entries, text messages, text
 * boxes), int (checkboxes, LEDs, rings by value), double (numerics). A
 * value set by the program never fires a callback. */
int SetCtrlVal(int panel, int control, const char *text);
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int GetCtrlVal(int panel, int control, char *text, int size); /* bounded, NUL-terminated */
int GetCtrlVal(int panel, int control, int *value);
int GetCtrlVal(int panel, int control, double *value);

int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttributeText(int panel, int control, int attribute, const char *text);
int SetCtrlAttributeDouble(int panel, int control, int attribute, double value);
int GetCtrlAttribute(int panel, int control, int attribute, int *value);
int GetCtrlAttributeDouble(int panel, int control, int attribute, double *value);

/* 0 dims the control, 1 enables it. */
int SetInputMode(int panel, int control, int mode);

/* Rings: entries have a label and an int value, index from 0. */
int SetCtrlIndex(int panel, int control, int index);
int GetCtrlIndex(int panel, int control, int *index);
int GetValueFromIndex(int panel, int control, int index, int *value);
int GetLabelFromIndex(int panel, int control, int index, char *label, int size); /* bounded */
int GetNumListItems(int panel, int control, int *count);

/* ------------------------------------------------------------------ */
/* Tables (rows and columns from 1)                                    */
/* ------------------------------------------------------------------ */

typedef struct { int x; int y; } Point; /* x: column, y: row */
Point MakePoint(int x, int y);

/* Inserts `count` rows of text cells before row `index` (-1: at the end). */
int InsertTableRows(int panel, int control, int index, int count);
/* Deletes `count` rows from row `index` (-1: all rows from index on). */
int DeleteTableRows(int panel, int control, int index, int count);
int GetNumTableRows(int panel, int control, int *rows);
int SetTableCellVal(int panel, int control, Point cell, const char *text);
int GetTableCellVal(int panel, int control, Point cell, char *text, int size);
/* Row label text of one row. */
int SetTableRowLabel(int panel, int control, int row, const char *label);
int GetTableRowLabel(int panel, int control, int row, char *label, int size);

/* Rows the program keeps itself: the table shows `rows` rows and calls
 * source(data, row, column, text, size) for the text of a cell (row and
 * column from 1) or, with column 0, of a row label, whenever one is drawn
 * or read; it keeps none of them, and the source must answer until the
 * rows are deleted (DeleteTableRows of them all, or InsertTableRows,
 * which starts an empty table). Called again with the same source and
 * data and more rows, it adds them at the end and what is in view stays.
 * SetTableCellVal and SetTableRowLabel refuse such rows. A text is cut at
 * RT_TABLE_CELL_SIZE - 1 characters. */
enum { RT_TABLE_CELL_SIZE = 512 };
typedef void (*RT_TableCellSource)(void *data, int row, int column, char *text, int size);
int RT_SetTableCellSource(int panel, int control, int rows, RT_TableCellSource source,
                          void *data);
/* Deletes the first row and appends an empty row at the end, as one
 * change: for a table that keeps its newest rows, what is in view moves
 * up a row by moving its pixels, and only the new row is drawn. */
int RT_ShiftTableRows(int panel, int control);
/* fit 1: fits every shown column's width to its label and the rows in
 * view; fit 0: gives every column the resource's width again. */
int RT_FitTableColumns(int panel, int control, int fit);

/* Column attributes: ATTR_VISIBLE (int 0/1) and ATTR_LABEL_TEXT (the
 * column header, const char *). Set takes the value as its fifth
 * argument; Get takes an int * for ATTR_VISIBLE, and a char * with its
 * int size for ATTR_LABEL_TEXT (bounded, NUL-terminated). */
int SetTableColumnAttribute(int panel, int control, int column, int attribute, ...);
int GetTableColumnAttribute(int panel, int control, int column, int attribute, ...);

/* A table sends EVENT_VSCROLL to its callback when the operator scrolls
 * it, and EVENT_COMMIT when the operator clicks or activates a cell; both
 * with eventData1 the first visible row and eventData2 the last visible
 * row (both from 1, 0 when the table is empty). With ATTR_NUM_ROWS that
 * tells whether the newest rows are in view; each costs the same however
 * many rows the table holds. */

/* ------------------------------------------------------------------ */
/* Strip chart (one or more traces, traces from 1)                     */
/* ------------------------------------------------------------------ */

/* Appends one point per trace (values[0] for trace 1 ...) and scrolls. */
int PlotStripChart(int panel, int control, const double *values, int count);
int ClearStripChart(int panel, int control);
int RT_GetStripChartPoints(int panel, int control, int trace, double *values, int max);
/* The operator's view. The wheel zooms the time axis about the pointer,
 * Shift and the wheel the y axis; a drag pans; Shift and a drag chooses a
 * stretch; a double click or Home goes back to the live end; hovering or
 * the arrow keys read the nearest point. A zoomed or panned view is held
 * while points come in. Each change sends EVENT_VAL_CHANGED. */
enum { RT_CHART_VIEW_CHANGED = 1, RT_CHART_STRETCH_CHANGED = 2 };
/* *held 1 while the view is held away from the live end, else 0; *first
 * and *last the time axis as shown, in seconds since 1900. 0 or RT_ERR_*. */
int RT_GetChartView(int panel, int control, int *held, double *first, double *last);
int RT_ResetChartView(int panel, int control);
/* 1 with the chosen stretch's ends (seconds since 1900), 0 when none is
 * chosen, or RT_ERR_*. */
int RT_GetChartStretch(int panel, int control, double *first, double *last);
/* Shows a stretch chosen elsewhere; first > last clears it. 0 or RT_ERR_*. */
int RT_SetChartStretch(int panel, int control, double first, double last);
/* Trace 1's kept points from first to last (seconds since 1900), oldest
 * first: the count copied (at most max), or RT_ERR_*. */
int RT_GetChartPointsBetween(int panel, int control, double first, double last, double *times,
                             double *values, int max);
/* What the cursor readout shows (bounded; empty without a cursor). */
int RT_GetChartCursorText(int panel, int control, char *text, int size);
/* Writes the chart as shown to a PNG file, at scale 1 or 2. 0, RT_ERR_FILE
 * when the file could not be written, or RT_ERR_*. */
int RT_SaveChartPicture(int panel, int control, const char *path, int scale);
enum { ATTR_TRACE_COLOR = 40 };
int SetTraceAttributeEx(int panel, int control, int trace, int attribute, int value);

enum { VAL_BOTTOM_XAXIS = 0, VAL_LEFT_YAXIS = 1 };
enum { VAL_AUTOSCALE = 0, VAL_MANUAL = 1 };
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max);
int GetAxisScalingMode(int panel, int control, int axis, int *mode, double *min, double *max);
/* Absolute-time x axis labelled with a strftime-like format ("%#H" is the
 * hour without a leading zero, "\n" breaks the label). */
int SetAxisTimeFormat(int panel, int control, int axis, const char *format);
/* Label strings placed at values of an axis. */
int ClearAxisItems(int panel, int control, int axis);
int InsertAxisItem(int panel, int control, int axis, int index, const char *label, double value);
int GetNumAxisItems(int panel, int control, int axis, int *count);
int GetAxisItem(int panel, int control, int axis, int index, char *label, int size, double *value);
/* Name of the left y axis: shown as its title and spoken as the unit of
 * the chart's values. The chart's accessible description (what a screen
 * reader says of it) gives the number of points, the latest value with its
 * time and this name, and the y range; it follows every plot. */
int SetAxisName(int panel, int control, int axis, const char *name);

/* ------------------------------------------------------------------ */
/* Popups (modal; tests answer them through RT_SetPopupResponder)      */
/* ------------------------------------------------------------------ */

int MessagePopup(const char *title, const char *message);
/* 1 for yes, 0 for no. Enter answers yes in ConfirmPopup; in
 * ConfirmPopupWithDefault it answers defaultAnswer (1 yes, 0 no), for a
 * question whose yes cannot be undone. */
int ConfirmPopup(const char *title, const char *message);
int ConfirmPopupWithDefault(const char *title, const char *message, int defaultAnswer);

enum { VAL_NO_FILE_SELECTED = 0, VAL_EXISTING_FILE_SELECTED = 1, VAL_NEW_FILE_SELECTED = 2 };
/* defaultDirectory: where the dialog starts (a directory that does not
 * exist starts it in the working directory); defaultFileSpec such as
 * "*.csv"; fileTypeList such as "*.*". restrictExtension 1: the chosen name
 * gets the default extension. allowNewFile 1: a name that does not exist
 * may be chosen (result 2). The chosen path goes to path (bounded). */
int FileSelectPopup(const char *defaultDirectory, const char *defaultFileSpec,
                    const char *fileTypeList, const char *title, int restrictDirectory,
                    int restrictExtension, int allowCancel, int allowMakeDirectory,
                    int allowNewFile, char *path, int pathSize);

/* ------------------------------------------------------------------ */
/* Files (binary: no line-end translation)                             */
/* ------------------------------------------------------------------ */

enum { VAL_READ_WRITE = 0, VAL_READ_ONLY = 1, VAL_WRITE_ONLY = 2 };
enum { VAL_TRUNCATE = 0, VAL_APPEND = 1, VAL_OPEN_AS_IS = 2 };
enum { VAL_BINARY = 0, VAL_ASCII = 1 };

/* Room for a path, its NUL included, wherever the program keeps one. */
enum { RT_PATH_SIZE = 1024 };

/* A file handle (>= 0), or -1 with errno saying why. Write modes create
 * the file, following a symbolic link as any program does. */
int CVI_OpenFile(const char *path, int readWriteMode, int action, int fileType);
/* A file the program makes for itself: created new for writing, never
 * through a link and never over anything (O_CREAT|O_EXCL|O_NOFOLLOW). A
 * handle, or -1 with errno: EEXIST when the name is taken in any form, a
 * link that names nothing included. */
int RT_CreateNewFile(const char *path);
/* Bytes read (fewer than count at the end of the file), or -1 with errno
 * saying why. */
int CVI_ReadFile(int handle, char *buffer, int count);
/* Bytes written: count, or when the write stopped part-way (the disk
 * filled, ...) the bytes that did reach the file, fewer than count, with
 * errno saying why. -1 (errno set) when no byte was written. A caller
 * retries only what follows the bytes that landed. */
int CVI_WriteFile(int handle, const char *buffer, int count);
/* Writes all count bytes: 0, or -1 with errno when not all of them
 * landed (how many did is then unknown to the caller). */
int RT_WriteAll(int handle, const char *buffer, int count);
/* 0, or -1 with errno (the handle is closed all the same). */
int CVI_CloseFile(int handle);
/* Makes what was written to the open file durable (fsync): 0 once it is
 * on the disk, or -1 with errno. */
int RT_SyncFile(int handle);
/* Cuts or extends the open file to `length` bytes: 0, or -1 with errno. */
int RT_SetFileLength(int handle, long long length);

/* The working directory, bounded; returns 0 or a negative error. */
int GetDir(char *directory, int size);
/* Native separator of paths ("/" here, "\\" on Windows). */
char RT_PathSeparator(void);
/* Splits a path into drive (empty on Linux), directory (ending with the
 * separator) and file name. Each output may be null; all are bounded. */
int SplitPath(const char *path, char *drive, int driveSize, char *directory, int directorySize,
              char *fileName, int fileNameSize);
/* 1 when the file exists (with its size in *size when size is not null),
 * 0 when it does not, -1 with errno when that cannot be told. */
int FileExists(const char *path, long long *size);
/* What tells a file from another one that later takes its path: the
 * volume and the file's number on it (a number the system may give again
 * to a file made right after this one is deleted), and its size now. */
typedef struct {
    unsigned long long volume;
    unsigned long long file;
    long long size;
} RT_FileIdentity;
/* The identity of what `path` names (a folder too): 1, or 0 when nothing
 * is there, or -1 with errno when it cannot be told. */
int RT_GetFileIdentity(const char *path, RT_FileIdentity *identity);
/* The identity of the file an open handle writes to: 1, or -1. */
int RT_GetHandleIdentity(int handle, RT_FileIdentity *identity);
/* The file that `path` names once its symbolic links are followed (at
 * most 40, as the system does; a link to nothing gives the path it
 * names), bounded: 0, or -1 with errno. */
int RT_ResolveLinks(const char *path, char *target, int size);
/* Gives `to` the access mode of `from`: 1, 0 when `from` does not exist
 * (nothing changed), or -1 with errno. */
int RT_CopyFileMode(const char *from, const char *to);
/* Replaces `target` by `source` in one step (rename over), once the
 * source's bytes are on disk. 0, or RT_ERR_FILE with errno. */
int RT_ReplaceFile(const char *source, const char *target);
/* 0, or RT_ERR_FILE with errno. */
int RT_RemoveFile(const char *path);
/* Shows the folder in the desktop's file manager (the XDG portal or
 * xdg-open). 0, RT_ERR_BAD_ARGUMENT for no path, or RT_ERR_GENERAL when
 * the folder does not exist or the desktop could not open it. */
int RT_OpenFolder(const char *path);

/* ------------------------------------------------------------------ */
/* Time and cursor                                                     */
/* ------------------------------------------------------------------ */

/* The PC clock: local time as seconds since 1 January 1900, with
 * fractions. It steps when the PC's time is set, so it only stamps and
 * shows times; durations are measured with RT_MonotonicSeconds.
 * @return 0, or RT_ERR_BAD_ARGUMENT for a null pointer. */
int GetCurrentDateTime(double *secondsSince1900);
/* The monotonic clock: seconds from an arbitrary start, never set back or
 * forward with the PC clock. The clock of every time-out, silence,
 * interval and allowance. Timer ticks fall due on it.
 * @return the seconds; it cannot fail. */
double RT_MonotonicSeconds(void);
/* Blocks without processing events. */
void Delay(double seconds);
/* Waits while processing events (sleeping between them), for seconds of
 * the monotonic clock. */
void DelayWithEventProcessing(double seconds);

enum { VAL_DEFAULT_CURSOR = 0, VAL_HOUR_GLASS_CURSOR = 1 };
void SetMouseCursor(int cursor);

/* ------------------------------------------------------------------ */
/* Serial ports (RS-232)                                               */
/* ------------------------------------------------------------------ */

/* "COMn" resolves through the port map: when the folder
 * $XDG_CONFIG_HOME/sondrix/ports/ exists, its entry COMn (a symlink to a
 * device) is the port and a number without an entry does not exist;
 * without the folder, COMn is the nth serial port of the machine.
 * Returns 0, or RT_ERR_PORT when the port is absent, busy or refuses the
 * settings. parity 0 none; dataBits 5..8; stopBits 1 or 2. */
int OpenComConfig(int port, const char *deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize);
int CloseCom(int port);

enum { LWRS_RXFLAG = 0x0002, LWRS_RECEIVE = 0x8000 };
typedef void (*ComCallbackPtr)(int port, int eventMask, void *callbackData);
/* The callback runs on the user-interface thread during event processing
 * when at least notifyCount bytes wait (LWRS_RECEIVE) or eventCharacter
 * arrived (LWRS_RXFLAG). Returns 0 or RT_ERR_PORT. */
int InstallComCallback(int port, int eventMask, int notifyCount, int eventCharacter,
                       ComCallbackPtr callback, void *callbackData);
/* Bytes waiting in the input queue (0 when none or the port is closed). */
int GetInQLen(int port);
/* Bytes read (up to count; only what is waiting), or RT_ERR_PORT. */
int ComRd(int port, char *buffer, int count);
/* Bytes written, or RT_ERR_PORT when the port is not open or hung up. */
int ComWrt(int port, const char *buffer, int count);
int FlushInQ(int port);
int FlushOutQ(int port);
/* 1 when the port was open and its device went away (a pulled adapter, a
 * hung-up line): the run time has closed it already, writes fail with
 * RT_ERR_PORT and the input queue reads as empty. It stays 1 until the
 * application calls CloseCom (or opens the port again); 0 for a port that
 * is open and alive, closed by the application, or never opened. A sensor
 * that is merely silent is not lost. */
int RT_ComPortLost(int port);
/* Milliseconds the line is known to have been silent since bytes were last
 * read from it: the time from that read to the latest look at the port
 * that found nothing waiting. 0 right after a read, for a port that has
 * received nothing, and where the run time cannot look (Windows). */
int RT_ComQuietMs(int port);
/* Resolves COMn to the device path it stands for (bounded); 0 or RT_ERR_PORT. */
int RT_ResolveComPort(int port, char *devicePath, int size);
/* COMn as the operator knows it, "COM7 (/dev/ttyUSB0)": the number and
 * the device behind it, or the /dev/serial/by-id name the port map gives
 * (bounded; "COM7" alone on Windows). 0 or RT_ERR_PORT. */
int RT_DescribeComPort(int port, char *text, int size);
/* Why the latest attempt to open COMn failed, for telling the operator:
 * RT_COM_OPENED when it opened (or was never tried), RT_COM_ABSENT when no
 * device stands behind the number, RT_COM_DENIED when this user may not
 * open the device (on Debian: not in the dialout group), RT_COM_BUSY when
 * another program holds it, RT_COM_REFUSED for any other refusal (settings
 * the device rejects, the device already open under another number),
 * RT_COM_STALE_LOCK when nothing holds it but the lock file of a program
 * that has ended (one this user may not remove) still claims it.
 * device gets the device path tried (bounded; empty when none). */
enum { RT_COM_OPENED = 0, RT_COM_ABSENT = 1, RT_COM_DENIED = 2, RT_COM_BUSY = 3,
       RT_COM_REFUSED = 4, RT_COM_STALE_LOCK = 5 };
int RT_GetComOpenFailure(int port, char *device, int size);
/* The lock file that claims COMn when its latest open failed with
 * RT_COM_STALE_LOCK (bounded; empty otherwise). 0, or RT_ERR_PORT when the
 * latest open did not fail so. */
int RT_GetComStaleLock(int port, char *lockFile, int size);
