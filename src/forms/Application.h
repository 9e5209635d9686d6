#pragma once

#include "forms/FormRegistry.h"

#include <QString>
#include <functional>
#include <memory>

class QApplication;
class QCoreApplication;
class QWidget;

namespace forms {

class CloseRequests;
class InputEvents;
class TForm;

// The title the application takes from its program file: the name without
// its folder, cut at the first ".", its first character in upper case and
// every other in lower case ("/usr/bin/videoplayer" -> "Videoplayer").
QString ApplicationTitleFrom(const QString& programPath);

// Makes the process's Qt application, which must exist before any form and
// outlive them all: Qt sees `programName` alone, so that its own options
// (-reverse, -style, ...) are not the user's to give; its environment
// variables are. Every window takes the icon at `iconPath`. Main thread,
// once.
std::unique_ptr<QCoreApplication> MakeQtApplication(char* programName, const QString& iconPath);

// The application object: the message loop, the forms (the first one
// created is the main form), the hint settings and the failure display.
//
// Threading: user-interface thread only.
class TApplication {
public:
    // Wraps an existing QApplication (tests) or the process's own.
    explicit TApplication(const QString& programPath);
    ~TApplication();

    // ms before a hint shows: given to the style once, when the application
    // is made.
    static constexpr int HintPause = 500;

    QString Title;
    bool ShowHint = true;
    int HintHidePause = 2500; // ms a hint stays

    // The forms register themselves here when they are made and leave when
    // they are destroyed. The first one is the main form; closing it ends
    // the loop.
    FormRegistry& Forms() { return forms_; }
    const FormRegistry& Forms() const { return forms_; }
    TForm* MainForm() const { return forms_.Main(); }

    // Runs the message loop until Terminate; returns the exit status.
    int Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Handles every message that is waiting, then returns.
    void ProcessMessages();

    // Shows a failure: a modal box with the title as caption, an error
    // icon, the message by FailureText and OK; over a form with a
    // MessageTimeout the box goes by itself (see RunModal). Tests may
    // replace the box.
    void ShowException(const QString& message);
    std::function<void(const QString& text, const QString& caption)> FailureBox;
    // Told the text of each failure as its box goes up (the program writes
    // it to its log).
    std::function<void(const QString& text)> OnFailure;
    // How many failure boxes are up right now (they stack).
    int ExceptionsShowing() const { return exceptionsShowing_; }

    // Told of every input the user gives a window of the program (a key, a
    // mouse button, a movement of the mouse, the wheel, a touch) before the
    // window sees it, a form's that ignores its input included.
    std::function<void()> OnInput;

private:
    FormRegistry forms_;
    std::unique_ptr<CloseRequests> closeRequests_;
    std::unique_ptr<InputEvents> inputEvents_;
    bool terminated_ = false;
    bool running_ = false;
    int exceptionsShowing_ = 0;
};

// The one application object of the process, as the program's units reach
// it. Null outside the application's lifetime.
extern TApplication* Application;

} // namespace forms
