#pragma once

#include <QVariant>

#include <cstdint>

namespace media {

class MpvDevice;
class VideoSurface;

// What measurements and tests read of an MpvDevice beyond what a media
// device offers, and the one thing they set: kept out of the device's own
// interface, which the component and the program use.
//
// Threading: UI thread only, like the device it looks into.
class MpvDeviceProbe {
public:
    explicit MpvDeviceProbe(MpvDevice& device) : device_(device) {}

    // The view (made now if there is none) as the software renderer's
    // surface; null for another renderer's.
    VideoSurface* surface();
    // Frames the engine dropped while playing the open file.
    std::int64_t droppedFrames();
    // Frames drawn into the view over the device's life.
    std::int64_t framesRendered() const;
    // How many files the engine was asked to load over the device's life.
    int loads() const;
    // How many engine cores the device started over its life (one, unless a
    // stuck core had to be replaced).
    int engines() const;
    // Whether the open file's decoder runs without its loop filter, and how
    // many times a decoder was started again to put it back on.
    bool skipsLoopFilter() const;
    int decoderRestarts() const;
    // Cores left behind, of every device, that are not destroyed yet.
    static int EnginesStopping();
    // Times a long wait repainted the windows.
    int waitPaints() const;
    // True while a seek is on its way: the engine has not confirmed that it
    // stands exactly at the last target yet.
    bool seeking();
    // An engine property read now (bounded wait); invalid when unavailable.
    QVariant engineProperty(const char* name);
    // The open's bound from now on.
    void setOpenTimeoutMs(int ms);

private:
    MpvDevice& device_;
};

} // namespace media
