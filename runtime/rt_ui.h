/*
 * rt_ui.h - the panel registry shared by the user-interface files of the
 * run time (loader, controls, event loop, popups, single instance, test
 * seam). Handles of panels, tab pages and menu bars come from one counter
 * and are never reused, so a stale handle is an error, not another panel.
 */
#pragma once

#include "runtime/runtime.h"

#include <QByteArray>
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QPainter;

class QLabel;
class QLineEdit;
class QObject;
class QWidget;

namespace rt {

enum class Kind {
    Panel,          /* the file's top-level widget */
    TabPage,        /* a page of a tab control, a panel of its own */
    CommandButton,
    Checkbox,       /* also radio buttons */
    Ring,
    StringDisplay,
    StringEntry,
    TextMessage,
    TextBox,
    Numeric,
    Led,
    StripChart,
    Table,
    Timer,
    Tab,
    Menu,
    MenuItem,
    Decoration,
};

struct Control {
    QString name;
    int constant = 0;
    Kind kind = Kind::Decoration;
    QPointer<QObject> object;
    int owner = 0;            /* handle of the panel or tab page it sits on */
    CtrlCallbackPtr callback = nullptr;
    MenuCallbackPtr menuCallback = nullptr;
    void *callbackData = nullptr;
    int lastTabIndex = -1;    /* tab control: the page active before a change */
    std::vector<int> pages;   /* tab control: panel handles of its pages */
};

/* One LoadPanel: the widgets of one resource file. */
struct Resource {
    QString fileName;                 /* as the program named it */
    unsigned long long loadSerial = 0;
    int topHandle = 0;
    int parentHandle = 0;             /* panel it was loaded into, 0: a window */
    int menuBarHandle = 0;
    QPointer<QWidget> top;
    std::vector<Control> controls;    /* index = constant; 0 unused */
    std::vector<int> panelHandles;    /* top and tab pages */
    std::vector<QPointer<QObject>> timers;   /* the tick sources of its timers */
    QPointer<QObject> closeFilter;
};

struct Panel {
    int handle = 0;
    Resource *resource = nullptr;
    QPointer<QWidget> widget;
    int constant = 0;                 /* 0 for a page without a constant */
    bool isTop = false;
    int tabControl = 0;               /* tab page: its tab control and index */
    int pageIndex = -1;
    int closeControl = 0;             /* top: control the close item commits */
    bool fileIcon = false;
};

/* Registry lookups; nullptr when the handle or constant is unknown. */
Panel *findPanel(int handle);
Resource *findResourceOfMenuBar(int menuBar);
/* The control `control` of panel `panel`; it must sit on that panel. */
Control *findControl(int panel, int control);
/* Any object of the resource by constant, wherever it sits. */
Control *resourceControl(Resource *resource, int control);
/* Resources in load order. */
std::vector<Resource *> loadedResources();
/* A new panel, tab-page or menu-bar handle, never used before. */
int newHandle();
/* Takes a loaded, sound resource and its panels into the registry. */
void registerResource(std::unique_ptr<Resource> resource, const std::vector<Panel> &panels);
/* Whether a window shows its close item. */
bool closeItemVisible(const QWidget *window);

/* Start of a call that needs the application object. */
bool initialised();

/* Callbacks by name, as RT_RegisterCallbacks filled them. */
const RT_CallbackEntry *findCallback(const QString &name);

/* Menu callback of an item, run as the event path does for the operator. */
void dispatchMenuEvent(int menuBar, int menuItem);

/* Nesting depth of callbacks now running. While it is above 0 an object
 * of a discarded panel may still be on the stack and is deleted later. */
int callbackDepth();
struct CallbackScope {
    CallbackScope();
    ~CallbackScope();
};
/* While ProcessDrawEvents runs, no callback runs at all. */
bool drawingOnly();
struct DrawingScope {
    DrawingScope();
    ~DrawingScope();
};

/* Deletes an object now when no callback is running, else once it is safe. */
void retire(QObject *object);
/* Deletes what retire() kept back, when no callback is running. */
void collectRetired();

/* Timers of loaded panels (rt_loop.cpp). */
QObject *startTickSource(int panel, int control, int intervalMs, QObject *parent);
void stopTickSource(QObject *source);
/* Timer controls now ticking; while there are any, serial input waits in
 * the driver for the next tick (rt_serial.cpp). */
int runningTickSources();

/* Serial input pacing (rt_serial.cpp). takeWaitingComInput reads what
 * waits in the driver of every open port and delivers it as the port's
 * receive event; ComInputWaitScope marks a wait for the next event, in
 * which input is delivered as soon as it arrives. */
void takeWaitingComInput();
struct ComInputWaitScope {
    ComInputWaitScope();
    ~ComInputWaitScope();
};

/* Discards every loaded panel (end of the run time, test reset). */
void discardAllPanels();

/* Single instance (rt_instance.cpp): serves a raise request by bringing
 * the first displayed window to the front; false when none is shown. */
bool raiseFirstWindow();
void releaseInstance();

/* A RunUserInterface loop has returned (rt_signals.cpp): while a
 * termination signal is being honoured, the quit is asked for again so
 * that the outer loops end too. */
void afterLoopReturned(bool outerLoopsRemain);

/* Pending posted calls and a pending quit are dropped (test reset). */
void resetLoopState();

/* What lies beneath a widget that changes often, as a picture, so that it
 * can paint as an opaque widget (rt_display.cpp). The owner's paint draws
 * nothing while building() (the window is then drawn for the picture);
 * under() is the picture, base() the same with paintBase drawn over it
 * (the owner's own unchanging part). Until ready(), the owner paints as a
 * transparent widget. */
class Backdrop : public QObject {
public:
    using PaintBase = std::function<void(QPainter *)>;
    Backdrop(QWidget *owner, PaintBase paintBase);
    ~Backdrop() override;

    bool building() const { return m_building; }
    bool ready() const;
    const QPixmap &under() const { return m_under; }
    const QPixmap &base() const { return m_base; }
    void invalidate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchAncestors();
    void rebuild();

    QWidget *m_owner;
    PaintBase m_paintBase;
    std::vector<QPointer<QWidget>> m_ancestors;
    QPixmap m_under, m_base;
    bool m_building = false;
    bool m_rebuildPending = false;
};
/* Backdrops off and on again (a test compares the window painted both
 * ways); how many display paints placed their text themselves, and how
 * many texts were placed from their glyphs' kept advances. */
void setBackdropsEnabled(bool enabled);
int displayTextsPlaced();
int displayTextsFromAdvances();

/* A label's new text (rt_display.cpp), set without the window laying
 * itself out again where the label's size hints stay as they were. A
 * label that keeps `shown` between its texts is measured more cheaply. */
struct LabelMeasure {
    QString text;
    QFont font;
    qreal advance = -1; /* none known */
};
void setLabelTextInPlace(QLabel *label, const QString &text, LabelMeasure *shown = nullptr);

/* Every QLineEdit of a resource (rt_display.cpp). */
QWidget *createLineEdit(QWidget *parent);
/* A display's new text, repainted only where the old or the new text
 * stands. */
void setDisplayText(QLineEdit *edit, const QString &text);

/* Widgets that the run time paints itself. */
bool isLedWidget(QWidget *widget);
void setLedState(QWidget *widget, bool lit);
bool ledState(QWidget *widget);
void setLedColors(QWidget *widget, int onRgb, int offRgb);
int ledOnColor(QWidget *widget);
int ledOffColor(QWidget *widget);
QWidget *createLed(QWidget *parent);

/* File paths cross as bytes: unchanged on Linux (the system's own form),
 * Latin-1 on Windows, as in the file functions. */
QString pathFromBytes(const char *path);
QByteArray pathToBytes(const QString &path);

/* Raises and activates a window (where the platform has windows). */
void bringToFront(QWidget *window);

/* Own (not inherited) state of a widget, as the program set it. */
bool ownVisible(const QWidget *widget);
bool ownDimmed(const QWidget *widget);

} // namespace rt
