#pragma once

#include "forms/Component.h"

#include <QPoint>
#include <QPointer>

class QMenu;
class QAction;

namespace forms {

class TPopupMenu;

// One item of a context menu; its click runs OnClick through Dispatch.
class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    Property<QString> Caption;
    TNotifyEvent OnClick;
    void Click();

    QAction* Action() const { return action_; }

private:
    QAction* action_;
};

// A context menu, opened by a control whose PopupMenu it is.
class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;

    bool AutoPopup = true;
    void Add(TMenuItem* item);
    // Opens the menu at a global screen position; returns when it closed.
    void Popup(const QPoint& globalPos);
    QMenu* Menu() const { return menu_; }

private:
    QMenu* menu_;
};

} // namespace forms
