/*
 * rt_table_select.cpp - choosing and copying a table's rows: click,
 * Shift-click, Ctrl-click and Ctrl+A select rows; Ctrl+C and the context
 * menu's "Copy rows" put them on the clipboard as tab-separated text (the
 * shown columns' labels, then a line per row); a keyboard move of the
 * current row brings it into view. Each change of the selection sends
 * EVENT_VAL_CHANGED; and the clipboard calls of runtime.h.
 */
#include "runtime/runtime.h"
#include "runtime/rt_internal.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QObject>
#include <QStringList>
#include <QTableView>

#include <algorithm>

namespace {

const char kChooserName[] = "rtRowChooser";

/* The selected rows, from 0, in order. */
std::vector<int> selectedRows(const QTableView *view)
{
    std::vector<int> rows;
    for (const QModelIndex &index : view->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString rowsAsText(const QTableView *view)
{
    const QAbstractItemModel *model = view->model();
    std::vector<int> columns;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (!view->isColumnHidden(c))
            columns.push_back(c);
    }
    const auto line = [&](auto textOf) {
        QStringList cells;
        for (int c : columns)
            cells << textOf(c);
        return cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    };
    QString text = line([&](int c) { return model->headerData(c, Qt::Horizontal).toString(); });
    for (int row : selectedRows(view))
        text += line([&](int c) { return model->index(row, c).data().toString(); });
    return text;
}

/* Watches one table for the keys, the menu and the selection. */
class RowChooser : public QObject {
public:
    RowChooser(QTableView *view, int panel, int control)
        : QObject(view), m_view(view), m_panel(panel), m_control(control)
    {
        setObjectName(QLatin1String(kChooserName));
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setContextMenuPolicy(Qt::DefaultContextMenu);
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }

    /* The model is set after the view is made: the selection model with it. */
    void watchSelection()
    {
        QItemSelectionModel *selection = m_view->selectionModel();
        connect(selection, &QItemSelectionModel::selectionChanged, this, [this]() { tell(); });
        connect(selection, &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex &current) {
                    // The program keeps the view where it wants it; a row the
                    // operator moves to with the keys comes into view.
                    if (m_byKeyboard && current.isValid())
                        m_view->scrollTo(current);
                    tell();
                });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            m_byKeyboard = true;
            if (key->matches(QKeySequence::Copy)) {
                copyRows();
                return true;
            }
            return false;
        }
        case QEvent::MouseButtonPress:
            m_byKeyboard = false;
            return false;
        case QEvent::ContextMenu:
            if (watched != m_view->viewport())
                return false;
            showMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        default:
            return false;
        }
    }

private:
    void tell()
    {
        const QModelIndex current = m_view->selectionModel()->currentIndex();
        rt::dispatchControlEvent(m_panel, m_control, EVENT_VAL_CHANGED,
                                 current.isValid() ? current.row() + 1 : 0, m_byKeyboard ? 1 : 0);
    }

    void copyRows() { QApplication::clipboard()->setText(rowsAsText(m_view)); }

    void showMenu(const QPoint &at)
    {
        if (!m_menu) {
            m_menu = new QMenu(m_view);
            m_menu->setObjectName(QLatin1String("rtTableMenu"));
            m_copy = m_menu->addAction(QStringLiteral("Copy rows"), this, [this]() { copyRows(); });
            m_menu->addAction(QStringLiteral("Select all"), this, [this]() {
                m_byKeyboard = false;
                m_view->selectAll();
            });
        }
        m_copy->setEnabled(m_view->selectionModel()->hasSelection());
        m_menu->popup(at);
    }

    QTableView *m_view;
    int m_panel;
    int m_control;
    bool m_byKeyboard = false; // the last input to the table was a key
    QMenu *m_menu = nullptr;
    QAction *m_copy = nullptr;
};

} // namespace

namespace rt {

void tableChooseRows(QTableView *view, int panel, int control)
{
    auto *chooser = dynamic_cast<RowChooser *>(
        view->findChild<QObject *>(QLatin1String(kChooserName), Qt::FindDirectChildrenOnly));
    if (!chooser)
        chooser = new RowChooser(view, panel, control);
    chooser->watchSelection();
}

} // namespace rt

int RT_GetTableSelectedRows(int panel, int control, int *rows, int max)
{
    auto *view = qobject_cast<QTableView *>(rt::controlWidget(panel, control));
    if (!view)
        return rt::panelWidget(panel) ? RT_ERR_BAD_CONTROL : RT_ERR_BAD_PANEL;
    if (max < 0 || (max > 0 && !rows))
        return RT_ERR_BAD_ARGUMENT;
    const std::vector<int> selected = selectedRows(view);
    const int n = std::min(int(selected.size()), max);
    for (int i = 0; i < n; ++i)
        rows[i] = selected[size_t(i)] + 1;
    return int(selected.size());
}

int RT_GetTableSelectedSpan(int panel, int control, int *first, int *last)
{
    auto *view = qobject_cast<QTableView *>(rt::controlWidget(panel, control));
    if (!view)
        return rt::panelWidget(panel) ? RT_ERR_BAD_CONTROL : RT_ERR_BAD_PANEL;
    const std::vector<int> selected = selectedRows(view);
    if (first)
        *first = selected.empty() ? 0 : selected.front() + 1;
    if (last)
        *last = selected.empty() ? 0 : selected.back() + 1;
    return int(selected.size());
}

int RT_ClearTableSelection(int panel, int control)
{
    auto *view = qobject_cast<QTableView *>(rt::controlWidget(panel, control));
    if (!view)
        return rt::panelWidget(panel) ? RT_ERR_BAD_CONTROL : RT_ERR_BAD_PANEL;
    view->clearSelection();
    return 0;
}

int ClipboardPutText(const char *text)
{
    if (!text)
        return RT_ERR_BAD_ARGUMENT;
    QApplication::clipboard()->setText(rt::fromLatin1(text));
    return 0;
}

int ClipboardGetText(char *text, int size)
{
    if (!text || size < 1)
        return RT_ERR_BAD_ARGUMENT;
    rt::copyLatin1(QApplication::clipboard()->text(), text, size);
    return 0;
}
