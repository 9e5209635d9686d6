#pragma once

// Small helpers the benchmarks share.

#include <QEventLoop>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench {

// Runs the event loop until `done` holds, checked every `everyMs`, or until
// `ms` pass. The loop sleeps between events, so the benchmark itself costs
// the UI thread nothing: a polling loop would be measured instead of the
// player.
template <typename Done> bool Loop(Done done, int ms, int everyMs) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start(everyMs);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Shows `window` as the player's own windows are: borderless and black, at
// the top left, `size` big; returns once the window system has shown it.
inline void ShowBlackWindow(QWidget& window, QSize size) {
    window.setWindowFlag(Qt::FramelessWindowHint);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setGeometry(QRect(QPoint(0, 0), size));
    window.show();
    Loop([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 5000, 5);
}

inline double Median(std::vector<double> v, double ifEmpty = NAN) {
    if (v.empty()) {
        return ifEmpty;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace bench
