// Files as they really come, on the libmpv device: lengths the container
// does not give or only guesses, and a good header over nothing playable.
#include "MediaClips.h"
#include "media/FileCheck.h"
#include "media/MediaPlayer.h"
#include "media/mpv/MpvOpenFailures.h"
#include "media/transport/StreamLength.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>

using namespace media_test;

namespace {

struct RealFile {
    const char* file;
    int realMs;        // how long its pictures, or a longer sound, last; 0: it cannot be played
    const char* error; // what a failed open says
};

class RealFileTest : public MediaTest, public ::testing::WithParamInterface<RealFile> {};

// What the full-screen show does with a file: it plays it until the length
// is no longer ahead of the position. That must happen at the real end (the
// last frame's), and not before, and at the file's own pace; the open must
// not wait for a length (its bound here is short enough that waiting for
// one fails it).
TEST_P(RealFileTest, OpensAtOnceAndPlaysToItsRealEnd) {
    const RealFile& c = GetParam();
    media::TMediaPlayer player(SilentDevice(/*openTimeoutMs=*/3000));
    player.FileName = Clip(QString::fromLatin1(c.file));
    if (c.realMs == 0) {
        try {
            player.Open();
            FAIL() << "the open succeeded";
        } catch (const media::EMCIDeviceError& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.error));
        }
        EXPECT_EQ(player.DeviceID, 0);
        return;
    }
    // On a window, as the show plays it: the pictures set the pace too.
    QWidget window;
    window.resize(320, 240);
    window.show();
    player.Display = &window;
    ASSERT_NO_THROW(player.Open());
    player.DisplayRect = window.rect();
    player.Play();
    std::int32_t movedOnAt = -1;
    qint64 movedOnAfterMs = -1;
    QElapsedTimer clock;
    clock.start();
    while (player.Mode == media::Playing && clock.elapsed() < c.realMs + 5000) {
        const std::int32_t p = player.Position;
        const std::int32_t length = player.Length;
        EXPECT_LE(p, length);
        if (movedOnAt < 0 && length < p + 5) {
            movedOnAt = p;
            movedOnAfterMs = clock.elapsed();
        }
        testing_support::Pump(50);
    }
    ASSERT_EQ(player.Mode(), media::Stopped) << "still playing after " << clock.elapsed() << " ms";
    EXPECT_EQ(player.Position(), player.Length());
    EXPECT_NEAR(player.Length(), c.realMs, 2 * kFrameMs);
    EXPECT_TRUE(movedOnAt < 0 || movedOnAt >= c.realMs - 2 * kFrameMs)
        << "the show would have left the file at " << movedOnAt << " ms";
    // A position counted from the stream's first timestamp instead of from
    // the file's start reaches the end long before the file has played.
    EXPECT_TRUE(movedOnAfterMs < 0 || movedOnAfterMs >= c.realMs * 9 / 10)
        << "the show would have left the file " << movedOnAfterMs << " ms after Play";
}

INSTANTIATE_TEST_SUITE_P(
    Files, RealFileTest,
    ::testing::Values(RealFile{"real/no-length.mpg", 1500, ""},
                      RealFile{"real/guessed-length.mpg", 3000, ""},
                      RealFile{"real/transport.mpg", 2000, ""}, RealFile{"clip.avi", 2000, ""},
                      RealFile{"clip.asf", 2000, ""},
                      RealFile{"real/picture-ends-first.mpg", 2000, ""},
                      RealFile{"real/piped.avi", 4000, ""}, RealFile{"real/piped.asf", 4000, ""},
                      RealFile{"real/wrong-length.avi", 4000, ""},
                      RealFile{"real/junk-after-header.avi", 0, media::open_failure::kNoStream}),
    [](const auto& info) {
        std::string name = QFileInfo(QString::fromLatin1(info.param.file)).fileName().toStdString();
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

// What the open reads of a file to tell whether the engine must read ahead
// to learn its streams: only the containers whose header names them all
// are spared it, whatever the file's name.
TEST_F(MediaTest, OnlyAviAndAsfHeadersNameTheirStreams) {
    const struct {
        const char* file;
        bool names;
    } cases[] = {
        {"clip.avi", true},
        {"clip.asf", true},
        {"clip.mpg", false},
        {"vcd.dat", false},
        {"real/transport.mpg", false},
        {"real/no-length.mpg", false},
        {"sound-only.mpg", false},
    };
    for (const auto& c : cases) {
        QByteArray head;
        ASSERT_EQ(media::CheckFile(Clip(c.file), QDeadlineTimer(5000), nullptr, &head),
                  media::FileVerdict::Playable)
            << c.file;
        EXPECT_EQ(head.size(), media::kHeadBytes) << c.file;
        EXPECT_EQ(media::HeaderNamesItsStreams(head), c.names) << c.file;
    }
    // A RIFF file of another form, and heads too short to tell.
    EXPECT_FALSE(media::HeaderNamesItsStreams(QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16)));
    EXPECT_FALSE(media::HeaderNamesItsStreams(QByteArray("RIFF\0\0\0\0AV", 10)));
    EXPECT_FALSE(media::HeaderNamesItsStreams(QByteArray()));
}

// Which headers give no length at all: those a writer to a pipe leaves, not
// one that gives a wrong one, nor any of another kind.
TEST_F(MediaTest, OnlyHeadersWrittenToAPipeGiveNoLength) {
    const struct {
        const char* file;
        bool none;
    } cases[] = {
        {"real/piped.avi", true},
        {"real/piped.asf", true},
        {"clip.avi", false},
        {"clip.asf", false},
        {"real/piped.mpg", false},
        {"real/no-length.mpg", false},
        {"real/wrong-length.avi", false},
    };
    for (const auto& c : cases) {
        QByteArray head;
        ASSERT_EQ(media::CheckFile(Clip(c.file), QDeadlineTimer(5000), nullptr, &head),
                  media::FileVerdict::Playable)
            << c.file;
        EXPECT_EQ(media::HeaderGivesNoLength(head), c.none) << c.file;
        // Cut short of the fields, a head tells nothing.
        EXPECT_FALSE(media::HeaderGivesNoLength(head.left(40))) << c.file;
    }
}

// The measure itself: the container's word where it holds, the streams'
// timestamps where it is a guess.
TEST_F(MediaTest, StreamLengthMeasuresOnlyWhatTheContainerGuesses) {
    using Outcome = media::StreamLength::Outcome;
    const struct {
        const char* file;
        Outcome outcome;
        int ms;
    } cases[] = {
        {"clip.avi", Outcome::Trusted, 2000},
        {"real/no-length.mpg", Outcome::Measured, 1500},
        {"real/guessed-length.mpg", Outcome::Measured, 3000},
        {"real/picture-ends-first.mpg", Outcome::Measured, 2000},
        // Written to a pipe: no length, a guess from the bit rate; a header
        // that its index contradicts. Their sound ends with its last frame.
        {"real/piped.asf", Outcome::Measured, 4046},
        {"real/piped.avi", Outcome::Measured, 4048},
        {"real/wrong-length.avi", Outcome::Measured, 4048},
        {"broken.avi", Outcome::Unknown, 0},
    };
    for (const auto& c : cases) {
        const auto r = media::StreamLength::Measure(QFile::encodeName(Clip(c.file)));
        EXPECT_EQ(r.outcome, c.outcome) << c.file;
        EXPECT_NEAR(static_cast<double>(r.ms), c.ms, kFrameMs) << c.file;
    }
    // Measured once: the same file again is not read again; changed, it is.
    QTemporaryDir dir;
    const QString copy = dir.filePath("guessed.mpg");
    ASSERT_TRUE(QFile::copy(Clip("real/guessed-length.mpg"), copy));
    const QByteArray bytes = QFile::encodeName(copy);
    const auto measure = [&] {
        auto started = media::StreamLength::Start(bytes);
        EXPECT_TRUE(WaitFor([&] { return started->result().outcome != Outcome::Pending; }, 10000));
        return started->result();
    };
    const auto first = measure();
    ASSERT_EQ(first.outcome, Outcome::Measured);
    {
        // Its bytes gone, its size and modification time the same: a read
        // would find nothing to measure.
        struct stat st {};
        ASSERT_EQ(::stat(bytes.constData(), &st), 0);
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(QByteArray(static_cast<qsizetype>(st.st_size), '\0')), st.st_size);
        f.close();
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, bytes.constData(), times, 0), 0);
    }
    const auto again = measure();
    EXPECT_EQ(again.outcome, Outcome::Measured) << "read again";
    EXPECT_EQ(again.ms, first.ms);
    {
        // Half of it: another size, so it is read again, and found empty.
        QFile f(copy);
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    EXPECT_NE(measure().outcome, Outcome::Measured) << "a changed file was not read again";

    std::atomic<bool> cancelled{true};
    EXPECT_EQ(
        media::StreamLength::Measure(QFile::encodeName(Clip("real/no-length.mpg")), &cancelled)
            .outcome,
        Outcome::Unknown);
}

} // namespace
