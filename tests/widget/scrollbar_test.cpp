// The scroll bar: the storing rule, the order of a notification (the
// handler sees the old Position, the bar takes the value afterwards) and
// the gestures that produce notifications.
#include "forms/ScrollBar.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace forms;
using testing_support::App;
using testing_support::Pump;

namespace {

// Indexes the table with the enum value, so the names must stay in the order of the enumerators.
// Both bounds are checked first: a value such as 42 gives "other" instead of reading past the
// array.
const char* CodeName(TScrollCode c) {
    static const char* const names[] = {"lineup", "linedown", "pageup", "pagedown", "position",
                                        "track",  "top",      "bottom", "end"};
    return c >= 0 && c <= 8 ? names[c] : "other";
}

// Fixture that writes each notification down as text and counts change events, so a test can
// compare a whole gesture with one expected string. Table-driven tests call SetUp themselves to
// get a new bar for a row.
class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        log.clear();
        during = nullptr;
        changes = 0;
        bar = std::make_unique<TScrollBar>(nullptr);
        // The entry is logged before `during` runs. It therefore shows the value the bar proposed,
        // not what the handler made of it, and it is there even when the handler throws.
        bar->OnScroll = [this](TObject* sender, TScrollCode code, int& pos) {
            EXPECT_EQ(sender, bar.get());
            // The widget shows Position and nothing else, also mid-gesture.
            EXPECT_EQ(Widget()->value(), bar->Position());
            // "code value @position the bar holds during the call"
            log.push_back(std::string(CodeName(code)) + " " + std::to_string(pos) + " @" +
                          std::to_string(bar->Position));
            // Copies the change count at the moment of the call. A test can then tell whether the
            // change event had already fired when the handler ran, which the final count alone
            // would not show.
            changesSeen = changes;
            if (during) {
                during(pos);
            }
        };
        bar->OnChange = [this](TObject*) { ++changes; };
    }

    QScrollBar* Widget() const { return qobject_cast<QScrollBar*>(bar->Handle()); }

    // Shows the bar at the size the main window gives it.
    void Show(int position, int max = 100) {
        // Max goes first because a store clamps to the limits held at that time: Show(500, 1000)
        // on a bar still at 0 to 100 would otherwise end at 100.
        bar->Max = max;
        bar->Position = position;
        // Kind has to be set before Show is called, since it decides which side gets the 353
        // pixels.
        if (bar->Kind == sbHorizontal) {
            bar->SetBounds(0, 0, 353, 16);
        } else {
            bar->SetBounds(0, 0, 16, 353);
        }
        bar->Handle()->show();
        // A failed ASSERT in a helper leaves only the helper; the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bar->Handle()));
        // Forgets what the stores above caused, so the test counts from its own first action.
        log.clear();
        changes = 0;
    }

    // Where the style puts a part of the bar as it is shown now.
    QRect Part(QStyle::SubControl part) const {
        // Fills the style option by hand from the widget's public getters, because QScrollBar
        // keeps its own option-filling method protected. Each call reads the current values, so a
        // rectangle taken before a store is out of date after it.
        QScrollBar* w = Widget();
        QStyleOptionSlider opt;
        opt.initFrom(w);
        opt.orientation = w->orientation();
        opt.minimum = w->minimum();
        opt.maximum = w->maximum();
        opt.sliderPosition = w->sliderPosition();
        opt.sliderValue = w->value();
        opt.pageStep = w->pageStep();
        opt.singleStep = w->singleStep();
        if (w->orientation() == Qt::Horizontal) {
            opt.state |= QStyle::State_Horizontal;
        }
        opt.subControls = QStyle::SC_All;
        // The rectangle is in the widget's own coordinates, so its points can be passed straight
        // to QTest's mouse functions.
        return w->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, w);
    }

    // Joins the entries with ", " and gives an empty string when nothing was sent, which is how
    // tests assert silence.
    std::string Log() const {
        std::string s;
        for (const auto& l : log) {
            s += (s.empty() ? "" : ", ") + l;
        }
        return s;
    }

    std::unique_ptr<TScrollBar> bar;
    std::vector<std::string> log;
    // Extra work for the handler: it may change `pos`, store into the bar or throw. When empty,
    // the notification is only recorded.
    std::function<void(int& pos)> during;
    int changes = 0;
    // Starts at -1, which no real count can equal, until the first notification overwrites it.
    int changesSeen = -1;
};

// --- The storing rule -------------------------------------------------------

struct StoreCase {
    const char* name;
    // The store under test, applied to a bar that holds 50 in the range 0 to 100.
    std::function<void(TScrollBar&)> write;
    // The state expected afterwards. For a row that raises, these are the old values, since a
    // refused store must change nothing.
    int min, max, position;
    bool raises;
    int changeEvents;
};

// Two outcomes are told apart here. A position outside the limits is clamped without an error,
// while limits that contradict each other or the page size raise and leave the bar as it was. For
// example, Max = 40 pulls 50 down to 40 with one change event, but Min = 101 raises and keeps 0,
// 100 and 50.
TEST_F(ScrollBarTest, StoringRule) {
    const std::vector<StoreCase> cases = {
        {"position inside", [](auto& b) { b.Position = 70; }, 0, 100, 70, false, 1},
        {"position equal", [](auto& b) { b.Position = 50; }, 0, 100, 50, false, 0},
        {"position above max", [](auto& b) { b.Position = 150; }, 0, 100, 100, false, 1},
        {"position below min", [](auto& b) { b.Position = -5; }, 0, 100, 0, false, 1},
        {"max below position", [](auto& b) { b.Max = 40; }, 0, 40, 40, false, 1},
        {"max above position", [](auto& b) { b.Max = 3000000; }, 0, 3000000, 50, false, 0},
        {"max zero", [](auto& b) { b.Max = 0; }, 0, 0, 0, false, 1},
        {"max negative", [](auto& b) { b.Max = -1; }, 0, 100, 50, true, 0},
        {"min above position", [](auto& b) { b.Min = 60; }, 60, 100, 60, false, 1},
        {"min above max", [](auto& b) { b.Min = 101; }, 0, 100, 50, true, 0},
        {"max below page size",
         [](auto& b) {
             // The page size of 20 fits the range and is accepted; the Max of 19 that follows is
             // below it, and that is the store that raises.
             b.PageSize = 20;
             b.Max = 19;
         },
         0, 100, 50, true, 0},
        {"all three", [](auto& b) { b.SetParams(5, 10, 20); }, 10, 20, 10, false, 1},
        {"all three, max < min", [](auto& b) { b.SetParams(5, 10, 9); }, 0, 100, 50, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a new bar, the limits stored by one row would carry over into the next.
        SetUp();
        bar->Position = 50;
        // Storing 50 fires a change event of its own, which must not count towards the row.
        changes = 0;
        bool raised = false;
        try {
            c.write(*bar);
        } catch (const EInvalidOperation& e) {
            raised = true;
            EXPECT_EQ(e.Message(), "Scrollbar property out of range");
        }
        EXPECT_EQ(raised, c.raises);
        EXPECT_EQ(bar->Min(), c.min);
        EXPECT_EQ(bar->Max(), c.max);
        EXPECT_EQ(bar->Position(), c.position);
        EXPECT_EQ(changes, c.changeEvents);
        // The widget shows exactly what the bar holds.
        EXPECT_EQ(Widget()->minimum(), c.min);
        EXPECT_EQ(Widget()->maximum(), c.max);
        EXPECT_EQ(Widget()->value(), c.position);
        // Even Max = 0, which leaves nothing to scroll, must not disable the bar.
        EXPECT_TRUE(bar->Enabled());
    }
}

// The range is collapsed to 0 and opened again on purpose: neither step may switch the bar back
// on, and stores from code must still take effect while it is disabled.
TEST_F(ScrollBarTest, StoreLeavesADisabledBarDisabled) {
    bar->Enabled = false;
    bar->Max = 0;
    bar->Max = 1000;
    bar->Position = 700;
    EXPECT_FALSE(bar->Enabled());
    EXPECT_EQ(bar->Position(), 700);
}

TEST_F(ScrollBarTest, StoringTheHeldValueDoesNotRedraw) {
    Show(50);
    int paints = 0;
    // Counts paint events on their way to the widget. Returning false lets them through, so the
    // bar still draws normally.
    struct Counter : QObject {
        int* n;
        explicit Counter(int* count) : n(count) {}
        bool eventFilter(QObject*, QEvent* e) override {
            *n += e->type() == QEvent::Paint;
            return false;
        }
    } counter(&paints);
    bar->Handle()->installEventFilter(&counter);
    // Lets the paints caused by showing the window run out before counting starts.
    Pump(50);
    paints = 0;

    bar->Position = 120; // clamped to 100: the thumb moves
    Pump(50);
    EXPECT_GT(paints, 0) << "a moved thumb is drawn";

    paints = 0;
    bar->Position = 100;
    bar->Position = 500; // clamps to the held value
    bar->Max = 100;
    Pump(50);
    EXPECT_EQ(paints, 0);
    // The one change is 50 to 100, from the store of 120. The three stores after it met values
    // already held.
    EXPECT_EQ(changes, 1);

    // A playing file's bar: a new value every tick, the thumb a pixel on
    // only now and then. Values that leave it where it was draw nothing;
    // one that moves it, or brings it to an end, is drawn.
    bar->Max = 100000;
    // Twenty steps out of 100000 come to less than a tenth of a pixel on a bar 353 pixels long,
    // which is why the loop below expects no paint.
    bar->Position = 50000;
    Pump(50);
    paints = 0;
    for (int p = 50001; p <= 50020; ++p) {
        bar->Position = p;
        // Events are processed after every step; otherwise several stores could merge into one
        // paint and hide how many were asked for.
        Pump(5);
    }
    EXPECT_EQ(paints, 0) << "the thumb stood on the same pixels";
    bar->Position = 60000;
    Pump(50);
    EXPECT_GT(paints, 0) << "a moved thumb is drawn";
    paints = 0;
    bar->Position = 100000;
    Pump(50);
    EXPECT_GT(paints, 0) << "the thumb at the end is drawn";
    bar->Handle()->removeEventFilter(&counter);
}

TEST_F(ScrollBarTest, AMovedThumbIsDrawnAsAWholePaintDrawsIt) {
    // Only where the thumb was and is is drawn again: what the window shows
    // afterwards must be what a paint of the whole bar draws, for small
    // steps and long jumps, each way, along either kind of bar.
    for (const TScrollBarKind kind : {sbHorizontal, sbVertical}) {
        SCOPED_TRACE(kind == sbHorizontal ? "horizontal" : "vertical");
        bar->Kind = kind;
        Show(500, 1000);
        QWidget* w = bar->Handle();
        // The pointer over the thumb: it is drawn highlighted where it goes.
        QHoverEvent hover(QEvent::HoverEnter, QPointF(Part(QStyle::SC_ScrollBarSlider).center()),
                          QPointF(), QPointF(-1, -1));
        // The hover event is sent directly, so the highlight does not depend on where the real
        // pointer is.
        QApplication::sendEvent(w, &hover);
        Pump(50);
        for (const int position : {510, 540, 520, 100, 990, 20, 980, 5, 995}) {
            const QRect before = Part(QStyle::SC_ScrollBarSlider);
            bar->Position = position;
            Pump(30);
            // Checks the precondition of the comparison: if the thumb had stayed in place, equal
            // images would prove nothing about partial drawing.
            ASSERT_NE(Part(QStyle::SC_ScrollBarSlider), before) << position;
            // `shown` is read from the screen and holds what the partial updates left there, while
            // `whole` has the widget render itself afresh. The formats are matched first because
            // QImage compares images of different formats as unequal.
            const QImage shown = w->screen()->grabWindow(w->winId()).toImage();
            const QImage whole = w->grab().toImage().convertToFormat(shown.format());
            ASSERT_EQ(shown.size(), whole.size());
            EXPECT_TRUE(shown == whole) << "at " << position;
        }
        w->hide();
    }
}

// --- One notification -------------------------------------------------------

struct NotifyCase {
    const char* name;
    TScrollCode code;
    // Passed to Scroll for every code, but only the thumb codes take their value from it: "end of
    // scroll" is given 70 and still reports 50.
    int trackPos;
    int start;
    std::string expectedLog;
    int final;
    // Runs before `start` is stored, so that it can widen or narrow the limits `start` is clamped
    // to.
    std::function<void(TScrollBar&)> setup = {};
    // Runs inside the handler, after the entry has been logged, with the bar and the position the
    // handler may change.
    std::function<void(TScrollBar&, int&)> during = {};
    bool raise = false;
};

// Each row sends one notification straight through Scroll, without a gesture. The value is worked
// out and clamped before the handler sees it, and whatever the handler leaves in the position is
// clamped again when stored: 50 becomes 51 for the handler, which sets 500, and the bar ends at
// 100.
TEST_F(ScrollBarTest, NotificationSeesOldPositionThenStores) {
    const std::vector<NotifyCase> cases = {
        {"line back", scLineUp, 0, 50, "lineup 49 @50", 49},
        {"line forward", scLineDown, 0, 50, "linedown 51 @50", 51},
        {"page back", scPageUp, 0, 50, "pageup 49 @50", 49},
        {"page forward", scPageDown, 0, 50, "pagedown 51 @50", 51},
        {"thumb position", scPosition, 70, 50, "position 70 @50", 70},
        {"thumb track", scTrack, 30, 50, "track 30 @50", 30},
        {"top", scTop, 0, 50, "top 0 @50", 0},
        {"bottom", scBottom, 0, 50, "bottom 100 @50", 100},
        {"end of scroll", scEndScroll, 70, 50, "end 50 @50", 50},
        {"unknown code", static_cast<TScrollCode>(42), 70, 50, "other 50 @50", 50},
        {"line back at min", scLineUp, 0, 0, "lineup 0 @0", 0},
        {"line forward at max", scLineDown, 0, 100, "linedown 100 @100", 100},
        {"track above max", scTrack, 250, 50, "track 100 @50", 100},
        {"track below min", scTrack, -7, 50, "track 0 @50", 0},
        {"top with min 10", scTop, 0, 50, "top 10 @50", 10, [](auto& b) { b.Min = 10; }},
        {"steps of 5 and 20", scPageDown, 0, 50, "pagedown 70 @50", 70,
         [](auto& b) {
             // The two steps differ so that the result shows which one was used: a page forward
             // from 50 gives 70, where the small step would give 55.
             b.SmallChange = 5;
             b.LargeChange = 20;
         }},
        {"line forward at the top of the int range", scLineDown, 0, INT_MAX,
         "linedown 2147483647 @2147483647", INT_MAX, [](auto& b) { b.Max = INT_MAX; }},
        {"line back at the bottom of the int range", scLineUp, 0, INT_MIN,
         "lineup -2147483648 @-2147483648", INT_MIN, [](auto& b) { b.Min = INT_MIN; }},
        {"handler changes ScrollPos",
         scLineDown,
         0,
         50,
         "linedown 51 @50",
         7,
         {},
         [](auto&, int& pos) { pos = 7; }},
        {"handler's ScrollPos is clamped",
         scLineDown,
         0,
         50,
         "linedown 51 @50",
         100,
         {},
         [](auto&, int& pos) { pos = 500; }},
        {"store inside the handler is overwritten",
         scLineDown,
         0,
         50,
         "linedown 51 @50",
         51,
         {},
         [](auto& b, int&) { b.Position = 20; }},
        {"raising handler: line", scLineDown, 0, 50, "linedown 51 @50", 50, {}, {}, true},
        {"raising handler: top", scTop, 0, 50, "top 0 @50", 50, {}, {}, true},
        {"raising handler: track", scTrack, 90, 50, "track 90 @50", 50, {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The order matters for rows such as the one starting at INT_MAX: with Max still at 100,
        // the start value would be clamped to 100.
        if (c.setup) {
            c.setup(*bar);
        }
        bar->Position = c.start;
        changes = 0;
        TScrollBar& b = *bar;
        during = [&](int& pos) {
            if (c.during) {
                c.during(b, pos);
            }
            if (c.raise) {
                throw Exception(QStringLiteral("No MCI device open"));
            }
        };
        // An exception from the handler does not leave Scroll. It shows up as a false result, and
        // the proposed value is not stored.
        EXPECT_EQ(bar->Scroll(c.code, c.trackPos), !c.raise);
        EXPECT_EQ(Log(), c.expectedLog);
        EXPECT_EQ(changesSeen, 0) << "the change event comes after the handler";
        EXPECT_EQ(bar->Position(), c.final);
        EXPECT_EQ(Widget()->value(), c.final);
        // Rows whose handler interferes are left out, because a store inside the handler can add
        // change events that start and final do not reveal.
        if (!c.during) {
            EXPECT_EQ(changes, c.final != c.start ? 1 : 0);
        }
    }
}

// Tries all three ways in: a direct call, which must return false, a click on an arrow and a key
// press.
TEST_F(ScrollBarTest, DisabledBarSendsNothing) {
    Show(50);
    bar->Enabled = false;
    EXPECT_FALSE(bar->Scroll(scLineDown));
    QTest::mouseClick(bar->Handle(), Qt::LeftButton, {},
                      Part(QStyle::SC_ScrollBarAddLine).center());
    QTest::keyClick(bar->Handle(), Qt::Key_Right);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(bar->Position(), 50);
}

// --- Gestures -----------------------------------------------------------------

struct ClickCase {
    const char* name;
    // Clicked in its middle, at the place the current style gives it.
    QStyle::SubControl part;
    std::string expectedLog;
};

TEST_F(ScrollBarTest, ClicksSendOneStepThenEndOfScroll) {
    const std::vector<ClickCase> cases = {
        {"left arrow", QStyle::SC_ScrollBarSubLine, "lineup 49 @50, end 49 @49"},
        {"right arrow", QStyle::SC_ScrollBarAddLine, "linedown 51 @50, end 51 @51"},
        {"trough left of the thumb", QStyle::SC_ScrollBarSubPage, "pageup 49 @50, end 49 @49"},
        {"trough right of the thumb", QStyle::SC_ScrollBarAddPage, "pagedown 51 @50, end 51 @51"},
        // Pressing the thumb without moving it leaves the value alone.
        {"thumb", QStyle::SC_ScrollBarSlider, "position 50 @50, end 50 @50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bar serves all rows; showing it at 50 again restores the position and empties
        // the log.
        Show(50);
        const QRect r = Part(c.part);
        // A style may leave a part out, and the centre of an empty rectangle would be a
        // meaningless place to click.
        ASSERT_FALSE(r.isEmpty());
        QTest::mouseClick(bar->Handle(), Qt::LeftButton, {}, r.center());
        EXPECT_EQ(Log(), c.expectedLog);
    }
}

TEST_F(ScrollBarTest, HeldArrowRepeatsAfterTheDelay) {
    Show(50);
    const QPoint arrow = Part(QStyle::SC_ScrollBarAddLine).center();
    QElapsedTimer sincePress;
    qint64 firstRepeatAt = -1;
    during = [&](int&) {
        // The current call is already in the log here, so a size of 2 means the press plus this
        // first repetition.
        if (log.size() == 2) {
            firstRepeatAt = sincePress.elapsed();
        }
    };
    // Started before the press, so the measured time can only be longer than the bar's own delay
    // and cannot fail the lower bound by itself.
    sincePress.start();
    QTest::mousePress(bar->Handle(), Qt::LeftButton, {}, arrow);
    EXPECT_EQ(Log(), "linedown 51 @50") << "the press notifies at once";
    // However loaded the machine, the repetition comes; it never comes
    // before the delay, and a load can only make it later. Qt's coarse
    // timers fire up to 5% early, so the bound leaves room for that and
    // still tells the delay from the interval.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() >= 4; }, 10000)) << Log();
    QTest::mouseRelease(bar->Handle(), Qt::LeftButton, {}, arrow);
    EXPECT_GE(firstRepeatAt, TScrollBar::RepeatDelayMs * 8 / 10) << Log();
    // Each repetition steps on from the value the previous one stored.
    ASSERT_GE(log.size(), 4u);
    // Stops one short of the end, since the last entry is the end of scroll. Entry 0 must read 51
    // @50, entry 1 must read 52 @51, and so on.
    for (size_t i = 0; i + 1 < log.size(); ++i) {
        EXPECT_EQ(log[i], "linedown " + std::to_string(51 + i) + " @" + std::to_string(50 + i));
    }
    // All entries but the last are steps of one: five entries mean four steps, so the bar ends at
    // 54.
    const int last = 50 + static_cast<int>(log.size()) - 1;
    EXPECT_EQ(log.back(), "end " + std::to_string(last) + " @" + std::to_string(last));
}

TEST_F(ScrollBarTest, HeldTroughStopsWhenTheThumbReachesThePointer) {
    Show(50);
    const QRect thumb = Part(QStyle::SC_ScrollBarSlider);
    // Eight pixels past the thumb is far enough to need more than one step of 1 in 100, yet near
    // enough to be reached quickly.
    const QPoint at(thumb.right() + 8, thumb.center().y());
    QTest::mousePress(bar->Handle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Part(QStyle::SC_ScrollBarSlider).contains(at); }, 10000))
        << Log();
    const size_t sent = log.size();
    // The button is still down for these five intervals, so a repetition that had not stopped
    // would add entries.
    Pump(5 * TScrollBar::RepeatIntervalMs);
    EXPECT_EQ(log.size(), sent) << Log();
    // The press alone gives one entry. At least one repetition is needed to show that repeating
    // took place and then stopped.
    EXPECT_GE(sent, 2u) << Log();
    QTest::mouseRelease(bar->Handle(), Qt::LeftButton, {}, at);
    const int p = bar->Position;
    EXPECT_EQ(log.back(), "end " + std::to_string(p) + " @" + std::to_string(p));
    EXPECT_EQ(p, 50 + static_cast<int>(sent));
}

TEST_F(ScrollBarTest, FailingHandlerEndsTheGesture) {
    Show(50);
    during = [](int&) { throw Exception(QStringLiteral("No MCI device open")); };
    const QPoint arrow = Part(QStyle::SC_ScrollBarAddLine).center();
    QTest::mousePress(bar->Handle(), Qt::LeftButton, {}, arrow);
    // Waits past the delay and four intervals with the button held. A repetition would be logged
    // before its handler throws, so the single entry checked below rules it out, and the release
    // adds no end of scroll either.
    Pump(TScrollBar::RepeatDelayMs + 4 * TScrollBar::RepeatIntervalMs);
    QTest::mouseRelease(bar->Handle(), Qt::LeftButton, {}, arrow);
    EXPECT_EQ(Log(), "linedown 51 @50");
    EXPECT_EQ(bar->Position(), 50);

    // The next gesture starts afresh.
    during = nullptr;
    log.clear();
    QTest::mouseClick(bar->Handle(), Qt::LeftButton, {}, arrow);
    EXPECT_EQ(Log(), "linedown 51 @50, end 51 @51");
}

TEST_F(ScrollBarTest, DragTracksThePointerThenPositionAndEnd) {
    Show(50);
    QWidget* w = bar->Handle();
    const QPoint grab = Part(QStyle::SC_ScrollBarSlider).center();
    const int y = grab.y();
    QTest::mousePress(w, Qt::LeftButton, {}, grab);
    // Unlike an arrow, the thumb sends nothing on the press itself; the first notification comes
    // with the first move.
    EXPECT_EQ(Log(), "");
    QTest::mouseMove(w, QPoint(grab.x() + 15, y));
    ASSERT_EQ(log.size(), 1u);
    const int first = bar->Position;
    EXPECT_GT(first, 50);
    EXPECT_EQ(log[0], "track " + std::to_string(first) + " @50");

    // A move that does not change the tracking value sends nothing.
    QTest::mouseMove(w, QPoint(grab.x() + 15, y + 3));
    EXPECT_EQ(log.size(), 1u);

    // A store between two moves (the media position put back into the bar)
    // is what the next notification sees; the tracking value still comes
    // from the pointer.
    bar->Position = 20;
    // The thumb was moved to 20 by the store, yet the value must exceed `first`: it follows from
    // how far the pointer has gone since the press, not from the value the bar holds.
    QTest::mouseMove(w, QPoint(grab.x() + 30, y));
    const int second = bar->Position;
    EXPECT_GT(second, first);
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(grab.x() + 30, y));
    const std::string s = std::to_string(second);
    // The second track entry ends in @20, the value stored between the moves. The release then
    // sends position and end of scroll, both already holding the final value.
    EXPECT_EQ(Log(), "track " + std::to_string(first) + " @50, track " + s + " @20, position " + s +
                         " @" + s + ", end " + s + " @" + s);
}

TEST_F(ScrollBarTest, TrackingUsesTheFullIntRange) {
    for (const TScrollBarKind kind : {sbHorizontal, sbVertical}) {
        SCOPED_TRACE(kind == sbHorizontal ? "horizontal" : "vertical");
        SetUp();
        bar->Kind = kind;
        const int max = 3000000;
        Show(0, max);
        QWidget* w = bar->Handle();
        const QRect groove = Part(QStyle::SC_ScrollBarGroove);
        const QRect thumb = Part(QStyle::SC_ScrollBarSlider);
        const bool h = kind == sbHorizontal;
        // The number of pixels the thumb can travel, which is the groove less the thumb's own
        // length.
        const int span = h ? groove.width() - thumb.width() : groove.height() - thumb.height();
        // The value one pixel stands for, rounded up, used as the tolerance. A span of 300 pixels,
        // for example, would give 10001.
        const int perPixel = max / span + 1;
        const QPoint grab = thumb.center();
        auto along = [h](int d) { return h ? QPoint(d, 0) : QPoint(0, d); };

        QTest::mousePress(w, Qt::LeftButton, {}, grab);
        QTest::mouseMove(w, grab + along(span / 2));
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NEAR(bar->Position(), max / 2, perPixel) << Log();

        // Forty pixels beyond the end must give exactly the maximum, and the next move, sixty
        // before the start, exactly 0.
        QTest::mouseMove(w, grab + along(span + 40));
        EXPECT_EQ(bar->Position(), max);
        QTest::mouseMove(w, grab - along(60));
        EXPECT_EQ(bar->Position(), 0);
        // Coming back from outside the groove, the value must match the pointer again at about a
        // quarter of the range, with no offset left over from the overshoot.
        QTest::mouseMove(w, grab + along(span / 4));
        const int released = bar->Position;
        EXPECT_NEAR(released, max / 4, perPixel);
        QTest::mouseRelease(w, Qt::LeftButton, {}, grab + along(span / 4));
        const std::string r = std::to_string(released);
        EXPECT_EQ(log.back(), "end " + r + " @" + r);
        EXPECT_EQ(log[log.size() - 2], "position " + r + " @" + r);
    }
}

struct KeyCase {
    const char* name;
    Qt::Key key;
    std::string expectedLog;
};

// A click is a press and a release: the press sends the step and the release the end of scroll. A
// key the bar does not use sends neither.
TEST_F(ScrollBarTest, KeysNotifyAndTheReleaseEndsTheScroll) {
    const std::vector<KeyCase> cases = {
        {"left", Qt::Key_Left, "lineup 49 @50, end 49 @49"},
        {"right", Qt::Key_Right, "linedown 51 @50, end 51 @51"},
        {"page up", Qt::Key_PageUp, "pageup 49 @50, end 49 @49"},
        {"page down", Qt::Key_PageDown, "pagedown 51 @50, end 51 @51"},
        {"home", Qt::Key_Home, "top 0 @50, end 0 @0"},
        {"end", Qt::Key_End, "bottom 100 @50, end 100 @100"},
        {"other key", Qt::Key_A, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Show(50);
        EXPECT_TRUE(bar->Handle()->focusPolicy() & Qt::TabFocus);
        QTest::keyClick(bar->Handle(), c.key);
        EXPECT_EQ(Log(), c.expectedLog);
    }
}

TEST_F(ScrollBarTest, HeldKeyRepeatsThenOneEndOfScroll) {
    Show(50);
    // Key events are built by hand because the auto-repeat flag has to be set on both presses and
    // releases.
    auto send = [&](QEvent::Type type, bool autoRepeat) {
        QKeyEvent e(type, Qt::Key_Right, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(bar->Handle(), &e);
    };
    // The window system's auto-repeat: press, then pairs of repeats.
    send(QEvent::KeyPress, false);
    // Releases marked as auto-repeat must not end the scroll. The three presses give 51, 52 and
    // 53, and only the last, real release sends the end.
    send(QEvent::KeyRelease, true);
    send(QEvent::KeyPress, true);
    send(QEvent::KeyRelease, true);
    send(QEvent::KeyPress, true);
    send(QEvent::KeyRelease, false);
    EXPECT_EQ(Log(), "linedown 51 @50, linedown 52 @51, linedown 53 @52, end 53 @53");
}

TEST_F(ScrollBarTest, WheelStepsByLines) {
    Show(50);
    auto wheel = [&](int dy) {
        const QPointF at = bar->Handle()->rect().center();
        QWheelEvent e(at, bar->Handle()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar->Handle(), &e);
    };
    // One notch is 120 units, so -240 makes two line steps, closed by a single end of scroll.
    wheel(-240);
    EXPECT_EQ(Log(), "linedown 51 @50, linedown 52 @51, end 52 @52");
    log.clear();
    wheel(60); // half a notch: nothing yet
    EXPECT_EQ(Log(), "");
    // The first 60 units were kept, so these complete a notch of 120 and give one step back, from
    // 52 to 51.
    wheel(60);
    EXPECT_EQ(Log(), "lineup 51 @52, end 51 @51");
}

TEST_F(ScrollBarTest, ContextMenuEntriesNotify) {
    // Pairs of an entry's index in the menu's action list and the log expected from it. A change
    // in the menu's order breaks these numbers.
    const std::vector<std::pair<int, std::string>> cases = {
        {2, "top 0 @50, end 0 @0"},       {3, "bottom 100 @50, end 100 @100"},
        {5, "pageup 49 @50, end 49 @49"}, {6, "pagedown 51 @50, end 51 @51"},
        {8, "lineup 49 @50, end 49 @49"}, {9, "linedown 51 @50, end 51 @51"},
    };
    for (const auto& [index, expected] : cases) {
        SCOPED_TRACE(index);
        Show(50);
        // Queued before the event is sent, because the open menu holds up sendEvent until it
        // closes; the timer fires while the menu is up, picks the entry and closes it.
        QTimer::singleShot(0, [index] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            menu->actions().at(index)->trigger();
            menu->close();
        });
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5),
                            bar->Handle()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(bar->Handle(), &e);
        EXPECT_EQ(Log(), expected);
    }

    // "Scroll here" puts the thumb's middle under the pointer.
    SetUp();
    // Starting at 0 keeps the thumb well away from the middle of the groove, so the jump to about
    // 50 can only come from the menu entry.
    Show(0);
    const QPoint middle = Part(QStyle::SC_ScrollBarGroove).center();
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        menu->actions().at(0)->trigger();
        menu->close();
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, middle, bar->Handle()->mapToGlobal(middle));
    QApplication::sendEvent(bar->Handle(), &e);
    ASSERT_EQ(log.size(), 2u) << Log();
    // The middle of the groove is half of the range 0 to 100; one unit either way allows for
    // rounding to whole pixels.
    EXPECT_NEAR(bar->Position(), 50, 1);
    const std::string p = std::to_string(bar->Position());
    EXPECT_EQ(Log(), "position " + p + " @0, end " + p + " @" + p);
}

} // namespace
