#include "forms/WaitRepaint.h"
#include "media/MpvDeviceFactory.h"
#include "program/Program.h"

int main(int argc, char** argv) {
    // Sound goes to the default output; the device falls back to none.
    return program::Run(argc, argv, [] { return media::MakeMpvDevice(forms::RepaintWindows); });
}
