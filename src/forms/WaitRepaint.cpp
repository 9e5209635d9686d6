#include "forms/WaitRepaint.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QRegion>
#include <QWidget>
#include <QWindow>

namespace forms {

bool RepaintWindows() {
    bool painted = false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // A window the window system has not shown yet has no buffer to hand
        // over (on Wayland, flushing one then crashes inside Qt).
        if (!window->isVisible() || window->isMinimized() || window->windowHandle() == nullptr ||
            !window->windowHandle()->isExposed()) {
            continue;
        }
        // What was asked to be painted before the wait is painted now, as
        // the event loop would: the request paints only what is dirty.
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(window, &request);
        // Then the whole window is handed to the window system again, as an
        // expose would have it: what another window uncovered meanwhile shows
        // the window's own pixels, with no widget painted for it.
        if (QBackingStore* store = window->backingStore()) {
            store->flush(QRegion(window->rect()), window->windowHandle());
            painted = true;
        }
    }
    return painted;
}

} // namespace forms
