/*
 * rt_dialogs.cpp - a dialog panel as the window manager meets it: a
 * transient child of the main window, centred on it when it opens, and of
 * a fixed size, so that no manager offers to maximize it.
 *
 * A dialog that is a window of its own makes a window manager place it
 * where it likes and lets it fall behind the main window. As the main
 * window's child it stays in front of it, and closing it hands the
 * activation back to the main window. Its size is the one its resource
 * gives, grown to what its contents need when a longer text is set.
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_ui.h"

#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

namespace {

/* The main window: the first loaded panel that is one. */
QWidget *mainWindow(const QWidget *except)
{
    for (rt::Resource *r : rt::loadedResources())
        if (r->top && r->top != except && qobject_cast<QMainWindow *>(r->top.data()))
            return r->top;
    return nullptr;
}

class DialogFit : public QObject {
public:
    explicit DialogFit(QWidget *dialog) : QObject(dialog), m_designed(dialog->size())
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::Show:
            fit(dialog);
            centre(dialog);
            break;
        case QEvent::LayoutRequest:
            fit(dialog);
            break;
        default:
            break;
        }
        return false;
    }

private:
    /* The designed size, or what the contents need where that is more. */
    void fit(QWidget *dialog) const
    {
        QLayout *layout = dialog->layout();
        if (!layout) {
            dialog->setFixedSize(dialog->size());
            return;
        }
        const int width = qMax(m_designed.width(), layout->totalMinimumSize().width());
        const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                       : layout->totalSizeHint().height();
        const QSize size(width, qMax(m_designed.height(), needed));
        if (dialog->minimumSize() == size && dialog->maximumSize() == size)
            return;
        // A dialog that grows for a longer text keeps its centre.
        const QSize growth = size - dialog->size();
        dialog->setFixedSize(size);
        if (dialog->isVisible())
            dialog->move(dialog->pos() - QPoint(growth.width() / 2, growth.height() / 2));
    }

    static void centre(QWidget *dialog)
    {
        QWidget *parent = dialog->parentWidget();
        if (!parent || !parent->isVisible())
            return;
        const QRect over = parent->window()->frameGeometry();
        QRect place(QPoint(0, 0), dialog->size());
        place.moveCenter(over.center());
        if (QScreen *screen = parent->screen()) {
            const QRect room = screen->availableGeometry();
            place.moveLeft(qBound(room.left(), place.left(), qMax(room.left(), room.right() - place.width())));
            place.moveTop(qBound(room.top(), place.top(), qMax(room.top(), room.bottom() - place.height())));
        }
        dialog->move(place.topLeft());
    }

    QSize m_designed;
};

} // namespace

namespace rt {

void settleDialog(QWidget *dialog)
{
    if (!dialog->isWindow() || dialog->windowType() != Qt::Dialog)
        return;
    if (!dialog->parentWidget())
        if (QWidget *main = mainWindow(dialog))
            dialog->setParent(main, dialog->windowFlags());
    new DialogFit(dialog);
    watchDialogFocus(dialog);
}

} // namespace rt
