/*
 * Picks the renderer once and keeps the pick in one static Choice, which the functions here share.
 * PrepareVideoOutput sets the environment and may start the look at OpenGL early; the first
 * MakeVideoRenderer decides, and later calls keep to the kind decided. The kind goes from
 * Undecided to Gl or Software, and from Gl to Software when OpenGL fails, but never back.
 * NotePicture logs the pick once, and a later fall to software logs its own line.
 */
#include "media/mpv/MpvRenderChoice.h"

#include "common/EventLog.h"
#include "media/mpv/MpvClient.h"
#include "media/mpv/MpvDeviceFactory.h"
#include "media/mpv/MpvDeviceOptions.h"
#include "media/picture/GlProbe.h"
#include "media/picture/MpvGlRenderer.h"
#include "media/picture/MpvSwRenderer.h"

#include <QDir>

#include <mpv/client.h>

namespace media {

namespace {

// The scaler callback keeps a plain pointer to the client, so the client must still be there
// whenever the renderer calls it.
std::unique_ptr<VideoRenderer> Software(MpvClient& client) {
    auto software = std::make_unique<MpvSwRenderer>(client.handle());
    software->setScaler = [c = &client](const char* scaler) { c->setString("sws-scaler", scaler); };
    return software;
}

enum class Kind { Undecided, Gl, Software };

struct Choice {
    Kind kind = Kind::Undecided;
    QString glRenderer; // GL_RENDERER of the context taken
    QString why;        // why software
    // True once the log names the picture used; a fall to software after that has to log itself.
    bool noted = false;
};

Choice& TheChoice() {
    static Choice choice;
    return choice;
}

RenderWish Wish() {
    return RenderWishFrom(qgetenv("VIDEOPLAYER_RENDER"));
}

// Device nodes are neither plain files nor folders, so only QDir::System lists them. A folder that
// does not exist gives an empty list, hence false.
bool HasNode(const char* folder, const char* pattern) {
    return !QDir(QLatin1String(folder)).entryList({QLatin1String(pattern)}, QDir::System).isEmpty();
}

bool HasGpuDevice() {
    return HasNode("/dev/dri", "renderD*");
}

// The first core's choice. gl makes its context here, and keeps it; auto
// looks in a child (a software rasterizer it finds is then never loaded
// here), and the context is made afterwards only where OpenGL is taken.
void Decide(GlContext& context) {
    Choice& choice = TheChoice();
    const RenderWish wish = Wish();
    // The look is handed over as a function, so that the rule can decide without paying for it.
    const RenderDecision decision = DecideRenderer(wish, HasGpuDevice(), [&] {
        if (wish == RenderWish::Auto) {
            return ProbeGlApart();
        }
        // Kept in the caller's `context`, so that MakeVideoRenderer need not make a second one.
        context = MakeGlContext();
        return context.seen;
    });
    choice.kind = decision.gl ? Kind::Gl : Kind::Software;
    choice.why = decision.why;
}

// Before the engine's OpenGL renderer is made, which loads its interops
// then; the decoding methods once it runs.
HardwareDecoding ChooseHardwareDecoding(MpvClient& client) {
    const HardwareDecoding methods =
        HardwareDecodingFor(HasGpuDevice(), HasNode("/dev", "nvidia[0-9]*"));
    mpv_set_property_string(client.handle(), "gpu-hwdec-interop", methods.interop);
    return methods;
}

} // namespace

void PrepareVideoOutput() {
    const RenderWish wish = Wish();
    if (wish == RenderWish::Software || (wish == RenderWish::Auto && !HasGpuDevice())) {
        return;
    }
    // Qt reads this as it loads its xcb platform plugin, so it has to be set before the
    // QGuiApplication is made. A value already there is kept.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
    }
    if (wish == RenderWish::Auto) {
        StartGlProbeApart();
    }
}

std::unique_ptr<VideoRenderer> MakeVideoRenderer(MpvClient& client) {
    Choice& choice = TheChoice();
    GlContext context;
    if (choice.kind == Kind::Undecided) {
        Decide(context);
    }
    // Empty when auto looked in a child, or when an earlier core made the decision.
    if (choice.kind == Kind::Gl && !context.context) {
        context = MakeGlContext();
    }
    if (choice.kind == Kind::Gl && context.context) {
        choice.glRenderer = context.seen.renderer;
        const HardwareDecoding methods = ChooseHardwareDecoding(client);
        auto gl = std::make_unique<MpvGlRenderer>(client.handle(), std::move(context.context),
                                                  std::move(context.surface));
        if (gl->valid()) {
            // Set only once the renderer is valid, so that a fall to software below does not leave
            // these methods switched on.
            client.setString("hwdec", methods.hwdec);
            return gl;
        }
        // The failed renderer is destroyed as this block ends, before the software one is made on
        // the same core.
        choice.why = QStringLiteral("the engine's OpenGL renderer did not start");
    } else if (choice.kind == Kind::Gl) {
        choice.why = QStringLiteral("no OpenGL context");
    }
    // Success has returned above, so Gl here means that OpenGL failed. Later cores then go
    // straight to software. Before the first play nothing is logged here, since NotePicture will
    // give `why`.
    if (choice.kind == Kind::Gl) {
        choice.kind = Kind::Software;
        if (choice.noted) {
            event_log::Log(QStringLiteral("picture: software (%1)").arg(choice.why));
        }
    }
    return Software(client);
}

std::unique_ptr<VideoRenderer> SoftwareInstead(MpvClient& client,
                                               std::unique_ptr<VideoRenderer> failed) {
    // The video taken off first, freeing the render context finds no video
    // output to fail, and the file plays on meanwhile.
    client.waitReply(client.setString("vid", "no"), QDeadlineTimer(kCommandTimeoutMs));
    if (const auto free = failed->release()) {
        free();
    }
    failed.reset();
    Choice& choice = TheChoice();
    choice.kind = Kind::Software;
    choice.why = QStringLiteral("OpenGL failed at the first frame");
    event_log::Log(QStringLiteral("picture: software (%1)").arg(choice.why));
    choice.noted = true;
    client.setString("hwdec", "no");
    // Made before the video track comes back, so that the video output starting with it finds a
    // render context.
    auto software = Software(client);
    client.setString("vid", "auto");
    return software;
}

void NotePicture(MpvClient& client) {
    Choice& choice = TheChoice();
    if (choice.noted || choice.kind == Kind::Undecided) {
        return;
    }
    choice.noted = true;
    if (choice.kind == Kind::Software) {
        event_log::Log(QStringLiteral("picture: software (%1)").arg(choice.why));
        return;
    }
    const auto reply = client.waitReply(client.getProperty("hwdec-current"), QDeadlineTimer(500));
    // No reply within 500 ms, an error, an empty value and "no" all end up as "none" in the log.
    QString method = reply && reply->error >= 0 ? reply->value.toString() : QString();
    if (method.isEmpty() || method == QLatin1String("no")) {
        method = QStringLiteral("none");
    }
    event_log::Log(QStringLiteral("picture: OpenGL on %1, hardware decoding %2")
                       .arg(choice.glRenderer, method));
}

} // namespace media
