/*
 * rt_internal.h - what the run time's own files share. Qt lives here and
 * in the runtime/ sources only; the application never includes this.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QAccessibleEvent;
class QAccessibleInterface;
class QObject;
class QApplication;
class QLabel;
class QWidget;
class QTableView;
class QTabWidget;
class QDateTime;
class QColor;

namespace rt {

/* The widget of a control, or of a panel; nullptr when unknown. */
QWidget *controlWidget(int panel, int control);
QWidget *panelWidget(int panel);

/* Runs the control's registered callback with its callback data, as the
 * event path does for operator input. Returns the callback's result, or 0
 * when the control has no callback. */
int dispatchControlEvent(int panel, int control, int event, int eventData1, int eventData2);

/* True while the program itself changes a widget: signals seen then are
 * not operator input and fire no callback. */
bool programmaticChange();
class ProgrammaticChange {
public:
    ProgrammaticChange();
    ~ProgrammaticChange();
};

/* Accessibility (rt_accessible.cpp): the run time's interfaces for its
 * labels and LEDs, installed once when the run time starts; a label's text
 * set and announced to screen readers; a control's state in words. */
void installAccessibility();
QWidget *createTextLabel(QWidget *parent);
/* A table's interface for screen readers (rt_table_accessible.cpp); null
 * for anything else. */
QAccessibleInterface *tableAccessible(QObject *object);
/* A strip chart's view for screen readers (rt_chart_explore.cpp): the
 * chart's name and description, and a Show menu action that opens its
 * context menu; null for anything else. */
QAccessibleInterface *chartAccessible(QObject *object);
/* Whether a new text is told to screen readers as news (a status line's
 * change, the announcement observer). */
enum class Announce { No, Yes };
void setLabelText(QLabel *label, const QString &text, Announce announce = Announce::Yes);
void setDescription(QWidget *widget, const QString &description);
/* An LED's accessible name: its own name and its state in words
 * ("Sensor link: connected"). */
QString ledName(const QWidget *led);
/* A label the resource marks as a status line (rtStatus), and the status
 * event (an alert too, for a text in red) its new text sends. */
bool isStatusLine(const QWidget *label);
void announceStatus(QLabel *label);
/* Sends an accessibility event of the run time's own to screen readers.
 * Qt drops events while none listens; the observer, when set, sees each
 * one all the same (tests listen there). */
void announce(QAccessibleEvent *event);
using AccessibleEventObserver = void (*)(QAccessibleEvent *event);
void setAccessibleEventObserver(AccessibleEventObserver observer);

/* The run time's tab control (rt_tabs.cpp), whose tabs tell screen readers
 * which pages are dimmed or hidden; a change of either on page index is
 * announced on its tab. */
QWidget *createTabControl(QWidget *parent);
void announceTabChange(QTabWidget *tab, int index, bool wasEnabled, bool wasVisible);

/* The focus ring around the control that holds the focus (rt_focus.cpp),
 * installed when the run time starts. */
void installFocusRing(QApplication *app);
/* Before `dimmed` (or the page holding the focus) is dimmed: when the
 * focus is in it, it moves to the next usable control of the same group
 * box, else of `page` (the panel or tab page; null: the window), never to
 * `avoid` (the window's close control) nor to any command button; a page
 * with none left gives it to its tab bar. */
void moveFocusOffDimmed(QWidget *dimmed, QWidget *page, QWidget *avoid);
/* The same for a control or page of the panel or tab page `owner`, away
 * from its resource's close control. */
void moveFocusOffDimmed(int owner, QWidget *dimmed);
/* The control that has the focus outside `dialog`, or null; and the focus
 * given back to it (nothing when it is gone or no longer usable). */
QWidget *focusOutside(QWidget *dialog);
void returnFocus(QWidget *before);
/* A dialog panel gives the focus back, when it hides, to the control that
 * had it when the dialog was shown. */
void watchDialogFocus(QWidget *dialog);
/* A button's new label with the mnemonic of its resource's label: the
 * same letter, where the new label has it ("&Connect to sensor", then
 * "Stop searching" -> "Stop sear&ching"); a label with a mnemonic of its
 * own keeps that one. */
QString keepMnemonic(const QString &ownLabel, const QString &label);

/* A dialog panel loaded as a window (rt_dialogs.cpp) becomes a transient
 * child of the main window, opens centred on it at a fixed size, and
 * gives the focus back when it closes. Nothing for any other window. */
void settleDialog(QWidget *dialog);

/* Repaints of the windows at most once per pass of the event loop (rt_paint.cpp),
 * installed when the run time starts. */
void installFramePacer(QApplication *app);
/* Paints the held repaints that have waited a frame or more. */
void paintOverdueFrames();

/* The text boxes' font without the optional shaping of simple scripts
 * (rt_display.cpp), set when the run time starts. */
void installTextBoxFont();
/* The application style: the desktop's own, with the look of a panel
 * that asks for it (rt_look.cpp). */
void installPanelLook();
/* The colour painted behind w where it stands (rt_display.cpp): the most
 * common colour of its nearest painting ancestor there (a tab control's
 * pane, a window), drawn without children. */
QColor paintedBehind(const QWidget *w);

/* The fault seam (rt_fault.cpp, armed through rt_test.h): counts a call of
 * kind RT_CALL_* and returns the fault armed for it, RT_FAULT_NONE almost
 * always; for RT_FAULT_SHORT_WRITE, *bytes gets how many bytes may land. */
int injectedFault(int call, long *bytes = nullptr);
void clearInjectedFaults();

/* Latin-1 text across the boundary. */
QString fromLatin1(const char *text);
/* Copies text into a bounded NUL-terminated buffer (size >= 1). */
void copyLatin1(const QString &text, char *out, int size);

/* Special controls, set up by their own files when a panel is loaded:
 * a table (model/view) and a strip chart placed in a placeholder widget. */
void tableAttach(QTableView *view, int panel, int control);
/* Row selection, copying and the context menu of a table (after its model is set). */
void tableChooseRows(QTableView *view, int panel, int control);
void stripChartAttach(QWidget *placeholder, int panel, int control);

/* Attributes of those controls, for the generic SetCtrlAttribute family.
 * Each returns false when the widget is not such a control or the
 * attribute is not one of its own (the caller then handles it as for any
 * control); true when it handled the call, with *result 0 or a negative
 * RT_ERR_* (RT_ERR_BAD_ATTRIBUTE for a read-only one). Table attributes
 * are int: ATTR_NUM_ROWS, ATTR_FIRST_VISIBLE_ROW, ATTR_LAST_VISIBLE_ROW.
 * Strip-chart attributes pass as double whichever call they came through:
 * ATTR_POINTS_PER_SCREEN, ATTR_POINTS_KEPT, ATTR_XAXIS_OFFSET, ATTR_XAXIS_GAIN. */
bool tableSetAttribute(QWidget *widget, int attribute, int value, int *result);
bool tableGetAttribute(QWidget *widget, int attribute, int *value, int *result);
bool stripChartSetAttribute(QWidget *widget, int attribute, double value, int *result);
bool stripChartGetAttribute(QWidget *widget, int attribute, double *value, int *result);

/* A strftime-like time format as a Qt date-time format. */
QString qtTimeFormat(const char *format);

/* Local wall-clock time and seconds since 1 January 1900 (local). */
double secondsSince1900(const QDateTime &local);
qint64 localMsecsFrom1900(double seconds); /* as milliseconds since the epoch */

/* The constants of a resource file, numbered as LoadPanel numbers them:
 * the top-level widget is 1, then every widget, menu and action with an
 * upper-case objectName in document order. uirgen writes the same list
 * into the generated header, so the two cannot disagree. */
struct ResourceName {
    QString name;
    QString className; /* "QAction" for an action */
    int value;
};
struct ResourceNames {
    QString error;     /* empty when the file is usable */
    QList<ResourceName> names;
};
ResourceNames resourceNames(const QByteArray &uiXml);

/* The test clock (rt_time.cpp). clockSpeed: how many seconds of the
 * monotonic clock pass in a real second, 1 in a real run. moveClocks:
 * the monotonic clock, and the PC clock with it, jump ahead by seconds.
 * clockHeld: RT_TestHoldClock holds it; ticks then keep their real pace.
 * clockLockstep: RT_TestLockstepClock holds it; ticks come only as it is
 * moved, and the line's silences are measured on it.
 * resetTestClock: both back to real time (the monotonic clock never goes
 * back). */
double clockSpeed();
bool clockHeld();
bool clockLockstep();
void moveClocks(double seconds);
void resetTestClock();
/* Every timer control's tick waits for its new real distance after the
 * clock changed speed or jumped (rt_loop.cpp). */
void rearmTickSources();

} // namespace rt
