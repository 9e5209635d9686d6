/*
 * Ties each control to one Qt widget and lays out aligned children within their parent. Property
 * reads and writes go through lambdas to the widget or to private fields, and a write then brings
 * the dependent layout or tool tip up to date. A parent holds plain pointers to its children in a
 * list that SetParentControl and the destructor maintain and Realign walks. Changes to a child's
 * alignment, visibility or bounds lead back to the parent's Realign, while an event filter on the
 * widget opens the popup menu.
 */
#include "forms/Control.h"

#include "forms/Application.h"
#include "forms/Dispatch.h"
#include "forms/Menu.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <algorithm>

namespace forms {

namespace {
class ContextMenuFilter : public QObject {
public:
    ContextMenuFilter(TControl* control, QObject* parent) : QObject(parent), control_(control) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != control_->Handle()) {
            return false;
        }
        // Shift+F10 asks for the context menu as the menu key does; Qt
        // turns only the menu key into a context menu event.
        const bool shiftF10 = event->type() == QEvent::KeyPress &&
                              static_cast<QKeyEvent*>(event)->key() == Qt::Key_F10 &&
                              static_cast<QKeyEvent*>(event)->modifiers() == Qt::ShiftModifier;
        if (event->type() != QEvent::ContextMenu && !shiftF10) {
            return false;
        }
        TPopupMenu* menu = control_->PopupMenu;
        if (!menu || !menu->AutoPopup) {
            return false;
        }
        // The order of the test matters: a Shift+F10 event is a QKeyEvent, so the cast to
        // QContextMenuEvent may run only when shiftF10 is false.
        const bool byKeyboard = shiftF10 || static_cast<QContextMenuEvent*>(event)->reason() ==
                                                QContextMenuEvent::Keyboard;
        const QPoint at = byKeyboard ? control_->Handle()->mapToGlobal(QPoint(0, 0))
                                     : static_cast<QContextMenuEvent*>(event)->globalPos();
        menu->Popup(at);
        return true;
    }

private:
    TControl* control_;
};
} // namespace

// The lambdas capture this and run only on later access, so they may name members that are
// initialised after them. Writing one bound goes through SetBounds with the other three read back
// from the widget. The filter is a child of the widget and goes with it.
TControl::TControl(TComponent* AOwner, QWidget* widget)
    : TComponent(AOwner),
      Parent([this] { return parent_; }, [this](TControl* const& p) { SetParentControl(p); }),
      Enabled([this] { return widget_ && widget_->isEnabled(); },
              [this](const bool& v) { SetEnabledState(v); }),
      Visible([this] { return visible_; }, [this](const bool& v) { SetVisibleState(v); }),
      Left([this] { return BoundsRect().x(); },
           [this](const int& v) { SetBounds(v, Top, Width, Height); }),
      Top([this] { return BoundsRect().y(); },
          [this](const int& v) { SetBounds(Left, v, Width, Height); }),
      Width([this] { return BoundsRect().width(); },
            [this](const int& v) { SetBounds(Left, Top, v, Height); }),
      Height([this] { return BoundsRect().height(); },
             [this](const int& v) { SetBounds(Left, Top, Width, v); }),
      Align([this] { return align_; },
            [this](const TAlign& a) {
                align_ = a;
                // With no parent the value is only stored; SetParentControl lays the control out
                // when it gets one.
                if (parent_) {
                    parent_->ChildAlignChanged(this);
                }
            }),
      Hint([this] { return hint_; },
           [this](const QString& h) {
               hint_ = h;
               ApplyHint();
           }),
      ShowHint([this] { return showHint_; },
               [this](const bool& v) {
                   showHint_ = v;
                   ApplyHint();
               }),
      widget_(widget), eventFilter_(new ContextMenuFilter(this, widget)) {
    widget_->installEventFilter(eventFilter_);
}

TControl::~TControl() {
    if (parent_) {
        auto& list = parent_->alignedChildren_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // The QPointer is null if Qt has already destroyed the widget along with its parent widget,
    // and deleting null does nothing.
    delete widget_.data();
}

void TControl::SetParentControl(TControl* parent) {
    if (parent_) {
        auto& list = parent_->alignedChildren_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    parent_ = parent;
    // Reparenting hides a widget; the control's own Visible decides.
    widget_->setParent(parent ? parent->ClientWidget() : nullptr);
    // A widget without a parent is a top-level window in Qt, so a control that loses its parent
    // stays hidden while visible_ keeps its value.
    widget_->setVisible(visible_ && parent);
    if (parent_) {
        // Every child joins the list, alNone ones too, so a later change of Align needs no change
        // here. The newest goes last and is placed after its siblings of the same alignment.
        parent_->alignedChildren_.push_back(this);
        parent_->Realign();
    }
}

void TControl::SetEnabledState(bool value) {
    widget_->setEnabled(value);
}

void TControl::SetVisibleState(bool value) {
    if (visible_ == value) {
        return;
    }
    visible_ = value;
    if (parent_ || widget_->isWindow()) {
        ShowWidget(value);
    }
    // Realign skips hidden children, so hiding one frees its strip for the others and showing it
    // takes the strip back.
    if (parent_ && align_ != alNone) {
        parent_->Realign();
    }
}

// Negative sizes become 0. For an aligned control the parent then overrides part of the request:
// an alTop child keeps the height asked for but gets its position and width from the free area.
// Its own children are laid out last, against the final size.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    PlaceWidget(QRect(ALeft, ATop, std::max(0, AWidth), std::max(0, AHeight)));
    if (align_ != alNone && parent_) {
        parent_->Realign();
    }
    Realign();
}

void TControl::ShowWidget(bool value) {
    widget_->setVisible(value);
}

void TControl::PlaceWidget(const QRect& bounds) {
    widget_->setGeometry(bounds);
}

QRect TControl::BoundsRect() const {
    return widget_->geometry();
}

QRect TControl::ClientRect() const {
    return QRect(0, 0, widget_->width(), widget_->height());
}

void TControl::Click() {
    Notify(OnClick, this);
}

void TControl::ChildAlignChanged(TControl*) {
    Realign();
}

void TControl::Realign() {
    // The platform's rule: top and bottom children first take full-width
    // strips off the free area, left and right ones take what is left, and a
    // client-aligned child fills the rest.
    QRect area = AlignArea();
    // Widgets are placed directly because SetBounds on an aligned child would call this Realign
    // again without end. For example, in a 200 by 100 area a top child 20 high and a bottom child
    // 10 high leave rows 20 to 89; a left child 50 wide and a right child 30 wide then leave
    // columns 50 to 169, so the client child gets 120 by 70.
    auto place = [&](TAlign which) {
        for (TControl* c : alignedChildren_) {
            if (c->align_ != which || !c->visible_) {
                continue;
            }
            QWidget* w = c->widget_;
            switch (which) {
            case alTop:
                w->setGeometry(area.left(), area.top(), area.width(), w->height());
                area.setTop(area.top() + w->height());
                break;
            case alBottom:
                // QRect's bottom() is top + height - 1, hence the + 1: with bottom 99 and height
                // 10 the child starts at 90 and the free area then ends at 89. The right edge
                // works the same way.
                w->setGeometry(area.left(), area.bottom() + 1 - w->height(), area.width(),
                               w->height());
                area.setBottom(area.bottom() - w->height());
                break;
            case alLeft:
                w->setGeometry(area.left(), area.top(), w->width(), area.height());
                area.setLeft(area.left() + w->width());
                break;
            case alRight:
                w->setGeometry(area.right() + 1 - w->width(), area.top(), w->width(),
                               area.height());
                area.setRight(area.right() - w->width());
                break;
            case alClient:
                // The area is not reduced here, so several client-aligned children all get the
                // same rectangle.
                w->setGeometry(area);
                break;
            case alNone:
                break;
            }
        }
    };
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) {
        place(a);
    }
}

void TControl::ApplyHint() {
    // The application's settings are read at this moment; a later change to them reaches the
    // widget when Hint or ShowHint is next written.
    const bool show = showHint_ && (!Application || Application->ShowHint);
    widget_->setToolTip(show ? hint_ : QString());
    widget_->setToolTipDuration(Application ? Application->HintHidePause : 2500);
}

} // namespace forms
