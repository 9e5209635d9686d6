// The settings file: which file wins, key by key, and what a bad line does.
#include "settings/Settings.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Makes the parent folders first, since a fresh temporary folder holds neither "user/videoplayer"
// nor "machine/videoplayer". Truncate lets a second call replace the text of the first, and the
// file is closed on return, so a Load that follows reads it whole. A failed ASSERT here ends this
// helper only; the calling test goes on.
void Write(const QString& path, const QByteArray& text) {
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A user's and a machine's folder of their own, and VIDEOPLAYER_CONFIG unset.
class SettingsFiles : public ::testing::Test {
protected:
    // Both search folders point into the test's own temporary folder, so the settings of whoever
    // runs the tests cannot change a result.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        qunsetenv("VIDEOPLAYER_CONFIG");
        qputenv("XDG_CONFIG_HOME", dir_.filePath("user").toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", dir_.filePath("machine").toLocal8Bit());
    }
    // The environment outlives the fixture, while dir_ removes its folder once this object is
    // destroyed: no variable may go on pointing into it.
    void TearDown() override {
        qunsetenv("VIDEOPLAYER_CONFIG");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CONFIG_DIRS");
    }

    QString User() const { return dir_.filePath("user/videoplayer/videoplayer.conf"); }
    QString Machine() const { return dir_.filePath("machine/videoplayer/videoplayer.conf"); }
    QString Named() const { return dir_.filePath("named.conf"); }

    // Clears lines_ first, so that it holds the reports of the latest call alone. A test that
    // loads twice must check the first call's lines before the second.
    settings::Settings Load(bool kiosk = false) {
        lines_.clear();
        return settings::Load(kiosk, [this](const QString& line) { lines_ << line; });
    }

    QTemporaryDir dir_;
    QStringList lines_;
};

TEST_F(SettingsFiles, TheUsersFileWinsKeyByKeyOverTheMachinesThenTheDefaults) {
    Write(Machine(), "volume=40\nreturn-after=30\n");
    Write(User(), "volume=70\n");
    // Files beside the folders, which Qt's own search would read too.
    Write(dir_.filePath("user/videoplayer.conf"), "rotate=90\n");
    Write(dir_.filePath("machine/videoplayer.conf"), "rotate=180\n");
    const settings::Settings s = Load();
    EXPECT_EQ(s.volume, 70);      // the user's
    EXPECT_EQ(s.returnAfter, 30); // the machine's, which the user left alone
    // A 90 or a 180 here would tell which of the two stray files had been read.
    EXPECT_EQ(s.rotate, 0);       // nobody's: the default
    EXPECT_TRUE(lines_.isEmpty()) << lines_.join(u'\n').toStdString();
}

TEST_F(SettingsFiles, AFileNamedInTheEnvironmentIsTheOnlyOneRead) {
    Write(Machine(), "volume=40\nreturn-after=30\n");
    Write(User(), "volume=70\n");
    Write(Named(), "rotate=90\n");
    qputenv("VIDEOPLAYER_CONFIG", Named().toLocal8Bit());
    const settings::Settings s = Load();
    EXPECT_EQ(s.rotate, 90);
    // Neither 70 nor 40 comes through: the named file replaces both of the others instead of being
    // laid over them.
    EXPECT_EQ(s.volume, 100);
    EXPECT_EQ(s.returnAfter, 0);
    // The qualified name is the function that lists the files, not this fixture class of the same
    // name.
    EXPECT_EQ(settings::SettingsFiles(), QStringList{Named()});
}

// Values are judged after the files are merged: "loud" is never looked at, because the user's 70
// has taken its place. The same text in the user's own file does bring a line, as the table of bad
// values below shows.
TEST_F(SettingsFiles, ABadValueTheUserOverridesIsNotJudged) {
    Write(Machine(), "volume=loud\n");
    Write(User(), "volume=70\n");
    EXPECT_EQ(Load().volume, 70);
    EXPECT_TRUE(lines_.isEmpty()) << lines_.join(u'\n').toStdString();
}

// No file is written here, so both results are defaults alone.
TEST_F(SettingsFiles, TheKioskAndTheDesktopPlayerHaveTheirOwnDefaults) {
    const settings::Settings desktop = Load(false);
    const settings::Settings kiosk = Load(true);
    EXPECT_EQ(desktop.returnAfter, 0);
    EXPECT_EQ(kiosk.returnAfter, 60);
    EXPECT_EQ(desktop.types, settings::DesktopTypes());
    EXPECT_TRUE(kiosk.types.contains(QStringLiteral("mp4")));
    EXPECT_TRUE(kiosk.types.contains(QStringLiteral("asf")));
    EXPECT_FALSE(desktop.types.contains(QStringLiteral("mp4")));
}

// The types are split at spaces, put in lower case and stripped of a leading dot: "MP4 .mkv avi"
// gives mp4, mkv, avi. The quotes round the hours keep their semicolon and comma within one value.
TEST_F(SettingsFiles, ValuesAreReadAsTheirKeysWantThem) {
    Write(User(), "types=MP4 .mkv avi\n"
                  "hours=\"Mo-Fr 08:00-20:00; Sa 10:00-14:00,15:00-18:00\"\n"
                  "input=ignore\n"
                  "audio-device=alsa/hdmi:CARD=PCH,DEV=0\n"
                  "metrics-dir=/srv/metrics\n");
    const settings::Settings s = Load(true);
    EXPECT_EQ(s.types, (QStringList{"mp4", "mkv", "avi"}));
    EXPECT_EQ(s.hours, "Mo-Fr 08:00-20:00; Sa 10:00-14:00,15:00-18:00");
    EXPECT_EQ(s.input, settings::Input::Ignore);
    // An unquoted comma makes QSettings read a list: it is joined again.
    EXPECT_EQ(s.audioDevice, "alsa/hdmi:CARD=PCH,DEV=0");
    EXPECT_TRUE(s.metricsDirSet);
    EXPECT_EQ(s.metricsDir, "/srv/metrics");
    EXPECT_TRUE(lines_.isEmpty()) << lines_.join(u'\n').toStdString();
}

TEST_F(SettingsFiles, ABadValueIsOneLineAndTheDefaultStands) {
    struct Case {
        const char* line;
        const char* key;
    };
    const Case cases[] = {
        {"volume=101", "volume"}, {"volume=loud", "volume"},
        {"rotate=45", "rotate"},  {"return-after=-1", "return-after"},
        {"input=touch", "input"}, {"types=m*p4", "types"},
        {"types=", "types"},
    };
    // Each round overwrites the file, so one bad line stands in it at a time, and all five fields
    // are compared to show that it spoils no other key.
    for (const Case& c : cases) {
        Write(User(), QByteArray(c.line) + '\n');
        const settings::Settings s = Load(true);
        // Must ask for the same kind of player as the Load above: return-after is 60 for the kiosk
        // but 0 for the desktop.
        const settings::Settings defaults = settings::Defaults(true);
        EXPECT_EQ(s.volume, defaults.volume) << c.line;
        EXPECT_EQ(s.rotate, defaults.rotate) << c.line;
        EXPECT_EQ(s.returnAfter, defaults.returnAfter) << c.line;
        EXPECT_EQ(s.input, defaults.input) << c.line;
        EXPECT_EQ(s.types, defaults.types) << c.line;
        // An ASSERT, since lines_[0] is read next.
        ASSERT_EQ(lines_.size(), 1) << c.line;
        EXPECT_TRUE(lines_[0].contains(QString::fromLatin1(c.line))) << lines_[0].toStdString();
    }
}

// The misspelt key comes first, so the 50 also shows that reading goes on after it.
TEST_F(SettingsFiles, AnUnknownKeyIsOneLineAndTheRestIsRead) {
    Write(User(), "volum=50\nvolume=50\n");
    const settings::Settings s = Load();
    EXPECT_EQ(s.volume, 50);
    ASSERT_EQ(lines_.size(), 1);
    EXPECT_TRUE(lines_[0].contains(QStringLiteral("unknown key volum"))) << lines_[0].toStdString();
}

} // namespace
