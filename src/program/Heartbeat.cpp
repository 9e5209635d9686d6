/*
 * Gathers the player's state into one status record and writes it out on a timer, as JSON and,
 * where a metrics path was found, as metrics text. The constructor settles the paths and the
 * interval once; NoteFailure changes the record between beats without writing; Beat samples the
 * main window's player and hands both texts to Write. The record lives across beats, so the start
 * time and the last failure are carried from one to the next.
 */
#include "program/Heartbeat.h"

#include "common/EventLog.h"
#include "common/FileNames.h"
#include "program/CommandLine.h"
#include "program/QuietHours.h"
#include "program/ShowState.h"
#include "program/Unit1.h"
#include "program/Unit2.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace program {

namespace {

// A value out of range gives the fallback and is not clamped: an interval of 7200 beats every 10
// s, as does an unset variable or text that is no number.
int WholeVariable(const char* name, int fallback, int least, int most) {
    bool ok = false;
    const int n = qEnvironmentVariable(name).trimmed().toInt(&ok);
    return ok && n >= least && n <= most ? n : fallback;
}

QString MetricsFolder(const settings::Settings& s) {
    if (s.metricsDirSet) {
        return s.metricsDir;
    }
    const QByteArray folder(kNodeExporterFolder);
    return QFileInfo(QString::fromLatin1(folder)).isDir() && ::access(folder.constData(), W_OK) == 0
               ? QString::fromLatin1(folder)
               : QString();
}

// The shop shut, the show in front, or the main window, where a show may
// wait for its first file.
QString CurrentState() {
    // The order decides: quiet hours win over a show window that is still visible, and a visible
    // show over a main window that waits.
    if (const QuietHours* quiet = CurrentQuietHours(); quiet != nullptr && quiet->Quiet()) {
        return QString::fromLatin1(kStateQuiet);
    }
    if (Form2 != nullptr && Form2->Visible) {
        return QString::fromLatin1(kStateShow);
    }
    if (mainform != nullptr && !mainform->ShowWaitsIn.isEmpty()) {
        return QString::fromLatin1(kStateWaitingForFiles);
    }
    return QString::fromLatin1(kStateMainWindow);
}

// 0 or less gives an invalid time, so that "no picture yet" does not read as 1970.
QDateTime FromMs(std::int64_t ms) {
    return ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms) : QDateTime();
}

} // namespace

Heartbeat::Heartbeat() {
    status_.started = QDateTime::currentDateTime();
    status_.version = Version();
    status_.sessionRestarts = WholeVariable("VIDEOPLAYER_SESSION_RESTARTS", 0, 0, 1 << 30);
    status_.intervalSeconds = WholeVariable("VIDEOPLAYER_HEARTBEAT_SECONDS", 10, 1, 3600);
    statusPath_ = StatusFilePath();
    // The runtime folder is the user's alone; the folder in it too.
    const QString folder = QFileInfo(statusPath_).path();
    QDir().mkpath(folder);
    ::chmod(file_names::EncodeFileName(folder).constData(), 0700);
    const QString metrics = MetricsFolder(settings::Current());
    if (!metrics.isEmpty()) {
        metricsPath_ = metrics + QStringLiteral("/videoplayer.prom");
    }
    // Starts from the present count, so the first beat reports just the pictures drawn since here:
    // 300 now and 550 at the beat give 250.
    picturesAtLastBeat_ = media::TMediaPlayer::PicturesDrawn();
    timer_.setInterval(status_.intervalSeconds * 1000);
    // The application object is the connection's context and must exist by now. The timer is a
    // member, so no timed beat outlives this object.
    QObject::connect(&timer_, &QTimer::timeout, QCoreApplication::instance(), [this] { Beat(); });
    timer_.start();
}

void Heartbeat::NoteFailure(const QString& file, const QString& text) {
    status_.failureTime = QDateTime::currentDateTime();
    status_.failureFile = file.isEmpty() ? QString() : file_names::EscapeForLine(file);
    status_.failureText = text;
    // The count grows with each failure, while the time, file and text above keep the latest one.
    ++status_.failures;
}

void Heartbeat::Beat() {
    Status& s = status_;
    s.state = CurrentState();
    media::TMediaPlayer* player = mainform != nullptr ? mainform->MediaPlayer1.get() : nullptr;
    const bool open = player != nullptr && player->IsOpen();
    s.file = open ? file_names::EscapeForLine(player->FileName) : QString();
    // -1 stands for no open file, as 0 is a real position.
    s.positionMs = open ? player->Position() : -1;
    s.filesPlayed = player != nullptr ? player->FilesOpened() : 0;
    s.picturesDrawn = media::TMediaPlayer::PicturesDrawn();
    s.picturesInInterval = s.picturesDrawn - picturesAtLastBeat_;
    picturesAtLastBeat_ = s.picturesDrawn;
    s.lastPicture = FromMs(media::TMediaPlayer::LastPictureMs());
    s.heartbeat = QDateTime::currentDateTime();
    Write(statusPath_, StatusJson(s), statusFailed_);
    if (!metricsPath_.isEmpty()) {
        Write(metricsPath_, MetricsText(s), metricsFailed_);
    }
}

// `failedBefore` is the caller's flag for this one file, so trouble with one does not silence the
// other. Three failed beats, a good one and another failure log two lines.
void Heartbeat::Write(const QString& path, const QByteArray& content, bool& failedBefore) {
    if (ReplaceFileContent(file_names::EncodeFileName(path), content)) {
        failedBefore = false;
        return;
    }
    // Once until it works again: a folder that cannot be written stays so.
    if (!failedBefore) {
        event_log::Log(QStringLiteral("heartbeat: cannot write %1 (%2)")
                           .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    failedBefore = true;
}

} // namespace program
