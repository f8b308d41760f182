/*
 * table_select_test.cpp - choosing and copying a table's rows through real
 * mouse and key events: click, Shift-click, Ctrl-click, Ctrl+A, Ctrl+C,
 * the context menu, and a keyboard move of the current row, which comes
 * into view and is told as such.
 */
#include "views_fixture.h"

#include "runtime/rt_internal.h"
#include "tests/support/input_events.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>

#include <string>
#include <vector>

namespace {

// Drives a table in a loaded panel with synthetic mouse, key and context-menu events, then checks
// the outcome through the runtime's own calls, the clipboard and the recorded events. The helpers
// turn 1-based row numbers into clicks on the Qt view and read back the selected rows and the
// newest selection event. Each test fills the table first, since a click needs a row to land on.
// The last test uses the clipboard calls alone, without the table.
class TableSelectTest : public ViewsTest {
protected:
    QTableView *view() { return qobject_cast<QTableView *>(rt::controlWidget(panel, VIEWS_TABLE)); }

    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Rows count from 1 here and from 0 in the model, so row 2 is model row 1. The rectangle
        // is in viewport coordinates, so the row must be scrolled into view before it is clicked.
        const QPoint at = view()->visualRect(view()->model()->index(row - 1, 1)).center();
        input::click(view()->viewport(), at, modifiers);
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        input::key(view(), key, modifiers);
    }

    std::vector<int> selected()
    {
        std::vector<int> rows(100);
        const int n = RT_GetTableSelectedRows(panel, VIEWS_TABLE, rows.data(), 100);
        // A negative result gives an empty list; a count above 100 is cut to what the buffer
        // holds.
        rows.resize(n < 0 ? 0 : size_t(std::min(n, 100)));
        return rows;
    }

    std::string clipboard() { return QApplication::clipboard()->text().toStdString(); }

    TableEvent lastSelectionEvent()
    {
        // Searches from the newest event back, so earlier clicks in the same test don't hide the
        // latest one.
        for (auto it = events().rbegin(); it != events().rend(); ++it) {
            if (it->event == EVENT_VAL_CHANGED)
                return *it;
        }
        // With no such event the -1 values match no expected row or input source.
        return {0, -1, -1};
    }
};

TEST_F(TableSelectTest, ClicksWithShiftAndCtrlChooseRowsAndCtrlCCopiesThem)
{
    fillTable(6);
    click(2);
    EXPECT_EQ(selected(), (std::vector<int>{2}));
    click(4, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (std::vector<int>{2, 3, 4}));
    click(6, Qt::ControlModifier);
    EXPECT_EQ(selected(), (std::vector<int>{2, 3, 4, 6}));
    // Ctrl-click on a selected row takes it out, yet row 3 still becomes the current row, which
    // the event reports.
    click(3, Qt::ControlModifier);
    EXPECT_EQ(selected(), (std::vector<int>{2, 4, 6}));
    const TableEvent told = lastSelectionEvent();
    EXPECT_EQ(told.data1, 3) << "the current row";
    EXPECT_EQ(told.data2, 0) << "by the mouse";

    // A header line of the shown columns, then a line per row in order.
    ASSERT_EQ(SetTableColumnAttribute(panel, VIEWS_TABLE, 4, ATTR_VISIBLE, 0), 0);
    // Emptied first, so that text found afterwards can only come from Ctrl+C.
    QApplication::clipboard()->clear();
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard(), "Date\tTime\tValue\n2\t2\t2\n4\t4\t4\n6\t6\t6\n");

    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selected().size(), 6u);
}

TEST_F(TableSelectTest, TheContextMenuCopiesRowsAndSelectsAll)
{
    fillTable(3);
    QWidget *port = view()->viewport();
    const QPoint at(10, 10);
    QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, at, port->mapToGlobal(at));
    QApplication::sendEvent(port, &menuAsked);
    auto *menu = view()->findChild<QMenu *>(QStringLiteral("rtTableMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Copy rows");
    EXPECT_FALSE(menu->actions()[0]->isEnabled()) << "nothing selected yet";
    EXPECT_EQ(menu->actions()[1]->text().toStdString(), "Select all");
    menu->actions()[1]->trigger();
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
    menu->close();

    // Asked for again because Copy rows should now be enabled by the selection just made.
    QApplication::sendEvent(port, &menuAsked);
    menu = view()->findChild<QMenu *>(QStringLiteral("rtTableMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->actions()[0]->isEnabled());
    menu->actions()[0]->trigger();
    EXPECT_EQ(clipboard(), "Date\tTime\tValue\tUnit\n1\t1\t1\t1\n2\t2\t2\t2\n3\t3\t3\t3\n");
    menu->close();
}

TEST_F(TableSelectTest, AKeyboardMoveBringsTheCurrentRowIntoViewAndSaysSo)
{
    fillTable(200);
    // Starts far from row 1, so that Ctrl+Home has to scroll, and brings row 195 into view for the
    // click.
    ASSERT_EQ(SetCtrlAttribute(panel, VIEWS_TABLE, ATTR_FIRST_VISIBLE_ROW, 190), 0);
    click(195);
    key(Qt::Key_Home, Qt::ControlModifier);
    int first = 0;
    GetCtrlAttribute(panel, VIEWS_TABLE, ATTR_FIRST_VISIBLE_ROW, &first);
    EXPECT_EQ(first, 1);
    const TableEvent told = lastSelectionEvent();
    EXPECT_EQ(told.data1, 1);
    EXPECT_EQ(told.data2, 1) << "by the keyboard";
    // The view moved for the operator: the scroll is told as one.
    bool scrolled = false;
    // Looks through all events, so the scroll may come before or after the selection event.
    for (const TableEvent &e : events())
        scrolled = scrolled || (e.event == EVENT_VSCROLL && e.data1 == 1);
    EXPECT_TRUE(scrolled);
}

TEST_F(TableSelectTest, TheClipboardCallsPutAndGetLatin1Text)
{
    // \xB2 is the Latin-1 superscript two; the space after it ends the hex escape.
    ASSERT_EQ(ClipboardPutText("n = 3\tR\xB2 = 1"), 0);
    char text[32] = "";
    ASSERT_EQ(ClipboardGetText(text, sizeof text), 0);
    EXPECT_STREQ(text, "n = 3\tR\xB2 = 1");
    EXPECT_EQ(ClipboardPutText(nullptr), RT_ERR_BAD_ARGUMENT);
}

} // namespace
