#pragma once

#include <QString>
#include <functional>
#include <memory>

class QApplication;
class QWidget;

namespace forms {

class TForm;

// The title the application takes from its program file: the name without
// its folder, cut at the first ".", its first character in upper case and
// every other in lower case ("/usr/bin/videoplayer" -> "Videoplayer").
QString ApplicationTitleFrom(const QString& programPath);

// The application object: the message loop, the main form (the first form
// created), the hint settings and the failure display.
class TApplication {
public:
    // Wraps an existing QApplication (tests) or the process's own.
    explicit TApplication(const QString& programPath);
    ~TApplication();

    QString Title;
    bool ShowHint = true;
    int HintPause = 500;      // ms before a hint shows
    int HintHidePause = 2500; // ms a hint stays

    TForm* MainForm() const { return mainForm_; }
    // The first form registered becomes the main form; closing it ends the
    // loop.
    void RegisterForm(TForm* form);
    void FormDestroyed(TForm* form);

    // Runs the message loop until Terminate; returns the exit status.
    int Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Handles every message that is waiting, then returns.
    void ProcessMessages();

    // Shows a failure: a modal box with the title as caption, an error
    // icon, the message by FailureText and OK. Tests may replace the box.
    void ShowException(const QString& message);
    std::function<void(const QString& text, const QString& caption)> FailureBox;
    // How many failure boxes are up right now (they stack).
    int ExceptionsShowing() const { return exceptionsShowing_; }

private:
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool running_ = false;
    int exceptionsShowing_ = 0;
};

// The one application object of the process, as the program's units reach
// it. Null outside the application's lifetime.
extern TApplication* Application;

} // namespace forms
