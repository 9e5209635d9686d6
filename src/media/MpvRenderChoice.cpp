/*
 * Picks between OpenGL and software drawing for each engine core, and writes the outcome to the
 * event log. One process-wide choice is shared by all the functions: the first MakeVideoRenderer
 * call settles it, and later cores follow it. The choice can fall from OpenGL to software, when a
 * context or renderer fails to start or SoftwareInstead replaces one that failed, but it does not
 * go back. PrepareVideoOutput runs ahead of all this and applies the same environment and device
 * tests without making a context.
 */
#include "media/MpvRenderChoice.h"

#include "common/EventLog.h"
#include "media/MpvClient.h"
#include "media/MpvDeviceFactory.h"
#include "media/MpvDeviceOptions.h"
#include "media/MpvGlRenderer.h"
#include "media/MpvSwRenderer.h"

#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace media {

namespace {

std::unique_ptr<VideoRenderer> Software(MpvClient& client) {
    auto software = std::make_unique<MpvSwRenderer>(client.handle());
    // The callback keeps a bare pointer, so the client must outlive the renderer.
    software->setScaler = [c = &client](const char* scaler) { c->setString("sws-scaler", scaler); };
    return software;
}

enum class Kind { Undecided, Gl, Software };

struct Choice {
    Kind kind = Kind::Undecided;
    QString glRenderer; // GL_RENDERER of the context taken
    QString why;        // why software
    // Set once the log has its line; a change of kind after that has to log itself.
    bool noted = false;
};

Choice& TheChoice() {
    static Choice choice;
    return choice;
}

// Case and surrounding blanks are ignored, so " GL " gives "gl"; unset or unknown values give
// "auto".
QByteArray Wish() {
    const QByteArray wish = qgetenv("VIDEOPLAYER_RENDER").trimmed().toLower();
    return wish == "gl" || wish == "software" ? wish : QByteArray("auto");
}

// Render nodes are device files, which QDir lists only with the System filter. A missing directory
// gives an empty list, hence false.
bool HasGpuDevice() {
    return !QDir(QStringLiteral("/dev/dri"))
                .entryList({QStringLiteral("renderD*")}, QDir::System)
                .isEmpty();
}

bool SoftwareRasterizer(const QString& renderer) {
    static const char* const kNames[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                         "swiftshader"};
    for (const char* name : kNames) {
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// A GL context current on an offscreen surface, and its GL_RENDERER; empty
// when none came up whole.
struct Context {
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    QString renderer;
};

Context MakeContext() {
    Context c;
    c.context = std::make_unique<QOpenGLContext>();
    c.surface = std::make_unique<QOffscreenSurface>();
    if (!c.context->create()) {
        return {};
    }
    // The surface takes the format the created context really got, since makeCurrent needs the two
    // to be compatible.
    c.surface->setFormat(c.context->format());
    c.surface->create();
    if (!c.surface->isValid() || !c.context->makeCurrent(c.surface.get()) ||
        !c.context->isValid()) {
        return {};
    }
    const auto* name =
        reinterpret_cast<const char*>(c.context->functions()->glGetString(GL_RENDERER));
    if (name == nullptr || *name == '\0') {
        return {};
    }
    c.renderer = QString::fromUtf8(name);
    return c;
}

// The first core's choice, which makes a context only where it may be taken.
void Decide(Context& context) {
    Choice& choice = TheChoice();
    const QByteArray wish = Wish();
    // Set ahead of the tests, so that every early return leaves a decided kind and only a reason
    // to fill in.
    choice.kind = Kind::Software;
    if (wish == "software") {
        choice.why = QStringLiteral("as VIDEOPLAYER_RENDER says");
        return;
    }
    if (wish == "auto" && !HasGpuDevice()) {
        choice.why = QStringLiteral("no GPU device");
        return;
    }
    if (wish == "auto" && qEnvironmentVariableIsEmpty("LP_NUM_THREADS")) {
        // A software rasterizer found here is let go again: it starts no
        // threads of its own meanwhile.
        qputenv("LP_NUM_THREADS", "0");
    }
    context = MakeContext();
    if (!context.context) {
        choice.why = QStringLiteral("no OpenGL context");
        return;
    }
    // Only "auto" turns a rasterizer down: with "gl" set, a context on llvmpipe is kept.
    if (wish == "auto" && SoftwareRasterizer(context.renderer)) {
        choice.why = QStringLiteral("OpenGL is %1, not a GPU").arg(context.renderer);
        context = {};
        return;
    }
    choice.kind = Kind::Gl;
    choice.glRenderer = context.renderer;
}

} // namespace

void PrepareVideoOutput() {
    const QByteArray wish = Wish();
    if (wish == "software" || (wish == "auto" && !HasGpuDevice())) {
        return;
    }
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
    }
}

// The context stays empty when software was chosen, and control then falls through to the last
// line.
std::unique_ptr<VideoRenderer> MakeVideoRenderer(MpvClient& client) {
    Choice& choice = TheChoice();
    Context context;
    if (choice.kind == Kind::Undecided) {
        Decide(context);
    } else if (choice.kind == Kind::Gl) {
        context = MakeContext();
    }
    if (choice.kind == Kind::Gl && context.context) {
        auto gl = std::make_unique<MpvGlRenderer>(client.handle(), std::move(context.context),
                                                  std::move(context.surface));
        if (gl->valid()) {
            // The engine options start with hwdec off; it is turned on only once the OpenGL
            // renderer is known to work.
            client.setString("hwdec", "auto-safe");
            return gl;
        }
        choice.why = QStringLiteral("the engine's OpenGL renderer did not start");
    } else if (choice.kind == Kind::Gl) {
        choice.why = QStringLiteral("no OpenGL context");
    }
    if (choice.kind == Kind::Gl) {
        choice.kind = Kind::Software;
        // If NotePicture has already written its line it will not write another, so the change is
        // logged here; otherwise NotePicture reports it later.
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
    // Undoes the "auto-safe" that MakeVideoRenderer set for the OpenGL renderer.
    client.setString("hwdec", "no");
    auto software = Software(client);
    // Video is selected again only now, when the new renderer is there to take its frames.
    client.setString("vid", "auto");
    return software;
}

// Writes at most one line per process, and none before a choice is made.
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
    // Waits half a second at most; no answer, an error or "no" is all logged as "none".
    const auto reply = client.waitReply(client.getProperty("hwdec-current"), QDeadlineTimer(500));
    QString method = reply && reply->error >= 0 ? reply->value.toString() : QString();
    if (method.isEmpty() || method == QLatin1String("no")) {
        method = QStringLiteral("none");
    }
    event_log::Log(QStringLiteral("picture: OpenGL on %1, hardware decoding %2")
                       .arg(choice.glRenderer, method));
}

} // namespace media
