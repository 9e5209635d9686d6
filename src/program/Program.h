#pragma once

#include "program/Unit1.h"

// The program entry's steps, split so that tests can build the two windows
// around a scripted device without running the loop.
namespace program {

// Creates mainform (the application's main window) and then Form2, hidden.
void CreateForms(const MediaDeviceFactory& makeDevice);
// Destroys the windows, the last created first; the media component closes
// its device on the way.
void DestroyForms();
// Builds the application and both windows, runs the loop, shuts down.
int Run(int argc, char** argv, const MediaDeviceFactory& makeDevice);

} // namespace program
