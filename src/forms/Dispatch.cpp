#include "forms/Dispatch.h"

#include "common/Exception.h"
#include "forms/Application.h"

#include <QWidget>
#include <exception>

namespace forms {

QString FailureText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') {
        return message + u'.';
    }
    return message;
}

namespace {
void Report(const QString& message) {
    // A pressed control is released before the box takes over the mouse.
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    if (Application) {
        Application->ShowException(message);
    }
}
} // namespace

void Dispatch(const std::function<void()>& handler) noexcept {
    // The report runs its own event loop, so it is shown only after the
    // exception has been left behind.
    QString message;
    bool failed = true;
    try {
        handler();
        failed = false;
    } catch (const Exception& e) {
        message = e.Message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown failure");
    }
    if (failed) {
        try {
            Report(message);
        } catch (...) {
            // Nothing may cross the event loop, not even a failing report.
        }
    }
}

void Notify(const TNotifyEvent& handler, TObject* sender) noexcept {
    Dispatch([&handler, sender] {
        if (handler) {
            handler(sender);
        }
    });
}

} // namespace forms
