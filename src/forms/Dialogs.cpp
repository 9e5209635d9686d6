#include "forms/Dialogs.h"

#include "forms/Application.h"
#include "forms/Form.h"
#include "forms/WindowSystem.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QTimer>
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

int RunUnattended(QDialog& box, int closeAfterMs) {
    box.setWindowModality(Qt::NonModal);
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
    expiry.start(closeAfterMs);
    watch.start(100);
    loop.exec();
    return box.result();
}

} // namespace

int RunModal(QDialog& box, int closeAfterMs) {
    // Without a window manager nobody gives the focus back when the box
    // goes: X then leaves it on the root window, and typing reaches nothing.
    const QPointer<QWidget> window = QApplication::activeWindow();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    TForm* main = Application ? Application->MainForm() : nullptr;
    CentreOn(&box, main ? main->Monitor() : QGuiApplication::primaryScreen());
    const int result = closeAfterMs > 0 ? RunUnattended(box, closeAfterMs) : box.exec();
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
