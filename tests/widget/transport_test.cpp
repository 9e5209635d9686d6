// The transport state table, row by row, on the scripted device: each event,
// the six enabled states after it and the device commands it sent.
#include "forms/Dispatch.h"
#include "support/ProgramFixture.h"

#include <gtest/gtest.h>

#include <functional>

using testing_support::ProgramFixture;

namespace {

// One step of the table. The act runs on whatever the rows before it left behind, and the other
// fields say what must hold once it returns.
struct Row {
    const char* event;
    std::function<void(ProgramFixture&)> act;
    // playbtn1 stopbtn1 pausebtn videopanel trackbar1 Timer1
    QString state;
    QStringList commands;
    // Left out, it stays empty, so the row also checks that nothing was reported.
    QStringList failures = {};
    // The window the device draws into after it, where the row plays.
    const QWidget* display = nullptr;
};

// The index is set before the handler is called, so that the handler runs with the new selection
// in place.
void Select(int index) {
    mainform->files1->ItemIndex = index;
    mainform->files1Change(mainform->files1);
}

void Play() {
    mainform->playbtn1Click(mainform->playbtn1);
}
// Calls the handler itself, so it runs even while pausebtn is disabled, as in the row that pauses
// after a stop.
void Pause() {
    mainform->pausebtnClick(mainform->pausebtn);
}
void Stop() {
    mainform->stopbtn1Click(mainform->stopbtn1);
}

// Handlers reached from the platform go through the dispatch point, which
// turns their failures into reports.
void Dispatched(void (*handler)()) {
    forms::Dispatch([handler] { handler(); });
}

} // namespace

// One fixture serves all the rows, so their order is part of the test: moving or dropping a row
// changes the state and the commands expected further down.
TEST(TransportStateTable, RowByRow) {
    ProgramFixture f;
    const QString a = f.PathOf("a.avi");
    const QString b = f.PathOf("b.mpg");
    const QString panelRect = QStringLiteral("rect 0,0,368x268");
    const QString failedOpen = QStringLiteral("Videoplayer: Not a media file.");
    const QString noDevice = QStringLiteral("Videoplayer: No MCI device open.");
    const QWidget* panel = mainform->videopanel->Handle();

    const std::vector<Row> rows = {
        {"start-up", [](auto&) {}, "0 0 0 0 0 0", {}},
        {"selection with a file name", [](auto&) { Select(0); }, "1 0 0 0 0 0", {}},
        {"selection without a file name", [](auto&) { Select(-1); }, "1 0 0 0 0 0", {}},
        {"play with an empty file name", [](auto&) { Play(); }, "1 0 0 0 0 0", {}},
        {"play, flag 0",
         [](auto&) {
             // The rows before left the index at -1, where Play sends nothing.
             Select(0);
             Play();
         },
         "0 1 1 1 1 1",
         {"open " + a, "window", "window", panelRect, "play"},
         {},
         panel},
        {"pause while playing", [](auto&) { Pause(); }, "0 1 1 1 1 1", {"pause"}},
        {"pause while paused", [](auto&) { Pause(); }, "0 1 1 1 1 1", {"resume"}},
        {"stop", [](auto&) { Stop(); }, "1 0 0 0 0 1", {"stop"}},
        {"pause while stopped sends nothing", [](auto&) { Pause(); }, "0 1 0 1 0 1", {}},
        {"play reaches the end of the medium",
         [](ProgramFixture& fx) {
             // The stop before did not close the device, so this play sends "close" ahead of
             // "open". Reaching the end then changes none of the six states and sends no command.
             Play();
             fx.device->Advance(fx.device->lengthValue);
         },
         "0 1 1 1 1 1",
         {"close", "open " + a, "window", "window", panelRect, "play"}},
        {"open fails, flag 0",
         [&](ProgramFixture& fx) {
             // The old device is closed before the open fails, so none is open for the next two
             // rows. Those expect the "No MCI device open" report and no command.
             fx.device->openFailures[b] = QStringLiteral("Not a media file");
             Select(1);
             Dispatched(&Play);
         },
         "1 1 1 1 1 1",
         {"close", "open " + b},
         {failedOpen}},
        {"stop with no device open",
         [](auto&) { Dispatched(&Stop); },
         "1 1 1 1 1 1",
         {},
         {noDevice}},
        {"pause with no device open",
         [](auto&) { Dispatched(&Pause); },
         "1 1 1 1 1 1",
         {},
         {noDevice}},
        {"play, flag 1",
         [](auto&) {
             // With the flag at 1 the picture goes to Form2, in a rectangle of its client size. No
             // "close" is expected, since the failed open left no device.
             Form2->Tag = 1;
             Select(0);
             Play();
         },
         "0 1 1 1 1 1",
         {"open " + a, "window", "window",
          QStringLiteral("rect 0,0,%1x%2")
              .arg(Form2->ClientRect().width())
              .arg(Form2->ClientRect().height()),
          "play"},
         {},
         Form2->ClientWidget()},
        {"open fails, flag 1, leaves the panel alone",
         [&](ProgramFixture& fx) {
             // Disabled by hand first: the fourth digit staying 0 shows that the failed play did
             // not enable the panel. With no Select before it, Play stays at 0 too, unlike after
             // the failure with flag 0.
             mainform->videopanel->Enabled = false;
             fx.device->openFailures[a] = QString();
             Dispatched(&Play);
         },
         "0 1 1 0 1 1",
         {"close", "open " + a},
         {"Videoplayer: Unknown error code."}},
    };

    for (const Row& row : rows) {
        row.act(f);
        EXPECT_EQ(f.TransportState(), row.state) << row.event;
        // Taking the commands also empties the record, so each row is compared with its own alone,
        // in order.
        EXPECT_EQ(f.TakeCommands(), row.commands) << row.event;
        EXPECT_EQ(f.TakeFailures(), row.failures) << row.event;
        if (row.display != nullptr) {
            EXPECT_EQ(f.device->window, row.display) << row.event;
        }
    }
}
