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
 * Results, one convention for every call that returns an int, as
 * libserialport's sp_return:
 *  - A negative result is a failure, one of RT_ERR_* below. RT_ERR_GENERAL
 *    (-1) is the system's refusal of a file call (also the value the
 *    platform's CVI_* file calls give for any failure of theirs); errno
 *    then says why. No other call says anything through errno.
 *  - 0 or more is success: 0 for a call that only acts, else what its
 *    @return names (a handle, a count, 1 or 0 for a yes-or-no answer, a
 *    choice such as VAL_EXISTING_FILE_SELECTED).
 *  - Every call that is given a handle it does not know fails with the
 *    error of that handle: RT_ERR_BAD_PANEL for a panel, tab page or menu
 *    bar, RT_ERR_BAD_CONTROL for a control (or one of another kind),
 *    RT_ERR_PORT for a port that is not open; a null or out-of-range
 *    argument is RT_ERR_BAD_ARGUMENT, and an attribute a control does not
 *    have is RT_ERR_BAD_ATTRIBUTE. The @return lines name the rest.
 * The one exception is InitCVIRTDll, which answers 1 or 0, as the
 * platform's does. A void call cannot fail, or has no one to tell.
 */
#pragma once

#include <stddef.h>

/* ------------------------------------------------------------------ */
/* Events and callbacks                                                */
/* ------------------------------------------------------------------ */

enum {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,
    EVENT_VAL_CHANGED = 2,        /* a strip chart's view or stretch, or a table's
                                   * selection, changed (see there) */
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
 * The table must stay valid for the life of the program; null entries or
 * a count below 1 add nothing. */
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
 * program's own.
 * @return 1 when the run time runs (also when it ran already), 0 when it
 * could not start: the exception to the convention, as the platform's. */
int InitCVIRTDll(int argc, char **argv);

/* Ends the run time; panels still loaded are discarded. Nothing to
 * report: what is left goes with the process. */
void RT_Close(void);

/* Single-instance check: a per-user lock plus a local socket. When another
 * instance holds the lock, *otherInstanceFound is 1 and, if
 * activateOtherInstance is 1, that instance's main window is brought to
 * the front.
 * @return 0 (the answer is in *otherInstanceFound), RT_ERR_BAD_ARGUMENT
 * for a null pointer, RT_ERR_NOT_INITIALISED, or RT_ERR_GENERAL when the
 * lock cannot be taken or asked. */
int CheckForDuplicateAppInstance(int activateOtherInstance, int *otherInstanceFound);

/* Runs an event loop until QuitUserInterface is called from a callback
 * running inside it. Loops nest: a callback may run its own loop (a
 * dialog), and QuitUserInterface ends the innermost one once control is
 * back in it.
 * @return the value given to QuitUserInterface (which may be negative:
 * it is the program's, not an error), or RT_ERR_NOT_INITIALISED. */
int RunUserInterface(void);
/* Asks the innermost loop to end; outside every loop, the next one ends
 * at once. */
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
 * signals their default action back.
 * @return 0, RT_ERR_NOT_INITIALISED, or RT_ERR_GENERAL when the signals
 * cannot be caught. */
int RT_SetTerminationHandler(void (*handler)(void));

/* Runs every pending callback, tick, received serial byte and repaint,
 * then returns without waiting. The event calls cannot fail; before
 * InitCVIRTDll they do nothing. */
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
 * parentPanel 0 makes a top-level window.
 * @return a panel handle (> 0); RT_ERR_FILE when the file is not found or
 * cannot be read, RT_ERR_BAD_RESOURCE when it is malformed or names a
 * callback the program has not registered, RT_ERR_BAD_PANEL for an
 * unknown parent, RT_ERR_NOT_INITIALISED. A line on stderr says what
 * was wrong. */
int LoadPanel(int parentPanel, const char *fileName, int panelResourceId);
/* Shows a panel's window and brings it to the front, hides it, or
 * discards it with every panel loaded into it (a tab page shows and goes
 * with its panel).
 * @return 0, or RT_ERR_BAD_PANEL (DiscardPanel: also for a tab page). */
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);

/* Tab pages by index from 0; a page is a panel of its own.
 * @return 0 (the handle or index in the last argument), RT_ERR_BAD_PANEL,
 * RT_ERR_BAD_CONTROL for a control that is no tab control, or
 * RT_ERR_BAD_ARGUMENT for a page index out of range or a null pointer. */
int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int *tabPanel);
int SetActiveTabPage(int panel, int tabControl, int pageIndex);
int GetActiveTabPage(int panel, int tabControl, int *pageIndex);
/* attribute: ATTR_DIMMED or ATTR_VISIBLE.
 * @return 0, or an error as for the calls above, or RT_ERR_BAD_ATTRIBUTE. */
int SetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int value);
int GetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int *value);

/* Panel attributes: ATTR_TITLE (text), ATTR_CLOSE_ITEM_VISIBLE,
 * ATTR_CLOSE_CTRL, ATTR_VISIBLE, ATTR_DIMMED. A tab page takes
 * ATTR_DIMMED, ATTR_VISIBLE and ATTR_TITLE (its tab's text).
 * @return 0, RT_ERR_BAD_PANEL, RT_ERR_BAD_ATTRIBUTE, or
 * RT_ERR_BAD_ARGUMENT (a null pointer, a close control that is none). */
int SetPanelAttribute(int panel, int attribute, int value);
int SetPanelAttributeText(int panel, int attribute, const char *text);
int GetPanelAttribute(int panel, int attribute, int *value);
int GetPanelAttributeText(int panel, int attribute, char *text, int size);

/* Applies an icon file to a panel's window; a missing or unreadable file
 * leaves the default icon and is silent.
 * @return 1 when the file's icon was applied, 0 when the default icon
 * was, or RT_ERR_BAD_PANEL. */
int RT_SetPanelIconFromFile(int panel, const char *iconPath);

/* @return the menu bar of a panel (> 0), 0 when it has none (a tab page
 * never has one), or RT_ERR_BAD_PANEL. */
int GetPanelMenuBar(int panel);
/* menuOrItem: a menu (MENUBAR_FILE) or an item (MENUBAR_FILE_EXIT);
 * attribute ATTR_DIMMED or ATTR_VISIBLE.
 * @return 0, RT_ERR_BAD_PANEL for an unknown menu bar, RT_ERR_BAD_CONTROL
 * for what is no menu or item of it, RT_ERR_BAD_ATTRIBUTE, or
 * RT_ERR_BAD_ARGUMENT for a null pointer. */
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
 * value set by the program never fires a callback.
 * @return 0, RT_ERR_BAD_PANEL, RT_ERR_BAD_CONTROL (also for a control
 * whose value is of another type), or RT_ERR_BAD_ARGUMENT (a null
 * pointer; a ring value it does not hold). */
int SetCtrlVal(int panel, int control, const char *text);
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
/* A text message's new text, drawn and readable as SetCtrlVal's, but not
 * announced to screen readers: for a line that changes faster than a
 * reader can speak. Any other control: SetCtrlVal. */
int RT_SetCtrlValQuietly(int panel, int control, const char *text);
int GetCtrlVal(int panel, int control, char *text, int size); /* bounded, NUL-terminated */
int GetCtrlVal(int panel, int control, int *value);
int GetCtrlVal(int panel, int control, double *value);

/* Attributes (ATTR_*) by type, as each names it.
 * @return 0, RT_ERR_BAD_PANEL, RT_ERR_BAD_CONTROL, RT_ERR_BAD_ATTRIBUTE
 * (also for a read-only one set, or a set-only one read), or
 * RT_ERR_BAD_ARGUMENT for a null pointer. */
int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttributeText(int panel, int control, int attribute, const char *text);
int SetCtrlAttributeDouble(int panel, int control, int attribute, double value);
int GetCtrlAttribute(int panel, int control, int attribute, int *value);
int GetCtrlAttributeDouble(int panel, int control, int attribute, double *value);

/* 0 dims the control, 1 enables it.
 * @return as SetCtrlAttribute. */
int SetInputMode(int panel, int control, int mode);

/* Rings: entries have a label and an int value, index from 0.
 * @return 0, RT_ERR_BAD_PANEL, RT_ERR_BAD_CONTROL for a control that is
 * no ring, or RT_ERR_BAD_ARGUMENT for an index out of range or a null
 * pointer. */
int SetCtrlIndex(int panel, int control, int index);
int GetCtrlIndex(int panel, int control, int *index);
int GetValueFromIndex(int panel, int control, int index, int *value);
int GetLabelFromIndex(int panel, int control, int index, char *label, int size); /* bounded */
int GetNumListItems(int panel, int control, int *count);

/* ------------------------------------------------------------------ */
/* Tables (rows and columns from 1)                                    */
/* ------------------------------------------------------------------ */

typedef struct { int x; int y; } Point; /* x: column, y: row */
/* @return the cell; it cannot fail. */
Point MakePoint(int x, int y);

/* Every table call below fails with RT_ERR_BAD_PANEL, RT_ERR_BAD_CONTROL
 * (a control that is no table) or RT_ERR_BAD_ARGUMENT (a row, column or
 * count out of range, a null pointer), as the convention says; each
 * returns 0 on success. */
/* Inserts `count` rows of text cells before row `index` (-1: at the end).
 * @return 0 or an error. */
int InsertTableRows(int panel, int control, int index, int count);
/* Deletes `count` rows from row `index` (-1: all rows from index on).
 * @return 0 or an error. */
int DeleteTableRows(int panel, int control, int index, int count);
/* @return 0 (the count in *rows) or an error. */
int GetNumTableRows(int panel, int control, int *rows);
/* Text of one cell, bounded when read.
 * @return 0 or an error (setting: also for a row the program keeps
 * itself, see RT_SetTableCellSource). */
int SetTableCellVal(int panel, int control, Point cell, const char *text);
int GetTableCellVal(int panel, int control, Point cell, char *text, int size);
/* Row label text of one row.
 * @return as for a cell. */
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
 * RT_TABLE_CELL_SIZE - 1 characters.
 * @return 0 or an error (a null source, a negative row count). */
enum { RT_TABLE_CELL_SIZE = 512 };
typedef void (*RT_TableCellSource)(void *data, int row, int column, char *text, int size);
int RT_SetTableCellSource(int panel, int control, int rows, RT_TableCellSource source,
                          void *data);
/* Deletes the first row and appends an empty row at the end, as one
 * change: for a table that keeps its newest rows, what is in view moves
 * up a row by moving its pixels, and only the new row is drawn.
 * @return 0 or an error (RT_ERR_BAD_ARGUMENT for an empty table). */
int RT_ShiftTableRows(int panel, int control);
/* fit 1: fits every shown column's width to its label and the rows in
 * view; fit 0: gives every column the resource's width again.
 * @return 0 or an error. */
int RT_FitTableColumns(int panel, int control, int fit);
/* The operator selects rows (click, Shift-click, Ctrl-click, Ctrl+A);
 * Ctrl+C or the context menu's "Copy rows" copies them as tab-separated
 * text, the shown columns' labels first. Each change of the selection or
 * of the current row sends EVENT_VAL_CHANGED with eventData1 the current
 * row (0 for none) and eventData2 1 when it came from the keyboard, else
 * 0; a keyboard move brings the current row into view.
 * RT_GetTableSelectedRows copies the selected rows (from 1, in order, at
 * most max) and returns how many are selected, or RT_ERR_*. */
int RT_GetTableSelectedRows(int panel, int control, int *rows, int max);
/* The first and last selected rows (0 when none); returns how many are
 * selected, or RT_ERR_*. */
int RT_GetTableSelectedSpan(int panel, int control, int *first, int *last);
int RT_ClearTableSelection(int panel, int control);

/* Column attributes: ATTR_VISIBLE (int 0/1) and ATTR_LABEL_TEXT (the
 * column header, const char *). Set takes the value as its fifth
 * argument; Get takes an int * for ATTR_VISIBLE, and a char * with its
 * int size for ATTR_LABEL_TEXT (bounded, NUL-terminated).
 * @return 0, an error, or RT_ERR_BAD_ATTRIBUTE. */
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

/* Every strip-chart call below fails with RT_ERR_BAD_PANEL,
 * RT_ERR_BAD_CONTROL (a control that is no strip chart) or
 * RT_ERR_BAD_ARGUMENT (a trace, axis, index or count out of range, a
 * null pointer), as the convention says. */
/* Appends one point per trace (values[0] for trace 1 ...) and scrolls;
 * clears every trace.
 * @return 0 or an error. */
int PlotStripChart(int panel, int control, const double *values, int count);
int ClearStripChart(int panel, int control);
/* The points of a trace now on the chart, oldest first, at most max.
 * @return how many were copied, or an error. */
int RT_GetStripChartPoints(int panel, int control, int trace, double *values, int max);
/* The operator's view. The wheel zooms the time axis about the pointer,
 * Shift and the wheel the y axis; a drag pans; Shift and a drag chooses a
 * stretch; a double click or Home goes back to the live end; hovering or
 * the arrow keys read the nearest point. A zoomed or panned view is held
 * while points come in. Each change sends EVENT_VAL_CHANGED. */
enum { RT_CHART_VIEW_CHANGED = 1, RT_CHART_STRETCH_CHANGED = 2 };
/* *held 1 while the view is held away from the live end, else 0; *first
 * and *last the time axis as shown, in seconds since 1900. Reset goes
 * back to the live end.
 * @return 0 or an error. */
int RT_GetChartView(int panel, int control, int *held, double *first, double *last);
int RT_ResetChartView(int panel, int control);
/* @return 1 with the chosen stretch's ends (seconds since 1900), 0 when
 * none is chosen, or an error. */
int RT_GetChartStretch(int panel, int control, double *first, double *last);
/* Shows a stretch chosen elsewhere; first > last clears it.
 * @return 0 or an error. */
int RT_SetChartStretch(int panel, int control, double first, double last);
/* Trace 1's kept points from first to last (seconds since 1900), oldest
 * first.
 * @return the count copied (at most max), or an error. */
int RT_GetChartPointsBetween(int panel, int control, double first, double last, double *times,
                             double *values, int max);
/* What the cursor readout shows (bounded; empty without a cursor).
 * @return 0 or an error. */
int RT_GetChartCursorText(int panel, int control, char *text, int size);
enum { RT_PICTURE_PNG = 0, RT_PICTURE_SVG = 1 };
/* The chart as shown, at scale 1 or 2, as the bytes of a PNG or an SVG
 * file, drawn in memory (the caller writes them). The bytes are copied
 * into buffer when they fit in size; a null buffer with size 0 asks only
 * how many there are.
 * @return the picture's size in bytes, RT_ERR_BAD_ARGUMENT (a format or
 * scale not listed, a null buffer with room), RT_ERR_GENERAL when it could
 * not be drawn, or an error. */
int RT_GetChartPicture(int panel, int control, int format, int scale, char *buffer, int size);
enum { ATTR_TRACE_COLOR = 40 };
/* @return 0, an error, or RT_ERR_BAD_ATTRIBUTE. */
int SetTraceAttributeEx(int panel, int control, int trace, int attribute, int value);

enum { VAL_BOTTOM_XAXIS = 0, VAL_LEFT_YAXIS = 1 };
enum { VAL_AUTOSCALE = 0, VAL_MANUAL = 1 };
/* An axis's scaling: automatic, or manual between min and max.
 * @return 0 or an error (RT_ERR_BAD_ARGUMENT also for min >= max). */
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max);
int GetAxisScalingMode(int panel, int control, int axis, int *mode, double *min, double *max);
/* Absolute-time x axis labelled with a strftime-like format ("%#H" is the
 * hour without a leading zero, "\n" breaks the label).
 * @return 0 or an error. */
int SetAxisTimeFormat(int panel, int control, int axis, const char *format);
/* Label strings placed at values of an axis; the count and an item read
 * back (its label bounded).
 * @return 0 or an error. */
int ClearAxisItems(int panel, int control, int axis);
int InsertAxisItem(int panel, int control, int axis, int index, const char *label, double value);
int GetNumAxisItems(int panel, int control, int axis, int *count);
int GetAxisItem(int panel, int control, int axis, int index, char *label, int size, double *value);
/* Name of the left y axis: shown as its title and spoken as the unit of
 * the chart's values. The chart's accessible description (what a screen
 * reader says of it) gives the number of points, the latest value with its
 * time and this name, and the y range; it follows every plot.
 * @return 0 or an error. */
int SetAxisName(int panel, int control, int axis, const char *name);

/* ------------------------------------------------------------------ */
/* Clipboard (text)                                                    */
/* ------------------------------------------------------------------ */

/* 0, or RT_ERR_BAD_ARGUMENT. Get copies the clipboard's text (bounded). */
int ClipboardPutText(const char *text);
int ClipboardGetText(char *text, int size);

/* ------------------------------------------------------------------ */
/* Popups (modal; tests answer them through RT_SetPopupResponder)      */
/* ------------------------------------------------------------------ */

/* Shows a message until the operator dismisses it.
 * @return 0, or RT_ERR_NOT_INITIALISED. */
int MessagePopup(const char *title, const char *message);
/* Enter answers yes in ConfirmPopup; in ConfirmPopupWithDefault it
 * answers defaultAnswer (1 yes, 0 no), for a question whose yes cannot be
 * undone.
 * @return 1 for yes, 0 for no (a closed window too), or
 * RT_ERR_NOT_INITIALISED. */
int ConfirmPopup(const char *title, const char *message);
int ConfirmPopupWithDefault(const char *title, const char *message, int defaultAnswer);
/* Called with open 1 as a message (question 0) or confirm (question 1)
 * popup opens, and with open 0 once it has closed, also when a test's
 * responder answers it: the application counts its popups among its open
 * dialogs. Null: none. */
typedef void (*RT_PopupWatcher)(int question, int open);
void RT_SetPopupWatcher(RT_PopupWatcher watcher);

enum { VAL_NO_FILE_SELECTED = 0, VAL_EXISTING_FILE_SELECTED = 1, VAL_NEW_FILE_SELECTED = 2 };
/* defaultDirectory: where the dialog starts (a directory that does not
 * exist starts it in the working directory); defaultFileSpec such as
 * "*.csv"; fileTypeList such as "*.*". restrictExtension 1: the chosen name
 * gets the default extension. allowNewFile 1: a name that does not exist
 * may be chosen (result 2). The chosen path goes to path (bounded).
 * @return VAL_NO_FILE_SELECTED (cancelled, or a path that does not fit),
 * VAL_EXISTING_FILE_SELECTED, VAL_NEW_FILE_SELECTED, or
 * RT_ERR_NOT_INITIALISED. */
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

/* Write modes create the file, following a symbolic link as any program
 * does.
 * @return a file handle (>= 0), or -1 (RT_ERR_GENERAL) with errno saying
 * why. */
int CVI_OpenFile(const char *path, int readWriteMode, int action, int fileType);
/* A file the program makes for itself: created new for writing, never
 * through a link and never over anything (O_CREAT|O_EXCL|O_NOFOLLOW).
 * @return a handle, or -1 with errno: EEXIST when the name is taken in
 * any form, a link that names nothing included. */
int RT_CreateNewFile(const char *path);
/* A file that is there, opened to write at its end and never created (a
 * link is followed).
 * @return a handle, or -1 with errno, ENOENT when nothing is there. */
int RT_OpenToAppend(const char *path);
/* @return the bytes read (fewer than count at the end of the file), or -1
 * with errno saying why. */
int CVI_ReadFile(int handle, char *buffer, int count);
/* A caller retries only what follows the bytes that landed.
 * @return the bytes written: count, or when the write stopped part-way
 * (the disk filled, ...) the bytes that did reach the file, fewer than
 * count, with errno saying why; -1 with errno when no byte was written. */
int CVI_WriteFile(int handle, const char *buffer, int count);
/* Writes all count bytes.
 * @return 0, or -1 with errno when not all of them landed (how many did
 * is then unknown to the caller). */
int RT_WriteAll(int handle, const char *buffer, int count);
/* @return 0, or -1 with errno (the handle is closed all the same). */
int CVI_CloseFile(int handle);
/* Makes what was written to the open file durable (fsync).
 * @return 0 once it is on the disk, or -1 with errno. */
int RT_SyncFile(int handle);
/* Cuts or extends the open file to `length` bytes.
 * @return 0, or -1 with errno. */
int RT_SetFileLength(int handle, long long length);

/* The working directory.
 * @return 0; RT_ERR_BAD_ARGUMENT when it does not fit (nothing cut off is
 * given), -1 with errno when the system cannot tell it. */
int GetDir(char *directory, int size);
/* @return the native separator of paths ("/" here, "\\" on Windows). */
char RT_PathSeparator(void);
/* Splits a path into drive (empty on Linux), directory (ending with the
 * separator) and file name. Each output may be null; all are bounded.
 * @return 0, or RT_ERR_BAD_ARGUMENT for a null path or a part that did
 * not fit (that part is cut). */
int SplitPath(const char *path, char *drive, int driveSize, char *directory, int directorySize,
              char *fileName, int fileNameSize);
/* @return 1 when the file exists (with its size in *size when size is not
 * null), 0 when it does not, -1 with errno when that cannot be told. */
int FileExists(const char *path, long long *size);
/* What tells a file from another one that later takes its path: the
 * volume and the file's number on it (a number the system may give again
 * to a file made right after this one is deleted), and its size now. */
typedef struct {
    unsigned long long volume;
    unsigned long long file;
    long long size;
} RT_FileIdentity;
/* The identity of what `path` names (a folder too).
 * @return 1, 0 when nothing is there, or -1 with errno when it cannot be
 * told. */
int RT_GetFileIdentity(const char *path, RT_FileIdentity *identity);
/* The identity of the file an open handle writes to.
 * @return 1, or -1 with errno. */
int RT_GetHandleIdentity(int handle, RT_FileIdentity *identity);
/* The file that `path` names once its symbolic links are followed (at
 * most 40, as the system does; a link to nothing gives the path it
 * names), bounded.
 * @return 0, or -1 with errno. */
int RT_ResolveLinks(const char *path, char *target, int size);
/* Gives `to` the access mode of `from`.
 * @return 1, 0 when `from` does not exist (nothing changed), or -1 with
 * errno. */
int RT_CopyFileMode(const char *from, const char *to);
/* Replaces `target` by `source` in one step (rename over), once the
 * source's bytes are on disk.
 * @return 0, -1 with errno, or RT_ERR_BAD_ARGUMENT for a missing name. */
int RT_ReplaceFile(const char *source, const char *target);
/* @return 0, -1 with errno, or RT_ERR_BAD_ARGUMENT for a missing name. */
int RT_RemoveFile(const char *path);
/* Shows the folder in the desktop's file manager (the XDG portal or
 * xdg-open).
 * @return 0, RT_ERR_BAD_ARGUMENT for no path, or RT_ERR_GENERAL when the
 * folder does not exist or the desktop could not open it. */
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
/* Blocks without processing events (the delays cannot fail). */
void Delay(double seconds);
/* Waits while processing events (sleeping between them), for seconds of
 * the monotonic clock. */
void DelayWithEventProcessing(double seconds);

enum { VAL_DEFAULT_CURSOR = 0, VAL_HOUR_GLASS_CURSOR = 1 };
/* The cursor over every window of the program (another value changes
 * nothing). */
void SetMouseCursor(int cursor);

/* ------------------------------------------------------------------ */
/* Serial ports (RS-232)                                               */
/* ------------------------------------------------------------------ */

/* "COMn" resolves through the port map: when the folder
 * $XDG_CONFIG_HOME/sondrix/ports/ exists, its entry COMn (a symlink to a
 * device) is the port and a number without an entry does not exist;
 * without the folder, COMn is the nth serial port of the machine.
 * parity 0 none; dataBits 5..8; stopBits 1 or 2. Every serial call
 * below fails with RT_ERR_PORT for a port that is not open (also one the
 * run time found lost), as the convention says.
 * @return 0, or RT_ERR_PORT when the port is absent, busy or refuses the
 * settings (RT_GetComOpenFailure says which). */
int OpenComConfig(int port, const char *deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize);
/* Closes the port and removes its callback.
 * @return 0, or RT_ERR_PORT for a port that was not open. */
int CloseCom(int port);

enum { LWRS_RXFLAG = 0x0002, LWRS_RECEIVE = 0x8000 };
typedef void (*ComCallbackPtr)(int port, int eventMask, void *callbackData);
/* The callback runs on the user-interface thread during event processing
 * when at least notifyCount bytes wait (LWRS_RECEIVE) or eventCharacter
 * arrived (LWRS_RXFLAG).
 * @return 0, or RT_ERR_PORT. */
int InstallComCallback(int port, int eventMask, int notifyCount, int eventCharacter,
                       ComCallbackPtr callback, void *callbackData);
/* @return the bytes waiting in the input queue (0 when none), or
 * RT_ERR_PORT for a port that is not open or was lost. */
int GetInQLen(int port);
/* @return the bytes read (up to count; only what is waiting), or
 * RT_ERR_PORT. */
int ComRd(int port, char *buffer, int count);
/* @return the bytes written, or RT_ERR_PORT when the port is not open or
 * hung up. */
int ComWrt(int port, const char *buffer, int count);
/* Discard the input or the output queue.
 * @return 0, or RT_ERR_PORT. */
int FlushInQ(int port);
int FlushOutQ(int port);
/* Whether the port's device went away while it was open (a pulled
 * adapter, a hung-up line): the run time has closed it already, and every
 * other call on it fails with RT_ERR_PORT. A sensor that is merely silent
 * is not lost.
 * @return 1 from the loss until the application calls CloseCom (or opens
 * the port again); 0 for a port that is open and alive, closed by the
 * application, or never opened (any number). */
int RT_ComPortLost(int port);
/* Milliseconds the line is known to have been silent since bytes were last
 * read from it: the time from that read to the latest look at the port
 * that found nothing waiting. 0 right after a read, for a port that has
 * received nothing, and where the run time cannot look (Windows). */
int RT_ComQuietMs(int port);
/* Resolves COMn to the device path it stands for (bounded).
 * @return 0, or RT_ERR_PORT when nothing stands behind the number. */
int RT_ResolveComPort(int port, char *devicePath, int size);
/* COMn as the operator knows it, "COM7 (/dev/ttyUSB0)": the number and
 * the device behind it, or the /dev/serial/by-id name the port map gives
 * (bounded; "COM7" alone on Windows).
 * @return 0, or RT_ERR_PORT when nothing stands behind the number. */
int RT_DescribeComPort(int port, char *text, int size);
/* Why the latest attempt to open COMn failed, for telling the operator:
 * RT_COM_OPENED when it opened (or was never tried), RT_COM_ABSENT when no
 * device stands behind the number, RT_COM_DENIED when this user may not
 * open the device (on Debian: not in the dialout group), RT_COM_BUSY when
 * another program holds it, RT_COM_REFUSED for any other refusal (settings
 * the device rejects, the device already open under another number),
 * RT_COM_STALE_LOCK when nothing holds it but the lock file of a program
 * that has ended (one this user may not remove) still claims it.
 * device gets the device path tried (bounded; empty when none).
 * @return the RT_COM_* reason (>= 0; RT_COM_ABSENT for a number out of
 * range); it cannot fail. */
enum { RT_COM_OPENED = 0, RT_COM_ABSENT = 1, RT_COM_DENIED = 2, RT_COM_BUSY = 3,
       RT_COM_REFUSED = 4, RT_COM_STALE_LOCK = 5 };
int RT_GetComOpenFailure(int port, char *device, int size);
/* The lock file that claims COMn when its latest open failed with
 * RT_COM_STALE_LOCK (bounded; empty otherwise).
 * @return 0, or RT_ERR_PORT when the latest open did not fail so. */
int RT_GetComStaleLock(int port, char *lockFile, int size);
/* The program that holds COMn by a lock file under the device's own
 * name, when its latest open failed with RT_COM_BUSY for that reason:
 * "minicom (process 4242, /var/lock/LCK..ttyUSB0)" (bounded).
 * @return 0, or RT_ERR_PORT when the latest open did not fail so. */
int RT_GetComLockHolder(int port, char *holder, int size);
/* The port map's entry for COMn (Linux): the path its link names, whether
 * or not anything stands there (bounded).
 * @return 1 with the path, 0 when the map has no entry for COMn (or there
 * is no map folder, or on Windows). */
int RT_GetComMapEntry(int port, char *target, int size);
/* The group that owns a device file ("dialout", "uucp", "plugdev")
 * (bounded).
 * @return 0, or RT_ERR_GENERAL when the file or its group is unknown. */
int RT_GetDeviceGroup(const char *device, char *group, int size);
