#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace media {

// What VIDEOPLAYER_RENDER asks for: auto (anything else it says), gl or
// software.
enum class RenderWish { Auto, Gl, Software };
RenderWish RenderWishFrom(const QByteArray& value);

// What a look at OpenGL found: no context at all, a context that did not
// come up whole (no surface, not current, no renderer's name), the renderer
// of a whole one (GL_RENDERER), or a look that failed itself (a probe that
// hung, crashed or could not start; `failure` says which).
struct GlProbeResult {
    enum class Outcome { NoContext, Incomplete, Renderer, Failed };
    Outcome outcome = Outcome::NoContext;
    QString renderer; // Renderer
    QString failure;  // Failed: "gave no answer within 2 s", "ended by SIGSEGV", ...
};

// Whether OpenGL draws the picture, and why not where it does not (the words
// the operator's log gives in "picture: software (...)").
struct RenderDecision {
    bool gl = false;
    QString why;
};

// The choice of renderer: software when asked for; under auto, software
// without a look at OpenGL where there is no GPU device, and where the look
// finds a software rasterizer; gl takes OpenGL on whatever renderer there
// is. `probe` looks at OpenGL, and is called only where the choice needs it.
RenderDecision DecideRenderer(RenderWish wish, bool gpuDevice,
                              const std::function<GlProbeResult()>& probe);

// Whether a GL_RENDERER names a rasterizer that draws on the CPU (llvmpipe,
// softpipe, swrast, ...).
bool SoftwareRasterizer(const QString& renderer);

// The engine's hardware decoding under the OpenGL renderer, from the device
// nodes there are: the interop the engine loads when its render context is
// made (gpu-hwdec-interop; the engine's libmpv renderer loads every one
// otherwise, and each library that finds no device of its own says so on
// stderr), and the decoding methods it may use (hwdec). VA-API needs a
// render node (/dev/dri/renderD*), NVDEC a /dev/nvidia* node.
struct HardwareDecoding {
    const char* interop;
    const char* hwdec;
};
HardwareDecoding HardwareDecodingFor(bool renderNode, bool nvidiaNode);

} // namespace media
