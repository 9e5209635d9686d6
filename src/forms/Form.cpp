#include "forms/Form.h"

#include "desktop/WindowSystem.h"
#include "forms/Application.h"
#include "forms/Dispatch.h"

#include <algorithm>

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace forms {

namespace {

// The application's forms, or null where there is no application (some
// tests make forms alone); such a form takes part in no order of forms.
FormRegistry* Registry() {
    return Application ? &Application->Forms() : nullptr;
}

// Every form of the application, or without one the form `alone` (if any).
// After a change of the monitors the window manager, where one runs, is
// watched anew until the form covers its monitor.
void PlaceForms(TForm* alone, bool monitorsChanged = false) {
    auto place = [monitorsChanged](TForm* f) {
        if (monitorsChanged) {
            f->WatchFit();
        }
        f->PlaceFullScreen();
    };
    if (FormRegistry* forms = Registry()) {
        for (TForm* f : forms->All()) {
            place(f);
        }
    } else if (alone) {
        place(alone);
    }
}

// The same, once the event that asks for it has been handled. With an
// application the call belongs to it, so that it still places the other
// forms when this one is gone by then; a form alone takes its call with it.
void PlaceFormsLater(TForm* form, bool monitorsChanged = false) {
    if (Application) {
        QMetaObject::invokeMethod(
            qApp, [monitorsChanged] { PlaceForms(nullptr, monitorsChanged); },
            Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(
            form->Handle(), [form, monitorsChanged] { PlaceForms(form, monitorsChanged); },
            Qt::QueuedConnection);
    }
}

void WatchScreen(QScreen* screen, TForm* form) {
    QObject::connect(screen, &QScreen::geometryChanged, form->Handle(),
                     [form] { PlaceForms(form, true); });
}

} // namespace

// The events of the top-level window that the form acts on.
class FormEvents : public QObject {
public:
    FormEvents(TForm* form, QObject* parent) : QObject(parent), form_(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Close:
            if (watched == form_->Handle()) {
                // A close request from the window system: the form decides.
                event->ignore();
                form_->Close();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (form_->CloseOnEscape && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                form_->Close();
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
            if (watched == form_->ClientWidget() &&
                static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                pressed_ = true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (watched == form_->ClientWidget() && pressed_ &&
                static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                pressed_ = false;
                auto* e = static_cast<QMouseEvent*>(event);
                if (form_->ClientWidget()->rect().contains(e->position().toPoint())) {
                    form_->Click();
                }
            }
            break;
        case QEvent::MouseMove:
            // Seen on the window system's window, which gets every movement
            // over any of the form's widgets, tracked or not.
            if (watched == form_->Handle()->windowHandle()) {
                form_->PointerMoved();
            }
            break;
        case QEvent::Show:
        case QEvent::Hide:
            if (watched == form_->Handle()) {
                form_->WatchPointer(event->type() == QEvent::Show);
                if (event->type() == QEvent::Show) {
                    form_->WatchFit();
                }
            }
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Resize:
            if (watched == form_->Handle()) {
                PlaceFormsLater(form_);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    TForm* form_;
    bool pressed_ = false;
};

TForm::Windows TForm::MakeWindows(bool autoScroll) {
    if (!autoScroll) {
        auto* w = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
        return {w, w};
    }
    auto* area = new QScrollArea(nullptr);
    area->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    area->setFrameShape(QFrame::NoFrame);
    // The form itself never holds the focus: a click on a control that takes
    // none (a speed button) leaves it where it was.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    auto* client = new QWidget();
    area->setWidget(client);
    return {area, client};
}

TForm::TForm(TComponent* AOwner, bool autoScroll) : TForm(AOwner, MakeWindows(autoScroll)) {}

TForm::TForm(TComponent* AOwner, Windows windows)
    : TControl(AOwner, windows.window),
      Caption([this] { return window_->windowTitle(); },
              [this](const QString& c) { window_->setWindowTitle(c); }),
      Color([this] { return client_->palette().color(QPalette::Window); },
            [this](const QColor& c) {
                for (QWidget* w : {window_, client_}) {
                    QPalette p = w->palette();
                    p.setColor(QPalette::Window, c);
                    w->setPalette(p);
                    w->setAutoFillBackground(true);
                }
            }),
      window_(windows.window), client_(windows.client) {
    // Hidden until shown; the control flag follows.
    Visible = false;
    events_ = new FormEvents(this, window_);
    window_->installEventFilter(events_);
    if (client_ != window_) {
        client_->installEventFilter(events_);
    }
    for (QScreen* s : QGuiApplication::screens()) {
        WatchScreen(s, this);
    }
    QObject::connect(qApp, &QGuiApplication::screenAdded, window_, [this](QScreen* s) {
        WatchScreen(s, this);
        PlaceForms(this, true);
    });
    // Qt moves the windows of a monitor that goes to another one only after
    // this signal.
    QObject::connect(qApp, &QGuiApplication::screenRemoved, window_,
                     [this] { PlaceFormsLater(this, true); });
    if (FormRegistry* forms = Registry()) {
        forms->Add(this);
    }
}

TForm::~TForm() {
    if (FormRegistry* forms = Registry()) {
        forms->Remove(this);
    }
    // The controls go before the window they live in.
    DestroyComponents();
    // The window itself goes after the form (with the control it is), and
    // is hidden on its way: nothing of the form may see that any more.
    delete events_;
    events_ = nullptr;
}

QRect TForm::ClientRect() const {
    if (auto* area = qobject_cast<QScrollArea*>(window_)) {
        return QRect(QPoint(0, 0), area->viewport()->size());
    }
    return QRect(0, 0, window_->width(), window_->height());
}

bool TForm::Showing() const {
    return Visible;
}

QScreen* TForm::Monitor() const {
    if (window_->isVisible()) {
        // Where the window lies, as the X server has it: Qt's own screen and
        // geometry of a window can stay behind when a window manager moves
        // it to another monitor as one goes or comes back. On Wayland no
        // client knows where its window lies.
        if (ClientPlacesWindows()) {
            if (QScreen* s = QGuiApplication::screenAt(PlacedGeometry(window_).center())) {
                return s;
            }
        }
        if (window_->screen()) {
            return window_->screen();
        }
    }
    if (monitor_) {
        return monitor_;
    }
    if (placed_) {
        // The monitor it was on went away while it was withdrawn (a cable
        // pulled): it comes back where the forms in front of it are, or
        // were last, which is where the user looks, not on whichever
        // monitor is primary now.
        if (const FormRegistry* forms = Registry()) {
            const std::vector<TForm*>& shown = forms->Shown();
            for (auto f = shown.rbegin(); f != shown.rend(); ++f) {
                if (*f == this) {
                    continue;
                }
                if ((*f)->window_->isVisible() || (*f)->monitor_) {
                    return (*f)->Monitor();
                }
            }
        }
    }
    return QGuiApplication::primaryScreen();
}

QScreen* TForm::TargetMonitor() const {
    TForm* main = Application ? Application->MainForm() : nullptr;
    return main && main != this ? main->Monitor() : Monitor();
}

TForm* TForm::Front() {
    const FormRegistry* forms = Registry();
    return forms ? forms->Front() : nullptr;
}

QWindow* TForm::FrontWindow() {
    TForm* front = Front();
    return front ? front->Handle()->windowHandle() : nullptr;
}

void TForm::PutOn(QScreen* monitor) {
    if (!monitor) {
        return;
    }
    monitor_ = monitor;
    placed_ = true;
    window_->setScreen(monitor);
    // A window manager makes a window full screen on the monitor it was
    // mapped on, so it is mapped there. On Wayland the compositor alone
    // places windows; the size still matters, as a hidden form may have been
    // given no size at all, and then its first frame never reaches the
    // screen.
    if (ClientPlacesWindows()) {
        window_->setGeometry(monitor->geometry());
    } else {
        window_->resize(monitor->geometry().size());
    }
}

void TForm::PlaceFullScreen() {
    if (!window_->isVisible() || WindowManagerRunning()) {
        return;
    }
    QScreen* screen = Monitor();
    if (!screen) {
        return;
    }
    const QRect area = screen->geometry();
    if (window_->geometry() != area) {
        window_->setGeometry(area);
    }
}

void TForm::WatchFit() {
    if (!UnderX11WindowManager()) {
        return;
    }
    if (!fit_) {
        fit_ = new QTimer(window_);
        fit_->setSingleShot(true);
        QObject::connect(fit_, &QTimer::timeout, window_, [this] { CheckFit(); });
    }
    fitAsked_ = 0;
    // Look 0 comes early, for a panel only.
    fitLooks_ = -1;
    fit_->start(kPanelLookMs);
}

void TForm::CheckFit() {
    QScreen* screen = Monitor();
    if (!window_->isVisible() || !screen || ++fitLooks_ > kFitLooks) {
        return;
    }
    if (fitLooks_ == 0) {
        // A panel over the window shows until it is mended; the window's
        // place may still be on its way, and is looked at from the next look.
        fit_->start(kFitCheckMs - kPanelLookMs);
        if (PlacedGeometry(window_) == screen->geometry() && DockAbove(window_)) {
            ++fitAsked_;
            AskKeepAbove(window_);
        }
        return;
    }
    // Looked at again later whatever this look finds, at growing pauses.
    fit_->start(kFitCheckMs << std::min(fitLooks_, 5));
    const bool fits = PlacedGeometry(window_) == screen->geometry();
    if ((fits && !DockAbove(window_)) || fitAsked_ >= kFitAsks) {
        return;
    }
    ++fitAsked_;
    if (fits) {
        // Over the monitor, with a panel over it all the same (xfwm4 leaves
        // one that keeps itself above over a full-screen window it maps):
        // kept above, the window goes over the panel.
        AskKeepAbove(window_);
        return;
    }
    // The manager left the window as it was (icewm, when the screen's size
    // changes under a window it has mapped before) or put it below its bar
    // (awesome, when it maps a full-screen window): the state asked again
    // makes it fit the window to the monitor. A manager may drop the second
    // request of the pair, and the next round mends that; the pauses grow
    // for a manager that takes its time.
    AskFullScreenAgain(window_);
}

void TForm::Show() {
    if (!Showing()) {
        if (client_ != window_) {
            // The scroll range covers every control, shown or not.
            QRect extent;
            for (QObject* o : client_->children()) {
                if (auto* w = qobject_cast<QWidget*>(o)) {
                    extent |= w->geometry();
                }
            }
            client_->setMinimumSize(extent.right() + 1, extent.bottom() + 1);
        }
    }
    if (FormRegistry* forms = Registry()) {
        forms->BringToFront(this);
    }
    Visible = true;
    ShowOnlyTheFront();
    PlaceFullScreen();
    window_->raise();
    window_->activateWindow();
}

void TForm::Hide() {
    Visible = false;
}

void TForm::PrepareToMap() {
    PutOn(TargetMonitor());
    // Asked for every time: a window manager drops the state of a window
    // that is withdrawn, and Qt takes that over.
    window_->setWindowState((window_->windowState() & ~Qt::WindowMaximized) | Qt::WindowFullScreen);
    // A taskbar lists the program by its main form alone, also for the
    // moment of a switch when both forms are mapped.
    if (Application && Application->MainForm() != this) {
        MarkSkipTaskbar(window_);
    }
}

void TForm::SetVisibleState(bool value) {
    if (FormRegistry* forms = Registry()) {
        if (value) {
            forms->MarkShown(this);
        } else {
            forms->MarkHidden(this);
        }
    }
    TControl::SetVisibleState(value);
    ShowOnlyTheFront();
}

void TForm::PlaceWidget(const QRect& bounds) {
    if (held_) {
        heldBounds_ = bounds;
    } else {
        window_->setGeometry(bounds);
    }
}

QRect TForm::BoundsRect() const {
    return held_ && heldBounds_ ? *heldBounds_ : window_->geometry();
}

void TForm::Withdraw() {
    held_ = false;
    if (window_->isVisible()) {
        monitor_ = Monitor();
        window_->hide();
    }
    if (heldBounds_) {
        window_->setGeometry(*heldBounds_);
        heldBounds_.reset();
    }
}

namespace {

// The look at the forms held on screen for the front one. UI thread only.
struct HoldBack {
    QPointer<QTimer> look;
    QDeadlineTimer deadline;
    bool askedAgain = false; // the incoming form's full-screen state
};
HoldBack& Hold() {
    static HoldBack hold;
    return hold;
}

} // namespace

void TForm::ShowOnlyTheFront() {
    FormRegistry* forms = Registry();
    if (!forms) {
        // A form alone has no other to switch with.
        if (!Visible) {
            Withdraw();
        } else if (!window_->isVisible()) {
            PrepareToMap();
            window_->show();
        }
        return;
    }
    TForm* front = forms->Front();
    if (front && !front->window_->isVisible() && !Application->Terminated()) {
        // It comes back where the main form is now, which may be another
        // monitor than the one it was withdrawn from.
        front->PrepareToMap();
        front->window_->show();
    }
    if (front && front->window_->isVisible()) {
        // A form held on screen that comes to the front again stays as it is.
        front->held_ = false;
        front->heldBounds_.reset();
    } else {
        front = nullptr;
    }
    bool holding = false;
    for (TForm* f : forms->All()) {
        if (f != front && f->window_->isVisible()) {
            f->held_ = true;
            holding = true;
        }
    }
    if (!holding) {
        return;
    }
    HoldBack& hold = Hold();
    if (!hold.look) {
        hold.look = new QTimer(qApp);
        hold.look->setSingleShot(true);
        QObject::connect(hold.look, &QTimer::timeout, [] { WithdrawHeldOnceCovered(); });
    }
    if (!hold.look->isActive()) {
        hold.deadline = QDeadlineTimer(kHoldBackMs);
        hold.askedAgain = false;
        // The first look comes once the event loop runs: a program that
        // hides one form and then shows another has done both by then.
        hold.look->start(0);
    }
}

void TForm::WithdrawHeldOnceCovered() {
    FormRegistry* forms = Registry();
    if (!forms) {
        return;
    }
    TForm* front = forms->Front();
    if (front && (front->held_ || !front->window_->isVisible())) {
        front = nullptr;
    }
    std::vector<QWidget*> held;
    for (TForm* f : forms->All()) {
        if (f->held_) {
            held.push_back(f->window_);
        }
    }
    if (held.empty()) {
        return;
    }
    QScreen* monitor = front ? front->Monitor() : nullptr;
    const bool covered = front && monitor && ShownOver(front->window_, monitor->geometry(), held);
    // A manager that keeps the front form unmapped while another is full
    // screen (i3, once the show has been entered twice) maps it only once
    // that one goes: held longer, the switch would only take longer.
    const bool keptOff = front && !Viewable(front->window_) &&
                         Hold().deadline.remainingTime() < kHoldBackMs - kHoldUnmappedMs;
    if (front && monitor && !covered && !keptOff && !Hold().deadline.hasExpired()) {
        // A manager that tiles the incoming form beside a full-screen one
        // (i3) makes it full screen, and the other not, when asked again.
        if (!Hold().askedAgain && Viewable(front->window_) &&
            Hold().deadline.remainingTime() < kHoldBackMs - kFitAgainMs &&
            PlacedGeometry(front->window_) != monitor->geometry()) {
            Hold().askedAgain = true;
            AskFullScreenAgain(front->window_);
        }
        Hold().look->start(kHoldLookMs);
        return;
    }
    if (front) {
        // Painted at the size it has now before the window under it goes.
        front->window_->repaint();
    }
    for (TForm* f : forms->All()) {
        if (f->held_) {
            f->Withdraw();
        }
    }
    if (front && !covered) {
        // Such a manager also leaves it out of the full-screen state: asked
        // again at once now that the other has gone, and watched anew.
        if (UnderX11WindowManager() && monitor &&
            PlacedGeometry(front->window_) != monitor->geometry()) {
            AskFullScreenAgain(front->window_);
        }
        front->WatchFit();
    }
}

void TForm::WatchPointer(bool mapped) {
    if (!HideStillPointer) {
        return;
    }
    if (!pointerStill_) {
        pointerStill_ = new QTimer(window_);
        pointerStill_->setSingleShot(true);
        pointerStill_->setInterval(kPointerStillMs);
        QObject::connect(pointerStill_, &QTimer::timeout, window_,
                         [this] { window_->setCursor(Qt::BlankCursor); });
    }
    if (mapped) {
        // The window system's window exists once the window is mapped; a
        // second install of the filter only moves it to the front.
        if (QWindow* w = window_->windowHandle()) {
            w->installEventFilter(events_);
        }
        pointerStill_->start();
    } else {
        pointerStill_->stop();
        window_->unsetCursor();
    }
}

void TForm::PointerMoved() {
    if (!pointerStill_) {
        return;
    }
    if (window_->testAttribute(Qt::WA_SetCursor)) {
        window_->unsetCursor();
    }
    pointerStill_->start();
}

void TForm::Close() {
    const bool isMain = Application && Application->MainForm() == this;
    TCloseAction action = isMain ? caFree : caHide;
    bool handled = true;
    if (OnClose) {
        handled = false;
        Dispatch([&] {
            OnClose(this, action);
            handled = true;
        });
    }
    if (!handled || action == caNone) {
        return;
    }
    if (isMain) {
        // Ended first, so that hiding the main form shows no form behind it.
        Application->Terminate();
        Hide();
    } else if (action == caMinimize) {
        window_->showMinimized();
    } else {
        Hide();
    }
}

void TForm::Click() {
    Notify(OnClick, this);
}

} // namespace forms
