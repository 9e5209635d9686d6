#pragma once

#include "forms/Component.h"
#include "forms/ExtCtrls.h"

#include <cstdint>
#include <functional>

namespace program {

// The main window that a click or a key in the show brought up goes back
// into the show once nobody has given the player any input for `seconds`
// (the settings' return-after): on a kiosk a passer-by's tap must not end
// the show for good. It goes back as a click on the picture would, at the
// file that was playing (the show then moves on from it if it has ended),
// or, with nothing open, at the entry after the selected one. Any input
// starts the count again; it waits while a box, the exit question or a menu
// is up, and starts again once it has gone.
//
// Threading: UI thread only.
class ReturnToShow {
public:
    // `seconds` 0: never. The timer belongs to `owner`.
    ReturnToShow(int seconds, forms::TComponent* owner);
    ~ReturnToShow();
    ReturnToShow(const ReturnToShow&) = delete;
    ReturnToShow& operator=(const ReturnToShow&) = delete;

    // The show has just given way to the main window: the count starts.
    void Left();
    // The user's input: the count starts again.
    void Input();
    // Goes back into the show once the count is over; the timer calls it
    // every kTickMs while it counts.
    void Tick();
    bool Counting() const { return counting_; }

    static constexpr int kTickMs = 250;
    // Milliseconds on a monotonic clock; tests put their own clock here.
    std::function<std::int64_t()> Clock;

private:
    void Count(bool on);
    void GoBack();

    const int seconds_;
    forms::TTimer* timer_;
    bool counting_ = false;
    std::int64_t since_ = 0;
};

// The program's, made with the forms and destroyed with them; null outside.
extern ReturnToShow* returnToShow;

// The show has given way to the main window (a click, Esc or the window
// system's close): said in the log, and the count starts.
void ShowLeft();

} // namespace program
