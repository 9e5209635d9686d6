/*
 * Decides whether OpenGL or software draws the picture, and which hardware decoding goes with the
 * device nodes found. The parsed wish and a probe supplied by the caller go into the decision, and
 * the renderer name the probe brings back is matched against known CPU rasterizers. No result is
 * kept between calls.
 */
#include "media/picture/RenderRule.h"

namespace media {

RenderWish RenderWishFrom(const QByteArray& value) {
    // Trimmed and lowercased first, so " GL " still gives Gl.
    const QByteArray wish = value.trimmed().toLower();
    if (wish == "gl") {
        return RenderWish::Gl;
    }
    return wish == "software" ? RenderWish::Software : RenderWish::Auto;
}

RenderDecision DecideRenderer(RenderWish wish, bool gpuDevice,
                              const std::function<GlProbeResult()>& probe) {
    if (wish == RenderWish::Software) {
        return {false, QStringLiteral("as VIDEOPLAYER_RENDER says")};
    }
    // Stands before the probe so that this answer costs no look at OpenGL; Gl goes on to the probe
    // even without a GPU device.
    if (wish == RenderWish::Auto && !gpuDevice) {
        return {false, QStringLiteral("no GPU device")};
    }
    const GlProbeResult seen = probe();
    switch (seen.outcome) {
    case GlProbeResult::Outcome::NoContext:
    case GlProbeResult::Outcome::Incomplete:
        return {false, QStringLiteral("no OpenGL context")};
    case GlProbeResult::Outcome::Failed:
        return {false, QStringLiteral("the OpenGL probe %1").arg(seen.failure)};
    case GlProbeResult::Outcome::Renderer:
        break;
    }
    // Only Auto turns a CPU rasterizer down: under Gl, llvmpipe still gives OpenGL.
    if (wish == RenderWish::Auto && SoftwareRasterizer(seen.renderer)) {
        return {false, QStringLiteral("OpenGL is %1, not a GPU").arg(seen.renderer)};
    }
    return {true, QString()};
}

bool SoftwareRasterizer(const QString& renderer) {
    static const char* const kNames[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                         "swiftshader"};
    for (const char* name : kNames) {
        // Found anywhere in the name, since drivers may add details around it.
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

HardwareDecoding HardwareDecodingFor(bool renderNode, bool nvidiaNode) {
    // One interop, or all of them: the engine takes no list here. A method
    // named outright is tried alone; auto-safe would also try the others,
    // each through a library that says on stderr it found nothing.
    if (renderNode && nvidiaNode) {
        return {"all", "auto-safe"};
    }
    if (renderNode) {
        return {"vaapi", "vaapi"};
    }
    if (nvidiaNode) {
        return {"cuda", "nvdec"};
    }
    return {"no", "no"};
}

} // namespace media
