/*
 * Gives tests a live QApplication and lets its queued events run for a set time.
 */
#include "support/TestApp.h"

#include <QApplication>
#include <QElapsedTimer>

namespace testing_support {

QApplication& App() {
    // QApplication holds on to argc and argv, so both must be static to outlive it.
    static int argc = 1;
    static char name[] = "videoplayer";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qApp ? nullptr : new QApplication(argc, argv);
    return app ? *app : *static_cast<QApplication*>(QApplication::instance());
}

void Pump(int ms) {
    App();
    QElapsedTimer t;
    t.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (t.elapsed() < ms);
}

} // namespace testing_support
