/*
 * panels_test.cpp - loading panels, tab pages, panel attributes, the close
 * item, menus, discarding, the window icon.
 */
#include "runtime/rt_internal.h"
#include "tests/runtime/panel_test.h"

#include <QFile>
#include <QImage>
#include <QString>
#include <QTabWidget>
#include <QWidget>

#include <cstdio>

namespace {

// Drives the panel functions with the two fixture resources and checks three things: the codes
// they return, the events that reach the log and the state of the Qt widgets behind the handles.
// Operator actions are simulated by the RT_Test calls, which lets the tests tell an operator's
// change from one made by the program. Several tests write altered copies of a resource into the
// working directory and load those. Handles come from LoadPanel or loadMain and are used until
// DiscardPanel ends them; some tests then go on using them to see that they are refused.
std::string titleOf(int panel)
{
    char title[128] = "";
    GetPanelAttributeText(panel, ATTR_TITLE, title, sizeof title);
    return title;
}

std::string readFile(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    // A file that cannot be opened gives an empty string, which shows up later as text that is not
    // found or a panel that does not load.
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would be found at every position and
// the loop would not end.
void replaceAll(std::string &s, const std::string &from, const std::string &to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

} // namespace

TEST_F(PanelTest, LoadsFromTheWorkingDirectoryFirstThenBesideTheProgram)
{
    // The build puts a copy of RtDialog.uir beside the test program.
    const int beside = LoadPanel(0, "RtBesideProgram.uir", 1);
    // The working directory has no file of this name yet, so this load can only have found the
    // copy beside the program.
    ASSERT_GT(beside, 0);
    EXPECT_EQ("Test dialog", titleOf(beside));

    // The same file name with another title: the title alone tells which of the two copies was
    // read.
    std::string local = readFile(fixturePath("RtDialog.uir"));
    replaceAll(local, "Test dialog", "Working-directory copy");
    ASSERT_TRUE(writeFile("RtBesideProgram.uir", local));
    const int preferred = LoadPanel(0, "RtBesideProgram.uir", 1);
    ASSERT_GT(preferred, 0);
    EXPECT_EQ("Working-directory copy", titleOf(preferred));
    EXPECT_NE(beside, preferred);
}

TEST_F(PanelTest, MissingFileFailsWithALineNamingIt)
{
    // Capturing must start before the call and end before the checks, since the message goes to
    // stderr and not into the return value.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RT_ERR_FILE, LoadPanel(0, "NoSuchPanel.uir", 1));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("NoSuchPanel.uir")) << err;
}

TEST_F(PanelTest, RefusesResourcesThatWouldLoadADeadPanel)
{
    const std::string good = readFile(fixturePath("RtMain.uir"));
    // Each case spoils one place of a resource that otherwise loads, so the refusal can only come
    // from that place. The ring case, for example, leaves two values, 6 and 12, where the file had
    // three.
    const struct {
        const char *what;
        std::string from, to;
        const char *said; /* a word the stderr line must contain */
    } cases[] = {
        {"unknown callback", "<string>RtMenuCallback</string>", "<string>NoSuchCallback</string>",
         "NoSuchCallback"},
        {"menu callback on a button", "<string>Button</string></property>\n"
                                      "      <property name=\"callback\" stdset=\"0\">"
                                      "<string>RtControlCallback</string>",
         "<string>Button</string></property>\n"
         "      <property name=\"callback\" stdset=\"0\"><string>RtMenuCallback</string>",
         "TEST_BUTTON"},
        {"ring values that do not match the entries", "<string>6,12,30</string>",
         "<string>6,12</string>", "TEST_RING"},
        {"timer without interval", "<number>20</number>", "<number>0</number>", "TEST_TIMER"},
        {"broken XML", "</ui>", "", "LoadPanel"},
    };
    for (const auto &c : cases) {
        std::string text = good;
        // Only the first occurrence is changed. The ASSERT catches a fixture edited so that the
        // text is no longer there; without it the unspoiled file would be tested.
        const size_t at = text.find(c.from);
        ASSERT_NE(std::string::npos, at) << c.what;
        text.replace(at, c.from.size(), c.to);
        ASSERT_TRUE(writeFile("Bad.uir", text));
        testing::internal::CaptureStderr();
        EXPECT_EQ(RT_ERR_BAD_RESOURCE, LoadPanel(0, "Bad.uir", 1)) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, err.find(c.said)) << c.what << ": " << err;
    }
    // A close control that names nothing in the file.
    std::string dialog = readFile(fixturePath("RtDialog.uir"));
    // The searched text runs on into the closing property tag, so only a place where the name ends
    // a property is changed and other mentions of the button stay as they are.
    replaceAll(dialog, "<string>DLG_OK_BUTTON</string>\n  </property>",
               "<string>DLG_NOWHERE</string>\n  </property>");
    ASSERT_TRUE(writeFile("Bad.uir", dialog));
    testing::internal::CaptureStderr();
    EXPECT_EQ(RT_ERR_BAD_RESOURCE, LoadPanel(0, "Bad.uir", 1));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("DLG_NOWHERE"));

    // This file is good; only the last argument differs from the loads that succeed. The output is
    // captured just to keep it out of the test's own.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RT_ERR_BAD_RESOURCE, LoadPanel(0, "RtMain.uir", 2));
    testing::internal::GetCapturedStderr();
    // None of the refused loads may leave a panel behind under the file's name.
    EXPECT_EQ(0, RT_TestFindPanel("Bad.uir"));
}

TEST_F(PanelTest, TabPagesArePanelsOfTheirOwn)
{
    loadMain();
    EXPECT_NE(pageA, pageB);
    EXPECT_NE(main, pageA);
    // A control answers on the page it sits on, and only there.
    EXPECT_EQ(0, SetCtrlVal(pageA, PAGE_A_DISPLAY, "on page A"));
    EXPECT_EQ(RT_ERR_BAD_CONTROL, SetCtrlVal(main, PAGE_A_DISPLAY, "x"));
    EXPECT_EQ(RT_ERR_BAD_CONTROL, SetCtrlVal(pageB, PAGE_A_DISPLAY, "x"));
    EXPECT_EQ(RT_ERR_BAD_CONTROL, SetCtrlVal(pageA, TEST_DISPLAY, "x"));
    int handle = 0;
    // The pages are numbered 0 to 2, so 3 is the first number past the end. The next line asks a
    // control that has no pages at all.
    EXPECT_EQ(RT_ERR_BAD_ARGUMENT, GetPanelHandleFromTabPage(main, TEST_TAB, 3, &handle));
    EXPECT_EQ(RT_ERR_BAD_CONTROL, GetPanelHandleFromTabPage(main, TEST_BUTTON, 0, &handle));
    EXPECT_EQ(0, GetPanelMenuBar(pageA)); // the menu bar is the window's
}

TEST_F(PanelTest, ActivePageChangesOnlyTheOperatorsSendAnEvent)
{
    loadMain();
    DisplayPanel(main);
    int page = -1;
    // A change made by the program takes effect at once but logs nothing. That is why the single
    // event counted further down must come from the operator's choice.
    ASSERT_EQ(0, SetActiveTabPage(main, TEST_TAB, 1));
    ASSERT_EQ(0, GetActiveTabPage(main, TEST_TAB, &page));
    EXPECT_EQ(1, page);
    EXPECT_EQ(0, countEvents(EVENT_ACTIVE_TAB_CHANGE));

    ASSERT_EQ(0, RT_TestSelectTab(main, TEST_TAB, 2));
    ASSERT_EQ(1, countEvents(EVENT_ACTIVE_TAB_CHANGE));
    // The count above has just shown that the log is not empty, which back() needs.
    const LoggedEvent e = eventLog().back();
    EXPECT_EQ(main, e.panel);
    EXPECT_EQ(TEST_TAB, e.control);
    EXPECT_EQ(1, e.data1); // the page before
    EXPECT_EQ(2, e.data2); // the page now
    EXPECT_EQ(2, e.value); // already active when the callback runs
}

TEST_F(PanelTest, DimmedAndHiddenPages)
{
    loadMain();
    DisplayPanel(main);
    SetActiveTabPage(main, TEST_TAB, 0);

    // Dimming the active page keeps it active (Qt alone would move away).
    ASSERT_EQ(0, SetTabPageAttribute(main, TEST_TAB, 0, ATTR_DIMMED, 1));
    int page = -1, value = -1;
    GetActiveTabPage(main, TEST_TAB, &page);
    EXPECT_EQ(0, page);
    GetTabPageAttribute(main, TEST_TAB, 0, ATTR_DIMMED, &value);
    EXPECT_EQ(1, value);
    // ...and nothing on it can be used.
    EXPECT_EQ(RT_ERR_GENERAL, RT_TestCommit(pageA, PAGE_A_BUTTON));
    SetTabPageAttribute(main, TEST_TAB, 0, ATTR_DIMMED, 0);
    // The same commit succeeds once the page is no longer dimmed, so the refusal before it was due
    // to the dimming and not to the button.
    EXPECT_EQ(0, RT_TestCommit(pageA, PAGE_A_BUTTON));

    // A dimmed or hidden page cannot be chosen by the operator.
    SetTabPageAttribute(main, TEST_TAB, 1, ATTR_DIMMED, 1);
    SetTabPageAttribute(main, TEST_TAB, 2, ATTR_VISIBLE, 0);
    EXPECT_EQ(RT_ERR_GENERAL, RT_TestSelectTab(main, TEST_TAB, 1));
    EXPECT_EQ(RT_ERR_GENERAL, RT_TestSelectTab(main, TEST_TAB, 2));
    // The checks on the tab widget itself show that the refusals match what the operator sees:
    // page 1 is greyed, page 2 has no tab.
    auto *tab = static_cast<QTabWidget *>(rt::controlWidget(main, TEST_TAB));
    EXPECT_FALSE(tab->isTabEnabled(1));
    EXPECT_FALSE(tab->isTabVisible(2));
    // The page's visibility is also readable through its own panel handle, not only through the
    // tab control.
    GetPanelAttribute(pageC, ATTR_VISIBLE, &value);
    EXPECT_EQ(0, value);

    // Hiding the active page moves away from it, silently.
    SetTabPageAttribute(main, TEST_TAB, 2, ATTR_VISIBLE, 1);
    // The page has to be visible again before it is made active, or hiding it below would not be
    // hiding the active page.
    SetActiveTabPage(main, TEST_TAB, 2);
    SetTabPageAttribute(main, TEST_TAB, 2, ATTR_VISIBLE, 0);
    GetActiveTabPage(main, TEST_TAB, &page);
    EXPECT_NE(2, page);
    // The zero covers the whole test: changes by the program, refused choices and the move away
    // from a hidden page.
    EXPECT_EQ(0, countEvents(EVENT_ACTIVE_TAB_CHANGE));
}

TEST_F(PanelTest, TitleAndCloseItem)
{
    loadMain();
    DisplayPanel(main);
    // The text goes in as single bytes, with B5 for the micro sign, and must come back as the same
    // bytes, while the window title holds the Unicode character. The escape ends after B5 because
    // g is not a hexadecimal digit.
    ASSERT_EQ(0, SetPanelAttributeText(main, ATTR_TITLE, "SONDRIX \xB5g/L"));
    EXPECT_EQ("SONDRIX \xB5g/L", titleOf(main));
    EXPECT_EQ(QString::fromUtf8("SONDRIX µg/L"), rt::panelWidget(main)->windowTitle());

    QWidget *w = rt::panelWidget(main);
    int value = -1;
    GetPanelAttribute(main, ATTR_CLOSE_ITEM_VISIBLE, &value);
    EXPECT_EQ(1, value);
    // Qt hides a window when its flags are changed, so the window has to be shown again as part of
    // this call.
    ASSERT_EQ(0, SetPanelAttribute(main, ATTR_CLOSE_ITEM_VISIBLE, 0));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(w->isVisible()); // still on the screen after the change of flags
    // Without the close item the operator has no way to close the window, so the simulated close
    // is refused.
    EXPECT_EQ(RT_ERR_GENERAL, RT_TestClosePanel(main));
    SetPanelAttribute(main, ATTR_CLOSE_ITEM_VISIBLE, 1);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(PanelTest, ClosingAWindowCommitsItsCloseControlAndKeepsTheWindow)
{
    const int dialog = LoadPanel(0, "RtDialog.uir", 1);
    ASSERT_GT(dialog, 0);
    DisplayPanel(dialog);
    int closeControl = 0;
    GetPanelAttribute(dialog, ATTR_CLOSE_CTRL, &closeControl);
    // This value comes from the resource file; nothing in the test has set it.
    EXPECT_EQ(DLG_OK_BUTTON, closeControl);

    ASSERT_EQ(0, RT_TestClosePanel(dialog));
    // Closing is turned into an ordinary commit of the close control, so the program needs no
    // separate handling for it.
    ASSERT_EQ(1, countEvents(EVENT_COMMIT, DLG_OK_BUTTON));
    EXPECT_EQ(dialog, eventLog().back().panel);
    // The window is the program's to discard: still there, still shown.
    ASSERT_NE(nullptr, rt::panelWidget(dialog));
    EXPECT_TRUE(rt::panelWidget(dialog)->isVisible());

    // The program may name another close control, or none.
    SetPanelAttribute(dialog, ATTR_CLOSE_CTRL, DLG_CANCEL_BUTTON);
    RT_TestClosePanel(dialog);
    EXPECT_EQ(1, countEvents(EVENT_COMMIT, DLG_CANCEL_BUTTON));
    EXPECT_EQ(RT_ERR_BAD_ARGUMENT, SetPanelAttribute(dialog, ATTR_CLOSE_CTRL, 999));

    // A window without a close control sends nothing and stays.
    loadMain();
    DisplayPanel(main);
    // Taken after the panel is loaded and shown, so that only events caused by the close would
    // make a difference.
    const size_t before = eventLog().size();
    ASSERT_EQ(0, RT_TestClosePanel(main));
    EXPECT_EQ(before, eventLog().size());
    EXPECT_TRUE(rt::panelWidget(main)->isVisible());
}

TEST_F(PanelTest, MenuItemsRunTheirCallbacksUnlessDimmed)
{
    loadMain();
    DisplayPanel(main);
    const int bar = GetPanelMenuBar(main);
    ASSERT_GT(bar, 0);
    EXPECT_NE(main, bar);

    ASSERT_EQ(0, RT_TestSelectMenuItem(bar, TEST_MENU_FILE_EXIT));
    // The size counts the whole log, timer ticks included. It holds only as long as no tick is
    // delivered between loadMain and the checks, so do not add anything here that waits or
    // processes events.
    ASSERT_EQ(1u, eventLog().size());
    EXPECT_EQ(TEST_MENU_FILE_EXIT, eventLog().back().control);
    EXPECT_EQ(bar, eventLog().back().data1);
    EXPECT_EQ(main, eventLog().back().panel);

    // A dimmed menu: its title is grey and nothing in it can be reached.
    ASSERT_EQ(0, SetMenuBarAttribute(bar, TEST_MENU_FILE, ATTR_DIMMED, 1));
    int value = 0;
    GetMenuBarAttribute(bar, TEST_MENU_FILE, ATTR_DIMMED, &value);
    EXPECT_EQ(1, value);
    EXPECT_EQ(RT_ERR_GENERAL, RT_TestSelectMenuItem(bar, TEST_MENU_FILE_OPEN));
    // Dimming one menu leaves the others usable.
    EXPECT_EQ(0, RT_TestSelectMenuItem(bar, TEST_MENU_HELP_ABOUT));
    SetMenuBarAttribute(bar, TEST_MENU_FILE, ATTR_DIMMED, 0);

    // A dimmed item alone.
    SetMenuBarAttribute(bar, TEST_MENU_FILE_OPEN, ATTR_DIMMED, 1);
    EXPECT_EQ(RT_ERR_GENERAL, RT_TestSelectMenuItem(bar, TEST_MENU_FILE_OPEN));
    EXPECT_EQ(0, RT_TestSelectMenuItem(bar, TEST_MENU_FILE_EXIT));
    // Exit, About and Exit again; the two refused choices of Open logged nothing.
    EXPECT_EQ(3u, eventLog().size());

    // Two different mistakes: a control that is not in the menu bar, and a panel handle given
    // where a menu bar handle is needed.
    EXPECT_EQ(RT_ERR_BAD_CONTROL, SetMenuBarAttribute(bar, TEST_BUTTON, ATTR_DIMMED, 1));
    EXPECT_EQ(RT_ERR_BAD_PANEL, SetMenuBarAttribute(main, TEST_MENU_FILE, ATTR_DIMMED, 1));
}

TEST_F(PanelTest, DiscardEndsEveryHandleAndTimer)
{
    loadMain();
    const int bar = GetPanelMenuBar(main);
    // The timer must be seen running first, otherwise silence after the discard would prove
    // nothing.
    ASSERT_TRUE(waitUntil([] { return countEvents(EVENT_TIMER_TICK) > 0; }, 5000));
    ASSERT_EQ(0, DiscardPanel(main));
    // Discarding the window also ends the handles of its pages, and below that of its menu bar.
    for (int handle : {main, pageA})
        EXPECT_EQ(RT_ERR_BAD_PANEL, DisplayPanel(handle));
    EXPECT_EQ(RT_ERR_BAD_PANEL, SetMenuBarAttribute(bar, TEST_MENU_FILE, ATTR_DIMMED, 1));
    EXPECT_EQ(RT_ERR_BAD_PANEL, DiscardPanel(main));
    EXPECT_EQ(0, RT_TestFindPanel("RtMain.uir"));

    // No tick reaches a discarded panel: a fresh panel's ticks go on while
    // the old one stays silent.
    const int ticksBefore = countEvents(EVENT_TIMER_TICK);
    const int dialog = LoadPanel(0, "RtDialog.uir", 1);
    ASSERT_GT(dialog, 0);
    loadMain();
    // Since the log holds only ticks, the old tick count is also the index of the first new entry.
    // With 4 ticks before, the wait ends at 7 or more and the loop checks entries 4, 5, 6 and so
    // on. loadMain has overwritten main, so they are compared with the new panel.
    ASSERT_TRUE(waitUntil([&] { return countEvents(EVENT_TIMER_TICK) >= ticksBefore + 3; },
                          5000));
    // Only ticks are logged in this test.
    for (size_t i = size_t(ticksBefore); i < eventLog().size(); ++i)
        EXPECT_EQ(main, eventLog()[i].panel);
}

TEST_F(PanelTest, APanelMayDiscardItselfFromItsOwnCallback)
{
    const int dialog = LoadPanel(0, "RtDialog.uir", 1);
    ASSERT_GT(dialog, 0);
    DisplayPanel(dialog);
    bool returned = false;
    // The hook runs inside RT_TestCommit below, so the locals it refers to are still alive when it
    // uses them.
    onControlEvent = [&](const LoggedEvent &e) {
        EXPECT_EQ(0, DiscardPanel(e.panel));
        // The button is still safe to touch until the callback is over.
        ProcessSystemEvents();
        returned = true;
    };
    ASSERT_EQ(0, RT_TestCommit(dialog, DLG_OK_BUTTON));
    EXPECT_TRUE(returned);
    // The handle is already dead here, even though the widgets themselves may last a little
    // longer.
    EXPECT_EQ(nullptr, rt::panelWidget(dialog));
    // The widgets go once no callback runs.
    ProcessSystemEvents();
}

TEST_F(PanelTest, WindowIconIsReadFromTheFileEachTime)
{
    loadMain();
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const std::string icon = path("Sondrix_Icon.ico");
    // Qt writes a real icon file, so the first load has something valid to read.
    ASSERT_TRUE(image.save(QString::fromStdString(icon), "ICO"));

    EXPECT_EQ(1, RT_SetPanelIconFromFile(main, icon.c_str()));
    EXPECT_EQ(1, RT_TestPanelHasFileIcon(main));
    EXPECT_FALSE(rt::panelWidget(main)->windowIcon().isNull());

    // Gone: the default icon, silently.
    QFile::remove(QString::fromStdString(icon));
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, RT_SetPanelIconFromFile(main, icon.c_str()));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    // The icon set earlier is dropped and not kept, so the window cannot go on showing a file that
    // no longer exists.
    EXPECT_EQ(0, RT_TestPanelHasFileIcon(main));

    // Not an icon at all: the same.
    ASSERT_TRUE(writeFile("Sondrix_Icon.ico", "not an icon"));
    // The file exists this time, so it is the content that has to be rejected.
    EXPECT_EQ(0, RT_SetPanelIconFromFile(main, icon.c_str()));
    EXPECT_EQ(0, RT_TestPanelHasFileIcon(main));
}

TEST_F(PanelTest, FindPanelGivesTheLatestLoadStillLoaded)
{
    const int first = LoadPanel(0, "RtDialog.uir", 1);
    const int second = LoadPanel(0, "RtDialog.uir", 1);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // Both loads are alive under one name and the later one wins. Once it is discarded, the search
    // falls back to the earlier one. A name that is not loaded gives 0.
    EXPECT_EQ(second, RT_TestFindPanel("RtDialog.uir"));
    DiscardPanel(second);
    EXPECT_EQ(first, RT_TestFindPanel("RtDialog.uir"));
    EXPECT_EQ(0, RT_TestFindPanel("RtMain.uir"));
}
