#pragma once

#include "media/MediaDevice.h"
#include "media/PlaybackEngine.h"
#include "media/PlaybackState.h"
#include "media/VideoSurface.h"
#include "media/WaitPacer.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct mpv_event;

namespace media {

class MpvClient;
class StreamLength;
class MpvSwRenderer;

// How long an open may take before the device gives up on the file.
inline constexpr int kOpenTimeoutMs = 10000;
// How long stop, pause, seek and close wait for the engine.
inline constexpr int kCommandTimeoutMs = 3000;
// How long an engine that ran out of time with a file gets to let go of it
// before it counts as stuck and is replaced.
inline constexpr int kLetGoMs = 1000;

struct MpvDeviceOptions {
    // The engine's audio output ("pulse", "alsa", "null", ...); empty for its
    // default. Without a working output the device plays on in silence.
    QString audioOutput;
    // Engine options set after the device's own: for measurements, and the
    // process's bounds.
    std::vector<std::pair<std::string, std::string>> engineOverrides;
    int openTimeoutMs = kOpenTimeoutMs;
    // Off keeps every decoder's loop filter on, whatever the picture's size
    // (for measurements).
    bool skipLoopFilterWhenSmall = true;
    // Keeps the program's windows painted while a call waits (see
    // WaitPacer); none paints nothing.
    WaitPacer::Repaint repaint;
};

// The media device on libmpv: one engine core at a time (an open loads a
// file, a close unloads it), driven only by the media component, never by the
// user's mpv configuration, scripts or key bindings. The picture is drawn by a
// software renderer into a VideoSurface inside the window given to setWindow.
// The transport (mode, position, seek) is a PlaybackState over this device's
// PlaybackEngine side; the device itself keeps the engine's life
// (MpvDevice.cpp) and the open and close protocol (MpvDeviceOpen.cpp).
//
// A core can get stuck for good: a read from a mount that no longer answers
// cannot be cancelled, and the core then starts no other file. An open that
// runs out of time tells the core to stop and fails at once; a core that has
// not let go of the file kLetGoMs later, when the next open (or the device's
// end) comes, is left behind, as is one that a close cannot make let go
// within kCommandTimeoutMs, and a fresh core takes its place (the surface
// goes on with the new renderer). The old core is destroyed on a thread of
// its own, whenever its read comes back: destroying it waits for that read,
// and the UI thread never does.
//
// Threading: UI thread only, like every device. The engine runs on its own
// threads; they only ever post queued calls to the UI thread, and the device
// learns about the engine by draining its events there without blocking.
// Commands that wait (open, close, pause, stop) wait for their own replies
// and events, each with a bound, drawing video frames meanwhile and, in a
// long wait, calling the repaint hook; nothing else of the program runs
// meanwhile. A seek does not wait (see PlaybackState): the events that carry
// it on are handled wherever the device drains the engine.
//
// Positions are milliseconds from the start of the file.
class MpvDevice : public MediaDevice, private PlaybackEngine {
public:
    explicit MpvDevice(MpvDeviceOptions options = {});
    ~MpvDevice() override;
    MpvDevice(const MpvDevice&) = delete;
    MpvDevice& operator=(const MpvDevice&) = delete;

    bool open(const QString& path, QString& error) override;
    bool close() override;
    bool isOpen() const override { return state_.isOpen(); }
    bool hasVideo() const override { return state_.isOpen() && hasVideo_; }
    bool play() override;
    bool pause() override;
    bool resume() override;
    bool stop() override;
    bool seek(std::int32_t position) override;
    std::int32_t position() override;
    std::int32_t length() override;
    int mode() override;
    bool setWindow(QWidget* window) override;
    bool setRect(const QRect& rect) override;
    void expectPictureArea(QSize size) override { expectedArea_ = size; }

    void setOpenTimeoutMs(int ms) { options_.openTimeoutMs = ms; }

    // For measurements, diagnostics and tests.
    VideoSurface* surface();
    // Frames the engine dropped while playing the open file.
    std::int64_t droppedFrames();
    // Frames drawn into the surface over the device's life.
    std::int64_t framesRendered() const;
    // How many files the engine was asked to load over the device's life.
    int loads() const { return loads_; }
    // How many engine cores the device started over its life (one, unless a
    // stuck core had to be replaced).
    int engines() const { return engines_; }
    // Whether the open file's decoder runs without its loop filter, and how
    // many times a decoder was started again to put it back on.
    bool skipsLoopFilter() const { return skipsLoopFilter_; }
    int decoderRestarts() const { return decoderRestarts_; }
    // Cores left behind, of every device, that are not destroyed yet.
    static int EnginesStopping();
    // Times a long wait repainted the windows.
    int waitPaints() const { return pacer_.paints(); }
    // True while a seek is on its way: the engine has not confirmed that it
    // stands exactly at the last target yet.
    bool seeking();
    // An engine property read now (bounded wait); invalid when unavailable.
    QVariant engineProperty(const char* name);

private:
    // What one open (or close) waits for: the engine's playlist entry for
    // the file, and what it reported about entries while we waited.
    struct Load {
        std::int64_t entry = 0;   // ours, once loadfile answered
        std::int64_t current = 0; // the entry the engine started last
        std::set<std::int64_t> loaded;
        std::map<std::int64_t, std::pair<int, int>> ended; // entry -> reason, error
    };
    // The file of an open that ran out of time, which the core was told to
    // stop and may not have let go of yet.
    struct Abandoned {
        bool active = false;
        std::uint64_t request = 0;    // the load's request, while its entry is unknown
        std::int64_t entry = 0;       // -1: the load was refused, nothing to let go
        std::set<std::int64_t> ended; // entries the core ended since
        QDeadlineTimer grace;
    };

    // The engine as the transport sees it, over the current core.
    std::uint64_t setPause(bool paused) override;
    std::uint64_t seekTo(std::int32_t ms, bool exact) override;
    std::uint64_t seekToShare(double share) override;
    std::uint64_t askPosition() override;
    std::uint64_t askEndReached() override;
    std::optional<Reply> takeReply(std::uint64_t id) override;
    void discard(std::uint64_t id) override;
    bool pauseAndWait(double& seconds) override;
    std::int64_t nowMs() override;

    enum class Decoded { Yes, Nothing, TimedOut };
    // Waits until the engine decoded a first picture or sound of the file
    // being opened, or read all of it without (Nothing).
    Decoded waitDecoded(const Load& load, bool video, QDeadlineTimer deadline);
    // Takes the measured length of the open file once it is there.
    void takeMeasuredLength();
    // Stops measuring: the file it measures is not the open one any more.
    void dropLengthScan();

    void startEngine();
    // Leaves the core behind, to be destroyed off the UI thread.
    void retireEngine();
    void replaceEngine();
    // What every wait does between the engine's events: draw the frames the
    // engine hands over, and keep the windows painted.
    void whileWaiting();
    void onEvent(const mpv_event& event);
    bool fail(QString& error, const QString& text);
    void abandonLoad();
    // An open ran out of time: the core is told to stop. `request` is the
    // load's request while its reply has not come.
    void giveUp(const Load& load, std::uint64_t request);
    // Waits what is left of the grace for the core to let go of an abandoned
    // file; replaces it (or only leaves it behind, when `restart` is off)
    // when it has not.
    void settleAbandoned(bool restart);
    // Unloads the file; a core that does not let go is replaced, or only left
    // behind when `restart` is off (the device is going).
    void closeFile(bool restart);
    void hideSurface();
    // The decoder's loop filter (H.264's, HEVC's, VP8's deblocking) smooths
    // block edges, which a picture drawn at half size or less loses in the
    // scaling anyway: there it is skipped, for a tenth of the decoding. The
    // choice is made as each file's decoder starts (the engine's
    // on_preloaded hook), by the size expected; a picture that is then drawn
    // larger has its decoder started again with the filter, at the frame
    // shown. A smaller one keeps the filter until the next file.
    void chooseLoopFilter();
    bool pictureSmall(bool small);

    MpvDeviceOptions options_;
    std::unique_ptr<MpvClient> client_;
    std::unique_ptr<MpvSwRenderer> renderer_;
    QPointer<VideoSurface> surface_;
    WaitPacer pacer_;
    PlaybackState state_;
    Load* load_ = nullptr;
    Abandoned abandoned_;
    int engines_ = 0;
    std::int64_t framesBefore_ = 0; // drawn by renderers left behind

    std::shared_ptr<StreamLength> lengthScan_; // the open file's, while measuring
    std::int64_t entryId_ = 0;                 // the engine's playlist entry of the open file
    bool hasVideo_ = false;
    int loads_ = 0;
    std::int64_t dropped_ = 0;
    QString audioOutput_; // the one the core found, once it is known
    bool audioOutputSet_ = false;
    QSize expectedArea_;
    bool skipsLoopFilter_ = false;
    int decoderRestarts_ = 0;
};

} // namespace media
