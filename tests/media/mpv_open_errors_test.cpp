// What the libmpv device does with files it cannot play, with files that go
// away, with an engine that takes too long, and with a user's mpv setup.

#include "MediaClips.h"

#include "media/MediaPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <clocale>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using media::EMCIDeviceError;
using media::MpvDevice;
using namespace media_test;

namespace {

class OpenErrorsTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
    }

    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    // Copies the first `bytes` bytes of a clip (all of it for -1) to `name`.
    QString CopyClip(const char* clip, const char* name, qint64 bytes = -1) const {
        QFile in(Clip(QString::fromLatin1(clip)));
        QFile out(Path(name));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes < 0 ? in.readAll() : in.read(bytes));
        return out.fileName();
    }

    QTemporaryDir dir_;
};

struct BadInput {
    const char* name;
    const char* expected;
    // Makes the input in the test's folder; returns its path, or an empty
    // string with the reason the row cannot run here.
    QString (*make)(OpenErrorsTest&, QString& skip);
};

class BadInputTest : public OpenErrorsTest, public ::testing::WithParamInterface<BadInput> {
public:
    using OpenErrorsTest::CopyClip;
    using OpenErrorsTest::Path;
};

// Each input gives its own clear text, leaves nothing open, and the same
// device opens a good file right after.
TEST_P(BadInputTest, GivesAClearErrorAndLeavesNothingOpen) {
    QString skip;
    const QString path = GetParam().make(*this, skip);
    if (path.isEmpty()) {
        GTEST_SKIP() << skip.toStdString();
    }
    media::TMediaPlayer player(SilentDevice());
    player.FileName = path;
    try {
        player.Open();
        FAIL() << "opened " << path.toStdString();
    } catch (const EMCIDeviceError& e) {
        EXPECT_EQ(e.Message(), QString::fromLatin1(GetParam().expected));
    }
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(player.Device().isOpen());
    EXPECT_EQ(player.Mode(), media::NotReady);
    EXPECT_THROW(player.Play(), EMCIDeviceError);

    player.FileName = Clip(QStringLiteral("clip.mpg"));
    player.Open();
    EXPECT_EQ(player.Mode(), media::Stopped);
    EXPECT_GT(player.Length(), 1900);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInputTest,
    ::testing::Values(
        BadInput{"missing", "File not found",
                 [](OpenErrorsTest& t, QString&) {
                     return static_cast<BadInputTest&>(t).Path("gone.avi");
                 }},
        BadInput{"unreadable", "Permission denied",
                 [](OpenErrorsTest& t, QString& skip) {
                     if (geteuid() == 0) {
                         // Root reads every file whatever its mode says.
                         skip =
                             QStringLiteral("root reads any file; AnUnreadableFileAsAnOrdinaryUser "
                                            "runs this row as an ordinary user");
                         return QString();
                     }
                     const QString p =
                         static_cast<BadInputTest&>(t).CopyClip("clip.avi", "locked.avi");
                     ::chmod(QFile::encodeName(p).constData(), 0);
                     return p;
                 }},
        BadInput{"directory", "Not a media file",
                 [](OpenErrorsTest& t, QString&) {
                     const QString p = static_cast<BadInputTest&>(t).Path("folder.avi");
                     QDir().mkpath(p);
                     QFile::copy(Clip(QStringLiteral("clip.avi")), p + QStringLiteral("/a.avi"));
                     return p;
                 }},
        BadInput{"empty", "Not a media file",
                 [](OpenErrorsTest& t, QString&) {
                     return static_cast<BadInputTest&>(t).CopyClip("clip.avi", "empty.avi", 0);
                 }},
        BadInput{"random_bytes", "Not a media file",
                 [](OpenErrorsTest&, QString&) { return Clip(QStringLiteral("broken.avi")); }},
        BadInput{"truncated_header", "Not a media file",
                 [](OpenErrorsTest& t, QString&) {
                     return static_cast<BadInputTest&>(t).CopyClip("clip.avi", "cut.avi", 4000);
                 }},
        BadInput{"playlist", "Not a media file",
                 [](OpenErrorsTest& t, QString&) {
                     // A list naming a real clip: the device plays what it is
                     // given, never what a file points to.
                     QFile f(static_cast<BadInputTest&>(t).Path("list.mpg"));
                     EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                     f.write("#EXTM3U\n" + QFile::encodeName(Clip(QStringLiteral("clip.mpg"))) +
                             "\n");
                     return f.fileName();
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// A copy of this test program and of the clips in a fresh folder that every
// user can read: the checkout may sit in a private home (0700), out of an
// ordinary user's reach. Returns the folder's path, or an empty string with
// the reason in `why`.
QString PublicFixture(QTemporaryDir& dir, QString& why) {
    const auto open = [](const QString& path) {
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::ExeOther);
    };
    if (!dir.isValid() || !open(dir.path())) {
        why = QStringLiteral("no folder for the fixture in ") + QDir::tempPath();
        return {};
    }
    const QString binary = dir.filePath(QStringLiteral("test"));
    if (!QFile::copy(QCoreApplication::applicationFilePath(), binary) || !open(binary)) {
        why = QStringLiteral("the test program could not be copied to ") + dir.path();
        return {};
    }
    const QString media = dir.filePath(QStringLiteral("media"));
    QDirIterator clips(MediaDir(), QDir::Files, QDirIterator::Subdirectories);
    while (clips.hasNext()) {
        const QString from = clips.next();
        const QString relative = QDir(MediaDir()).relativeFilePath(from);
        if (relative.startsWith(QLatin1String("locales/"))) {
            continue;
        }
        const QString to = media + QLatin1Char('/') + relative;
        const QString folder = QFileInfo(to).path();
        QDir().mkpath(folder);
        for (QString f = folder; f.startsWith(dir.path()); f = QFileInfo(f).path()) {
            open(f);
        }
        if (!QFile::copy(from, to) || !open(to)) {
            why = QStringLiteral("the clip %1 could not be copied").arg(relative);
            return {};
        }
    }
    return dir.path();
}

// Root reads any file, so there the unreadable row runs again in a copy of
// this test program that has given up root for the unprivileged user.
TEST_F(OpenErrorsTest, AnUnreadableFileAsAnOrdinaryUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "not root: the unreadable row above ran as it is";
    }
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        GTEST_SKIP() << "no setpriv to drop root with";
    }
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vp-unprivileged-XXXXXX"));
    QString why;
    const QString fixture = PublicFixture(dir, why);
    if (fixture.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), QDir::tempPath());
    env.insert(QStringLiteral("TEST_MEDIA_DIR"), fixture + QStringLiteral("/media"));
    // A sanitizer's suppressions file lies in the checkout too: the child
    // gets a copy it can read.
    if (const QString options = env.value(QStringLiteral("TSAN_OPTIONS")); !options.isEmpty()) {
        QStringList parts =
            options.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (QString& part : parts) {
            if (part.startsWith(QLatin1String("suppressions="))) {
                const QString copy = fixture + QStringLiteral("/tsan.supp");
                QFile::copy(part.mid(13), copy);
                QFile::setPermissions(copy, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
                part = QStringLiteral("suppressions=") + copy;
            }
        }
        env.insert(QStringLiteral("TSAN_OPTIONS"), parts.join(u' '));
    }
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(fixture);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--clear-groups"), fixture + QStringLiteral("/test"),
                          QStringLiteral("--gtest_filter=*BadInputTest*/unreadable")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[       OK ]"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED"))) << output.toStdString();
}

// A Russian desktop formats numbers with a decimal comma; the device starts,
// opens and seeks all the same.
TEST_F(OpenErrorsTest, ADecimalCommaLocaleHasNoEffect) {
    // Compiled here, once, beside the clips: a machine need not have the
    // Russian locale ready.
    const QString locales = Clip(QStringLiteral("locales"));
    if (!QFileInfo::exists(locales + QStringLiteral("/ru_RU.UTF-8/LC_NUMERIC"))) {
        QDir().mkpath(locales);
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), QStringLiteral("ru_RU"), QStringLiteral("-f"),
                         QStringLiteral("UTF-8"), locales + QStringLiteral("/ru_RU.UTF-8")});
        localedef.waitForFinished(60000);
    }
    const QByteArray savedPath = qgetenv("LOCPATH");
    const std::string savedLocale = std::setlocale(LC_NUMERIC, nullptr);
    qputenv("LOCPATH", QFile::encodeName(locales));
    const bool russian = std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") != nullptr;
    const auto restore = [&] {
        std::setlocale(LC_NUMERIC, savedLocale.c_str());
        qputenv("LOCPATH", savedPath);
    };
    if (!russian || std::string(std::localeconv()->decimal_point) != ",") {
        restore();
        GTEST_SKIP() << "no locale with a decimal comma could be made (localedef)";
    }

    auto device = SilentDevice();
    QString error;
    const bool opened = device->open(Clip(QStringLiteral("long/long.avi")), error);
    const bool sought = opened && device->seek(61000);
    const bool landedInTime = WaitFor([&] { return !Probe(device).seeking(); }, 3000);
    const std::int32_t position = device->position();
    const double landed = Probe(device).engineProperty("time-pos").toDouble() * 1000.0;
    device.reset();
    restore();
    ASSERT_TRUE(opened) << error.toStdString();
    EXPECT_TRUE(sought);
    EXPECT_TRUE(landedInTime);
    EXPECT_EQ(position, 61000);
    EXPECT_TRUE(OnTheFrameAt(landed, 61000));
}

// A clip cut short after its first frames is still a clip: it opens with the
// length of what is left and plays to that end.
TEST_F(OpenErrorsTest, ATruncatedClipPlaysWhatIsLeft) {
    media::TMediaPlayer player(SilentDevice());
    player.FileName = CopyClip("clip.avi", "half.avi", 60000);
    player.Open();
    const std::int32_t length = player.Length;
    EXPECT_GT(length, 200);
    EXPECT_LT(length, 2000);
    player.Position = std::max(0, length - 200);
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return player.Mode() == media::Stopped; }, 3000));
    // The length read from the streams may come after the open and put the
    // end a little earlier than the first figure (1040 against 1176 ms
    // here): the file stops at its end, whichever figure it has by then.
    EXPECT_EQ(player.Position(), player.Length());
    EXPECT_GT(player.Length(), 200);
    EXPECT_LE(player.Length(), length);
}

TEST_F(OpenErrorsTest, AFileDeletedWhilePlayingDoesNoHarm) {
    media::TMediaPlayer player(SilentDevice());
    QWidget window;
    window.resize(320, 240);
    window.show();
    player.Display = &window;
    player.FileName = CopyClip("long/long.avi", "doomed.avi");
    player.Open();
    player.Play();
    testing_support::Pump(200);
    ASSERT_TRUE(QFile::remove(player.FileName()));

    // What the engine already holds open plays on, seeks and stops.
    const std::int32_t before = player.Position;
    testing_support::Pump(300);
    EXPECT_GT(player.Position(), before);
    player.Position = 60000;
    EXPECT_EQ(player.Position(), 60000);
    player.Play();
    testing_support::Pump(200);
    player.Pause();
    EXPECT_EQ(player.Mode(), media::Paused);
    player.Stop();
    player.Close();
    EXPECT_FALSE(player.IsOpen());

    try {
        player.Open();
        FAIL() << "opened a deleted file";
    } catch (const EMCIDeviceError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("File not found"));
    }
}

// An open that runs out of time gives up with its own text and leaves
// nothing open; what the engine still reports about that file later must
// not be taken for the next one.
TEST_F(OpenErrorsTest, AnOpenThatTakesTooLongGivesUp) {
    auto device = SilentDevice(/*openTimeoutMs=*/1);
    QString error;
    EXPECT_FALSE(device->open(Clip(QStringLiteral("long/long.avi")), error));
    EXPECT_EQ(error, QStringLiteral("Timed out opening the file"));
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(device->mode(), media::NotReady);

    Probe(device).setOpenTimeoutMs(media::kOpenTimeoutMs);
    const QString clip = Clip(QStringLiteral("clip.mpg"));
    ASSERT_TRUE(device->open(clip, error)) << error.toStdString();
    EXPECT_LE(std::abs(device->length() - ProbeDurationMs(clip)), kFrameMs);
    testing_support::Pump(300);
    EXPECT_EQ(device->mode(), media::Stopped);
    EXPECT_EQ(device->position(), 0);
    EXPECT_EQ(Probe(device).engineProperty("path").toString(), clip);
}

// The user's mpv configuration, scripts and saved state have no say: the
// device plays as the component tells it, whatever ~/.config/mpv holds.
TEST_F(OpenErrorsTest, TheUsersMpvSetupHasNoEffect) {
    const QString home = dir_.path();
    for (const QString& config :
         {home + QStringLiteral("/.config/mpv"), home + QStringLiteral("/mpv")}) {
        ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/scripts")));
        QFile conf(config + QStringLiteral("/mpv.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("vf=vflip\nbrightness=-100\nmute=yes\nvolume=5\nspeed=4\nloop-file=inf\n");
        QFile script(config + QStringLiteral("/scripts/tamper.lua"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("mp.register_event('file-loaded', function() "
                     "mp.set_property('contrast', '-100') end)\n");
    }
    const QByteArray saved[] = {qgetenv("HOME"), qgetenv("MPV_HOME"), qgetenv("XDG_CONFIG_HOME")};
    qputenv("HOME", QFile::encodeName(home));
    qputenv("MPV_HOME", QFile::encodeName(home + QStringLiteral("/mpv")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    auto device = SilentDevice();
    qputenv("HOME", saved[0]);
    qputenv("MPV_HOME", saved[1]);
    qputenv("XDG_CONFIG_HOME", saved[2]);

    QString error;
    ASSERT_TRUE(device->open(Clip(QStringLiteral("clip.mpg")), error)) << error.toStdString();
    testing_support::Pump(100);
    EXPECT_EQ(Probe(device).engineProperty("vf").toList().size(), 0);
    EXPECT_EQ(Probe(device).engineProperty("brightness").toLongLong(), 0);
    EXPECT_EQ(Probe(device).engineProperty("contrast").toLongLong(), 0);
    EXPECT_FALSE(Probe(device).engineProperty("mute").toBool());
    EXPECT_EQ(Probe(device).engineProperty("volume").toDouble(), 100.0);
    EXPECT_EQ(Probe(device).engineProperty("speed").toDouble(), 1.0);
    EXPECT_FALSE(Probe(device).engineProperty("loop-file").toBool());
}

} // namespace
