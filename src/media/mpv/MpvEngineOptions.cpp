#include "media/mpv/MpvEngineOptions.h"

#include "common/EventLog.h"
#include "media/mpv/MpvAlsaErrors.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace media {

namespace {
QMutex g_audioMutex;
QString g_audioOutput;
bool g_silenceLogged = false;

// Where PipeWire's client looks for its server: $PIPEWIRE_REMOTE (a path, or
// a name in the runtime folder), else "pipewire-0", in $PIPEWIRE_RUNTIME_DIR
// or else $XDG_RUNTIME_DIR; newer libraries also try the system-wide
// server's folder.
bool PipeWireListens(const Environment& environment, const SocketExists& exists) {
    QString remote = environment("PIPEWIRE_REMOTE");
    if (remote.isEmpty()) {
        remote = QStringLiteral("pipewire-0");
    }
    if (remote.startsWith(QLatin1Char('/'))) {
        return exists(remote);
    }
    QString folder = environment("PIPEWIRE_RUNTIME_DIR");
    if (folder.isEmpty()) {
        folder = environment("XDG_RUNTIME_DIR");
    }
    return (!folder.isEmpty() && exists(folder + QLatin1Char('/') + remote)) ||
           exists(QStringLiteral("/run/pipewire/") + remote);
}

// Where PulseAudio's client looks (PipeWire's stand-in listens there too):
// $PULSE_SERVER, else "native" in $PULSE_RUNTIME_PATH or in
// $XDG_RUNTIME_DIR/pulse, else the system-wide daemon's.
bool PulseListens(const Environment& environment, const SocketExists& exists) {
    if (!environment("PULSE_SERVER").isEmpty()) {
        return true;
    }
    const QString own = environment("PULSE_RUNTIME_PATH");
    const QString runtime = environment("XDG_RUNTIME_DIR");
    return (!own.isEmpty() && exists(own + QStringLiteral("/native"))) ||
           (!runtime.isEmpty() && exists(runtime + QStringLiteral("/pulse/native"))) ||
           exists(QStringLiteral("/run/pulse/native"));
}
} // namespace

QString AudioOutputsFor(const Environment& environment, const SocketExists& exists) {
    // Only outputs that start no other program: SDL's starts D-Bus
    // (dbus-launch --autolaunch, when no session bus is known, a child that
    // can outlive the player and hold its display) and JACK's can start a
    // sound server; the ones here only talk to a server that runs already,
    // or to the device.
    QStringList outputs;
    if (PipeWireListens(environment, exists)) {
        outputs << QStringLiteral("pipewire");
    }
    if (PulseListens(environment, exists)) {
        outputs << QStringLiteral("pulse");
    }
    outputs << QStringLiteral("alsa") << QStringLiteral("null");
    return outputs.join(QLatin1Char(','));
}

void RememberAudioOutput(const QString& name) {
    // What alsa-lib said belongs to this output's choice, whichever it was.
    const QString alsa = TakeAlsaErrors();
    const QMutexLocker lock(&g_audioMutex);
    g_audioOutput = name;
    if (name == QLatin1String("null") && !alsa.isEmpty() && !g_silenceLogged) {
        g_silenceLogged = true;
        event_log::Log(event_log::Priority::Warning,
                       QStringLiteral("no sound output works, videos play without sound (ALSA: %1)")
                           .arg(alsa));
    }
}

QString RememberedAudioOutput() {
    const QMutexLocker lock(&g_audioMutex);
    return g_audioOutput;
}

EngineOptions MpvEngineOptions(const QString& audioOutput, const EngineOptions& overrides) {
    EngineOptions o = {
        // Nothing of the user's: no config files, scripts, profiles, key
        // bindings, saved positions, or files found beside the one opened.
        {"config", "no"},
        {"load-scripts", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"osc", "no"},
        {"load-auto-profiles", "no"},
        {"input-default-bindings", "no"},
        {"input-builtin-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"input-terminal", "no"},
        {"terminal", "no"},
        {"resume-playback", "no"},
        {"save-position-on-quit", "no"},
        {"autoload-files", "no"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        {"cover-art-auto", "no"},
        {"audio-display", "no"},
        {"sid", "no"},
        {"osd-level", "0"},
        {"osd-bar", "no"},
        // Nothing from the network, nothing a file merely points to, and no
        // other program started (no hook that runs one; audio outputs below).
        {"ytdl", "no"},
        {"access-references", "no"},
        {"ordered-chapters", "no"},
        {"load-unsafe-playlists", "no"},
        // Playback as the device needs it: a loaded file waits paused, stays
        // loaded at its end, and seeks go to the exact frame.
        {"idle", "yes"},
        {"keep-open", "yes"},
        {"keep-open-pause", "yes"},
        {"pause", "yes"},
        {"hr-seek", "yes"},
        {"hwdec", "no"},
        {"vo", "libmpv"},
        // Frames are handed over at their display time, since the renderer
        // never blocks waiting for it.
        {"video-timing-offset", "0"},
        {"audio-fallback-to-null", "yes"},
        // The picture in software at the least cost that keeps it clean:
        // swscale's fast path with a bilinear filter (zimg's accurate one
        // costs a quarter of the CPU at 1080p, for a difference nobody sees
        // at 1:1; the "fast-bilinear" and "point" filters leave false rings),
        // a sharp filter only while the picture is drawn larger than its
        // source (MpvSwRenderer switches them).
        {"sws-allow-zimg", "no"},
        {"sws-fast", "yes"},
        {"sws-scaler", kDownscaler},
        // Four decoding threads play 1080p H.264 in real time with room to
        // spare; the engine's default (one per core) costs more CPU in
        // handing frames between threads, a frame pool per thread (a third
        // of the memory), and a first frame that waits for every thread.
        {"vd-lavc-threads", std::to_string(kDecoderThreads)},
    };
    CatchAlsaErrors();
    QString ao = audioOutput;
    if (ao.isEmpty()) {
        const QString found = RememberedAudioOutput();
        ao = found.isEmpty()
                 ? AudioOutputsFor([](const char* name) { return qEnvironmentVariable(name); },
                                   [](const QString& path) { return QFileInfo::exists(path); })
                 : found + QStringLiteral(",null");
    }
    o.emplace_back("ao", ao.toStdString());
    o.insert(o.end(), overrides.begin(), overrides.end());
    return o;
}

} // namespace media
