/*
 * access_test.cpp - what a screen reader or an automation tool gets from
 * the live views: table cells and column headers through QAccessible,
 * hidden columns, the table's commit with the rows in view, and the strip
 * chart's description and time labels. Also the test clock.
 */
#include "views_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QAccessibleTableInterface>
#include <QTableView>

#include <functional>

#include "runtime/rt_internal.h"
#include "tests/support/input_events.h"

namespace {

using ViewsAccessTest = ViewsTest;

// Finds the accessible interface of a control through its widget. A control without a widget gives
// null, which the caller can assert on. Qt keeps the interface in its own cache, so callers do not
// delete it.
QAccessibleInterface *Accessible(int panel, int control)
{
    QWidget *widget = rt::controlWidget(panel, control);
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

TEST_F(ViewsAccessTest, TableCellsAndHeadersAreReadable)
{
    fillTable(3);
    // The runtime counts from 1 and takes the column first: MakePoint(3, 2) is column 3, row 2.
    // The accessible table counts from 0 and takes the row first, so the same cell is cellAt(1, 2)
    // below.
    ASSERT_EQ(SetTableCellVal(panel, VIEWS_TABLE, MakePoint(3, 2), "7.50"), 0);
    QAccessibleInterface *table = Accessible(panel, VIEWS_TABLE);
    ASSERT_NE(table, nullptr);
    QAccessibleTableInterface *cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->rowCount(), 3);
    QAccessibleInterface *cell = cells->cellAt(1, 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), QLatin1String("7.50"));
    ASSERT_NE(cell->tableCellInterface(), nullptr);
    const QList<QAccessibleInterface *> headers = cell->tableCellInterface()->columnHeaderCells();
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers.front()->text(QAccessible::Name), QLatin1String("Value"));
    // Qt hands out header cells unregistered: the caller deletes them,
    // through the registry, since their destructor is not public.
    for (QAccessibleInterface *header : headers)
        QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(header));
}

/* The names of a table's column header children, left to right. */
QStringList ColumnHeaderChildren(QAccessibleInterface *table)
{
    QStringList names;
    for (int i = 0; i < table->childCount(); ++i) {
        QAccessibleInterface *child = table->child(i);
        // A table's children also include cells and row headers, hence the test of the role. Null
        // children and headers without a name are passed over, so the result compares directly
        // with a list of labels.
        if (child && child->role() == QAccessible::ColumnHeader &&
            !child->text(QAccessible::Name).isEmpty())
            names << child->text(QAccessible::Name);
    }
    return names;
}

TEST_F(ViewsAccessTest, AReaderSeesOnlyTheShownColumns)
{
    fillTable(3);
    ASSERT_EQ(SetTableCellVal(panel, VIEWS_TABLE, MakePoint(3, 2), "7.50"), 0);
    // Hides "Time", the second of four columns. For a reader the columns after it move up by one,
    // so "Value" goes from index 2 to index 1.
    ASSERT_EQ(SetTableColumnAttribute(panel, VIEWS_TABLE, 2, ATTR_VISIBLE, 0), 0);
    QAccessibleInterface *table = Accessible(panel, VIEWS_TABLE);
    QAccessibleTableInterface *cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);

    EXPECT_EQ(cells->columnCount(), 3);
    EXPECT_EQ(cells->rowCount(), 3);
    const QStringList shown = {"Date", "Value", "Unit"};
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(cells->columnDescription(column), shown[column]);
    EXPECT_EQ(ColumnHeaderChildren(table), shown);
    // Index 3 was the last column while all four were shown; now it is out of range and gives
    // null, not the hidden cell.
    EXPECT_EQ(cells->cellAt(0, 3), nullptr);

    // The cell set as column 3, row 2 is now found at (1, 1), and its own columnIndex() has to
    // agree with that.
    QAccessibleInterface *cell = cells->cellAt(1, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), QLatin1String("7.50"));
    QAccessibleTableCellInterface *place = cell->tableCellInterface();
    EXPECT_EQ(place->columnIndex(), 1);
    EXPECT_EQ(place->rowIndex(), 1);
    // The column header comes first in the joined list, then the row header. The row header reads
    // "2" for row index 1, since rows are labelled from 1.
    const QList<QAccessibleInterface *> headers =
        place->columnHeaderCells() + place->rowHeaderCells();
    ASSERT_EQ(headers.size(), 2);
    EXPECT_EQ(headers[0]->text(QAccessible::Name), QLatin1String("Value"));
    EXPECT_EQ(headers[1]->text(QAccessible::Name), QLatin1String("2"));
    for (QAccessibleInterface *header : headers)
        QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(header));
    // The view's own focus and selection events number a cell among all
    // the model's columns and the row header: (row + 1) * 5 + column + 1.
    EXPECT_EQ(table->indexOfChild(cell), 13);
    EXPECT_EQ(table->child(13), cell);

    ASSERT_EQ(SetTableColumnAttribute(panel, VIEWS_TABLE, 2, ATTR_VISIBLE, 1), 0);
    // The interface fetched before the change is used again on purpose: it has to follow the view
    // without being asked for anew.
    EXPECT_EQ(cells->columnCount(), 4);
    EXPECT_EQ(cells->columnDescription(1), QLatin1String("Time"));
    EXPECT_EQ(cells->cellAt(1, 2)->text(QAccessible::Name), QLatin1String("7.50"));
}

TEST_F(ViewsAccessTest, AListeningReaderFollowsRowsAddedAndTrimmed)
{
    // With a reader listening, the view tells the table of every change.
    QAccessible::setActive(true);
    fillTable(3);
    // With "Date" hidden, index 0 is "Time" and index 2 is "Unit", the last one shown.
    ASSERT_EQ(SetTableColumnAttribute(panel, VIEWS_TABLE, 1, ATTR_VISIBLE, 0), 0);
    QAccessibleTableInterface *cells = Accessible(panel, VIEWS_TABLE)->tableInterface();
    EXPECT_EQ(cells->cellAt(0, 0)->text(QAccessible::Name), QLatin1String("1"));
    EXPECT_EQ(cells->cellAt(2, 2)->text(QAccessible::Name), QLatin1String("3"));

    // The top row goes; the new rows are labelled by their place, 3 and 4.
    ASSERT_EQ(DeleteTableRows(panel, VIEWS_TABLE, 1, 1), 0);
    fillTable(2);
    // Three rows less one plus two makes four, which now read 2, 3, 3, 4 from the top. Index 4 is
    // therefore the first one out of range.
    EXPECT_EQ(cells->rowCount(), 4);
    EXPECT_EQ(cells->cellAt(0, 0)->text(QAccessible::Name), QLatin1String("2"));
    EXPECT_EQ(cells->cellAt(3, 2)->text(QAccessible::Name), QLatin1String("4"));
    EXPECT_EQ(cells->cellAt(4, 0), nullptr);
    // The flag holds for the whole process, so it is switched off again for the tests that follow.
    QAccessible::setActive(false);
}

TEST_F(ViewsAccessTest, AReaderChoosesRowsThatCopyAsShown)
{
    fillTable(4);
    ASSERT_EQ(SetTableColumnAttribute(panel, VIEWS_TABLE, 2, ATTR_VISIBLE, 0), 0);
    QAccessibleTableInterface *cells = Accessible(panel, VIEWS_TABLE)->tableInterface();
    // Drops whatever filling the table and hiding the column recorded, so the event looked at
    // below comes from the choice of rows.
    events().clear();
    EXPECT_TRUE(cells->selectRow(1));
    EXPECT_TRUE(cells->selectRow(3));
    // Four rows have the indexes 0 to 3, so 4 is refused and the rows chosen so far stay chosen.
    EXPECT_FALSE(cells->selectRow(4));
    EXPECT_FALSE(cells->selectColumn(0)) << "the table chooses whole rows";
    EXPECT_EQ(cells->selectedRows(), (QList<int>{1, 3}));
    EXPECT_TRUE(cells->isRowSelected(3));
    // Two rows of three shown columns make 6; counting the hidden column would make 8.
    EXPECT_EQ(cells->selectedCellCount(), 6) << "the shown cells of two rows";
    EXPECT_TRUE(cells->cellAt(3, 2)->state().selected);
    EXPECT_FALSE(cells->cellAt(2, 2)->state().selected);
    int rows[4] = {0};
    // Returns the number of chosen rows and fills in their numbers counted from 1, so the reader's
    // rows 1 and 3 come out as 2 and 4.
    ASSERT_EQ(RT_GetTableSelectedRows(panel, VIEWS_TABLE, rows, 4), 2);
    EXPECT_EQ(rows[0], 2);
    EXPECT_EQ(rows[1], 4);
    ASSERT_FALSE(events().empty());
    EXPECT_EQ(events().back().event, EVENT_VAL_CHANGED) << "the callback hears the choice";

    // Emptied first, so that text left from earlier cannot pass for the copy. The copy starts with
    // a line of labels, separates cells by tabs, ends each row with a newline and leaves out the
    // hidden "Time".
    QApplication::clipboard()->clear();
    input::key(rt::controlWidget(panel, VIEWS_TABLE), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QLatin1String("Date\tValue\tUnit\n2\t2\t2\n4\t4\t4\n"));

    EXPECT_TRUE(cells->unselectRow(1));
    EXPECT_EQ(cells->selectedRows(), (QList<int>{3}));
    // A cell's toggle chooses its row and lets it go again.
    QAccessibleActionInterface *toggle = cells->cellAt(0, 1)->actionInterface();
    ASSERT_NE(toggle, nullptr);
    // The toggle adds row 0 and leaves row 3 chosen, unlike a plain click that would replace the
    // choice; the second toggle takes away only row 0.
    toggle->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(cells->selectedRows(), (QList<int>{0, 3}));
    toggle->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(cells->selectedRows(), (QList<int>{3}));
}

TEST_F(ViewsAccessTest, ColumnsCanBeRenamedAndHidden)
{
    fillTable(1);
    ASSERT_EQ(SetTableColumnAttribute(panel, VIEWS_TABLE, 4, ATTR_LABEL_TEXT, "Units"), 0);
    ASSERT_EQ(SetTableColumnAttribute(panel, VIEWS_TABLE, 2, ATTR_VISIBLE, 0), 0);
    char label[16] = "";
    // Starts at a value that is neither shown nor hidden, so the 0 expected below must have been
    // written by the call.
    int visible = -1;
    ASSERT_EQ(GetTableColumnAttribute(panel, VIEWS_TABLE, 4, ATTR_LABEL_TEXT, label, 16), 0);
    EXPECT_STREQ(label, "Units");
    ASSERT_EQ(GetTableColumnAttribute(panel, VIEWS_TABLE, 2, ATTR_VISIBLE, &visible), 0);
    EXPECT_EQ(visible, 0);
    auto *view = qobject_cast<QTableView *>(rt::controlWidget(panel, VIEWS_TABLE));
    EXPECT_TRUE(view->isColumnHidden(1));
    // Column 4 of the runtime is section 3 of the model, just as column 2 is the view's column 1.
    EXPECT_EQ(view->model()->headerData(3, Qt::Horizontal).toString(), QLatin1String("Units"));
    ASSERT_EQ(SetTableColumnAttribute(panel, VIEWS_TABLE, 2, ATTR_VISIBLE, 1), 0);
    EXPECT_FALSE(view->isColumnHidden(1));

    // Columns run from 1 to 4, so 5 and 0 lie just outside at either end. The last call names a
    // valid column with an attribute that columns do not take, and gets a different error.
    EXPECT_EQ(SetTableColumnAttribute(panel, VIEWS_TABLE, 5, ATTR_VISIBLE, 0), RT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(SetTableColumnAttribute(panel, VIEWS_TABLE, 0, ATTR_VISIBLE, 0), RT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(SetTableColumnAttribute(panel, VIEWS_TABLE, 1, ATTR_DIMMED, 0), RT_ERR_BAD_ATTRIBUTE);
}

TEST_F(ViewsAccessTest, ClickOnACellCommitsWithTheRowsInView)
{
    fillTable(100);
    ASSERT_EQ(SetCtrlAttribute(panel, VIEWS_TABLE, ATTR_FIRST_VISIBLE_ROW, 40), 0);
    int first = 0, last = 0;
    // Both ends are read back from the control, because the last visible row depends on the height
    // of the view.
    GetCtrlAttribute(panel, VIEWS_TABLE, ATTR_FIRST_VISIBLE_ROW, &first);
    GetCtrlAttribute(panel, VIEWS_TABLE, ATTR_LAST_VISIBLE_ROW, &last);
    events().clear();
    auto *view = qobject_cast<QTableView *>(rt::controlWidget(panel, VIEWS_TABLE));
    // Emits the view's signal directly, so no pointer position is involved. The commit is expected
    // to carry the first and last row in view, not the row clicked.
    emit view->clicked(view->model()->index(45, 0));
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].event, EVENT_COMMIT);
    EXPECT_EQ(events()[0].data1, first);
    EXPECT_EQ(events()[0].data2, last);
    // Makes sure that the table really scrolled; without it the comparisons above could hold for a
    // table still at its top.
    EXPECT_EQ(first, 40);
}

TEST_F(ViewsAccessTest, ChartDescriptionFollowsThePoints)
{
    QAccessibleInterface *chart = Accessible(panel, VIEWS_CHART);
    ASSERT_NE(chart, nullptr);
    // Fixes the y range, so the limits in the description do not depend on the points.
    ASSERT_EQ(SetAxisScalingMode(panel, VIEWS_CHART, VAL_LEFT_YAXIS, VAL_MANUAL, 7.0, 22.0), 0);
    EXPECT_EQ(chart->text(QAccessible::Description),
              QLatin1String("No points; y axis from 7.0 to 22.0"));

    // 3 March 2021, 08:15:42 local, as seconds since 1900.
    const double start = 3823748142.0;
    ASSERT_EQ(SetCtrlAttributeDouble(panel, VIEWS_CHART, ATTR_XAXIS_OFFSET, start), 0);
    ASSERT_EQ(SetAxisName(panel, VIEWS_CHART, VAL_LEFT_YAXIS, "mg/L"), 0);
    // Points lie one second apart from the offset on: the third is at 8:15:42 plus 2 s, the
    // 8:15:44 expected below.
    for (double v : {12.0, 12.5, 13.25}) {
        ASSERT_EQ(PlotStripChart(panel, VIEWS_CHART, &v, 1), 0);
    }
    // The description may catch up with the points a little later, so it is polled for up to 2
    // seconds; on failure the last text is printed.
    EXPECT_TRUE(waitUntil(
        [&] {
            return chart->text(QAccessible::Description) ==
                   QLatin1String("3 points; latest 13.25 mg/L at 8:15:44 Mar 03, 2021; "
                                 "y axis from 7.0 to 22.0");
        },
        2000))
        << chart->text(QAccessible::Description).toStdString();

    // The time axis's labels are read out as drawn, left to right.
    std::function<QAccessibleInterface *(QAccessibleInterface *)> timeAxis =
        [&](QAccessibleInterface *under) -> QAccessibleInterface * {
        // Searches depth first, as the axis may sit at any level below the chart. The lambda calls
        // itself through the std::function it captures by reference, which is why that variable
        // has a written-out type and not auto.
        for (int i = 0; i < under->childCount(); ++i) {
            QAccessibleInterface *child = under->child(i);
            if (child->text(QAccessible::Name) == QLatin1String("Time axis"))
                return child;
            if (QAccessibleInterface *found = timeAxis(child))
                return found;
        }
        return nullptr;
    };
    QAccessibleInterface *labels = timeAxis(chart);
    ASSERT_NE(labels, nullptr);
    // The axis spans 299 s, from 8:15:42 to 8:20:41. Five even steps of 59.8 s, with the fraction
    // dropped in the text, explain why the second label reads 8:16:41 and not 8:16:42.
    EXPECT_EQ(labels->text(QAccessible::Description),
              QLatin1String("8:15:42 Mar 03, 2021; 8:16:41 Mar 03, 2021; 8:17:41 Mar 03, 2021; "
                            "8:18:41 Mar 03, 2021; 8:19:41 Mar 03, 2021; 8:20:41 Mar 03, 2021"));

    ASSERT_EQ(ClearStripChart(panel, VIEWS_CHART), 0);
    EXPECT_EQ(chart->text(QAccessible::Description),
              QLatin1String("No points; y axis from 7.0 to 22.0"));
}

TEST_F(ViewsAccessTest, TestClockStandsOrRunsFromTheTimeSet)
{
    // Six seconds short of 2 to the power of 32, where a 32-bit count of seconds since 1900 wraps.
    // The running clock below is allowed 5 seconds, so the expected range ends before that point.
    const double beforeWrap = 4294967290.0; // 7 February 2036, 06:28:10
    // With 0 as the second argument the clock stands, so the time reads back as set, fraction
    // included; with 1, further down, it runs on from the time set.
    RT_TestSetClock(beforeWrap + 0.7, 0);
    double now = 0;
    GetCurrentDateTime(&now);
    EXPECT_DOUBLE_EQ(now, beforeWrap + 0.7);
    RT_TestSetClock(beforeWrap, 1);
    GetCurrentDateTime(&now);
    EXPECT_GE(now, beforeWrap);
    EXPECT_LT(now, beforeWrap + 5);
    // The test clock outlives the call that set it, so it has to be cleared or later readings
    // would still start from 2036.
    RT_TestClearClock();
    GetCurrentDateTime(&now);
    EXPECT_LT(now, beforeWrap); // the PC clock again (until 2036)
}

} // namespace
