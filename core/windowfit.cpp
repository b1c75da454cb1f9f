#include "windowfit.h"

#include "settingsio.h"

#include <QEvent>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QWidget>
#include <algorithm>

namespace core {

namespace {

// Keeps the size of the window it watches whenever the window is hidden
// (closed, or finished as a dialog).
class SizeKeeper : public QObject {
public:
    explicit SizeKeeper(QWidget *window) : QObject(window), m_window(window) { window->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Hide && m_window->isWindow())
            keepWindowSize(m_window);
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_window;
};

const char *const kSizedProperty = "taxdeskWindowSized";

} // namespace

QSize sizeShowingGrid(const QWidget *window, const QTableView *grid, int leastRows)
{
    const QHeaderView *columns = grid->horizontalHeader();
    const int lastShown = [&] {
        for (int c = columns->count() - 1; c >= 0; --c)
            if (!grid->isColumnHidden(c))
                return c;
        return -1;
    }();
    int width = 0;
    for (int c = 0; c < columns->count(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        // A column sized by its contents, or stretched to the end, needs what its contents and caption need.
        if (columns->sectionResizeMode(c) == QHeaderView::ResizeToContents
            || columns->sectionResizeMode(c) == QHeaderView::Stretch
            || (c == lastShown && columns->stretchLastSection()))
            width += std::max(static_cast<const QAbstractItemView *>(grid)->sizeHintForColumn(c), columns->sectionSizeHint(c));
        else
            width += columns->sectionSize(c);
    }
    const QHeaderView *rows = grid->verticalHeader();
    if (!rows->isHidden())
        width += rows->sizeHint().width();
    width += 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();

    int height = columns->isHidden() ? 0 : std::max(columns->sizeHint().height(), columns->minimumHeight());
    int shown = 0;
    for (int r = 0; grid->model() && r < grid->model()->rowCount(); ++r) {
        if (grid->isRowHidden(r))
            continue;
        height += grid->rowHeight(r);
        ++shown;
    }
    if (shown < leastRows)
        height += (leastRows - shown) * rows->defaultSectionSize();
    height += 2 * grid->frameWidth();

    // Across: what the window puts beside the grid as it is laid out now
    // (its margins), and the grid's columns. Down: the window's own hint with
    // the grid's rows for the grid's hint (the window's height as it stands
    // would count a stretched neighbour again at every growth). Never less
    // than the window's own hint.
    if (QLayout *layout = window->layout())
        layout->activate();
    const QSize own = window->sizeHint();
    return QSize(std::max(own.width(), window->width() - grid->width() + width),
                 std::max(own.height(), own.height() - grid->sizeHint().height() + height));
}

void sizeWindowOnFirstShow(QWidget *window, const std::function<QSize()> &fitting)
{
    if (!window->isWindow() || window->property(kSizedProperty).toBool())
        return;
    window->setProperty(kSizedProperty, true);
    const QSize fit = fitting();
    restoreWindowSize(window, fit);
    growToShow(window, fit);
    new SizeKeeper(window);
}

void growToShow(QWidget *window, const QSize &wanted)
{
    if (!window->isWindow() || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QSize grown = window->size().expandedTo(withinScreen(window, wanted));
    if (grown == window->size())
        return;
    window->resize(grown);
    if (const QScreen *screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        if (!area.contains(QRect(window->pos(), window->size())))
            window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
}

} // namespace core
