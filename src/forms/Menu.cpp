/*
 * Wraps a Qt menu and its actions as components; a triggered action runs its item's Click, which
 * notifies OnClick.
 */
#include "forms/Menu.h"

#include "forms/Dispatch.h"

#include <QAction>
#include <QMenu>

namespace forms {

// The lambdas capture this because Caption is initialized before action_ exists.
TMenuItem::TMenuItem(TComponent* AOwner)
    : TComponent(AOwner), Caption([this] { return action_->text(); },
                                  [this](const QString& c) { action_->setText(c); }),
      action_(new QAction()) {
    QObject::connect(action_, &QAction::triggered, [this] { Click(); });
}

TMenuItem::~TMenuItem() {
    // Qt drops a deleted action from the menus holding it.
    delete action_;
}

void TMenuItem::Click() {
    Notify(OnClick, this);
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), menu_(new QMenu()) {
    menu_->setObjectName(QStringLiteral("PopupMenu"));
}

TPopupMenu::~TPopupMenu() {
    delete menu_;
}

void TPopupMenu::Add(TMenuItem* item) {
    // The menu does not take ownership; the item still deletes its action.
    menu_->addAction(item->Action());
}

void TPopupMenu::Popup(const QPoint& globalPos) {
    menu_->exec(globalPos);
}

} // namespace forms
