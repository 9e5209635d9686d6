/*
 * Keeps the engine's sound on the output the operator chose, and lists the outputs there are.
 * Before an open, beforeOpen() asks the running engine for its devices and switches to the wanted
 * one, or to "auto" while that one is absent. current_ remembers the last choice, so the engine
 * and the log hear of changes only. MpvAudioDeviceNames() needs no running engine: it starts a
 * core of its own, reads the same property and ends the core again.
 */
#include "media/mpv/MpvAudioDevice.h"

#include "common/EventLog.h"
#include "media/mpv/MpvClient.h"
#include "media/mpv/MpvEngineOptions.h"

#include <mpv/client.h>

#include <QVariantMap>

namespace media {

QStringList MpvAudioDevice::Names(const QVariant& list) {
    QStringList names;
    for (const QVariant& entry : list.toList()) {
        names << entry.toMap().value(QStringLiteral("name")).toString();
    }
    return names;
}

QString MpvAudioDevice::Choose(const QString& wanted, const QStringList& names) {
    return names.contains(wanted) ? wanted : QStringLiteral("auto");
}

void MpvAudioDevice::beforeOpen(MpvClient& client) {
    // With no wanted output the engine's setting is left alone. The time limit counts only once a
    // choice was applied; until then each open looks again.
    if (wanted_.isEmpty() || (applied_ && !nextLook_.hasExpired())) {
        return;
    }
    nextLook_.setRemainingTime(kLookEveryMs);
    const auto reply =
        client.waitReply(client.getProperty("audio-device-list"), QDeadlineTimer(1000));
    // No answer within a second, or an error, keeps the current output, so a slow engine delays
    // the open by a bounded time.
    if (!reply || reply->error < 0) {
        return;
    }
    const QString choice = Choose(wanted_, Names(reply->value));
    if (applied_ && choice == current_) {
        return;
    }
    // Logs the change, not the state: when the wanted output vanishes, the choice becomes "auto"
    // and is logged once; later looks return above until it is listed again, which takes the other
    // branch.
    if (choice != wanted_ && current_ != choice) {
        event_log::Log(QStringLiteral("the sound output %1 is not there; sound goes to the default "
                                      "output until it comes back")
                           .arg(wanted_));
    } else if (choice == wanted_ && current_ == QLatin1String("auto")) {
        event_log::Log(
            QStringLiteral("the sound output %1 is back; sound goes to it").arg(wanted_));
    }
    client.discard(client.setString("audio-device", choice.toUtf8().constData()));
    current_ = choice;
    applied_ = true;
}

QStringList MpvAudioDeviceNames() {
    mpv_handle* core = mpv_create();
    if (core == nullptr) {
        return {};
    }
    // The options go in between mpv_create and mpv_initialize, so that they already hold when the
    // core starts up.
    for (const auto& [name, value] : MpvEngineOptions({})) {
        mpv_set_option_string(core, name.c_str(), value.c_str());
    }
    QStringList lines;
    mpv_node list{};
    if (mpv_initialize(core) >= 0 &&
        mpv_get_property(core, "audio-device-list", MPV_FORMAT_NODE, &list) >= 0) {
        if (list.format == MPV_FORMAT_NODE_ARRAY) {
            for (int i = 0; i < list.u.list->num; ++i) {
                const mpv_node& entry = list.u.list->values[i];
                // The format says which member of the node's union is valid, so it is checked
                // before u.list or u.string is read.
                if (entry.format != MPV_FORMAT_NODE_MAP) {
                    continue;
                }
                QString name;
                QString description;
                for (int k = 0; k < entry.u.list->num; ++k) {
                    const mpv_node& v = entry.u.list->values[k];
                    if (v.format != MPV_FORMAT_STRING) {
                        continue;
                    }
                    const QString text = QString::fromUtf8(v.u.string);
                    if (qstrcmp(entry.u.list->keys[k], "name") == 0) {
                        name = text;
                    } else if (qstrcmp(entry.u.list->keys[k], "description") == 0) {
                        description = text;
                    }
                }
                // The two-argument arg() fills both places in one pass, so a percent sign in a
                // device's name is not taken for a placeholder.
                lines << (description.isEmpty() ? name
                                                : QStringLiteral("%1 (%2)").arg(name, description));
            }
        }
        // The lines hold copies of the text, so the node can be freed before they are returned.
        mpv_free_node_contents(&list);
    }
    // Also reached when mpv_initialize failed, since the handle from mpv_create has to be
    // destroyed either way.
    mpv_terminate_destroy(core);
    return lines;
}

} // namespace media
