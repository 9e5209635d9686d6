// Where the picture stands when its renderer changes (an OpenGL renderer
// giving way to the software one, a stuck core's replacement): the new
// renderer's view takes the old one's place, in the same window and
// rectangle, shown or hidden as it was.

#include "support/TestApp.h"

#include "media/picture/VideoPlace.h"
#include "media/picture/VideoSurface.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

using media::VideoPlace;
using media::VideoView;

namespace {

// A view of another kind than the software surface.
class OtherView : public QWidget, public VideoView {
public:
    QWidget* widget() override { return this; }
    void attach(QWidget* window) override {
        window_ = window;
        setParent(window);
        setGeometry(window->rect());
        show();
    }
    QWidget* target() const override { return window_; }
    void setTargetRect(const QRect& rect) override { setGeometry(rect); }
    void clearFrame() override {}

private:
    QPointer<QWidget> window_;
};

// A renderer drawing in views of one kind, which remembers the view it got.
template <class View> class Renderer : public media::VideoRenderer {
public:
    bool valid() const override { return true; }
    QString error() const override { return {}; }
    std::function<void()> release() override { return {}; }
    VideoView* makeView() const override { return new View; }
    bool drawsIn(const VideoView& view) const override {
        return dynamic_cast<const View*>(&view) != nullptr;
    }
    void setView(VideoView* v) override { view = v; }
    void service(bool) override {}
    void reset() override {}
    std::int64_t framesRendered() const override { return 0; }
    bool halfSizeOrLess(QSize, QSize) const override { return false; }

    VideoView* view = nullptr;
};

using Software = Renderer<media::VideoSurface>;
using Other = Renderer<OtherView>;

TEST(VideoPlace, AViewOfAnotherKindStandsWhereTheOldOneStood) {
    testing_support::App();
    QWidget window;
    window.resize(400, 300);
    window.show();
    VideoPlace place;
    Software software;
    place.show(&window, &software);
    const QRect rect(10, 20, 200, 100);
    place.setRect(rect);
    QPointer<QWidget> old = place.current()->widget();

    Other other;
    place.handTo(other);
    VideoView* now = place.current();
    ASSERT_NE(now, nullptr);
    EXPECT_NE(dynamic_cast<OtherView*>(now), nullptr);
    EXPECT_EQ(other.view, now);
    EXPECT_TRUE(old.isNull()) << "the old view goes";
    EXPECT_EQ(now->widget()->parentWidget(), &window);
    EXPECT_EQ(now->widget()->geometry(), rect);
    EXPECT_TRUE(now->widget()->isVisible());
}

TEST(VideoPlace, ARendererOfTheSameKindTakesTheViewAsItIs) {
    testing_support::App();
    QWidget window;
    VideoPlace place;
    Software first;
    place.show(&window, &first);
    VideoView* view = place.current();

    Software second;
    place.handTo(second);
    EXPECT_EQ(place.current(), view);
    EXPECT_EQ(second.view, view);
}

TEST(VideoPlace, AHiddenViewIsReplacedByAHiddenOne) {
    testing_support::App();
    QWidget window;
    window.show();
    VideoPlace place;
    Software software;
    place.show(&window, &software);
    place.hide();

    Other other;
    place.handTo(other);
    ASSERT_NE(place.current(), nullptr);
    EXPECT_FALSE(place.current()->widget()->isVisible());
    EXPECT_EQ(other.view, place.current());
}

} // namespace
