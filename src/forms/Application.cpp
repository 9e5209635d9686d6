#include "forms/Application.h"

#include "forms/CloseRequests.h"
#include "forms/Dialogs.h"
#include "forms/Dispatch.h"
#include "forms/Form.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QProxyStyle>
#include <QWindow>

namespace forms {

// Sees every event of the application before its receiver does: tells the
// application's OnInput of the user's input, and drops the input of a form
// that ignores it. Seen at the window system's window as well as at the
// widgets, so that nothing of a dropped press reaches a control, however
// it is delivered (a picture's own native window hands its presses on).
class InputEvents : public QObject {
public:
    explicit InputEvents(TApplication& application) : application_(application) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool moved = event->type() == QEvent::MouseMove;
        if (!moved && !IsAction(event->type())) {
            return false;
        }
        if (application_.OnInput) {
            application_.OnInput();
        }
        return !moved && IgnoredBy(watched);
    }

private:
    // What acts on a window: everything of the user's but the pointer's
    // movement.
    static bool IsAction(QEvent::Type type) {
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
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }

    // Whether `watched` is a window or widget of a form that ignores input.
    bool IgnoredBy(QObject* watched) const {
        QWidget* top = nullptr;
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            top = widget->window();
        } else if (auto* window = qobject_cast<QWindow*>(watched)) {
            while (window->parent() != nullptr) {
                window = window->parent();
            }
            for (TForm* form : application_.Forms().All()) {
                if (form->Handle()->windowHandle() == window) {
                    return form->IgnoreInput;
                }
            }
            return false;
        }
        for (TForm* form : application_.Forms().All()) {
            if (form->Handle() == top) {
                return form->IgnoreInput;
            }
        }
        return false;
    }

    TApplication& application_;
};

std::unique_ptr<QCoreApplication> MakeQtApplication(char* programName, const QString& iconPath) {
    // Qt keeps both for the application's life.
    static int argc = 1;
    static char* argv[] = {programName, nullptr};
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setWindowIcon(QIcon(iconPath));
    return app;
}

TApplication* Application = nullptr;

QString ApplicationTitleFrom(const QString& programPath) {
    QString name = QFileInfo(programPath).fileName();
    const auto dot = name.indexOf(u'.');
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.isEmpty()) {
        return name;
    }
    return name.left(1).toUpper() + name.mid(1).toLower();
}

namespace {
// Qt takes the tooltip delay from the style; the hide delay is per widget.
class HintStyle : public QProxyStyle {
public:
    explicit HintStyle(int wakeUp) : wakeUp_(wakeUp) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_ToolTip_WakeUpDelay) {
            return wakeUp_;
        }
        if (hint == SH_ToolTip_FallAsleepDelay) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    int wakeUp_;
};
} // namespace

TApplication::TApplication(const QString& programPath) : Title(ApplicationTitleFrom(programPath)) {
    Application = this;
    if (qApp) {
        QApplication::setStyle(new HintStyle(HintPause));
        closeRequests_ = std::make_unique<CloseRequests>();
        qApp->installNativeEventFilter(closeRequests_.get());
        inputEvents_ = std::make_unique<InputEvents>(*this);
        qApp->installEventFilter(inputEvents_.get());
    }
}

TApplication::~TApplication() {
    if (closeRequests_ && qApp) {
        qApp->removeNativeEventFilter(closeRequests_.get());
        qApp->removeEventFilter(inputEvents_.get());
    }
    if (Application == this) {
        Application = nullptr;
    }
}

int TApplication::Run() {
    if (TForm* main = MainForm()) {
        main->Show();
    }
    if (terminated_) {
        return 0;
    }
    running_ = true;
    const int status = QApplication::exec();
    running_ = false;
    return status;
}

void TApplication::Terminate() {
    terminated_ = true;
    // Not quit(): Qt's quit first asks every window to close and gives up
    // when one says no, and a form's close request is the form's to decide
    // (the full-screen form answers it by showing the main form again).
    // Only a running loop is told: an exit with none running would make
    // every later loop (a dialog's, in tests) return at once.
    if (running_) {
        QApplication::exit(0);
    }
}

void TApplication::ProcessMessages() {
    QApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::ShowException(const QString& message) {
    const QString text = FailureText(message);
    if (OnFailure) {
        OnFailure(text);
    }
    struct Showing {
        int& count;
        explicit Showing(int& c) : count(++c) {}
        ~Showing() { --count; }
    } showing(exceptionsShowing_);
    if (FailureBox) {
        FailureBox(text, Title);
        return;
    }
    QMessageBox box(QMessageBox::Critical, Title, text, QMessageBox::Ok, DialogParent());
    box.setObjectName(QStringLiteral("FailureBox"));
    box.setWindowModality(Qt::ApplicationModal);
    const TForm* front = TForm::Front();
    RunModal(box, front != nullptr ? front->MessageTimeout : 0);
}

} // namespace forms
