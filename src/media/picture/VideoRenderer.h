#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace media {

// The place a renderer draws in: a widget that is a child of the window the
// picture belongs to and covers that window's client area, or the rectangle
// it was given in it. Each renderer has its own kind (see
// VideoRenderer::makeView); the device keeps one across a change of engine
// core, since the window it stands in is the program's.
//
// A view takes no mouse input of its own: a click on the picture is a click
// on the window below it.
//
// UI thread only.
class VideoView {
public:
    virtual ~VideoView() = default;

    // The view as a widget (for its life, its visibility and its geometry).
    virtual QWidget* widget() = 0;
    // Becomes a child of `window` and covers its client area (and follows its
    // size) until setTargetRect says otherwise; a null window hides the view.
    virtual void attach(QWidget* window) = 0;
    virtual QWidget* target() const = 0;
    // Covers `rect`, in the window's coordinates, from now on.
    virtual void setTargetRect(const QRect& rect) = 0;
    // Drops the picture: the view shows black until the next frame.
    virtual void clearFrame() = 0;
};

// Draws the engine's video into a VideoView. One renderer is made over each
// engine core, right after it (the engine's video output finds no renderer
// otherwise), and goes before it.
//
// Threading: made, used and destroyed on the UI thread. The engine's update
// callback only posts one queued call to the UI thread, where the frame is
// taken; it never calls the engine.
class VideoRenderer {
public:
    virtual ~VideoRenderer() = default;

    virtual bool valid() const = 0;
    virtual QString error() const = 0;
    // Gives the render context away with no callback of ours left on it: the
    // job returned frees it, wherever it runs (on the thread that destroys
    // its core, before the core goes). The renderer draws nothing from then
    // on. Empty when there is nothing to free.
    virtual std::function<void()> release() = 0;

    // A new view of the kind this renderer draws in.
    virtual VideoView* makeView() const = 0;
    // Whether `view` is of that kind.
    virtual bool drawsIn(const VideoView& view) const = 0;
    // The view frames go to; null sends them nowhere (they are still taken
    // from the engine, which would otherwise stall waiting for us).
    virtual void setView(VideoView* view) = 0;
    // Takes on what the engine has asked for since the last call, if
    // anything; `waiting` inside a device's wait, where no paint comes.
    virtual void service(bool waiting = false) = 0;
    // A new file: nothing is drawn (the view shows black) until the engine
    // hands over the file's first frame.
    virtual void reset() = 0;
    // The engine has shown the file's first frame (its playback restarted):
    // the view draws it, whether or not it was rendered in time.
    virtual void firstFrameShown() {}
    virtual std::int64_t framesRendered() const = 0;

    // The video's size as decoded ("width", "height") and as displayed, its
    // aspect applied ("dwidth", "dheight"), as the engine reports them.
    enum class Dimension { Width, Height, DisplayWidth, DisplayHeight };
    void setVideoDimension(Dimension which, std::int64_t pixels);

    // The video's size in the file, which a decoder that decodes at a
    // fraction of it does not report; empty where unknown.
    void setFileVideoSize(QSize size) { file_ = size; }

    // Whether a picture of `source` size drawn as large as fits in `target`
    // is at most half the source's width and height.
    virtual bool halfSizeOrLess(QSize target, QSize source) const = 0;

    // Asked for the engine's scaler whenever the picture goes from being
    // drawn at its size or smaller to larger than that, or back (a renderer
    // that scales on its own never asks).
    std::function<void(const char* scaler)> setScaler;
    // Told whether the picture is drawn at half its size in the file or less
    // (`small`), at the first frame drawn of a file and whenever that
    // changes; asked again at the next frame drawn while it returns false.
    std::function<bool(bool small)> setPictureSmall;
    // Told once, on a later turn of the event loop, by a renderer that cannot
    // go on (an OpenGL one whose first frame could not be drawn).
    std::function<void()> failed;

protected:
    // The size that whether the picture is small is judged by: the one in
    // the file where known, since a picture decoded at half of it is still
    // small while it is drawn no larger than decoded; else the one decoded.
    QSize sizeInFile() const { return file_.isEmpty() ? source_ : file_; }
    // At each frame drawn: tells setPictureSmall whether the picture is
    // `small`, where that is news to it.
    void tellPictureSmall(bool small);
    // A new file: told again at its first frame drawn.
    void forgetPictureSmall() { pictureSmall_.reset(); }

    QSize source_;  // as decoded
    QSize display_; // as displayed
    QSize file_;    // in the file

private:
    std::optional<bool> pictureSmall_; // as setPictureSmall took it, this file
};

} // namespace media
