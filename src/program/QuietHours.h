#pragma once

#include "desktop/ScreenPower.h"
#include "program/OpeningHours.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

namespace program {

// The hours the shop is shut. Outside its opening hours the show stops (the
// media closed, so the engine rests; both windows' timers off, so nothing
// moves it on), the screen saver's hold goes with the media, the screen is
// turned off (see forms::ScreenPower) and the show's black window stands in
// front; where nothing turns the screen off, that window is what covers it.
// At the opening the screen comes on and the show goes on at the file after
// the last one played, or where the start asked for it when the player was
// started in quiet hours.
//
// The hours are decided from the wall clock once a second, so that a step of
// the clock (NTP at boot, summer time) is followed at once. A person's input
// in quiet hours turns the screen on with the main window; `WakeSeconds` of
// no input after, it goes dark again. Under input=ignore input does nothing.
//
// UI thread only.
class QuietHours : public QObject {
public:
    using Clock = std::function<QDateTime()>;
    // `clock` reads the local wall clock, `power` turns the screen off (none
    // or empty: the black window alone).
    QuietHours(OpeningHours hours, Clock clock, std::unique_ptr<forms::ScreenPower> power);
    ~QuietHours() override;

    // The hours of the settings file; one log line for a value it cannot
    // take, which then leaves the player always open.
    static OpeningHours FromSettings();

    // Whether the shop is shut now (the heartbeat's state `quiet`).
    bool Quiet() const { return quiet_; }
    // Whether the screen is on for a person in quiet hours.
    bool Awake() const { return awake_; }

    // Asks the clock, and closes or opens. The timer calls it every kCheckMs;
    // the first call is the start's.
    void Check();
    // For the show's start: true where the hours hold it back, in which case
    // it starts at `index` at the opening instead.
    bool HoldShowStart(std::int32_t index);
    // A person's input (a key, a button, the wheel, a touch, the pointer).
    void Input();

    // Called whenever the show stops or goes on, before the screen goes off
    // (the composition root lets the screen saver's hold go at once).
    std::function<void()> OnChange;

    static constexpr int kCheckMs = 1000;
    static constexpr int kWakeSeconds = 60;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Close();
    void Open();
    void GoDark();
    void Wake();
    int WakeSeconds() const;

    OpeningHours hours_;
    Clock clock_;
    std::unique_ptr<forms::ScreenPower> power_;
    QTimer timer_;
    bool quiet_ = false;
    bool awake_ = false;
    bool coverLogged_ = false;
    // Since the last input, or since the windows last went dark.
    QElapsedTimer sinceInput_;
    // What the opening does: go on with the show, start it at an entry, or
    // give the main window back.
    enum class AtOpening { GoOn, StartAt, MainWindow };
    AtOpening atOpening_ = AtOpening::GoOn;
    std::int32_t startAt_ = -1;
};

// The quiet hours of the settings file for the program, with the session's
// ways to turn the screen off, their first look at the clock queued behind
// the start's show; null where the settings name no hours.
std::unique_ptr<QuietHours> StartQuietHours(std::function<void()> onChange);

// The one the program runs with, for whoever reports its state; null before
// it is made and where the settings name no hours.
const QuietHours* CurrentQuietHours();

} // namespace program
