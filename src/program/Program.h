#pragma once

#include "program/CommandLine.h"
#include "program/Unit1.h"

// The program entry's steps, split so that tests can build the two windows
// around a scripted device without running the loop.
namespace program {

class QuietHours;

// Creates mainform (the application's main window) and then Form2, hidden.
void CreateForms(const MediaDeviceFactory& makeDevice);
// Destroys the windows, the last created first; the media component closes
// its device on the way.
void DestroyForms();
// The file given on the command line, once the list shows its folder: it
// is selected and played as a double click on its entry would.
void PlayAtStart(const QString& name);
// --show, once the list shows its folder: the show starts at the file the
// command line names, else at the first; the file a show resumes after is
// passed over. In quiet hours it waits for the opening.
void ShowAtStart(const CommandLine& command, QuietHours* quiet = nullptr);
// Builds the application and both windows, runs the loop, shuts down.
// `audioDevices` names the engine's sound devices (--list-audio-devices).
int Run(int argc, char** argv, const MediaDeviceFactory& makeDevice,
        const std::function<QStringList()>& audioDevices = {});

} // namespace program
