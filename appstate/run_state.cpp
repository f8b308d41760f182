/*
 * run_state.cpp - the run's state, its transitions, and what the window
 * shows of it (see run_state.h for the states and which may follow which).
 *
 * Every transition changes gRun and then calls RunShow, the one place that
 * writes the variables the rest of the program reads and sets the window's
 * facts derived from them. A transition the table does not allow is not
 * taken; in test builds it counts as a broken invariant, as does a state
 * that breaks one of the rules RunCheck knows.
 */
#include "appstate/run_state.h"

#include <stdio.h>
#include <string.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "appstate/run_state_test.h"
#include "runtime/runtime.h"

enum { NO_GUARD = -1, DIALOG_DEPTH = 8 };

static struct {
    RunLink link;
    RunTask task;
    int shownPage;
    int lockedTab;
    int guard;           /* the task guard's kind while it holds, else NO_GUARD */
    int collectionPauses;
    bool logRunning;     /* rows are logged: Start logging's dialogs are over */
    bool dataPagesHeld;  /* a streaming sensor keeps the data pages dimmed until the guard is done */
    bool fileShown;
    bool quitting;       /* the run is over: the rules no longer apply */
    bool streamStopped;  /* polling was chosen or the link went down since start-up */
    unsigned linkLosses; /* times the link went down since start-up */
    bool readingsOverdue; /* the overdue watch says so on the Sensor page */
    LedState commLedShown, streamLedShown; /* what the LEDs were last set to (0: nothing) */
    int filePage;
    RunDialog dialogs[DIALOG_DEPTH];
    int dialogDepth;
    bool baudWaiting;    /* the baud-rate change has not yet found the sensor again */
} gRun;

/* What the main page's status line is made of: the words of the link's
 * state (wordsFor: the link they were said for; a link entered without
 * words leaves the line as it stands until they come), an exchange's own
 * outcome, and the overdue text. Which of the last two was said later
 * (its turn) is shown over the other. */
static struct {
    char words[STATUS_SIZE];
    int wordsFor; /* a RunLink, or NO_WORDS */
    bool wordsQuiet;
    char outcome[STATUS_SIZE];
    int outcomeColour;
    unsigned outcomeTurn;
    char overdue[STATUS_SIZE];
    unsigned overdueTurn;
    unsigned turns;
    int colourSet; /* the colour last given to the line, -1 before the first */
} gMainLine;

enum { NO_WORDS = -1 };
#define BAUD_CHANGE_WORDS "Setting new baud rate, please wait..."

/* What the data pages' status lines are made of. */
static char gLogLine[STATUS_SIZE] = "";
static char gFileLine[STATUS_SIZE] = "";
static char gMessage[STATUS_SIZE] = "";

static int gBroken = 0;
static char gFirstBroken[256] = "";

bool Sondrix_IsDataPage(int page)
{
    return page == REALTIME_TAB_PAGE_INDEX || page == GRAPH_TAB_PAGE_INDEX;
}

RunLink RunState_Link(void)
{
    return gRun.link;
}

RunTask RunState_Task(void)
{
    return gRun.task;
}

RunDialog RunState_Dialog(void)
{
    return gRun.dialogDepth > 0 ? gRun.dialogs[gRun.dialogDepth - 1] : RUN_DIALOG_NONE;
}

const char *RunState_LinkName(RunLink link)
{
    static const char *const names[] = {"not connected", "searching", "connected", "looking",
                                        "lost"};
    return (unsigned)link < sizeof names / sizeof names[0] ? names[link] : "?";
}

const char *RunState_TaskName(RunTask task)
{
    static const char *const names[] = {"idle",        "streaming", "data pages",
                                        "logging",     "file view", "calibrating",
                                        "restoring",   "baud change"};
    return (unsigned)task < sizeof names / sizeof names[0] ? names[task] : "?";
}

/* ---- Checks ------------------------------------------------------ */

static void Broken(const char *what)
{
#ifdef SONDRIX_CHECK_RUN_STATE
    if (gBroken++ == 0)
        snprintf(gFirstBroken, sizeof gFirstBroken, "%s (link %s, task %s, page %d, lock %d)",
                 what, RunState_LinkName(gRun.link), RunState_TaskName(gRun.task),
                 gRun.shownPage, gRun.lockedTab);
    fprintf(stderr, "sondrix: run state: %s\n", what);
#else
    (void)what;
#endif
}

static bool DataTask(RunTask task)
{
    return task == RUN_TASK_DATA_PAGES || task == RUN_TASK_LOGGING;
}

/* The allowed task changes (run_state.h). */
static bool TaskMayFollow(RunTask from, RunTask to)
{
    if (from == to || to == RUN_TASK_IDLE)
        return from != RUN_TASK_LOGGING || gRun.link == RUN_LINK_LOST || from == to;
    switch (from) {
    case RUN_TASK_IDLE: return to != RUN_TASK_LOGGING;
    case RUN_TASK_STREAMING:
        return to == RUN_TASK_DATA_PAGES || to == RUN_TASK_FILE_VIEW ||
               to == RUN_TASK_BAUD_CHANGE || to == RUN_TASK_CALIBRATING;
    case RUN_TASK_DATA_PAGES: return to == RUN_TASK_LOGGING;
    case RUN_TASK_LOGGING: return to == RUN_TASK_DATA_PAGES;
    case RUN_TASK_FILE_VIEW: return to == RUN_TASK_DATA_PAGES || to == RUN_TASK_STREAMING;
    case RUN_TASK_BAUD_CHANGE: return to == RUN_TASK_STREAMING;
    case RUN_TASK_CALIBRATING:
    case RUN_TASK_RESTORING: return false;
    }
    return false;
}

static int QuitDimmed(void)
{
    int dimmed = 0;
    GetCtrlAttribute(gMainPanel, PANEL_QUIT_BUTTON, ATTR_DIMMED, &dimmed);
    return dimmed;
}

/* The rules a state must keep; the first that does not hold, or null. */
static const char *FirstBrokenRule(void)
{
    if (gRun.quitting)
        return nullptr;
    if (gDeviceConnected != (gRun.link == RUN_LINK_CONNECTED))
        return "gDeviceConnected differs from the link";
    if (gRealTimeCollecting &&
        (gRun.link != RUN_LINK_CONNECTED || !DataTask(gRun.task) || !Sondrix_IsDataPage(gShownPage)))
        return "collecting without a connected data page";
    if (gDataLogging && gRun.link != RUN_LINK_CONNECTED && gRun.link != RUN_LINK_LOOKING)
        return "a log without a sensor or one looked for";
    if (gDataLogging && (gLockedTab != gShownPage || !Sondrix_IsDataPage(gShownPage)))
        return "a log that does not hold its data page";
    if (gDataLogging && gMainPanel > 0 && !QuitDimmed())
        return "Quit usable while a log runs";
    if (gRun.task == RUN_TASK_FILE_VIEW && gRealTimeCollecting)
        return "a file view that collects";
    if (gRun.task != RUN_TASK_IDLE && gRun.task != RUN_TASK_FILE_VIEW &&
        (gRun.link == RUN_LINK_LOST || gRun.link == RUN_LINK_NOT_CONNECTED))
        return "a task without a sensor";
    if (gLockedTab != NO_LOCKED_TAB && (gLockedTab < 0 || gLockedTab >= TAB_PAGE_COUNT))
        return "a hold on no page";
    return nullptr;
}

int RunState_CheckInvariants(void)
{
    const char *broken = FirstBrokenRule();
    if (broken == nullptr)
        return 1;
    Broken(broken);
    return 0;
}

int RunState_BrokenInvariants(void)
{
    return gBroken;
}

const char *RunState_FirstBrokenInvariant(void)
{
    return gFirstBroken;
}

/* ---- What the window shows ----------------------------------------- */

static bool DialogOpen(RunDialog dialog)
{
    for (int i = 0; i < gRun.dialogDepth; i++)
        if (gRun.dialogs[i] == dialog)
            return true;
    return false;
}

static LedState CommLedOf(void)
{
    switch (gRun.link) {
    case RUN_LINK_NOT_CONNECTED: return COMM_LED_INIT;
    case RUN_LINK_SEARCHING: return COMM_LED_START_BLINK;
    case RUN_LINK_LOOKING: return COMM_LED_LOOKING;
    case RUN_LINK_LOST: return COMM_LED_FAILED;
    case RUN_LINK_CONNECTED: break;
    }
    return gRun.task == RUN_TASK_BAUD_CHANGE ? COMM_LED_START_BLINK : COMM_LED_CONNECTED;
}

/* The streaming LED blinks while the sensor streams to the Sensor page,
 * is off while readings are overdue there, and red once polling was
 * chosen or the link went down. */
static LedState StreamLedOf(void)
{
    if (gRun.task == RUN_TASK_STREAMING && gRun.link == RUN_LINK_CONNECTED)
        return gRun.readingsOverdue ? STREAM_LED_INIT : STREAM_LED_START_BLINK;
    return gRun.streamStopped ? STREAM_LED_STOPPED : STREAM_LED_INIT;
}

/* The LEDs follow the state when it changes what they show; their
 * blinking goes on by the tick. */
static void ShowLeds(void)
{
    const LedState comm = CommLedOf();
    if (comm != gRun.commLedShown) {
        gRun.commLedShown = comm;
        gCommLedState = comm;
        Sondrix_MainTabSetComm_LED_State();
    }
    const LedState stream = StreamLedOf();
    if (stream != gRun.streamLedShown) {
        gRun.streamLedShown = stream;
        gStreamLedState = stream;
        Sondrix_StreamingData_LED_State();
    }
}

void RunState_CommLedStepped(LedState next)
{
    gCommLedState = next;
}

void RunState_StreamLedStepped(LedState next)
{
    gStreamLedState = next;
}

/* Which tab pages may be used while no task guard holds them. */
static bool PageUsable(int page)
{
    if (page == gRun.filePage && gRun.task == RUN_TASK_FILE_VIEW)
        return true;
    if (gRun.link == RUN_LINK_LOOKING)
        return page == MAIN_TAB_PAGE_INDEX || page == gRun.shownPage;
    if (gRun.link != RUN_LINK_CONNECTED)
        return page == MAIN_TAB_PAGE_INDEX;
    if (gRun.task == RUN_TASK_LOGGING)
        return Sondrix_IsDataPage(page);
    if (page == CALIBRATION_TAB_PAGE_INDEX)
        return gRun.task != RUN_TASK_STREAMING;
    if (Sondrix_IsDataPage(page))
        return !gRun.dataPagesHeld;
    return true;
}

/* What the task guard holds for each kind of work: the one page left
 * usable, whether Help goes
 * with the File menu, and whether the kind becomes gCurrentTask. */
typedef struct {
    int kind;
    int usablePage;
    bool holdsHelp;
    bool recorded;
} GuardRule;

enum { NO_PAGE = -1 };
static const GuardRule kGuardRules[] = {
    {TASK_MAIN_TAB, MAIN_TAB_PAGE_INDEX, false, true},
    {TASK_CALIBRATION_TAB, CALIBRATION_TAB_PAGE_INDEX, false, true},
    {TASK_REALTIME_TAB, REALTIME_TAB_PAGE_INDEX, false, true},
    {TASK_GRAPH_TAB, GRAPH_TAB_PAGE_INDEX, false, true},
    {TASK_MODAL_DIALOG, NO_PAGE, true, true},
    {TASK_CALIBRATION, CALIBRATION_TAB_PAGE_INDEX, true, false},
};

static const GuardRule *GuardRuleOf(int kind)
{
    for (const GuardRule &rule : kGuardRules)
        if (rule.kind == kind)
            return &rule;
    return nullptr;
}

static bool PageUsableUnderGuard(const GuardRule *rule, int page)
{
    return page == rule->usablePage;
}

static void ShowTabPages(void)
{
    const GuardRule *rule = GuardRuleOf(gRun.guard);
    for (int page = 0; page < TAB_PAGE_COUNT; page++) {
        const bool usable = rule == nullptr ? PageUsable(page) : PageUsableUnderGuard(rule, page);
        SetTabPageAttribute(gMainPanel, MAIN_PANEL_TAB, page, ATTR_DIMMED, usable ? 0 : 1);
    }
    /* A log's File > Open stays usable. */
    const bool fileHeld = rule != nullptr && gRun.task != RUN_TASK_LOGGING;
    const bool helpHeld = rule != nullptr && rule->holdsHelp;
    SetMenuBarAttribute(gMenuBar, MENUBAR_FILE, ATTR_DIMMED, fileHeld ? 1 : 0);
    SetMenuBarAttribute(gMenuBar, MENUBAR_HELP, ATTR_DIMMED, helpHeld ? 1 : 0);
}

static void ShowDataPagesStatus(void)
{
    const char *parts[3] = {gRun.task == RUN_TASK_LOGGING ? gLogLine : "",
                            gRun.fileShown ? gFileLine : "", gMessage};
    char line[3 * STATUS_SIZE] = "";
    size_t used = 0;
    for (const char *part : parts) {
        if (part[0] == '\0')
            continue;
        int n = snprintf(line + used, sizeof line - used, "%s%s", used > 0 ? " | " : "", part);
        if (n < 0 || (size_t)n >= sizeof line - used)
            break;
        used += (size_t)n;
    }
    /* A status said again costs no repaint. */
    const struct {
        int panel, control;
    } lines[] = {{gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE}, {gGraphTabPanel, GRAPH_DATALOG_MESSAGE}};
    for (const auto &shownLine : lines) {
        char shown[3 * STATUS_SIZE] = "";
        GetCtrlVal(shownLine.panel, shownLine.control, shown, sizeof shown);
        if (strcmp(shown, line) != 0)
            SetCtrlVal(shownLine.panel, shownLine.control, line);
    }
}

static void ShowLogButtons(void)
{
    const bool startUsable = gRun.link == RUN_LINK_CONNECTED && gRun.task != RUN_TASK_LOGGING &&
                             gRun.task != RUN_TASK_FILE_VIEW;
    const bool stopUsable = gRun.task == RUN_TASK_LOGGING && gRun.logRunning;
    SetInputMode(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON, startUsable ? 1 : 0);
    SetInputMode(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON, stopUsable ? 1 : 0);
}

static int WordsColour(void)
{
    switch (gRun.link) {
    case RUN_LINK_CONNECTED: return COLOR_DARK_GREEN;
    case RUN_LINK_LOOKING:
    case RUN_LINK_LOST: return COLOR_DARK_RED;
    case RUN_LINK_NOT_CONNECTED:
    case RUN_LINK_SEARCHING: break;
    }
    return COLOR_DARK_BLUE;
}

typedef struct {
    const char *text; /* null while the link's words are still to come */
    int colour;
    bool quietly;
} MainLineText;

/* What the main page's status line says: the overdue text or an
 * exchange's outcome, whichever was said later, then the baud-rate
 * change's words while it waits for the sensor, then the words of the
 * link's state. */
static MainLineText MainLineSays(void)
{
    const bool overdue = gMainLine.overdue[0] != '\0' && gRun.link == RUN_LINK_CONNECTED;
    const bool outcome = gMainLine.outcome[0] != '\0';
    if (overdue && (!outcome || gMainLine.overdueTurn > gMainLine.outcomeTurn))
        return {gMainLine.overdue, COLOR_AMBER, false};
    if (outcome)
        return {gMainLine.outcome, gMainLine.outcomeColour, false};
    if (gRun.baudWaiting && gRun.link == RUN_LINK_CONNECTED)
        return {BAUD_CHANGE_WORDS, COLOR_DARK_BLUE, false};
    if (gMainLine.wordsFor == (int)gRun.link)
        return {gMainLine.words, WordsColour(), gMainLine.wordsQuiet};
    return {nullptr, COLOR_DARK_BLUE, false};
}

const char *RunState_MainLine(void)
{
    const MainLineText line = MainLineSays();
    return line.text != nullptr ? line.text : "";
}

static void ShowMainLine(void)
{
    const MainLineText line = MainLineSays();
    if (line.text == nullptr)
        return; /* the line says what it said till the link's words come */
    const char *text = line.text;
    const int colour = line.colour;
    /* A colour is made readable on the background the shown window has. */
    int visible = 0;
    if (GetPanelAttribute(gMainPanel, ATTR_VISIBLE, &visible) < 0 || !visible)
        return;
    /* The colour first, then the text; a line said again costs no repaint
     * and no announcement. */
    if (gMainLine.colourSet != colour) {
        gMainLine.colourSet = colour;
        SetCtrlAttribute(gMainTabPanel, MAIN_MESSAGE, ATTR_TEXT_COLOR, colour);
    }
    char shown[STATUS_SIZE] = "";
    GetCtrlVal(gMainTabPanel, MAIN_MESSAGE, shown, sizeof shown);
    if (strcmp(shown, text) == 0)
        return;
    if (line.quietly)
        RT_SetCtrlValQuietly(gMainTabPanel, MAIN_MESSAGE, text);
    else
        SetCtrlVal(gMainTabPanel, MAIN_MESSAGE, text);
}

/* The one place the run's variables and its window facts are set. */
static void RunShow(void)
{
    gDeviceConnected = gRun.link == RUN_LINK_CONNECTED;
    gDataLogging = gRun.task == RUN_TASK_LOGGING;
    gShownPage = gRun.shownPage;
    gLockedTab = gRun.lockedTab;
    gDataViewsShowFile = gRun.fileShown;
    gRealTimeCollecting = DataTask(gRun.task) && gRun.link == RUN_LINK_CONNECTED &&
                          gRun.collectionPauses == 0 && Sondrix_IsDataPage(gRun.shownPage);
    if (gMainPanel <= 0 || gMainTabPanel <= 0)
        return;
    const bool quitHeld = gRun.quitting || gDataLogging || DialogOpen(RUN_DIALOG_ABOUT) ||
                          DialogOpen(RUN_DIALOG_BAUD) || Sondrix_DeviceWorkHoldsQuit();
    SetInputMode(gMainPanel, PANEL_QUIT_BUTTON, quitHeld ? 0 : 1);
    ShowLeds();
    ShowTabPages();
    ShowLogButtons();
    ShowDataPagesStatus();
    ShowMainLine();
#ifdef SONDRIX_CHECK_RUN_STATE
    RunState_CheckInvariants();
#endif
}

void RunState_Refresh(void)
{
    RunShow();
}

static void ToTask(RunTask task)
{
    if (!TaskMayFollow(gRun.task, task)) {
        char what[96];
        snprintf(what, sizeof what, "task %s may not follow %s", RunState_TaskName(task),
                 RunState_TaskName(gRun.task));
        Broken(what);
        return;
    }
    if (task == RUN_TASK_LOGGING && gRun.task != RUN_TASK_LOGGING)
        gRun.logRunning = false;
    gRun.task = task;
}

/* The words of link's state; an earlier exchange's outcome no longer
 * stands over them. */
static void SetWords(RunLink link, const char *words, bool quietly)
{
    Sondrix_CopyText(gMainLine.words, sizeof gMainLine.words, words);
    gMainLine.wordsFor = (int)link;
    gMainLine.wordsQuiet = quietly;
    gMainLine.outcome[0] = '\0';
}

/* The link changes: an outcome said of the link before says nothing of
 * the new one. words: the new state's, or null for words still to come. */
static void EnterLink(RunLink link, const char *words)
{
    gRun.link = link;
    gMainLine.outcome[0] = '\0';
    if (words != nullptr)
        SetWords(link, words, false);
    else
        gMainLine.wordsFor = NO_WORDS;
}

static void MakeCurrent(int page)
{
    gRun.shownPage = page;
    gCurrentTask = Sondrix_TaskKindOfPage(page);
}

/* ---- Transitions ------------------------------------------------- */

/* Every message and question popup is an open dialog of the run. */
static void WatchPopup(int question, int open)
{
    if (open)
        RunState_DialogOpens(question ? RUN_DIALOG_QUESTION : RUN_DIALOG_MESSAGE);
    else
        RunState_DialogCloses();
}

void RunState_Init(void)
{
    memset(&gRun, 0, sizeof gRun);
    gRun.link = RUN_LINK_NOT_CONNECTED;
    gRun.task = RUN_TASK_IDLE;
    gRun.lockedTab = NO_LOCKED_TAB;
    gRun.guard = NO_GUARD;
    gRun.filePage = -1;
    MakeCurrent(MAIN_TAB_PAGE_INDEX);
    gLogLine[0] = gFileLine[0] = gMessage[0] = '\0';
    memset(&gMainLine, 0, sizeof gMainLine);
    gMainLine.colourSet = -1;
    SetWords(RUN_LINK_NOT_CONNECTED, "", false);
    gBroken = 0;
    gFirstBroken[0] = '\0';
    RT_SetPopupWatcher(WatchPopup);
    RunShow();
}

void RunState_SearchBegins(const char *words)
{
    EnterLink(RUN_LINK_SEARCHING, words);
    gRun.lockedTab = MAIN_TAB_PAGE_INDEX;
    RunShow();
}

void RunState_SearchFailed(const char *words)
{
    RunState_LinkLost(words);
}

void RunState_Connected(void)
{
    const bool runCarried = DataTask(gRun.task) && gRun.link == RUN_LINK_LOOKING;
    EnterLink(RUN_LINK_CONNECTED, nullptr);
    gRun.baudWaiting = false;
    if (!runCarried)
        gRun.lockedTab = gRun.task == RUN_TASK_BAUD_CHANGE ? (int)MAIN_TAB_PAGE_INDEX /* until it ends */
                                                            : (int)NO_LOCKED_TAB;
    RunShow();
}

void RunState_StreamingSensorFound(void)
{
    if (gRun.task == RUN_TASK_IDLE)
        ToTask(RUN_TASK_STREAMING);
    gRun.lockedTab = MAIN_TAB_PAGE_INDEX;
    gRun.dataPagesHeld = true;
    RunShow();
}

void RunState_LinkLooking(const char *words)
{
    if (gRun.link != RUN_LINK_LOOKING)
        gRun.linkLosses++;
    EnterLink(RUN_LINK_LOOKING, words);
    gRun.streamStopped = true;
    RunShow();
}

void RunState_LinkLost(const char *words)
{
    if (gRun.link != RUN_LINK_LOOKING)
        gRun.linkLosses++;
    EnterLink(RUN_LINK_LOST, words);
    gRun.baudWaiting = false;
    gRun.streamStopped = true;
    gRun.dataPagesHeld = false;
    /* Nothing runs without a sensor; a log has been ended before. */
    if (gRun.task != RUN_TASK_LOGGING && gRun.task != RUN_TASK_FILE_VIEW)
        gRun.task = RUN_TASK_IDLE;
    if (gRun.lockedTab == MAIN_TAB_PAGE_INDEX && gRun.task == RUN_TASK_IDLE)
        gRun.lockedTab = NO_LOCKED_TAB;
    RunShow();
}

unsigned RunState_LinkLosses(void)
{
    return gRun.linkLosses;
}

void RunState_Disconnected(const char *words)
{
    RunState_LinkLost(words);
    EnterLink(RUN_LINK_NOT_CONNECTED, words);
    RunShow();
}

void RunState_Quitting(void)
{
    gRun.quitting = true;
    EnterLink(RUN_LINK_NOT_CONNECTED, nullptr); /* the line says what it said */
    RunShow();
}

void RunState_SayLink(RunLink link, const char *words, bool announce)
{
    if (gRun.link != link)
        return;
    SetWords(link, words, !announce);
    RunShow();
}

void RunState_ShowPage(int page)
{
    MakeCurrent(page);
    RunShow();
}

void RunState_EnterDataPages(int page)
{
    ToTask(RUN_TASK_DATA_PAGES);
    gRun.lockedTab = NO_LOCKED_TAB;
    gRun.dataPagesHeld = false;
    MakeCurrent(page);
    RunShow();
}

void RunState_LeaveDataPages(int page)
{
    ToTask(RUN_TASK_IDLE);
    MakeCurrent(page);
    RunShow();
}

void RunState_DataViewSwitched(int page)
{
    if (Sondrix_IsDataPage(gRun.shownPage))
        gRun.shownPage = page;
    if (gRun.task == RUN_TASK_LOGGING)
        gRun.lockedTab = page;
    if (gRun.fileShown)
        gRun.filePage = page;
    RunShow();
}

void RunState_ReturnToMainPage(void)
{
    gRun.task = RUN_TASK_IDLE;
    gRun.lockedTab = NO_LOCKED_TAB;
    gRun.fileShown = false;
    gRun.filePage = -1;
    gRun.collectionPauses = 0;
    MakeCurrent(MAIN_TAB_PAGE_INDEX);
    RunShow();
}

void RunState_StreamingChosen(void)
{
    if (gRun.task == RUN_TASK_IDLE)
        ToTask(RUN_TASK_STREAMING);
    RunShow();
}

void RunState_PollingChosen(void)
{
    if (gRun.task == RUN_TASK_STREAMING)
        ToTask(RUN_TASK_IDLE);
    gRun.streamStopped = true;
    if (gRun.task != RUN_TASK_LOGGING)
        gRun.lockedTab = NO_LOCKED_TAB;
    RunShow();
}

void RunState_RestoreBegins(void)
{
    if (gRun.task == RUN_TASK_IDLE && gRun.link == RUN_LINK_CONNECTED)
        ToTask(RUN_TASK_RESTORING);
    RunShow();
}

void RunState_RestoreEnded(void)
{
    if (gRun.task == RUN_TASK_RESTORING)
        ToTask(RUN_TASK_IDLE);
    RunShow();
}

void RunState_BaudChangeBegins(void)
{
    if (gRun.task == RUN_TASK_STREAMING)
        gRun.task = RUN_TASK_IDLE; /* the change puts the sensor to polling first */
    ToTask(RUN_TASK_BAUD_CHANGE);
    gRun.lockedTab = MAIN_TAB_PAGE_INDEX;
    gRun.baudWaiting = true;
    gMainLine.outcome[0] = '\0';
    RunShow();
}

void RunState_BaudChangeEnded(void)
{
    if (gRun.task == RUN_TASK_BAUD_CHANGE)
        ToTask(gDeviceMode == DEVICE_MODE_STREAMING && gRun.link == RUN_LINK_CONNECTED
                   ? RUN_TASK_STREAMING
                   : RUN_TASK_IDLE);
    gRun.lockedTab = NO_LOCKED_TAB;
    gRun.baudWaiting = false;
    RunShow();
}

bool RunState_LogMayStart(void)
{
    return gRun.task == RUN_TASK_DATA_PAGES && gRun.link == RUN_LINK_CONNECTED &&
           Sondrix_IsDataPage(gRun.shownPage);
}

void RunState_LogStartPressed(void)
{
    ToTask(RUN_TASK_LOGGING);
    gRun.lockedTab = gRun.shownPage;
    gRun.collectionPauses++; /* no reading is taken while its dialogs are open */
    gLogLine[0] = '\0';
    gMessage[0] = '\0';
    RunShow();
}

void RunState_LogStartEnded(bool started)
{
    if (gRun.collectionPauses > 0)
        gRun.collectionPauses--;
    if (gRun.task == RUN_TASK_LOGGING) {
        gRun.logRunning = started;
        if (!started) {
            ToTask(RUN_TASK_DATA_PAGES);
            gRun.lockedTab = NO_LOCKED_TAB;
        }
    }
    RunShow();
}

void RunState_LogEnded(void)
{
    if (gRun.task == RUN_TASK_LOGGING)
        ToTask(RUN_TASK_DATA_PAGES);
    gRun.logRunning = false;
    gRun.lockedTab = NO_LOCKED_TAB;
    gLogLine[0] = '\0';
    RunShow();
}

void RunState_ReadingsOverdue(const char *text)
{
    gRun.readingsOverdue = text != nullptr;
    Sondrix_CopyText(gMainLine.overdue, sizeof gMainLine.overdue, text);
    gMainLine.overdueTurn = ++gMainLine.turns;
    RunShow();
}

void RunState_PauseCollection(void)
{
    gRun.collectionPauses++;
    RunShow();
}

void RunState_ResumeCollection(void)
{
    if (gRun.collectionPauses > 0)
        gRun.collectionPauses--;
    RunShow();
}

void RunState_FileOpening(void)
{
    gRun.fileShown = true;
    RunShow();
}

void RunState_FileShown(int page)
{
    gRun.fileShown = true;
    gRun.filePage = page;
    gFileLine[0] = '\0';
    if (gRun.task == RUN_TASK_IDLE || gRun.task == RUN_TASK_STREAMING) {
        ToTask(RUN_TASK_FILE_VIEW);
        gRun.shownPage = page; /* the page in front of the operator */
    }
    RunShow();
}

void RunState_FileGone(void)
{
    gRun.fileShown = false;
    gFileLine[0] = '\0';
    RunShow();
}

void RunState_FileViewEnds(void)
{
    gRun.fileShown = false;
    gRun.filePage = -1;
    gFileLine[0] = '\0';
    if (gRun.task == RUN_TASK_FILE_VIEW) {
        ToTask(RUN_TASK_IDLE);
        MakeCurrent(MAIN_TAB_PAGE_INDEX);
    }
    RunShow();
}

int RunState_FileViewPage(void)
{
    return gRun.filePage;
}

bool RunState_GuardBegins(int kind)
{
    const GuardRule *rule = GuardRuleOf(kind);
    if (rule == nullptr)
        return false;
    gRun.guard = kind;
    if (rule->recorded)
        gCurrentTask = kind;
    if (kind == TASK_CALIBRATION && gRun.task == RUN_TASK_IDLE && gRun.link == RUN_LINK_CONNECTED)
        ToTask(RUN_TASK_CALIBRATING);
    RunShow();
    return true;
}

void RunState_GuardDone(void)
{
    gRun.guard = NO_GUARD;
    gRun.dataPagesHeld = false;
    if (gRun.task == RUN_TASK_CALIBRATING)
        ToTask(RUN_TASK_IDLE);
    RunShow();
}

void RunState_DialogOpens(RunDialog dialog)
{
    if (gRun.dialogDepth < DIALOG_DEPTH)
        gRun.dialogs[gRun.dialogDepth] = dialog;
    gRun.dialogDepth++;
    RunShow();
}

void RunState_DialogCloses(void)
{
    if (gRun.dialogDepth > 0)
        gRun.dialogDepth--;
    RunShow();
}

void RunState_TestHoldDataPages(int page)
{
    gRun.link = RUN_LINK_CONNECTED;
    gRun.task = RUN_TASK_DATA_PAGES;
    MakeCurrent(page);
    RunShow();
}

/* ---- Texts ------------------------------------------------------- */

void Sondrix_DataPagesShowLogLine(const char *text)
{
    Sondrix_CopyText(gLogLine, sizeof gLogLine, text);
    gMessage[0] = '\0';
    RunShow();
}

void Sondrix_DataPagesShowFileLine(const char *text)
{
    Sondrix_CopyText(gFileLine, sizeof gFileLine, text);
    gMessage[0] = '\0';
    RunShow();
}

void Sondrix_DataPagesShowStatus(const char *text)
{
    Sondrix_CopyText(gMessage, sizeof gMessage, text);
    RunShow();
}

const char *Sondrix_DataPagesStatus(void)
{
    return gMessage;
}

void Sondrix_MainTabDisplayMessage(const char *text, int colour)
{
    Sondrix_CopyText(gMainLine.outcome, sizeof gMainLine.outcome, text);
    gMainLine.outcomeColour = colour;
    gMainLine.outcomeTurn = ++gMainLine.turns;
    RunShow();
}

void Sondrix_MainTabWithdrawMessage(void)
{
    gMainLine.outcome[0] = '\0';
    RunShow();
}
