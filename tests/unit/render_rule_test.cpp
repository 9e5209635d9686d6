// Which renderer draws the picture, from what VIDEOPLAYER_RENDER asks, whether
// there is a GPU device and what a look at OpenGL found; the look in a child
// and what its end means; the hardware decoding offered for the devices.
#include "media/picture/GlProbe.h"
#include "media/picture/RenderRule.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <dirent.h>

namespace {

using media::GlProbeResult;
using media::RenderWish;
using Outcome = GlProbeResult::Outcome;

struct Row {
    RenderWish wish;
    bool gpuDevice;
    GlProbeResult seen;
    bool probed; // whether the rule looks at OpenGL at all
    bool gl;
    const char* why;
};

const GlProbeResult kNothing{Outcome::NoContext, {}, {}};
const GlProbeResult kIncomplete{Outcome::Incomplete, {}, {}};
const GlProbeResult kGpu{Outcome::Renderer, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", {}};
const GlProbeResult kLlvmpipe{Outcome::Renderer, "llvmpipe (LLVM 15.0.6, 256 bits)", {}};
const GlProbeResult kSoftpipe{Outcome::Renderer, "softpipe", {}};
const GlProbeResult kHung{Outcome::Failed, {}, "gave no answer within 2 s"};

TEST(RenderRule, Table) {
    const Row rows[] = {
        // software: never a look, whatever there is.
        {RenderWish::Software, true, kGpu, false, false, "as VIDEOPLAYER_RENDER says"},
        {RenderWish::Software, false, kGpu, false, false, "as VIDEOPLAYER_RENDER says"},
        // auto: no device, no look.
        {RenderWish::Auto, false, kGpu, false, false, "no GPU device"},
        {RenderWish::Auto, true, kGpu, true, true, ""},
        {RenderWish::Auto, true, kLlvmpipe, true, false,
         "OpenGL is llvmpipe (LLVM 15.0.6, 256 bits), not a GPU"},
        {RenderWish::Auto, true, kSoftpipe, true, false, "OpenGL is softpipe, not a GPU"},
        {RenderWish::Auto, true, kNothing, true, false, "no OpenGL context"},
        {RenderWish::Auto, true, kIncomplete, true, false, "no OpenGL context"},
        {RenderWish::Auto, true, kHung, true, false, "the OpenGL probe gave no answer within 2 s"},
        // gl: whatever GL there is, device or not.
        {RenderWish::Gl, false, kLlvmpipe, true, true, ""},
        {RenderWish::Gl, true, kGpu, true, true, ""},
        {RenderWish::Gl, false, kNothing, true, false, "no OpenGL context"},
        {RenderWish::Gl, true, kIncomplete, true, false, "no OpenGL context"},
    };
    for (const Row& row : rows) {
        bool probed = false;
        const media::RenderDecision decision = media::DecideRenderer(row.wish, row.gpuDevice, [&] {
            probed = true;
            return row.seen;
        });
        SCOPED_TRACE(testing::Message()
                     << "wish " << int(row.wish) << ", device " << row.gpuDevice << ", seen "
                     << int(row.seen.outcome) << " " << row.seen.renderer.toStdString());
        EXPECT_EQ(probed, row.probed);
        EXPECT_EQ(decision.gl, row.gl);
        EXPECT_EQ(decision.why.toStdString(), row.why);
    }
}

TEST(RenderRule, WishFromTheVariable) {
    EXPECT_EQ(media::RenderWishFrom(""), RenderWish::Auto);
    EXPECT_EQ(media::RenderWishFrom(" GL\n"), RenderWish::Gl);
    EXPECT_EQ(media::RenderWishFrom("Software"), RenderWish::Software);
    EXPECT_EQ(media::RenderWishFrom("opengl"), RenderWish::Auto);
}

TEST(RenderRule, HardwareDecodingOnlyWhereItsDeviceIs) {
    struct Case {
        bool render, nvidia;
        const char* interop;
        const char* hwdec;
    } cases[] = {
        {false, false, "no", "no"},
        {true, false, "vaapi", "vaapi"},
        {false, true, "cuda", "nvdec"},
        {true, true, "all", "auto-safe"},
    };
    for (const Case& c : cases) {
        const media::HardwareDecoding methods = media::HardwareDecodingFor(c.render, c.nvidia);
        EXPECT_STREQ(methods.interop, c.interop) << c.render << c.nvidia;
        EXPECT_STREQ(methods.hwdec, c.hwdec) << c.render << c.nvidia;
    }
}

int OpenDescriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr) {
        ++n;
    }
    closedir(d);
    return n;
}

// What a child's answer and end come to.
TEST(GlProbe, ChildsAnswerAndEnd) {
    struct Case {
        const char* script;
        int timeoutMs;
        Outcome outcome;
        const char* text; // the renderer, or why the look failed
    } cases[] = {
        {"echo 'renderer AMD Radeon RX 580'", 2000, Outcome::Renderer, "AMD Radeon RX 580"},
        {"echo incomplete", 2000, Outcome::Incomplete, ""},
        {"echo none", 2000, Outcome::NoContext, ""},
        // What it says on stderr goes nowhere, and is no answer.
        {"echo 'renderer llvmpipe' >&2", 2000, Outcome::Failed, "gave no answer"},
        {"echo 'renderer X'; exit 3", 2000, Outcome::Failed, "ended with status 3"},
        {"kill -SEGV $$", 2000, Outcome::Failed, "ended by SIGSEGV"},
        // A driver that hangs, after its answer or before it.
        {"sleep 30", 300, Outcome::Failed, "gave no answer within 0.3 s"},
        {"echo 'renderer X'; exec sleep 30", 300, Outcome::Failed, "gave no answer within 0.3 s"},
        // A child that leaves the pipe to one of its own and ends.
        {"sleep 1 & echo 'renderer X'", 300, Outcome::Failed, "gave no answer within 0.3 s"},
    };
    const int before = OpenDescriptors();
    for (const Case& c : cases) {
        const GlProbeResult seen = media::ProbeGlIn("/bin/sh", {"sh", "-c", c.script}, c.timeoutMs);
        EXPECT_EQ(int(seen.outcome), int(c.outcome)) << c.script;
        EXPECT_EQ((c.outcome == Outcome::Renderer ? seen.renderer : seen.failure).toStdString(),
                  c.text)
            << c.script;
    }
    EXPECT_EQ(OpenDescriptors(), before) << "the look leaves no descriptor behind";
    EXPECT_EQ(int(media::ProbeGlIn("/nonexistent/program", {"x"}, 2000).outcome),
              int(Outcome::Failed));
}

// With no descriptor left for its pipe, the look fails and says so.
TEST(GlProbe, NoDescriptorLeft) {
    int lowestFree = 0;
    while (fcntl(lowestFree, F_GETFD) != -1) {
        ++lowestFree;
    }
    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    const rlimit now{rlim_t(lowestFree), old.rlim_max};
    setrlimit(RLIMIT_NOFILE, &now);
    const GlProbeResult seen = media::ProbeGlIn("/bin/sh", {"sh", "-c", "echo none"}, 2000);
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(int(seen.outcome), int(Outcome::Failed));
    EXPECT_TRUE(seen.failure.startsWith("could not start")) << seen.failure.toStdString();
}

} // namespace
