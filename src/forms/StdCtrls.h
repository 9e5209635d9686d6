#pragma once

#include "forms/Control.h"

#include <QColor>
#include <QFont>
#include <QPixmap>

namespace forms {

// The colours the windows use.
inline const QColor clBlack{0, 0, 0};
inline const QColor clLime{0, 255, 0};
inline const QColor clSilver{192, 192, 192};
// The face colour of buttons and panels in the current palette.
QColor clBtnFace();

enum TBevelCut { bvNone, bvLowered, bvRaised };

// The font every control uses: the classic 8-point dialog face asked for by
// name, falling back to a sans-serif face with Cyrillic, 11 pixels high.
QFont DefaultFont();

// A flat picture button. Flat: a border shows only while the mouse is over
// it or it is pressed. The picture's bottom-left colour is transparent; a
// disabled button shows Qt's disabled rendering of the picture.
class TSpeedButton : public TControl {
public:
    explicit TSpeedButton(TComponent* AOwner);
    bool Flat = true;
    // Takes the picture; its bottom-left pixel's colour becomes transparent.
    void SetGlyph(const QPixmap& picture);
    QPixmap Glyph() const { return glyph_; }

private:
    QPixmap glyph_;
};

// A panel: a rectangle with an optional one-pixel bevel; it can be clicked.
class TPanel : public TControl {
public:
    explicit TPanel(TComponent* AOwner);
    Property<QColor> Color;
    Property<TBevelCut> BevelOuter;
    QRect AlignArea() const override;

private:
    TBevelCut bevelOuter_ = bvRaised;
};

// A one-line text label; its width follows the text.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);
    Property<QString> Caption;
    Property<QColor> FontColor;
};

} // namespace forms
