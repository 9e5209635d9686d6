#pragma once

#include "media/picture/RenderRule.h"

#include <QByteArrayList>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <memory>

namespace media {

// A GL context current on an offscreen surface, and what was seen of it: the
// context and its surface are there only when it came up whole.
struct GlContext {
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    GlProbeResult seen;
};
// UI thread, with the application made.
GlContext MakeGlContext();

// A look at OpenGL that leaves nothing in this process: the GL driver that
// a context loads (hundreds of MiB of address space), its descriptors and
// threads stay in a process for good, so the context is made in a child, the
// player's own executable started with kGlProbeArgument on the same display,
// which writes what it saw on its standard output and ends. Its standard
// error goes nowhere. A child that has not answered and ended within
// kGlProbeTimeoutMs (a driver that hangs) is killed; one that crashed, or
// could not be started (no descriptor or process left), is a failed look.
// Costs this process a pipe, for the look's length. UI thread.
inline constexpr const char* kGlProbeArgument = "--opengl-probe-child";
inline constexpr int kGlProbeTimeoutMs = 2000;
GlProbeResult ProbeGlApart();
// Starts that look without waiting for it, so that the child makes its
// context beside the player's own start instead of after it; ProbeGlApart
// then takes its answer, the deadline counted from here. Main thread (the
// child ends with the thread that started it), before the device is made.
void StartGlProbeApart();

// The same look with any program as the child (for tests): `arguments`
// include the program's name.
GlProbeResult ProbeGlIn(const QByteArray& program, const QByteArrayList& arguments, int timeoutMs);

// The child's side: whether this process was started as a probe, and its
// whole life if so (main's first call, before anything else is set up).
bool IsGlProbe(int argc, char** argv);
int RunGlProbe(char** argv);

} // namespace media
