#include "forms/Dialogs.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <memory>

namespace forms {

QMessageBox* MakeConfirmBox(const QString& message) {
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Confirm"), message);
    box->setObjectName(QStringLiteral("ConfirmDialog"));
    QPushButton* yes = box->addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box->addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    yes->setObjectName(QStringLiteral("Yes"));
    no->setObjectName(QStringLiteral("No"));
    box->setDefaultButton(yes);
    box->setEscapeButton(no);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

TModalResult ConfirmYesNo(const QString& message) {
    std::unique_ptr<QMessageBox> box(MakeConfirmBox(message));
    box->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = box->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        box->move(frame.topLeft());
    }
    box->exec();
    const auto* clicked = box->clickedButton();
    return clicked && clicked->objectName() == QStringLiteral("Yes") ? mrYes : mrNo;
}

} // namespace forms
