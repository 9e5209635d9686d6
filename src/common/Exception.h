#pragma once

#include <QString>
#include <stdexcept>

// The failure that leaves an event handler: it carries the text the user is
// shown. Every layer raises its own subclass; the form layer's dispatch point
// catches this base and hands the message to the failure display.
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

private:
    QString message_;
};
