#pragma once

#include "media/MediaDevice.h"
#include "media/VideoSurface.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct mpv_event;

namespace media {

class MpvClient;
class MpvSwRenderer;

// How long an open may take before the device gives up on the file.
inline constexpr int kOpenTimeoutMs = 10000;
// How long stop, pause, seek and close wait for the engine.
inline constexpr int kCommandTimeoutMs = 3000;

struct MpvDeviceOptions {
    // The engine's audio output ("pulse", "alsa", "null", ...); empty for its
    // default. Without a working output the device plays on in silence.
    QString audioOutput;
    int openTimeoutMs = kOpenTimeoutMs;
};

// The media device on libmpv: one engine core for the device's lifetime (an
// open loads a file, a close unloads it), driven only by the media component,
// never by the user's mpv configuration, scripts or key bindings. The picture
// is drawn by a software renderer into a VideoSurface inside the window given
// to setWindow.
//
// Threading: UI thread only, like every device. The engine runs on its own
// threads; they only ever post queued calls to the UI thread, and the device
// learns about the engine by draining its events there without blocking.
// Commands that wait (open, close, pause, stop, seek) wait for their own
// replies and events, each with a bound, drawing video frames meanwhile.
//
// Positions are milliseconds from the start of the file. The device keeps
// its own mode: the engine only knows paused or not, while the component
// needs stopped, paused and playing apart.
class MpvDevice : public MediaDevice {
public:
    explicit MpvDevice(MpvDeviceOptions options = {});
    ~MpvDevice() override;
    MpvDevice(const MpvDevice&) = delete;
    MpvDevice& operator=(const MpvDevice&) = delete;

    bool open(const QString& path, QString& error) override;
    bool close() override;
    bool isOpen() const override { return open_; }
    bool hasVideo() const override { return open_ && hasVideo_; }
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

    void setOpenTimeoutMs(int ms) { options_.openTimeoutMs = ms; }

    // For measurements, diagnostics and tests.
    VideoSurface* surface();
    // Frames the engine dropped while playing the open file.
    std::int64_t droppedFrames();
    // Frames drawn into the surface over the device's life.
    std::int64_t framesRendered() const;
    // How many files the engine was asked to load over the device's life.
    int loads() const { return loads_; }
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

    static std::vector<std::pair<std::string, std::string>>
    EngineOptions(const MpvDeviceOptions& options);

    void onEvent(const mpv_event& event);
    bool fail(QString& error, const QString& text);
    void abandonLoad();
    // Pauses the engine and holds the position it paused at.
    bool pauseEngine();
    // The engine's position now (a bounded request); NaN when unknown.
    double enginePosition(QDeadlineTimer deadline);
    std::int32_t toMs(double seconds) const;
    void hideSurface();

    MpvDeviceOptions options_;
    std::unique_ptr<MpvClient> client_;
    std::unique_ptr<MpvSwRenderer> renderer_;
    QPointer<VideoSurface> surface_;
    Load* load_ = nullptr;

    bool open_ = false;
    bool loaded_ = false; // the engine still has our file
    std::int64_t entryId_ = 0;
    int mode_ = NotReady;
    bool hasVideo_ = false;
    std::int32_t length_ = 0;
    int loads_ = 0;

    // What the engine last told us.
    double timePos_ = 0;
    bool timePosKnown_ = false;
    bool eof_ = false;
    std::int64_t dropped_ = 0;
    std::int64_t restarts_ = 0;
    std::int64_t seeks_ = 0;
    std::int64_t restartsAtSeek_ = 0; // restarts_ at the last seek event

    // At the end of the medium the position reads the length.
    bool atEnd_ = false;
    // The position reads `hold_` while the device does not play and, once it
    // plays again, until the engine's position moves away from `holdEngine_`:
    // so a seek reads exactly its target, and a pause exactly where it paused.
    std::int32_t hold_ = 0;
    double holdEngine_ = 0;
    bool holding_ = false;
};

} // namespace media
