#pragma once

#include "forms/Component.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace forms {

class TPopupMenu;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// A visual control: a thin owner of one Qt widget that gives the control the
// state the program relies on (Enabled, Visible, bounds, Hint, Tag) and
// routes its events through Dispatch.
//
// Visible is the control's own flag, not whether it is on screen: a visible
// control on a hidden form reads true. Bounds are relative to the parent's
// client area.
class TControl : public TComponent {
public:
    TControl(TComponent* AOwner, QWidget* widget);
    ~TControl() override;

    QWidget* Handle() const { return widget_; }
    // The widget children are placed in (a form's scrolled client area).
    virtual QWidget* ClientWidget() const { return widget_; }

    Property<TControl*> Parent;
    Property<bool> Enabled;
    Property<bool> Visible;
    Property<int> Left;
    Property<int> Top;
    Property<int> Width;
    Property<int> Height;
    Property<TAlign> Align;
    Property<QString> Hint;
    Property<bool> ShowHint;
    TNotifyEvent OnClick;
    // Opened by a context-menu request on the control: at the mouse for the
    // right button, at the control's top-left corner for the menu key.
    TPopupMenu* PopupMenu = nullptr;

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    virtual QRect BoundsRect() const;
    // Origin 0, 0 and the client size.
    virtual QRect ClientRect() const;
    // Runs OnClick through the dispatch point, as a click on the control does.
    virtual void Click();

    // The part of this control's client area that its aligned children
    // share: all of it, or what lies inside the bevels of a panel.
    virtual QRect AlignArea() const { return ClientRect(); }
    // Lays out the aligned children of this control, in creation order.
    void Realign();

protected:
    virtual void SetEnabledState(bool value);
    virtual void SetVisibleState(bool value);
    // What the flag and the bounds do to the widget: show or hide it, place it.
    virtual void ShowWidget(bool value);
    virtual void PlaceWidget(const QRect& bounds);

private:
    void SetParentControl(TControl* parent);
    void ApplyHint();
    void ChildAlignChanged(TControl* child);

    QPointer<QWidget> widget_;
    QObject* eventFilter_;
    TControl* parent_ = nullptr;
    std::vector<TControl*> alignedChildren_;
    bool visible_ = true;
    TAlign align_ = alNone;
    QString hint_;
    bool showHint_ = false;
};

} // namespace forms
