#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>

class QWidget;

namespace media {

// Device modes, numbered as the component reports them in `Mode`.
enum Mode : int {
    NotReady = 0,
    Stopped = 1,
    Playing = 2,
    Recording = 3,
    Seeking = 4,
    Paused = 5,
    OpenMode = 6,
};

// One media device: the thing that plays one opened file. The media
// component (MediaPlayer) drives it and owns the rules of the operations
// table; a device only does what it is told and reports what it knows.
//
// Threading: every method is called on the UI thread and returns with the
// command done, in the sense given per method. A device whose engine works on
// other threads hides that: its callbacks only wake the UI thread.
//
// Times are milliseconds as signed 32-bit integers.
class MediaDevice {
public:
    virtual ~MediaDevice() = default;

    // Opens `path`, closing nothing (the component closes first). Waits until
    // the file is loaded and something of it (a picture or sound) could be
    // decoded, or until it failed; never for its length. On
    // failure returns false with `error` set to a short English text naming
    // the cause, or empty when no cause is known; the device is then closed.
    // After a successful open the device is stopped at position 0.
    virtual bool open(const QString& path, QString& error) = 0;
    // Releases the file; waits. False when the device refused to close.
    virtual bool close() = 0;
    virtual bool isOpen() const = 0;
    // True when the opened file has a picture to show.
    virtual bool hasVideo() const = 0;

    // Playback control. Each returns false when the device refused the
    // command; the component records that and raises nothing.
    virtual bool play() = 0;   // from the current position; returns at once
    virtual bool pause() = 0;  // waits until paused
    virtual bool resume() = 0; // only from paused; false otherwise
    virtual bool stop() = 0;   // waits; stays open at the position reached
    // Moves to `position`, exactly, and leaves the device stopped there. May
    // return before the engine got there; position() reads `position` from
    // the return on, until playback moves on from it.
    virtual bool seek(std::int32_t position) = 0;

    // Status. Cheap: never waits long on a busy engine. At the end of the
    // medium position() reads exactly length(), and it never reads more.
    // A file that gives no trustworthy length reads one that stays ahead of
    // the position until its real length is known (it may grow, or be
    // measured, while the file plays) or its end is reached.
    virtual std::int32_t position() = 0;
    virtual std::int32_t length() = 0;
    virtual int mode() = 0;

    // Where the picture is drawn: inside `window`, over `rect` (in the
    // window's coordinates). A null window hides the picture.
    virtual bool setWindow(QWidget* window) = 0;
    virtual bool setRect(const QRect& rect) = 0;
    // The size the next open's picture will most likely be drawn at (that of
    // the display it was last given), for a device that sets its decoder up
    // for it; a hint, which the display given after the open overrides.
    virtual void expectPictureArea(QSize /*size*/) {}
};

} // namespace media
