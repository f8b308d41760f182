/*
 * table_test.cpp - tables through a loaded panel: rows, cells and labels,
 * the rows in view, the operator's scrolling and its EVENT_VSCROLL, and a
 * table as long as a large result file.
 */
#include "views_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>

#include "runtime/rt_internal.h"

#include <string>

namespace {

std::string cell(int panel, int column, int row)
{
    char text[64] = "?";
    if (GetTableCellVal(panel, VIEWS_TABLE, MakePoint(column, row), text, sizeof text) < 0)
        return "<error>";
    return text;
}

std::string label(int panel, int row)
{
    char text[64] = "?";
    if (GetTableRowLabel(panel, VIEWS_TABLE, row, text, sizeof text) < 0)
        return "<error>";
    return text;
}

int attribute(int panel, int attr)
{
    int value = -99;
    EXPECT_EQ(GetCtrlAttribute(panel, VIEWS_TABLE, attr, &value), 0) << "attribute " << attr;
    return value;
}

using ViewsTableTest = ViewsTest;

TEST_F(ViewsTableTest, InsertsAndDeletesRowsKeepingCellsAndLabelsWithTheirRows)
{
    fillTable(3); // rows labelled 1, 2, 3
    // A row inserted before row 2 pushes rows 2 and 3 down, cells and all.
    ASSERT_EQ(InsertTableRows(panel, VIEWS_TABLE, 2, 1), 0);
    ASSERT_EQ(SetTableRowLabel(panel, VIEWS_TABLE, 2, "new"), 0);
    ASSERT_EQ(SetTableCellVal(panel, VIEWS_TABLE, MakePoint(4, 2), "\xB5S/cm"), 0);

    int rows = 0;
    ASSERT_EQ(GetNumTableRows(panel, VIEWS_TABLE, &rows), 0);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(label(panel, 1), "1");
    EXPECT_EQ(label(panel, 2), "new");
    EXPECT_EQ(label(panel, 3), "2");
    EXPECT_EQ(label(panel, 4), "3");
    EXPECT_EQ(cell(panel, 3, 4), "3");
    EXPECT_EQ(cell(panel, 1, 2), ""); // a new row's cells are empty
    EXPECT_EQ(cell(panel, 4, 2), "\xB5S/cm"); // Latin-1 both ways

    // What the operator sees is the same text.
    auto *view = qobject_cast<QTableView *>(rt::controlWidget(panel, VIEWS_TABLE));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model()->index(1, 3).data().toString(), QString::fromUtf8("µS/cm"));
    EXPECT_EQ(view->model()->headerData(1, Qt::Vertical).toString(), QLatin1String("new"));
    EXPECT_EQ(view->model()->headerData(3, Qt::Horizontal).toString(), QLatin1String("Unit"));

    // Deleting the oldest row, then everything from row 2 on.
    ASSERT_EQ(DeleteTableRows(panel, VIEWS_TABLE, 1, 1), 0);
    EXPECT_EQ(label(panel, 1), "new");
    ASSERT_EQ(DeleteTableRows(panel, VIEWS_TABLE, 2, -1), 0);
    GetNumTableRows(panel, VIEWS_TABLE, &rows);
    EXPECT_EQ(rows, 1);
    ASSERT_EQ(DeleteTableRows(panel, VIEWS_TABLE, 1, -1), 0);
    GetNumTableRows(panel, VIEWS_TABLE, &rows);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(DeleteTableRows(panel, VIEWS_TABLE, 1, -1), 0); // nothing left: nothing to do
}

TEST_F(ViewsTableTest, RefusesRowsAndCellsOutsideTheTable)
{
    fillTable(2);
    char text[8];
    struct Case {
        const char *what;
        int result;
    };
    const Case cases[] = {
        {"cell column 0", SetTableCellVal(panel, VIEWS_TABLE, MakePoint(0, 1), "x")},
        {"cell column 5 of 4", SetTableCellVal(panel, VIEWS_TABLE, MakePoint(5, 1), "x")},
        {"cell row 3 of 2", GetTableCellVal(panel, VIEWS_TABLE, MakePoint(1, 3), text, 8)},
        {"label row 0", SetTableRowLabel(panel, VIEWS_TABLE, 0, "x")},
        {"insert before row 4 of 2", InsertTableRows(panel, VIEWS_TABLE, 4, 1)},
        {"insert before row 0", InsertTableRows(panel, VIEWS_TABLE, 0, 1)},
        {"delete past the end", DeleteTableRows(panel, VIEWS_TABLE, 2, 2)},
        {"first visible row 3 of 2", SetCtrlAttribute(panel, VIEWS_TABLE, ATTR_FIRST_VISIBLE_ROW, 3)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.result, RT_ERR_BAD_ARGUMENT) << c.what;

    EXPECT_EQ(SetCtrlAttribute(panel, VIEWS_TABLE, ATTR_NUM_ROWS, 5), RT_ERR_BAD_ATTRIBUTE);
    EXPECT_EQ(SetCtrlAttribute(panel, VIEWS_TABLE, ATTR_LAST_VISIBLE_ROW, 1), RT_ERR_BAD_ATTRIBUTE);
    EXPECT_EQ(InsertTableRows(panel, VIEWS_CHART, -1, 1), RT_ERR_BAD_CONTROL);
    EXPECT_EQ(InsertTableRows(panel + 1000, VIEWS_TABLE, -1, 1), RT_ERR_BAD_PANEL);
    int rows = 0;
    GetNumTableRows(panel, VIEWS_TABLE, &rows);
    EXPECT_EQ(rows, 2); // nothing above changed the table

    // A text longer than the buffer comes back cut and terminated.
    ASSERT_EQ(SetTableCellVal(panel, VIEWS_TABLE, MakePoint(1, 1), "12/31/2021"), 0);
    char small[4] = {'x', 'x', 'x', 'x'};
    ASSERT_EQ(GetTableCellVal(panel, VIEWS_TABLE, MakePoint(1, 1), small, sizeof small), 0);
    EXPECT_STREQ(small, "12/");
}

TEST_F(ViewsTableTest, OperatorCannotEditCells)
{
    fillTable(2);
    auto *view = qobject_cast<QTableView *>(rt::controlWidget(panel, VIEWS_TABLE));
    ASSERT_NE(view, nullptr);
    const QModelIndex index = view->model()->index(0, 1);
    const QPoint centre = view->visualRect(index).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, view->viewport()->mapToGlobal(centre),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, centre,
                            view->viewport()->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
    QCoreApplication::sendEvent(view->viewport(), &doubleClick);
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &typed);
    QCoreApplication::sendEvent(view, &enter);
    ProcessSystemEvents();

    EXPECT_EQ(view->findChild<QLineEdit *>(), nullptr);
    EXPECT_EQ(cell(panel, 2, 1), "1");
}

/* The table draws its cells' background, the selection and the grid
 * itself; a view of Qt's own, on the same rows of empty cells (the texts
 * are the table's own drawing too), with the same columns and the same
 * row selected, shows the same pixels. */
TEST_F(ViewsTableTest, CellsGridAndSelectionAreDrawnAsQtsOwnView)
{
    ASSERT_EQ(InsertTableRows(panel, VIEWS_TABLE, -1, 12), 0);
    auto *view = qobject_cast<QTableView *>(rt::controlWidget(panel, VIEWS_TABLE));
    ASSERT_NE(view, nullptr);
    view->setAlternatingRowColors(true);
    ASSERT_EQ(SetTableColumnAttribute(panel, VIEWS_TABLE, 3, ATTR_VISIBLE, 0), 0);
    view->horizontalHeader()->resizeSection(1, 57);
    view->selectRow(2);
    ProcessSystemEvents();

    QTableView stock;
    stock.setModel(view->model());
    stock.setAlternatingRowColors(true);
    stock.setSelectionBehavior(QAbstractItemView::SelectRows);
    stock.setFont(view->font());
    stock.setPalette(view->palette());
    stock.verticalHeader()->setDefaultSectionSize(view->verticalHeader()->defaultSectionSize());
    for (int column = 0; column < view->model()->columnCount(); ++column) {
        stock.setColumnHidden(column, view->isColumnHidden(column));
        stock.horizontalHeader()->resizeSection(column, view->columnWidth(column));
    }
    stock.selectRow(2);
    stock.resize(view->size());
    stock.show();
    ProcessSystemEvents();
    ASSERT_EQ(stock.viewport()->size(), view->viewport()->size());

    const QImage drawn = view->viewport()->grab().toImage();
    const QImage expected = stock.viewport()->grab().toImage();
    ASSERT_EQ(drawn.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            differing += drawn.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST_F(ViewsTableTest, FirstVisibleRowScrollsAndRowsInViewAreReported)
{
    EXPECT_EQ(attribute(panel, ATTR_FIRST_VISIBLE_ROW), 0); // empty table
    EXPECT_EQ(attribute(panel, ATTR_LAST_VISIBLE_ROW), 0);

    fillTable(100);
    EXPECT_EQ(attribute(panel, ATTR_NUM_ROWS), 100);
    EXPECT_EQ(attribute(panel, ATTR_FIRST_VISIBLE_ROW), 1);
    const int inView = attribute(panel, ATTR_LAST_VISIBLE_ROW);
    ASSERT_GT(inView, 2);
    ASSERT_LT(inView, 50) << "the fixture's table shows a few rows, not all";

    ASSERT_EQ(SetCtrlAttribute(panel, VIEWS_TABLE, ATTR_FIRST_VISIBLE_ROW, 40), 0);
    EXPECT_EQ(attribute(panel, ATTR_FIRST_VISIBLE_ROW), 40);
    EXPECT_EQ(attribute(panel, ATTR_LAST_VISIBLE_ROW), 40 + inView - 1);

    // Near the end the last row stays at the bottom rather than leaving
    // blank space below it.
    ASSERT_EQ(SetCtrlAttribute(panel, VIEWS_TABLE, ATTR_FIRST_VISIBLE_ROW, 100), 0);
    EXPECT_EQ(attribute(panel, ATTR_LAST_VISIBLE_ROW), 100);
    EXPECT_GT(attribute(panel, ATTR_FIRST_VISIBLE_ROW), 100 - inView);

    ProcessSystemEvents();
    EXPECT_TRUE(events().empty()) << "the program's scrolling is no operator input";
}

TEST_F(ViewsTableTest, FollowingTheNewestRowOfABoundedLiveTable)
{
    // The live view: append a row, drop the oldest past 300, and put the
    // newest at the top, many times without any event processing between.
    for (int n = 1; n <= 350; ++n) {
        ASSERT_EQ(InsertTableRows(panel, VIEWS_TABLE, -1, 1), 0);
        int rows = 0;
        GetNumTableRows(panel, VIEWS_TABLE, &rows);
        char text[16];
        snprintf(text, sizeof text, "%d", n);
        SetTableRowLabel(panel, VIEWS_TABLE, rows, text);
        if (rows > 300) {
            ASSERT_EQ(DeleteTableRows(panel, VIEWS_TABLE, 1, 1), 0);
            --rows;
        }
        ASSERT_EQ(SetCtrlAttribute(panel, VIEWS_TABLE, ATTR_FIRST_VISIBLE_ROW, rows), 0);
        ASSERT_EQ(attribute(panel, ATTR_LAST_VISIBLE_ROW), rows) << "after reading " << n;
    }
    EXPECT_EQ(label(panel, 1), "51");
    EXPECT_EQ(label(panel, 300), "350");
    ProcessSystemEvents();
    EXPECT_TRUE(events().empty());
}

TEST_F(ViewsTableTest, TableOutOfSightScrollsWhenAskedOrShown)
{
    fillTable(100);
    ASSERT_EQ(HidePanel(panel), 0);
    ASSERT_EQ(SetCtrlAttribute(panel, VIEWS_TABLE, ATTR_FIRST_VISIBLE_ROW, 40), 0);
    EXPECT_EQ(attribute(panel, ATTR_FIRST_VISIBLE_ROW), 40);

    ASSERT_EQ(SetCtrlAttribute(panel, VIEWS_TABLE, ATTR_FIRST_VISIBLE_ROW, 100), 0);
    ASSERT_EQ(DeleteTableRows(panel, VIEWS_TABLE, 96, -1), 0); // fewer rows by the time it shows
    ASSERT_EQ(DisplayPanel(panel), 0);
    auto *view = qobject_cast<QTableView *>(rt::controlWidget(panel, VIEWS_TABLE));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->rowAt(view->viewport()->height() - 1), 94)
        << "shown with the last row at the bottom";
    ProcessSystemEvents();
    EXPECT_TRUE(events().empty()) << "the program's scrolling is no operator input";
}

TEST_F(ViewsTableTest, OperatorScrollingSendsVScrollWithTheRowsInView)
{
    fillTable(100);
    ProcessSystemEvents();
    const int inView = attribute(panel, ATTR_LAST_VISIBLE_ROW);

    ASSERT_EQ(RT_TestScrollTable(panel, VIEWS_TABLE, 10), 0);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].event, EVENT_VSCROLL);
    EXPECT_EQ(events()[0].data1, 10);
    EXPECT_EQ(events()[0].data2, 10 + inView - 1);
    EXPECT_EQ(attribute(panel, ATTR_FIRST_VISIBLE_ROW), 10);

    // Scrolled to the bottom, then rows go away beneath the operator: the
    // view follows, but that is the program's doing and sends nothing.
    ASSERT_EQ(RT_TestScrollTable(panel, VIEWS_TABLE, 100), 0);
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(events()[1].data2, 100);
    ASSERT_EQ(DeleteTableRows(panel, VIEWS_TABLE, 1, 60), 0);
    fillTable(5);
    ProcessSystemEvents();
    EXPECT_EQ(attribute(panel, ATTR_LAST_VISIBLE_ROW), 45);
    ProcessSystemEvents();
    EXPECT_EQ(events().size(), 2u);

    // Dimmed, the table cannot be scrolled by the operator.
    ASSERT_EQ(SetCtrlAttribute(panel, VIEWS_TABLE, ATTR_DIMMED, 1), 0);
    EXPECT_EQ(RT_TestScrollTable(panel, VIEWS_TABLE, 1), RT_ERR_GENERAL);
    EXPECT_EQ(events().size(), 2u);
}

TEST_F(ViewsTableTest, HoldsTheRowsOfALargeResultFile)
{
    // A result file of 50 000 lines becomes 50 000 rows, one at a time,
    // with events processed along the way as the file reader does.
    const int lines = 50000;
    for (int n = 1; n <= lines; ++n) {
        ASSERT_EQ(InsertTableRows(panel, VIEWS_TABLE, n, 1), 0);
        char text[16];
        snprintf(text, sizeof text, "%d", n);
        SetTableRowLabel(panel, VIEWS_TABLE, n, text);
        for (int column = 1; column <= 4; ++column)
            SetTableCellVal(panel, VIEWS_TABLE, MakePoint(column, n), text);
        if (n % 500 == 0)
            ProcessSystemEvents();
    }
    EXPECT_EQ(attribute(panel, ATTR_NUM_ROWS), lines);
    EXPECT_EQ(label(panel, 25000), "25000");
    EXPECT_EQ(cell(panel, 4, lines), "50000");
    ASSERT_EQ(SetCtrlAttribute(panel, VIEWS_TABLE, ATTR_FIRST_VISIBLE_ROW, 30000), 0);
    EXPECT_EQ(attribute(panel, ATTR_FIRST_VISIBLE_ROW), 30000);
    ASSERT_EQ(DeleteTableRows(panel, VIEWS_TABLE, 1, -1), 0);
    EXPECT_EQ(attribute(panel, ATTR_NUM_ROWS), 0);
}

/* Rows kept by the test: cell (column, row) reads "c<column>r<row>", a
 * row label "L<row>"; counts the questions. */
struct KeptRows {
    int asked = 0;
    static void Cell(void *data, int row, int column, char *text, int size)
    {
        auto *self = static_cast<KeptRows *>(data);
        self->asked++;
        if (column == 0)
            snprintf(text, size_t(size), "L%d", row);
        else
            snprintf(text, size_t(size), "c%dr%d", column, row);
    }
};

TEST_F(ViewsTableTest, RowsKeptByTheProgramAreAskedForOnlyWhenShownOrRead)
{
    KeptRows kept;
    ASSERT_EQ(RT_SetTableCellSource(panel, VIEWS_TABLE, 1000000, KeptRows::Cell, &kept), 0);
    EXPECT_EQ(attribute(panel, ATTR_NUM_ROWS), 1000000);
    ProcessSystemEvents();
    EXPECT_LT(kept.asked, 1000) << "only the rows in view are drawn";
    EXPECT_EQ(cell(panel, 3, 777777), "c3r777777");
    EXPECT_EQ(label(panel, 999999), "L999999");

    // More rows from the same source: the rows in view stay.
    ASSERT_EQ(SetCtrlAttribute(panel, VIEWS_TABLE, ATTR_FIRST_VISIBLE_ROW, 500), 0);
    ASSERT_EQ(RT_SetTableCellSource(panel, VIEWS_TABLE, 1000500, KeptRows::Cell, &kept), 0);
    EXPECT_EQ(attribute(panel, ATTR_NUM_ROWS), 1000500);
    EXPECT_EQ(attribute(panel, ATTR_FIRST_VISIBLE_ROW), 500);

    // The program's rows are not the table's to change, but to drop all at once.
    EXPECT_EQ(SetTableCellVal(panel, VIEWS_TABLE, MakePoint(1, 1), "x"), RT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(SetTableRowLabel(panel, VIEWS_TABLE, 1, "x"), RT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(DeleteTableRows(panel, VIEWS_TABLE, 2, 1), RT_ERR_BAD_ARGUMENT);
    ASSERT_EQ(DeleteTableRows(panel, VIEWS_TABLE, 1, -1), 0);
    EXPECT_EQ(attribute(panel, ATTR_NUM_ROWS), 0);
    const int asked = kept.asked;
    ASSERT_EQ(InsertTableRows(panel, VIEWS_TABLE, -1, 1), 0);
    ASSERT_EQ(SetTableCellVal(panel, VIEWS_TABLE, MakePoint(1, 1), "own"), 0);
    ProcessSystemEvents();
    EXPECT_EQ(cell(panel, 1, 1), "own");
    EXPECT_EQ(kept.asked, asked) << "a dropped source is never asked again";
}

} // namespace
