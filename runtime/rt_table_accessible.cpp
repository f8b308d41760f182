/*
 * rt_table_accessible.cpp - what screen readers see of a table: the
 * columns in view, with their header texts, and the rows and cells.
 *
 * Qt's own table interface counts every column of the model, hidden or
 * not: a reader announced the live view's twelve columns, eight of them
 * hidden and empty. Here the table's columns are its shown ones, left to
 * right; a column's number is its place among them.
 *
 * A child's index keeps Qt's numbering (a row of the model's columns plus
 * the row header, under a row of column headers), because the view sends
 * its focus and selection events with that index. A hidden column's place
 * in it has no child.
 */
#include "runtime/rt_internal.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>

#include <algorithm>
#include <utility>

namespace {

/* The model's columns the view shows, left to right. */
QList<int> shownColumns(const QTableView *view)
{
    // The list holds model column numbers in model order and stays empty without a model, so
    // callers may index the model's headers with any entry. Its positions are the column numbers
    // given to screen readers.
    QList<int> shown;
    const int columns = view->model() ? view->model()->columnCount() : 0;
    for (int column = 0; column < columns; ++column)
        if (!view->isColumnHidden(column))
            shown << column;
    return shown;
}

/* A cell or a header cell of one table, at a place of the model. */
class TablePartAccessible : public QAccessibleInterface {
public:
    // Row and column are the model's own numbers, not places among the shown columns, and -1
    // stands for a header on that side.
    TablePartAccessible(QTableView *view, int row, int column)
        : m_view(view), m_row(row), m_column(column)
    {
    }

    /* Gone with the view, or a place the model no longer has. */
    bool isValid() const override
    {
        // Only the upper bounds are tested, because -1 is a legal header place. When the view dies
        // the QPointer turns null, model() follows, and the part reports itself invalid instead of
        // touching freed memory.
        QAbstractItemModel *m = model();
        return m && m_row < m->rowCount() && m_column < m->columnCount();
    }
    // A part has no QObject behind it, so Qt can't find it by object; the table registers it and
    // finds it again by id.
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        // Asking Qt for the view's interface yields the one it already keeps, which is what lets
        // indexOfChild() compare this pointer with the table itself.
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override {}

    int row() const { return m_row; }       // -1: the header row
    int column() const { return m_column; } // -1: the row header

protected:
    QAbstractItemModel *model() const { return m_view ? m_view->model() : nullptr; }

    // A weak pointer, since a part can outlive the view: header cells handed out by a cell belong
    // to their caller.
    QPointer<QTableView> m_view;
    int m_row;
    int m_column;
};

/* A column's or a row's header; both -1: the corner above the row labels. */
class HeaderCellAccessible : public TablePartAccessible {
public:
    using TablePartAccessible::TablePartAccessible;

    QAccessible::Role role() const override
    {
        // The corner has both numbers at -1 and so counts as a column header, as the row is tested
        // first.
        return m_row < 0 ? QAccessible::ColumnHeader : QAccessible::RowHeader;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid() || (m_row < 0 && m_column < 0))
            return QString();
        return m_row < 0 ? model()->headerData(m_column, Qt::Horizontal).toString()
                         : model()->headerData(m_row, Qt::Vertical).toString();
    }

    QRect rect() const override
    {
        if (!isValid() || (m_row < 0 && m_column < 0))
            return QRect();
        // The header view lays out its own sections, so position and size come from there and not
        // from the table's viewport. A column section at 150, 80 wide, in a header 24 high gives
        // the local rectangle (150, 0, 80, 24), then moved to screen coordinates.
        QHeaderView *header = m_row < 0 ? m_view->horizontalHeader() : m_view->verticalHeader();
        const int section = m_row < 0 ? m_column : m_row;
        const int at = header->sectionViewportPosition(section);
        const int size = header->sectionSize(section);
        const QRect local = m_row < 0 ? QRect(at, 0, size, header->height())
                                      : QRect(0, at, header->width(), size);
        return QRect(header->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invalid = !isValid();
        return s;
    }
};

/* A cell; its toggle action chooses its row, or lets it go, as a
 * Ctrl-click does. */
class CellAccessible : public TablePartAccessible,
                       public QAccessibleTableCellInterface,
                       public QAccessibleActionInterface {
public:
    using TablePartAccessible::TablePartAccessible;

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The result travels as a bare void pointer, so each cast must first pick the matching
        // base; with several bases their addresses differ, and returning this unconverted would
        // give the caller the wrong one.
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    QAccessible::Role role() const override { return QAccessible::Cell; }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return QString();
        return index().data(Qt::DisplayRole).toString();
    }

    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        const QRect local = m_view->visualRect(index());
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = isSelected();
        // The current cell counts as focused only while the view itself has the keyboard focus.
        s.focused = m_view->hasFocus() && m_view->currentIndex() == index();
        const QRect local = m_view->visualRect(index());
        // Both rectangles are in viewport coordinates, so a cell that is only partly scrolled out
        // still counts as visible.
        s.invisible = s.offscreen = !m_view->viewport()->rect().intersects(local);
        return s;
    }

    bool isSelected() const override
    {
        // The validity test must come first, because index() uses the model without checking it.
        return isValid() && m_view->selectionModel() &&
               m_view->selectionModel()->isSelected(index());
    }

    /* Fresh interfaces, as Qt's cells hand them: the caller deletes them. */
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        return {new HeaderCellAccessible(m_view, -1, m_column)};
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override
    {
        return {new HeaderCellAccessible(m_view, m_row, -1)};
    }
    int columnIndex() const override
    {
        // Turns the model's column into its place among the shown ones: with columns 0, 3, 5 and 9
        // shown, model column 5 answers 2. A hidden column, or a view that is gone, answers -1.
        return m_view ? int(shownColumns(m_view).indexOf(m_column)) : -1;
    }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    QStringList actionNames() const override { return {toggleAction()}; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override
    {
        // The change goes through the table's own row methods, so the view's selection mode is
        // respected there and a mode without selection leaves things as they are.
        QAccessibleInterface *rows = table();
        if (name != toggleAction() || !isValid() || !rows || !rows->tableInterface())
            return;
        if (isSelected())
            rows->tableInterface()->unselectRow(m_row);
        else
            rows->tableInterface()->selectRow(m_row);
    }

private:
    // Needs a live model: callers check isValid() before they come here.
    QModelIndex index() const { return model()->index(m_row, m_column); }
};

// Children are made on demand in child(), registered with Qt and remembered by index. Methods of
// the table interface take places among the shown columns and translate them to model columns
// before they compute a child index.
class TableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TableAccessible(QTableView *view) : QAccessibleWidget(view, QAccessible::Table) {}

    // The children have no object whose end would remove them from Qt's registry, so the table has
    // to do it.
    ~TableAccessible() override { forgetChildren(); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The children: header row, then the rows; each starts with its label.
    int childCount() const override
    {
        QAbstractItemModel *m = model();
        // Hidden columns count here too: 100 rows of 12 columns give 101 * 13 = 1313 places.
        return m ? (m->rowCount() + 1) * stride() : 0;
    }

    QAccessibleInterface *child(int index) const override
    {
        // Without a model childCount() is 0, so every index is refused here and the code below can
        // rely on a model.
        if (index < 0 || index >= childCount())
            return nullptr;
        // The remembered indexes mean something only for one stride. Index 30 is row 1, column 3
        // at a stride of 13, but the label of row 2 at a stride of 10, so a changed column count
        // drops them all.
        if (m_childrenStride != stride()) {
            forgetChildren();
            m_childrenStride = stride();
        }
        // An index not seen yet gives id 0. The registry may also have dropped an interface whose
        // id is still remembered here; then a new one is made and replaces the id.
        if (const QAccessible::Id id = m_children.value(index))
            if (QAccessibleInterface *kept = QAccessible::accessibleInterface(id))
                return kept;
        const int row = index / stride() - 1;
        const int column = index % stride() - 1;
        // Applies to the header row as well, so a hidden column's header gets no child either.
        if (column >= 0 && view()->isColumnHidden(column))
            return nullptr;
        QAccessibleInterface *made = nullptr;
        if (row < 0 || column < 0)
            made = new HeaderCellAccessible(view(), row, column);
        else
            made = new CellAccessible(view(), row, column);
        // Registering hands the interface over to Qt's cache; the table keeps just the id and must
        // delete through the registry, not with delete.
        m_children.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The reverse of child(), computed from the part's place and not looked up, so it also
        // works for header cells that were never registered. Row 1, column 3 at a stride of 13
        // gives 2 * 13 + 4 = 30. Parts of another table are turned away by the parent test.
        const auto *part = dynamic_cast<const TablePartAccessible *>(child);
        if (!part || part->parent() != this)
            return -1;
        return (part->row() + 1) * stride() + part->column() + 1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point comes in screen coordinates. Only the viewport is searched, so a point over
        // the headers finds no child.
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex at = view()->indexAt(local);
        if (!at.isValid() || !view()->viewport()->rect().contains(local))
            return nullptr;
        return child((at.row() + 1) * stride() + at.column() + 1);
    }

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }

    QAccessibleInterface *cellAt(int row, int column) const override
    {
        const QList<int> shown = shownColumns(view());
        if (row < 0 || row >= rowCount() || column < 0 || column >= shown.size())
            return nullptr;
        // With columns 0, 3, 5 and 9 shown out of 12, cellAt(1, 2) means model column 5 and asks
        // for child 2 * 13 + 5 + 1 = 32.
        return child((row + 1) * stride() + shown[column] + 1);
    }

    int columnCount() const override { return int(shownColumns(view()).size()); }
    int rowCount() const override { return model() ? model()->rowCount() : 0; }

    QString columnDescription(int column) const override
    {
        const QList<int> shown = shownColumns(view());
        if (column < 0 || column >= shown.size())
            return QString();
        // A place that passed the range test proves there is a model, as the list is empty without
        // one.
        return model()->headerData(shown[column], Qt::Horizontal).toString();
    }
    QString rowDescription(int row) const override
    {
        return model() ? model()->headerData(row, Qt::Vertical).toString() : QString();
    }

    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        if (!selection())
            return cells;
        const QList<int> shown = shownColumns(view());
        QModelIndexList chosen = selection()->selectedIndexes();
        // The selection model promises no order; model indexes sort by row, then by column, which
        // gives reading order.
        std::sort(chosen.begin(), chosen.end());
        for (const QModelIndex &index : chosen)
            if (shown.contains(index.column()))
                cells << child((index.row() + 1) * stride() + index.column() + 1);
        return cells;
    }
    // Counting builds the list, so it also makes and registers any selected cell that had no
    // interface yet.
    int selectedCellCount() const override { return int(selectedCells().size()); }

    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (!selection())
            return rows;
        for (const QModelIndex &index : selection()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    int selectedRowCount() const override { return int(selectedRows().size()); }

    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        if (!selection())
            return columns;
        const QList<int> shown = shownColumns(view());
        for (const QModelIndex &index : selection()->selectedColumns())
            if (shown.contains(index.column()))
                columns << int(shown.indexOf(index.column()));
        std::sort(columns.begin(), columns.end());
        return columns;
    }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }

    bool isRowSelected(int row) const override
    {
        return selection() && selection()->isRowSelected(row);
    }
    bool isColumnSelected(int column) const override
    {
        const QList<int> shown = shownColumns(view());
        // The range test has to precede the lookup in the list, which doesn't tolerate a bad
        // index.
        return selection() && column >= 0 && column < shown.size() &&
               selection()->isColumnSelected(shown[column]);
    }

    bool selectRow(int row) override { return chooseRow(row, QItemSelectionModel::Select); }
    bool unselectRow(int row) override { return chooseRow(row, QItemSelectionModel::Deselect); }
    // The run time's tables choose whole rows.
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }

    /* Children are places, not items: a new row or column count may leave
     * some places empty, so none of them is kept. */
    void modelChange(QAccessibleTableModelChangeEvent *) override { forgetChildren(); }

private:
    // The cast holds because the constructor accepts nothing but a table view.
    QTableView *view() const { return static_cast<QTableView *>(widget()); }
    QAbstractItemModel *model() const { return view()->model(); }
    QItemSelectionModel *selection() const { return view()->selectionModel(); }
    // The extra one is the row header's place. It also keeps the stride at 1 or more, so child()
    // never divides by zero.
    int stride() const { return (model() ? model()->columnCount() : 0) + 1; }

    bool chooseRow(int row, QItemSelectionModel::SelectionFlag how)
    {
        // Refuses with false, changing nothing, when there is no selection model, the row is out
        // of range or the view allows no selection.
        if (!selection() || row < 0 || row >= rowCount() ||
            view()->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        // The Rows flag widens the single index in column 0 to the whole row, so it doesn't matter
        // whether that column is shown.
        QItemSelectionModel::SelectionFlags flags = how | QItemSelectionModel::Rows;
        // The selection model knows nothing of the view's mode. Without Clear, choosing row 5
        // while row 2 is selected would leave both selected in a single-selection view.
        if (how == QItemSelectionModel::Select &&
            view()->selectionMode() == QAbstractItemView::SingleSelection)
            flags |= QItemSelectionModel::Clear;
        selection()->select(model()->index(row, 0), flags);
        return true;
    }

    // Pointers that child() gave out earlier are dead after this, so none may be held across a
    // model change.
    void forgetChildren() const
    {
        // The hash is emptied before the first deletion, so a call that comes back into the table
        // meanwhile finds no id about to die.
        const QHash<int, QAccessible::Id> kept = std::exchange(m_children, {});
        for (const QAccessible::Id id : kept)
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
    }

    // Mutable because child() is const and fills it lazily; it holds ids, not pointers, so an
    // interface deleted elsewhere is noticed.
    mutable QHash<int, QAccessible::Id> m_children; /* by child index */
    // 0 is no possible stride, so the first child() call always records the real one.
    mutable int m_childrenStride = 0;
};

} // namespace

namespace rt {

QAccessibleInterface *tableAccessible(QObject *object)
{
    // Any other object, or null, fails the cast and gets null back.
    auto *view = qobject_cast<QTableView *>(object);
    return view ? new TableAccessible(view) : nullptr;
}

} // namespace rt
