#include "media/MediaPlayer.h"

#include "common/FileNames.h"
#include "media/FileCheck.h"
#include "media/PicturesDrawn.h"

#include <unistd.h>

namespace media {

namespace {
[[noreturn]] void RaiseNoDevice() {
    throw EMCIDeviceError(kNoDeviceOpen);
}
} // namespace

TMediaPlayer::TMediaPlayer(std::unique_ptr<MediaDevice> device)
    : FileName([this] { return fileName_; }, [this](const QString& v) { fileName_ = v; }),
      Display([this] { return display_.data(); }, [this](QWidget* const& w) { SetDisplay(w); }),
      DisplayRect([this] { return displayRect_; }, [this](const QRect& r) { SetDisplayRect(r); }),
      Position([this] { return ReadPosition(); }, [this](const std::int32_t& v) { Seek(v); }),
      Length([this] { return ReadLength(); }), Mode([this] { return ReadMode(); }),
      Error([this] { return error_; }), DeviceID([this] { return open_ ? 1 : 0; }),
      device_(std::move(device)) {}

bool TMediaPlayer::FileGone(const QString& path, int boundMs, const std::function<void()>& idle) {
    const FileVerdict verdict = CheckFile(path, QDeadlineTimer(boundMs), idle);
    if (verdict == FileVerdict::NotFound) {
        return true;
    }
    // A folder closed to us takes its files with it, as the lists see it: a
    // file whose folder was made unreadable as it was opened is gone, not
    // broken. The look has just had its answer, so the folder answers.
    if (verdict != FileVerdict::PermissionDenied) {
        return false;
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    return ::access(file_names::EncodeFileName(folder).constData(), R_OK | X_OK) != 0;
}

std::int64_t TMediaPlayer::PicturesDrawn() {
    return pictures_drawn::count.load(std::memory_order_relaxed);
}

std::int64_t TMediaPlayer::LastPictureMs() {
    return pictures_drawn::lastMs.load(std::memory_order_relaxed);
}

std::optional<FileStamp> TMediaPlayer::StampOf(const QString& path, int boundMs,
                                               const std::function<void()>& idle) {
    std::optional<FileStamp> stamp;
    CheckFile(path, QDeadlineTimer(boundMs), idle, nullptr, &stamp);
    return stamp;
}

TMediaPlayer::~TMediaPlayer() {
    Close();
}

void TMediaPlayer::RequireOpen() const {
    if (!open_) {
        RaiseNoDevice();
    }
}

void TMediaPlayer::Close() {
    if (!open_) {
        return;
    }
    const bool closed = device_->close();
    Record(closed);
    // A device that refuses to close still counts as open.
    if (closed) {
        open_ = false;
        hasVideo_ = false;
    }
}

void TMediaPlayer::Open() {
    Close();
    if (open_) {
        // The old device would not let go; the platform's open would fail
        // the same way on a busy device.
        throw EMCIDeviceError(kUnknownErrorCode);
    }
    // The picture goes where the last one went, until told otherwise.
    if (display_) {
        device_->expectPictureArea(displayRect_.isEmpty() ? display_->size() : displayRect_.size());
    }
    QString error;
    if (!device_->open(fileName_, error)) {
        Record(false);
        throw EMCIDeviceError(error.isEmpty() ? QString(kUnknownErrorCode) : error);
    }
    Record(true);
    open_ = true;
    ++filesOpened_;
    hasVideo_ = device_->hasVideo();
    if (hasVideo_) {
        SetDisplay(display_);
    }
}

void TMediaPlayer::SetDisplay(QWidget* window) {
    if (open_ && hasVideo_) {
        const bool ok = device_->setWindow(window);
        Record(ok);
        display_ = ok ? window : nullptr;
    } else {
        display_ = window;
    }
}

void TMediaPlayer::SetDisplayRect(const QRect& rect) {
    displayRect_ = rect;
    if (open_ && hasVideo_) {
        Record(device_->setRect(rect));
    }
}

void TMediaPlayer::Play() {
    RequireOpen();
    // AutoRewind: a Play at the very end starts again from the beginning.
    if (ReadPosition() == ReadLength()) {
        Record(device_->seek(0));
    }
    Record(device_->play());
}

void TMediaPlayer::Pause() {
    RequireOpen();
    if (ReadMode() == Playing) {
        Record(device_->pause());
    } else if (ReadMode() == Paused) {
        Resume();
    }
}

void TMediaPlayer::Resume() {
    RequireOpen();
    const bool resumed = device_->resume();
    Record(resumed);
    if (!resumed) {
        Play();
    }
}

void TMediaPlayer::Stop() {
    RequireOpen();
    Record(device_->stop());
}

std::int32_t TMediaPlayer::ReadPosition() {
    // The status query is sent without the open check; with nothing open it
    // yields 0.
    return open_ ? device_->position() : 0;
}

void TMediaPlayer::Seek(std::int32_t position) {
    RequireOpen();
    Record(device_->seek(position));
}

std::int32_t TMediaPlayer::ReadLength() {
    RequireOpen();
    return device_->length();
}

int TMediaPlayer::ReadMode() {
    return open_ ? device_->mode() : NotReady;
}

} // namespace media
