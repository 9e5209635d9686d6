#pragma once

#include "media/MediaDevice.h"
#include "media/WaitPacer.h"
#include "media/mpv/MpvAudioDevice.h"
#include "media/mpv/MpvAudioMemory.h"
#include "media/mpv/MpvCoreRetire.h"
#include "media/mpv/MpvDeviceOptions.h"
#include "media/mpv/MpvLengthMeasure.h"
#include "media/mpv/MpvLoads.h"
#include "media/mpv/MpvLoopFilter.h"
#include "media/mpv/MpvRenderChoice.h"
#include "media/mpv/MpvTransport.h"
#include "media/picture/VideoPlace.h"
#include "media/picture/VideoRenderer.h"
#include "media/transport/PlaybackState.h"

#include <QString>

#include <cstdint>
#include <memory>

struct mpv_event;
struct mpv_event_property;

namespace media {

class MpvClient;

// The media device on libmpv: one engine core at a time (an open loads a
// file, a close unloads it), driven only by the media component, never by the
// user's mpv configuration, scripts or key bindings. The picture is drawn by a
// VideoRenderer into its VideoView inside the window given to setWindow. The
// transport (mode, position, seek) is a PlaybackState over MpvTransport; the
// device itself keeps the engine's life and its events (MpvDevice.cpp) and
// the open and close protocol (MpvDeviceOpen.cpp), and leaves its policies to
// MpvLoopFilter, MpvAudioMemory and MpvLengthMeasure. Measurements and tests
// look into it through MpvDeviceProbe.
//
// A core can get stuck for good: a read from a mount that no longer answers
// cannot be cancelled, and the core then starts no other file. An open that
// runs out of time tells the core to stop and fails at once; a core that has
// not let go of the file kLetGoMs later, when the next open (or the device's
// end) comes, is left behind, as is one that a close cannot make let go
// within kCommandTimeoutMs, and a fresh core takes its place (the view goes
// on with the new renderer). The old core, and the render context its
// renderer gave away, are destroyed on a thread of their own (RetireCore),
// whenever its read comes back: destroying them waits for that read, and the
// UI thread never does.
//
// Threading: UI thread only, like every device. The engine runs on its own
// threads; they only ever post queued calls to the UI thread, and the device
// learns about the engine by draining its events there without blocking.
// Commands that wait (open, close, pause, stop) wait for their own replies
// and events, each with a bound, drawing video frames meanwhile and, in a
// long wait, calling the repaint hook; nothing else of the program runs
// meanwhile. A seek does not wait (see PlaybackState): the events that carry
// it on are handled wherever the device drains the engine.
class MpvDevice : public MediaDevice {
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
    bool pause() override { return drained().pause(); }
    bool resume() override { return drained().resume(); }
    bool stop() override { return drained().stop(); }
    bool seek(std::int32_t position) override { return drained().seek(position); }
    std::int32_t position() override;
    std::int32_t length() override;
    int mode() override { return drained().mode(); }
    bool setWindow(QWidget* window) override;
    bool setRect(const QRect& rect) override { return place_.setRect(rect), true; }
    void expectPictureArea(QSize size) override { expectedArea_ = size; }

private:
    // What measurements and tests read of the device.
    friend class MpvDeviceProbe;

    PlaybackState& drained(); // the transport, the engine's events handled
    void startEngine();
    // Wires the new renderer to the device and hands it the view.
    void wireRenderer();
    // Leaves the core behind, to be destroyed off the UI thread.
    void retireEngine();
    void replaceEngine();
    // What every wait does between the engine's events: draw the frames the
    // engine hands over, and keep the windows painted.
    void whileWaiting();
    // One handler for each of the engine's events the device follows.
    void onEvent(const mpv_event& event);
    void onStartFile(const mpv_event& event);
    void onFileLoaded(const mpv_event& event);
    void onEndFile(const mpv_event& event);
    void onHook(const mpv_event& event);
    void onProperty(const mpv_event_property& property);
    bool fail(QString& error, const QString& text);
    void abandonLoad();
    // An open ran out of time: the core is told to stop (see MpvAbandoned).
    void giveUp(const MpvLoad& load, std::uint64_t request);
    // A core that has not let go of an abandoned file within its grace is
    // replaced (or only left behind, when `restart` is off).
    void settleAbandoned(bool restart);
    // Unloads the file; a core that does not let go is replaced, or only left
    // behind when `restart` is off (the device is going).
    void closeFile(bool restart);

    MpvDeviceOptions options_;
    std::unique_ptr<MpvClient> client_;
    std::unique_ptr<VideoRenderer> renderer_;
    VideoPlace place_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(); // for calls that come later
    WaitPacer pacer_;
    MpvTransport transport_;
    PlaybackState state_;
    MpvLoad* load_ = nullptr;
    MpvAbandoned abandoned_;
    int engines_ = 0;
    std::int64_t framesBefore_ = 0; // drawn by renderers left behind
    MpvLengthMeasure length_;
    MpvAudioMemory audio_;
    MpvAudioDevice audioDevice_{options_.audioDevice};
    MpvLoopFilter loopFilter_;
    std::int64_t entryId_ = 0; // the engine's playlist entry of the open file
    bool hasVideo_ = false;
    int loads_ = 0;
    std::int64_t dropped_ = 0;
    QSize expectedArea_;
};

} // namespace media
