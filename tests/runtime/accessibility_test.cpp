/*
 * accessibility_test.cpp - the controls as a screen reader or automation
 * meets them, through Qt's accessibility interfaces only: the texts the
 * program sets are readable and announced, an LED says its state, and
 * every operator action commits exactly once while the program's own
 * changes commit nothing.
 */
#include "runtime/rt_internal.h"
#include "tests/runtime/panel_test.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <string>
#include <vector>

namespace {

struct Announcement {
    const void *widget;
    std::string text;
};

std::vector<Announcement> g_announced;

void recordAnnouncement(const void *widget, const char *text, void *)
{
    g_announced.push_back({widget, text});
}

QAccessibleInterface *accessibleOf(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

/* The whole text a reader gets: the text interface, else the value. */
QString readableText(QAccessibleInterface *iface)
{
    if (QAccessibleTextInterface *t = iface->textInterface())
        return t->text(0, t->characterCount());
    return iface->text(QAccessible::Value);
}

void doAction(QAccessibleInterface *iface, const QString &action)
{
    ASSERT_NE(nullptr, iface->actionInterface());
    ASSERT_TRUE(iface->actionInterface()->actionNames().contains(action))
        << action.toStdString() << " on " << iface->text(QAccessible::Name).toStdString();
    iface->actionInterface()->doAction(action);
}

/* What was announced about a tab: the kind of news and the tab. */
struct TabEvent {
    QAccessible::Event type;
    QAccessibleInterface *target;
};
std::vector<TabEvent> g_tabEvents;

void recordTabEvent(QAccessibleEvent *event)
{
    QAccessibleInterface *target = event->accessibleInterface();
    if (target && target->role() == QAccessible::PageTab)
        g_tabEvents.push_back({event->type(), target});
}

void pressKey(QWidget *w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "");
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "");
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

} // namespace

class AccessibilityTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        RT_SetAnnouncementObserver(recordAnnouncement, nullptr);
        // No ticks in the log: these tests count every event.
        ASSERT_TRUE(copyWithTimerInterval(fixturePath("RtMain.uir"), "RtMain.uir", 3600000,
                                          "TEST_TIMER"));
        loadMain();
        DisplayPanel(main);
        g_announced.clear();
    }

    QAccessibleInterface *control(int id) { return accessibleOf(rt::controlWidget(main, id)); }

    /* The tab of the test tab control titled so: the control holds its
     * bar, the bar one child per tab. */
    QAccessibleInterface *pageTab(const char *title)
    {
        QAccessibleInterface *tabs = control(TEST_TAB);
        for (int i = 0; tabs && i < tabs->childCount(); ++i) {
            QAccessibleInterface *bar = tabs->child(i);
            if (bar->role() != QAccessible::PageTabList)
                continue;
            for (int j = 0; j < bar->childCount(); ++j)
                if (bar->child(j)->text(QAccessible::Name) == QLatin1String(title))
                    return bar->child(j);
        }
        return nullptr;
    }

    static int announcedTextsOf(const QWidget *widget, const std::string &text)
    {
        int n = 0;
        for (const Announcement &a : g_announced)
            n += a.widget == widget && a.text == text;
        return n;
    }

    /* Commits logged so far, waiting a little for an animated click. */
    static size_t commitsAfterAction(size_t expected)
    {
        waitUntil([expected] { return eventLog().size() >= expected; }, 1000);
        return eventLog().size();
    }
};

TEST_F(AccessibilityTest, TextsTheProgramSetsAreReadAndAnnounced)
{
    // Qt announces the texts of line edits and text boxes itself (while a
    // screen reader listens, which the offscreen platform never has); a
    // label's text is announced by the run time.
    const struct {
        int control;
        const char *name; /* the accessible name, which stays; null: none set */
        bool announcedByRunTime;
    } cases[] = {
        {TEST_MESSAGE, "Status", true},
        {TEST_DISPLAY, "Reading", false},
        {TEST_ENTRY, "Entry", false},
        {TEST_TEXTBOX, nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        QWidget *w = rt::controlWidget(main, c.control);
        QAccessibleInterface *iface = accessibleOf(w);
        ASSERT_NE(nullptr, iface);
        for (const char *text : {"SONDRIX is connected.", "Failed to connect to a SONDRIX.", ""}) {
            g_announced.clear();
            ASSERT_EQ(0, SetCtrlVal(main, c.control, text));
            EXPECT_EQ(QString::fromLatin1(text), readableText(iface)) << text;
            if (c.name) {
                EXPECT_EQ(QString::fromLatin1(c.name), iface->text(QAccessible::Name));
            }
            EXPECT_EQ(c.announcedByRunTime ? 1 : 0, announcedTextsOf(w, text)) << text;
        }
    }
    // The same text again is no news.
    SetCtrlVal(main, TEST_MESSAGE, "same");
    g_announced.clear();
    SetCtrlVal(main, TEST_MESSAGE, "same");
    EXPECT_TRUE(g_announced.empty());
    // A label's text is read as plain text, Latin-1 as the program gave it.
    SetCtrlVal(main, TEST_MESSAGE, "<b>12 \xB5g/L</b>");
    EXPECT_EQ(QString::fromUtf8("<b>12 µg/L</b>"), readableText(control(TEST_MESSAGE)));
    // A label that is no control keeps Qt's way: its text is its name.
    auto *helper = rt::panelWidget(main)->findChild<QWidget *>("helperLabel");
    EXPECT_EQ(QStringLiteral("not a control"), accessibleOf(helper)->text(QAccessible::Name));
}

TEST_F(AccessibilityTest, AnLedSaysItsStateInWords)
{
    QAccessibleInterface *iface = control(TEST_LED);
    // A label, which readers speak, with the state in its name.
    EXPECT_EQ(QAccessible::StaticText, iface->role());
    EXPECT_EQ(QStringLiteral("Indicator"), iface->text(QAccessible::Name));
    for (const char *words : {"searching", "connected", ""}) {
        ASSERT_EQ(0, SetCtrlAttributeText(main, TEST_LED, ATTR_DESCRIPTION, words));
        EXPECT_EQ(QString::fromLatin1(words), iface->text(QAccessible::Description));
        EXPECT_EQ(words[0] ? QStringLiteral("Indicator: ") + QLatin1String(words)
                           : QStringLiteral("Indicator"),
                  iface->text(QAccessible::Name));
    }
    // A frame that is no LED stays a frame.
    EXPECT_EQ(QAccessible::Border, control(TEST_DECORATION)->role());
    EXPECT_TRUE(eventLog().empty());
}

TEST_F(AccessibilityTest, EveryOperatorActionCommitsOnce)
{
    enum Way { Press, Toggle, SpaceKey, DownKey, Focus };
    const struct {
        const char *what;
        int control;
        Way way;
        size_t commits;
        int valueAfter; /* -999: not a valued control */
    } cases[] = {
        {"button Press action", TEST_BUTTON, Press, 1, -999},
        {"checkbox Toggle action", TEST_CHECKBOX, Toggle, 1, 1},
        {"checkbox space key", TEST_CHECKBOX, SpaceKey, 1, 0},
        {"checkbox SetFocus action", TEST_CHECKBOX, Focus, 0, 0},
        {"ring down key", TEST_RING, DownKey, 1, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        eventLog().clear();
        QWidget *w = rt::controlWidget(main, c.control);
        QAccessibleInterface *iface = accessibleOf(w);
        switch (c.way) {
        case Press:
            doAction(iface, QAccessibleActionInterface::pressAction());
            break;
        case Toggle:
            doAction(iface, QAccessibleActionInterface::toggleAction());
            break;
        case Focus:
            doAction(iface, QAccessibleActionInterface::setFocusAction());
            break;
        case SpaceKey:
            pressKey(w, Qt::Key_Space);
            break;
        case DownKey:
            pressKey(w, Qt::Key_Down);
            break;
        }
        ASSERT_EQ(c.commits, commitsAfterAction(c.commits));
        // Nothing more arrives late (an animated click takes 100 ms).
        waitUntil([] { return false; }, c.way == Press ? 300 : 0);
        EXPECT_EQ(c.commits, eventLog().size());
        for (const LoggedEvent &e : eventLog()) {
            EXPECT_EQ(EVENT_COMMIT, e.event);
            EXPECT_EQ(c.control, e.control);
            if (c.valueAfter != -999) {
                EXPECT_EQ(c.valueAfter, e.value); // the callback sees the new value
            }
        }
    }
    // The program's own changes of the same controls commit nothing.
    eventLog().clear();
    SetCtrlVal(main, TEST_CHECKBOX, 0);
    SetCtrlVal(main, TEST_CHECKBOX, 1);
    SetCtrlIndex(main, TEST_RING, 0);
    ProcessSystemEvents();
    EXPECT_TRUE(eventLog().empty());
}

TEST_F(AccessibilityTest, APressOnATabChangesOnlyToAPageTheOperatorCouldPick)
{
    SetTabPageAttribute(main, TEST_TAB, 2, ATTR_DIMMED, 1);
    QAccessibleInterface *pageB = pageTab("Page B");
    QAccessibleInterface *pageC = pageTab("Page C");
    ASSERT_NE(nullptr, pageB);
    ASSERT_NE(nullptr, pageC);

    // A dimmed page offers no press, and one forced on it does nothing.
    ASSERT_NE(nullptr, pageC->actionInterface());
    EXPECT_TRUE(pageC->actionInterface()->actionNames().isEmpty());
    pageC->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    int active = -1;
    GetActiveTabPage(main, TEST_TAB, &active);
    EXPECT_EQ(0, active);
    EXPECT_TRUE(eventLog().empty());

    doAction(pageB, QAccessibleActionInterface::pressAction());
    GetActiveTabPage(main, TEST_TAB, &active);
    EXPECT_EQ(1, active);
    ASSERT_EQ(1u, eventLog().size());
    EXPECT_EQ(EVENT_ACTIVE_TAB_CHANGE, eventLog()[0].event);
    EXPECT_EQ(0, eventLog()[0].data1);
    EXPECT_EQ(1, eventLog()[0].data2);
}

TEST_F(AccessibilityTest, ATabSaysWhetherItsPageCanBeOpenedAndAnnouncesEachChange)
{
    QAccessibleInterface *pageC = pageTab("Page C");
    ASSERT_NE(nullptr, pageC);
    EXPECT_FALSE(pageC->state().disabled);
    EXPECT_FALSE(pageC->state().invisible);

    rt::setAccessibleEventObserver(recordTabEvent);
    g_tabEvents.clear();
    const struct {
        int attribute, value;
        bool disabled, invisible;
        QAccessible::Event announced;
    } steps[] = {
        {ATTR_DIMMED, 1, true, false, QAccessible::StateChanged},
        {ATTR_VISIBLE, 0, true, true, QAccessible::ObjectHide},
        {ATTR_DIMMED, 0, false, true, QAccessible::StateChanged},
        {ATTR_VISIBLE, 1, false, false, QAccessible::ObjectShow},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(testing::Message() << step.attribute << "=" << step.value);
        g_tabEvents.clear();
        ASSERT_EQ(0, SetTabPageAttribute(main, TEST_TAB, 2, step.attribute, step.value));
        EXPECT_EQ(step.disabled, bool(pageC->state().disabled));
        EXPECT_EQ(step.invisible, bool(pageC->state().invisible));
        ASSERT_EQ(1u, g_tabEvents.size());
        EXPECT_EQ(step.announced, g_tabEvents[0].type);
        EXPECT_EQ(pageC, g_tabEvents[0].target);
        // The same value again is no news.
        g_tabEvents.clear();
        SetTabPageAttribute(main, TEST_TAB, 2, step.attribute, step.value);
        EXPECT_TRUE(g_tabEvents.empty());
    }
    rt::setAccessibleEventObserver(nullptr);
}
