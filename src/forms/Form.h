#pragma once

#include "forms/Control.h"

#include <QColor>

namespace forms {

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// A top-level, borderless, maximized window. Maximized means covering the
// screen's available geometry, placed by us because neither a kiosk nor
// Xvfb has a window manager that would do it; a shown form is placed again
// whenever the available area changes or one of the program's forms is
// moved, resized, shown or hidden.
//
// With AutoScroll the client area scrolls when it is smaller than the
// controls on it. The client widget is the parent of the form's controls
// and the window a media device draws into.
class TForm : public TControl {
public:
    TForm(TComponent* AOwner, bool autoScroll);
    ~TForm() override;

    Property<QString> Caption;
    Property<QColor> Color;
    TNotifyEvent OnClick;
    TCloseEvent OnClose;
    // A close request by Esc (for windows the user leaves with Esc).
    bool CloseOnEscape = false;

    QWidget* ClientWidget() const override { return client_; }
    QRect ClientRect() const override;

    // Shows the window maximized, or only raises it when it is shown; either
    // way it ends in front and active.
    void Show();
    void Hide();
    // Asks OnClose for the action: the main form's close ends the program,
    // any other form is hidden by default.
    void Close();
    // Runs the window's click action: OnClick through Dispatch.
    void Click() override;
    bool Showing() const;

    // Puts the form over the available area of its screen, if it is shown.
    void PlaceMaximized();

private:
    struct Windows {
        QWidget* window;
        QWidget* client;
    };
    static Windows MakeWindows(bool autoScroll);
    TForm(TComponent* AOwner, Windows windows);

    QWidget* window_;
    QWidget* client_;
};

} // namespace forms
