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

namespace forms {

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
    }
}

TApplication::~TApplication() {
    if (closeRequests_ && qApp) {
        qApp->removeNativeEventFilter(closeRequests_.get());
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
