/*
 * Holds off the session's screen saver through one D-Bus inhibit, identified by the cookie its
 * reply carries. The call does not block, so wanted_ records what the caller wants now, while
 * pending_ and haveCookie_ record how far the service has got. Inhibit and UnInhibit change the
 * wish and send only what the state calls for; the reply handler then reconciles the two.
 */
#include "desktop/ScreenSaverBackends.h"
#include "desktop/SessionBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

namespace forms {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

} // namespace

std::unique_ptr<SessionScreenSaver> SessionScreenSaver::Open() {
    const QString address = SessionBusAddress();
    if (address.isEmpty()) {
        return nullptr;
    }
    QDBusConnection bus =
        QDBusConnection::connectToBus(address, QStringLiteral("videoplayer-screensaver"));
    if (!bus.isConnected()) {
        // Qt keeps connections by name, so the failed one is removed; otherwise a later Open would
        // be handed it again.
        QDBusConnection::disconnectFromBus(bus.name());
        return nullptr;
    }
    return std::make_unique<SessionScreenSaver>(bus);
}

bool SessionScreenSaver::ServiceRunning() {
    QDBusConnectionInterface* names = bus_.interface();
    return names && names->isServiceRegistered(kService).value();
}

SessionScreenSaver::~SessionScreenSaver() {
    // Should the message not leave before the program ends, the service
    // drops the inhibit of a client that left the bus.
    UnInhibit();
}

void SessionScreenSaver::Send(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, method);
    call.setArguments(arguments);
    // No screen saver is started for us: one runs, or the call fails.
    call.setAutoStartService(false);
    // Nobody waits for this reply, and returning here keeps pending_ for Inhibit calls alone.
    if (method == QLatin1String("UnInhibit")) {
        bus_.send(call);
        return;
    }
    pending_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), &replies_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &replies_,
                     [this](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         pending_ = false;
                         const QDBusPendingReply<uint> reply = *w;
                         if (reply.isError()) {
                             return; // no service, or it refused: nothing to undo
                         }
                         cookie_ = reply.value();
                         haveCookie_ = true;
                         if (!wanted_) {
                             UnInhibit();
                         }
                     });
}

void SessionScreenSaver::Inhibit() {
    wanted_ = true;
    // Inhibit, UnInhibit, Inhibit before the first reply sends a single call: the reply finds
    // wanted_ true again and its cookie is kept.
    if (!haveCookie_ && !pending_) {
        Send(QStringLiteral("Inhibit"),
             {QGuiApplication::applicationDisplayName(), QStringLiteral("Playing a video")});
    }
}

void SessionScreenSaver::UnInhibit() {
    wanted_ = false;
    if (haveCookie_) {
        // Cleared before sending, so a second UnInhibit, such as the destructor's, does not give
        // the same cookie back twice.
        haveCookie_ = false;
        Send(QStringLiteral("UnInhibit"), {cookie_});
    }
}

} // namespace forms
