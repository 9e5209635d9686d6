#pragma once

#include "forms/Component.h"

#include <QString>
#include <functional>

namespace forms {

// The one place every event handler is called from. A failure that leaves
// the handler (an Exception, or any other C++ exception) is caught here and
// shown by the failure display; the rest of the handler does not run and
// the event loop goes on. No exception ever crosses the Qt event loop.
void Dispatch(const std::function<void()>& handler) noexcept;

// Raises a notification: calls the handler, when one is assigned, with the
// sender through Dispatch.
void Notify(const TNotifyEvent& handler, TObject* sender) noexcept;

// The text the failure display shows for a failure's message: a "." is
// appended when the message is not empty and its last character sorts
// after "." by character code.
QString FailureText(const QString& message);

} // namespace forms
