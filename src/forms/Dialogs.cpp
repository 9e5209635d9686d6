#include "forms/Dialogs.h"

#include "desktop/WaylandClient.h"
#include "desktop/WindowSystem.h"
#include "forms/Application.h"
#include "forms/Form.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <memory>

namespace forms {

QWidget* DialogParent() {
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    TForm* front = TForm::Front();
    return front ? front->Handle() : nullptr;
}

namespace {

// Yes before No wherever the desktop would lay the buttons out by their
// roles (GNOME, Xfce and the other GTK desktops put No first): the user reads
// the question's answers in the same order everywhere.
class YesNoOrder : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_DialogButtonLayout) {
            return QDialogButtonBox::WinLayout;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// The box ConfirmYesNo shows, built but not run.
QMessageBox* MakeConfirmBox(const QString& message) {
    // A box that belongs to the window in front: a tiling manager shows a
    // dialog over a full-screen window only when it is that window's own.
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Confirm"), message,
                                QMessageBox::NoButton, DialogParent());
    box->setObjectName(QStringLiteral("ConfirmDialog"));
    QPushButton* yes = box->addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box->addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    yes->setObjectName(QStringLiteral("Yes"));
    no->setObjectName(QStringLiteral("No"));
    if (auto* buttons = box->findChild<QDialogButtonBox*>()) {
        // The box owns the style and destroys it after its buttons, which
        // were made before it.
        auto* order = new YesNoOrder;
        order->setParent(box);
        buttons->setStyle(order);
    }
    box->setDefaultButton(yes);
    box->setEscapeButton(no);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

} // namespace

namespace {

// Keeps the input of every other window from the program while a box waits
// for its answer, and hands the box the keys typed into them while it has
// no keyboard focus of its own.
//
// This is the box's modality on Wayland. sway maps a dialog over a
// full-screen window without the keyboard focus, even that window's own
// dialog, and gives it only once the pointer moves onto it (an activation
// request only marks it urgent); the keyboard stays with the full-screen
// window. Qt drops the keys of a window that a modal box blocks before
// anyone sees them, so the box is shown without Qt's modality and this
// blocks in its place: Enter and Esc then answer the box as if typed there.
class BoxInput : public QObject {
public:
    explicit BoxInput(QDialog& box) : box_(box) { qApp->installEventFilter(this); }
    ~BoxInput() override { qApp->removeEventFilter(this); }
    BoxInput(const BoxInput&) = delete;
    BoxInput& operator=(const BoxInput&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!IsInput(event->type()) || Inside(watched)) {
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride) {
            // Taken, so that no shortcut of the window behind runs on it.
            event->accept();
        } else if (event->type() == QEvent::KeyPress && !box_.isActiveWindow()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            QKeyEvent press(QEvent::KeyPress, key->key(), key->modifiers(), key->text(),
                            key->isAutoRepeat(), static_cast<ushort>(key->count()));
            QCoreApplication::sendEvent(box_.focusWidget() ? box_.focusWidget() : &box_, &press);
        }
        return true;
    }

private:
    static bool IsInput(QEvent::Type type) {
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
        }
    }

    bool Inside(QObject* watched) const {
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            return widget->window() == &box_;
        }
        if (auto* window = qobject_cast<QWindow*>(watched)) {
            return window == box_.windowHandle();
        }
        return true; // not a window's input
    }

    QDialog& box_;
};

// Marks the box, once it is made and before it is mapped, as one that the
// window manager never gives the focus.
class NeverFocusedOnMap : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            NeverFocused(static_cast<QWidget*>(watched));
        }
        return false;
    }
};

int RunBlocking(QDialog& box) {
    box.setWindowModality(Qt::NonModal);
    const BoxInput input(box);
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec();
    return box.result();
}

int RunUnattended(QDialog& box, int closeAfterMs) {
    box.setWindowModality(Qt::NonModal);
    const BoxInput input(box);
    const QPointer<QWidget> owner = box.parentWidget();
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    QTimer expiry;
    expiry.setSingleShot(true);
    QObject::connect(&expiry, &QTimer::timeout, &box, [&box] { box.done(QDialog::Rejected); });
    // The box is about what the window showed; once the window is left, it
    // has nothing more to say.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &box, [&box, owner] {
        if (owner && !owner->isVisible()) {
            box.done(QDialog::Rejected);
        }
    });
    box.show();
    // Nobody gives a new window the keyboard where no window manager runs,
    // and a box that is not modal is not handed it by Qt either: the box
    // over the show takes it itself, so that Enter presses OK.
    if (!box.testAttribute(Qt::WA_ShowWithoutActivating)) {
        box.activateWindow();
    }
    expiry.start(closeAfterMs);
    watch.start(100);
    loop.exec();
    return box.result();
}

} // namespace

namespace {
int g_dialogsUp = 0;
} // namespace

bool AwaitingAnswer() {
    return g_dialogsUp > 0 || QApplication::activePopupWidget() != nullptr;
}

int RunModal(QDialog& box, int closeAfterMs) {
    struct Up {
        Up() { ++g_dialogsUp; }
        ~Up() { --g_dialogsUp; }
        Up(const Up&) = delete;
        Up& operator=(const Up&) = delete;
    } up;
    // Without a window manager nobody gives the focus back when the box
    // goes: X then leaves it on the root window, and typing reaches nothing.
    const QPointer<QWidget> window = QApplication::activeWindow();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    TForm* main = Application ? Application->MainForm() : nullptr;
    CentreOn(&box, main ? main->Monitor() : QGuiApplication::primaryScreen());
    // A window manager lowers a full-screen window below its docks once a
    // dialog of it has the focus (xfwm4, icewm, i3): the box leaves the
    // keyboard focus with the window, and takes the keys typed there.
    const bool keysFromOwner = UnderX11WindowManager();
    NeverFocusedOnMap neverFocused;
    if (keysFromOwner) {
        box.setAttribute(Qt::WA_ShowWithoutActivating);
        box.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        box.installEventFilter(&neverFocused);
    }
    int result = 0;
    if (closeAfterMs > 0) {
        result = RunUnattended(box, closeAfterMs);
    } else if (QtWaylandDisplay() || keysFromOwner) {
        result = RunBlocking(box);
    } else {
        result = box.exec();
    }
    if (window && window->isVisible()) {
        window->activateWindow();
        if (focus && focus->window() == window) {
            focus->setFocus(Qt::ActiveWindowFocusReason);
        }
    }
    return result;
}

TModalResult ConfirmYesNo(const QString& message) {
    std::unique_ptr<QMessageBox> box(MakeConfirmBox(message));
    RunModal(*box);
    const auto* clicked = box->clickedButton();
    return clicked && clicked->objectName() == QStringLiteral("Yes") ? mrYes : mrNo;
}

} // namespace forms
