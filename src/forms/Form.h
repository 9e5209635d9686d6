#pragma once

#include "forms/Control.h"

#include <QColor>
#include <QPointer>
#include <QScreen>

#include <optional>

class QTimer;

class QWindow;

namespace forms {

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// A top-level, borderless window that covers the whole monitor, panels and
// taskbars included: the window manager's (or compositor's) full-screen
// state where one runs, and the monitor's geometry, placed by us, where none
// does (a kiosk, or Xvfb in tests). A shown form is placed again whenever a
// monitor changes or one of the program's forms is moved, resized, shown or
// hidden; under an X11 window manager, which places it then, the form asks
// for the full-screen state again where the manager has not made it cover
// its monitor after a change of the monitors or after it was mapped.
//
// Of the forms that are shown only the front one is on screen. One behind
// it stays shown to the program (Showing(), Visible) but is withdrawn from
// the window system, so that Alt+Tab and tiling managers see one window of
// the program once a switch is over; it comes back when the forms in front
// of it are hidden, or when it is shown again. At a switch the incoming form
// is mapped first, and the outgoing one (hidden, or now behind) stays on
// screen under it until it is on screen over the whole monitor, so that no
// frame of the desktop shows between the two: a form hidden while no other
// is shown stays until the program has had the chance to show the next,
// that is until the event loop runs. Only the main form is listed in
// taskbars and pagers, the others are marked to be left out.
//
// The application keeps the forms and the order of the shown ones
// (TApplication::Forms); a form made where there is no application is on
// its own, the front of nothing but itself.
//
// Monitors: the main form opens on the primary monitor; every other form,
// and the dialogs, go to the monitor that holds the main form (the one it
// was last on screen on while it is hidden).
//
// With AutoScroll the client area scrolls when it is smaller than the
// controls on it. The client widget is the parent of the form's controls
// and the window a media device draws into.
class TForm : public TControl {
public:
    TForm(TComponent* AOwner, bool autoScroll);
    ~TForm() override;

    Property<QString> Caption;
    Property<QColor> Color;
    TNotifyEvent OnClick;
    TCloseEvent OnClose;
    // A close request by Esc (for windows the user leaves with Esc).
    bool CloseOnEscape = false;
    // For a window that runs with nobody in front of it: a failure box that
    // comes up while it is in front goes by itself after this many ms, and
    // does not hold the window meanwhile. 0: the box waits for its answer.
    int MessageTimeout = 0;
    // The mouse pointer hides after kPointerStillMs without movement over
    // the shown form and comes back on the next movement (for windows that
    // show a picture to look at).
    bool HideStillPointer = false;
    static constexpr int kPointerStillMs = 1000;
    // For a window nobody passing by may act on: no mouse button, wheel,
    // touch or key reaches it or its controls (the application drops them).
    // The pointer still moves, and hides when still; a close request from
    // the window system still reaches OnClose.
    bool IgnoreInput = false;

    QWidget* ClientWidget() const override { return client_; }
    QRect ClientRect() const override;

    // Shows the window full screen, or only raises it when it is shown;
    // either way it ends in front and active.
    void Show();
    void Hide();
    // Asks OnClose for the action: the main form's close ends the program,
    // any other form is hidden by default.
    void Close();
    // Runs the window's click action: OnClick through Dispatch.
    void Click() override;
    bool Showing() const;
    // The monitor that holds the form, or held it when it was last on
    // screen (where that monitor is gone, the one the forms in front of it
    // are or were last on); the primary monitor before the form was ever
    // shown.
    QScreen* Monitor() const;

    // The shown form in front of the others, or null.
    static TForm* Front();
    // The window system's window of that form, or null.
    static QWindow* FrontWindow();

    // Where no window manager runs, puts the form over the whole of its
    // monitor if it is on screen.
    void PlaceFullScreen();
    // Where a window manager runs on X11, checks a few times over the next
    // seconds that the form covers its monitor with no panel over it, and
    // asks the manager for the full-screen state again (or, under a panel,
    // to keep it above) while it does not. Started when the form is mapped
    // and when the monitors change.
    void WatchFit();
    static constexpr int kFitCheckMs = 100;
    static constexpr int kPanelLookMs = 20;
    static constexpr int kFitAsks = 5;
    // The looks the watch takes, a fitting window's included: a manager
    // under load may place the window below its bar after a first look
    // found it fitting.
    static constexpr int kFitLooks = 7;
    // The longest an outgoing form stays on screen for the incoming one,
    // and the pause between looks at the incoming one meanwhile.
    static constexpr int kHoldBackMs = 1000;
    static constexpr int kHoldLookMs = 5;
    // The hold ends sooner where the manager has not mapped the incoming
    // form after this long.
    static constexpr int kHoldUnmappedMs = 60;
    // ... and asks for the full-screen state again where the manager has
    // mapped it elsewhere than over the monitor after this long.
    static constexpr int kFitAgainMs = 20;

protected:
    void SetVisibleState(bool value) override;
    // The form maps and withdraws its window itself; bounds the program sets
    // while its window is held on screen wait until it is withdrawn.
    void ShowWidget(bool) override {}
    void PlaceWidget(const QRect& bounds) override;
    QRect BoundsRect() const override;

private:
    struct Windows {
        QWidget* window;
        QWidget* client;
    };
    static Windows MakeWindows(bool autoScroll);
    TForm(TComponent* AOwner, Windows windows);

    // The monitor the form goes to when it is shown.
    QScreen* TargetMonitor() const;
    void PutOn(QScreen* monitor);
    // On its monitor and in the full-screen state, before it is mapped.
    void PrepareToMap();
    // Maps the front form, and withdraws the others once it is on screen.
    void ShowOnlyTheFront();
    // Withdraws the forms held on screen once the front one covers them, or
    // once the hold has lasted kHoldBackMs; looks again later until then.
    static void WithdrawHeldOnceCovered();
    void Withdraw();
    // The still pointer's watch: started when the window is mapped, ended
    // (and the pointer shown) when it is unmapped.
    void WatchPointer(bool mapped);
    void PointerMoved();
    void CheckFit();
    friend class FormEvents;

    QWidget* window_;
    QWidget* client_;
    QPointer<QScreen> monitor_;
    bool placed_ = false;            // put on a monitor at least once
    QObject* events_;                // the filter of the window's events
    QTimer* pointerStill_ = nullptr; // made on the first watch
    QTimer* fit_ = nullptr;          // made on the first watch of the fit
    int fitAsked_ = 0;               // requests since the watch began
    int fitLooks_ = 0;               // looks since the watch began
    // On screen though hidden or behind, until the front form covers it.
    bool held_ = false;
    std::optional<QRect> heldBounds_; // set by the program meanwhile
};

} // namespace forms
