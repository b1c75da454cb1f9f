#pragma once
// Windows that open showing what they hold: a form shown as a window of its
// own (not a page hosted in another form) opens at the size the user last
// left it at, or else at a size that shows its grid's columns side by side
// and its commands, within the screen (restoreWindowSize, keepWindowSize).

#include "corekit_export.h"

#include <QSize>
#include <functional>

class QTableView;
class QWidget;

namespace core {

// The size that shows `grid` whole inside `window`: the window's own size
// hint, with the grid's share taken by what the grid needs for its visible
// columns side by side (no horizontal scroll bar, room for a vertical one)
// and for its rows, at least `leastRows` of them. Not yet shrunk to the
// screen (restoreWindowSize does that).
COREKIT_EXPORT QSize sizeShowingGrid(const QWidget *window, const QTableView *grid, int leastRows = 0);

// For a form's show handler: the first time `window` shows as a window of
// its own it gets the size kept for it or `fitting()` (restoreWindowSize),
// never less than `fitting()` within the screen (a size kept in another of
// the form's modes, or before its columns grew, would hide some of them),
// and from then on the size it is left at is kept when it is hidden
// (keepWindowSize). A form hosted as a page is left to its host.
COREKIT_EXPORT void sizeWindowOnFirstShow(QWidget *window, const std::function<QSize()> &fitting);

// A window of its own that is not maximised grows to `wanted` (within the
// screen, and back onto it) when it is smaller, for content that grew
// after it was shown; it never shrinks. A hosted form is left alone.
COREKIT_EXPORT void growToShow(QWidget *window, const QSize &wanted);

} // namespace core
