/*
 * rt_table.cpp - tables of text cells: the model behind every QTableView
 * control, the table calls of runtime.h, the table attributes and the
 * operator's vertical scrolling (EVENT_VSCROLL). Choosing and copying rows
 * is rt_table_select.cpp's.
 *
 * A table holds its cells in one model: rows in a deque (cheap at both
 * ends, as the live view appends at the bottom and trims at the top) and
 * a row's cells allocated only once one is set, so inserting tens of
 * thousands of empty rows costs little. No widget or item per cell.
 *
 * Or the program keeps the rows itself (RT_SetTableCellSource): the model
 * then holds only their number and asks for a cell's or a row label's
 * text when it is drawn or read, so a million rows cost the table next to
 * nothing beyond the header's few bytes per row.
 */
#include "runtime/runtime.h"
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QScrollBar>
#include <QStringList>
#include <QTableView>

#include <cstdarg>
#include <deque>
#include <vector>

namespace {

class TableModel : public QAbstractTableModel {
public:
    TableModel(const QStringList &columnLabels, int panel, int control, QObject *parent)
        : QAbstractTableModel(parent), m_columnLabels(columnLabels), m_panel(panel),
          m_control(control)
    {
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (parent.isValid())
            return 0;
        return m_source ? m_sourceRows : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_columnLabels.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return QVariant();
        if (role == Qt::DisplayRole)
            return cell(index.row(), index.column());
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return QVariant();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        if (orientation == Qt::Horizontal)
            return section >= 0 && section < m_columnLabels.size() ? m_columnLabels[section]
                                                                   : QString();
        if (section < 0 || section >= rowCount())
            return QVariant();
        const QString label = rowLabel(section);
        // A row nobody labelled shows its position, as a spreadsheet does.
        return label.isNull() ? QString::number(section + 1) : label;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Read-only for the operator: selectable, never editable.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    /* Rows kept by the program. The same source with more rows adds the
     * new ones at the end, so what is in view stays; anything else starts
     * the table afresh. */
    void setSource(RT_TableCellSource source, void *data, int rows)
    {
        layoutStale = true;
        if (source == m_source && data == m_sourceData && rows >= m_sourceRows) {
            if (rows > m_sourceRows) {
                beginInsertRows(QModelIndex(), m_sourceRows, rows - 1);
                m_sourceRows = rows;
                endInsertRows();
            }
            return;
        }
        beginResetModel();
        m_rows.clear();
        m_source = source;
        m_sourceData = data;
        m_sourceRows = source ? rows : 0;
        endResetModel();
    }

    /* Before the program changes rows or cells itself: a table whose rows
     * the program kept becomes an empty table of its own. */
    void dropSource()
    {
        if (m_source)
            setSource(nullptr, nullptr, 0);
    }

    void insertRowsAt(int first, int count)
    {
        layoutStale = true;
        beginInsertRows(QModelIndex(), first, first + count - 1);
        m_rows.insert(m_rows.begin() + first, size_t(count), Row());
        endInsertRows();
    }

    /* The first row goes and an empty row comes at the end, in one
     * change: each row in view moves up by one. The view's pixels are
     * moved by as much (the viewport scrolled, as a blit) and only the row
     * that came into view is drawn, instead of everything in view as a
     * removal and an insertion would have it. A selection, which belongs
     * to its row, takes the slow way. */
    void shiftRows()
    {
        const bool blit = m_view && m_view->isVisible() &&
                          !m_view->selectionModel()->hasSelection() && !m_rows.empty();
        if (!blit) {
            removeRowsAt(0, 1);
            insertRowsAt(rowCount(), 1);
            m_rowsShifted++;
            return;
        }
        m_rows.pop_front();
        m_rows.push_back(Row());
        m_rowsShifted++;
        scrollUpOneRow(m_view->viewport());
        scrollUpOneRow(m_view->verticalHeader()->viewport());
    }

    /* Whether a row is drawn in the alternate colour: every other row,
     * counted as the rows came, so a row keeps its colour as it moves up. */
    bool alternateRow(int row) const { return ((row + m_rowsShifted) & 1) != 0; }

    void removeRowsAt(int first, int count)
    {
        layoutStale = true;
        beginRemoveRows(QModelIndex(), first, first + count - 1);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
        endRemoveRows();
    }

    QString cell(int row, int column) const
    {
        if (m_source)
            return fromSource(row, column + 1);
        const Row &r = m_rows[size_t(row)];
        return size_t(column) < r.cells.size() ? r.cells[size_t(column)] : QString();
    }

    void setCell(int row, int column, const QString &text)
    {
        Row &r = m_rows[size_t(row)];
        if (r.cells.size() <= size_t(column))
            r.cells.resize(size_t(columnCount()));
        r.cells[size_t(column)] = text;
        // The view keeps nothing of a cell but its pixels, so a cell out of
        // view needs no notice; telling the view anyway would make it work
        // out the row's position, which after rows came or went means
        // going over every row.
        if (rowMayBeVisible(row)) {
            const QModelIndex i = index(row, column);
            emit dataChanged(i, i, {Qt::DisplayRole});
        }
    }

    QString columnLabel(int column) const { return m_columnLabels.value(column); }
    void setColumnLabel(int column, const QString &label)
    {
        m_columnLabels[column] = label;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }

    QString rowLabel(int row) const
    {
        return m_source ? fromSource(row, 0) : m_rows[size_t(row)].label;
    }

    void setRowLabel(int row, const QString &label)
    {
        // An empty label is still a label; only a never-set one is null.
        m_rows[size_t(row)].label = label.isNull() ? QString(QLatin1String("")) : label;
        // As for cells; the header's width follows the labels in view and
        // the last one at its next layout (see RowHeader).
        if (m_view && (rowMayBeVisible(row) || row == rowCount() - 1))
            updateLabel(row);
    }

    void setView(QTableView *view) { m_view = view; }

    /* Moves what shows the rows in view (cells or labels) up by one row
     * height and has the row now at the bottom drawn. */
    void scrollUpOneRow(QWidget *viewport)
    {
        const int rowHeight = m_view->verticalHeader()->defaultSectionSize();
        // The top row may be cut by the view's top edge (scrolled to the
        // end, the last row sits on the bottom edge).
        const int top = qMax(0, m_view->verticalHeader()->sectionViewportPosition(m_view->rowAt(0)));
        const int lastRow = m_view->rowAt(viewport->height() - 1);
        // The rows' own area: a blank strip below the last row stays put.
        const int bottom = lastRow < 0 ? m_view->verticalHeader()->length() -
                                             m_view->verticalHeader()->offset()
                                       : viewport->height();
        if (m_view->rowAt(0) < 0 || bottom - top <= rowHeight) {
            viewport->update();
            return;
        }
        viewport->scroll(0, -rowHeight, QRect(0, top, viewport->width(), bottom - top));
    }

    bool hasSource() const { return m_source != nullptr; }

    /* Draws one row label again; a label wider than the header lays the
     * view out anew, so the header grows to it. */
    void updateLabel(int row);

    /* Whether a row can be in view now: with rows of one height and one
     * scroll step per row, the scroll value is the top row. Generous by a
     * row at each end; a layout still pending repaints everything anyway. */
    bool rowMayBeVisible(int row) const
    {
        if (!m_view)
            return true;
        const int top = m_view->verticalScrollBar()->value();
        const int rowHeight = qMax(1, m_view->verticalHeader()->defaultSectionSize());
        const int inView = m_view->viewport()->height() / rowHeight + 2;
        return row >= top - 1 && row <= top + inView;
    }

    int panel() const { return m_panel; }
    int control() const { return m_control; }

    /* Scroll bookkeeping: a change of the scroll bar's range (rows added
     * or removed, the view resized) pulls its value back inside the new
     * range; that pull is no operator scroll. */
    int lastScrollValue = 0;
    bool expectClamp = false;
    /* The top row asked for while the view was out of sight (its page not
     * shown), from 0; -1 when none. A live table is told to follow its
     * newest row with every reading, also while the graph page is shown,
     * and laying out and scrolling a view nobody sees was most of what
     * such a reading cost there. Applied when the view is shown or asked
     * what is in view. */
    int pendingTopRow = -1;
    /* Rows came or went since the view was last laid out by the run time:
     * its scroll range and rows in view may lag behind the model. A shift
     * (shiftRows) leaves both as they were. */
    bool layoutStale = true;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row {
        QString label;
        std::vector<QString> cells; // empty until a cell of the row is set
    };

    /* Column 0 is the row label; row and column from 0 here. */
    QString fromSource(int row, int column) const
    {
        char text[RT_TABLE_CELL_SIZE];
        text[0] = '\0';
        m_source(m_sourceData, row + 1, column, text, int(sizeof text));
        text[sizeof text - 1] = '\0';
        return rt::fromLatin1(text);
    }

    RT_TableCellSource m_source = nullptr;
    void *m_sourceData = nullptr;
    int m_sourceRows = 0;
    long long m_rowsShifted = 0; // rows gone from the top by shiftRows

    QStringList m_columnLabels;
    std::deque<Row> m_rows;
    QTableView *m_view = nullptr;
    int m_panel;
    int m_control;
};

/* The row-label column. Qt's own header sizes itself by measuring the
 * labels of the first and last hundred rows every time rows change, which
 * costs more than the rest of adding a row; this one measures the rows in
 * view and the last one, and never narrows while the table has rows. */
class RowHeader : public QHeaderView {
public:
    explicit RowHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent) {}

    /* Whether the label of a section fits the header's width. */
    bool labelFits(int section) const
    {
        return sectionSizeFromContents(section).width() <= width();
    }

    QSize sizeHint() const override
    {
        const int sections = count();
        if (sections == 0) {
            m_width = 0;
            return QHeaderView::sizeHint();
        }
        QSize hint(m_width, defaultSectionSize());
        const int candidates[] = {0, logicalIndexAt(0), logicalIndexAt(height() - 1),
                                  sections - 1};
        for (int section : candidates) {
            if (section >= 0 && section < sections)
                hint = hint.expandedTo(sectionSizeFromContents(section));
        }
        m_width = hint.width();
        return hint;
    }

protected:
    /* The section as the style draws it, its label from the cache of
     * laid-out texts (see TextCellDelegate): a live table repaints every
     * label in view for each row it gains. */
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        if (!rect.isValid())
            return;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        opt.textAlignment = Qt::AlignCenter;
        const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString()
                                     : QString();
        opt.text.clear();
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        if (text.isEmpty())
            return;
        if (font() != m_labelFont || m_labels.size() > 4096) {
            m_labels.clear();
            m_labelFont = font();
        }
        auto it = m_labels.find(text);
        if (it == m_labels.end()) {
            QStaticText laidOut(text);
            laidOut.setTextFormat(Qt::PlainText);
            laidOut.prepare(QTransform(), font());
            it = m_labels.insert(text, laidOut);
        }
        const QSizeF size = it->size();
        painter->save();
        painter->setFont(font());
        painter->setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled,
                                        QPalette::ButtonText));
        painter->setClipRect(rect);
        painter->drawStaticText(QPointF(rect.left() + (rect.width() - size.width()) / 2,
                                        rect.top() + (rect.height() - size.height()) / 2),
                                *it);
        painter->restore();
    }

private:
    mutable int m_width = 0;
    mutable QHash<QString, QStaticText> m_labels;
    mutable QFont m_labelFont;
};

void TableModel::updateLabel(int row)
{
    auto *header = static_cast<RowHeader *>(m_view->verticalHeader());
    if (!header->labelFits(row)) {
        rt::ProgrammaticChange programmatic;
        m_view->doItemsLayout();
        return;
    }
    const int y = header->sectionViewportPosition(row);
    header->viewport()->update(QRect(0, y, header->viewport()->width(), header->sectionSize(row)));
}

/* Paints a cell's text from a cache of laid-out texts. The style's own
 * cell painting lays every text out again on every paint, and a live
 * table repaints all rows in view for each row it gains; here the
 * background, selection and focus are still the style's, and a text is
 * laid out once while it stays in the cache.
 *
 * It also draws the grid, when it takes it over from the view (see
 * takeOverGrid): the view draws its grid with a pen through the general
 * path of the painter, line by line over whatever was repainted, which
 * cost a new row of the live table more than its four texts; a cell's
 * right and bottom edge here are two filled rects, on the same pixels. */
class TextCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    /* The view stops drawing its grid and the cells draw it instead; only
     * the plain solid grid of a left-to-right view, which is what tables
     * here have. */
    void takeOverGrid(QTableView *view)
    {
        if (!view->showGrid() || view->gridStyle() != Qt::SolidLine ||
            view->layoutDirection() != Qt::LeftToRight)
            return;
        view->setShowGrid(false);
        m_drawsGrid = true;
    }

    /* What the view asks of a cell to fit its column counts the grid line
     * when the view draws it, so it does here as well. */
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        return m_drawsGrid ? size + QSize(1, 1) : size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const QRect cell = opt.rect;
        if (m_drawsGrid)
            opt.rect.adjust(0, 0, -1, -1); // the grid's line at the right and the bottom
        paintRowBase(painter, opt, index);
        if (styleDrawsOnCell(opt, style))
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        if (!text.isEmpty())
            paintText(painter, opt, style, text);
        if (m_drawsGrid)
            paintGridEdges(painter, cell, opt, style);
    }

private:
    /* Whether the style's cell, its text aside, puts anything on the
     * cell: a selection, a focus frame, a hover mark or whatever else the
     * style draws in the cell's state. A plain cell is, in most styles,
     * all the view's background, and asking the style for it cost as much
     * as drawing the text. The style is asked once per state, by drawing
     * such a cell on a clear picture. */
    bool styleDrawsOnCell(const QStyleOptionViewItem &opt, QStyle *style) const
    {
        if (opt.backgroundBrush.style() != Qt::NoBrush ||
            (opt.features & (QStyleOptionViewItem::HasCheckIndicator |
                             QStyleOptionViewItem::HasDecoration)))
            return true;
        if (style != m_probedStyle) {
            m_drawsOnCell.clear();
            m_probedStyle = style;
        }
        const quint64 state = (quint64(uint(opt.state)) << 32) | quint64(uint(opt.features));
        auto known = m_drawsOnCell.constFind(state);
        if (known != m_drawsOnCell.constEnd())
            return *known;
        QStyleOptionViewItem probe(opt);
        probe.rect = QRect(QPoint(0, 0), opt.rect.size());
        QImage picture(probe.rect.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            style->drawControl(QStyle::CE_ItemViewItem, &probe, &painter, opt.widget);
        }
        QImage clear(picture.size(), picture.format());
        clear.fill(Qt::transparent);
        const bool draws = picture != clear;
        m_drawsOnCell.insert(state, draws);
        return draws;
    }

    void paintText(QPainter *painter, const QStyleOptionViewItem &opt, QStyle *style,
                   const QString &text) const
    {
        const QWidget *widget = opt.widget;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect area = opt.rect.adjusted(margin, 0, -margin, 0);
        const QPalette::ColorGroup group =
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected
                                                     ? QPalette::HighlightedText
                                                     : QPalette::Text));
        const QStaticText &laidOut = cached(text, opt.font);
        const QSizeF size = laidOut.size();
        if (size.width() > area.width()) {
            // Too wide for its column: cut with an ellipsis, as the style does.
            painter->drawText(area, int(opt.displayAlignment) | Qt::TextSingleLine,
                              opt.fontMetrics.elidedText(text, Qt::ElideRight, area.width()));
        } else {
            qreal x = area.left();
            if (opt.displayAlignment & Qt::AlignHCenter)
                x += (area.width() - size.width()) / 2;
            else if (opt.displayAlignment & Qt::AlignRight)
                x += area.width() - size.width();
            const qreal y = area.top() + (area.height() - size.height()) / 2;
            painter->drawStaticText(QPointF(x, y), laidOut);
        }
        painter->restore();
    }

    /* The grid's lines along the cell's right and bottom edge, in the
     * colour the view draws its grid in. */
    static void paintGridEdges(QPainter *painter, const QRect &cell,
                               const QStyleOptionViewItem &opt, QStyle *style)
    {
        const QColor color = QColor::fromRgba(
            QRgb(style->styleHint(QStyle::SH_Table_GridLineColor, &opt, opt.widget)));
        painter->fillRect(QRect(cell.right(), cell.top(), 1, cell.height()), color);
        painter->fillRect(QRect(cell.left(), cell.bottom(), cell.width() - 1, 1), color);
    }

private:
    /* The view colours every other row by its place in view, which a row
     * leaves as rows go from the top; here the colour goes by the row's
     * own count (see TableModel::alternateRow), so a row moved up by a
     * blit still has the colour it is drawn in. */
    static void paintRowBase(QPainter *painter, QStyleOptionViewItem &opt, const QModelIndex &index)
    {
        auto *view = qobject_cast<const QAbstractItemView *>(opt.widget);
        const auto *model = dynamic_cast<const TableModel *>(index.model());
        if (!view || !model || !view->alternatingRowColors())
            return;
        const bool alternate = model->alternateRow(index.row());
        if (alternate == bool(opt.features & QStyleOptionViewItem::Alternate))
            return;
        painter->fillRect(opt.rect, opt.palette.brush(alternate ? QPalette::AlternateBase
                                                                : QPalette::Base));
        if (alternate)
            opt.features |= QStyleOptionViewItem::Alternate;
        else
            opt.features &= ~QStyleOptionViewItem::Alternate;
    }

    const QStaticText &cached(const QString &text, const QFont &font) const
    {
        if (font != m_font || m_cache.size() > 4096) {
            m_cache.clear();
            m_font = font;
        }
        auto it = m_cache.find(text);
        if (it == m_cache.end()) {
            QStaticText laidOut(text);
            laidOut.setTextFormat(Qt::PlainText);
            laidOut.prepare(QTransform(), font);
            it = m_cache.insert(text, laidOut);
        }
        return it.value();
    }

    mutable QHash<QString, QStaticText> m_cache;
    mutable QFont m_font;
    bool m_drawsGrid = false; // the view's grid is drawn here (takeOverGrid)
    /* By cell state (QStyle::State and the option's features): whether the
     * style draws anything on a plain cell; for m_probedStyle only. */
    mutable QHash<quint64, bool> m_drawsOnCell;
    mutable const QStyle *m_probedStyle = nullptr;
};

TableModel *modelOf(QWidget *widget, QTableView **viewOut = nullptr)
{
    auto *view = qobject_cast<QTableView *>(widget);
    TableModel *model = view ? dynamic_cast<TableModel *>(view->model()) : nullptr;
    if (viewOut)
        *viewOut = view;
    return model;
}

/* The table a call names: its view and model, or the error the call
 * returns (0 when there is none). */
struct TableRef {
    QTableView *view = nullptr;
    TableModel *model = nullptr;
    int error = 0;
};

TableRef lookupTable(int panel, int control)
{
    TableRef table;
    QWidget *widget = rt::controlWidget(panel, control);
    if (!widget) {
        table.error = rt::panelWidget(panel) ? RT_ERR_BAD_CONTROL : RT_ERR_BAD_PANEL;
        return table;
    }
    table.model = modelOf(widget, &table.view);
    if (!table.model)
        table.error = RT_ERR_BAD_CONTROL;
    return table;
}

/* The same, for a call on one column (from 1) of the table. */
TableRef lookupTableColumn(int panel, int control, int column)
{
    TableRef table = lookupTable(panel, control);
    if (!table.error && (column < 1 || column > table.model->columnCount()))
        table.error = RT_ERR_BAD_ARGUMENT;
    return table;
}

/* Lets a pending layout of the view happen now, so that the scroll range
 * and the rows in view match the model; any value change this causes is
 * the program's, not the operator's. */
void settleLayout(QTableView *view, TableModel *model)
{
    if (!model->layoutStale)
        return;
    model->layoutStale = false;
    rt::ProgrammaticChange programmatic;
    view->doItemsLayout();
}

/* First and last row in view, from 1; 0 and 0 when the table is empty. */
void visibleRows(QTableView *view, const TableModel *model, int *first, int *last)
{
    const int rows = model->rowCount();
    if (rows == 0) {
        *first = *last = 0;
        return;
    }
    int top = view->rowAt(0);
    if (top < 0)
        top = 0;
    int bottom = view->rowAt(view->viewport()->height() - 1);
    if (bottom < 0) // the rows end above the bottom of the view
        bottom = rows - 1;
    *first = top + 1;
    *last = bottom + 1;
}

void scrollToTop(QTableView *view, const TableModel *model, int row)
{
    if (model->columnCount() == 0) {
        view->verticalScrollBar()->setValue(row);
        return;
    }
    // Keep the columns where the operator left them: aim at a column that
    // is already in view.
    const int column = qMax(0, view->columnAt(0));
    view->scrollTo(model->index(row, column), QAbstractItemView::PositionAtTop);
}

int checkRow(const TableModel *model, int row)
{
    return row >= 1 && row <= model->rowCount() ? 0 : RT_ERR_BAD_ARGUMENT;
}

int checkCell(const TableModel *model, Point cell)
{
    if (checkRow(model, cell.y) < 0 || cell.x < 1 || cell.x > model->columnCount())
        return RT_ERR_BAD_ARGUMENT;
    return 0;
}

/* Scrolls to the top row asked for while the view was out of sight. */
void applyPendingTopRow(QTableView *view, TableModel *model)
{
    const int row = model->pendingTopRow;
    if (row < 0)
        return;
    model->pendingTopRow = -1;
    const int rows = model->rowCount();
    if (rows == 0)
        return;
    settleLayout(view, model);
    rt::ProgrammaticChange programmatic;
    scrollToTop(view, model, qMin(row, rows - 1));
}

bool TableModel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched == m_view)
        applyPendingTopRow(m_view, this);
    return QAbstractTableModel::eventFilter(watched, event);
}

} // namespace

namespace rt {

void tableAttach(QTableView *view, int panel, int control)
{
    QStringList labels;
    const QString columns = view->property("columnLabels").toString();
    if (!columns.isEmpty()) {
        for (const QString &label : columns.split(QLatin1Char(',')))
            labels << label.trimmed();
    }

    // The header goes in before the model, so it never measures it the
    // slow way.
    auto *header = new RowHeader(view);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setDefaultSectionSize(view->fontMetrics().height() + 8);
    view->setVerticalHeader(header);

    auto *model = new TableModel(labels, panel, control, view);
    QAbstractItemModel *old = view->model();
    view->setModel(model);
    model->setView(view);
    view->installEventFilter(model);
    if (old && old != model && old->parent() == view)
        old->deleteLater();

    auto *delegate = new TextCellDelegate(view);
    view->setItemDelegate(delegate);
    delegate->takeOverGrid(view);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The program decides what is in view; a selected row that moves as
    // rows come and go must not drag the view along.
    view->setAutoScroll(false);
    // One scroll-bar step per row: the scroll value is the top row.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view->setWordWrap(false);
    // Rows of one height: the header never measures tens of thousands of
    // labels.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setHighlightSections(false);

    QScrollBar *bar = view->verticalScrollBar();
    model->lastScrollValue = bar->value();
    QObject::connect(bar, &QScrollBar::rangeChanged, model, [model](int min, int max) {
        model->expectClamp = model->lastScrollValue < min || model->lastScrollValue > max;
    });
    QObject::connect(bar, &QScrollBar::valueChanged, model, [model, view](int value) {
        const bool clamp = model->expectClamp;
        model->expectClamp = false;
        model->lastScrollValue = value;
        if (clamp || rt::programmaticChange())
            return;
        int first = 0, last = 0;
        visibleRows(view, model, &first, &last);
        rt::dispatchControlEvent(model->panel(), model->control(), EVENT_VSCROLL, first, last);
    });
    rt::tableChooseRows(view, panel, control);
    // A click on a cell is the table's commit.
    QObject::connect(view, &QAbstractItemView::clicked, model, [model, view](const QModelIndex &) {
        int first = 0, last = 0;
        visibleRows(view, model, &first, &last);
        rt::dispatchControlEvent(model->panel(), model->control(), EVENT_COMMIT, first, last);
    });
}

bool tableSetAttribute(QWidget *widget, int attribute, int value, int *result)
{
    QTableView *view = nullptr;
    TableModel *model = modelOf(widget, &view);
    if (!model)
        return false;
    switch (attribute) {
    case ATTR_FIRST_VISIBLE_ROW:
        if (checkRow(model, value) < 0) {
            *result = RT_ERR_BAD_ARGUMENT;
            return true;
        }
        if (!view->isVisible()) {
            model->pendingTopRow = value - 1;
        } else {
            model->pendingTopRow = -1;
            // The scroll range must already include rows added just now.
            settleLayout(view, model);
            rt::ProgrammaticChange programmatic;
            scrollToTop(view, model, value - 1);
        }
        *result = 0;
        return true;
    case ATTR_NUM_ROWS:
    case ATTR_LAST_VISIBLE_ROW:
        *result = RT_ERR_BAD_ATTRIBUTE; // read only
        return true;
    default:
        return false;
    }
}

bool tableGetAttribute(QWidget *widget, int attribute, int *value, int *result)
{
    QTableView *view = nullptr;
    TableModel *model = modelOf(widget, &view);
    if (!model)
        return false;
    int first = 0, last = 0;
    switch (attribute) {
    case ATTR_NUM_ROWS:
        *value = model->rowCount();
        break;
    case ATTR_FIRST_VISIBLE_ROW:
    case ATTR_LAST_VISIBLE_ROW:
        applyPendingTopRow(view, model);
        settleLayout(view, model);
        visibleRows(view, model, &first, &last);
        *value = attribute == ATTR_FIRST_VISIBLE_ROW ? first : last;
        break;
    default:
        return false;
    }
    *result = 0;
    return true;
}

} // namespace rt

Point MakePoint(int x, int y)
{
    Point p;
    p.x = x;
    p.y = y;
    return p;
}

int InsertTableRows(int panel, int control, int index, int count)
{
    auto [view, model, error] = lookupTable(panel, control);
    if (error)
        return error;
    const int rows = model->rowCount();
    if (index == -1)
        index = rows + 1;
    if (index < 1 || index > rows + 1 || count < 0)
        return RT_ERR_BAD_ARGUMENT;
    if (model->hasSource()) {
        // The program's rows are not copied in: the table starts empty.
        model->dropSource();
        index = 1;
    }
    if (count > 0) {
        rt::ProgrammaticChange programmatic;
        model->insertRowsAt(index - 1, count);
    }
    return 0;
}

int DeleteTableRows(int panel, int control, int index, int count)
{
    auto [view, model, error] = lookupTable(panel, control);
    if (error)
        return error;
    if (model->hasSource()) {
        // The program's rows go all together or not at all.
        const int rows = model->rowCount();
        if (index != 1 || (count != -1 && count != rows))
            return RT_ERR_BAD_ARGUMENT;
        rt::ProgrammaticChange programmatic;
        model->dropSource();
        return 0;
    }
    const int rows = model->rowCount();
    if (count == -1) {
        // "Everything from index on" of an empty tail is nothing to delete.
        if (index < 1 || index > rows + 1)
            return RT_ERR_BAD_ARGUMENT;
        count = rows - index + 1;
    } else if (index < 1 || count < 0 || index - 1 + count > rows) {
        return RT_ERR_BAD_ARGUMENT;
    }
    if (count > 0) {
        rt::ProgrammaticChange programmatic;
        model->removeRowsAt(index - 1, count);
    }
    return 0;
}

int GetNumTableRows(int panel, int control, int *rows)
{
    auto [view, model, error] = lookupTable(panel, control);
    if (error)
        return error;
    if (!rows)
        return RT_ERR_BAD_ARGUMENT;
    *rows = model->rowCount();
    return 0;
}

int SetTableCellVal(int panel, int control, Point cell, const char *text)
{
    auto [view, model, error] = lookupTable(panel, control);
    if (error)
        return error;
    if (model->hasSource())
        return RT_ERR_BAD_ARGUMENT; // the program keeps those rows itself
    if (int err = checkCell(model, cell))
        return err;
    model->setCell(cell.y - 1, cell.x - 1, rt::fromLatin1(text ? text : ""));
    return 0;
}

int GetTableCellVal(int panel, int control, Point cell, char *text, int size)
{
    auto [view, model, error] = lookupTable(panel, control);
    if (error)
        return error;
    if (!text || size < 1)
        return RT_ERR_BAD_ARGUMENT;
    if (int err = checkCell(model, cell)) {
        text[0] = '\0';
        return err;
    }
    rt::copyLatin1(model->cell(cell.y - 1, cell.x - 1), text, size);
    return 0;
}

int SetTableRowLabel(int panel, int control, int row, const char *label)
{
    auto [view, model, error] = lookupTable(panel, control);
    if (error)
        return error;
    if (model->hasSource())
        return RT_ERR_BAD_ARGUMENT; // the program keeps those rows itself
    if (int err = checkRow(model, row))
        return err;
    model->setRowLabel(row - 1, rt::fromLatin1(label ? label : ""));
    return 0;
}

int GetTableRowLabel(int panel, int control, int row, char *label, int size)
{
    auto [view, model, error] = lookupTable(panel, control);
    if (error)
        return error;
    if (!label || size < 1)
        return RT_ERR_BAD_ARGUMENT;
    if (int err = checkRow(model, row)) {
        label[0] = '\0';
        return err;
    }
    rt::copyLatin1(model->rowLabel(row - 1), label, size);
    return 0;
}

int SetTableColumnAttribute(int panel, int control, int column, int attribute, ...)
{
    auto [view, model, error] = lookupTableColumn(panel, control, column);
    if (error)
        return error;
    va_list args;
    va_start(args, attribute);
    int result = 0;
    if (attribute == ATTR_VISIBLE) {
        view->setColumnHidden(column - 1, va_arg(args, int) == 0);
    } else if (attribute == ATTR_LABEL_TEXT) {
        const char *text = va_arg(args, const char *);
        model->setColumnLabel(column - 1, rt::fromLatin1(text ? text : ""));
    } else {
        result = RT_ERR_BAD_ATTRIBUTE;
    }
    va_end(args);
    return result;
}

int GetTableColumnAttribute(int panel, int control, int column, int attribute, ...)
{
    auto [view, model, error] = lookupTableColumn(panel, control, column);
    if (error)
        return error;
    va_list args;
    va_start(args, attribute);
    int result = 0;
    if (attribute == ATTR_VISIBLE) {
        int *value = va_arg(args, int *);
        if (value)
            *value = view->isColumnHidden(column - 1) ? 0 : 1;
        else
            result = RT_ERR_BAD_ARGUMENT;
    } else if (attribute == ATTR_LABEL_TEXT) {
        char *text = va_arg(args, char *);
        const int size = va_arg(args, int);
        if (text && size >= 1)
            rt::copyLatin1(model->columnLabel(column - 1), text, size);
        else
            result = RT_ERR_BAD_ARGUMENT;
    } else {
        result = RT_ERR_BAD_ATTRIBUTE;
    }
    va_end(args);
    return result;
}

int RT_SetTableCellSource(int panel, int control, int rows, RT_TableCellSource source,
                          void *data)
{
    auto [view, model, error] = lookupTable(panel, control);
    if (error)
        return error;
    if (!source || rows < 0)
        return RT_ERR_BAD_ARGUMENT;
    rt::ProgrammaticChange programmatic;
    model->setSource(source, data, rows);
    return 0;
}

int RT_ShiftTableRows(int panel, int control)
{
    auto [view, model, error] = lookupTable(panel, control);
    if (error)
        return error;
    if (model->hasSource() || model->rowCount() == 0)
        return RT_ERR_BAD_ARGUMENT;
    rt::ProgrammaticChange programmatic;
    model->shiftRows();
    return 0;
}

int RT_FitTableColumns(int panel, int control, int fit)
{
    auto [view, model, error] = lookupTable(panel, control);
    if (error)
        return error;
    if (fit)
        settleLayout(view, model);
    // The header's label and the rows in view: what the operator sees,
    // at the cost of a screenful however many rows there are.
    QHeaderView *header = view->horizontalHeader();
    auto *itemView = static_cast<QAbstractItemView *>(view);
    for (int column = 0; column < model->columnCount(); ++column) {
        if (!fit) {
            header->resizeSection(column, header->defaultSectionSize());
            continue;
        }
        if (view->isColumnHidden(column))
            continue;
        header->resizeSection(column, qMax(header->sectionSizeHint(column),
                                           itemView->sizeHintForColumn(column)));
    }
    return 0;
}

int RT_TestScrollTable(int panel, int control, int firstRow)
{
    auto [view, model, error] = lookupTable(panel, control);
    if (error)
        return error;
    if (!view->isEnabled() || view->isHidden())
        return RT_ERR_GENERAL; // an operator cannot scroll it
    if (checkRow(model, firstRow) < 0)
        return RT_ERR_BAD_ARGUMENT;
    model->pendingTopRow = -1;
    settleLayout(view, model);
    // Moving the scroll bar is what the operator's wheel or drag does; in
    // per-row scrolling its value is the top row.
    view->verticalScrollBar()->setValue(firstRow - 1);
    return 0;
}
