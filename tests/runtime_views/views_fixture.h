/*
 * views_fixture.h - a loaded panel with one table (VIEWS_TABLE, columns
 * Date, Time, Value, Unit, callback ViewsTableCallback) and one strip
 * chart (VIEWS_CHART, callback ViewsChartCallback), shown on the
 * offscreen screen. Every event the callbacks receive is recorded in
 * `events`.
 */
#pragma once

#include "tests/support/rt_fixture.h"

#include "ViewsPanel_uir.h"

#include <vector>

struct TableEvent {
    int event;
    int data1;
    int data2;
};

class ViewsTest : public RtTest {
protected:
    void SetUp() override
    {
        RtTest::SetUp();
        static const RT_CallbackEntry callbacks[] = {
            {"ViewsTableCallback", &ViewsTest::tableCallback, nullptr},
            {"ViewsChartCallback", &ViewsTest::tableCallback, nullptr},
        };
        RT_RegisterCallbacks(callbacks, 2);
        events().clear();
        ASSERT_TRUE(copyFile(VIEWS_PANEL_FILE, "ViewsPanel.uir"));
        panel = LoadPanel(0, "ViewsPanel.uir", 1);
        ASSERT_GT(panel, 0);
        ASSERT_EQ(DisplayPanel(panel), 0);
        ProcessSystemEvents();
    }

    static std::vector<TableEvent> &events()
    {
        static std::vector<TableEvent> recorded;
        return recorded;
    }

    /* Rows 1..count with label "<n>" and the row number in every cell. */
    void fillTable(int count)
    {
        int rows = 0;
        GetNumTableRows(panel, VIEWS_TABLE, &rows);
        ASSERT_EQ(InsertTableRows(panel, VIEWS_TABLE, -1, count), 0);
        for (int row = rows + 1; row <= rows + count; ++row) {
            char text[16];
            snprintf(text, sizeof text, "%d", row);
            ASSERT_EQ(SetTableRowLabel(panel, VIEWS_TABLE, row, text), 0);
            for (int column = 1; column <= 4; ++column)
                ASSERT_EQ(SetTableCellVal(panel, VIEWS_TABLE, MakePoint(column, row), text), 0);
        }
    }

    int panel = 0;

private:
    static int tableCallback(int, int, int event, void *, int data1, int data2)
    {
        events().push_back({event, data1, data2});
        return 0;
    }
};
