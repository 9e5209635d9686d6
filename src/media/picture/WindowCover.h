#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

namespace media {

// Keeps a view over the window its picture belongs to: a child of that
// window, raised and shown, covering its client area, and following the
// window's size for as long as it covers all of it; or covering the
// rectangle it was given. What the software surface and the OpenGL view
// share of their place.
//
// UI thread only.
class WindowCover : public QObject {
public:
    explicit WindowCover(QWidget& view) : view_(view) {}
    ~WindowCover() override;
    WindowCover(const WindowCover&) = delete;
    WindowCover& operator=(const WindowCover&) = delete;

    // Covers `window`'s client area; a null window hides the view and takes
    // it out of any window, so that closing one never takes the view with
    // it.
    void attach(QWidget* window);
    QWidget* window() const { return window_; }
    // Covers `rect`, in the window's coordinates, from now on. All of the
    // window means all of it, also once the window has grown (a full-screen
    // window whose final size comes after it was shown).
    void setTargetRect(const QRect& rect);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& view_;
    QPointer<QWidget> window_;
    bool followWindow_ = true;
};

} // namespace media
