// Awkward file names open and play on the libmpv device: the path reaches
// the engine as a path, never as an option, a protocol or a list.
#include "MediaClips.h"
#include "common/FileNames.h"
#include "forms/WaitRepaint.h"
#include "media/MediaPlayer.h"

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <unistd.h>

namespace {

// One player serves the whole list, so each name is also opened after the previous file was
// closed.
TEST(AwkwardNames, OpenAndPlay) {
    testing_support::App();
    const QString missing = media_test::EnsureClips();
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    QTemporaryDir dir;
    const QStringList names = {
        "with blanks.avi", "Кириллица.avi",  "quote's \"double\".avi", "percent%20%s.avi",
        "semi;colon.avi",  "comma,name.avi", "-leading-dash.avi",      "new\nline.avi",
        "av:colon.avi",    "https:x.avi",    "$(echo no).avi",         "star*question?.avi",
    };
    media::MpvDeviceOptions options;
    options.audioOutput = QStringLiteral("null");
    options.repaint = forms::RepaintWindows;
    media::TMediaPlayer player(std::make_unique<media::MpvDevice>(options));
    for (const QString& name : names) {
        const QString path = dir.path() + "/" + name;
        // A failed copy ends the test here, since an open that failed for want of the file would
        // say nothing about the name.
        ASSERT_TRUE(QFile::copy(media_test::Clip("clip.avi"), path)) << name.toStdString();
        player.FileName = path;
        EXPECT_NO_THROW(player.Open()) << name.toStdString();
        // EXPECT_NO_THROW has already recorded a failed open; skipping the playback checks lets
        // the remaining names still be tried.
        if (player.DeviceID == 0) {
            continue;
        }
        EXPECT_NEAR(player.Length(), 2000, 2 * media_test::kFrameMs) << name.toStdString();
        player.Play();
        EXPECT_EQ(player.Mode(), media::Playing) << name.toStdString();
        player.Close();
    }
}

// A name in a legacy code page reaches the engine as its own bytes.
TEST(AwkwardNames, ANameThatIsNotUtf8OpensAndPlays) {
    testing_support::App();
    const QString missing = media_test::EnsureClips();
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    QTemporaryDir dir;
    // Not valid UTF-8: 0xCF announces a two-byte sequence, but the 0xF0 after it is no
    // continuation byte. The name is therefore put together as bytes, not as a QString.
    const QByteArray bytes = QFile::encodeName(dir.path()) + "/\xcf\xf0\xe8\xec\xe5\xf0.avi";
    // std::filesystem passes a narrow path on unchanged on Linux, while QFile::copy would need the
    // name as a QString first. A failed copy throws and so fails the test.
    std::filesystem::copy_file(QFile::encodeName(media_test::Clip("clip.avi")).toStdString(),
                               bytes.toStdString());
    media::TMediaPlayer player(media_test::SilentDevice());
    // FileName takes text, so the open succeeds only if the decoded name leads back to the very
    // bytes on disk.
    player.FileName = file_names::DecodeFileName(bytes);
    ASSERT_NO_THROW(player.Open());
    EXPECT_NEAR(player.Length(), 2000, 2 * media_test::kFrameMs);
    player.Play();
    EXPECT_EQ(player.Mode(), media::Playing);
    player.Close();
    ::unlink(bytes.constData());
}

} // namespace
