// The decoder's shortcuts (its loop filter skipped, the picture decoded at
// half its size) are taken only while the picture is drawn at half its size
// or less, and given up, without a break in playback, when the picture is
// drawn larger. A small picture decodes on one thread.

#include "MediaClips.h"

#include "media/MediaPlayer.h"
#include "media/mpv/MpvLoopFilter.h"

using namespace media_test;

namespace {

class LoopFilterTest : public PlayerTest {
protected:
    // Plays the 320x240 clip in a window of `size`, as the program does: the
    // display is known before the open.
    void PlayIn(QSize size) {
        window_->resize(size);
        window_->show();
        player_->Display = window_.get();
        player_->FileName = Clip("clip.avi");
        player_->Open();
        player_->DisplayRect = window_->rect();
        player_->Play();
        ASSERT_TRUE(WaitFor([&] { return player_->Position() > 400; }, 5000));
    }

    // Draws the picture at `size` from now on, as leaving for full screen
    // does (paused meanwhile), and plays on for a while.
    void MoveTo(QSize size) {
        player_->Pause();
        window_->resize(size);
        player_->DisplayRect = QRect(QPoint(0, 0), size);
        WaitFor([] { return false; }, 100); // the paint at the new size
        player_->Resume();
    }

    QString EngineSetting() {
        return Probe(device_)
            .engineProperty("file-local-options/vd-lavc-skiploopfilter")
            .toString();
    }
    int DecodedWidth() { return Probe(device_).engineProperty("width").toInt(); }
};

TEST(DecoderThreads, OneForAPictureOfStandardDefinitionOrLess) {
    EXPECT_TRUE(media::MpvLoopFilter::OneDecoderThread({720, 576}));
    EXPECT_TRUE(media::MpvLoopFilter::OneDecoderThread({320, 240}));
    EXPECT_FALSE(media::MpvLoopFilter::OneDecoderThread({1280, 720}));
    EXPECT_FALSE(media::MpvLoopFilter::OneDecoderThread({720, 577}));
    EXPECT_FALSE(media::MpvLoopFilter::OneDecoderThread({}));
}

TEST_F(LoopFilterTest, SkippedAtHalfSizeAndBackWhenDrawnLarger) {
    PlayIn(QSize(160, 120));
    EXPECT_TRUE(Probe(device_).skipsLoopFilter());
    EXPECT_EQ(EngineSetting(), "all");
    // The MPEG-4 picture decoded at half its size, on one thread.
    EXPECT_EQ(DecodedWidth(), 160);
    EXPECT_EQ(Probe(device_).engineProperty("file-local-options/vd-lavc-threads").toInt(), 1);

    const std::int32_t before = player_->Position();
    const std::int64_t frames = Probe(device_).framesRendered();
    MoveTo(QSize(320, 240));
    // Playback goes on from the frame shown: never back, and on to the end.
    std::int32_t lowest = before;
    ASSERT_TRUE(WaitFor(
        [&] {
            lowest = std::min(lowest, player_->Position());
            return player_->Mode() != media::Playing;
        },
        8000));
    EXPECT_GE(lowest, before - kFrameMs);
    EXPECT_EQ(player_->Position(), player_->Length());
    // Pictures came on after the restart: a decoder that did not start
    // again gives none, and a slow build (under a sanitizer) drops many of
    // the 35 or so left.
    EXPECT_GT(Probe(device_).framesRendered() - frames, 5);
    EXPECT_EQ(Probe(device_).decoderRestarts(), 1);
    EXPECT_FALSE(Probe(device_).skipsLoopFilter());
    EXPECT_EQ(EngineSetting(), "default");
    EXPECT_EQ(DecodedWidth(), 320);
}

TEST_F(LoopFilterTest, KeptAtFullSizeAndWhenDrawnSmallerLater) {
    PlayIn(QSize(320, 240));
    EXPECT_FALSE(Probe(device_).skipsLoopFilter());
    EXPECT_EQ(EngineSetting(), "default");
    EXPECT_EQ(DecodedWidth(), 320);
    MoveTo(QSize(160, 120));
    ASSERT_TRUE(WaitFor([&] { return player_->Position() > 1000; }, 5000));
    EXPECT_EQ(Probe(device_).decoderRestarts(), 0);
    EXPECT_FALSE(Probe(device_).skipsLoopFilter());
}

TEST_F(LoopFilterTest, EachFileChoosesByWhereThePictureWentLast) {
    // Files played one after another in a small panel, then the picture
    // moved to a large window (the decoder started again there), and the
    // next file opened in it: chosen by where the last picture went.
    PlayIn(QSize(160, 120));
    player_->Close();
    PlayIn(QSize(160, 120));
    EXPECT_TRUE(Probe(device_).skipsLoopFilter());
    MoveTo(QSize(320, 240));
    ASSERT_TRUE(WaitFor([&] { return !Probe(device_).skipsLoopFilter(); }, 3000));
    player_->Close();
    PlayIn(QSize(320, 240));
    EXPECT_FALSE(Probe(device_).skipsLoopFilter());
    EXPECT_EQ(EngineSetting(), "default");
    EXPECT_EQ(Probe(device_).decoderRestarts(), 1);
}

} // namespace
