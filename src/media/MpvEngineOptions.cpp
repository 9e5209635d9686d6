#include "media/MpvEngineOptions.h"

namespace media {

std::vector<std::pair<std::string, std::string>> MpvEngineOptions(const QString& audioOutput) {
    std::vector<std::pair<std::string, std::string>> o = {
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
        // Nothing from the network, nothing a file merely points to.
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
        {"sws-allow-zimg", "no"},
        {"sws-fast", "yes"},
        {"sws-scaler", "bilinear"},
    };
    if (!audioOutput.isEmpty()) {
        o.emplace_back("ao", audioOutput.toStdString());
    }
    return o;
}

} // namespace media
