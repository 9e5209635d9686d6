#pragma once

class QApplication;

namespace testing_support {
// The process's QApplication, made on first use (tests run with
// QT_QPA_PLATFORM=offscreen, set by ctest).
QApplication& App();
// Runs the event loop for `ms` milliseconds.
void Pump(int ms);
} // namespace testing_support
