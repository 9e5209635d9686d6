/*
 * Builds the picture button, panel and label on Qt widgets, and supplies the default font and
 * button colour. The button's and panel's widgets keep a plain pointer to their control, read its
 * state when painting and report clicks through its Click, so they must not be painted or clicked
 * once the control is gone. Colours and the caption live in the widget itself; the glyph and the
 * bevel are kept by the control.
 */
#include "forms/StdCtrls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBitmap>
#include <QFontDatabase>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace forms {

QFont DefaultFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    // With the face missing, its name still leads the list and Qt goes on to the next family that
    // is installed.
    if (!QFontDatabase::families().contains(font.family())) {
        // DejaVu Sans covers Cyrillic and is on every Debian desktop.
        font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"),
                          QStringLiteral("Liberation Sans"), QStringLiteral("sans-serif")});
    }
    font.setPixelSize(11);
    return font;
}

QColor clBtnFace() {
    return QApplication::palette().color(QPalette::Button);
}

namespace {

class SpeedButtonWidget : public QAbstractButton {
public:
    explicit SpeedButtonWidget(TSpeedButton* owner) : owner_(owner) {
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus);
        connect(this, &QAbstractButton::clicked, [this] { owner_->Click(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPixmap glyph = owner_->Glyph();
        if (!glyph.isNull()) {
            const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
            QStyleOption option;
            option.initFrom(this);
            const QPixmap shown =
                mode == QIcon::Normal
                    ? glyph
                    : style()->generatedIconPixmap(QIcon::Disabled, glyph, &option);
            // Centred, and moved one pixel right and down while pressed: a 16-pixel glyph in a
            // 24-pixel button starts at 4, or at 5 when down.
            const QPoint at((width() - glyph.width()) / 2 + (isDown() ? 1 : 0),
                            (height() - glyph.height()) / 2 + (isDown() ? 1 : 0));
            p.drawPixmap(at, shown);
        }
        // A disabled button is never hot, so a flat one then has no frame; a button that is not
        // flat is framed either way.
        const bool hot = isEnabled() && (underMouse() || isDown());
        if (!owner_->Flat || hot) {
            // The flat button's frame: raised while hovered, sunken when down.
            const QColor light(255, 255, 255), dark(128, 128, 128);
            const QRect r = rect().adjusted(0, 0, -1, -1);
            p.setPen(isDown() ? dark : light);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(isDown() ? light : dark);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
    }
    void enterEvent(QEnterEvent* e) override {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        update();
        QAbstractButton::leaveEvent(e);
    }

private:
    TSpeedButton* owner_;
};

class PanelWidget : public QWidget {
public:
    PanelWidget(TPanel* owner, const TBevelCut* bevel) : owner_(owner), bevel_(bevel) {
        // Qt fills the widget with the palette's Window colour before paintEvent, which is how the
        // panel's Color shows.
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (*bevel_ == bvNone) {
            return;
        }
        QPainter p(this);
        // The outermost pixels: bottom() and right() are the last row and
        // column; one further in, the controls on the panel cover the edge.
        const QRect r = rect();
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        p.setPen(*bevel_ == bvRaised ? light : dark);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(*bevel_ == bvRaised ? dark : light);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
    // Another button pressed while the left is held clears the flag, so the left release then
    // makes no click. The base handler is not called: it would ignore the event and let it pass to
    // the parent widget.
    void mousePressEvent(QMouseEvent* e) override { pressed_ = e->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A click: left press, then the release inside the panel.
        if (pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            // Cleared before Click, so that a handler running its own event loop does not find the
            // press still pending.
            pressed_ = false;
            owner_->Click();
        }
        pressed_ = false;
    }
    void resizeEvent(QResizeEvent*) override { owner_->Realign(); }

private:
    TPanel* owner_;
    const TBevelCut* bevel_;
    bool pressed_ = false;
};

void SetBackground(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

} // namespace

TSpeedButton::TSpeedButton(TComponent* AOwner) : TControl(AOwner, new SpeedButtonWidget(this)) {}

void TSpeedButton::SetGlyph(const QPixmap& picture) {
    glyph_ = picture;
    if (!glyph_.isNull()) {
        const QImage image = glyph_.toImage();
        // Pixels of this colour anywhere in the picture become transparent, not just the
        // surrounding ones. A null picture has no pixel to read and simply clears the glyph.
        const QColor transparent = image.pixelColor(0, image.height() - 1);
        glyph_.setMask(glyph_.createMaskFromColor(transparent, Qt::MaskInColor));
    }
    Handle()->update();
}

// The widget is created before bevelOuter_ is initialised, so its constructor may only store the
// address, not read through it.
TPanel::TPanel(TComponent* AOwner)
    : TControl(AOwner, new PanelWidget(this, &bevelOuter_)),
      Color([this] { return Handle()->palette().color(QPalette::Window); },
            [this](const QColor& c) { SetBackground(Handle(), c); }),
      BevelOuter([this] { return bevelOuter_; },
                 [this](const TBevelCut& b) {
                     // Stored before Realign, as AlignArea derives its inset from it.
                     bevelOuter_ = b;
                     Realign();
                     Handle()->update();
                 }) {}

QRect TPanel::AlignArea() const {
    // Keeps the bevel's pixels out of the area: a 100 by 50 client area gives 98 by 48, or the
    // whole area with bvNone.
    const int inset = bevelOuter_ == bvNone ? 0 : 1;
    return ClientRect().adjusted(inset, inset, -inset, -inset);
}

TLabel::TLabel(TComponent* AOwner)
    : TControl(AOwner, new QLabel()),
      Caption([this] { return static_cast<QLabel*>(Handle())->text(); },
              [this](const QString& c) {
                  auto* label = static_cast<QLabel*>(Handle());
                  // The text goes in first because the size hint depends on it; the height stays
                  // as it was.
                  label->setText(c);
                  label->resize(label->sizeHint().width(), label->height());
              }),
      FontColor([this] { return Handle()->palette().color(QPalette::WindowText); },
                [this](const QColor& c) {
                    QPalette p = Handle()->palette();
                    p.setColor(QPalette::WindowText, c);
                    Handle()->setPalette(p);
                }) {}

} // namespace forms
